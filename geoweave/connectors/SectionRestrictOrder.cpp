// Restrict points around the section circle of one line end: which restrict points lie on the
// end's section lines, their order around the circle and the ring positions they serve. Also
// the line-end frame and circle-parameter helpers the junction restrict-point code shares.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shape.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Pnt.hxx>
#include <numeric>
#include <string>
#include <vector>

#include "channelmesh/internal/ConnectorOpeningRecord.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "connectors/internal/JunctionRestrictPoints.h"
#include "corvane/SolidDataNew.h"
#include "facade/internal/VolumeLines.h"
#include "mfc/AfxHost.h"
#include "network/internal/NetworkGeometry.h"
#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/Progress.h"

using network_internal::EndPointOf;
using network_internal::LineCurve;
using network_internal::ToPnt;
using network_internal::ToVec;
using network_internal::ToVec3f;

namespace connectors_internal {

namespace {

// A direction made unit; false for one too short to carry a direction.
bool MakeUnit(gp_Vec& v) {
    if (v.Magnitude() <= 1e-12) return false;
    v.Normalize();
    return true;
}

}  // namespace

bool RunCatchingStops(const std::function<void()>& work, std::string& why) {
    try {
        work();
        return true;
    } catch (const JunctionStop& stop) {
        why = stop.why;
    } catch (const Standard_Failure& failure) {
        why = std::string("geometry error: ") + failure.GetMessageString();
    } catch (const CInvalidArgException&) {
        why = "an index outside its table";
    }
    return false;
}

bool ReadLineEndFrame(int endCode, LineEndFrame& frame, std::string& why) {
    frame = LineEndFrame();
    frame.line = endCode / 2;
    frame.side = endCode % 2;
    if (endCode < 0 || frame.line >= WorkingVolumeLineTable.GetSize()) {
        why = "end " + std::to_string(endCode) + " names no line";
        return false;
    }
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[frame.line];
    frame.node = rec.EndNodeIndex[frame.side];
    if (frame.node < 0 || frame.node >= ChannelNodeTable.GetSize()) {
        why = "end " + std::to_string(endCode) + " is at no node";
        return false;
    }
    const ChannelNode& node = ChannelNodeTable[frame.node];
    frame.size = node.MaxSectionSize;
    if (!(frame.size > 0.0)) {
        why = "node " + std::to_string(frame.node) + " has no positive size";
        return false;
    }
    frame.point = ToPnt(EndPointOf(rec, frame.side));
    const gp_Pnt other = ToPnt(EndPointOf(rec, 1 - frame.side));
    if (rec.LineType == 0) {
        frame.outward = gp_Vec(other, frame.point);
        frame.mirrorAxis = gp_Vec(ToPnt(rec.StartPoint), ToPnt(rec.EndPoint));
        frame.axisPoint = ToPnt(node.Position);
        frame.axisInward = gp_Vec(frame.point, other);
    } else {
        if (frame.line + 1 > VolumeLineEdgeMap.Extent()) {
            why = "line " + std::to_string(frame.line) + " has no edge";
            return false;
        }
        double first = 0.0, last = 0.0;
        const Handle(Geom_Curve) curve = LineCurve(frame.line, first, last);
        if (curve.IsNull()) {
            why = "line " + std::to_string(frame.line) + " has no curve";
            return false;
        }
        gp_Vec d;
        curve->D1(frame.side == 0 ? first : last, frame.axisPoint, d);
        // The curve runs from start to end: into the line at the start, out of it at the end.
        frame.axisInward = frame.side == 0 ? d : -d;
        frame.outward = -frame.axisInward;
        frame.mirrorAxis = frame.axisInward;
        if (rec.EndTrimmed[frame.side]) {
            const gp_Pnt trim = ToPnt(rec.TrimPoints[frame.side]);
            frame.outward = gp_Vec(trim, frame.point);
            frame.mirrorAxis = gp_Vec(frame.point, trim);
        }
    }
    if (!MakeUnit(frame.outward) || !MakeUnit(frame.mirrorAxis) || !MakeUnit(frame.axisInward)) {
        why = "end " + std::to_string(endCode) + " has no direction";
        return false;
    }
    return true;
}

TopoDS_Edge SectionCircleEdge(const gp_Pnt& centre, const gp_Vec& axis, double radius) {
    return BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(centre, gp_Dir(axis)), radius)).Edge();
}

double WrapCircleParameter(double u, double first, double last) {
    const double period = last - first;
    if (!(period > 0.0)) return u;
    while (u > last) u -= period;
    return u;
}

