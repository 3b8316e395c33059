// End transition points: the section disc of a line end at a connector and the rows of points
// between that disc and the restrict points the connector carries there, which the ring
// stitching turns into the collar joining the pipe to the connector.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <Standard_Failure.hxx>
#include <gp_Pnt.hxx>
#include <string>
#include <vector>

#include "channelmesh/internal/ConnectorOpeningRecord.h"
#include "channelmesh/internal/ConnectorRingStitch.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channelmesh/internal/RingCells.h"
#include "connectors/internal/JunctionRestrictPoints.h"
#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"
#include "trellis/Progress.h"

using network_internal::EndPointOf;
using network_internal::LineCurve;
using network_internal::ToPnt;

namespace connectors_internal {

int TransitionStepCount(double dmax, double size, int ringCut) {
    const double step = ringCut > 0 ? 12.0 * size / ringCut : 0.0;
    const int n = step > 0.0 ? static_cast<int>(dmax / step) : 0;
    return n < 2 ? 3 : n;
}

}  // namespace connectors_internal

using namespace connectors_internal;

namespace {

// One line in the host's log.
void LogTransition(int endCode, const std::string& text) {
    WriteLogToFCPFromView(
        CString::FromUtf8("End transition points of end " + std::to_string(endCode) + ": " + text));
}

// The disc of `endCode` with its ring positions at `params` (computed from the circle's first
// and last parameters and the ring start t0): the outer ring on the circle of the node's size
// about the end section, the inner rings scaled towards the centre by the radius steps, the
// centre last.
std::vector<gp_Pnt> BuildDisc(const PipeMeshBuilder& builder, int endCode, bool mirror) {
    LineEndFrame frame;
    std::string why;
    if (!ReadLineEndFrame(endCode, frame, why)) throw JunctionStop{why};
    const int layers = builder.LayerCount;
    if (layers < 1 || int(builder.SectionRadiusSteps.size()) < layers)
        throw JunctionStop{"the radius steps do not cover the layers"};
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[frame.line];

    // 1. Centre and outward axis of the end section where the pipe's rings stop.
    gp_Pnt centre;
    gp_Vec axis;
    if (rec.LineType == 0) {
        centre = ToPnt(rec.TrimPoints[frame.side]);
        axis = gp_Vec(ToPnt(EndPointOf(rec, 1 - frame.side)), frame.point);
    } else {
        double first = 0.0, last = 0.0;
        const Handle(Geom_Curve) curve = LineCurve(frame.line, first, last);
        // An end that was never set back stops at the curve's own end.
        const double u = rec.EndTrimmed[frame.side] ? rec.TrimParameters[frame.side]
                                                    : (frame.side == 0 ? first : last);
        curve->D1(u, centre, axis);
        if (frame.side == 0) axis.Reverse();
    }
    // A mirrored line's angle list is laid about its section axis (as the sector rings and the
    // section start points lay it), which at a start end points the other way: the disc
    // follows it, or its positions would be the mirror images of the pipe's own disc nodes.
    if (mirror) axis = frame.mirrorAxis;
    if (axis.Magnitude() <= 1e-12) throw JunctionStop{"the end section has no direction"};

    // 2. The ring positions from the one nearest the line's start reference.
    const TopoDS_Edge circle = SectionCircleEdge(centre, axis, frame.size);
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(circle, first, last);
    const double t0 =
        channelmesh_internal::RingStartParameter(rec.SectionStartReference.get(), circle, first);
    std::vector<double> params;
    if (mirror) {
        if (rec.SectionPointAngles.empty()) throw JunctionStop{"the line has no mirror angles"};
        params = AngleRingParameters(t0, first, last, rec.SectionPointAngles);
    } else {
        params = RingPositionParameters(t0, first, last, builder.RingCutNumber);
    }

    // 3. Rings and centre.
    const int positions = int(params.size());
    std::vector<gp_Pnt> disc(size_t(layers) * positions + 1, centre);
    for (int j = 0; j < positions; ++j) {
        disc[j] = curve->Value(params[j]);
        const gp_Vec radial = gp_Vec(centre, disc[j]).Normalized();
        for (int i = 1; i < layers; ++i)
            disc[size_t(i) * positions + j] =
                centre.Translated(radial * (frame.size * builder.SectionRadiusSteps[i]));
    }
    return disc;
}

// The disc, or an empty list with a log line.
std::vector<gp_Pnt> DiscOrEmpty(const PipeMeshBuilder& builder, int endCode, bool mirror) {
    std::vector<gp_Pnt> disc;
    std::string why;
    if (RunCatchingStops([&] { disc = BuildDisc(builder, endCode, mirror); }, why)) return disc;
    LogTransition(endCode, "no disc: " + why);
    return {};
}

// `count` points from `from` towards `to` at (s + offset) / n of the way, s = 0 .. count - 1,
// written to position `slot` of each row of `width`. A segment of no length leaves them all at
// its start.
void FillRowPositions(std::vector<Vec3f>& rows, int width, int slot, const gp_Pnt& from,
                      const gp_Pnt& to, int n, int count, int offset) {
    const double length = from.Distance(to);
    const gp_Vec unit = length > 0.0 ? gp_Vec(from, to) / length : gp_Vec(0.0, 0.0, 0.0);
    const double step = length / n;
    for (int s = 0; s < count; ++s) {
        const gp_Pnt p = from.Translated(unit * (step * (s + offset)));
        rows[size_t(s) * width + slot] = Vec3f(p.X(), p.Y(), p.Z());
    }
}

// Where the centre path of the end heads: the place of the line's axis segment nearest the
// farthest restrict point from the axis start (that point itself when it lies on the segment).
gp_Pnt CentreTarget(const LineEndFrame& frame, const std::vector<gp_Pnt>& points,
                    const std::vector<ConnectorOpeningRecord>& order) {
    const gp_Pnt n = frame.axisPoint;
    size_t farthest = 0;
    double best = -1.0;
    for (size_t k = 0; k < order.size(); ++k) {
        const double d = n.Distance(points[order[k].PointIndex]);
        if (d > best) {
            best = d;
            farthest = k;
        }
    }
    const gp_Pnt f = points[order[farthest].PointIndex];
    const gp_Pnt end = n.Translated(frame.axisInward * NodeAxisSegmentLength(frame.size));
    BRepExtrema_DistShapeShape distance(BRepBuilderAPI_MakeEdge(n, end).Edge(),
                                        BRepBuilderAPI_MakeVertex(f).Vertex());
    if (!distance.IsDone() || distance.NbSolution() < 1) return n;
    const gp_Pnt x = distance.PointOnShape1(1);
    return x.Distance(f) < 1e-4 ? distance.PointOnShape2(1) : x;
}

// The rows of one end; throws a stop for inputs that do not fit each other.
void BuildRows(const PipeMeshBuilder& builder, int nodeIndex, int endCode, int perLayer,
               const std::vector<gp_Pnt>& points, const std::vector<ConnectorOpeningRecord>& order,
               const std::vector<int>& ringMap, bool mirror, std::vector<Vec3f>& rows) {
    if (nodeIndex < 0 || nodeIndex >= ChannelNodeTable.GetSize())
        throw JunctionStop{"node " + std::to_string(nodeIndex) + " is not in the table"};
    const std::vector<gp_Pnt> disc = BuildDisc(builder, endCode, mirror);
    const int layers = builder.LayerCount;
    const int positions = (int(disc.size()) - 1) / layers;

    // The map must name ordered points, and every layer of those points must exist.
    if (int(ringMap.size()) != positions)
        throw JunctionStop{"the ring map has " + std::to_string(ringMap.size()) + " entries for " +
                           std::to_string(positions) + " ring positions"};
    if (perLayer < 1 || order.empty()) throw JunctionStop{"no restrict points"};
    for (int m : ringMap)
        if (m < 0 || m >= int(order.size()))
            throw JunctionStop{"the ring map names an entry outside the order"};
    for (const ConnectorOpeningRecord& e : order)
        if (e.PointIndex < 0 || e.PointIndex >= perLayer ||
            size_t(e.PointIndex) + size_t(layers - 1) * perLayer >= points.size())
            throw JunctionStop{"the order names a point outside the list"};

    // 1. Steps: as many as ring-segment lengths of 12 / R sizes fit the widest gap.
    const ChannelNode& node = ChannelNodeTable[nodeIndex];
    double dmax = 0.0;
    for (int j = 0; j < positions; ++j)
        dmax = std::max(dmax, disc[j].Distance(points[order[ringMap[j]].PointIndex]));
    const int n = TransitionStepCount(dmax, node.MaxSectionSize, builder.RingCutNumber);
    // A pipe thinner than the connector starts its rows on the disc itself.
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[endCode / 2];
    const bool wider = node.MaxSectionSize > rec.SectionSize[endCode % 2];
    const int count = wider ? n : n - 1, offset = wider ? 0 : 1;

    // 2. One column per layer and run of the map, then the centre path.
    const std::vector<int> runs = channelmesh_internal::RingChangePositions(ringMap);
    const int k = int(runs.size());
    const int width = k * layers + 1;
    rows.assign(size_t(count) * width, Vec3f(0.0, 0.0, 0.0));
    for (int l = 0; l < layers; ++l)
        for (int j = 0; j < k; ++j) {
            const int p = runs[j];
            const gp_Pnt& s = disc[size_t(l) * positions + p];
            const gp_Pnt& t = points[order[ringMap[p]].PointIndex + size_t(l) * perLayer];
            FillRowPositions(rows, width, l * k + j, s, t, n, count, offset);
        }
    LineEndFrame frame;
    std::string why;
    if (!ReadLineEndFrame(endCode, frame, why)) throw JunctionStop{why};
    const gp_Pnt target = mirror ? frame.axisPoint : CentreTarget(frame, points, order);
    FillRowPositions(rows, width, width - 1, disc.back(), target, n, count, offset);
}

// The rows, or false with `rows` empty and a log line.
bool RowsOrFail(const PipeMeshBuilder& builder, int nodeIndex, int endCode, int perLayer,
                const std::vector<gp_Pnt>& points, const std::vector<ConnectorOpeningRecord>& order,
                const std::vector<int>& ringMap, bool mirror, std::vector<Vec3f>& rows) {
    rows.clear();
    std::string why;
    if (RunCatchingStops(
            [&] {
                BuildRows(builder, nodeIndex, endCode, perLayer, points, order, ringMap, mirror,
                          rows);
            },
            why))
        return true;
    rows.clear();
    LogTransition(endCode, why);
    return false;
}

}  // namespace

