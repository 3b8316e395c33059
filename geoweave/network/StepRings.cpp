// Flat step rings that close the step between two pipe radii, and the face triangulation of
// stored pipe pieces.
#include <BRepAlgoAPI_Section.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_FindPlane.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepFeat_SplitShape.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <ElCLib.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Plane.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <cmath>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <vector>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "facade/internal/VolumeLines.h"
#include "runner/internal/ShapeCutting.h"

namespace {

gp_Pnt ToPnt(const Vec3f& v) { return gp_Pnt(v.x, v.y, v.z); }

TopoDS_Wire CircleWire(const gp_Pnt& centre, const gp_Dir& normal, double radius) {
    return BRepBuilderAPI_MakeWire(
               BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(centre, normal), radius)).Edge())
        .Wire();
}

// The ring's plane at end `e` (0 or 1) of a working line: centre and (unnormalised) normal.
void RingPlaneAtEnd(int lineIndex, int e, gp_Pnt& centre, gp_Vec& normal) {
    const VolumeLines_Vexel& line = WorkingVolumeLineTable[lineIndex];
    const gp_Pnt ends[2] = {ToPnt(line.StartPoint), ToPnt(line.EndPoint)};
    if (line.LineType == 0) {
        centre = line.EndTrimmed[e] ? ToPnt(line.TrimPoints[e]) : ends[e];
        normal = gp_Vec(ends[e], ends[1 - e]).Normalized();
        return;
    }
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve =
        BRep_Tool::Curve(TopoDS::Edge(VolumeLineEdgeMap(lineIndex + 1)), first, last);
    const double t = line.EndTrimmed[e] ? line.TrimParameters[e] : (e == 0 ? first : last);
    curve->D1(t, centre, normal);
}

// The ring at end `ringEnd` of line `ringLine` (inner radius that end's section size, outer
// `outerRadius`), sewn into the surface of end `e` of line `i`; the inner wire goes to the
// ring end's trim section wire.
void SewRing(PipeMeshBuilder& builder, int i, int e, int ringLine, int ringEnd,
             double outerRadius) {
    gp_Pnt centre;
    gp_Vec normal;
    RingPlaneAtEnd(ringLine, ringEnd, centre, normal);
    const StepRing ring = builder.BuildStepRingBySplit(
        centre, normal, outerRadius, WorkingVolumeLineTable[ringLine].SectionSize[ringEnd]);
    VolumeLines_Vexel& line = WorkingVolumeLineTable[i];
    BRepBuilderAPI_Sewing sewing(1e-6);
    sewing.Add(ring.Ring);
    if (!line.EndSurfaces[e].IsNull()) sewing.Add(line.EndSurfaces[e]);
    sewing.Perform();
    line.EndSurfaces[e] = sewing.SewedShape();
    WorkingVolumeLineTable[ringLine].TrimSectionWires[ringEnd] = ring.InnerWire;
}

// Triangulates the sewn end surface and copies it into the end's node.
void FinishEnd(int i, int e) {
    VolumeLines_Vexel& line = WorkingVolumeLineTable[i];
    TriangulateShapeFaces(line.EndSurfaces[e]);
    ChannelNodeTable[line.EndNodeIndex[e]].ConnectorShape = line.EndSurfaces[e];
}

// The point of `circle` nearest to `p` (its projection; a vertex of the circle's edge counts
// like any other point).
gp_Pnt NearestOnCircle(const gp_Circ& circle, const gp_Pnt& p) {
    return ElCLib::Value(ElCLib::Parameter(circle, p), circle);
}

gp_Pnt CurveMiddle(const TopoDS_Edge& edge) {
    double first = 0.0, last = 0.0;
    return BRep_Tool::Curve(edge, first, last)->Value((first + last) * 0.5);
}

}  // namespace

double TriangulateShapeFaces(const TopoDS_Shape& shape, double divisor) {
    if (shape.IsNull()) return 0.0;
    Bnd_Box box;
    BRepBndLib::Add(shape, box, Standard_True);
    if (box.IsVoid()) return 0.0;
    const double deflection = std::sqrt(box.SquareExtent()) / divisor;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next())
        BRepMesh_IncrementalMesh(f.Current(), deflection, Standard_False, 0.5, Standard_False);
    return deflection;
}

StepRing PipeMeshBuilder::BuildStepRingBySplit(gp_Pnt centre, gp_Vec normal, double outerRadius,
                                               double innerRadius) {
    // 1. The disc of the outer radius.
    const TopoDS_Wire rim = CircleWire(centre, gp_Dir(normal), outerRadius);
    BRepBuilderAPI_FindPlane plane(rim, -1.0);
    const TopoDS_Face disc =
        BRepBuilderAPI_MakeFace(plane.Plane()->Pln(), rim, Standard_True).Face();
    // 2.-3. A tube of the inner radius through it gives the inner circle.
    BRepOffsetAPI_ThruSections tube(Standard_False, Standard_False, 1e-6);
    tube.AddWire(CircleWire(centre.Translated(-10.0 * normal), gp_Dir(normal), innerRadius));
    tube.AddWire(CircleWire(centre.Translated(10.0 * normal), gp_Dir(normal), innerRadius));
    tube.Build();
    BRepAlgoAPI_Section section(disc, tube.Shape(), Standard_False);
    section.ComputePCurveOn1(Standard_True);
    section.Approximation(Standard_True);
    section.Build();
    // 4.-5. Split the disc along it.
    BRepFeat_SplitShape split(disc);
    BRepBuilderAPI_MakeWire inner;
    for (TopExp_Explorer e(section.Shape(), TopAbs_EDGE); e.More(); e.Next()) {
        const TopoDS_Edge edge = TopoDS::Edge(e.Current());
        TopoDS_Shape face;
        if (section.HasAncestorFaceOn1(edge, face)) {
            inner.Add(edge);
            split.Add(TopoDS::Edge(edge.Reversed()), TopoDS::Face(face));
        } else {
            TopoDS_Face closest;
            double first = 0.0, last = 0.0;
            if (FindFaceClosestToVertices(edge, disc, closest, first, last))
                split.Add(edge, closest);
        }
    }
    split.Build();
    // With the section edges added reversed, the splitter's left side is the ring outside
    // the inner circle.
    StepRing ring;
    BRep_Builder builder;
    builder.MakeCompound(ring.Ring);
    for (const TopoDS_Shape& f : split.Left()) builder.Add(ring.Ring, f);
    if (inner.IsDone()) ring.InnerWire = inner.Wire();
    return ring;
}

