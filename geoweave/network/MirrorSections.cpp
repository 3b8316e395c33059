// Runner mirror sections: which points of a mirrored line's end ring exist. A line mirrored n
// times is modelled as a wedge of one n-th of its section at its MirrorEnd; its
// SectionPointAngles list the wedge's points in degrees along the end's section circle, from
// the circle point nearest the line's section start reference. An empty list is the full ring.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Tool.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_Face.hxx>
#include <algorithm>
#include <cmath>
#include <gp.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#include <string>
#include <utility>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "facade/internal/VolumeLines.h"
#include "network/internal/MirrorAngleLists.h"
#include "network/internal/NetworkGeometry.h"
#include "network/internal/PipeSurfaces.h"

using namespace network_internal;

namespace {

// Nodes within this angle of folding back or running straight through give no wedge centre.
constexpr double kOneDegree = kPi / 180.0;
// Ring points this close (radians) to a wedge boundary stand in for the boundary point.
constexpr double kBoundaryTolerance = 1e-4;
// Mean angle above which a cutting plane's normal faces away from the neighbour's points.
constexpr double kQuarterTurn = 1.5707963;
// Half the side of the square faces that stand for the cutting planes, in circle radii.
constexpr double kPlaneExtent = 5.0;
// Length of the direction segments that find a circle parameter, in circle radii.
constexpr double kRaySegment = 10.0;
// Below this sine two unit directions count as opposite (their cross product has no direction).
constexpr double kOppositeSine = 1e-10;

// One log line about the mirror sections of a line.
void LogMirror(int line, const std::string& text) {
    LogPipeSurface("Mirror sections of line " + std::to_string(line) + ": " + text);
}

// The end's section circle as CalcLineEndSectionStartPoint builds it, with the node point P.
struct EndCircle {
    gp_Pnt node;
    gp_Vec axis;  // the section axis, not normalised
    double radius = 0.0;
    gp_Circ circ;
    TopoDS_Edge edge;
    Handle(Geom_Curve) curve;
    double first = 0.0, last = 0.0;

