// COCCGeometry: the shortest chain of edges between two points, as one wire. Edge ends that lie
// within a twentieth of the length scale of each other are one node of the graph; the best
// paths are found by recursive relaxation from the start point.
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Curve.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Wire.hxx>
#include <cfloat>
#include <gp_Pnt.hxx>

#include "facade/internal/OCCGeometry.h"

namespace {

// The length entry of an edge that takes no part.
constexpr double kNoEdge = -1.0;

// Two points are one node within tolerance / 20 (a NaN distance never is).
bool Coincide(const gp_Pnt& a, const gp_Pnt& b, double tolerance) {
    return a.Distance(b) <= tolerance / 20.0;
}

double EdgeLength(const TopoDS_Edge& edge) {
    GProp_GProps props;
    BRepGProp::LinearProperties(edge, props);
    return props.Mass();
}

// The curve ends of `edge` as its 3D curve reports its range; false without a curve.
bool CurveEnds(const TopoDS_Edge& edge, gp_Pnt& first, gp_Pnt& last) {
    double f = 0.0, l = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, f, l);
    if (curve.IsNull()) return false;
    first = curve->Value(f);
    last = curve->Value(l);
    return true;
}

// Node `to` takes the path of node `from` followed by edge `edge`, `length` longer.
void ExtendPath(int from, int to, int edge, double length, CArray<double>& distance,
                CArray<CArray<int>>& path) {
    distance[to] = length + distance[from];
    path[to].Copy(path[from]);
    path[to].Add(edge);
}

// Takes the unplaced chain edge nearest the free end `tip` (first-parameter end before the last,
// the earlier edge on a tie), adds it to the wire and moves `tip` to its far end. False when
// none is left or, with `failed` set, when the wire builder could not take it.
bool GrowAt(gp_Pnt& tip, const CArray<TopoDS_Edge>& chain, std::vector<bool>& placed,
            BRepBuilderAPI_MakeWire& wire, bool& failed) {
    double best = DBL_MAX;
    int winner = -1;
    gp_Pnt next;
    for (int k = 0; k < chain.GetSize(); ++k) {
        gp_Pnt q0, q1;
        if (placed[static_cast<size_t>(k)] || !CurveEnds(chain[k], q0, q1)) continue;
        if (tip.Distance(q0) < best) best = tip.Distance(q0), winner = k, next = q1;
        if (tip.Distance(q1) < best) best = tip.Distance(q1), winner = k, next = q0;
    }
    if (winner < 0) return false;
    wire.Add(chain[winner]);
    placed[static_cast<size_t>(winner)] = true;
    tip = next;
    failed = !wire.IsDone();
    return !failed;
}

// The chain as one wire, grown alternately at both free ends; null when an edge does not join.
TopoDS_Wire OrderChain(const CArray<TopoDS_Edge>& chain) {
    BRepBuilderAPI_MakeWire wire;
    gp_Pnt a, b;
    if (!CurveEnds(chain[0], a, b)) return TopoDS_Wire();
    wire.Add(chain[0]);
    if (!wire.IsDone()) return TopoDS_Wire();
    std::vector<bool> placed(static_cast<size_t>(chain.GetSize()), false);
    placed[0] = true;
    bool failed = false;
    while (GrowAt(a, chain, placed, wire, failed) && GrowAt(b, chain, placed, wire, failed)) {
    }
    if (failed) return TopoDS_Wire();
    return wire.Wire();
}

}  // namespace

TopoDS_Wire COCCGeometry::BuildShortestEdgePathWire(const gp_Pnt& start, const gp_Pnt& end,
                                                    const CArray<TopoDS_Edge>& edges,
                                                    const CArray<uint8_t>& edgeValid,
                                                    const CArray<gp_Pnt>& edgeEnds,
                                                    double tolerance) {
    const int n = edges.GetSize();
    // 1. Lengths once per call; an edge no longer than the node distance would let the
    // relaxation hand one distance back and forth without end, so it counts as invalid.
    CArray<double> lengths;
    lengths.SetSize(n);
    for (int i = 0; i < n; ++i) {
        const bool valid = edgeValid[i] != 0;
        const double length = valid ? EdgeLength(edges[i]) : kNoEdge;
        lengths[i] = valid && length > tolerance / 20.0 ? length : kNoEdge;
    }
    CArray<double> distance;
    distance.SetSize(2 * n);
    for (double& d : distance) d = DBL_MAX;
    CArray<CArray<int>> path;
    path.SetSize(2 * n);

    // 2. Seeding from the edges that start or end at `start`.
    for (int i = 0; i < n; ++i) {
        if (lengths[i] < 0.0) continue;
        const double L = lengths[i];
        for (int side = 0; side < 2; ++side) {
            const int here = 2 * i + side, there = 2 * i + 1 - side;
            if (!Coincide(start, edgeEnds[here], tolerance)) continue;
            distance[here] = 0.0;
            path[here].RemoveAll();
            if (distance[there] >= L + distance[here]) {
                ExtendPath(here, there, i, L, distance, path);
                PropagateEdgePathLengths(edgeEnds[there], there, lengths, edgeEnds, tolerance,
                                         distance, path);
            }
        }
    }

    // 3. The first usable edge end at `end` closes the chain.
    int endNode = -1;
    for (int i = 0; i < n && endNode < 0; ++i) {
        if (lengths[i] < 0.0) continue;
        if (Coincide(end, edgeEnds[2 * i], tolerance))
            endNode = 2 * i;
        else if (Coincide(end, edgeEnds[2 * i + 1], tolerance))
            endNode = 2 * i + 1;
    }
    if (endNode < 0 || path[endNode].IsEmpty()) return TopoDS_Wire();
    CArray<TopoDS_Edge> chain;
    for (int e : path[endNode]) chain.Add(edges[e]);

    // 4.-5. The chain's edges joined into one wire.
    return OrderChain(chain);
}

void COCCGeometry::PropagateEdgePathLengths(const gp_Pnt& point, int node,
                                            const CArray<double>& edgeLengths,
                                            const CArray<gp_Pnt>& edgeEnds, double tolerance,
                                            CArray<double>& distance, CArray<CArray<int>>& path) {
    const int n = edgeLengths.GetSize();
    for (int i = 0; i < n; ++i) {
        if (edgeLengths[i] < 0.0 || i == node / 2) continue;
        const double L = edgeLengths[i];
        for (int side = 0; side < 2; ++side) {
            const int here = 2 * i + side, there = 2 * i + 1 - side;
            if (!Coincide(point, edgeEnds[here], tolerance)) continue;
            distance[here] = distance[node];
            path[here].Copy(path[node]);
            // A path with more edges than there are has walked one twice: going on could only
            // repeat it.
            if (path[here].GetSize() >= n) continue;
            if (distance[there] >= L + distance[here]) {
                ExtendPath(here, there, i, L, distance, path);
                PropagateEdgePathLengths(edgeEnds[there], there, edgeLengths, edgeEnds, tolerance,
                                         distance, path);
            }
        }
    }
}
