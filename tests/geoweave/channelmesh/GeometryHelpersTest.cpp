// Geometry helpers of the channel stages: pyramid apexes, normals, angles and the point
// distances, the triangle distance against CGAL's exact one.
#include <cmath>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <random>

#include "channelmesh/internal/GeometryHelpers.h"
#include "corvane/TriangleData.h"
#include "corvane/VertexData.h"
#include "gtest/gtest.h"
#include "reference/PointTriangleReference.h"

namespace {

using namespace channelmesh_internal;

void ExpectNear(const Vec3f& got, const Vec3f& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-12) << what;
    EXPECT_NEAR(got.y, want.y, 1e-12) << what;
    EXPECT_NEAR(got.z, want.z, 1e-12) << what;
}

TEST(GeometryHelpers, PyramidApexesStandOffTheirFaceAndRespectTheLimit) {
    const Vec3f p0(0, 0, 0), p1(1, 0, 0), p2(1, 1, 0), p3(0, 1, 0);
    const struct {
        const char* name;
        Vec3f target;
        double limit;
        Vec3f apex;
    } cases[] = {{"towards the target", Vec3f(0.5, 0.5, 5), 1e60, Vec3f(0.5, 0.5, 0.5)},
                 // The offset 0.5 exceeds the limit 0.4: half the limit is taken.
                 {"limited to half", Vec3f(0.5, 0.5, 5), 0.4, Vec3f(0.5, 0.5, 0.2)},
                 {"target at the centroid", Vec3f(0.5, 0.5, 0), 1e60, Vec3f(0.5, 0.5, 0)}};
    for (const auto& c : cases) {
        Vec3f apex;
        CalcPyramidApexOnQuad(p0, p1, p2, p3, apex, c.target, 0.5, c.limit);
        ExpectNear(apex, c.apex, c.name);
    }
    // Over a triangle the apex follows the right-hand normal: 0.5 (1 + 1) * 0.5 above the centroid.
    Vec3f apex;
    CalcPyramidApexOnTriangle(p0, p1, p3, apex, 0.5, 1e60);
    ExpectNear(apex, Vec3f(1.0 / 3, 1.0 / 3, 0.5), "triangle");
    CalcPyramidApexOnTriangle(p0, p3, p1, apex, 0.5, 0.4);
    ExpectNear(apex, Vec3f(1.0 / 3, 1.0 / 3, -0.2), "reversed triangle, limited");
}

TEST(GeometryHelpers, NormalsAreasAndAngles) {
    Vec3f n;
    TriangleNormalOfPoints(Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 1, 0), n);
    ExpectNear(n, Vec3f(0, 0, 1), "counter-clockwise");
    TriangleNormalOfPoints(Vec3f(2, 2, 2), Vec3f(2, 2, 2), Vec3f(2, 2, 2), n);
    ExpectNear(n, Vec3f(0, 0, 0), "three equal points");

    CVertexData a(0, 0, 0), b(0, 4, 0), c(0, 0, 3);
    CTriangleData face;
    face.m_Vertex[0] = &a, face.m_Vertex[1] = &b, face.m_Vertex[2] = &c;
    EXPECT_DOUBLE_EQ(TriangleArea(face), 6.0);
    TriangleNormal(face, n);
    ExpectNear(n, Vec3f(1, 0, 0), "face");

    const double pi = 3.141592653589793;
    EXPECT_NEAR(AngleBetweenVectors(Vec3f(1, 0, 0), Vec3f(0, 2, 0)), pi / 2, 1e-15);
    // (1, 1, 1) with itself: the quotient rounds to just above 1 and is clamped, not NaN.
    EXPECT_EQ(AngleBetweenVectors(Vec3f(1, 1, 1), Vec3f(1, 1, 1)), 0.0);
    EXPECT_NEAR(AngleBetweenVectors(Vec3f(1, 1, 0), Vec3f(-3, -3, 0)), pi, 1e-7);
}