    double Span() const { return last - first; }
    // The unit direction from the node to the circle point at `t`.
    gp_Vec DirectionAt(double t) const { return gp_Vec(node, curve->Value(t)).Normalized(); }
};

// The section axis of an end: the chord of a straight line (at either end); the curve's
// derivative pointing into a curved line, or towards the trim point of a trimmed curved end.
// `curveEnd` gets the curve's point at that end (the end point of a straight line).
gp_Vec SectionAxis(int end, gp_Pnt& curveEnd) {
    const int line = LineOfEnd(end), side = SideOfEnd(end);
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    curveEnd = ToPnt(EndPointOf(rec, side));
    if (rec.LineType == 0) return gp_Vec(ToVec(rec.EndPoint - rec.StartPoint));
    double first = 0.0, last = 0.0;
    gp_Vec axis;
    LineCurve(line, first, last)->D1(side == 0 ? first : last, curveEnd, axis);
    if (side == 1) axis.Reverse();
    if (rec.EndTrimmed[side]) axis = gp_Vec(ToVec(rec.TrimPoints[side] - EndPointOf(rec, side)));
    return axis;
}

gp_Vec SectionAxis(int end) {
    gp_Pnt unused;
    return SectionAxis(end, unused);
}

// The direction into the line at an end, not normalised: towards the other end point of a
// straight line, the section axis of a curved one.
gp_Vec InwardDirection(int end) {
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[LineOfEnd(end)];
    if (rec.LineType != 0) return SectionAxis(end);
    const int side = SideOfEnd(end);
    return gp_Vec(ToVec(EndPointOf(rec, 1 - side) - EndPointOf(rec, side)));
}

// The section circle at the end's node: about the node (a curved line: its curve's end point,
// within the node tolerance of it), normal to the section axis, of the node's largest size.
// Raises for a zero axis or a negative size.
EndCircle SectionCircleAt(int end) {
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[LineOfEnd(end)];
    const ChannelNode& node = ChannelNodeTable[rec.EndNodeIndex[SideOfEnd(end)]];
    EndCircle c;
    c.node = ToPnt(node.Position);
    gp_Pnt centre;
    c.axis = SectionAxis(end, centre);
    if (rec.LineType == 0) centre = c.node;
    c.radius = node.MaxSectionSize;
    c.circ = gp_Circ(gp_Ax2(centre, gp_Dir(c.axis)), c.radius);
    c.edge = BRepBuilderAPI_MakeEdge(c.circ).Edge();
    c.curve = BRep_Tool::Curve(c.edge, c.first, c.last);
    return c;
}

// The circle parameters, in solution order, of the points where `shape` comes nearest the
// circle edge itself (solutions at the edge's vertex are left out); none when the distance
// cannot be computed.
std::vector<double> CircleParametersNear(const TopoDS_Shape& shape, const TopoDS_Edge& circle) {
    std::vector<double> parameters;
    BRepExtrema_DistShapeShape distance;
    distance.LoadS1(shape);
    distance.LoadS2(circle);
    if (!distance.Perform()) return parameters;
    for (int k = 1; k <= distance.NbSolution(); ++k) {
        if (distance.SupportTypeShape2(k) != BRepExtrema_IsOnEdge) continue;
        double t = 0.0;
        distance.ParOnEdgeS2(k, t);
        parameters.push_back(t);
    }
    return parameters;
}

// The segment from the node to the node + `v` * `lengthInRadii` circle radii.
TopoDS_Edge SegmentFromNode(const EndCircle& c, const gp_Vec& v, double lengthInRadii) {
    return BRepBuilderAPI_MakeEdge(c.node, c.node.Translated(v * (lengthInRadii * c.radius)))
        .Edge();
}

// The circle parameter in direction `v` from the node. A direction that meets the circle only
// at its vertex (or not at all) takes the vertex's parameter, the circle's first.
double ParameterInDirection(const EndCircle& c, const gp_Vec& v) {
    const std::vector<double> t = CircleParametersNear(SegmentFromNode(c, v, kRaySegment), c.edge);
    return t.empty() ? c.first : t.front();
}

// The parameter of the circle point nearest the line's section start reference; the circle's
// first parameter without a reference or a solution on the edge, as the ring reader takes it.
double ReferenceParameter(int line, const EndCircle& c) {
    const auto& reference = WorkingVolumeLineTable[line].SectionStartReference;
    if (!reference || reference->IsNull()) return c.first;
    const std::vector<double> t = CircleParametersNear(*reference, c.edge);
    return t.empty() ? c.first : t.front();
}

// A wedge of the ring: its centre direction, its first boundary direction, the circle
// parameters of both boundaries and the half width (radians).
struct Wedge {
    gp_Vec centre;
    gp_Vec firstBoundary;
    double t1 = 0.0, t2 = 0.0;
    double halfWidth = 0.0;
};

// The angle list of `wedge` on the circle, for the ring of `ringCount` points starting at t0:
// first boundary, the ring points inside the wedge in order from it, second boundary (a ring
// point within the tolerance of a boundary stands for it); reversed at a line's start end so
// that the list runs with the ring there; then evenly spaced.
std::vector<double> WedgeAngles(const EndCircle& c, double t0, const Wedge& wedge, int ringCount,
                                int end) {
    const auto boundaryAngle = [&](double t) {
        t = t - t0 + c.Span();
        while (t > c.last) t -= c.Span();
        return (t - c.first) / c.Span() * 360.0;
    };
    std::vector<std::pair<int, double>> inside;  // ring index, angle from the first boundary
    for (int i = 0; i < ringCount; ++i) {
        double u = t0 + i * c.Span() / ringCount;
        while (u > c.last) u -= c.last;
        const gp_Vec w = c.DirectionAt(u);
        if (w.Angle(wedge.centre) <= wedge.halfWidth)
            inside.emplace_back(i, w.Angle(wedge.firstBoundary));
    }
    std::stable_sort(inside.begin(), inside.end(),
                     [](const auto& x, const auto& y) { return x.second < y.second; });
    std::vector<double> angles;
    if (inside.empty() || inside.front().second > kBoundaryTolerance)
        angles.push_back(boundaryAngle(wedge.t1));
    for (const auto& record : inside) angles.push_back(record.first * 360.0 / ringCount);
    if (inside.empty() ||
        std::fabs(inside.back().second - 2.0 * wedge.halfWidth) >= kBoundaryTolerance)
        angles.push_back(boundaryAngle(wedge.t2));
    if (SideOfEnd(end) == 0) std::reverse(angles.begin(), angles.end());
    SpaceAnglesEvenly(angles);
    return angles;
}

// A working line index, or false after a log line.
bool IsLine(int line) {
    if (line >= 0 && line < WorkingVolumeLineTable.GetSize()) return true;
    LogMirror(line, "no such line");
    return false;
}

// A working line with a positive mirror number and ring count, or false after a log line.
bool CanTakeWedge(int line, int ringCount) {
    if (!IsLine(line)) return false;
    const int n = WorkingVolumeLineTable[line].MirrorNumber;
    if (n >= 1 && ringCount >= 1) return true;
    LogMirror(line, "mirror number " + std::to_string(n) + ", ring cut " +
                        std::to_string(ringCount) + ": full ring kept");
    return false;
}

// The node at the line's MirrorEnd, or -1 after a log line.
int MirrorNode(int line) {
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    const int node = rec.EndNodeIndex[rec.MirrorEnd != 0 ? 1 : 0];
    if (node >= 0 && node < ChannelNodeTable.GetSize()) return node;
    LogMirror(line, "its mirror end has no node; full ring kept");
    return -1;
}

// The line's own end e and the other end f at its MirrorEnd node, which must join exactly two
// ends (else false and a log line: the full ring is kept).
bool OwnAndOtherEnd(int line, int& own, int& other) {
    const int node = MirrorNode(line);
    if (node < 0) return false;
    const std::vector<int>& ends = ChannelNodeTable[node].JoinedEnds;
    if (ends.size() != 2) {
        LogMirror(line, "its mirror-end node " + std::to_string(node) + " joins " +
                            std::to_string(ends.size()) + " ends, not two; full ring kept");
        return false;
    }
    const bool firstIsOwn = LineOfEnd(ends[0]) == line;
    own = firstIsOwn ? ends[0] : ends[1];
    other = firstIsOwn ? ends[1] : ends[0];
    return true;
}

// The section points of an end, as the ring stages will place them.
std::vector<gp_Pnt> SectionPoints(int end) {
    std::vector<gp_Pnt> points;
    CalcLineEndSectionStartPoint(end, points);
    return points;
}

// The square face of the plane through `p` with normal `normal`, kPlaneExtent radii each way.
TopoDS_Face PlaneFace(const gp_Pnt& p, const gp_Vec& normal, double radius) {
    const double s = kPlaneExtent * radius;
    return BRepBuilderAPI_MakeFace(gp_Pln(p, gp_Dir(normal)), -s, s, -s, s).Face();
}

// The unit normal of the plane through the node, the neighbour's point q and the neighbour's
// direction, turned to face the neighbour's points on average.
gp_Vec NeighbourPlaneNormal(const gp_Pnt& node, const gp_Pnt& q, const gp_Vec& direction,
                            const std::vector<gp_Pnt>& neighbourPoints) {
    gp_Vec normal = gp_Vec(node, q).Normalized().Crossed(direction).Normalized();
    double sum = 0.0;
    for (const gp_Pnt& point : neighbourPoints) sum += normal.Angle(gp_Vec(node, point));
    if (sum / neighbourPoints.size() > kQuarterTurn) normal.Reverse();
    return normal;
}

// Cuts the list of end `end` where `circle` crosses `face`, keeping the part on the side the
// face's normal faces. The list is left as it is with fewer than two points or no crossing.
void CutListByPlane(int end, const gp_Pnt& node, const TopoDS_Edge& circle, const TopoDS_Face& face,
                    const gp_Vec& normal) {
    std::vector<double>& angles = WorkingVolumeLineTable[LineOfEnd(end)].SectionPointAngles;
    const std::vector<gp_Pnt> points = SectionPoints(end);
    if (points.size() < 2) return;
    const gp_Vec p = gp_Vec(node, points[0]).Normalized();
    const gp_Vec q = gp_Vec(node, points[1]).Normalized();
    const gp_Dir turnAxis(q.Crossed(p));
    BRepExtrema_DistShapeShape distance;
    distance.LoadS1(circle);
    distance.LoadS2(face);
    if (!distance.Perform()) return;
    // Only the first crossing at a non-negative turn from the first point is tried.
    for (int k = 1; k <= distance.NbSolution(); ++k) {
        const gp_Pnt x = distance.PointOnShape1(k);
        const double crossing = p.AngleWithRef(gp_Vec(node, x).Normalized(), gp_Vec(turnAxis));
        if (crossing < 0.0) continue;
        std::vector<double> turns;
        for (const gp_Pnt& point : points)
            turns.push_back(p.AngleWithRef(gp_Vec(node, point), gp_Vec(turnAxis)));
        const bool keepStart =
            normal.Angle(gp_Vec(x, points.front())) <= normal.Angle(gp_Vec(x, points.back()));
        CutAnglesAtCrossing(angles, turns, crossing, keepStart);
        return;
    }
}

// The half section of a second-mirror line: its list, or empty (logged) where the neighbour
// gives no wedge centre.
std::vector<double> SecondMirrorHalfAngles(int line, int ringCount) {
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    int e = -1, f = -1;
    if (!OwnAndOtherEnd(line, e, f)) return {};
    const EndCircle c = SectionCircleAt(e);
    const gp_Pnt& P = c.node;
    const gp_Vec d0 = SectionAxis(e), a = InwardDirection(e), dM = SectionAxis(f);
    const std::vector<gp_Pnt> Q = SectionPoints(f);
    const size_t m = Q.size();
    if (m < 2) {
        LogMirror(line, "its neighbour has fewer than two section points; full ring kept");
        return {};
    }
    const double n = rec.MirrorNumber;
    Wedge wedge;
    wedge.halfWidth = kDegreePi / n * 0.5;
    // 1. The centre: a quarter turn on from the neighbour's first point towards its last.
    const gp_Vec u0 = gp_Vec(P, Q.front()).Normalized(), uL = gp_Vec(P, Q.back()).Normalized();
    const gp_Vec spin = u0.Crossed(uL);
    if (spin.Magnitude() <= kOppositeSine) {
        LogMirror(line, "its neighbour's section spans a half turn; full ring kept");
        return {};
    }
    const gp_Ax1 spinAxis(gp::Origin(), gp_Dir(spin));
    const gp_Vec r0 = u0.Rotated(spinAxis, kPi / 2), rL = uL.Rotated(spinAxis, kPi / 2);
    const gp_Vec mid = gp_Vec(P, Q[m / 2]).Normalized();
    if (rL.Angle(mid) <= r0.Angle(mid)) {
        LogMirror(line, "its neighbour's section spans a half turn or more; full ring kept");
        return {};
    }
    wedge.centre = r0;
    // 2. The splitting plane holds the line's axis and the normal of the neighbour's ring.
    const gp_Vec g =
        gp_Vec(P, Q[0]).Crossed(gp_Vec(P, Q[1])).Rotated(gp_Ax1(gp::Origin(), gp_Dir(a)), kPi / 2);
    const TopoDS_Face face = PlaneFace(P, -g.Normalized(), c.radius);
    double tA[2] = {c.first, c.last};
    std::vector<double> t = CircleParametersNear(face, c.edge);
    if (t.size() == 1) {
        // A plane touching the circle once: look across the circle in the plane of both axes.
        tA[0] = t[0];
        const gp_Ax1 across(gp::Origin(), gp_Dir(d0.Crossed(dM)));
        const gp_Vec d0u = d0.Normalized();
        std::vector<double> more;
        for (const double turn : {-kPi / 2, kPi / 2}) {
            const std::vector<double> hit =
                CircleParametersNear(SegmentFromNode(c, d0u.Rotated(across, turn), 2.0), c.edge);
            more.insert(more.end(), hit.begin(), hit.end());
        }
        if (more.size() >= 2) {
            tA[0] = more[0];
            tA[1] = more[1];
        } else {
            tA[1] = tA[0] + (c.first + c.last) / 2.0;
            while (tA[1] > c.last) tA[1] -= c.Span();
        }
    } else if (t.size() >= 2) {
        tA[0] = t[0];
        tA[1] = t[1];
    }
    // 3. The first boundary is the one the centre lies ahead of about the section axis.
    if (c.DirectionAt(tA[0]).AngleWithRef(wedge.centre, d0) < 0.0) std::swap(tA[0], tA[1]);
    wedge.firstBoundary = c.DirectionAt(tA[0]);
    wedge.t1 = tA[0];
    wedge.t2 = tA[1];
    return WedgeAngles(c, ReferenceParameter(line, c), wedge, ringCount, e);
}

}  // namespace

