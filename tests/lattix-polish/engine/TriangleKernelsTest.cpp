// The normal-and-quality kernel of triangles.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/EdgeHash.h"
#include "engine/EngineOptions.h"
#include "engine/TriangleKernels.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "messages/Messages.h"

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

TEST(PolishTriangleKernels, MetricInradius) {
    const double h = std::sqrt(3.0) / 2.0;
    const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0.5, h, 0};
    const double unit[6] = {1, 0, 0, 1, 0, 1}, four[6] = {4, 0, 0, 4, 0, 4};
    double r = -1, n[3];
    ASSERT_EQ(polish::triangle_metric_inradius(a, b, c, unit, unit, unit, &r, n), 1);
    EXPECT_NEAR(r, std::sqrt(3.0) / 6.0, 1e-12);
    EXPECT_NEAR(n[2], 1.0, 1e-12);
    // Metric 4 I at every vertex doubles every length; the mean of I and 7 I is 4 I too.
    const double seven[6] = {7, 0, 0, 7, 0, 7};
    ASSERT_EQ(polish::triangle_metric_inradius(a, b, c, four, unit, seven, &r, n), 1);
    EXPECT_NEAR(r, std::sqrt(3.0) / 3.0, 1e-12);
    const double d[3] = {2, 0, 0};
    EXPECT_EQ(polish::triangle_metric_inradius(a, b, d, unit, unit, unit, &r, n), 0);
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 0.0);
}

class PolishCurvedKernels : public EngineMeshTest {
protected:
    // Triangle (apex, p0, p1) on the unit cylinder round z: its side 0 runs from p0 = angle 0
    // to p1 = angle theta, with radial normals at both ends.
    void cylinder_patch(double theta) {
        build({{1, 0, 1}, {1, 0, 0}, {std::cos(theta), std::sin(theta), 0}}, {{1, 2, 3}});
        mesh->triangles[1].edge_flags[0] = 0;  // a smooth side, not the boundary it is here
        mesh->triangles[1].corner_normal[0] = add_normal({0, 0, 1});
        mesh->triangles[1].corner_normal[1] = add_normal({1, 0, 0});
        mesh->triangles[1].corner_normal[2] = add_normal({std::cos(theta), std::sin(theta), 0});
    }
};

TEST_F(PolishCurvedKernels, CurvedEdgePointFollowsTheArc) {
    const double theta = M_PI / 6;
    cylinder_patch(theta);
    double x[3], v[3];
    for (double s : {0.25, 0.5, 0.75}) {
        SCOPED_TRACE(s);
        ASSERT_EQ(polish::curved_edge_point(mesh, 1, 0, s, x, v), 1);
        // Within 1 % of the sagitta (0.034) that the chord misses the arc by.
        EXPECT_NEAR(std::hypot(x[0], x[1]), 1.0, 3e-4);
        EXPECT_NEAR(x[2], 0.0, 1e-12);
        // The normal there is radial.
        const double angle = std::atan2(x[1], x[0]);
        EXPECT_NEAR(v[0], std::cos(angle), 2e-3);
        EXPECT_NEAR(v[1], std::sin(angle), 2e-3);
        // Asked for the point alone, the same point.
        double y[3];
        ASSERT_EQ(polish::curved_edge_point(mesh, 1, 0, s, y, nullptr), 1);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(y[k], x[k]);
    }
    ASSERT_EQ(polish::curved_edge_point(mesh, 1, 0, 0.5, x, v), 1);
    EXPECT_NEAR(std::atan2(x[1], x[0]), theta / 2, 1e-9);
}

TEST_F(PolishCurvedKernels, CurvedEdgePointRefusals) {
    cylinder_patch(M_PI / 6);
    double x[3], v[3];
    // An end normal within 20 degrees of the side: refused, quietly at normal verbosity.
    const double c = std::cos(M_PI / 12), s = std::sin(M_PI / 12);  // 15 degrees from u
    const double u[3] = {std::cos(M_PI / 6) - 1, std::sin(M_PI / 6), 0};
    const double lu = std::hypot(u[0], u[1]);
    polish::WorkNormal& n0 = mesh->normals[mesh->triangles[1].corner_normal[1]];
    n0.n[0] = c * u[0] / lu - s * u[1] / lu;
    n0.n[1] = c * u[1] / lu + s * u[0] / lu;
    log.clear();
    EXPECT_EQ(polish::curved_edge_point(mesh, 1, 0, 0.5, x, v), 0);
    EXPECT_EQ(polish::curved_edge_point(mesh, 1, 0, 0.5, x, nullptr), 0);
    EXPECT_TRUE(log.messages.empty());
    options->verbosity = -6;
    EXPECT_EQ(polish::curved_edge_point(mesh, 1, 0, 0.5, x, v), 0);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_NE(log.messages[0].text.find("ANGULAR DEFECT 15.00 deg (2, 3)."), std::string::npos);
    // A missing corner normal and a zero-length side.
    mesh->triangles[1].corner_normal[1] = 0;
    EXPECT_EQ(polish::curved_edge_point(mesh, 1, 0, 0.5, x, v), 0);
    mesh->vertices[3] = mesh->vertices[2];
    EXPECT_EQ(polish::curved_edge_point(mesh, 1, 0, 0.5, x, v), 0);
}