std::vector<double> RingPositionParameters(double t0, double first, double last, int count) {
    std::vector<double> params;
    for (int i = 0; i < count; ++i)
        params.push_back(WrapCircleParameter(t0 + i * (last - first) / count, first, last));
    return params;
}

std::vector<double> AngleRingParameters(double t0, double first, double last,
                                        const std::vector<double>& degrees) {
    std::vector<double> params;
    for (double a : degrees)
        params.push_back(WrapCircleParameter(t0 + a * (last - first) / 360.0, first, last));
    return params;
}

void OrderAroundCircleFrom(std::vector<ConnectorOpeningRecord>& entries, int anchor, double first,
                           double last) {
    const double period = last - first;
    const double shift = entries[anchor].Parameter - first;
    // Turn the circle so that the anchor sits at its first parameter, sort, turn back.
    std::vector<std::pair<double, int>> keys;
    for (int i = 0; i < int(entries.size()); ++i) {
        double p = first;
        if (i != anchor) {
            p = entries[i].Parameter - shift;
            while (p < first) p += period;
        }
        keys.emplace_back(p, i == anchor ? -1 : i);
    }
    std::vector<int> slots(entries.size());
    std::iota(slots.begin(), slots.end(), 0);
    std::stable_sort(slots.begin(), slots.end(), [&](int a, int b) {
        if (keys[a].first != keys[b].first) return keys[a].first < keys[b].first;
        return keys[a].second < keys[b].second;  // the anchor wins a tie
    });
    std::vector<ConnectorOpeningRecord> sorted;
    for (int s : slots) sorted.push_back(entries[s]);
    entries.swap(sorted);
}

bool MirrorAnglesRunBackwards(const std::vector<double>& degrees) {
    double sum = 0.0;
    for (size_t i = 0; i + 1 < degrees.size(); ++i) {
        double step = std::fmod(degrees[i + 1] - degrees[i], 360.0);
        if (step > 180.0) step -= 360.0;
        if (step <= -180.0) step += 360.0;
        sum += step;
    }
    return sum < 0.0;
}

void CorrectMirrorRingMap(std::vector<int>& ringMap) {
    if (ringMap.empty()) return;
    const int last = ringMap.back();
    if (last == 0) {
        ringMap.back() = 1;
        return;
    }
    for (int k = int(ringMap.size()) - 2; k >= 0 && ringMap[k] == last; --k) ringMap[k] = last - 1;
}

}  // namespace connectors_internal

using namespace connectors_internal;

