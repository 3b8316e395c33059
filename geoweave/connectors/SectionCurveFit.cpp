// Section curve approximation: one smooth edge through the pieces of a section curve, ordered
// by angle about the node or along a chain of touching pieces.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Curve.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <algorithm>
#include <cmath>
#include <string>

#include "channelmesh/internal/ConnectorCore.h"
#include "connectors/internal/JunctionSections.h"
#include "facade/internal/VolumeLines.h"
#include "trellis/Progress.h"

namespace {

// Samples per edge of the angular approximation.
constexpr int kEdgeSamples = 500;
// Parameter steps per edge of a chain.
constexpr int kChainSteps = 49;
// End points of a chain closer than this (squared) touch.
constexpr double kJoinedSquared = 1e-4;
// Samples closer than this are one point for the fit: a repeated point has no chord length.
constexpr double kCoincident = 1e-7;

// A sample: its slot and its angle (radians) from a reference direction.
struct AngleRecord {
    int index = 0;
    double angle = 0.0;
};

void LogFit(const std::string& text) {
    WriteLogToFCPFromView(CString::FromUtf8("Section curve approximation: " + text));
}

// The angle between u and v in [0, pi]; 0 when either has no length.
double AngleBetween(const gp_Vec& u, const gp_Vec& v) {
    const double m = u.Magnitude() * v.Magnitude();
    if (!(m > 0.0)) return 0.0;
    return std::acos(std::max(-1.0, std::min(1.0, u.Dot(v) / m)));
}

void SortByAngle(std::vector<AngleRecord>& records) {
    std::sort(records.begin(), records.end(),
              [](const AngleRecord& a, const AngleRecord& b) { return a.angle < b.angle; });
}

// 1. The 500 arc-length samples of one edge, from its first parameter to its last, into
// `points` from `offset`. Each thread evaluates through its own adaptor (an adaptor caches
// its B-spline spans); a failed solve marks `failed`, which the caller turns into a null
// result: an exception cannot leave the parallel loop.
void SampleEdgeByArcLength(const TopoDS_Edge& edge, int offset, std::vector<gp_Pnt>& points,
                           bool& failed) {
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    if (curve.IsNull() || !(first < last)) {
        failed = true;
        return;
    }
    double length = 0.0;
    try {
        GeomAdaptor_Curve adaptor(curve, first, last);
        length = GCPnts_AbscissaPoint::Length(adaptor);
    } catch (const Standard_Failure&) {
        failed = true;
        return;
    }
    std::vector<char> bad(kEdgeSamples, 0);
#pragma omp parallel
    {
        GeomAdaptor_Curve adaptor(curve, first, last);
#pragma omp for
        for (int i = 0; i < kEdgeSamples; ++i) {
            try {
                double u = first;
                if (i == kEdgeSamples - 1) {
                    u = last;  // the edge's own end point, not the solver's approximation
                } else if (i > 0) {
                    const GCPnts_AbscissaPoint at(adaptor, i * length / (kEdgeSamples - 1), first);
                    if (!at.IsDone()) throw Standard_Failure("abscissa");
                    u = at.Parameter();
                }
                points[static_cast<size_t>(offset + i)] = curve->Value(u);
            } catch (const Standard_Failure&) {
                bad[static_cast<size_t>(i)] = 1;
            }
        }
    }
    if (std::find(bad.begin(), bad.end(), 1) != bad.end()) failed = true;
}

// 3./6. Every record's angle between `reference` and its point seen from `origin`.
std::vector<AngleRecord> AnglesFrom(const gp_Pnt& origin, const gp_Vec& reference,
                                    const std::vector<gp_Pnt>& points) {
    const int n = static_cast<int>(points.size());
    std::vector<AngleRecord> records(points.size());
#pragma omp parallel for
    for (int t = 0; t < n; ++t) {
        records[static_cast<size_t>(t)].index = t;
        records[static_cast<size_t>(t)].angle =
            AngleBetween(reference, gp_Vec(origin, points[static_cast<size_t>(t)]));
    }
    return records;
}

}  // namespace

