// Steps shared by the walks that make required points from CAD shapes: the unset point, the
// box test, nearest points between a shape and a point, and the record of an on-edge point.
#pragma once

#include <BRepExtrema_DistShapeShape.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <memory>

#include "geoweave/FacetorRestrictPt.h"

namespace shape_points {

/// True for the unset point (all three coordinates the lowest double).
bool IsUnset(double x, double y, double z);
/// True when the shape's box (gap 0, from its triangulation where it has one) meets the box
/// of reach `reach` around the point; touching boxes meet.
bool BoxMeets(const TopoDS_Shape& shape, double x, double y, double z, double reach);
/// Nearest points between the shape and the point (deflection, 0 for none; MINMAX,
/// gradient); null when the computation fails or has no solution.
std::unique_ptr<BRepExtrema_DistShapeShape> Nearest(const TopoDS_Shape& shape, double x, double y,
                                                    double z, double deflection);
/// True when some solution lies at a vertex of the shape.
bool HasVertexSolution(const BRepExtrema_DistShapeShape& d);
/// The 1-based position of `edge` walking the face's wires and each wire's edges; 0 when absent.
int WireNumber(const TopoDS_Face& face, const TopoDS_Edge& edge);
/// The kind-1 record of on-edge solution `i` (1-based) on `edge` of `face`: its point, the
/// edge parameter t and (u, v) on the face from the edge's p-curve.
FacetorRestrictPt EdgePoint(const BRepExtrema_DistShapeShape& d, int i, const TopoDS_Edge& edge,
                            const TopoDS_Face& face);
/// Squared distance between a solution's point and (x, y, z).
double SquaredDistance(const gp_Pnt& p, double x, double y, double z);

}  // namespace shape_points