namespace network_internal {

void SpaceAnglesEvenly(std::vector<double>& angles) {
    const size_t k = angles.size();
    if (k < 2) return;
    double sum = 0.0;
    for (size_t j = 0; j + 1 < k; ++j) {
        double step = angles[j + 1] - angles[j];
        if (step > 180.0) step -= 360.0;
        if (step < -180.0) step += 360.0;
        sum += step;
    }
    for (size_t j = 1; j < k; ++j) {
        double a = angles[0] + double(j) * sum / double(k - 1);
        if (a > 360.0) a -= 360.0;
        if (a < 0.0) a += 360.0;
        angles[j] = a;
    }
}

bool CutAnglesAtCrossing(std::vector<double>& angles, const std::vector<double>& turns,
                         double crossing, bool keepStart) {
    const size_t k = angles.size();
    if (k < 2 || turns.size() != k) return false;
    if (!(crossing > 0.0 && crossing < turns[k - 1])) return false;
    size_t j = 1;
    while (j < k && (keepStart ? turns[j] < crossing : turns[j] <= crossing)) ++j;
    if (j >= k) return false;
    const double step = angles[j] - angles[j - 1];
    double at = angles[j - 1] + step * (crossing - turns[j - 1]) / (turns[j] - turns[j - 1]);
    if (at < 0.0) at += 360.0;
    std::vector<double> kept;
    if (keepStart) {
        kept.assign(angles.begin(), angles.begin() + j);
        kept.push_back(at);
    } else {
        kept.push_back(at);
        kept.insert(kept.end(), angles.begin() + j, angles.end());
    }
    angles.swap(kept);
    return true;
}

}  // namespace network_internal

