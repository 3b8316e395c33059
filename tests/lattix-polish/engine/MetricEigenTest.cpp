// Cubic roots and the eigen-decomposition of symmetric metrics.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/MetricEigen.h"
#include "lattix-polish/PolishFixtures.h"

namespace polish_test {
namespace {

using PolishEigen = SessionTest;

TEST_F(PolishEigen, CubicRoots) {
    double roots[3];
    const double distinct[3] = {-6, 11, -6};  // (x - 1)(x - 2)(x - 3)
    ASSERT_EQ(polish::newton3(distinct, roots), 1);
    EXPECT_NEAR(roots[0], 2.0, 1e-12);
    EXPECT_NEAR(roots[1], 3.0, 1e-12);
    EXPECT_NEAR(roots[2], 1.0, 1e-12);
    const double triple[3] = {-8, 12, -6};  // (x - 2)^3
    ASSERT_EQ(polish::newton3(triple, roots), 3);
    EXPECT_NEAR(roots[2], 2.0, 1e-12);
    const double twice[3] = {-3, 7, -5};  // (x - 1)^2 (x - 3)
    EXPECT_EQ(polish::newton3(twice, roots), 2);
    EXPECT_NEAR(roots[0], 1.0, 1e-12);
    EXPECT_NEAR(roots[1], 1.0, 1e-12);
    EXPECT_NEAR(roots[2], 3.0, 1e-12);
    EXPECT_TRUE(log.messages.empty());
    // No extrema at all: refused at once.
    const double monotone[3] = {-1, 1, -1};  // (x - 1)(x^2 + 1)
    EXPECT_EQ(polish::newton3(monotone, roots), 0);
    EXPECT_TRUE(log.messages.empty());
    // One real root only: the deflated quadratic has none, said through the callback.
    const double complex_pair[3] = {3, 1, 3};  // (x + 3)(x^2 + 1)
    EXPECT_EQ(polish::newton3(complex_pair, roots), 0);
    EXPECT_NEAR(roots[0], -3.0, 1e-12);
    EXPECT_EQ(log.texts(0), "  ## ERR 9103, newton3, det = 0.\n");
    // Newton's steps that never settle.
    log.clear();
    const double wandering[3] = {3, -1, 0};  // x^3 - x + 3
    EXPECT_EQ(polish::newton3(wandering, roots), 0);
    EXPECT_EQ(log.texts(0).rfind("  ## ERR 9102, newton3, no root found (fx ", 0), 0u);
}

// A v = l v for the eigenpairs of the full matrix a, and orthonormal vectors.
void expect_eigenpairs(const double a[9], const double values[3], const double vectors[9]) {
    for (int k = 0; k < 3; ++k) {
        const double* v = vectors + 3 * k;
        EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0, 1e-12) << k;
        for (int r = 0; r < 3; ++r) {
            const double av = a[3 * r] * v[0] + a[3 * r + 1] * v[1] + a[3 * r + 2] * v[2];
            EXPECT_NEAR(av, values[k] * v[r], 1e-9) << k;
        }
        for (int j = k + 1; j < 3; ++j) {
            const double* w = vectors + 3 * j;
            EXPECT_NEAR(v[0] * w[0] + v[1] * w[1] + v[2] * w[2], 0.0, 1e-9);
        }
    }
}

TEST_F(PolishEigen, MetricDecomposition) {
    struct Case {
        const char* what;
        double packed[6];  // m11, m12, m13, m22, m23, m33
        int result;
        double values[3];
    };
    const Case cases[] = {
        {"tiny", {1e-6, 2e-6, 0, 1e-6, 0, 0}, 1, {1e-6, 1e-6, 0}},
        {"diagonal", {4, 0, 0, 1, 0, 9}, 1, {4, 1, 9}},
        {"isotropic", {2, 1e-12, 0, 2, 0, 2}, 3, {2, 2, 2}},
        {"double", {2.5, 1.5, 0, 2.5, 0, 1}, 2, {1, 1, 4}},
        {"distinct", {2.5, 0.5, 0, 2.5, 0, 1}, 1, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double values[3], vectors[9];
        ASSERT_EQ(polish::sym_metric_eigen(1, c.packed, values, vectors), c.result);
        const double* m = c.packed;
        const double full[9] = {m[0], m[1], m[2], m[1], m[3], m[4], m[2], m[4], m[5]};
        if (c.values[0] != 0.0) {
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(values[k], c.values[k], 1e-9);
        }
        if (c.result >= 2 || std::string(c.what) == "distinct") {
            expect_eigenpairs(full, values, vectors);
        }
        // The nine-value form gives the same.
        double values9[3], vectors9[9];
        EXPECT_EQ(polish::sym_metric_eigen(0, full, values9, vectors9), c.result);
        EXPECT_NEAR(values9[0], values[0], 1e-12);
    }
}

TEST_F(PolishEigen, NegligibleMetricBound) {
    // The largest entry s decides: below 5e-6 the diagonal and the identity stand, from it
    // on the metric is decomposed (eigenvalues 1.5 s, 0.5 s and 0.25 s).
    for (double s : {4.9e-6, 5.1e-6}) {
        SCOPED_TRACE(s);
        const double packed[6] = {s, s / 2, 0, s, 0, s / 4};
        const double full[9] = {s, s / 2, 0, s / 2, s, 0, 0, 0, s / 4};
        double values[3], vectors[9];
        ASSERT_EQ(polish::sym_metric_eigen(1, packed, values, vectors), 1);
        if (s < 5e-6) {
            const double diagonal[3] = {s, s, s / 4};
            const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            for (int k = 0; k < 3; ++k) EXPECT_EQ(values[k], diagonal[k]);
            for (int k = 0; k < 9; ++k) EXPECT_EQ(vectors[k], identity[k]);
        } else {
            expect_eigenpairs(full, values, vectors);
        }
    }
}

}  // namespace
}  // namespace polish_test
