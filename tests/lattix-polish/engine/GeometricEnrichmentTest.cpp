// Geometric enrichment on a coarse sphere and on a plane.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/EngineOptions.h"
#include "engine/GeometricEnrichment.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "lattix-polish/engine/TopologyCheck.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

// The regular icosahedron inscribed in the unit sphere, triangles outward.
void icosahedron(std::vector<Point>& points, std::vector<Triangle>& triangles) {
    // g is the golden ratio, about 1.618. Each point below has coordinates 0, 1 and g up to sign
    // and order, so its length is s, about 1.902, and dividing by s puts it on the unit sphere.
    const double g = (1 + std::sqrt(5.0)) / 2, s = std::sqrt(1 + g * g);
    points = {{-1, g, 0},  {1, g, 0},  {-1, -g, 0}, {1, -g, 0}, {0, -1, g},  {0, 1, g},
              {0, -1, -g}, {0, 1, -g}, {g, 0, -1},  {g, 0, 1},  {-g, 0, -1}, {-g, 0, 1}};
    for (Point& p : points)
        for (double& x : p) x /= s;
    // Vertex numbers start at 1. Each of the 30 edges appears in two triangles, once in each
    // direction, which makes the surface closed and consistently oriented.
    triangles = {{1, 12, 6}, {1, 6, 2},  {1, 2, 8},   {1, 8, 11}, {1, 11, 12},
                 {2, 6, 10}, {6, 12, 5}, {12, 11, 3}, {11, 8, 7}, {8, 2, 9},
                 {4, 10, 5}, {4, 5, 3},  {4, 3, 7},   {4, 7, 9},  {4, 9, 10},
                 {5, 10, 6}, {3, 5, 12}, {7, 3, 11},  {9, 7, 8},  {10, 9, 2}};
}

// Prepares meshes for grist3 and puts the global engine constants back afterwards. The constants
// need saving because the tests set split_ratio and grist3 itself leaves a new value in it.
class PolishGeometricEnrichment : public EngineMeshTest {
protected:
    void SetUp() override {
        EngineMeshTest::SetUp();
        saved_constants = polish::engine_constants;
        options->smoothing_iterations = 5;
        // No cosine is below -1, so a comparison with this limit cannot find a ridge even between
        // sharply folded faces.
        options->cos_ridge_angle = -2.0;  // no ridges on these surfaces
    }
    void TearDown() override {
        polish::engine_constants = saved_constants;
        EngineMeshTest::TearDown();
    }
    // The icosahedron with the sphere's own normals at its vertices, points mapped onto the
    // curved surface.
    void coarse_sphere() {
        std::vector<Point> points;
        std::vector<Triangle> triangles;
        icosahedron(points, triangles);
        // build comes before the normals are added, since it sets normal_count back to 0.
        build(points, triangles);
        mesh->dimension = 3;
        mesh->option_bits |= polish::OPT_MAPPING;
        std::vector<int> normal_of(points.size() + 1);
        // On a unit sphere centred at the origin, a point is its own outward normal. Each vertex
        // gets one record shared by its five triangles, so normals differ along an edge but agree
        // across it. Slot 0 of normal_of stays unused.
        for (std::size_t v = 1; v <= points.size(); ++v) normal_of[v] = add_normal(points[v - 1]);
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            polish::WorkTriangle& T = mesh->triangles[t];
            for (int k = 0; k < 3; ++k) T.corner_normal[k] = normal_of[size_t(T.v[k])];
        }
        ASSERT_EQ(topology_check(mesh), "");
    }
    void expect_every_vertex_used() const {
        // Marks the corners of live triangles first, then looks for vertices that are neither
        // marked nor deleted. Such a vertex would be left behind by an insertion that was
        // abandoned halfway.
        std::vector<int> used(size_t(mesh->vertex_count) + 1, 0);
        for (int t = 1; t <= mesh->triangle_count; ++t)
            if (mesh->triangles[t].v[0] > 0)
                for (int v : mesh->triangles[t].v) used[size_t(v)] = 1;
        for (int v = 1; v <= mesh->vertex_count; ++v) {
            if (!(mesh->vertices[v].flags & polish::VERTEX_DELETED)) {
                EXPECT_TRUE(used[size_t(v)]) << "vertex " << v << " has no triangle";
            }
        }
    }
    polish::EngineConstants saved_constants;
};