namespace connectors_internal {

TopoDS_Edge FitSectionPoints(const std::vector<gp_Pnt>& points) {
    if (points.size() < 2) return TopoDS_Edge();
    try {
        TColgp_Array1OfPnt array(1, static_cast<int>(points.size()));
        for (size_t k = 0; k < points.size(); ++k)
            array.SetValue(static_cast<int>(k) + 1, points[k]);
        GeomAPI_PointsToBSpline fit(array, 3, 8, GeomAbs_C2, 0.001);
        if (!fit.IsDone()) return TopoDS_Edge();
        const Handle(Geom_BSplineCurve)& curve = fit.Curve();
        return BRepBuilderAPI_MakeEdge(curve, curve->FirstParameter(), curve->LastParameter())
            .Edge();
    } catch (const Standard_Failure&) {
        return TopoDS_Edge();
    }
}

bool SampleEdgesInAngularOrder(const std::vector<TopoDS_Edge>& edges, const gp_Pnt& centre,
                               std::vector<gp_Pnt>& ordered) {
    ordered.clear();
    std::vector<TopoDS_Edge> used;
    for (const TopoDS_Edge& e : edges)
        if (!e.IsNull()) used.push_back(e);
    if (used.empty()) return false;
    // 1. Null edges take no slots: zero points would pull the fit to the origin.
    std::vector<gp_Pnt> points(used.size() * kEdgeSamples);
    bool failed = false;
    for (size_t k = 0; k < used.size() && !failed; ++k)
        SampleEdgeByArcLength(used[k], static_cast<int>(k) * kEdgeSamples, points, failed);
    if (failed) return false;
    // 2. The origin is the samples' centroid mirrored through the centre.
    gp_XYZ sum(0, 0, 0);
    for (const gp_Pnt& p : points) sum += p.XYZ() - centre.XYZ();
    const gp_Vec v(sum / static_cast<double>(points.size()));
    if (!(v.Magnitude() > kCoincident)) return false;  // centred samples: no angular order
    const gp_Pnt origin(centre.XYZ() - v.XYZ());
    // 3.-5. The sample furthest round from V is where the curve begins.
    std::vector<AngleRecord> records = AnglesFrom(origin, v, points);
    SortByAngle(records);
    const gp_Vec w(origin, points[static_cast<size_t>(records.back().index)]);
    // 6.-8. Ordered from that end; a repeated angle (a shared end point) is taken once.
    records = AnglesFrom(origin, w, points);
    SortByAngle(records);
    ordered.push_back(points[static_cast<size_t>(records.front().index)]);
    double lastAngle = records.front().angle;
    for (size_t t = 1; t < records.size(); ++t) {
        const gp_Pnt& p = points[static_cast<size_t>(records[t].index)];
        if (records[t].angle == lastAngle || p.Distance(ordered.back()) <= kCoincident) continue;
        ordered.push_back(p);
        lastAngle = records[t].angle;
    }
    return true;
}

bool SampleEdgeChainInOrder(const std::vector<TopoDS_Edge>& edges, const gp_Pnt& node, double size,
                            std::vector<gp_Pnt>& ordered, std::string& why) {
    ordered.clear();
    const int m = static_cast<int>(edges.size());
    if (m == 0) {
        why = "no edge";
        return false;
    }
    // 1. End points: slot 2k the first, 2k + 1 the last point of edge k.
    std::vector<Handle(Geom_Curve)> curves(edges.size());
    std::vector<double> firsts(edges.size()), lasts(edges.size());
    std::vector<gp_Pnt> ends(2 * edges.size());
    for (int k = 0; k < m; ++k) {
        if (!edges[k].IsNull()) curves[k] = BRep_Tool::Curve(edges[k], firsts[k], lasts[k]);
        if (curves[k].IsNull()) {
            why = "edge " + std::to_string(k) + " has no curve";
            return false;
        }
        ends[2 * k] = curves[k]->Value(firsts[k]);
        ends[2 * k + 1] = curves[k]->Value(lasts[k]);
    }
    // 2. Joined flags: an end point touching another end point.
    ANNKdTree_Vexel_Base tree;
    channelmesh_internal::CreateANNKdTree(tree, ends, 30);
    std::vector<bool> joined(ends.size(), false);
    std::vector<int> found;
    std::vector<double> squared;
    for (int t = 0; t < 2 * m; ++t) {
        if (joined[t]) continue;
        const gp_Pnt& p = ends[t];
        if (!tree.SearchANNNearPoint_FindKNearstPoint(Vec3f(p.X(), p.Y(), p.Z()), found, squared,
                                                      2))
            continue;
        for (int k = 0; k < 2; ++k) {
            const int other = found[k];
            // The tree holds single-precision copies; the distance is measured on the points.
            if (other < 0 || other == t || ends[other].SquareDistance(p) > kJoinedSquared) continue;
            joined[t] = true;
            joined[other] = true;
        }
    }
    tree.DeleteANNKdTree();
    // 3. J the mean of the joined end points, F the last free one.
    gp_XYZ sum(0, 0, 0);
    int joinedCount = 0, free = -1;
    for (int t = 0; t < 2 * m; ++t) {
        if (joined[t]) {
            sum += ends[t].XYZ();
            ++joinedCount;
        } else {
            free = t;
        }
    }
    if (joinedCount == 0 || free < 0) {
        why = joinedCount == 0 ? "no end points touch" : "the chain has no free end";
        return false;
    }
    // 4. Angles are measured from a point beyond the node, away from the joints.
    const gp_Pnt j(sum / joinedCount);
    const gp_Vec toNode(j, node);
    if (!(toNode.Magnitude() > kCoincident)) {
        why = "the joints' centre lies on the node";
        return false;
    }
    const gp_Pnt q0 = node.Translated(0.5 * size * toNode.Normalized());
    const gp_Vec ref(q0, ends[free]);
    // 5.-6. End points by angle from the direction of F.
    std::vector<AngleRecord> records(ends.size());
    for (int t = 0; t < 2 * m; ++t) records[t] = {t, AngleBetween(gp_Vec(q0, ends[t]), ref)};
    SortByAngle(records);
    // 7. Both end points of one edge follow each other.
    for (int i = 0; i + 1 < m; ++i)
        if (records[2 * i].index / 2 != records[2 * i + 1].index / 2)
            std::swap(records[2 * i + 1], records[2 * i + 2]);
    // 8. 49 parameter steps per edge, entered at the end the order names; joints once.
    ordered.reserve(static_cast<size_t>(kChainSteps * m + 1));
    for (int i = 0; i < m; ++i) {
        const int k = records[2 * i].index / 2;
        const bool reversed = records[2 * i].index % 2 == 1;
        const double u0 = firsts[k], u1 = lasts[k];
        for (int s = i == 0 ? 0 : 1; s <= kChainSteps; ++s) {
            const double step = s * (u1 - u0) / kChainSteps;
            ordered.push_back(curves[k]->Value(reversed ? u1 - step : u0 + step));
        }
    }
    return true;
}

}  // namespace connectors_internal

