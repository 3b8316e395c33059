#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lumivex/BasicMeshTool.h"

namespace {

void ExpectNear(const Vec3f& got, const Vec3f& want, double tol = 1e-12) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

TEST(BasicMeshTool, ClosestPointOfATriangleInEveryRegion) {
    const Vec3f a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
    struct Case {
        const char* region;
        Vec3f p, closest;
    };
    const std::vector<Case> cases = {
        {"face", {1, 1, 5}, {1, 1, 0}},       {"corner a", {-1, -2, 1}, {0, 0, 0}},
        {"corner b", {6, -1, 0}, {4, 0, 0}},  {"corner c", {-1, 7, 0}, {0, 4, 0}},
        {"side a-b", {2, -3, 0}, {2, 0, 0}},  {"side b-c", {3, 3, 2}, {2, 2, 0}},
        {"side c-a", {-2, 1, -1}, {0, 1, 0}}, {"on the face", {1, 2, 0}, {1, 2, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.region);
        ExpectNear(CBasicMeshTool::point_triangle_closest(k.p, a, b, c), k.closest);
        EXPECT_NEAR(CBasicMeshTool::PointtriangleDistance2(k.p, a, b, c),
                    (k.p - k.closest).lengthSquared(), 1e-12);
    }
}

TEST(BasicMeshTool, DegenerateTrianglesMeasureToTheirSides) {
    // Collinear corners: the nearest point of the segment they span.
    const Vec3f a(0, 0, 0), b(1, 0, 0), c(3, 0, 0);
    ExpectNear(CBasicMeshTool::point_triangle_closest({2, 1, 0}, a, b, c), {2, 0, 0});
    EXPECT_NEAR(CBasicMeshTool::PointtriangleDistance2({5, 0, 2}, a, b, c), 8.0, 1e-12);
    // All corners at one point.
    EXPECT_NEAR(CBasicMeshTool::PointtriangleDistance2({1, 2, 2}, a, a, a), 9.0, 1e-12);
}

TEST(BasicMeshTool, ClosestPointOfASegmentOrItsLine) {
    const Vec3f a(0, 0, 0), b(2, 0, 0);
    ExpectNear(CBasicMeshTool::point_segment_closest({1, 3, 0}, a, b, true), {1, 0, 0});
    ExpectNear(CBasicMeshTool::point_segment_closest({5, 3, 0}, a, b, true), {2, 0, 0});
    ExpectNear(CBasicMeshTool::point_segment_closest({-5, 3, 0}, a, b, true), {0, 0, 0});
    ExpectNear(CBasicMeshTool::point_segment_closest({5, 3, 0}, a, b, false), {5, 0, 0});
    ExpectNear(CBasicMeshTool::point_segment_closest({5, 3, 0}, a, a, false), a);
}

TEST(BasicMeshTool, WhereAPointFallsOnATriangle) {
    const Vec3f p0(0, 0, 0), p1(10, 0, 0), p2(0, 10, 0);  // default tolerance 0.1
    struct Case {
        const char* name;
        Vec3f p;
        double tolerance;
        int code;
        Vec3f projected;
    };
    const std::vector<Case> cases = {
        {"inside, above the plane", {2, 3, 4}, -1, -1, {2, 3, 0}},
        {"near side p1-p2", {4.96, 4.96, 1}, -1, 0, {4.96, 4.96, 0} /* within tolerance */},
        {"near side p2-p0", {0.05, 6, 0}, -1, 1, {0, 6, 0}},
        {"near side p0-p1", {5, 0.05, -2}, -1, 2, {5, 0, 0}},
        {"beyond side p0-p1", {5, -3, 0}, -1, 2, {5, 0, 0}},
        {"tolerance given", {5, 0.5, 0}, 1.0, 2, {5, 0, 0}},
        {"outside the given tolerance", {5, 0.5, 0}, 0.1, -1, {5, 0.5, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Vec3f projected(99, 99, 99);
        EXPECT_EQ(
            CBasicMeshTool::ItWillProjectOnEdge(nullptr, p0, p1, p2, k.p, k.tolerance, projected),
            k.code);
        if (k.code == 0) {
            // The nearest point of the side: on the line x + y = 10.
            EXPECT_NEAR(projected.x + projected.y, 10.0, 1e-12);
            EXPECT_NEAR(projected.x, projected.y, 1e-12);
        } else {
            ExpectNear(projected, k.projected);
        }
    }
}

TEST(BasicMeshTool, SquaredDistanceToASegmentOrItsLine) {
    struct Case {
        Vec3f p;
        bool segment;
        double expected;
    };
    const Vec3f a(0, 0, 0), b(2, 0, 0);
    for (const Case& c : {Case{{1, 3, 0}, true, 9.0}, Case{{5, 4, 0}, true, 25.0},
                          Case{{5, 4, 0}, false, 16.0}, Case{{-1, 0, 0}, false, 0.0}}) {
        EXPECT_DOUBLE_EQ(CBasicMeshTool::PointLineDistance2(c.p, a, b, c.segment), c.expected);
    }
    // Coinciding ends measure to that point.
    EXPECT_DOUBLE_EQ(CBasicMeshTool::PointLineDistance2(Vec3f(0, 3, 4), a, a, false), 25.0);
}

}  // namespace
