#include "lumivex/BasicMeshTool.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Ericson's closest point of a non-degenerate triangle; false when the face region would
// divide by a zero (degenerate) denominator.
bool ClosestOnTriangle(const Vec3f& p, const Vec3f& a, const Vec3f& b, const Vec3f& c, Vec3f& out) {
    const Vec3f ab = b - a, ac = c - a, ap = p - a;
    const double d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0.0 && d2 <= 0.0) return out = a, true;
    const Vec3f bp = p - b;
    const double d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0.0 && d4 <= d3) return out = b, true;
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0 && d1 - d3 > 0.0)
        return out = a + ab * (d1 / (d1 - d3)), true;
    const Vec3f cp = p - c;
    const double d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0.0 && d5 <= d6) return out = c, true;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0 && d2 - d6 > 0.0)
        return out = a + ac * (d2 / (d2 - d6)), true;
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0 && (d4 - d3) + (d5 - d6) > 0.0)
        return out = b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))), true;
    const double sum = va + vb + vc;
    if (!(sum > 0.0)) return false;
    out = a + ab * (vb / sum) + ac * (vc / sum);
    return true;
}

// The nearest of the points of the three sides of (a, b, c) to p.
Vec3f ClosestOnSides(const Vec3f& p, const Vec3f& a, const Vec3f& b, const Vec3f& c) {
    Vec3f best;
    double bestD2 = std::numeric_limits<double>::max();
    for (const auto& [s, e] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) {
        const Vec3f q = CBasicMeshTool::point_segment_closest(p, s, e, true);
        const double d2 = (p - q).lengthSquared();
        if (d2 < bestD2) bestD2 = d2, best = q;
    }
    return best;
}

}  // namespace

double CBasicMeshTool::PointtriangleDistance2(const Vec3f& p, const Vec3f& a, const Vec3f& b,
                                              const Vec3f& c) {
    return (p - point_triangle_closest(p, a, b, c)).lengthSquared();
}

Vec3f CBasicMeshTool::point_triangle_closest(const Vec3f& p, const Vec3f& a, const Vec3f& b,
                                             const Vec3f& c) {
    Vec3f out;
    if (ClosestOnTriangle(p, a, b, c, out)) return out;
    return ClosestOnSides(p, a, b, c);
}

Vec3f CBasicMeshTool::point_segment_closest(const Vec3f& p, const Vec3f& a, const Vec3f& b,
                                            bool clampToSegment) {
    const Vec3f ab = b - a;
    const double len2 = ab.lengthSquared();
    if (!(len2 > 0.0)) return a;
    double t = (p - a).dot(ab) / len2;
    if (clampToSegment) t = std::clamp(t, 0.0, 1.0);
    return a + ab * t;
}

double CBasicMeshTool::PointLineDistance2(const Vec3f& p, const Vec3f& a, const Vec3f& b,
                                          bool segment) {
    return (p - point_segment_closest(p, a, b, segment)).lengthSquared();
}

int CBasicMeshTool::ItWillProjectOnEdge(GSList*, const Vec3f& p0, const Vec3f& p1, const Vec3f& p2,
                                        const Vec3f& p, double tolerance, Vec3f& projected) {
    // Sides in code order: the side opposite corner k is code k.
    const Vec3f* sides[3][2] = {{&p1, &p2}, {&p2, &p0}, {&p0, &p1}};
    if (tolerance < 0.0) {
        const double shortest2 = std::min(
            {(p1 - p2).lengthSquared(), (p2 - p0).lengthSquared(), (p0 - p1).lengthSquared()});
        tolerance = 0.01 * std::sqrt(shortest2);
    }
    Vec3f normal = (p1 - p0).cross(p2 - p0);
    const bool hasPlane = normal.normalize() > 0.0;
    const Vec3f q = hasPlane ? p - normal * (p - p0).dot(normal) : p;

    int nearest = 0;
    double nearestD2 = std::numeric_limits<double>::max();
    bool outside = !hasPlane;
    for (int k = 0; k < 3; ++k) {
        const Vec3f& s = *sides[k][0];
        const Vec3f& e = *sides[k][1];
        // The opposite corner lies on the inner side; the projection outside this side's
        // half-plane is outside the triangle.
        if (hasPlane && (e - s).cross(q - s).dot(normal) < 0.0) outside = true;
        const double d2 = (q - point_segment_closest(q, s, e, true)).lengthSquared();
        if (d2 < nearestD2) nearestD2 = d2, nearest = k;
    }
    if (!outside && nearestD2 > tolerance * tolerance) {
        projected = q;
        return -1;
    }
    projected = point_segment_closest(q, *sides[nearest][0], *sides[nearest][1], true);
    return nearest;
}
