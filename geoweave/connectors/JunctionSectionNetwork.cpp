// Junction section edge network: the section curves of every end trimmed and grouped by the
// other end, welded at common end points, refitted as B-splines, joined into one edge per
// pair and closed by arcs, so that the connector's faces later sew on shared vertices.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <algorithm>
#include <limits>
#include <string>

#include "connectors/internal/JunctionSections.h"
#include "trellis/Progress.h"

namespace {

// Half the section circle's circumference, in radii, beyond which a piece is refitted in two.
constexpr double kPi = 3.1415926;
// A piece whose ends are closer than this is closed: it has no chord.
constexpr double kClosedChord = 1e-7;
// Points of one refitted piece: its two welded ends and 48 arc-length samples.
constexpr int kRefitPoints = 50;
// Pieces of a chain whose end points are this close touch.
constexpr double kChainTouch = 0.01;

void LogNetwork(int node, const std::string& text) {
    WriteLogToFCPFromView(CString::FromUtf8("Junction section network of node " +
                                            std::to_string(node) + ": " + text));
}

void LogRefit(const std::string& text) {
    WriteLogToFCPFromView(CString::FromUtf8("Section piece refit: " + text));
}

// The first and last point of one piece, as welded.
struct PieceEnds {
    gp_Pnt start, end;
    bool startMarked = false, endMarked = false;
};

// 3.1 The end points of every non-null piece, in the order end, list, piece.
std::vector<PieceEnds> CollectPieceEnds(const PipeMeshBuilder::SectionEdgeGroups& grouped) {
    std::vector<PieceEnds> ends;
    for (const auto& entry : grouped)
        for (const auto& list : entry)
            for (const TopoDS_Edge& e : list) {
                if (e.IsNull()) continue;
                double f = 0.0, l = 0.0;
                const Handle(Geom_Curve) c = BRep_Tool::Curve(e, f, l);
                if (c.IsNull()) throw JunctionRefusal("a section piece has no curve");
                ends.push_back({c->Value(f), c->Value(l)});
            }
    return ends;
}

// 3.2 The smaller of 0.3 x the shortest chord and radius / 50. A closed piece has no chord and
// does not count: it would make the tolerance 0 and nothing would weld.
double WeldTolerance(const std::vector<PieceEnds>& ends, double radius) {
    double shortest = std::numeric_limits<double>::infinity();
    for (const PieceEnds& p : ends) {
        const double chord = p.start.Distance(p.end);
        if (chord > kClosedChord) shortest = std::min(shortest, chord);
    }
    return std::min(0.3 * shortest, radius / 50.0);
}

// Moves every unmarked end point of the other pieces within `tol` of `target` onto it: start
// points first, then end points.
void WeldOnto(const gp_Pnt& target, size_t owner, double tol, std::vector<PieceEnds>& ends) {
    for (size_t k = 0; k < ends.size(); ++k)
        if (k != owner && !ends[k].startMarked && ends[k].start.Distance(target) <= tol) {
            ends[k].start = target;
            ends[k].startMarked = true;
        }
    for (size_t k = 0; k < ends.size(); ++k)
        if (k != owner && !ends[k].endMarked && ends[k].end.Distance(target) <= tol) {
            ends[k].end = target;
            ends[k].endMarked = true;
        }
}

// 3.3-3.4 Start points claim their neighbours first, then the end points left.
void WeldPieceEnds(std::vector<PieceEnds>& ends, double tol) {
    for (size_t k = 0; k < ends.size(); ++k) {
        if (ends[k].startMarked) continue;
        ends[k].startMarked = true;
        WeldOnto(ends[k].start, k, tol, ends);
    }
    for (size_t k = 0; k < ends.size(); ++k) {
        if (ends[k].endMarked) continue;
        ends[k].endMarked = true;
        WeldOnto(ends[k].end, k, tol, ends);
    }
}

// The edge of a B-spline through `s`, 48 arc-length samples of `curve` over [a, b] and `f`,
// each point at its own curve parameter; refused when the fit fails.
TopoDS_Edge RefitSpan(const Handle(Geom_Curve) & curve, double a, double b, const gp_Pnt& s,
                      const gp_Pnt& f) {
    GeomAdaptor_Curve adaptor(curve, a, b);
    const double length = GCPnts_AbscissaPoint::Length(adaptor);
    TColgp_Array1OfPnt points(1, kRefitPoints);
    TColStd_Array1OfReal params(1, kRefitPoints);
    points.SetValue(1, s);
    params.SetValue(1, a);
    for (int m = 1; m < kRefitPoints - 1; ++m) {
        const GCPnts_AbscissaPoint at(adaptor, m * length / kRefitPoints, a);
        if (!at.IsDone()) throw JunctionRefusal("a section piece cannot be sampled");
        points.SetValue(m + 1, curve->Value(at.Parameter()));
        params.SetValue(m + 1, at.Parameter());
    }
    points.SetValue(kRefitPoints, f);
    params.SetValue(kRefitPoints, b);
    for (int m = 2; m <= kRefitPoints; ++m)
        if (!(params(m) > params(m - 1)))
            throw JunctionRefusal("a section piece has fewer than two distinct points");
    GeomAPI_PointsToBSpline fit(points, params, 3, 8, GeomAbs_C2, 0.001);
    if (!fit.IsDone()) throw JunctionRefusal("a section piece cannot be refitted");
    const Handle(Geom_BSplineCurve)& c = fit.Curve();
    return BRepBuilderAPI_MakeEdge(c, c->FirstParameter(), c->LastParameter()).Edge();
}

// 4. One piece refitted between its welded ends; longer than half the circle, in two halves.
void RefitPiece(const TopoDS_Edge& piece, const PieceEnds& welded, double radius,
                std::vector<TopoDS_Edge>& out) {
    double f = 0.0, l = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(piece, f, l);
    GProp_GProps props;
    BRepGProp::LinearProperties(piece, props);
    if (props.Mass() <= kPi * radius) {
        out.push_back(RefitSpan(curve, f, l, welded.start, welded.end));
        return;
    }
    const double half = (f + l) / 2.0;
    const Handle(Geom_TrimmedCurve) first = new Geom_TrimmedCurve(curve, f, half);
    const Handle(Geom_TrimmedCurve) second = new Geom_TrimmedCurve(curve, half, l);
    out.push_back(RefitSpan(first, f, half, welded.start, first->Value(half)));
    out.push_back(RefitSpan(second, half, l, second->Value(half), welded.end));
}

// True when every end point of the pieces of `list` meets an end point of another piece
// (within the chain tolerance): the pieces close into a loop.
bool ChainClosesOnItself(const std::vector<TopoDS_Edge>& list) {
    std::vector<gp_Pnt> ends;
    for (const TopoDS_Edge& e : list) {
        double f = 0.0, l = 0.0;
        const Handle(Geom_Curve) c = e.IsNull() ? Handle(Geom_Curve)() : BRep_Tool::Curve(e, f, l);
        if (c.IsNull()) return false;
        ends.push_back(c->Value(f));
        ends.push_back(c->Value(l));
    }
    for (size_t k = 0; k < ends.size(); ++k) {
        bool met = false;
        for (size_t m = 0; m < ends.size() && !met; ++m)
            met = m / 2 != k / 2 && ends[k].Distance(ends[m]) <= kChainTouch;
        if (!met) return false;
    }
    return true;
}

}  // namespace