TEST_F(PolishGeometricEnrichment, SplitsWhereTheNormalsTurn) {
    coarse_sphere();
    options->verbosity = 3;
    polish::engine_constants.split_ratio = 0.3;
    // Drops messages from the set-up, because the banner is expected at the very start of the
    // text.
    log.clear();
    ASSERT_EQ(polish::grist3(mesh), 1);
    EXPECT_GT(mesh->vertex_count, 12);
    EXPECT_EQ(topology_check(mesh), "");
    expect_every_vertex_used();
    // grist3 does not keep the 0.3 set above; it leaves 0.599 behind, and TearDown restores the
    // saved value.
    EXPECT_DOUBLE_EQ(polish::engine_constants.split_ratio, 0.599);
    // New points lie on the curved surface, not on the flat faces (whose middles are at
    // distance 0.79 from the centre).
    double worst = 0.0;
    // The icosahedron has 12 vertices, so inserted points start at number 13.
    for (int v = 13; v <= mesh->vertex_count; ++v) {
        const polish::WorkVertex& p = mesh->vertices[v];
        worst = std::max(worst, std::fabs(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) - 1.0));
    }
    // The bound also rules out straight edge midpoints: these lie about 0.85 from the centre, an
    // error of 0.15.
    EXPECT_LT(worst, 0.08);
    // The banner gives the approximation angle asin(0.28); each iteration that inserted says so.
    const std::string texts = log.texts(0);
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(texts.rfind("  ** GEOMETRY IMPROVEMENT (16.26 deg)\n", 0), 0u) << texts;
    EXPECT_NE(texts.find(" INSERTED "), std::string::npos) << texts;
}

TEST_F(PolishGeometricEnrichment, LeavesAFlatPlaneAlone) {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    grid_surface(4, 4, 1.0, points, triangles);
    build(points, triangles);
    // All corner normals are equal here, so they do not turn along any edge and there is nothing
    // to split.
    corner_normals_from_triangles();
    mesh->option_bits |= polish::OPT_MAPPING;
    options->verbosity = 2;
    log.clear();
    ASSERT_EQ(polish::grist3(mesh), 1);
    // The counts are those of the untouched grid: 5 * 5 points and 2 * 4 * 4 triangles.
    EXPECT_EQ(mesh->vertex_count, 25);
    EXPECT_EQ(mesh->triangle_count, 32);
    EXPECT_EQ(topology_check(mesh), "");
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(PolishGeometricEnrichment, FullVertexArrayEndsTheLoopWithoutFailing) {
    coarse_sphere();
    options->verbosity = 2;
    const int capacity = mesh->vertex_capacity;
    // Only the recorded limit shrinks, to 12 + 3 = 15; the array keeps its real length.
    mesh->vertex_capacity = mesh->vertex_count + 3;
    log.clear();
    const int result = polish::grist3(mesh);
    const int vertices = mesh->vertex_count;
    // The true capacity goes back before any assertion, because a failing ASSERT_EQ would leave
    // the function and skip this line.
    mesh->vertex_capacity = capacity;
    ASSERT_EQ(result, 1);
    EXPECT_LE(vertices, 15);
    EXPECT_EQ(topology_check(mesh), "");
    expect_every_vertex_used();
    // The iteration that hit the capacity is not counted: nothing is reported.
    for (const RecordedMessage& m : log.messages) {
        EXPECT_EQ(m.text.find(" INSERTED "), std::string::npos) << m.text;
    }
}

}  // namespace
}  // namespace polish_test