namespace {

// Which variant of the section sort runs.
enum class SortMode { Plain, Mirror, Count };

// One line in the host's log.
void LogSectionSort(int endCode, const std::string& text) {
    WriteLogToFCPFromView(CString::FromUtf8("Restrict points at section of end " +
                                            std::to_string(endCode) + ": " + text));
}

// The compound of every non-null shape.
TopoDS_Compound CompoundOf(const std::vector<TopoDS_Shape>& shapes) {
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    for (const TopoDS_Shape& s : shapes)
        if (!s.IsNull()) builder.Add(compound, s);
    return compound;
}

// Indices of the first `count` points within `tolerance` of `lines`, increasing; a point
// whose distance cannot be computed is left out.
std::vector<int> PointsOnLines(const TopoDS_Shape& lines, const std::vector<gp_Pnt>& points,
                               int count, double tolerance) {
    std::vector<int> selected;
    for (int i = 0; i < count; ++i) {
        BRepExtrema_DistShapeShape distance(lines, BRepBuilderAPI_MakeVertex(points[i]).Vertex());
        if (!distance.IsDone()) continue;
        for (int k = 1; k <= distance.NbSolution(); ++k)
            if (distance.PointOnShape1(k).Distance(distance.PointOnShape2(k)) <= tolerance) {
                selected.push_back(i);
                break;
            }
    }
    return selected;
}

// The circle parameter of the section start: the nearest place of the line's reference on the
// circle; the circle's first parameter when that place is the circle's vertex.
double SectionStartParameter(int line, const TopoDS_Edge& circle, double first) {
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    if (!rec.SectionStartReference || rec.SectionStartReference->IsNull()) {
        AfxMessageBox(L"find section start point error~!", MB_OK);
        throw JunctionStop{"the line has no start reference"};
    }
    BRepExtrema_DistShapeShape distance(*rec.SectionStartReference, circle);
    if (!distance.IsDone()) {
        AfxMessageBox(L"find section start point error~!", MB_OK);
        throw JunctionStop{"no distance from the start reference"};
    }
    if (distance.NbSolution() < 1) {
        AfxMessageBox(L"find section start point error, has no solution ~!", MB_OK);
        throw JunctionStop{"no place nearest the start reference"};
    }
    double t0 = first;
    if (distance.SupportTypeShape2(1) == BRepExtrema_IsOnEdge) distance.ParOnEdgeS2(1, t0);
    return t0;
}

// The circle parameter where the point, carried along -`direction`, passes nearest the circle;
// the first parameter when that place is the circle's vertex.
double ProjectOntoCircle(const gp_Pnt& q, const gp_Vec& direction, const TopoDS_Edge& circle,
                         double first) {
    const gp_Pnt back = q.Translated(-100.0 * direction);
    BRepExtrema_DistShapeShape distance(circle, BRepBuilderAPI_MakeEdge(q, back).Edge());
    if (!distance.IsDone()) {
        AfxMessageBox(L"sort point on the section error~!", MB_OK);
        throw JunctionStop{"no distance between a restrict point's ray and the circle"};
    }
    for (int k = 1; k <= distance.NbSolution(); ++k)
        if (distance.SupportTypeShape1(k) == BRepExtrema_IsOnEdge) {
            double t = first;
            distance.ParOnEdgeS1(k, t);
            return t;
        }
    return first;
}

// For every query point, the number of the nearest of `points` (exact search).
std::vector<int> NearestOf(const std::vector<gp_Pnt>& points, const std::vector<gp_Pnt>& queries) {
    std::vector<Vec3f> set;
    for (const gp_Pnt& p : points) set.push_back(ToVec3f(p.XYZ()));
    ANNKdTree_Vexel_Base tree;
    tree.CreateANNKdTree(set, 1);
    std::vector<int> nearest;
    for (const gp_Pnt& q : queries) {
        int index = 0;
        double distance = 0.0;
        if (!tree.SearchANNNearPoint_FindKNearstPoint(ToVec3f(q.XYZ()), index, distance))
            throw JunctionStop{"nearest-point search failed"};
        nearest.push_back(index);
    }
    return nearest;
}

// The shared body of the three operations. Plain and Mirror fill `order` and `ringMap`; Count
// adds to `counts`.
void SortOnSection(PipeMeshBuilder& builder, SortMode mode, int endCode,
                   const std::vector<TopoDS_Shape>& edges, const std::vector<gp_Pnt>& points,
                   double tolerance, std::vector<ConnectorOpeningRecord>& order,
                   std::vector<int>& ringMap, std::vector<int>* counts) {
    LineEndFrame frame;
    std::string why;
    if (!ReadLineEndFrame(endCode, frame, why)) throw JunctionStop{why};
    if (builder.LayerCount < 1 || builder.RingCutNumber < 1) throw JunctionStop{"no ring layout"};
    if (counts && counts->size() != points.size())
        throw JunctionStop{"the counts do not match the points"};
    const int examined =
        mode == SortMode::Count ? int(points.size()) : int(points.size()) / builder.LayerCount;

    // 1. The restrict points on the end's section lines.
    const std::vector<int> selected = PointsOnLines(CompoundOf(edges), points, examined, tolerance);
    if (selected.empty()) throw JunctionStop{"no restrict point lies on the section lines"};

    // 2. The section circle and where its ring positions start.
    const gp_Vec axis = mode == SortMode::Mirror ? frame.mirrorAxis : frame.outward;
    const TopoDS_Edge circle = SectionCircleEdge(frame.point, axis, frame.size);
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(circle, first, last);
    const double t0 = SectionStartParameter(frame.line, circle, first);

    // 3. Each selected point's place on the circle, seen along the line's outward direction.
    std::vector<ConnectorOpeningRecord> entries;
    for (int i : selected)
        entries.push_back({i, ProjectOntoCircle(points[i], frame.outward, circle, first)});
    const auto placesOf = [&](const std::vector<ConnectorOpeningRecord>& list) {
        std::vector<gp_Pnt> places;
        for (const ConnectorOpeningRecord& e : list) places.push_back(curve->Value(e.Parameter));
        return places;
    };

    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[frame.line];
    if (mode == SortMode::Count) {
        std::vector<gp_Pnt> ring;
        for (double t : RingPositionParameters(t0, first, last, builder.RingCutNumber))
            ring.push_back(curve->Value(t));
        for (int k : NearestOf(placesOf(entries), ring)) ++(*counts)[entries[k].PointIndex];
        return;
    }

    // 4. The order starts at the point nearest the ring's first position.
    gp_Pnt start = curve->Value(t0);
    if (mode == SortMode::Mirror) {
        const std::vector<int>* disc = rec.EndRingNodeIds[frame.side].get();
        const std::vector<Vec3f>* nodes =
            SolidMeshUnderConstruction ? SolidMeshUnderConstruction->m_VertexDataVector : nullptr;
        if (!disc || disc->empty() || !nodes || (*disc)[0] < 0 || (*disc)[0] >= int(nodes->size()))
            throw JunctionStop{"the end has no disc"};
        start = ToPnt((*nodes)[(*disc)[0]]);
    }
    const int anchor = NearestOf(placesOf(entries), {start})[0];
    OrderAroundCircleFrom(entries, anchor, first, last);
    // A half ring laid against the circle's sense (a second-mirror line's list, taken reversed
    // from its neighbour's) is followed the same way round, so that its map rises from the
    // anchor like any other: the stitching reads its walking direction from the map's first
    // two entries, and a map falling from the anchor (0, n - 1, n - 2, ...) would send its
    // pairs the long way round, over points beyond the mirror plane and onto the other end's
    // collar.
    if (mode == SortMode::Mirror && MirrorAnglesRunBackwards(rec.SectionPointAngles))
        std::reverse(entries.begin() + 1, entries.end());

    // 5. The ring map.
    std::vector<double> ringParams;
    if (mode == SortMode::Mirror) {
        if (rec.SectionPointAngles.empty()) throw JunctionStop{"the line has no mirror angles"};
        if (entries.size() < 2) throw JunctionStop{"fewer than two restrict points on the section"};
        ringParams = AngleRingParameters(t0, first, last, rec.SectionPointAngles);
    } else {
        ringParams = RingPositionParameters(t0, first, last, builder.RingCutNumber);
    }
    std::vector<gp_Pnt> ring;
    for (double t : ringParams) ring.push_back(curve->Value(t));
    std::vector<int> map = NearestOf(placesOf(entries), ring);
    if (mode == SortMode::Mirror) CorrectMirrorRingMap(map);
    order.swap(entries);
    ringMap.swap(map);
}

// Runs the sort with every stop, the kernel's errors included, turned into false and a log.
bool RunSort(PipeMeshBuilder& builder, SortMode mode, int endCode,
             const std::vector<TopoDS_Shape>& edges, const std::vector<gp_Pnt>& points,
             double tolerance, std::vector<ConnectorOpeningRecord>& order,
             std::vector<int>& ringMap, std::vector<int>* counts) {
    order.clear();
    ringMap.clear();
    std::vector<int> added;
    if (counts) added.assign(counts->size(), 0);
    std::string why;
    if (RunCatchingStops(
            [&] {
                SortOnSection(builder, mode, endCode, edges, points, tolerance, order, ringMap,
                              counts ? &added : nullptr);
            },
            why)) {
        if (counts)
            for (size_t i = 0; i < added.size(); ++i) (*counts)[i] += added[i];
        return true;
    }
    order.clear();
    ringMap.clear();
    LogSectionSort(endCode, why);
    return false;
}

}  // namespace

