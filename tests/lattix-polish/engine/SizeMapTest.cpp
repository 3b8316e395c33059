// The geometric size map: curvature sizes, ridge sizes, gradation, truncation, the driver.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "engine/EngineOptions.h"
#include "engine/SizeMap.h"
#include "lattix-polish/engine/EngineMeshes.h"

namespace polish_test {
namespace {

// Octahedron of radius r refined `levels` times, every vertex pushed onto the sphere.
void sphere_surface(int levels, double r, std::vector<Point>& points,
                    std::vector<Triangle>& triangles) {
    // Vertex numbers are 1-based and all eight faces turn outward: {1, 3, 5} joins the +x, +y and
    // +z points. Each level splits a triangle into four, so three levels give 8 x 64 = 512
    // triangles on 258 vertices.
    points = {{r, 0, 0}, {-r, 0, 0}, {0, r, 0}, {0, -r, 0}, {0, 0, r}, {0, 0, -r}};
    triangles = {{1, 3, 5}, {3, 2, 5}, {2, 4, 5}, {4, 1, 5},
                 {3, 1, 6}, {2, 3, 6}, {4, 2, 6}, {1, 4, 6}};
    for (int level = 0; level < levels; ++level) {
        std::map<std::pair<int, int>, int> middle;
        auto mid = [&](int a, int b) {
            // Sorting the pair lets both triangles of a side find the one midpoint; without it the
            // surface would come apart along the side. The key holds references to a and b, good
            // only inside this call, while the map stores its own copies.
            const auto key = std::minmax(a, b);
            auto it = middle.find(key);
            if (it != middle.end()) return it->second;
            Point m;
            for (int k = 0; k < 3; ++k) m[k] = 0.5 * (points[a - 1][k] + points[b - 1][k]);
            const double len = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
            for (double& c : m) c *= r / len;
            points.push_back(m);
            return middle[key] = static_cast<int>(points.size());
        };
        std::vector<Triangle> finer;
        for (const Triangle& t : triangles) {
            const int a = mid(t[0], t[1]), b = mid(t[1], t[2]), c = mid(t[2], t[0]);
            // Three corner triangles and the middle one, each in the turning sense of t, so the
            // outward orientation survives every level.
            finer.insert(finer.end(), {{t[0], a, c}, {a, t[1], b}, {c, b, t[2]}, {a, b, c}});
        }
        triangles = std::move(finer);
    }
}

// Fixture for the size map tests. A test builds a mesh, supplies normals where curvature is
// needed, sets the bounds and options, then calls either the whole driver or one stage of it and
// reads the sizes back from the vertices.
class PolishSizeMap : public EngineMeshTest {
protected:
    void SetUp() override {
        EngineMeshTest::SetUp();
        // This value lives outside the mesh and outlasts a test: compute_size_map() leaves it one
        // past the last triangle. The tests that call a stage directly start from the 1 set here.
        polish::sizemap_first_triangle = 1;
        options->verbosity = 0;
        options->near2d_layers = -1;
        options->near3d_layers = -1;
    }

    // One normal record per vertex, the unit vector from the origin (a sphere's own normal).
    void radial_normals() {
        std::vector<int> record(mesh->vertex_count + 1);
        // Divides by the distance from the origin, so no vertex may lie there.
        for (int p = 1; p <= mesh->vertex_count; ++p) {
            const polish::WorkVertex& v = mesh->vertices[p];
            const double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            record[p] = add_normal({v.x / len, v.y / len, v.z / len});
        }
        // All corners at a vertex share its record, so the surface counts as smooth there whatever
        // the angle between the facets.
        for (int t = 1; t <= mesh->triangle_count; ++t)
            for (int k = 0; k < 3; ++k)
                mesh->triangles[t].corner_normal[k] = record[mesh->triangles[t].v[k]];
    }

