// CGAL's plane projection, segment distance and circumcentre; CGAL stays inside this file.
#include <CGAL/Cartesian.h>
#include <CGAL/squared_distance_3.h>

#include <limits>

#include "quad/internal/HoleGeometry.h"

namespace {

using Kernel = CGAL::Cartesian<double>;

Kernel::Point_3 ToCgal(const Vec3f& p) { return Kernel::Point_3(p.x, p.y, p.z); }
Vec3f FromCgal(const Kernel::Point_3& p) { return Vec3f(p.x(), p.y(), p.z()); }

}  // namespace

namespace trellis_internal {

// The normal's length does not matter: for q (1, 2, 5), origin (0, 0, 0) and normal (0, 0, 2) the
// result is (1, 2, 0).
Vec3f ProjectOntoPlane(const Vec3f& q, const Vec3f& origin, const Vec3f& normal) {
    const Kernel::Plane_3 plane(ToCgal(origin), Kernel::Vector_3(normal.x, normal.y, normal.z));
    return FromCgal(plane.projection(ToCgal(q)));
}

double SegmentsSquaredDistance(const Vec3f& a0, const Vec3f& a1, const Vec3f& b0, const Vec3f& b1) {
    // CGAL's segment pair distance wants proper segments; a point stands for itself.
    const bool pointA = a0 == a1, pointB = b0 == b1;
    if (pointA && pointB) return a0.distanceSquared(b0);
    if (pointA)
        return CGAL::squared_distance(ToCgal(a0), Kernel::Segment_3(ToCgal(b0), ToCgal(b1)));
    if (pointB)
        return CGAL::squared_distance(ToCgal(b0), Kernel::Segment_3(ToCgal(a0), ToCgal(a1)));
    return CGAL::squared_distance(Kernel::Segment_3(ToCgal(a0), ToCgal(a1)),
                                  Kernel::Segment_3(ToCgal(b0), ToCgal(b1)));
}

Vec3f CircumCentre(const Vec3f& a, const Vec3f& b, const Vec3f& c) {
    // The cross product is zero when the points are collinear or two of them coincide, where the
    // circumcentre would divide by zero. The comparison is with exact zero, so nearly collinear
    // points still get a centre, possibly far away.
    if ((b - a).cross(c - a).lengthSquared() == 0.0) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return Vec3f(nan, nan, nan);
    }
    return FromCgal(CGAL::circumcenter(ToCgal(a), ToCgal(b), ToCgal(c)));
}

}  // namespace trellis_internal