void PipeMeshBuilder::AlignMirrorLineSections(int& line) {
    if (!CanTakeWedge(line, RingCutNumber)) return;
    VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    try {
        int e = -1, f = -1;
        if (!OwnAndOtherEnd(line, e, f)) return;
        const EndCircle c = SectionCircleAt(e);
        const gp_Vec a = InwardDirection(e), b = InwardDirection(f);
        // 1. The centre: the other line's direction turned square to this one, on its side.
        const double theta = a.Angle(b);
        if (theta <= kOneDegree || theta >= kPi - kOneDegree) {
            LogMirror(line,
                      "its lines run within one degree of straight at the mirror end; "
                      "full ring kept");
            return;
        }
        Wedge wedge;
        wedge.centre = b.Rotated(gp_Ax1(gp::Origin(), gp_Dir(a.Crossed(b))), kPi / 2 - theta);
        // 2. The boundaries: the centre turned both ways about this line's direction.
        wedge.halfWidth = kDegreePi / rec.MirrorNumber;
        const gp_Ax1 axis(gp::Origin(), gp_Dir(a));
        wedge.firstBoundary = wedge.centre.Rotated(axis, wedge.halfWidth);
        const gp_Vec second = wedge.centre.Rotated(axis, -wedge.halfWidth);
        wedge.t1 = ParameterInDirection(c, wedge.firstBoundary);
        wedge.t2 = ParameterInDirection(c, second);
        const std::vector<double> angles =
            WedgeAngles(c, ReferenceParameter(line, c), wedge, RingCutNumber, e);
        rec.SectionPointAngles.insert(rec.SectionPointAngles.end(), angles.begin(), angles.end());
    } catch (const Standard_Failure& failure) {
        LogMirror(line, std::string("geometry error (") + failure.GetMessageString() +
                            "); full ring kept");
    }
}

