// CPipeGeometryTool: reducer rings, the flat rings that close the step between two section
// sizes where a bend meets a smaller line, and the resized loft wire of a bend.
#include <BRepBuilderAPI_FindPlane.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Tool.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Plane.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#include <string>
#include <vector>

#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"
#include "network/internal/StepRings.h"
#include "pipes/internal/BendSections.h"
#include "pipes/internal/PipeGeometryTool.h"
#include "pipes/internal/ReducerRings.h"
#include "trellis/Progress.h"

using namespace network_internal;
using namespace pipes_internal;

namespace {

// False unless `shape` is a wire met as exactly two edges and four vertex visits.
bool ReadTwoArcSection(const TopoDS_Shape& shape, TwoArcSection& out) {
    if (shape.IsNull() || shape.ShapeType() != TopAbs_WIRE) return false;
    std::vector<TopoDS_Edge> edges;
    std::vector<TopoDS_Vertex> vertices;
    for (TopExp_Explorer e(shape, TopAbs_EDGE); e.More(); e.Next())
        edges.push_back(TopoDS::Edge(e.Current()));
    for (TopExp_Explorer v(shape, TopAbs_VERTEX); v.More(); v.Next())
        vertices.push_back(TopoDS::Vertex(v.Current()));
    if (edges.size() != 2 || vertices.size() != 4) return false;
    out = {edges[0], edges[1], vertices[0], vertices[1]};
    return true;
}

// Four vertex visits: the shape of a two-arc loft wire.
bool HasFourVertexVisits(const TopoDS_Shape& shape) {
    int visits = 0;
    for (TopExp_Explorer v(shape, TopAbs_VERTEX); v.More(); v.Next()) ++visits;
    return visits == 4;
}

// The parameter on the circle's edge nearest the vertex: of the last extremum solution that
// lies on the edge or on one of its vertices (0 without one).
double NearestParameter(const TopoDS_Edge& circleEdge, const TopoDS_Vertex& vertex) {
    BRepExtrema_DistShapeShape distance(circleEdge, vertex);
    double t = 0.0;
    for (int k = 1; k <= distance.NbSolution(); ++k) {
        if (distance.SupportTypeShape1(k) == BRepExtrema_IsOnEdge)
            distance.ParOnEdgeS1(k, t);
        else if (distance.SupportTypeShape1(k) == BRepExtrema_IsVertex)
            t = BRep_Tool::Parameter(TopoDS::Vertex(distance.SupportOnShape1(k)), circleEdge);
    }
    return t;
}

// The circle split at the points nearest the joints v1, v2, both arcs against its own sense.
SplitCircle MakeSplitCircle(const gp_Circ& circle, const TopoDS_Vertex& v1,
                            const TopoDS_Vertex& v2) {
    const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(circle).Edge();
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    const gp_Pnt q1 = curve->Value(NearestParameter(edge, v1));
    const gp_Pnt q2 = curve->Value(NearestParameter(edge, v2));
    SplitCircle split;
    split.w1 = BRepBuilderAPI_MakeVertex(q1).Vertex();
    split.w2 = BRepBuilderAPI_MakeVertex(q2).Vertex();
    split.arcA = BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(circle, q1, q2, false).Value()).Edge();
    split.arcB = BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(circle, q2, q1, false).Value()).Edge();
    BRepBuilderAPI_MakeWire wire;
    wire.Add(split.arcA);
    wire.Add(split.arcB);
    split.wire = wire.Wire();
    return split;
}

gp_Pnt EdgeMiddle(const TopoDS_Edge& edge) {
    double first = 0.0, last = 0.0;
    return BRep_Tool::Curve(edge, first, last)->Value((first + last) * 0.5);
}

TopoDS_Face FaceOf(const TopoDS_Edge& a, const TopoDS_Edge& b, const TopoDS_Edge& c,
                   const TopoDS_Edge& d) {
    BRepBuilderAPI_MakeWire wire;
    wire.Add(a);
    wire.Add(b);
    wire.Add(c);
    wire.Add(d);
    return BRepBuilderAPI_MakeFace(wire.Wire(), Standard_False).Face();
}

