// Box-in-box and overlap tests of BBox3f.
#include <gtest/gtest.h>

#include "lumivex/BBox3f.h"

namespace {

BBox3f Box(double x0, double y0, double z0, double x1, double y1, double z1) {
    return BBox3f(Vec3f(x0, y0, z0), Vec3f(x1, y1, z1));
}

TEST(BBox3f, BoxInsideBoxAndOverlap) {
    const BBox3f outer = Box(0, 0, 0, 3, 3, 3);
    struct Case {
        BBox3f other;
        int inside;
        bool overlap;
    };
    const Case cases[] = {
        {Box(1, 1, 1, 2, 2, 2), 1, true},  {Box(0, 0, 0, 3, 3, 3), 1, true},  // equal boxes
        {Box(0, 1, 1, 3, 2, 2), 1, true},                                     // touching sides
        {Box(1, 1, 1, 4, 2, 2), 0, true},                                     // sticking out
        {Box(3, 0, 0, 5, 1, 1), 0, true},                          // touching from outside
        {Box(4, 4, 4, 5, 5, 5), 0, false}, {BBox3f(), -1, false},  // empty
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outer.box_is_inside_box(c.other), c.inside);
        EXPECT_EQ(outer.boxareoverlappingthis(c.other), c.overlap);
        EXPECT_EQ(c.other.boxareoverlappingthis(outer), c.overlap);
    }
    EXPECT_EQ(BBox3f().box_is_inside_box(outer), -1);
}

}  // namespace
