// Metric algebra: inversion, intersection, interpolation, gradation, curvature sizes and the
// measures.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/EngineOptions.h"
#include "engine/MetricAlgebra.h"
#include "lattix-polish/PolishFixtures.h"

namespace polish_test {
namespace {

using polish::WorkMetric;
using polish::WorkVertex;

class PolishMetricAlgebra : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        saved = polish::engine_options;
        polish::engine_options.min_size = 0.01;
        polish::engine_options.max_size = 100.0;
        polish::engine_options.tolerance = -1.0;
        polish::engine_options.geom_approx = 0.04;
        polish::engine_options.gradation = 1.3;
    }
    void TearDown() override {
        polish::engine_options = saved;
        SessionTest::TearDown();
    }
    polish::EngineOptions saved;
};

void expect_metric(const double* got, const double* want, double tolerance) {
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], want[k], tolerance) << "component " << k;
}

// A rotation of the axes by angle about z, applied to diag(a, b, c).
void rotated(double a, double b, double c, double angle, double m[6]) {
    const double co = std::cos(angle), si = std::sin(angle);
    m[0] = a * co * co + b * si * si;
    m[1] = (a - b) * co * si;
    m[2] = 0.0;
    m[3] = a * si * si + b * co * co;
    m[4] = 0.0;
    m[5] = c;
}

TEST_F(PolishMetricAlgebra, InversesRefuseSingularMatrices) {
    const double m[6] = {4, 1, 0, 3, 0.5, 2};
    double inv[6], back[6];
    ASSERT_EQ(polish::sym_metric_inverse(m, inv), 1);
    ASSERT_EQ(polish::sym_metric_inverse(inv, back), 1);
    expect_metric(back, m, 1e-12);
    const double zero[6] = {}, rank_one[6] = {1, 1, 1, 1, 1, 1};
    EXPECT_EQ(polish::sym_metric_inverse(zero, inv), 0);
    EXPECT_EQ(polish::sym_metric_inverse(rank_one, inv), 0);

    const double a[9] = {2, 1, 0, 0, 3, 1, 1, 0, 4};
    double ai[9];
    ASSERT_EQ(polish::matrix3_inverse(a, ai), 1);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += a[3 * r + k] * ai[3 * k + c];
            EXPECT_NEAR(s, r == c ? 1.0 : 0.0, 1e-12);
        }
    }
    const double singular[9] = {1, 2, 3, 2, 4, 6, 0, 0, 1};
    EXPECT_EQ(polish::matrix3_inverse(singular, ai), 0);
}

TEST_F(PolishMetricAlgebra, IntersectionAsksForTheSmallerSizeEverywhere) {
    double out[6];
    // Diagonal metrics: the componentwise maximum.
    const double a[6] = {1, 0, 0, 4, 0, 9}, b[6] = {4, 0, 0, 1, 0, 1};
    ASSERT_EQ(polish::simred_a(a, b, out), 1);
    const double want[6] = {4, 0, 0, 4, 0, 9};
    expect_metric(out, want, 0.0);

    // The same pair turned by 30 degrees goes through the simultaneous reduction.
    double ra[6], rb[6], rwant[6];
    rotated(1, 4, 9, M_PI / 6, ra);
    rotated(4, 1, 1, M_PI / 6, rb);
    rotated(4, 4, 9, M_PI / 6, rwant);
    ASSERT_EQ(polish::simred_a(ra, rb, out), 1);
    expect_metric(out, rwant, 1e-9);

    // A metric that already bounds the other is the result.
    double big[6], small[6];
    rotated(10, 20, 5, 0.4, big);
    rotated(1, 2, 0.5, 1.1, small);
    ASSERT_EQ(polish::simred_a(big, small, out), 1);
    expect_metric(out, big, 1e-9);

    // M2 a multiple of M1 (not diagonal): the larger of the two, whichever order.
    double m1[6], m2[6];
    rotated(1, 4, 9, 0.3, m1);
    for (int k = 0; k < 6; ++k) m2[k] = 2.5 * m1[k];
    ASSERT_EQ(polish::simred_a(m1, m2, out), 1);
    expect_metric(out, m2, 1e-12);
    ASSERT_EQ(polish::simred_a(m2, m1, out), 1);
    expect_metric(out, m2, 1e-12);

    // A singular first metric cannot be reduced.
    const double singular[6] = {1, 1, 0, 1, 0, 1};
    EXPECT_EQ(polish::simred_a(singular, ra, out), 0);
}

TEST_F(PolishMetricAlgebra, InterpolationOfSizes) {
    // Sizes 1 and 2: the interpolated size is linear in t.
    WorkMetric a{-1, -1, {1, 0, 0, 1, 0, 1}}, b{-1, -1, {0.25, 0, 0, 0.25, 0, 0.25}};
    WorkMetric out{7, 8, {}};
    ASSERT_EQ(polish::metric_interpolate(a, b, out, 0.5), 1);
    EXPECT_NEAR(out.m[0], 1.0 / (0.5 * 1 + 0.5 * 4), 1e-12);
    EXPECT_EQ(out.k1, 7);
    const double w[3] = {0.2, 0.3, 0.5};
    WorkMetric c{-1, -1, {0.0625, 0, 0, 0.0625, 0, 0.0625}};
    ASSERT_EQ(polish::metric_interpolate3(a, b, c, out, w), 1);
    EXPECT_NEAR(out.m[3], 1.0 / (0.2 + 0.3 * 4 + 0.5 * 16), 1e-12);
    WorkMetric singular{-1, -1, {}};
    EXPECT_EQ(polish::metric_interpolate(a, singular, out, 0.5), 0);
}

