// Circle points of the section rings.
#include <gtest/gtest.h>

#include <cmath>

#include "pipes/internal/PipeGeometryTool.h"

namespace {

Vec3f At(const CArray<VolumnLinesPt3d>& points, int k) {
    return Vec3f(points[k].x, points[k].y, points[k].z);
}

// Each case pairs a normal with the points expected at indices 0 and 90 of a unit circle, one
// index per degree. Off the Z axis the start is (n.y, -n.x, 0) at unit length and the quarter
// point is normal x start: (1, 0, 0) gives (0, -1, 0), then (0, 0, -1). Along Z that start would
// vanish, so X replaces it.
TEST(PipeGeometryTool, CirclePointsFollowTheNormal) {
    struct Case {
        Vec3f normal, p0, p90;
    };
    const CPipeGeometryTool tool;
    for (const Case& c :
         {Case{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, Case{{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
          Case{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, Case{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
          // Not of unit length: the same circles.
          Case{{0, 0, 5}, {1, 0, 0}, {0, 1, 0}}, Case{{3, 0, 0}, {0, -1, 0}, {0, 0, -1}},
          Case{{0, 0.2, 0}, {1, 0, 0}, {0, 0, -1}},
          // Almost along Z: treated as along Z.
          Case{{0.9e-5, 0, 1}, {1, 0, 0}, {0, 1, 0}},
          // Zero: the horizontal circle.
          Case{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}) {
        CArray<VolumnLinesPt3d> points;
        tool.MakeCirclePoints360(Vec3f(), c.normal, 1.0, points);
        ASSERT_EQ(points.GetSize(), 360);
        EXPECT_LT(At(points, 0).distance(c.p0), 1e-7)
            << c.normal.x << " " << c.normal.y << " " << c.normal.z;
        EXPECT_LT(At(points, 90).distance(c.p90), 1e-7)
            << c.normal.x << " " << c.normal.y << " " << c.normal.z;
    }
}

TEST(PipeGeometryTool, CirclePointsMatchTheClosedForm) {
    const CPipeGeometryTool tool;
    const Vec3f centre(3, -2, 7);
    Vec3f n(2, -3, 6);  // length 7
    CArray<VolumnLinesPt3d> points;
    // Begin with too many entries and one marked, so the call must cut the array to 360 and still
    // keep what the remaining entries hold.
    points.SetSize(1000);
    points[5].Word = 42;
    tool.MakeCirclePoints360(centre, n, 2.5, points);
    ASSERT_EQ(points.GetSize(), 360);
    EXPECT_EQ(points[5].Word, 42u);  // the fourth word is not touched
    n.normalize();
    const double q = std::sqrt(n.x * n.x + n.y * n.y);
    const Vec3f u = Vec3f(n.y, -n.x, 0) / q;
    const Vec3f v = n.cross(u);
    for (int k = 0; k < 360; k += 7) {
        // Keep the shortened pi: at k = 357 and radius 2.5 the full constant would shift the point
        // by about 2.7e-7, more than the 1e-7 allowed below.
        const double theta = k / 180.0 * 3.1415926;
        const Vec3f expected = centre + u * (2.5 * std::cos(theta)) + v * (2.5 * std::sin(theta));
        EXPECT_LT(At(points, k).distance(expected), 1e-7) << k;
    }
}

}  // namespace