TopoDS_Shape PipeMeshBuilder::BuildSectionStepAnnulus(gp_Pnt point, gp_Vec direction, double& R,
                                                      double& r) {
    const gp_Dir normal(direction);
    // 1. The outer circle as two arcs from its first parameter.
    const Handle(Geom_Circle) outerCircle = new Geom_Circle(gp_Ax2(point, normal), R);
    const double f = outerCircle->FirstParameter(), l = outerCircle->LastParameter();
    const gp_Pnt o0 = outerCircle->Value(f), om = outerCircle->Value((f + l) * 0.5),
                 o1 = outerCircle->Value(l);
    const TopoDS_Edge outer1 = BRepBuilderAPI_MakeEdge(
        GC_MakeArcOfCircle(outerCircle->Circ(), o0, om, Standard_False).Value());
    const TopoDS_Edge outer2 = BRepBuilderAPI_MakeEdge(
        GC_MakeArcOfCircle(outerCircle->Circ(), om, o1, Standard_False).Value());
    BRepBuilderAPI_MakeWire outerWire(outer1, outer2);
    if (!outerWire.IsDone()) return TopoDS_Shape();
    std::vector<TopoDS_Vertex> visits;
    int edgeCount = 0;
    for (TopExp_Explorer e(outerWire.Wire(), TopAbs_EDGE); e.More(); e.Next()) {
        ++edgeCount;
        for (TopExp_Explorer v(e.Current(), TopAbs_VERTEX); v.More(); v.Next())
            visits.push_back(TopoDS::Vertex(v.Current()));
    }
    if (edgeCount != 2 || visits.size() != 4) return TopoDS_Shape();
    const TopoDS_Vertex v1 = visits[0], v2 = visits[1];
    // 2. The inner arcs between the inner points nearest to the outer ones, and the radial
    // segments.
    const gp_Circ innerCircle(gp_Ax2(point, normal), r);
    const gp_Pnt q1 = NearestOnCircle(innerCircle, BRep_Tool::Pnt(v1));
    const gp_Pnt q2 = NearestOnCircle(innerCircle, BRep_Tool::Pnt(v2));
    const TopoDS_Edge c1 =
        BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(innerCircle, q1, q2, Standard_False).Value());
    const TopoDS_Edge c2 =
        BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(innerCircle, q2, q1, Standard_False).Value());
    const TopoDS_Vertex w1 = BRepBuilderAPI_MakeVertex(q1), w2 = BRepBuilderAPI_MakeVertex(q2);
    const TopoDS_Edge s1 = BRepBuilderAPI_MakeEdge(v1, w1), s2 = BRepBuilderAPI_MakeEdge(v2, w2);
    // 3. Each outer half with the inner arc on its side.
    const gp_Pnt outerMiddle = CurveMiddle(outer1);
    const bool c1First =
        CurveMiddle(c1).Distance(outerMiddle) <= CurveMiddle(c2).Distance(outerMiddle);
    const TopoDS_Edge& inner1 = c1First ? c1 : c2;
    const TopoDS_Edge& inner2 = c1First ? c2 : c1;
    BRepBuilderAPI_Sewing sewing(1e-6);
    for (const auto& half : {std::pair{outer1, inner1}, std::pair{outer2, inner2}}) {
        BRepBuilderAPI_MakeWire wire;
        wire.Add(half.first);
        wire.Add(s1);
        wire.Add(half.second);
        wire.Add(s2);
        if (!wire.IsDone()) return TopoDS_Shape();
        sewing.Add(BRepBuilderAPI_MakeFace(wire.Wire()).Face());
    }
    // 4. The two halves sewn along the radial segments.
    sewing.Perform();
    return sewing.SewedShape();
}

void PipeMeshBuilder::SewStepRingAtOwnEnd(int line, int end, int neighbour, int neighbourEnd) {
    const int e = end - 1, f = neighbourEnd - 1;
    SewRing(*this, line, e, line, e, WorkingVolumeLineTable[neighbour].SectionSize[f]);
    WorkingVolumeLineTable[line].EndSurfaceBuilt[e] = true;
    FinishEnd(line, e);
}

void PipeMeshBuilder::SewStepRingAtNeighbourEnd(int line, int end, int neighbour,
                                                int neighbourEnd) {
    const int e = end - 1, f = neighbourEnd - 1;
    SewRing(*this, line, e, neighbour, f, WorkingVolumeLineTable[line].SectionSize[e]);
    FinishEnd(line, e);
}