// The ring faces (and the piece they extend, when not null) sewn into one piece.
TopoDS_Shape SewPiece(const RingFaces& faces, const TopoDS_Shape& extended) {
    BRepBuilderAPI_Sewing sewing(1e-6, Standard_True, Standard_True, Standard_True, Standard_False);
    sewing.Add(faces.first);
    sewing.Add(faces.second);
    if (!extended.IsNull()) sewing.Add(extended);
    sewing.Perform();
    return sewing.SewedShape();
}

// Stores a finished piece and its loft wire at `side` of `line`, marks the end handled and its
// piece ready, and triangulates the piece.
void StorePiece(int line, int side, const TopoDS_Shape& piece, const TopoDS_Wire& loftWire) {
    VolumeLines& rec = VolumeLineTable[line];
    rec.EndSurfaces[side] = piece;
    rec.TrimSectionWires[side] = loftWire;
    rec.EndSurfaceBuilt[side] = true;
    (side == 0 ? rec.StartPieceMeshed : rec.EndPieceMeshed) = true;
    TriangulateShapeFaces(piece);
}

// The circle of `radius` about the trim point of `side` of `line`, perpendicular to the line
// there: its chord when straight, else the curve's tangent (at the trim parameter when set
// back, so that the circle lies in the plane of the end's loft wire). `reverseAtEnd` turns a
// curve's tangent round at the end. Raises for a zero axis or a negative radius.
gp_Circ OwnEndCircle(int line, int side, double radius, bool reverseAtEnd) {
    const VolumeLines& rec = VolumeLineTable[line];
    gp_Vec axis;
    if (rec.LineType == 0) {
        axis = ToVec(rec.EndPoint - rec.StartPoint);
    } else {
        double first = 0.0, last = 0.0;
        const Handle(Geom_Curve) curve = LineCurve(line, first, last);
        const double u =
            rec.EndTrimmed[side] ? rec.TrimParameters[side] : (side == 0 ? first : last);
        gp_Pnt p;
        curve->D1(u, p, axis);
        if (side == 1 && reverseAtEnd) axis.Reverse();
    }
    return gp_Circ(gp_Ax2(ToPnt(rec.TrimPoints[side]), gp_Dir(axis)), radius);
}

// The plane of a section for the neighbour-end rings; false (with a log line) when it has none.
bool SectionPlane(const TopoDS_Shape& section, int line, gp_Pln& plane) {
    BRepBuilderAPI_FindPlane finder(section, -1.0);
    if (!finder.Found()) {
        WriteLogToFCPFromView(
            CString::FromUtf8("Volume line " + std::to_string(line) +
                              ": the bend's last section is not planar; no reducer ring is made"));
        return false;
    }
    plane = finder.Plane()->Pln();
    return true;
}

// The ring centre at the neighbour's trim point, brought onto the section's face.
gp_Pnt CentreOnSection(const gp_Pln& plane, const TopoDS_Shape& section, int otherLine,
                       int otherSide) {
    const gp_Pnt start = ToPnt(VolumeLineTable[otherLine].TrimPoints[otherSide]);
    const TopoDS_Face face =
        BRepBuilderAPI_MakeFace(plane, TopoDS::Wire(section), Standard_True).Face();
    BRepExtrema_DistShapeShape distance(face, BRepBuilderAPI_MakeVertex(start).Vertex());
    return distance.NbSolution() > 0 ? distance.PointOnShape1(distance.NbSolution()) : start;
}

}  // namespace

namespace pipes_internal {

RingFaces MakeRingFaces(const TwoArcSection& s, const SplitCircle& c, bool nearestPairing) {
    const gp_Pnt p1 = BRep_Tool::Pnt(s.v1);
    bool straight = true;
    if (nearestPairing)
        straight = p1.Distance(BRep_Tool::Pnt(c.w2)) > p1.Distance(BRep_Tool::Pnt(c.w1));
    const TopoDS_Edge l1 = BRepBuilderAPI_MakeEdge(s.v1, straight ? c.w1 : c.w2).Edge();
    const TopoDS_Edge l2 = BRepBuilderAPI_MakeEdge(s.v2, straight ? c.w2 : c.w1).Edge();
    const gp_Pnt m1 = EdgeMiddle(s.e1);
    const bool aFirst = m1.Distance(EdgeMiddle(c.arcB)) > m1.Distance(EdgeMiddle(c.arcA));
    return {FaceOf(s.e1, l1, aFirst ? c.arcA : c.arcB, l2),
            FaceOf(s.e2, l1, aFirst ? c.arcB : c.arcA, l2)};
}

}  // namespace pipes_internal

