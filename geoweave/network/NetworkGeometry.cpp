// Helpers the channel-network stages share.
#include "network/internal/NetworkGeometry.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GProp_GProps.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <StdFail_NotDone.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopoDS.hxx>

#include "facade/internal/VolumeLines.h"

namespace network_internal {

TopoDS_Edge LineEdge(int line) { return TopoDS::Edge(VolumeLineEdgeMap.FindKey(line + 1)); }

Handle(Geom_Curve) LineCurve(int line, double& first, double& last) {
    return BRep_Tool::Curve(LineEdge(line), first, last);
}

double CurveLength(const Handle(Geom_Curve) & curve, double first, double last) {
    GeomAdaptor_Curve adaptor(curve, first, last);
    return GCPnts_AbscissaPoint::Length(adaptor);
}

// The abscissa is measured along the curve from `first`, because equal steps in parameter need not
// be equal steps in length.
double ParameterAtLength(const Handle(Geom_Curve) & curve, double first, double last,
                         double abscissa) {
    GeomAdaptor_Curve adaptor(curve, first, last);
    GCPnts_AbscissaPoint at(adaptor, abscissa, first);
    if (!at.IsDone()) throw StdFail_NotDone("GCPnts_AbscissaPoint");
    return at.Parameter();
}

TopoDS_Wire TwoArcWire(const gp_Circ& circle) {
    double first = 0.0, last = 0.0;
    const TopoDS_Edge full = BRepBuilderAPI_MakeEdge(circle).Edge();
    Handle(Geom_Curve) curve = BRep_Tool::Curve(full, first, last);
    const gp_Pnt p0 = curve->Value(first), pm = curve->Value((first + last) * 0.5);
    const gp_Pnt p1 = curve->Value(last);
    // Both arcs take the same sense, so together they go once round the circle; changing it on one
    // alone would cover one half twice.
    const Handle(Geom_TrimmedCurve) a = GC_MakeArcOfCircle(circle, p0, pm, false).Value();
    const Handle(Geom_TrimmedCurve) b = GC_MakeArcOfCircle(circle, pm, p1, false).Value();
    BRepBuilderAPI_MakeWire wire;
    wire.Add(BRepBuilderAPI_MakeEdge(a).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(b).Edge());
    return wire.Wire();
}

double EdgeLengthOf(const TopoDS_Edge& edge) {
    GProp_GProps props;
    BRepGProp::LinearProperties(edge, props);
    return props.Mass();
}

TopoDS_Edge StraightEdgeBetween(const Vec3f& a, const Vec3f& b) {
    TColgp_Array1OfPnt poles(1, 2);
    poles(1) = ToPnt(a);
    poles(2) = ToPnt(b);
    TColStd_Array1OfReal knots(1, 2);
    knots(1) = 0.0;
    knots(2) = 1.0;
    // Multiplicity 2 (degree 1 plus one) at both end knots makes the curve start and end exactly
    // on its two poles.
    TColStd_Array1OfInteger mults(1, 2);
    mults(1) = 2;
    mults(2) = 2;
    Handle(Geom_BSplineCurve) curve = new Geom_BSplineCurve(poles, knots, mults, 1, false);
    return BRepBuilderAPI_MakeEdge(curve).Edge();
}

void SetPointsFromEdge(VolumeLines_Vexel& line, const TopoDS_Edge& edge) {
    double first = 0.0, last = 0.0;
    Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    line.StartPoint = ToVec3f(curve->Value(first).XYZ());
    // This is the point at half the parameter range, which on an unevenly parametrised curve is
    // not at half the length.
    line.MiddlePoint = ToVec3f(curve->Value((first + last) * 0.5).XYZ());
    line.EndPoint = ToVec3f(curve->Value(last).XYZ());
}

// The edge must not be in the map yet: a repeated key adds no entry, and later lines would lose
// their match with key k + 1.
void LineTables::Add(const VolumeLines_Vexel& line, const TopoDS_Edge& edge) {
    lines.Add(line);
    edges.Add(edge);
}

// Both working tables are emptied before the copy, so `tables` must not refer to them.
// ChannelNodeTable keeps its old contents.
void ReplaceWorkingTables(const LineTables& tables) {
    VolumeLineEdgeMap.Clear();
    WorkingVolumeLineTable.RemoveAll();
    for (int k = 0; k < tables.lines.GetSize(); ++k) {
        WorkingVolumeLineTable.Add(tables.lines[k]);
        VolumeLineEdgeMap.Add(tables.edges.FindKey(k + 1));
    }
}

WorkingStateSnapshot::WorkingStateSnapshot()
    : lines_(WorkingVolumeLineTable), edges_(VolumeLineEdgeMap), nodes_(ChannelNodeTable) {}

// The three tables go back together, so lines, edge keys and nodes agree again as they did at
// construction.
void WorkingStateSnapshot::Restore() const {
    WorkingVolumeLineTable = lines_;
    VolumeLineEdgeMap = edges_;
    ChannelNodeTable = nodes_;
}

}  // namespace network_internal
