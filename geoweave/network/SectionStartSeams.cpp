// Section start seams: every line gets a reference edge on its pipe wall from its start end to
// its end end, carried from line to line through the nodes so that the section rings of
// neighbouring lines start on one seam; the start points of the end circles follow from it.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Standard_Failure.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Trsf.hxx>
#include <memory>
#include <set>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "facade/internal/VolumeLines.h"
#include "mfc/AfxHost.h"
#include "network/internal/NetworkGeometry.h"
#include "network/internal/PipeSurfaces.h"

using namespace network_internal;

namespace {

// Within this angle (2 degrees) of +Z or -Z the start plane is turned about +Y instead.
constexpr double kNearAxisAngle = 0.034906584444444444;
// Curved seams have at least this many points.
constexpr int kMinSeamPoints = 20;

bool HasUsableReference(const VolumeLines_Vexel& rec) {
    return rec.SectionStartReference && !rec.SectionStartReference->IsNull();
}

void SetReference(int line, const TopoDS_Shape& reference) {
    WorkingVolumeLineTable[line].SectionStartReference = std::make_shared<TopoDS_Shape>(reference);
}

// The point of the circle nearest `q` (q itself within 1e-5); false without a solution.
bool ClosestCirclePoint(const gp_Pnt& centre, const gp_Vec& normal, double radius, const gp_Pnt& q,
                        gp_Pnt& out) {
    const TopoDS_Edge circle =
        BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(centre, gp_Dir(normal)), radius)).Edge();
    BRepExtrema_DistShapeShape distance(circle, BRepBuilderAPI_MakeVertex(q).Vertex(),
                                        Extrema_ExtFlag_MINMAX, Extrema_ExtAlgo_Grad);
    if (!distance.IsDone() || distance.NbSolution() < 1) return false;
    out = distance.PointOnShape1(1);
    if (out.Distance(q) <= 1e-5) out = q;
    return true;
}

// The node point and unit direction into `line` at end code `end` (curved: at the curve's
// first or last parameter).
void NodePointAndDirection(int end, gp_Pnt& point, gp_Vec& direction) {
    const int line = LineOfEnd(end), side = SideOfEnd(end);
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    point = ToPnt(EndPointOf(rec, side));
    if (rec.LineType == 0) {
        direction = gp_Vec(ToVec(EndPointOf(rec, 1 - side) - EndPointOf(rec, side)));
    } else {
        double first = 0.0, last = 0.0;
        LineCurve(line, first, last)->D1(side == 0 ? first : last, point, direction);
        if (side == 1) direction.Reverse();
    }
    direction.Normalize();
}

// Where the seam of `line` meets the node of end `end`.
gp_Pnt SeamPointAt(int end, const gp_Pnt& nodePoint) {
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[LineOfEnd(end)];
    const TopoDS_Edge edge = TopoDS::Edge(*rec.SectionStartReference);
    if (rec.LineType == 0) {
        TopoDS_Vertex a, b;
        TopExp::Vertices(edge, a, b);
        const gp_Pnt pa = BRep_Tool::Pnt(a), pb = BRep_Tool::Pnt(b);
        return pa.Distance(nodePoint) < pb.Distance(nodePoint) ? pa : pb;
    }
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    return curve->Value(SideOfEnd(end) == 0 ? first : last);
}

// The seam point q carried from a line arriving along `arriving` onto one leaving along
// `leaving`, turned about the node point by the angle between them.
gp_Pnt TurnSeamPoint(const gp_Pnt& q, const gp_Pnt& node, const gp_Vec& arriving,
                     const gp_Vec& leaving, int nodeIndex) {
    const double c =
        std::clamp(arriving.Dot(leaving) / (arriving.Magnitude() * leaving.Magnitude()), -1.0, 1.0);
    const double theta = std::acos(c);
    if (theta == 0.0) return q;
    const gp_Vec axis = arriving.Crossed(leaving);
    if (axis.Magnitude() <= gp::Resolution()) {
        // Lines leaving in the same direction define no bend axis.
        LogPipeSurface("Node " + std::to_string(nodeIndex) +
                       ": two lines leave in one direction; the seam point is carried unchanged");
        return q;
    }
    gp_Trsf rotation;
    rotation.SetRotation(gp_Ax1(node, gp_Dir(axis)), theta);
    return q.Transformed(rotation);
}

