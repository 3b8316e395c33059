#include <algorithm>

#include "lumivex/GtsBasicTools.h"

int GtsBasicTools::intersect3D_SegmentPlane(const Vec3f& s0, const Vec3f& s1,
                                            const Vec3f& planePoint, const Vec3f& planeNormal,
                                            Vec3f* meet) {
    if (planeNormal.lengthSquared() == 0.0) return 0;
    const Vec3f u = s1 - s0;
    const double along = planeNormal.dot(u);
    const double offset = -planeNormal.dot(s0 - planePoint);
    // Parallel to the plane: in it or off it, never one point.
    if (along == 0.0) return offset == 0.0 ? 2 : 0;
    const double t = offset / along;
    if (t < 0.0 || t > 1.0) return 0;
    if (meet) *meet = s0 + u * t;
    return 1;
}

double GtsBasicTools::dist_Point_to_Segment(const Vec3f& p, const Vec3f& s0, const Vec3f& s1) {
    const Vec3f u = s1 - s0;
    const double lengthSquared = u.lengthSquared();
    if (lengthSquared == 0.0) return p.distance(s0);
    const double t = std::clamp((p - s0).dot(u) / lengthSquared, 0.0, 1.0);
    return p.distance(s0 + u * t);
}
