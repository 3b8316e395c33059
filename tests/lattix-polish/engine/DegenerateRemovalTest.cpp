// Degenerate-triangle removal and the collapse along a line, each followed by the topology
// checker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/Decimation.h"
#include "engine/DegenerateRemoval.h"
#include "engine/EdgeHash.h"
#include "engine/SurfaceIdentification.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "lattix-polish/engine/TopologyCheck.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

class PolishDelnul : public EngineMeshTest {
protected:
    void SetUp() override {
        EngineMeshTest::SetUp();
        saved_constants = polish::engine_constants;
        saved_stats = polish::mesh_stats;
        polish::reset_degenerate_removal();
        options->max_size = 100.0;
        polish::mesh_stats.bad_count = 1;
    }
    void TearDown() override {
        polish::engine_constants = saved_constants;
        polish::mesh_stats = saved_stats;
        polish::reset_degenerate_removal();
        EngineMeshTest::TearDown();
    }
    void finish_build(const std::vector<Point>& p, const std::vector<Triangle>& t) {
        build(p, t);
        corner_normals_from_triangles();
        mesh->dimension = 3;
        for (int v = 1; v <= mesh->vertex_count; ++v) mesh->vertices[v].size = 1.0;
        double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
        for (const Point& q : p) {
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], q[k]);
                hi[k] = std::max(hi[k], q[k]);
            }
        }
        polish::mesh_stats.bbox_diagonal =
            std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                      (hi[2] - lo[2]) * (hi[2] - lo[2]));
    }
    // The 4 x 2 grid of unit squares whose middle row (vertices 6..10) is a line; vertex 8
    // sits at x = x8, so that the line side (7, 8) is short when x8 is near 1.
    void line_grid(double x8) {
        std::vector<Point> p;
        std::vector<Triangle> t;
        grid_surface(4, 2, 1.0, p, t);
        p[8 - 1][0] = x8;
        finish_build(p, t);
        for (int v = 6; v < 10; ++v) flag_edge(v, v + 1, polish::FLAG_RIDGE);
    }
    int deleted_vertices() const {
        int n = 0;
        for (int v = 1; v <= mesh->vertex_count; ++v) {
            n += (mesh->vertices[v].flags & polish::VERTEX_DELETED) != 0;
        }
        return n;
    }
    // Shortest over longest side of the worst live triangle.
    double worst_side_ratio() const {
        double worst = 1.0;
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            const polish::WorkTriangle& T = mesh->triangles[t];
            if (T.v[0] <= 0) continue;
            double len[3];
            for (int e = 0; e < 3; ++e) {
                const polish::WorkVertex& a = mesh->vertices[T.v[(e + 1) % 3]];
                const polish::WorkVertex& b = mesh->vertices[T.v[(e + 2) % 3]];
                len[e] = std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
            }
            worst =
                std::min(worst, *std::min_element(len, len + 3) / *std::max_element(len, len + 3));
        }
        return worst;
    }
    polish::EngineConstants saved_constants;
    polish::MeshStatistics saved_stats;
};

TEST_F(PolishDelnul, NeedleOnALineCollapsesAlongTheLine) {
    line_grid(1.02);
    ASSERT_EQ(topology_check(mesh), "");
    ASSERT_LT(worst_side_ratio(), 0.05);
    EXPECT_EQ(polish::delnul(mesh, 0.5), 1);
    EXPECT_EQ(topology_check(mesh), "");
    EXPECT_GE(worst_side_ratio(), 0.05);
    // Exactly one end of the short side went, onto the other: no vertex moved.
    EXPECT_EQ(deleted_vertices(), 1);
    const bool gone7 = mesh->vertices[7].flags & polish::VERTEX_DELETED;
    const bool gone8 = mesh->vertices[8].flags & polish::VERTEX_DELETED;
    EXPECT_NE(gone7, gone8);
    EXPECT_DOUBLE_EQ(mesh->vertices[8].x, 1.02);
    EXPECT_EQ(polish::orphan_vertex_count, 1);
    // The line is still a chain of flagged sides along y = 1 from x = 0 to x = 4.
    int line_sides = 0;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        const polish::WorkTriangle& T = mesh->triangles[t];
        if (T.v[0] <= 0) continue;
        for (int e = 0; e < 3; ++e) {
            const polish::WorkVertex& a = mesh->vertices[T.v[(e + 1) % 3]];
            const polish::WorkVertex& b = mesh->vertices[T.v[(e + 2) % 3]];
            if ((T.edge_flags[e] & polish::FLAG_RIDGE) && a.y == 1.0 && b.y == 1.0) ++line_sides;
            if (a.y == 1.0 && b.y == 1.0 && T.adj[e] != 0) {
                EXPECT_TRUE(T.edge_flags[e] & polish::FLAG_RIDGE) << "triangle " << t;
            }
        }
    }
    EXPECT_EQ(line_sides, 2 * 3);  // three line sides, seen from both sides
}