TEST(GeometryHelpers, PointSegmentAndCircleDistances) {
    const Vec3f a(0, 0, 0), b(10, 0, 0);
    EXPECT_DOUBLE_EQ(PointSegmentDistance(Vec3f(5, 3, 0), a, b), 3.0);
    EXPECT_DOUBLE_EQ(PointSegmentDistance(Vec3f(-4, 3, 0), a, b), 5.0);
    EXPECT_DOUBLE_EQ(PointSegmentDistance(Vec3f(13, 4, 0), a, b), 5.0);
    EXPECT_DOUBLE_EQ(PointSegmentDistance(Vec3f(3, 4, 0), a, a), 5.0);

    const gp_Circ circle(gp_Ax2(gp_Pnt(1, 2, 3), gp_Dir(1, 1, 0)), 4.0);
    EXPECT_NEAR(SquaredDistancePointToCircle(circle, Vec3f(1, 2, 3)), 16.0, 1e-12);
    const double h = 2.5 / std::sqrt(2.0);
    EXPECT_NEAR(SquaredDistancePointToCircle(circle, Vec3f(1 + h, 2 + h, 3)), 16.0 + 6.25, 1e-12);
    EXPECT_NEAR(SquaredDistancePointToCircle(circle, Vec3f(1, 2, 3 + 4)), 0.0, 1e-12);
}

TEST(GeometryHelpers, PointTriangleDistanceByRegion) {
    const Vec3f v0(0, 0, 0), v1(2, 0, 0), v2(3, 1, 0);
    const struct {
        const char* name;
        Vec3f p;
        double distance;
    } cases[] = {
        {"above the face", Vec3f(2, 0.5, 2), 2.0},
        {"beyond vertex 0", Vec3f(-3, -4, 0), 5.0},
        {"beyond edge 0-1", Vec3f(1, -2, 1), std::sqrt(5.0)},
        // Past vertex 1 on the side of edge 1-2: the nearest point is the middle of that
        // edge, not a point of edge 0-1 or a vertex (2.236...).
        {"corner region of vertex 1", Vec3f(4, -1, 0), std::sqrt(4.5)},
        {"beyond vertex 2", Vec3f(3, 4, 0), 3.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(PointTriangleDistance(c.p, v0, v1, v2), c.distance, 1e-12) << c.name;
    // Three collinear points are measured as their segments from v0.
    EXPECT_DOUBLE_EQ(
        PointTriangleDistance(Vec3f(5, 3, 0), Vec3f(0, 0, 0), Vec3f(10, 0, 0), Vec3f(4, 0, 0)),
        3.0);
    EXPECT_DOUBLE_EQ(
        PointTriangleDistance(Vec3f(-4, 3, 0), Vec3f(4, 0, 0), Vec3f(10, 0, 0), Vec3f(0, 0, 0)),
        5.0);
}

// Random points and triangles (points up to twice as far out as the triangles, so every
// vertex, edge and face region is met) against CGAL's point-triangle squared distance: a
// million against its double-precision kernel, and a sample against its exact kernel. Where
// the distance is tiny beside the coordinates (a point almost in the plane) no double routine
// can come closer than the rounding of the coordinates, hence the floor of 1e-12 of the box
// size under the relative tolerance.
TEST(GeometryHelpers, PointTriangleDistanceAgreesWithCgal) {
    std::mt19937_64 random(20261214);
    std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
    const auto point = [&] {
        return Vec3f(coordinate(random), coordinate(random), coordinate(random));
    };
    const struct {
        const char* reference;
        int samples;
        double (*squaredDistance)(const double*, const double*, const double*, const double*);
    } runs[] = {{"double-precision", 1000000, reference::FilteredPointTriangleSquaredDistance},
                {"exact", 2000, reference::ExactPointTriangleSquaredDistance}};
    for (const auto& run : runs) {
        double worst = 0.0;
        int beyondTolerance = 0;
        for (int i = 0; i < run.samples; ++i) {
            const Vec3f p = point() * 2.0, a = point(), b = point(), c = point();
            const double ours = PointTriangleDistance(p, a, b, c);
            const double theirs = std::sqrt(run.squaredDistance(&p.x, &a.x, &b.x, &c.x));
            const double error = std::abs(ours - theirs) / std::max(theirs, 1.0);
            worst = std::max(worst, error);
            if (error > 1e-12) ++beyondTolerance;
        }
        EXPECT_EQ(beyondTolerance, 0) << run.reference << ", worst relative error " << worst;
    }
}

}  // namespace
