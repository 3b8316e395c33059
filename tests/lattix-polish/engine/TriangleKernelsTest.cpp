// The normal-and-quality kernel of triangles.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/TriangleKernels.h"

namespace polish_test {
namespace {

TEST(PolishTriangleKernels, NormalAndQuality) {
    struct Case {
        const char* what;
        double a[3], b[3], c[3];
        int result;
        double quality;
        double normal[3];
    };
    const double h = std::sqrt(3.0) / 2.0;
    const Case cases[] = {
        {"equilateral", {0, 0, 0}, {1, 0, 0}, {0.5, h, 0}, 1, std::sqrt(3.0) / 6.0, {0, 0, 1}},
        {"right, turned", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, 1, 0.25, {0, 0, -1}},
        {"scaled equilateral keeps its quality",
         {0, 0, 0},
         {0, 0, 40},
         {0, 40 * h, 20},
         1,
         std::sqrt(3.0) / 6.0,
         {-1, 0, 0}},
        {"collinear", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, 0, 0.0, {0, 0, 0}},
        {"two equal points", {1, 2, 3}, {1, 2, 3}, {0, 0, 0}, 0, 0.0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double q = -1.0, n[3] = {9, 9, 9};
        EXPECT_EQ(polish::triangle_normal_quality(c.a, c.b, c.c, &q, n), c.result);
        EXPECT_NEAR(q, c.quality, 1e-12);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(n[k], c.normal[k], 1e-12);
    }
}

}  // namespace
}  // namespace polish_test
