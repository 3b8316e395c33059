// Plane and solid geometry helpers of the channel stages.
#include "channelmesh/internal/GeometryHelpers.h"

#include <algorithm>
#include <cmath>
#include <gp_Circ.hxx>

#include "corvane/TriangleData.h"
#include "corvane/VertexData.h"

namespace channelmesh_internal {
namespace {

// Scales `d` to half of `limit` when it is longer than the limit.
Vec3f LimitOffset(Vec3f d, double limit) {
    const double length = d.length();
    // The limit must not be negative; then a vector longer than it has a length to divide by. The
    // result jumps at the limit: with limit 2, length 2 stays 2 while 2.1 becomes 1.
    if (length > limit) d = d / length * (0.5 * limit);
    return d;
}

// Unit vector of v, or v itself when it has no length.
Vec3f UnitOrSelf(const Vec3f& v) {
    const double length = v.length();
    return length > 0.0 ? v / length : v;
}

}  // namespace

// In radians, from 0 to pi. Both vectors need a length, as the cosine is divided by both.
double AngleBetweenVectors(const Vec3f& a, const Vec3f& b) {
    double c = a.dot(b) / (a.length() * b.length());
    // Rounding can push the cosine of parallel vectors just past 1 or -1, where acos has no value.
    c = std::max(c, -1.0);
    c = std::min(c, 1.0);
    return std::acos(c);
}

// The apex leaves the corner mean towards `target` by `scale` times the mean of the two edges at
// p0: a square of side 2 with scale 0.25 gives 0.5. A target on the mean leaves the apex in the
// base.
void CalcPyramidApexOnQuad(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2, const Vec3f& p3,
                           Vec3f& apex, const Vec3f& target, double scale, double limit) {
    const Vec3f m = (p0 + p1 + p2 + p3) * 0.25;
    apex = m;
    const Vec3f u = UnitOrSelf(target - m);
    const Vec3f d = u * (0.5 * ((p3 - p0).length() + (p1 - p0).length()) * scale);
    apex = m + LimitOffset(d, limit);
}

// The corner order picks the side: the apex follows the right-hand normal of p0, p1, p2, so
// swapping two corners mirrors it. Collinear corners leave it at the centroid.
void CalcPyramidApexOnTriangle(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2, Vec3f& apex,
                               double scale, double limit) {
    const Vec3f m = (p0 + p1 + p2) * 0.3333333333333333;
    apex = m;
    const Vec3f u = UnitOrSelf((p1 - p0).cross(p2 - p0));
    const Vec3f d = u * (0.5 * ((p2 - p0).length() + (p1 - p0).length()) * scale);
    apex = m + LimitOffset(d, limit);
}

double TriangleArea(const CTriangleData& face) {
    const Vec3f& n0 = face.m_Vertex[0]->m_Position;
    const Vec3f& n1 = face.m_Vertex[1]->m_Position;
    const Vec3f& n2 = face.m_Vertex[2]->m_Position;
    return 0.5 * (n0 - n1).cross(n0 - n2).length();
}

void TriangleNormalOfCoordinates(double x0, double y0, double z0, double x1, double y1, double z1,
                                 double x2, double y2, double z2, double& nx, double& ny,
                                 double& nz) {
    const Vec3f a(x0 - x1, y0 - y1, z0 - z1), b(x1 - x2, y1 - y2, z1 - z2);
    Vec3f n = a.cross(b);
    double length = n.length();
    // A triangle without area gets a zero normal instead of a division by zero.
    if (length == 0.0) length = 1.0;
    n = n / length;
    nx = n.x, ny = n.y, nz = n.z;
}

void TriangleNormalOfPoints(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2, Vec3f& normal) {
    TriangleNormalOfCoordinates(p0.x, p0.y, p0.z, p1.x, p1.y, p1.z, p2.x, p2.y, p2.z, normal.x,
                                normal.y, normal.z);
}

void TriangleNormal(const CTriangleData& face, Vec3f& normal) {
    TriangleNormalOfPoints(face.m_Vertex[0]->m_Position, face.m_Vertex[1]->m_Position,
                           face.m_Vertex[2]->m_Position, normal);
}

double PointSegmentDistance(const Vec3f& p, const Vec3f& a, const Vec3f& b) {
    const Vec3f ab = b - a;
    const double length2 = ab.lengthSquared();
    if (length2 == 0.0) return (p - a).length();
    // The foot's position along the segment, 0 at a and 1 at b: for a = (0,0,0), b = (4,0,0), p =
    // (1,3,0) it is 4 / 16 = 0.25, so the distance is 3.
    const double t = ab.dot(p - a) / length2;
    if (t > 1.0) return (p - b).length();
    if (t < 0.0) return (p - a).length();
    return (a * (1.0 - t) + b * t - p).length();
}

double PointTriangleDistance(const Vec3f& p, const Vec3f& v0, const Vec3f& v1, const Vec3f& v2) {
    const Vec3f ab = v1 - v0, ac = v2 - v0;
    const double g12 = ab.dot(ac);
    // Parallel edge vectors: no plane, so the triangle is its segments (they cover its hull).
    if (g12 * g12 - ab.lengthSquared() * ac.lengthSquared() == 0.0)
        return std::min(PointSegmentDistance(p, v0, v1), PointSegmentDistance(p, v2, v0));

    // Vertex region of v0.
    const Vec3f ap = p - v0;
    // Projections on both edges; neither positive means that no step into the triangle comes
    // nearer than v0.
    const double d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0.0 && d2 <= 0.0) return ap.length();
    // Vertex region of v1.
    const Vec3f bp = p - v1;
    const double d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0.0 && d4 <= d3) return bp.length();
    // Edge region of v0-v1.
    const double vc = d1 * d4 - d3 * d2;
    // d1 - d3 is the squared length of ab, not zero here because parallel edges returned above.
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) return (v0 + ab * (d1 / (d1 - d3)) - p).length();
    // Vertex region of v2.
    const Vec3f cp = p - v2;
    const double d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0.0 && d5 <= d6) return cp.length();
    // Edge region of v0-v2.
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) return (v0 + ac * (d2 / (d2 - d6)) - p).length();
    // Edge region of v1-v2.
    const double va = d3 * d6 - d5 * d4;
    // The two differences project p on v1-v2 from either end and add up to its squared length.
    if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0) {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return (v1 + (v2 - v1) * w - p).length();
    }
    // Face region: the foot by its barycentric weights (a sliver whose weights vanish in
    // rounding is measured by its edges).
    const double weights = va + vb + vc;
    // Written as a negation so that a sum that is not a number also takes this way.
    if (!(weights > 0.0))
        return std::min({PointSegmentDistance(p, v0, v1), PointSegmentDistance(p, v1, v2),
                         PointSegmentDistance(p, v2, v0)});
    const double denom = 1.0 / weights;
    // With v0 = (0,0,0), v1 = (4,0,0), v2 = (0,4,0) and p = (1,1,5), vb and vc are 64 of 256, so
    // the foot is (1,1,0) and the distance 5.
    return (v0 + ab * (vb * denom) + ac * (vc * denom) - p).length();
}

// Measured to the curve, not the disc: the centre gives the squared radius. For radius 2 about the
// z axis, (5,0,4) has r = 5 and h = 4, giving 9 + 16 = 25.
double SquaredDistancePointToCircle(const gp_Circ& circle, const Vec3f& p) {
    const gp_Pnt& c = circle.Location();
    const gp_XYZ v(p.x - c.X(), p.y - c.Y(), p.z - c.Z());
    const double h = v.Dot(circle.Axis().Direction().XYZ());
    const double x = v.Dot(circle.XAxis().Direction().XYZ());
    const double y = v.Dot(circle.YAxis().Direction().XYZ());
    const double r = std::sqrt(x * x + y * y);
    return (r - circle.Radius()) * (r - circle.Radius()) + h * h;
}

}  // namespace channelmesh_internal