TEST_F(PolishMetricAlgebra, GradationGrowsOnlyByMoreThanOnePercent) {
    // N asks for size 1; at distance factor 1 it allows size 2 = metric 1/4.
    const double n[6] = {1, 0, 0, 1, 0, 1};
    double m[6] = {0.01, 0, 0, 0.01, 0, 0.01};
    ASSERT_EQ(polish::grad_a(m, 1.0, n), 1);
    const double want[6] = {0.25, 0, 0, 0.25, 0, 0.25};
    expect_metric(m, want, 1e-12);
    // Already within 1 %: unchanged.
    double close[6] = {0.2499, 0, 0, 0.2499, 0, 0.2499};
    EXPECT_EQ(polish::grad_a(close, 1.0, n), 0);
    // Anisotropic N: only the direction that is too coarse grows.
    double aniso_n[6], aniso_m[6] = {1, 0, 0, 1, 0, 1};
    rotated(100, 1, 1, 0.5, aniso_n);
    polish::gradate_metric(aniso_m, 0.1, aniso_n);
    double expected[6];
    rotated(100.0 / 4.0, 1, 1, 0.5, expected);
    expect_metric(aniso_m, expected, 1e-9);
    double kept[6] = {1, 0, 0, 1, 0, 1};
    polish::gradate_metric(kept, 10.0, aniso_n);
    const double unit[6] = {1, 0, 0, 1, 0, 1};
    expect_metric(kept, unit, 0.0);
}

TEST_F(PolishMetricAlgebra, CurvatureSizes) {
    WorkVertex v{};
    v.size = -1.0;
    // Geometric approximation 0.04 only: h = 0.56 / k.
    EXPECT_NEAR(polish::curvature_size(v, 2.0), 0.28, 1e-12);
    EXPECT_NEAR(v.size, 0.28, 1e-12);
    // A flat spot asks for max_size; the vertex keeps its smaller size.
    EXPECT_EQ(polish::curvature_size(v, 0.0), 100.0);
    EXPECT_NEAR(v.size, 0.28, 1e-12);
    // A huge curvature is clamped to min_size.
    EXPECT_EQ(polish::curvature_size(v, 1e6), 0.01);
    // The chordal tolerance: the chord of sagitta 0.01 on a circle of radius 1.
    polish::engine_options.tolerance = 0.01;
    polish::engine_options.geom_approx = 0.0;
    WorkVertex w{};
    w.size = -1.0;
    EXPECT_NEAR(polish::curvature_size(w, 1.0), 2.0 * std::sqrt(1.99 * 0.01), 1e-12);
}

TEST_F(PolishMetricAlgebra, CurvatureMetricIsGradedAcrossDirections) {
    WorkVertex v{};
    v.size = -1.0;
    WorkMetric record{-1, -1, {}};
    const double d1[3] = {1, 0, 0}, d2[3] = {0, 1, 0};
    // k1 asks for 0.28 along x; y and z may be at most 1.3 times coarser.
    ASSERT_EQ(polish::curvature_metric(v, record, 2.0, 0.0, d1, d2), 1);
    const double hy = 1.3 * 0.28, hz = hy;  // z: at most 1.3 times either tangent size
    const double want[6] = {1 / (0.28 * 0.28), 0, 0, 1 / (hy * hy), 0, 1 / (hz * hz)};
    expect_metric(record.m, want, 1e-9);
    EXPECT_EQ(record.k1, 2.0);
    EXPECT_NEAR(v.size, 0.28, 1e-12);
    // A second metric is intersected with the first.
    ASSERT_EQ(polish::metric_from_size(record, 0.1), 1);
    EXPECT_NEAR(record.m[0], 100.0, 1e-9);
    EXPECT_NEAR(record.m[3], 100.0, 1e-9);
    EXPECT_NEAR(record.m[5], want[5], 1e-9);
    EXPECT_EQ(record.k1, 0.1);
}

TEST_F(PolishMetricAlgebra, Measures) {
    const double p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0};
    const double unit[6] = {1, 0, 0, 1, 0, 1}, quarter[6] = {0.25, 0, 0, 0.25, 0, 0.25};
    EXPECT_EQ(polish::aniso_edge_length(p0, p1, unit, unit), 1.0);
    // End lengths 1 and 0.5: (1 + 0.5 + 8 * 0.5 / 1.5) / 6.
    EXPECT_NEAR(polish::aniso_edge_length(p0, p1, unit, quarter), (1.5 + 8.0 / 3.0) / 6.0, 1e-15);
    WorkVertex a{}, b{};
    b.x = 2.0;
    a.size = b.size = 2.0;
    EXPECT_NEAR(polish::iso_edge_length(a, b), 1.0, 1e-15);

    double w[3];
    const double p[3] = {0.5, 2, 0}, a0[3] = {0, 0, 0}, a1[3] = {1, 0, 0};
    EXPECT_NEAR(polish::segment_distance(p, a0, a1, w), 2.0, 1e-15);
    EXPECT_NEAR(w[1], -2.0, 1e-15);
    const double beyond[3] = {3, 0, 0};
    EXPECT_NEAR(polish::segment_distance(beyond, a0, a1, w), 2.0, 1e-15);
    // A degenerate segment is its end b.
    const double b0[3] = {0, 0, 0}, b1[3] = {0, 0, 1e-4}, q[3] = {0, 3, 1e-4};
    EXPECT_NEAR(polish::segment_distance(q, b0, b1, w), 3.0, 1e-15);

    const double c[3] = {5, 5, 0}, d[3] = {6, 5, 0};
    EXPECT_NEAR(polish::direction_cosine(a1, a0, c, d), -1.0, 1e-15);
    EXPECT_EQ(polish::direction_cosine(a0, a0, c, d), 0.0);
}

}  // namespace
}  // namespace polish_test
