// The fineness of the display triangulation the CAD import gives each face.
#pragma once

#include <TopoDS_Face.hxx>

namespace facade_internal {

/// The display triangles one face may get before its deflection is raised: a spline of many
/// thousand spans (a terrain's) takes minutes and gigabytes at the model's deflection, where its
/// box and its picture need no such detail.
constexpr double kDisplayTrianglesPerFace = 50000.0;

/// The deflection (model units) the display mesh of `face` is made at: `deflection`, unless the
/// count predicted there passes `budget`; then the deflection predicted to give `budget`
/// triangles. Planes, quadrics and tori keep `deflection`; for other surfaces two coarse trial
/// meshes of a copy (at 1/20 and 1/80 of the face's size) give the count as a power of the
/// deflection, so that faces of ordinary detail keep `deflection` whatever their size. `face`
/// itself is left as it was.
double DisplayDeflection(const TopoDS_Face& face, double deflection,
                         double budget = kDisplayTrianglesPerFace);

}  // namespace facade_internal
