#include <gtest/gtest.h>

#include "lumivex/GtsBasicTools.h"

TEST(GtsSegmentTools, SegmentMeetsPlaneInOnePointOnlyWhenItCrosses) {
    GtsBasicTools tools;
    const Vec3f origin(0, 0, 0), up(0, 0, 2);  // the plane z = 0, normal not of unit length
    struct Case {
        Vec3f s0, s1;
        int answer;
        Vec3f meet;
    } cases[] = {
        {{1, 1, -1}, {1, 1, 3}, 1, {1, 1, 0}},  // crosses at a quarter of its length
        {{0, 0, 0}, {5, 0, 4}, 1, {0, 0, 0}},   // starts on the plane
        {{0, 0, -4}, {2, 0, 0}, 1, {2, 0, 0}},  // ends on the plane
        {{0, 0, 1}, {0, 0, 3}, 0, {}},          // stops short of it
        {{0, 0, 1}, {5, 5, 1}, 0, {}},          // parallel above it
        {{0, 0, 0}, {5, 5, 0}, 2, {}},          // lies in it
        {{2, 2, 0}, {2, 2, 0}, 2, {}},          // a point on it
    };
    for (const Case& c : cases) {
        Vec3f meet(9, 9, 9);
        EXPECT_EQ(tools.intersect3D_SegmentPlane(c.s0, c.s1, origin, up, &meet), c.answer);
        if (c.answer == 1) {
            EXPECT_NEAR(meet.distance(c.meet), 0.0, 1e-15);
        } else {
            EXPECT_EQ(meet, Vec3f(9, 9, 9)) << "left alone unless one point";
        }
    }
    Vec3f meet;
    EXPECT_EQ(tools.intersect3D_SegmentPlane({0, 0, -1}, {0, 0, 1}, origin, Vec3f(), &meet), 0);
}

TEST(GtsSegmentTools, PointToSegmentDistanceClampsToTheEnds) {
    GtsBasicTools tools;
    const Vec3f a(0, 0, 0), b(4, 0, 0);
    EXPECT_DOUBLE_EQ(tools.dist_Point_to_Segment({2, 3, 0}, a, b), 3.0);   // over the middle
    EXPECT_DOUBLE_EQ(tools.dist_Point_to_Segment({-3, 4, 0}, a, b), 5.0);  // beyond a
    EXPECT_DOUBLE_EQ(tools.dist_Point_to_Segment({7, 0, 4}, a, b), 5.0);   // beyond b
    EXPECT_DOUBLE_EQ(tools.dist_Point_to_Segment({1, 1, 0}, a, a), std::sqrt(2.0));
}
