// The few constructions of the hole filling that come from CGAL, kept behind plain functions
// so that CGAL stays in one source file.
#pragma once

#include "corvane/Vec3f.h"

namespace trellis_internal {

/// The projection of q onto the plane through `origin` with the non-zero normal `normal`.
Vec3f ProjectOntoPlane(const Vec3f& q, const Vec3f& origin, const Vec3f& normal);
/// The squared distance between the segments a0-a1 and b0-b1 (either may be a single point).
double SegmentsSquaredDistance(const Vec3f& a0, const Vec3f& a1, const Vec3f& b0, const Vec3f& b1);
/// The centre of the circle through three points in space; NaN coordinates when they are
/// collinear (no comparison accepts such a centre).
Vec3f CircumCentre(const Vec3f& a, const Vec3f& b, const Vec3f& c);

}  // namespace trellis_internal