    // A min_size of -1 stands for no lower bound, as the truncation test uses it.
    void bounds(double min_size, double max_size) {
        options->min_size = min_size;
        options->max_size = max_size;
    }
};

// A flat grid has no curvature to limit the size, so each vertex gets max_size, 2.5. The metrics
// pointer is cleared beforehand to show that the driver creates the array itself.
TEST_F(PolishSizeMap, PlaneKeepsMaxSizeInBothKinds) {
    for (bool isotropic : {true, false}) {
        SCOPED_TRACE(isotropic ? "isotropic" : "anisotropic");
        std::vector<Point> points;
        std::vector<Triangle> triangles;
        grid_surface(6, 6, 1.0, points, triangles);
        build(points, triangles);
        corner_normals_from_triangles();
        mesh->metrics = nullptr;
        polish::mesh_stats.bbox_diagonal = std::sqrt(72.0);
        bounds(0.1, 2.5);
        options->tolerance = 0.01;
        options->mode_bits = isotropic ? polish::MODE_ISOTROPIC : 0;
        ASSERT_EQ(polish::compute_size_map(mesh, 1), 1);
        ASSERT_NE(mesh->metrics, nullptr);  // created in isotropic work too
        EXPECT_EQ(polish::sizemap_first_triangle, mesh->triangle_count + 1);
        // A metric holds the inverse square of the size: 1 / 6.25 = 0.16 for 2.5. Entries 0, 3 and
        // 5 are the diagonal of the packed symmetric matrix.
        const double m = 1.0 / (2.5 * 2.5);
        for (int p = 1; p <= mesh->vertex_count; ++p) {
            EXPECT_DOUBLE_EQ(mesh->vertices[p].size, 2.5) << "vertex " << p;
            if (isotropic) continue;
            const double* mp = mesh->metrics[p].m;
            EXPECT_NEAR(mp[0], m, 1e-12);
            EXPECT_NEAR(mp[3], m, 1e-12);
            EXPECT_NEAR(mp[5], m, 1e-12);
            EXPECT_NEAR(mp[1], 0.0, 1e-12);
        }
    }
}

TEST_F(PolishSizeMap, SphereSizeFromGeometricApproximation) {
    const double R = 10.0, g = 0.04;
    for (bool isotropic : {true, false}) {
        SCOPED_TRACE(isotropic ? "isotropic" : "anisotropic");
        std::vector<Point> points;
        std::vector<Triangle> triangles;
        sphere_surface(3, R, points, triangles);
        build(points, triangles);
        radial_normals();
        mesh->metrics = nullptr;
        polish::mesh_stats.bbox_diagonal = 2 * R * std::sqrt(3.0);
        bounds(0.01, 100.0);
        options->tolerance = -1.0;  // only the geometric approximation limits
        options->geom_approx = g;
        options->gradation = -1.0;
        options->mode_bits = isotropic ? polish::MODE_ISOTROPIC : 0;
        ASSERT_EQ(polish::compute_size_map(mesh, 1), 1);
        // The chord of a circle of radius R whose middle lies g R inside the arc: half of it is
        // sqrt(R^2 - (R - g R)^2). With g = 0.04 and R = 10 this is 2 x 0.28 x 10 = 5.6. The 5
        // percent margin below leaves room for curvature estimated from facets.
        const double expected = 2 * std::sqrt((2 - g) * g) * R;
        for (int p = 1; p <= mesh->vertex_count; ++p) {
            EXPECT_NEAR(mesh->vertices[p].size, expected, 0.05 * expected) << "vertex " << p;
            EXPECT_EQ(mesh->vertices[p].fit_ok, 1);
        }
        if (!isotropic) {
            // Both principal curvatures are 1/R: the metric is about (1/h^2) across the
            // tangent plane.
            const polish::WorkMetric& r = mesh->metrics[1];
            // Only the magnitude is checked, so the test does not depend on the sign convention of
            // the curvatures.
            EXPECT_NEAR(std::fabs(r.k1), 1.0 / R, 0.05 / R);
            EXPECT_NEAR(std::fabs(r.k2), 1.0 / R, 0.05 / R);
        }
    }
}

TEST_F(PolishSizeMap, SphereSizesClampedToTheRange) {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    sphere_surface(2, 10.0, points, triangles);
    build(points, triangles);
    radial_normals();
    polish::mesh_stats.bbox_diagonal = 35.0;
    bounds(8.0, 100.0);  // above the 5.6 the curvature asks for
    options->tolerance = -1.0;
    options->mode_bits = polish::MODE_ISOTROPIC;
    ASSERT_EQ(polish::compute_size_map(mesh, 1), 1);
    for (int p = 1; p <= mesh->vertex_count; ++p) EXPECT_DOUBLE_EQ(mesh->vertices[p].size, 8.0);
}

class PolishGradation : public PolishSizeMap {
protected:
    // A and B 10 apart with sizes 1 and 100; C far enough not to matter.
    void two_sizes(double a, double b) {
        build({{0, 0, 0}, {10, 0, 0}, {5, 1000, 0}}, {{1, 2, 3}});
        mesh->vertices[1].size = a;
        mesh->vertices[2].size = b;
        // C can only be lowered: with gradation 2 it comes down to roughly 700 over its distance
        // of 1000, still far above the 100 of the others, so it never limits A or B.
        mesh->vertices[3].size = 1e6;
        polish::mesh_stats.bbox_diagonal = 1000.0;
    }
};

TEST_F(PolishGradation, LargerSizeGrowsByLogGradationPerUnitLength) {
    struct Case {
        const char* what;
        double gradation, a, b, a_after, b_after;
    };
    const double grown = 1 + std::log(2.0) * 10;  // 7.93
    // The inverse gradation gives the same growth because log 0.5 = -log 2. The last two cases lie
    // on either side of the 1 percent margin: 7.93 x 1.009 = 8.00 stays, 7.93 x 1.011 = 8.02 comes
    // down to 7.93.
    const Case cases[] = {
        {"gradation 2", 2.0, 1.0, 100.0, 1.0, grown},
        {"the smaller at the other end", 2.0, 100.0, 1.0, grown, 1.0},
        {"a gradation below 1 acts as its inverse", 0.5, 1.0, 100.0, 1.0, grown},
        {"a negative gradation is off", -1.0, 1.0, 100.0, 1.0, 100.0},
        {"within 1 percent is left alone", 2.0, 1.0, grown * 1.009, 1.0, grown * 1.009},
        {"just beyond 1 percent is graded", 2.0, grown * 1.011, 1.0, grown, 1.0},
    };
    for (const Case& c : cases) {
        for (bool isotropic : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (isotropic ? ", sizcor" : ", sizcor_a"));
            two_sizes(c.a, c.b);
            options->gradation = c.gradation;
            if (!isotropic) {
                ASSERT_EQ(polish::zaldy3(mesh, 3), 1);
            }
            ASSERT_EQ(isotropic ? polish::sizcor(mesh, 1) : polish::sizcor_a(mesh, 0), 1);
            EXPECT_NEAR(mesh->vertices[1].size, c.a_after, 1e-9);
            EXPECT_NEAR(mesh->vertices[2].size, c.b_after, 1e-9);
        }
    }
}

TEST_F(PolishGradation, ChainsAcrossPassesAndAnisotropicWorkGradesSizesToo) {
    // A row of squares: the small size at one end reaches the far end through several passes.
    // At the last vertex of the bottom row it runs against the order of the triangles, one
    // square per pass, each pass going on from the sizes the one before changed.
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    grid_surface(8, 1, 1.0, points, triangles);
    build(points, triangles);
    polish::mesh_stats.bbox_diagonal = 10.0;
    for (bool isotropic : {true, false}) {
        // Either end of the bottom row takes the small size in turn, so the growth has to travel
        // once along the order of the triangles and once against it.
        for (int small : {1, 9}) {
            SCOPED_TRACE(std::string(isotropic ? "sizcor" : "sizcor_a") + " from " +
                         std::to_string(small));
            for (int p = 1; p <= mesh->vertex_count; ++p) mesh->vertices[p].size = 50.0;
            mesh->vertices[small].size = 1.0;
            ASSERT_EQ(polish::zaldy3(mesh, 3), 1);
            options->gradation = 1.5;
            ASSERT_EQ(isotropic ? polish::sizcor(mesh, 1) : polish::sizcor_a(mesh, 0), 1);
            // Vertices 1 and 9 lie 8 apart along the bottom row.
            EXPECT_NEAR(mesh->vertices[10 - small].size, 1 + std::log(1.5) * 8, 1e-6);
        }
    }
}

TEST_F(PolishSizeMap, TruncationKeepsSizesInRangeOrSetsTheRange) {
    build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
    mesh->vertices[1].size = 0.01;
    mesh->vertices[2].size = 50.0;
    mesh->vertices[3].size = 1.0;
    bounds(0.1, 10.0);
    ASSERT_EQ(polish::cutmet(mesh, 1), 1);
    EXPECT_DOUBLE_EQ(mesh->vertices[1].size, 0.1);
    EXPECT_DOUBLE_EQ(mesh->vertices[2].size, 10.0);
    EXPECT_DOUBLE_EQ(mesh->vertices[3].size, 1.0);

    // Without a lower bound the sizes met become the range, floored at the tolerance.
    mesh->vertices[1].size = 0.001;
    bounds(-1.0, 5.0);
    options->tolerance = 0.01;
    // The second call has to take in the vertices the first one went through, so the mesh's count
    // returns to 0.
    mesh->sizemap_vertex_count = 0;
    ASSERT_EQ(polish::cutmet(mesh, 1), 1);
    EXPECT_DOUBLE_EQ(mesh->vertices[1].size, 0.01);
    EXPECT_DOUBLE_EQ(options->min_size, 0.01);
    // The 10 is the size of vertex 2 left by the first call; it replaces the 5 passed to bounds().
    // At the lower end 0.001 is the smallest size met, raised to the tolerance of 0.01.
    EXPECT_DOUBLE_EQ(options->max_size, 10.0);
}

TEST_F(PolishSizeMap, RidgeSizes) {
    // A required edge fixes both its ends to |edge| x 1.4143 (replaced, not lowered).
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    grid_surface(3, 3, 2.0, points, triangles);
    build(points, triangles);
    for (int p = 1; p <= mesh->vertex_count; ++p) mesh->vertices[p].size = 0.5;
    // Vertices 6 and 7 are interior neighbours 2 apart. They start from 0.5 and the expected 2.83
    // is larger, so a rule that only lowers sizes would fail here.
    mesh->vertices[6].flags = mesh->vertices[7].flags = polish::FLAG_RIDGE;
    flag_edge(6, 7, polish::FLAG_REQUIRED);
    options->mode_bits = polish::MODE_ISOTROPIC;
    ASSERT_EQ(polish::radedg_a(mesh), 1);
    EXPECT_DOUBLE_EQ(mesh->vertices[6].size, 2.0 * 1.4143);
    EXPECT_DOUBLE_EQ(mesh->vertices[7].size, 2.0 * 1.4143);
    EXPECT_DOUBLE_EQ(mesh->vertices[1].size, 0.5);

    // A circle of radius 10 as a ridge line: the ridge curvature 1/10 bounds the size.
    std::vector<Point> fan{{0, 0, 0}};
    std::vector<Triangle> fan_triangles;
    const int n = 24;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * k / n;
        fan.push_back({10 * std::cos(a), 10 * std::sin(a), 0});
        fan_triangles.push_back({1, 2 + k, 2 + (k + 1) % n});
    }
    build(fan, fan_triangles);  // the rim is open: its sides carry the ridge bit
    for (int p = 2; p <= n + 1; ++p) mesh->vertices[p].flags = polish::FLAG_RIDGE;
    bounds(0.01, 100.0);
    options->tolerance = -1.0;
    options->geom_approx = 0.04;
    polish::sizemap_first_triangle = 1;
    ASSERT_EQ(polish::radedg_a(mesh), 1);
    const double expected = 2 * std::sqrt((2 - 0.04) * 0.04) * 10;
    for (int p = 2; p <= n + 1; ++p)
        EXPECT_NEAR(mesh->vertices[p].size, expected, 0.05 * expected) << "rim vertex " << p;
}

