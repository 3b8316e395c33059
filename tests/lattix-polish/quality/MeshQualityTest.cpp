#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "lattix-polish/quality/MeshQuality.h"

namespace polish_test {
namespace {

double signed_volume(const QualitySurface& s) {
    double v = 0;
    for (const QTriangle& t : s.triangles) {
        const QPoint& a = s.points[t[0]];
        const QPoint& b = s.points[t[1]];
        const QPoint& c = s.points[t[2]];
        v += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
              a[2] * (b[0] * c[1] - b[1] * c[0])) /
             6;
    }
    return v;
}

QualitySurface single(QPoint a, QPoint b, QPoint c) {
    QualitySurface s;
    s.points = {a, b, c};
    s.triangles = {{0, 1, 2}};
    return s;
}

TEST(MeshQuality, PointTriangleDistanceByRegion) {
    const QPoint a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
    struct Case {
        QPoint p;
        double d;
    } cases[] = {
        {{0.25, 0.25, 2}, 2},           // above the face
        {{-1, -1, 0}, std::sqrt(2.0)},  // beyond corner a
        {{2, 0, 0}, 1},                 // beyond corner b
        {{0.5, -3, 4}, 5},              // beyond side ab
        {{1, 1, 0}, std::sqrt(0.5)},    // beyond the hypotenuse
        {{0.2, 0.3, 0}, 0},             // inside
    };
    for (const Case& k : cases)
        EXPECT_NEAR(point_triangle_distance(k.p, a, b, c), k.d, 1e-12)
            << k.p[0] << " " << k.p[1] << " " << k.p[2];
}

TEST(MeshQuality, AnglesAndRadiusRatioOfKnownTriangles) {
    const QualitySurface equilateral = single({0, 0, 0}, {1, 0, 0}, {0.5, std::sqrt(0.75), 0});
    QualityReport r = measure_quality(equilateral, equilateral, 1.0);
    EXPECT_NEAR(r.min_angle_deg, 60, 1e-9);
    EXPECT_NEAR(r.min_rho, 1, 1e-12);
    EXPECT_EQ(r.rho_tenths[9], 1);
    EXPECT_EQ(r.edge_count, 3);
    EXPECT_DOUBLE_EQ(r.share_conforming, 1);
    EXPECT_DOUBLE_EQ(r.distance_over_h, 0);

    // Right isosceles with legs 1: r_in = 1 - 1/sqrt2, r_circ = 1/sqrt2.
    const QualitySurface right = single({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    r = measure_quality(right, right, 1.0);
    EXPECT_NEAR(r.min_angle_deg, 45, 1e-9);
    EXPECT_NEAR(r.min_rho, 2 * (std::sqrt(2.0) - 1), 1e-12);
    EXPECT_EQ(r.rho_tenths[8], 1);

    // All three sides (1, 1, sqrt2) lie in [1/sqrt2, sqrt2] at h = 1, the band's ends included;
    // at h = 0.5 (2, 2, 2 sqrt2) none does.
    EXPECT_NEAR(r.share_conforming, 1.0, 1e-12);
    EXPECT_EQ(measure_quality(right, right, 0.5).share_conforming, 0);

    // A needle and a flat (collinear) triangle.
    const QualitySurface needle = single({0, 0, 0}, {1, 0, 0}, {0.5, 0.01, 0});
    r = measure_quality(needle, needle, 1.0);
    EXPECT_LT(r.min_angle_deg, 1.2);
    EXPECT_LT(r.min_rho, 0.05);
    EXPECT_EQ(r.rho_tenths[0], 1);
    const QualitySurface flat = single({0, 0, 0}, {1, 0, 0}, {2, 0, 0});
    r = measure_quality(flat, flat, 1.0);
    EXPECT_EQ(r.min_angle_deg, 0);
    EXPECT_EQ(r.min_rho, 0);
}

TEST(MeshQuality, MetricLengthUsesMeanOfEndMetrics) {
    QualitySurface s = single({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    // M = diag(4, 1, 1) at the corners on the x axis and diag(12, 1, 1) at the origin: the mean
    // along the x side is diag(8, 1, 1), so that side measures sqrt 8; the y side measures 1.
    s.metrics = {{12, 0, 0, 1, 0, 1}, {4, 0, 0, 1, 0, 1}, {4, 0, 0, 1, 0, 1}};
    const QualityReport r = measure_quality(s, s, 1.0);
    EXPECT_NEAR(r.max_length, std::sqrt(8.0), 1e-12);
    EXPECT_NEAR(r.min_length, 1, 1e-12);
    // sqrt 8 for the x side and sqrt(4 + 1) for the hypotenuse are both outside the band.
    EXPECT_NEAR(r.share_conforming, 1.0 / 3, 1e-12);
}

TEST(MeshQuality, DistanceIsMeasuredBothWays) {
    const QualitySurface box = box12(2, 1, 0.5);
    QualitySurface lifted = box;
    for (QPoint& p : lifted.points) p[2] += 0.1;
    EXPECT_NEAR(measure_quality(lifted, box, 0.05).distance_over_h, 2.0, 1e-9);

    // Half the box's triangles cover only part of the input: the output's own points lie on the
    // input, but the input's far corners are 1 away from the output (the other way round).
    QualitySurface half = box;
    half.triangles.resize(2);  // only the bottom face
    EXPECT_NEAR(measure_quality(half, box, 1.0).distance_over_h, 0.5, 1e-12);
    EXPECT_NEAR(measure_quality(box, half, 1.0).distance_over_h, 0.5, 1e-12);
}

TEST(MeshQuality, Fixtures) {
    const QualitySurface box = box12(2, 1, 0.5);
    EXPECT_EQ(box.points.size(), 8u);
    EXPECT_EQ(box.triangles.size(), 12u);
    EXPECT_NEAR(signed_volume(box), 1.0, 1e-12);

    const QualitySurface sphere = uv_sphere(1.0, 64, 128);
    EXPECT_EQ(sphere.triangles.size(), 16128u);
    EXPECT_NEAR(signed_volume(sphere), 4.0 / 3 * std::acos(-1.0), 0.01);
    for (const QPoint& p : sphere.points)
        EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1.0, 1e-12);
    // Every edge is shared by exactly two triangles (closed, polar fans included).
    std::map<std::pair<int, int>, int> uses;
    for (const QTriangle& t : sphere.triangles)
        for (int k = 0; k < 3; ++k) uses[{t[k], t[(k + 1) % 3]}]++;
    for (const auto& [e, n] : uses) {
        EXPECT_EQ(n, 1);
        EXPECT_EQ(uses.count({e.second, e.first}), 1u);
    }
    // The polar fans' slim triangles show in the measures.
    const QualityReport r = measure_quality(sphere, sphere, 0.05);
    EXPECT_LT(r.min_angle_deg, 5);
    EXPECT_NEAR(r.distance_over_h, 0, 1e-12);
}

}  // namespace
}  // namespace polish_test