void PipeMeshBuilder::BuildMirrorPlanesOfLine(int& line) {
    if (!IsLine(line)) return;
    VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    if (rec.MirrorNumber == 1) {
        BuildSecondMirrorHalfSection(line);
        return;
    }
    const std::vector<double> before = rec.SectionPointAngles;
    try {
        const int node = MirrorNode(line);
        if (node < 0) return;
        const std::vector<int>& ends = ChannelNodeTable[node].JoinedEnds;
        if (ends.size() < 2) {
            LogMirror(line, "its mirror-end node has no neighbour; list kept");
            return;
        }
        const int e = EndCode(line, rec.MirrorEnd != 0);
        int f = LineOfEnd(ends[0]) == line ? ends[1] : ends[0];
        const EndCircle c1 = SectionCircleAt(e);
        const gp_Pnt& P = c1.node;
        // The same circle with its parameter origin a radian on, for the second cut.
        const TopoDS_Edge c2 = BRepBuilderAPI_MakeEdge(c1.circ.Rotated(c1.circ.Axis(), 1.0)).Edge();
        const std::vector<gp_Pnt> Q = SectionPoints(f);
        if (Q.size() < 2) return;
        const gp_Vec dO = LineEndDirection(f);
        // Plane A from the neighbour's first point, plane B from its last.
        const gp_Vec nA = NeighbourPlaneNormal(P, Q.front(), dO, Q);
        if (SectionPoints(e).size() < 2) return;
        CutListByPlane(e, P, c1.edge, PlaneFace(P, nA, c1.radius), nA);
        const gp_Vec nB = NeighbourPlaneNormal(P, Q.back(), dO, Q);
        if (SectionPoints(e).size() < 2) return;
        CutListByPlane(e, P, c2, PlaneFace(P, nB, c1.radius), nB);
    } catch (const Standard_Failure& failure) {
        rec.SectionPointAngles = before;
        LogMirror(line,
                  std::string("geometry error (") + failure.GetMessageString() + "); list kept");
    }
}

void PipeMeshBuilder::BuildSecondMirrorHalfSection(int& line) {
    if (!CanTakeWedge(line, RingCutNumber)) return;
    VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    try {
        const std::vector<double> angles = SecondMirrorHalfAngles(line, RingCutNumber);
        rec.SectionPointAngles.insert(rec.SectionPointAngles.end(), angles.begin(), angles.end());
    } catch (const Standard_Failure& failure) {
        LogMirror(line, std::string("geometry error (") + failure.GetMessageString() +
                            "); full ring kept");
    }
}

gp_Vec PipeMeshBuilder::LineEndDirection(int& endCode) {
    return DirectionIntoLine(LineOfEnd(endCode), SideOfEnd(endCode));
}