TEST_F(PolishSizeMap, LaterCallsOnlySeeNewTrianglesAndSkipGradation) {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    grid_surface(3, 3, 1.0, points, triangles);
    build(points, triangles);
    corner_normals_from_triangles();
    polish::mesh_stats.bbox_diagonal = std::sqrt(18.0);
    bounds(0.1, 2.0);
    options->mode_bits = polish::MODE_ISOTROPIC;
    options->gradation = 1.1;
    ASSERT_EQ(polish::compute_size_map(mesh, 1), 1);
    // A size set by hand next to a large one: a whole rebuild would grade it, a later call
    // with no new triangle must not.
    mesh->vertices[1].size = 0.1;
    ASSERT_EQ(polish::compute_size_map(mesh, 0), 1);
    EXPECT_DOUBLE_EQ(mesh->vertices[2].size, 2.0);
    // The full rebuild grades again: vertex 2 lies 1 from the size of 0.1, so it may reach about
    // 0.1 + log 1.1 = 0.195, well under the 1.0 tested.
    ASSERT_EQ(polish::compute_size_map(mesh, 1), 1);
    EXPECT_LT(mesh->vertices[2].size, 1.0);
}

TEST_F(PolishSizeMap, SizesWithoutGeometryKeepTheInputSizes) {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    sphere_surface(1, 10.0, points, triangles);
    build(points, triangles);
    radial_normals();
    // Sizes from 41 up exceed both max_size and what the curvature would ask for, and differ at
    // each vertex, so a clamp, a computed size or a mix-up would show.
    for (int p = 1; p <= mesh->vertex_count; ++p) mesh->vertices[p].size = 40.0 + p;
    bounds(0.01, 30.0);
    options->size_wo_geom = 1;
    options->mode_bits = polish::MODE_ISOTROPIC;
    ASSERT_EQ(polish::compute_size_map(mesh, 1), 1);
    for (int p = 1; p <= mesh->vertex_count; ++p)
        EXPECT_DOUBLE_EQ(mesh->vertices[p].size, 40.0 + p);
}