TEST_F(PolishCurvedKernels, RidgeSidesFollowTheLine) {
    cylinder_patch(M_PI / 6);
    mesh->triangles[1].edge_flags[0] = polish::FLAG_RIDGE;
    double x[3], v[3];
    // Between two corners: the chord and its direction.
    mesh->vertices[2].flags = mesh->vertices[3].flags = polish::VERTEX_CORNER;
    ASSERT_EQ(polish::curved_edge_point(mesh, 1, 0, 0.25, x, v), 1);
    const double p1[3] = {std::cos(M_PI / 6), std::sin(M_PI / 6), 0};
    const double l = std::hypot(p1[0] - 1, p1[1]);
    EXPECT_NEAR(x[0], 1 + 0.25 * (p1[0] - 1), 1e-12);
    EXPECT_NEAR(x[1], 0.25 * p1[1], 1e-12);
    EXPECT_NEAR(v[0], (p1[0] - 1) / l, 1e-12);
    ASSERT_EQ(polish::curved_edge_point(mesh, 1, 0, 0.25, x, nullptr), 1);
    EXPECT_NEAR(x[0], 1 + 0.25 * (p1[0] - 1), 1e-12);
    // Without corners the ends' tangents are needed; they are read turned along the side
    // and stay as stored.
    mesh->vertices[2].flags = mesh->vertices[3].flags = 0;
    EXPECT_EQ(polish::curved_edge_point(mesh, 1, 0, 0.5, x, v), 0);
    mesh->tangent_count = 2;
    mesh->tangents[1] = polish::WorkTangent{{0, -1, 0}, 0};
    mesh->tangents[2] = polish::WorkTangent{{std::sin(M_PI / 6), -std::cos(M_PI / 6), 0}, 0};
    mesh->vertices[2].tangent = 1;
    mesh->vertices[3].tangent = 2;
    ASSERT_EQ(polish::curved_edge_point(mesh, 1, 0, 0.5, x, v), 1);
    EXPECT_NEAR(std::hypot(x[0], x[1]), 1.0, 1e-3);
    EXPECT_NEAR(v[0] * x[0] + v[1] * x[1], 0.0, 1e-9);  // tangent to the circle
    EXPECT_GT(v[1], 0.0);                               // along the side
    EXPECT_EQ(mesh->tangents[1].t[1], -1.0);
}

TEST_F(PolishCurvedKernels, MetricQualitiesOfTheMesh) {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    grid_surface(2, 1, 1.0, points, triangles);
    build(points, triangles);
    ASSERT_EQ(polish::zaldy3(mesh, 3), 1);
    for (int v = 1; v <= mesh->vertex_count; ++v) {
        mesh->metrics[v] = polish::WorkMetric{-1, -1, {1, 0, 0, 1, 0, 1}};
    }
    mesh->vertices[6].x = 1.0;  // triangle 4 (2, 3, 6) becomes flat
    mesh->triangles[3].v[0] = 0;
    ASSERT_EQ(polish::updqua_a(mesh), 1);
    const double right = (2.0 - std::sqrt(2.0)) / 2.0;  // in-radius of a unit right triangle
    EXPECT_NEAR(mesh->triangles[1].quality, right, 1e-12);
    EXPECT_EQ(mesh->triangles[4].quality, 0.0);
    EXPECT_EQ(polish::mesh_stats.min_shape_quality, 0.0);
    for (int t = 1; t <= mesh->triangle_count; ++t) mesh->triangles[t].v[0] = 0;
    ASSERT_EQ(polish::updqua_a(mesh), 1);
    EXPECT_EQ(polish::mesh_stats.min_shape_quality, 2.0);
}

class PolishSplitChecks : public EngineMeshTest {
protected:
    // The unit square (1, 2, 4, 3) cut by its diagonal 1-4; triangle 1 = (1, 2, 4), whose
    // side 0 (2-4) is on the boundary and side 1 (4-1) the diagonal.
    void SetUp() override {
        EngineMeshTest::SetUp();
        std::vector<Point> points;
        std::vector<Triangle> triangles;
        grid_surface(1, 1, 1.0, points, triangles);
        build(points, triangles);
        corner_normals_from_triangles();
        options->cos_ridge_angle = std::cos(M_PI / 4);
    }
    // A vertex planned at p with normal n; its number and normal record.
    std::pair<int, int> planned(const Point& p, const Point& n) {
        const int v = ++mesh->vertex_count;
        mesh->vertices[v] = polish::WorkVertex{};
        mesh->vertices[v].x = p[0], mesh->vertices[v].y = p[1], mesh->vertices[v].z = p[2];
        return {v, add_normal(n)};
    }
};