bool PipeMeshBuilder::SortRestrictPointsOnSection(int endCode,
                                                  const std::vector<TopoDS_Shape>& sectionEdges,
                                                  const std::vector<gp_Pnt>& points,
                                                  std::vector<ConnectorOpeningRecord>& order,
                                                  std::vector<int>& ringMap, double& tolerance) {
    return RunSort(*this, SortMode::Plain, endCode, sectionEdges, points, tolerance, order, ringMap,
                   nullptr);
}

bool PipeMeshBuilder::SortRestrictPointsOnSection_Mirror(
    int endCode, const std::vector<TopoDS_Shape>& sectionEdges, const std::vector<gp_Pnt>& points,
    std::vector<ConnectorOpeningRecord>& order, std::vector<int>& ringMap, double& tolerance) {
    return RunSort(*this, SortMode::Mirror, endCode, sectionEdges, points, tolerance, order,
                   ringMap, nullptr);
}

bool PipeMeshBuilder::CountRingPointsPerRestrictPoint(
    int endCode, std::vector<int>& counts, const std::vector<std::vector<TopoDS_Shape>>& groups,
    const std::vector<gp_Pnt>& points, double tolerance) {
    std::vector<TopoDS_Shape> edges;
    for (const auto& group : groups) edges.insert(edges.end(), group.begin(), group.end());
    std::vector<ConnectorOpeningRecord> order;
    std::vector<int> ringMap;
    return RunSort(*this, SortMode::Count, endCode, edges, points, tolerance, order, ringMap,
                   &counts);
}
