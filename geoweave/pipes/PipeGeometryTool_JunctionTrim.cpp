// CPipeGeometryTool: the section curves of a multi-line junction cut at their crossings, the
// outermost pieces along probes across a 360-position ring kept, and one gap closed by an arc.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Curve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <cmath>
#include <string>
#include <vector>

#include "connectors/internal/JunctionSections.h"
#include "lumivex/ANNTtool.h"
#include "pipes/internal/PipeGeometryTool.h"
#include "trellis/Progress.h"

namespace {

constexpr int kRing = 360;

struct Piece {
    TopoDS_Edge Edge;
    bool Discarded = false;
};

// The kd-tree search of the caller's buffers: the ring position nearest `p` and its distance.
struct RingSearch {
    double* Query;
    int Count;
    int* Indices;
    double* Squared;
    ANNTree* Tree;

    int Nearest(const gp_Pnt& p, double* distance = nullptr) const {
        Query[0] = p.X(), Query[1] = p.Y(), Query[2] = p.Z();
        if (ANNTtool::AnnSearchKNearest(Tree, Vec3f(Query[0], Query[1], Query[2]), Count, Indices,
                                        Squared) < 1)
            return -1;
        if (distance) *distance = std::sqrt(Squared[0]);
        return Indices[0];
    }
};

// The part of `edge` between parameters `from` and `to`, as a new edge.
TopoDS_Edge SubEdge(const TopoDS_Edge& edge, double from, double to) {
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    return BRepBuilderAPI_MakeEdge(new Geom_TrimmedCurve(curve, from, to, true, true)).Edge();
}

// Appends the halves [first, t] and [t, last] of `edge`. Both are made before either is
// appended: `edge` may be an element of `out`, which appending can move.
void AppendHalves(const TopoDS_Edge& edge, double t, std::vector<Piece>& out) {
    double first = 0.0, last = 0.0;
    BRep_Tool::Range(edge, first, last);
    Piece lower{SubEdge(edge, first, t)}, upper{SubEdge(edge, t, last)};
    out.push_back(lower);
    out.push_back(upper);
}

// Solution k of `d` lies inside an edge of its first shape and its points are within `tol`.
bool CrossesInsideEdge(const BRepExtrema_DistShapeShape& d, int k, double tol) {
    return d.SupportTypeShape1(k) == BRepExtrema_IsOnEdge &&
           d.PointOnShape1(k).Distance(d.PointOnShape2(k)) <= tol;
}

// The parameters on the first shape of the solutions of `d` that cross inside its edge
// within `tol`, one per crossing point. Where a curve ends exactly on this one, the distance
// search can report the point twice (at the end's vertex and inside its edge, 1e-7 apart); a
// second pair of halves along the node circle would double that stretch of the boundary, as
// the probes cannot tell pieces lying on their ring apart.
std::vector<double> CrossingParameters(const BRepExtrema_DistShapeShape& d, double tol) {
    std::vector<double> out;
    std::vector<gp_Pnt> taken;
    for (int s = 1; s <= d.NbSolution(); ++s) {
        if (!CrossesInsideEdge(d, s, tol)) continue;
        const gp_Pnt p = d.PointOnShape1(s);
        bool seen = false;
        for (const gp_Pnt& q : taken) seen = seen || p.Distance(q) <= tol;
        if (seen) continue;
        double t = 0.0;
        d.ParOnEdgeS1(s, t);
        out.push_back(t);
        taken.push_back(p);
    }
    return out;
}

// Step 1: curve i cut against every curve of another line. The first cut is against the whole
// curve (blocked by a solution at one of curve i's vertices); later ones cut the pieces so far.
void CutCurve(int i, CArray<TopoDS_Edge, TopoDS_Edge&>& curves, CArray<int, int&>& tags, double tol,
              std::vector<Piece>& pieces) {
    std::vector<Piece> cuts;
    for (int k = 0; k < curves.GetSize(); ++k) {
        if (k == i || curves[k].IsNull() || tags[k] == tags[i]) continue;
        if (cuts.empty()) {
            BRepExtrema_DistShapeShape d(curves[i], curves[k], tol, Extrema_ExtFlag_MINMAX,
                                         Extrema_ExtAlgo_Grad);
            if (!d.IsDone() || d.NbSolution() < 1) continue;
            bool atVertex = false;
            for (int s = 1; s <= d.NbSolution(); ++s)
                atVertex = atVertex || d.SupportTypeShape1(s) == BRepExtrema_IsVertex;
            if (atVertex) continue;
            for (double t : CrossingParameters(d, tol)) AppendHalves(curves[i], t, cuts);
            continue;
        }
        const size_t present = cuts.size();
        for (size_t c = 0; c < present; ++c) {
            if (cuts[c].Discarded) continue;
            BRepExtrema_DistShapeShape d;
            d.LoadS1(cuts[c].Edge);
            d.LoadS2(curves[k]);
            if (!d.Perform()) continue;
            for (double t : CrossingParameters(d, tol)) {
                AppendHalves(cuts[c].Edge, t, cuts);
                cuts[c].Discarded = true;
            }
        }
    }
    if (cuts.empty()) {
        pieces.push_back({curves[i]});
        return;
    }
    for (const Piece& c : cuts)
        if (!c.Discarded) pieces.push_back({c.Edge});
}

double LengthOf(const TopoDS_Edge& edge) {
    GProp_GProps props;
    BRepGProp::LinearProperties(edge, props);
    return props.Mass();
}

// Step 2 for piece p: along the probes through five samples of p the piece farthest from ring A
// survives (a tie goes to the later piece); the others are discarded.
void ProbePiece(size_t p, std::vector<Piece>& pieces, const RingSearch& search,
                CArray<gp_Pnt, gp_Pnt&>& ringA, CArray<gp_Pnt, gp_Pnt&>& ringB, double tol) {
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(pieces[p].Edge, first, last);
    if (curve.IsNull()) return;
    struct Sample {
        int Position;
        size_t Owner;
        double Distance;
    };
    std::vector<Sample> samples;
    for (double f : {0.25, 0.375, 0.5, 0.75, 0.875}) {
        double d = 0.0;
        const int r = search.Nearest(curve->Value(first + (last - first) * f), &d);
        if (r >= 0) samples.push_back({r, p, d});
    }
    for (Sample& s : samples) {
        if (pieces[p].Discarded) return;
        const gp_Pnt a = ringA[s.Position], b = ringB[s.Position];
        if (a.Distance(b) <= gp::Resolution()) continue;
        const TopoDS_Edge probe = BRepBuilderAPI_MakeEdge(a, b).Edge();
        for (size_t q = 0; q < pieces.size(); ++q) {
            if (q == p || pieces[q].Discarded) continue;
            BRepExtrema_DistShapeShape d(pieces[q].Edge, probe);
            if (!d.IsDone()) continue;
            for (int k = 1; k <= d.NbSolution() && !pieces[s.Owner].Discarded; ++k) {
                if (!CrossesInsideEdge(d, k, tol)) continue;
                const double e = d.PointOnShape1(k).Distance(a);
                if (e < s.Distance) continue;
                // A piece crossing the probe again only moves its own crossing outwards.
                if (s.Owner != q) pieces[s.Owner].Discarded = true;
                s.Owner = q;
                s.Distance = e;
            }
        }
    }
}

// Step 3: marks the ring stretch from the piece's start to its end position that holds its
// middle position.
void MarkCoverage(const TopoDS_Edge& edge, const RingSearch& search, std::vector<bool>& covered) {
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    if (curve.IsNull()) return;
    const int a = search.Nearest(curve->Value(first));
    const int m = search.Nearest(curve->Value((first + last) * 0.5));
    const int b = search.Nearest(curve->Value(last));
    if (a < 0 || m < 0 || b < 0) return;
    connectors_internal::MarkCoveredSamples(covered, a, m, b);
}

struct Stretch {
    int First, Length;  // uncovered positions First, First + 1, ... (mod 360)
};

// The uncovered stretches of a ring with at least one covered position.
std::vector<Stretch> UncoveredStretches(const std::vector<bool>& covered) {
    int start = 0;
    while (!covered[start]) ++start;
    std::vector<Stretch> out;
    for (int k = 1; k <= kRing; ++k) {
        const int r = (start + k) % kRing;
        if (covered[r]) continue;
        if (covered[(r + kRing - 1) % kRing])
            out.push_back({r, 1});
        else
            ++out.back().Length;
    }
    return out;
}

// Step 4: the ring positions (from, middle, to) of the closing arc; false when all are covered.
// One stretch (or none covered) follows the lowest and highest boundary positions; with
// several the arc closes the longest, as callers expect one closing arc.
bool ClosingPositions(const std::vector<bool>& covered, int out[3]) {
    int coveredCount = 0;
    for (bool c : covered) coveredCount += c;
    if (coveredCount == kRing) return false;
    const std::vector<Stretch> stretches =
        coveredCount ? UncoveredStretches(covered) : std::vector<Stretch>();
    if (stretches.size() > 1) {
        Stretch longest = stretches[0];
        for (const Stretch& s : stretches)
            if (s.Length > longest.Length) longest = s;
        WriteLogToFCPFromView(CString::FromUtf8(
            "Junction near ring position " + std::to_string(longest.First) + ": " +
            std::to_string(stretches.size()) + " gaps in the section, the longest closed"));
        out[0] = (longest.First + kRing - 1) % kRing;
        out[1] = (longest.First + longest.Length / 2) % kRing;
        out[2] = (longest.First + longest.Length) % kRing;
        return true;
    }
    int lo = kRing - 1, hi = 0;
    for (int r = 0; r < kRing; ++r) {
        if (!covered[r]) continue;
        if (covered[(r + kRing - 1) % kRing] && covered[(r + 1) % kRing]) continue;
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    int mid = (lo + hi) / 2;
    if (covered[mid]) {
        mid = lo - ((lo - hi) + kRing) / 2;
        if (mid < 0) mid += kRing;
    }
    out[0] = lo, out[1] = mid, out[2] = hi;
    return true;
}

// The arc through three ring-A points as an edge; null when it cannot be made.
TopoDS_Edge ClosingArc(CArray<gp_Pnt, gp_Pnt&>& ringA, const int at[3]) {
    try {
        GC_MakeArcOfCircle arc(ringA[at[0]], ringA[at[1]], ringA[at[2]]);
        if (!arc.IsDone()) return TopoDS_Edge();
        BRepBuilderAPI_MakeEdge edge(arc.Value());
        return edge.IsDone() ? edge.Edge() : TopoDS_Edge();
    } catch (const Standard_Failure&) {
        return TopoDS_Edge();
    }
}

}  // namespace

TopoDS_Shape CPipeGeometryTool::TrimJunctionSections(CArray<TopoDS_Edge, TopoDS_Edge&>& curves,
                                                     CArray<int, int&>& lineTags, double query[3],
                                                     int neighbourCount, int* indices,
                                                     double* squaredDistances, ANNTree* tree,
                                                     CArray<gp_Pnt, gp_Pnt&>& ringA,
                                                     CArray<gp_Pnt, gp_Pnt&>& ringB,
                                                     double tolerance, bool& closed) const {
    const RingSearch search{query, neighbourCount, indices, squaredDistances, tree};
    // 0.-1. Pieces: a lone curve as it is, several cut at their crossings with other lines.
    std::vector<Piece> pieces;
    int curveCount = 0;
    for (int i = 0; i < curves.GetSize(); ++i) curveCount += !curves[i].IsNull();
    if (curveCount == 0) return TopoDS_Shape();
    for (int i = 0; i < curves.GetSize(); ++i) {
        if (curves[i].IsNull()) continue;
        if (curveCount == 1)
            pieces.push_back({curves[i]});
        else
            CutCurve(i, curves, lineTags, tolerance, pieces);
    }
    // 2. The outermost pieces along the probes.
    for (size_t p = 0; p < pieces.size(); ++p) {
        if (pieces[p].Discarded) continue;
        if (LengthOf(pieces[p].Edge) <= tolerance) {
            pieces[p].Discarded = true;
            continue;
        }
        ProbePiece(p, pieces, search, ringA, ringB, tolerance);
    }
    // 3. Coverage of the ring by the survivors.
    std::vector<bool> covered(kRing, false);
    for (const Piece& p : pieces)
        if (!p.Discarded) MarkCoverage(p.Edge, search, covered);
    // 4.-5. The compound, with the closing arc last.
    TopoDS_Compound result;
    TopoDS_Builder builder;
    builder.MakeCompound(result);
    for (const Piece& p : pieces)
        if (!p.Discarded && !p.Edge.IsNull()) builder.Add(result, p.Edge);
    int at[3];
    if (ClosingPositions(covered, at)) {
        const TopoDS_Edge arc = ClosingArc(ringA, at);
        if (!arc.IsNull()) {
            builder.Add(result, arc);
            closed = true;
        }
    }
    return result;
}