TEST_F(PolishSplitChecks, OneSplit) {
    const Point up{0, 0, 1}, tilted{0.6, 0, 0.8};
    struct Case {
        const char* what;
        int side;
        Point at;
        Point normal;
        int kept;
    };
    const Case cases[] = {
        {"boundary side, new normal up", 0, {1, 0.5, 0}, up, 1},
        {"boundary side skips the new normal's test", 0, {1, 0.5, 0}, tilted, 1},
        {"inner side, new normal up", 1, {0.5, 0.5, 0}, up, 1},
        {"inner side, new normal tilted", 1, {0.5, 0.5, 0}, tilted, 0},
        {"new vertex at an end: a flat half", 1, {1, 1, 0}, up, 0},
        {"new vertex off the plane: folded halves", 1, {0.5, 0.5, 0.4}, up, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [v, n] = planned(c.at, c.normal);
        int new_vertex[3] = {0, 0, 0}, new_normal[3] = {0, 0, 0};
        new_vertex[c.side] = v;
        new_normal[c.side] = n;
        polish::WorkTriangle& t = mesh->triangles[1];
        const int a = t.v[(c.side + 1) % 3], b = t.v[(c.side + 2) % 3];
        polish::EdgeHashRecord* record = polish::edge_hash_record(a, b);
        ASSERT_NE(record, nullptr);
        record->triangle = v;  // the split's mid-vertex as the edge analysis records it
        EXPECT_EQ(polish::split_check_1(mesh, 1, c.side, new_vertex, new_normal, 1.0), c.kept);
        EXPECT_EQ(new_vertex[c.side], c.kept ? v : -v);
        EXPECT_EQ(mesh->vertices[v].flags, c.kept ? 0 : polish::VERTEX_DELETED);
        EXPECT_EQ(record->triangle, c.kept ? v : 0);
        --mesh->vertex_count;
    }
}

TEST_F(PolishSplitChecks, TwoAndThreeSplits) {
    const Point up{0, 0, 1}, tilted{0.6, 0, 0.8};
    // Triangle 1 = (1, 2, 4): with side 0 kept, the splits lie on 1-4 (side 1) and 1-2 (side 2).
    auto [m1, n1] = planned({0.5, 0.5, 0}, up);
    auto [m2, n2] = planned({0.5, 0, 0}, up);
    int nv[3] = {0, m1, m2};
    const int nn[3] = {0, n1, n2};
    EXPECT_EQ(polish::split_check_2(mesh, 1, 0, nv, nn, 1.0), 1);
    // A tilted new normal on the inner diagonal cancels that split only.
    mesh->normals[n1].n[0] = tilted[0], mesh->normals[n1].n[2] = tilted[2];
    EXPECT_EQ(polish::split_check_2(mesh, 1, 0, nv, nn, 1.0), 0);
    EXPECT_EQ(nv[1], -m1);
    EXPECT_EQ(nv[2], m2);
    // Three splits, all in the plane with upright normals: kept.
    mesh->normals[n1].n[0] = 0, mesh->normals[n1].n[2] = 1;
    mesh->vertices[m1].flags = 0;
    auto [m0, n0] = planned({1, 0.5, 0}, up);
    int all[3] = {m0, m1, m2};
    const int normals[3] = {n0, n1, n2};
    EXPECT_EQ(polish::split_check_3(mesh, 1, 0, all, normals, 1.0), 1);
    // The middle vertex of side 1 pushed onto corner 1 flattens the corner triangle at a:
    // the two splits at a go.
    mesh->vertices[m1].x = 0.001, mesh->vertices[m1].y = 0.001;
    EXPECT_EQ(polish::split_check_3(mesh, 1, 0, all, normals, 1.0), 0);
    EXPECT_EQ(all[0], m0);
    EXPECT_EQ(all[1], -m1);
    EXPECT_EQ(all[2], -m2);
}

TEST_F(PolishSplitChecks, MetricTwinsUseTheInradius) {
    ASSERT_EQ(polish::zaldy3(mesh, 3), 1);
    for (int v = 0; v <= mesh->vertex_capacity; ++v) {
        mesh->metrics[v] = polish::WorkMetric{-1, -1, {1, 0, 0, 1, 0, 1}};
    }
    ASSERT_EQ(polish::updqua_a(mesh), 1);
    auto [m, n] = planned({0.5, 0.5, 0}, {0, 0, 1});
    int nv[3] = {0, m, 0};
    const int nn[3] = {0, n, 0};
    EXPECT_EQ(polish::split_check_1_a(mesh, 1, 1, nv, nn, 1.0), 1);
    mesh->vertices[m].x = mesh->vertices[m].y = 1.0;  // onto vertex 4: a flat half
    EXPECT_EQ(polish::split_check_1_a(mesh, 1, 1, nv, nn, 1.0), 0);
    EXPECT_EQ(nv[1], -m);
}

}  // namespace
}  // namespace polish_test