std::vector<gp_Pnt> PipeMeshBuilder::ComputeNodeEndDisc(const int& endCode) {
    return DiscOrEmpty(*this, endCode, false);
}

std::vector<gp_Pnt> PipeMeshBuilder::ComputeNodeEndDisc_Mirror(const int& endCode) {
    return DiscOrEmpty(*this, endCode, true);
}

bool PipeMeshBuilder::BuildEndTransitionPoints(const int& nodeIndex, const int& endCode,
                                               const int& pointsPerLayer,
                                               const std::vector<gp_Pnt>& points,
                                               const std::vector<ConnectorOpeningRecord>& order,
                                               const std::vector<int>& ringMap,
                                               std::vector<Vec3f>& rows) {
    return RowsOrFail(*this, nodeIndex, endCode, pointsPerLayer, points, order, ringMap, false,
                      rows);
}

bool PipeMeshBuilder::BuildEndTransitionPoints_Mirror(
    const int& nodeIndex, const int& endCode, const int& pointsPerLayer,
    const std::vector<gp_Pnt>& points, const std::vector<ConnectorOpeningRecord>& order,
    const std::vector<int>& ringMap, std::vector<Vec3f>& rows) {
    return RowsOrFail(*this, nodeIndex, endCode, pointsPerLayer, points, order, ringMap, true,
                      rows);
}
