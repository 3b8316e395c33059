// Section edges of a pipe end made into one clean boundary: split against other groups, short
// and hidden pieces dropped, the uncovered stretch of the section circle closed by an arc.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GProp_GProps.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <cmath>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <optional>
#include <set>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "connectors/internal/JunctionSections.h"
#include "trellis/ANNKdTree_Vexel_Base.h"

namespace {

constexpr int kSampleCount = 7200;      // samples around the section circle
constexpr double kParamEpsilon = 1e-7;  // split parameters closer than this coincide

// The rules that tell the two variants apart.
struct TrimRules {
    bool grouped = false;
    double shortFactor = 1.0;  // pieces of length <= shortFactor * tolerance are dropped
};

// One piece of a section edge and the group of the edge it came from.
struct Piece {
    TopoDS_Edge edge;
    int group = 0;
    bool dropped = false;
};

// The circle, its samples and the nearest-sample search.
struct SectionCircle {
    gp_Circ circle;
    const CArray<gp_Pnt>& samples;
    ANNKdTree_Vexel_Base& tree;

    double Distance(const gp_Pnt& p) const { return std::sqrt(circle.SquareDistance(p)); }
    int Nearest(const gp_Pnt& p) const {
        int index = 0;
        tree.SearchANNNearPoint_FindKNearstPoint(Vec3f(p.X(), p.Y(), p.Z()), index);
        return index;
    }
};

Vec3f ToVec3f(const gp_Pnt& p) { return Vec3f(p.X(), p.Y(), p.Z()); }

// Parameters of edge i where it meets edges of other groups, with its own ends.
std::set<double> SplitParameters(const CArray<TopoDS_Edge>& edges, const CArray<int>& groups, int i,
                                 double first, double last, double tolerance) {
    std::set<double> params{first, last};
    for (int j = 0; j < edges.GetSize(); ++j) {
        if (j == i || edges[j].IsNull() || groups[j] == groups[i]) continue;
        BRepExtrema_DistShapeShape dist;
        dist.SetDeflection(tolerance);
        dist.SetFlag(Extrema_ExtFlag_MINMAX);
        dist.SetAlgo(Extrema_ExtAlgo_Grad);
        dist.LoadS1(edges[i]);
        dist.LoadS2(edges[j]);
        if (!dist.Perform()) continue;
        for (int k = 1; k <= dist.NbSolution(); ++k) {
            if (dist.SupportTypeShape1(k) != BRepExtrema_IsOnEdge) continue;
            double t = 0.0;
            dist.ParOnEdgeS1(k, t);
            if (std::abs(t - first) >= kParamEpsilon && std::abs(t - last) >= kParamEpsilon &&
                dist.PointOnShape1(k).Distance(dist.PointOnShape2(k)) <= tolerance)
                params.insert(t);
        }
    }
    return params;
}

// 1.-2. Every edge cut where it meets an edge of another group.
std::vector<Piece> SplitEdges(const CArray<TopoDS_Edge>& edges, const CArray<int>& groups,
                              double tolerance) {
    std::vector<Piece> pieces;
    if (edges.GetSize() == 1) {
        pieces.push_back({edges[0], groups[0], false});
        return pieces;
    }
    for (int i = 0; i < edges.GetSize(); ++i) {
        if (edges[i].IsNull()) continue;
        double f = 0.0, l = 0.0;
        const Handle(Geom_Curve) curve = BRep_Tool::Curve(edges[i], f, l);
        if (curve.IsNull()) continue;
        const std::set<double> params = SplitParameters(edges, groups, i, f, l, tolerance);
        auto a = params.begin();
        for (auto b = std::next(a); b != params.end(); ++b) {
            if (std::abs(*b - *a) < kParamEpsilon) continue;
            Handle(Geom_TrimmedCurve) trimmed = new Geom_TrimmedCurve(curve, *a, *b, true, true);
            pieces.push_back({BRepBuilderAPI_MakeEdge(trimmed).Edge(), groups[i], false});
            a = b;
        }
    }
    return pieces;
}

double EdgeLength(const TopoDS_Edge& e) {
    GProp_GProps props;
    BRepGProp::LinearProperties(e, props, Standard_False, Standard_False);
    return props.Mass();
}

// 3.2 Tests piece i against the others along the view line through M: of two overlapping
// pieces the one nearer the circle is dropped, the tested one on equal distance.
void TestHiddenAt(std::vector<Piece>& pieces, size_t i, const gp_Pnt& m, const SectionCircle& c,
                  double radius, const gp_Vec& unitView, double tolerance, const TrimRules& rules) {
    const double dM = c.Distance(m);
    const gp_Vec reach = unitView * (100.0 * radius);
    const TopoDS_Edge line =
        BRepBuilderAPI_MakeEdge(m.Translated(-reach), m.Translated(reach)).Edge();
    for (size_t j = 0; j < pieces.size() && !pieces[i].dropped; ++j) {
        if (j == i || pieces[j].edge.IsNull() || pieces[j].dropped) continue;
        BRepExtrema_DistShapeShape dist(pieces[j].edge, line, Extrema_ExtFlag_MINMAX,
                                        Extrema_ExtAlgo_Grad);
        for (int k = 1; k <= dist.NbSolution(); ++k) {
            const BRepExtrema_SupportType support = dist.SupportTypeShape1(k);
            const bool onPiece = support == BRepExtrema_IsOnEdge ||
                                 (!rules.grouped && support == BRepExtrema_IsVertex);
            if (!onPiece || dist.PointOnShape1(k).Distance(dist.PointOnShape2(k)) > tolerance)
                continue;
            (c.Distance(dist.PointOnShape1(k)) < dM ? pieces[j] : pieces[i]).dropped = true;
            break;
        }
    }
}

// 3. Short pieces and pieces hidden behind others along the view are dropped.
void DropShortAndHidden(std::vector<Piece>& pieces, const SectionCircle& c, double radius,
                        const gp_Vec& view, double tolerance, const TrimRules& rules) {
    const gp_Vec unitView = view.Normalized();
    for (size_t i = 0; i < pieces.size(); ++i) {
        Piece& p = pieces[i];
        if (p.edge.IsNull() || p.dropped) continue;
        if (EdgeLength(p.edge) <= rules.shortFactor * tolerance) {
            p.dropped = true;
            continue;
        }
        double f = 0.0, l = 0.0;
        const Handle(Geom_Curve) curve = BRep_Tool::Curve(p.edge, f, l);
        const std::vector<double> at =
            rules.grouped ? std::vector<double>{f + (l - f) / 3, f + 2 * (l - f) / 3}
                          : std::vector<double>{(f + l) / 2};
        for (double t : at) {
            if (p.dropped) break;
            TestHiddenAt(pieces, i, curve->Value(t), c, radius, unitView, tolerance, rules);
        }
    }
}

// 4. Marks the samples each kept piece covers, going the way its middle point lies; stores
// the end points of the kept pieces.
std::vector<bool> MarkCoverage(const std::vector<Piece>& pieces, const SectionCircle& c,
                               std::vector<gp_Pnt>& ends) {
    std::vector<bool> covered(kSampleCount, false);
    for (const Piece& p : pieces) {
        if (p.edge.IsNull() || p.dropped) continue;
        double f = 0.0, l = 0.0;
        const Handle(Geom_Curve) curve = BRep_Tool::Curve(p.edge, f, l);
        const gp_Pnt a = curve->Value(f), b = curve->Value(l);
        ends.push_back(a);
        ends.push_back(b);
        const int iA = c.Nearest(a), iM = c.Nearest(curve->Value((f + l) / 2)), iB = c.Nearest(b);
        connectors_internal::MarkCoveredSamples(covered, iA, iM, iB);
    }
    return covered;
}

// The border samples and the middle of the opening between them.
struct Opening {
    int lo = kSampleCount - 1;
    int hi = 0;
    int mid = 0;
};

// 5.1-5.2 The opening; none when every sample is covered.
std::optional<Opening> FindOpening(const std::vector<bool>& covered) {
    bool anyOpen = false;
    Opening o;
    for (int s = 0; s < kSampleCount; ++s) {
        if (!covered[static_cast<size_t>(s)]) {
            anyOpen = true;
            continue;
        }
        const int before = (s + kSampleCount - 1) % kSampleCount, after = (s + 1) % kSampleCount;
        if (!covered[static_cast<size_t>(before)] || !covered[static_cast<size_t>(after)]) {
            o.lo = std::min(o.lo, s);
            o.hi = std::max(o.hi, s);
        }
    }
    if (!anyOpen) return std::nullopt;
    o.mid = (o.lo + o.hi) / 2;
    if (covered[static_cast<size_t>(o.mid)]) {  // the opening wraps past sample 0
        o.mid = o.lo - (o.lo - o.hi + kSampleCount) / 2;
        if (o.mid < 0) o.mid += kSampleCount;
    }
    return o;
}

// An edge through three points; null when they make no arc (coinciding or collinear).
TopoDS_Edge ArcThrough(const gp_Pnt& a, const gp_Pnt& m, const gp_Pnt& b) {
    if (a.IsEqual(b, Precision::Confusion()) || a.IsEqual(m, Precision::Confusion()) ||
        m.IsEqual(b, Precision::Confusion()))
        return TopoDS_Edge();
    GC_MakeArcOfCircle arc(a, m, b);
    if (!arc.IsDone()) return TopoDS_Edge();
    return BRepBuilderAPI_MakeEdge(arc.Value()).Edge();
}

// 5.4 The arc's ends snapped to the nearest end points of the kept pieces; null when both
// snap to one point. Without end points the samples themselves are used.
TopoDS_Edge SnappedArc(const std::vector<gp_Pnt>& ends, const CArray<gp_Pnt>& samples,
                       const Opening& o) {
    if (ends.empty()) return ArcThrough(samples[o.lo], samples[o.mid], samples[o.hi]);
    std::vector<Vec3f> points;
    for (const gp_Pnt& p : ends) points.push_back(ToVec3f(p));
    ANNKdTree_Vexel_Base tree;
    tree.CreateANNKdTree(points, 30);
    int a = 0, b = 0;
    tree.SearchANNNearPoint_FindKNearstPoint(ToVec3f(samples[o.lo]), a);
    tree.SearchANNNearPoint_FindKNearstPoint(ToVec3f(samples[o.hi]), b);
    tree.DeleteANNKdTree();
    if (a == b) return TopoDS_Edge();
    return ArcThrough(ends[static_cast<size_t>(a)], samples[o.mid], ends[static_cast<size_t>(b)]);
}

// The whole trim; the grouped variant's own rules come in through `rules`.
std::vector<Piece> TrimAndJoin(const CArray<TopoDS_Edge>& edges, const CArray<int>& groups,
                               ANNKdTree_Vexel_Base& tree, const CArray<gp_Pnt>& samples,
                               const CArray<gp_Pnt>& axisSamples, double tolerance, bool& arcAdded,
                               const gp_Pnt& centre, double radius, const gp_Vec& view,
                               const TrimRules& rules, int arcGroup) {
    std::vector<Piece> pieces = SplitEdges(edges, groups, tolerance);
    const gp_Circ circle(gp_Ax2(centre, gp_Dir(gp_Vec(axisSamples[0], samples[0]))), radius);
    const SectionCircle c{circle, samples, tree};
    DropShortAndHidden(pieces, c, radius, view, tolerance, rules);
    std::vector<gp_Pnt> ends;
    const std::vector<bool> covered = MarkCoverage(pieces, c, ends);
    std::vector<Piece> kept;
    for (const Piece& p : pieces)
        if (!p.dropped && !p.edge.IsNull()) kept.push_back(p);
    if (const std::optional<Opening> o = FindOpening(covered)) {
        const TopoDS_Edge arc = rules.grouped
                                    ? SnappedArc(ends, samples, *o)
                                    : ArcThrough(samples[o->lo], samples[o->mid], samples[o->hi]);
        if (!arc.IsNull()) {
            arcAdded = true;
            kept.push_back({arc, arcGroup, false});
        }
    }
    return kept;
}

TopoDS_Compound MakeCompound(const std::vector<Piece>& pieces) {
    BRep_Builder builder;
    TopoDS_Compound c;
    builder.MakeCompound(c);
    for (const Piece& p : pieces) builder.Add(c, p.edge);
    return c;
}

// Short lists would index past their ends.
bool ListsUsable(const CArray<TopoDS_Edge>& edges, const CArray<int>& groups,
                 const CArray<gp_Pnt>& samples, const CArray<gp_Pnt>& axisSamples) {
    return edges.GetSize() > 0 && groups.GetSize() >= edges.GetSize() &&
           samples.GetSize() >= kSampleCount && axisSamples.GetSize() > 0;
}

}  // namespace