// The parameter of `circle` nearest the line's reference; the circle's first parameter (logged)
// when the distance cannot be computed.
double StartParameter(int line, int side, const TopoDS_Edge& circle) {
    double first = 0.0, last = 0.0;
    BRep_Tool::Curve(circle, first, last);
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    if (HasUsableReference(rec)) {
        BRepExtrema_DistShapeShape distance(*rec.SectionStartReference, circle,
                                            Extrema_ExtFlag_MINMAX, Extrema_ExtAlgo_Grad);
        if (distance.IsDone()) {
            for (int k = 1; k <= distance.NbSolution(); ++k)
                if (distance.SupportTypeShape2(k) == BRepExtrema_IsOnEdge) {
                    double t = first;
                    distance.ParOnEdgeS2(k, t);
                    return t;
                }
            return first;  // every solution at the circle's vertex: that same point
        }
    }
    LogPipeSurface("Line " + std::to_string(line) + (side == 0 ? " start" : " end") +
                   ": no distance to its start reference; the circle's first point is used");
    return first;
}

}  // namespace

bool PipeMeshBuilder::PropagateSectionStartVertex(bool onlyNodesWithEndCount, int endCount) {
    const int nodeCount = ChannelNodeTable.GetSize();
    std::vector<bool> visited(nodeCount, false);
    if (onlyNodesWithEndCount)
        for (int i = 0; i < nodeCount; ++i)
            visited[i] = int(ChannelNodeTable[i].JoinedEnds.size()) != endCount;
    const auto enter = [&](int node, std::set<int>& next) {
        if (node >= 0 && node < nodeCount && !visited[node]) next.insert(node);
    };
    for (int start = 0; start < nodeCount; ++start) {
        if (visited[start]) continue;
        std::set<int> current = {start}, next;
        while (!current.empty()) {
            for (int n : current) {
                visited[n] = true;
                const std::vector<int> ends = ChannelNodeTable[n].JoinedEnds;
                if (ends.empty()) continue;
                // 3b. The first end whose line has a usable seam.
                int e = ends[0];
                for (int end : ends)
                    if (HasUsableReference(WorkingVolumeLineTable[LineOfEnd(end)])) {
                        e = end;
                        break;
                    }
                const int r = LineOfEnd(e);
                // 3c. Without one (none yet, or an empty one from a failed interpolation),
                // a new seam from the line's start end.
                if (!HasUsableReference(WorkingVolumeLineTable[r])) {
                    enter(WorkingVolumeLineTable[r].EndNodeIndex[1 - SideOfEnd(e)], next);
                    SetReference(
                        r, BuildSectionStartReferenceEdge(r, InitialSectionStartPoint(r), true));
                    if (!HasUsableReference(WorkingVolumeLineTable[r])) continue;
                }
                // 3d.-3e. The node point, the direction into R and R's seam point there.
                gp_Pnt p;
                gp_Vec d;
                NodePointAndDirection(e, p, d);
                const gp_Pnt q = SeamPointAt(e, p);
                // 4. Every other line without a seam takes q turned onto its direction.
                for (int f : ends) {
                    const int l = LineOfEnd(f);
                    if (f == e || HasUsableReference(WorkingVolumeLineTable[l])) continue;
                    enter(WorkingVolumeLineTable[l].EndNodeIndex[1 - SideOfEnd(f)], next);
                    gp_Pnt p2;
                    gp_Vec d2;
                    NodePointAndDirection(f, p2, d2);
                    const gp_Pnt q2 = TurnSeamPoint(q, p, -d, d2, n);
                    SetReference(l, BuildSectionStartReferenceEdge(l, q2, SideOfEnd(f) == 0));
                }
            }
            current.swap(next);
            next.clear();
        }
    }
    return true;
}

gp_Pnt PipeMeshBuilder::InitialSectionStartPoint(int line) {
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    const double r = rec.SectionSize[0];
    gp_Pnt p0 = ToPnt(rec.StartPoint);
    gp_Vec d;
    if (rec.LineType == 0) {
        d = gp_Vec(ToVec(rec.EndPoint - rec.StartPoint));
    } else {
        double first = 0.0, last = 0.0;
        LineCurve(line, first, last)->D1(first, p0, d);
    }
    d.Normalize();
    const double a = gp::DZ().Angle(gp_Dir(d));
    gp_Trsf rotation;
    if (a <= kNearAxisAngle || kPi - a <= kNearAxisAngle)
        rotation.SetRotation(gp::OY(), a > 1.57079632679 ? kDegreePi : 0.0);
    else
        rotation.SetRotation(gp_Ax1(gp::Origin(), gp_Dir(-d.Y(), d.X(), 0.0)), a);
    return p0.Translated(gp_Vec(gp_Pnt(0.0, r, 0.0).Transformed(rotation).XYZ()));
}