TopoDS_Shape pipes_internal::ResizedSectionWire(const TopoDS_Shape& section,
                                                const gp_Circ& circle) {
    TwoArcSection joints;
    if (!HasFourVertexVisits(section) || !ReadTwoArcSection(section, joints)) return section;
    return MakeSplitCircle(circle, joints.v1, joints.v2).wire;
}

TopoDS_Shape CPipeGeometryTool::MakeResizedLoftWire(double radius, int line, int end) const {
    if (end != 1 && end != 2) return TopoDS_Shape();
    const TopoDS_Shape loftWire = VolumeLineTable[line].TrimSectionWires[end - 1];
    if (!HasFourVertexVisits(loftWire)) return loftWire;
    return ResizedSectionWire(loftWire, OwnEndCircle(line, end - 1, radius, true));
}

void CPipeGeometryTool::AddReducerRingAtLineEnd(TopoDS_Shape section, int line, int end) {
    TwoArcSection s;
    if ((end != 1 && end != 2) || !ReadTwoArcSection(section, s)) return;
    const int side = end - 1;
    const gp_Circ own = OwnEndCircle(line, side, VolumeLineTable[line].SectionSize[side], false);
    const SplitCircle circle = MakeSplitCircle(own, s.v1, s.v2);
    const TopoDS_Shape piece =
        SewPiece(MakeRingFaces(s, circle, true), VolumeLineTable[line].EndSurfaces[side]);
    StorePiece(line, side, piece, circle.wire);
}

void CPipeGeometryTool::BuildReducerRingAtNeighbourEnd(TopoDS_Shape section, int line, int end,
                                                       int otherLine, int otherEnd) {
    (void)end;
    TwoArcSection s;
    gp_Pln plane;
    if ((otherEnd != 1 && otherEnd != 2) || !ReadTwoArcSection(section, s) ||
        !SectionPlane(section, line, plane))
        return;
    const int f = otherEnd - 1;
    const gp_Pnt centre = CentreOnSection(plane, section, otherLine, f);
    const gp_Circ neighbour(gp_Ax2(centre, plane.Axis().Direction()),
                            VolumeLineTable[otherLine].SectionSize[f]);
    const SplitCircle circle = MakeSplitCircle(neighbour, s.v1, s.v2);
    StorePiece(otherLine, f, SewPiece(MakeRingFaces(s, circle, false), TopoDS_Shape()),
               circle.wire);
}

void CPipeGeometryTool::BuildReducerRingBetweenCircles(TopoDS_Shape section, int line, int end,
                                                       int otherLine, int otherEnd) {
    TwoArcSection s;
    gp_Pln plane;
    if ((end != 1 && end != 2) || (otherEnd != 1 && otherEnd != 2) ||
        !ReadTwoArcSection(section, s) || !SectionPlane(section, line, plane))
        return;
    const int f = otherEnd - 1;
    const gp_Pnt centre = CentreOnSection(plane, section, otherLine, f);
    const gp_Ax2 frame(centre, plane.Axis().Direction());
    const SplitCircle own =
        MakeSplitCircle(gp_Circ(frame, VolumeLineTable[line].SectionSize[end - 1]), s.v1, s.v2);
    const SplitCircle neighbour =
        MakeSplitCircle(gp_Circ(frame, VolumeLineTable[otherLine].SectionSize[f]), s.v1, s.v2);
    // The own circle stands in for the section: its arcs and split points.
    const TwoArcSection inner{own.arcA, own.arcB, own.w1, own.w2};
    StorePiece(otherLine, f, SewPiece(MakeRingFaces(inner, neighbour, false), TopoDS_Shape()),
               neighbour.wire);
}