TopoDS_Compound PipeMeshBuilder::TrimAndJoinSectionEdges(
    const CArray<TopoDS_Edge>& edges, const CArray<int>& groups, ANNKdTree_Vexel_Base& sampleTree,
    const CArray<gp_Pnt>& samples, const CArray<gp_Pnt>& axisSamples, double tolerance,
    bool& arcAdded, gp_Pnt centre, double radius, gp_Vec view) {
    if (!ListsUsable(edges, groups, samples, axisSamples)) return TopoDS_Compound();
    return MakeCompound(TrimAndJoin(edges, groups, sampleTree, samples, axisSamples, tolerance,
                                    arcAdded, centre, radius, view, TrimRules{false, 1.0}, 0));
}

TopoDS_Compound PipeMeshBuilder::TrimAndJoinSectionEdgesByGroup(
    const CArray<TopoDS_Edge>& edges, const CArray<int>& groups, ANNKdTree_Vexel_Base& sampleTree,
    const CArray<gp_Pnt>& samples, const CArray<gp_Pnt>& axisSamples, double tolerance,
    bool& arcAdded, gp_Pnt centre, double radius, gp_Vec view,
    std::vector<std::vector<TopoDS_Edge>>& grouped, int endCount) {
    if (!ListsUsable(edges, groups, samples, axisSamples) || endCount < 0) return TopoDS_Compound();
    const std::vector<Piece> kept =
        TrimAndJoin(edges, groups, sampleTree, samples, axisSamples, tolerance, arcAdded, centre,
                    radius, view, TrimRules{true, 0.01}, endCount);
    grouped.assign(static_cast<size_t>(endCount) + 1, {});
    for (const Piece& p : kept)
        if (p.group >= 0 && p.group <= endCount)
            grouped[static_cast<size_t>(p.group)].push_back(p.edge);
    return MakeCompound(kept);
}