TopoDS_Shape PipeMeshBuilder::BuildSectionStartReferenceEdge(int line, gp_Pnt p, bool fromStart) {
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    const int nearSide = fromStart ? 0 : 1, farSide = 1 - nearSide;
    if (rec.LineType == 0) {
        // A straight seam to the nearest point of the far circle.
        const gp_Pnt nearPoint = ToPnt(EndPointOf(rec, nearSide));
        const gp_Pnt farPoint = ToPnt(EndPointOf(rec, farSide));
        gp_Pnt target;
        if (!ClosestCirclePoint(farPoint, gp_Vec(nearPoint, farPoint), rec.SectionSize[farSide], p,
                                target))
            target = p.Translated(gp_Vec(nearPoint, farPoint));
        TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(p, target).Edge();
        if (!fromStart) edge.Reverse();
        return edge;
    }
    // A curved seam through the nearest points of successive circles along the line.
    const double length = EdgeLengthOf(LineEdge(line));
    const int n = std::max(kMinSeamPoints, int(length / (rec.SectionSize[0] / 3.0)));
    double first = 0.0, last = 0.0;
    Handle(Geom_Curve) curve = LineCurve(line, first, last);
    if (!fromStart) {
        curve = curve->Reversed();
        const double u0 = curve->ReversedParameter(last), u1 = curve->ReversedParameter(first);
        first = u0, last = u1;
    }
    GeomAdaptor_Curve adaptor(curve, first, last);
    Handle(TColgp_HArray1OfPnt) points = new TColgp_HArray1OfPnt(1, n);
    points->SetValue(1, p);
    const double r0 = rec.SectionSize[nearSide], r1 = rec.SectionSize[farSide];
    for (int i = 1; i < n; ++i) {
        gp_Pnt centre;
        gp_Vec tangent;
        adaptor.D1(first + i * (last - first) / (n - 1), centre, tangent);
        gp_Pnt next = points->Value(i);
        ClosestCirclePoint(centre, tangent, r0 + i * (r1 - r0) / (n - 1), points->Value(i), next);
        points->SetValue(i + 1, next);
    }
    Handle(Geom_BSplineCurve) seam;
    try {
        GeomAPI_Interpolate interpolation(points, Standard_False,
                                          rec.SectionSize[0] / 3.0 / 100000.0);
        interpolation.Perform();
        if (interpolation.IsDone()) seam = interpolation.Curve();
    } catch (const Standard_Failure&) {
        // Coincident points: treated as an interpolation that is not done.
    }
    if (seam.IsNull()) {
        AfxMessageBox(L"edge for search near point is created with error", MB_OK);
        return TopoDS_Shape();
    }
    if (!fromStart) seam->Reverse();
    return BRepBuilderAPI_MakeEdge(seam).Edge();
}

void PipeMeshBuilder::ComputeSectionStartPoints() {
    for (int i = 0; i < WorkingVolumeLineTable.GetSize(); ++i) {
        VolumeLines_Vexel& rec = WorkingVolumeLineTable[i];
        const gp_Dir chord(ToVec(rec.EndPoint - rec.StartPoint));
        for (int side = 0; side < 2; ++side) {
            const TopoDS_Edge circle =
                BRepBuilderAPI_MakeEdge(
                    gp_Circ(gp_Ax2(ToPnt(EndPointOf(rec, side)), chord), rec.SectionSize[side]))
                    .Edge();
            double first = 0.0, last = 0.0;
            const Handle(Geom_Curve) curve = BRep_Tool::Curve(circle, first, last);
            rec.SectionStartPoints[side] =
                ToVec3f(curve->Value(StartParameter(i, side, circle)).XYZ());
        }
    }
}

void CalcLineEndSectionStartPoint(int& endCode, std::vector<gp_Pnt>& points) {
    const int line = LineOfEnd(endCode), side = SideOfEnd(endCode);
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    const ChannelNode& node = ChannelNodeTable[rec.EndNodeIndex[side]];
    gp_Pnt centre = ToPnt(node.Position);
    gp_Vec normal;
    if (rec.LineType == 0) {
        normal = gp_Vec(ToVec(rec.EndPoint - rec.StartPoint));
    } else {
        double first = 0.0, last = 0.0;
        LineCurve(line, first, last)->D1(side == 0 ? first : last, centre, normal);
        if (side == 1) normal.Reverse();
        if (rec.EndTrimmed[side])
            normal = gp_Vec(ToVec(rec.TrimPoints[side] - EndPointOf(rec, side)));
    }
    const TopoDS_Edge circle =
        BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(centre, gp_Dir(normal)), node.MaxSectionSize))
            .Edge();
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(circle, first, last);
    const double t0 = StartParameter(line, side, circle);
    points.clear();
    for (double angle : rec.SectionPointAngles) {
        double t = t0 + angle * (last - first) / 360.0;
        while (t > last) t -= last;
        points.push_back(curve->Value(t));
    }
}