TEST_F(PolishDelnul, GatesAndTheNullLength) {
    line_grid(1.02);
    // No flat and no bad triangle: nothing happens, the needle stays.
    polish::mesh_stats.bad_count = 0;
    polish::mesh_stats.flat_count = 0;
    EXPECT_EQ(polish::delnul(mesh, 0.5), 1);
    EXPECT_EQ(deleted_vertices(), 0);
    // The null length is fixed by the first call and kept when the box changes.
    const double first = polish::null_edge_length;
    EXPECT_DOUBLE_EQ(first, 1e-6 * polish::mesh_stats.bbox_diagonal);
    polish::mesh_stats.bbox_diagonal *= 10.0;
    polish::mesh_stats.bad_count = 1;
    // Threshold -1: every triangle is of better quality, nothing is touched.
    EXPECT_EQ(polish::delnul(mesh, -1.0), 1);
    EXPECT_EQ(deleted_vertices(), 0);
    EXPECT_DOUBLE_EQ(polish::null_edge_length, first);
    EXPECT_EQ(topology_check(mesh), "");
}

TEST_F(PolishDelnul, FlatObtuseTriangleSwapsOnlyAnUnflaggedLongestSide) {
    // A flat triangle (1, 2, 3) on the long side (1, 2) of a good one (1, 4, 2).
    const std::vector<Point> p = {{0, 0, 0}, {2, 0, 0}, {1, 0.0005, 0}, {1, -1, 0}};
    const std::vector<Triangle> t = {{1, 2, 3}, {1, 4, 2}};
    struct Case {
        std::uint8_t flags;
        bool swapped;
    };
    for (const Case c :
         {Case{0, true}, Case{polish::FLAG_RIDGE, false}, Case{polish::FLAG_REQUIRED, false}}) {
        SCOPED_TRACE(static_cast<int>(c.flags));
        finish_build(p, t);
        mesh->option_bits |= polish::OPT_SWAPS;
        if (c.flags != 0) flag_edge(1, 2, c.flags);
        EXPECT_EQ(polish::delnul(mesh, 0.5), 1);
        EXPECT_EQ(topology_check(mesh), "");
        EXPECT_EQ(polish::edge_hash_find(3, 4) == 1, c.swapped);
        EXPECT_EQ(polish::edge_hash_find(1, 2) == 1, !c.swapped);
        EXPECT_EQ(deleted_vertices(), 0);
    }
}

TEST_F(PolishDelnul, LineCollapseErrorsLeaveTheMeshUnchanged) {
    line_grid(1.02);
    polish::sident(mesh, polish::SIDENT_TOPOLOGY_ONLY);
    int t = 0, a = -1, b = -1;
    for (int u = 1; u <= mesh->triangle_count && t == 0; ++u) {
        const int ka = side_of(u, 7, 8);
        if (ka < 0) continue;
        t = u;
        for (int k = 0; k < 3; ++k) {
            if (mesh->triangles[u].v[k] == 8) a = k;
            if (mesh->triangles[u].v[k] == 7) b = k;
        }
    }
    ASSERT_GT(t, 0);
    // An edge of the removed vertex missing from the hash: error 1015 before any change.
    ASSERT_EQ(polish::edge_hash_remove(8, 9), 1);
    std::vector<polish::WorkTriangle> before(mesh->triangles,
                                             mesh->triangles + mesh->triangle_count + 1);
    polish::CollapseWorkspace ws;
    EXPECT_EQ(polish::coledg(mesh, t, a, b, &ws), 0);
    EXPECT_EQ(polish::exit_code, polish::catalogue_exit_code(1015));
    EXPECT_EQ(std::memcmp(before.data(), mesh->triangles, before.size() * sizeof before[0]), 0);
    EXPECT_EQ(deleted_vertices(), 0);
    // With the hash whole again the collapse goes through and keeps the topology.
    ASSERT_EQ(polish::edge_hash_insert(8, 9), 1);
    EXPECT_EQ(polish::coledg(mesh, t, a, b, &ws), 1);
    EXPECT_TRUE(mesh->vertices[8].flags & polish::VERTEX_DELETED);
    EXPECT_EQ(topology_check(mesh), "");
}

}  // namespace
}  // namespace polish_test
