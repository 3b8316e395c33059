// The bisecting end-plane section, the cylinder loft between two centres, and the filters that
// keep the points lying on a shape.
#include <BRepAlgoAPI_Section.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "connectors/internal/ConnectorShapes.h"

namespace {

// Below this a direction or a cross product counts as zero.
constexpr double kZeroNorm = 1e-12;

// True when `point` lies within `tolerance` of `shape` by some solution of the distance.
bool PointNearShape(const TopoDS_Shape& shape, const gp_Pnt& point, double tolerance) {
    const TopoDS_Shape vertex = BRepBuilderAPI_MakeVertex(point).Vertex();
    BRepExtrema_DistShapeShape dist(shape, vertex, Extrema_ExtFlag_MINMAX, Extrema_ExtAlgo_Grad);
    if (!dist.Perform() || dist.NbSolution() < 1) return false;
    for (int k = 1; k <= dist.NbSolution(); ++k)
        if (dist.PointOnShape1(k).Distance(dist.PointOnShape2(k)) <= tolerance) return true;
    return false;
}

// The one-edge wire of the circle of `radius` about `centre` normal to `axis`.
TopoDS_Wire CircleWire(const gp_Pnt& centre, const gp_Dir& axis, double radius) {
    const gp_Circ circle(gp_Ax2(centre, axis), radius);
    return BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire();
}

}  // namespace

TopoDS_Shape PipeMeshBuilder::CutShapeWithEndPlane(gp_Pnt point, gp_Vec d1, gp_Vec d2,
                                                   double* radius, TopoDS_Shape shape) {
    // Parallel and anti-parallel directions (a straight-through node) bisect no angle; the
    // connector builders handle them apart, so refuse rather than throw.
    if (!radius || *radius == 0.0 || d1.Magnitude() < kZeroNorm || d2.Magnitude() < kZeroNorm)
        return TopoDS_Shape();
    const gp_Vec u1 = d1.Normalized(), u2 = d2.Normalized();
    if (u1.Crossed(u2).Magnitude() < kZeroNorm) return TopoDS_Shape();
    // Through the point, holding the bisector u1 + u2 and u1 x u2.
    const gp_Pln plane(point, gp_Dir(u2 - u1));
    try {
        BRepAlgoAPI_Section section(shape, plane, Standard_False);
        section.Approximation(Standard_True);
        section.ComputePCurveOn1(Standard_False);
        section.ComputePCurveOn2(Standard_False);
        section.Build();
        if (!section.IsDone()) return TopoDS_Shape();
        return section.Shape();
    } catch (const Standard_Failure&) {
        return TopoDS_Shape();
    }
}

void PipeMeshBuilder::KeepPointIndicesNearShape(std::vector<int>& indices,
                                                const std::vector<gp_Pnt>& points,
                                                const TopoDS_Shape& shape, double tolerance) {
    std::vector<int> kept;
    kept.reserve(indices.size());
    for (int k : indices)
        if (PointNearShape(shape, points[static_cast<size_t>(k)], tolerance)) kept.push_back(k);
    indices.swap(kept);
}

void PipeMeshBuilder::KeepPointRecordsNearShape(std::vector<ConnectorRestrictPoint>& records,
                                                const TopoDS_Shape& shape, double tolerance) {
    std::vector<ConnectorRestrictPoint> kept;
    kept.reserve(records.size());
    for (const ConnectorRestrictPoint& r : records)
        if (PointNearShape(shape, gp_Pnt(r.Point[0], r.Point[1], r.Point[2]), tolerance))
            kept.push_back(r);
    records.swap(kept);
}

TopoDS_Shape MakeCylinderLoftBetweenPoints(gp_Pnt c1, gp_Pnt c2, double* radius) {
    const gp_Dir axis(gp_Vec(c1, c2));
    BRepOffsetAPI_ThruSections loft(Standard_False, Standard_False, 1e-6);
    loft.AddWire(CircleWire(c1, axis, *radius));
    loft.AddWire(CircleWire(c2, axis, *radius));
    loft.Build();
    return loft.Shape();
}