TEST_F(PolishSizeMap, Sym3Solve) {
    // The six entries are the upper triangle row by row: a11, a12, a13, a22, a23, a33. In the full
    // case the first row is 4, 1, 2 and sums to the 7 on the right for x = (1, 1, 1).
    struct Case {
        const char* what;
        double a[6], rhs[3];
        int ok;
        double x[3];
    };
    const Case cases[] = {
        {"diagonal", {2, 0, 0, 4, 0, 8}, {2, 4, 8}, 1, {1, 1, 1}},
        {"full", {4, 1, 2, 3, 0, 5}, {7, 4, 7}, 1, {1, 1, 1}},
        {"zero matrix", {0, 0, 0, 0, 0, 0}, {1, 1, 1}, 0, {0, 0, 0}},
        {"singular", {1, 1, 1, 1, 1, 1}, {1, 1, 1}, 0, {0, 0, 0}},
        {"rounding noise off the diagonal counts as 0",
         {1, 1e-16, 0, 1, 0, 1},
         {1, 1, 1},
         1,
         {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double x[3] = {0, 0, 0};
        ASSERT_EQ(polish::sym3_solve(c.a, c.rhs, x), c.ok);
        for (int k = 0; c.ok && k < 3; ++k) EXPECT_NEAR(x[k], c.x[k], 1e-12);
    }
}

}  // namespace
}  // namespace polish_test