namespace connectors_internal {

bool WeldAndRefitSectionPieces(const PipeMeshBuilder::SectionEdgeGroups& grouped, double radius,
                               PipeMeshBuilder::SectionEdgeGroups& refitted) {
    PipeMeshBuilder::SectionEdgeGroups out(grouped.size());
    try {
        std::vector<PieceEnds> ends = CollectPieceEnds(grouped);
        WeldPieceEnds(ends, WeldTolerance(ends, radius));
        size_t k = 0;
        for (size_t i = 0; i < grouped.size(); ++i) {
            out[i].resize(grouped[i].size());
            for (size_t g = 0; g < grouped[i].size(); ++g)
                for (const TopoDS_Edge& e : grouped[i][g])
                    if (!e.IsNull()) RefitPiece(e, ends[k++], radius, out[i][g]);
        }
    } catch (const JunctionRefusal& refusal) {
        LogRefit(refusal.what());
        return false;
    } catch (const Standard_Failure& failure) {
        const char* what = failure.GetMessageString();
        LogRefit(std::string("geometry error: ") + (what ? what : ""));
        return false;
    }
    refitted = std::move(out);
    return true;
}

bool BuildJunctionSectionNetwork(PipeMeshBuilder& builder, JunctionSections& sections,
                                 JunctionSectionNetwork& network) {
    network = JunctionSectionNetwork();
    const int n = static_cast<int>(sections.Ends.size());
    const double r = sections.Radius;
    JunctionSectionNetwork built;
    built.ArcFlags.assign(static_cast<size_t>(n), false);
    PipeMeshBuilder::SectionEdgeGroups grouped(static_cast<size_t>(n));
    bool done = false;
    try {
        // 1. Each end's section edges trimmed against the others and grouped by the other end.
        for (int i = 0; i < n; ++i) {
            JunctionSectionEnd& end = sections.Ends[static_cast<size_t>(i)];
            if (!end.NearTree)
                throw JunctionRefusal("end " + std::to_string(i) + " has no samples");
            bool arc = false;
            builder.TrimAndJoinSectionEdgesByGroup(
                end.SectionEdges, end.SectionGroups, *end.NearTree, end.NearSamples, end.FarSamples,
                r / 50.0, arc, end.EndPoint, r, end.Direction, grouped[static_cast<size_t>(i)], n);
            grouped[static_cast<size_t>(i)].resize(static_cast<size_t>(n) + 1);
            built.ArcFlags[static_cast<size_t>(i)] = arc;
        }
        // 2. Several pieces of one group become one curve; a lonely arc is dropped.
        PipeMeshBuilder::ApproximateSectionCurveGroups(grouped, built.ArcFlags, sections.Position);
        // 3.-4. Weld and refit.
        if (!WeldAndRefitSectionPieces(grouped, r, built.Edges))
            throw JunctionRefusal("the section pieces cannot be refitted");
        // 5. The halves and pieces of one list joined again; a chain that closes on itself
        // (the circle where two pipes run on into each other) has no end to start from and
        // stays in its pieces.
        for (auto& entry : built.Edges)
            for (auto& list : entry) {
                if (list.size() < 2 || ChainClosesOnItself(list)) continue;
                const TopoDS_Edge joined =
                    PipeMeshBuilder::ApproximateEdgeChain(list, sections.Node);
                if (joined.IsNull())
                    throw JunctionRefusal("a chain of section pieces cannot be joined");
                list.assign(1, joined);
            }
        // 6. Close what the edges leave open; the dense trees are done with then.
        std::vector<ANNKdTree_Vexel_Base*> trees;
        std::vector<const std::vector<gp_Pnt>*> samples;
        for (JunctionSectionEnd& end : sections.Ends) {
            trees.push_back(end.DenseTree.get());
            samples.push_back(&end.DenseSamples);
        }
        PipeMeshBuilder::BuildConnectorArcs(built.Edges, trees, samples, built.ArcFlags);
        done = true;
    } catch (const JunctionRefusal& refusal) {
        LogNetwork(sections.Node, std::string(refusal.what()) + "; nothing built");
    } catch (const Standard_Failure& failure) {
        const char* what = failure.GetMessageString();
        LogNetwork(sections.Node,
                   std::string("geometry error: ") + (what ? what : "") + "; nothing built");
    }
    for (JunctionSectionEnd& end : sections.Ends) end.DenseTree.reset();
    if (!done) return false;
    // 7. Kept as a separate input of the hole face, though no list N holds two edges here.
    built.TwoArcFlags.assign(static_cast<size_t>(n), false);
    for (int i = 0; i < n; ++i)
        built.TwoArcFlags[static_cast<size_t>(i)] = built.Edges[i][n].size() == 2;
    // 8. Both ends of a pair hold the lower end's edge itself.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) built.Edges[j][i] = built.Edges[i][j];
    // 9. Flat lists, list 0 to list N.
    built.FlatEdges.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        for (const auto& list : built.Edges[i])
            built.FlatEdges[i].insert(built.FlatEdges[i].end(), list.begin(), list.end());
    network = std::move(built);
    return true;
}

}  // namespace connectors_internal