TopoDS_Edge PipeMeshBuilder::ApproximateEdgesInAngularOrder(const std::vector<TopoDS_Edge>& edges,
                                                            gp_Pnt centre) {
    std::vector<gp_Pnt> points;
    if (!connectors_internal::SampleEdgesInAngularOrder(edges, centre, points)) {
        LogFit("no angular order for " + std::to_string(edges.size()) +
               " edges (none usable, a sample that cannot be found, or samples centred on the "
               "node); no edge");
        return TopoDS_Edge();
    }
    const TopoDS_Edge fitted = connectors_internal::FitSectionPoints(points);
    if (fitted.IsNull()) LogFit("the fit of " + std::to_string(points.size()) + " samples failed");
    return fitted;
}

void PipeMeshBuilder::ApproximateSectionCurveGroups(SectionEdgeGroups& grouped,
                                                    std::vector<bool>& arcFlags, gp_Pnt centre) {
    const size_t n = grouped.size();
    for (auto& entry : grouped)
        for (auto& group : entry) {
            if (group.size() < 2) continue;
            const TopoDS_Edge e = ApproximateEdgesInAngularOrder(group, centre);
            if (!e.IsNull()) group.assign(1, e);
        }
    if (arcFlags.size() < n) arcFlags.resize(n, false);
    // A closing arc at one end only cannot bound a hole: drop every arc group.
    if (std::count(arcFlags.begin(), arcFlags.begin() + static_cast<long>(n), true) != 1) return;
    for (size_t i = 0; i < n; ++i) {
        if (grouped[i].size() > n) grouped[i][n].clear();
        arcFlags[i] = false;
    }
}

TopoDS_Edge PipeMeshBuilder::ApproximateEdgeChain(const std::vector<TopoDS_Edge>& edges,
                                                  const int& nodeIndex) {
    if (nodeIndex < 0 || nodeIndex >= ChannelNodeTable.GetSize()) {
        LogFit("chain at node " + std::to_string(nodeIndex) + ": no such node; no edge");
        return TopoDS_Edge();
    }
    const ChannelNode& node = ChannelNodeTable[nodeIndex];
    const gp_Pnt position(node.Position.x, node.Position.y, node.Position.z);
    std::vector<gp_Pnt> points;
    std::string why;
    if (!connectors_internal::SampleEdgeChainInOrder(edges, position, node.MaxSectionSize, points,
                                                     why)) {
        LogFit("chain at node " + std::to_string(nodeIndex) + ": " + why + "; no edge");
        return TopoDS_Edge();
    }
    const TopoDS_Edge fitted = connectors_internal::FitSectionPoints(points);
    if (fitted.IsNull())
        LogFit("chain at node " + std::to_string(nodeIndex) + ": the fit failed; no edge");
    return fitted;
}
