// The bridges between a runner's moved end and the opening it made in a cavity: lofts from the
// opening's rim edges to arcs of the new end circle, the gaps between the rim edges closed
// through chains of the inner edges, and the cavity shell reassembled around the opening.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GProp_GProps.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>
#include <algorithm>
#include <cmath>
#include <string>

#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "runner/internal/RunnerCavity.h"
#include "trellis/Progress.h"

namespace runner_internal {
namespace {

constexpr double kLoftPrecision = 1e-6;

void Log(const OpeningWork& work, const std::string& what) {
    WriteLogToFCPFromView(
        CString::FromUtf8("Runner line " + std::to_string(work.line) + ": " + what));
}

double LengthOf(const TopoDS_Shape& edge) {
    GProp_GProps props;
    BRepGProp::LinearProperties(edge, props);
    return props.Mass();
}

// The point of the new end wire matched to `p` (the last solution of their distance).
gp_Pnt WirePoint(const OpeningWork& work, const gp_Pnt& p) {
    BRepExtrema_DistShapeShape dist(work.newEndWire, BRepBuilderAPI_MakeVertex(p).Vertex(),
                                    Extrema_ExtFlag_MINMAX, Extrema_ExtAlgo_Grad);
    if (!dist.IsDone() || dist.NbSolution() == 0) return p;
    return dist.PointOnShape1(dist.NbSolution());
}

// All three points lie within 5 h of the touching end's section wire.
bool NearSection(const OpeningWork& work, const gp_Pnt (&points)[3]) {
    for (const gp_Pnt& p : points) {
        BRepExtrema_DistShapeShape dist(work.sectionWire, BRepBuilderAPI_MakeVertex(p).Vertex(),
                                        Extrema_ExtFlag_MINMAX, Extrema_ExtAlgo_Grad);
        if (!dist.IsDone()) return false;
        for (int s = 1; s <= dist.NbSolution(); ++s)
            if (dist.PointOnShape1(s).Distance(dist.PointOnShape2(s)) >= 5.0 * work.h) return false;
    }
    return true;
}

// A loft from `wire` to the arc through the wire points of p0, p1, p2, added to `bridges`;
// an arc or loft that cannot be made is skipped with a log line.
void AddBridge(OpeningWork& work, const TopoDS_Shape& wire, const gp_Pnt& p0, const gp_Pnt& p1,
               const gp_Pnt& p2, TopoDS_Compound& bridges, const std::string& what) {
    GC_MakeArcOfCircle arc(WirePoint(work, p0), WirePoint(work, p1), WirePoint(work, p2));
    if (!arc.IsDone()) {
        Log(work, "no arc of the new end for " + what + "; it is not bridged");
        return;
    }
    BRepBuilderAPI_MakeEdge arcEdge(arc.Value());
    if (!arcEdge.IsDone()) {
        Log(work, "no arc of the new end for " + what + "; it is not bridged");
        return;
    }
    BRepOffsetAPI_ThruSections loft(Standard_False, Standard_False, kLoftPrecision);
    loft.AddWire(TopoDS::Wire(wire));
    loft.AddWire(BRepBuilderAPI_MakeWire(arcEdge.Edge()).Wire());
    loft.Build();
    if (!loft.IsDone()) {
        Log(work, "the bridge of " + what + " cannot be lofted; it is not bridged");
        return;
    }
    TopoDS_Builder().Add(bridges, loft.Shape());
}

TopoDS_Shape WireOf(const TopoDS_Edge& edge) { return BRepBuilderAPI_MakeWire(edge).Wire(); }

struct RimEnds {
    std::vector<int> index;
    std::vector<gp_Pnt> point;
};

// 1. Rim edges short enough for their span and near the section get a bridge each.
void BridgeRimEdges(OpeningWork& work, RimEnds& ends, std::array<bool, kRingPoints>& covered,
                    TopoDS_Compound& bridges) {
    for (int k = 0; k < work.rimEdges.GetSize(); ++k) {
        const TopoDS_Edge& edge = work.rimEdges[k];
        gp_Pnt p[3];
        const bool curve = EdgeCurvePoints(edge, p[0], p[1], p[2]);
        const int i1 = work.AngularIndex(p[0]), im = work.AngularIndex(p[1]),
                  i2 = work.AngularIndex(p[2]);
        ends.index.push_back(i1), ends.index.push_back(i2);
        ends.point.push_back(p[0]), ends.point.push_back(p[2]);
        const double a = 2.0 * RingSpanPoints(i1, im, i2) * work.circumference / kRingPoints;
        if (!curve || std::fabs(LengthOf(edge)) > a || !NearSection(work, p)) {
            work.rimFlags[static_cast<size_t>(k)] = 0;
            continue;
        }
        MarkRingSpan(i1, im, i2, covered);
        AddBridge(work, WireOf(edge), p[0], p[1], p[2], bridges, "rim edge " + std::to_string(k));
    }
}

// 2. Inner edges too long or too far from the section are left out of the chains.
void FilterInnerEdges(OpeningWork& work, CArray<gp_Pnt>& innerEnds) {
    for (int k = 0; k < work.innerEdges.GetSize(); ++k) {
        gp_Pnt p[3];
        const bool curve = EdgeCurvePoints(work.innerEdges[k], p[0], p[1], p[2]);
        innerEnds.Add(p[0]);
        innerEnds.Add(p[2]);
        const int n = RingSpanPoints(work.AngularIndex(p[0]), work.AngularIndex(p[1]),
                                     work.AngularIndex(p[2]));
        const double a = 2.0 * n * work.circumference / kRingPoints;
        if (!curve || std::fabs(LengthOf(work.innerEdges[k])) > a || !NearSection(work, p))
            work.innerFlags[k] = 0;
    }
}

// The rim-end point of ring index `index` (the last such); the origin when none.
gp_Pnt RimEndAt(const RimEnds& ends, int index) {
    gp_Pnt found(0.0, 0.0, 0.0);
    for (size_t k = 0; k < ends.index.size(); ++k)
        if (ends.index[k] == index) found = ends.point[k];
    return found;
}

gp_Pnt RingPoint(const OpeningWork& work, int index) {
    const VolumnLinesPt3d& q = work.ring[index];
    return gp_Pnt(q.x, q.y, q.z);
}

// 3. Each gap between bridged spans: from a chain of inner edges (or the straight segment)
// to the arc of the new end over the gap.
void FillGaps(COCCGeometry& worker, OpeningWork& work, const RimEnds& ends,
              const std::array<bool, kRingPoints>& covered, const CArray<gp_Pnt>& innerEnds,
              TopoDS_Compound& bridges) {
    for (const auto& [a, b] : FindRingGaps(covered)) {
        const gp_Pnt pa = RimEndAt(ends, a), pb = RimEndAt(ends, b);
        const std::string what = "the gap " + std::to_string(a) + "-" + std::to_string(b);
        TopoDS_Shape chain = worker.BuildShortestEdgePathWire(pa, pb, work.innerEdges,
                                                              work.innerFlags, innerEnds, work.h);
        if (chain.IsNull()) {
            BRepBuilderAPI_MakeEdge straight(pa, pb);
            if (!straight.IsDone()) {
                Log(work, what + " has no chain and no segment; it is not bridged");
                continue;
            }
            chain = WireOf(straight.Edge());
        }
        AddBridge(work, chain, RingPoint(work, a), RingPoint(work, MiddleRingIndex(a, b)),
                  RingPoint(work, b), bridges, what);
    }
}

// 4. Without a bridged rim edge: the common piece nearest the section is bridged edge by edge;
// returns its face ordinal (-1 when there is no common piece).
int BridgeNearestCommonPiece(OpeningWork& work, TopoDS_Compound& bridges) {
    std::vector<double> values;
    for (const TopoDS_Shape& piece : work.commonPieces) {
        GProp_GProps props;
        BRepGProp::SurfaceProperties(piece, props);
        BRepExtrema_DistShapeShape dist(work.sectionFace,
                                        BRepBuilderAPI_MakeVertex(props.CentreOfMass()).Vertex(),
                                        Extrema_ExtFlag_MINMAX, Extrema_ExtAlgo_Grad);
        values.push_back(dist.IsDone() && dist.NbSolution() > 0 ? dist.Value() : HUGE_VAL);
    }
    const int chosen = NearestPiece(values);
    if (chosen < 0) {
        Log(work, "no rim edge and no common piece: the opening is not bridged");
        return -1;
    }
    int k = 0;
    for (TopExp_Explorer e(work.commonPieces[static_cast<size_t>(chosen)], TopAbs_EDGE); e.More();
         e.Next(), ++k) {
        gp_Pnt p[3];
        const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
        if (!EdgeCurvePoints(edge, p[0], p[1], p[2])) continue;
        AddBridge(work, WireOf(edge), p[0], p[1], p[2], bridges,
                  "edge " + std::to_string(k) + " of the nearest common piece");
    }
    return work.commonOwners[static_cast<size_t>(chosen)];
}

// 5. The cavity without the replaced faces, with the cut pieces in their place.
void ReassembleCavity(OpeningWork& work, int noRimOwner) {
    const CavityReassembly choice = ChooseReplacedFaces(work.nearFaces, work.cutOwners,
                                                        work.rimOwners, work.rimFlags, noRimOwner);
    TopoDS_Builder builder;
    TopoDS_Compound kept, pieces;
    builder.MakeCompound(kept);
    builder.MakeCompound(pieces);
    int j = 0;
    for (TopExp_Explorer f(ObjectShapeTable[work.cavity], TopAbs_FACE); f.More(); f.Next()) {
        ++j;
        if (!std::binary_search(choice.droppedFaces.begin(), choice.droppedFaces.end(), j))
            builder.Add(kept, f.Current());
    }
    for (int k : choice.usedCutPieces) builder.Add(pieces, work.cutPieces[static_cast<size_t>(k)]);
    ObjectShapeTable[work.cavity] = SewInOrder({kept, pieces}, work.h / 20.0);
}

}  // namespace

int RingSpanPoints(int i1, int im, int i2) {
    if (i1 == i2) return 0;
    const int lo = std::min(i1, i2), hi = std::max(i1, i2);
    if (im >= lo && im <= hi) return hi - lo + 1;
    return (lo + 1) + (kRingPoints - hi);
}

void MarkRingSpan(int i1, int im, int i2, std::array<bool, kRingPoints>& covered) {
    if (i1 == i2) return;
    const int lo = std::min(i1, i2), hi = std::max(i1, i2);
    const bool direct = im >= lo && im <= hi;
    for (int i = 0; i < kRingPoints; ++i)
        if (direct ? (i >= lo && i <= hi) : (i <= lo || i >= hi))
            covered[static_cast<size_t>(i)] = true;
}

std::vector<std::pair<int, int>> FindRingGaps(const std::array<bool, kRingPoints>& covered) {
    std::vector<std::pair<int, int>> gaps;
    auto set = [&](int i) { return covered[static_cast<size_t>(i % kRingPoints)]; };
    int a = -1, b = -1;
    for (int i = 0; i < kRingPoints; ++i) {
        const int next = (i + 1) % kRingPoints;
        if (set(i) && !set(next)) a = i;
        if (!set(i) && set(next) && a != -1) b = next;
        if (a != -1 && b != -1) {
            gaps.emplace_back(a, b);
            a = b = -1;
        }
        // A gap still open at the end runs through index 0: it closes at the first covered
        // index after an uncovered one, counting from 0.
        if (i == kRingPoints - 1 && a != -1) {
            for (int j = 0; j < kRingPoints; ++j)
                if (!set(j) && set(j + 1)) {
                    gaps.emplace_back(a, (j + 1) % kRingPoints);
                    break;
                }
        }
    }
    return gaps;
}

int MiddleRingIndex(int a, int b) {
    if (a <= b) return (a + b) / 2;
    const int m = a + (b - a + kRingPoints) / 2;
    return m >= kRingPoints ? m - kRingPoints : m;
}

int NearestPiece(const std::vector<double>& values) {
    int best = -1;
    for (size_t k = 0; k < values.size(); ++k)
        if (best < 0 || values[k] <= values[static_cast<size_t>(best)]) best = static_cast<int>(k);
    return best;
}

CavityReassembly ChooseReplacedFaces(const std::vector<int>& nearFaces,
                                     const std::vector<int>& cutOwners,
                                     const std::vector<int>& rimOwners,
                                     const std::vector<uint8_t>& rimFlags, int noRimOwner) {
    CavityReassembly out;
    std::vector<int> dropped;
    for (int j : nearFaces) {
        bool bridged = false;
        for (size_t k = 0; k < rimOwners.size() && !bridged; ++k)
            bridged = rimFlags[k] != 0 && rimOwners[k] == j;
        if (!bridged) continue;
        dropped.push_back(j);
        // The piece cut from this face, by its ordinal: a failed cut earlier in the list
        // leaves no piece, so positions would not match.
        for (size_t c = 0; c < cutOwners.size(); ++c)
            if (cutOwners[c] == j) out.usedCutPieces.push_back(static_cast<int>(c));
    }
    if (noRimOwner != -1) dropped.push_back(noRimOwner);
    std::sort(dropped.begin(), dropped.end());
    dropped.erase(std::unique(dropped.begin(), dropped.end()), dropped.end());
    std::sort(out.usedCutPieces.begin(), out.usedCutPieces.end());
    out.usedCutPieces.erase(std::unique(out.usedCutPieces.begin(), out.usedCutPieces.end()),
                            out.usedCutPieces.end());
    out.droppedFaces = dropped;
    return out;
}

void BridgeRunnerEnd(COCCGeometry& worker, OpeningWork& work, TopoDS_Compound& bridges) {
    RimEnds ends;
    std::array<bool, kRingPoints> covered{};
    BridgeRimEdges(work, ends, covered, bridges);
    CArray<gp_Pnt> innerEnds;
    FilterInnerEdges(work, innerEnds);
    int noRimOwner = -1;
    if (std::any_of(covered.begin(), covered.end(), [](bool c) { return c; }))
        FillGaps(worker, work, ends, covered, innerEnds, bridges);
    else
        noRimOwner = BridgeNearestCommonPiece(work, bridges);
    ReassembleCavity(work, noRimOwner);
}

}  // namespace runner_internal
