// The decimation passes, each run followed by the topology checker.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/Decimation.h"
#include "engine/EdgeHash.h"
#include "engine/SurfaceIdentification.h"
#include "engine/TriangleHeap.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "lattix-polish/engine/TopologyCheck.h"

namespace polish_test {
namespace {

// Fixture for the decimation passes. Each test builds a small grid, runs one pass, then compares
// its return value with the vertices flagged deleted and has topology_check confirm that the mesh
// still fits together. The passes read engine_constants and mesh_stats, which are global, so SetUp
// saves both and TearDown puts them back. Vertices and triangles are numbered from 1.
class PolishDecimation : public EngineMeshTest {
protected:
    void SetUp() override {
        // The base SetUp has to run first, because options is used just below.
        EngineMeshTest::SetUp();
        saved_constants = polish::engine_constants;
        saved_stats = polish::mesh_stats;
        options->max_size = 100.0;
        options->tolerance = 0.01;
        // The factor is lowered because a collapse on a regular grid costs a good part of the
        // worst quality.
        polish::engine_constants.split_ratio = 0.4;
    }
    void TearDown() override {
        // Releasing here as well covers a test that stops at a failed ASSERT before its own
        // release.
        polish::triangle_heap_release();
        polish::engine_constants = saved_constants;
        polish::mesh_stats = saved_stats;
        EngineMeshTest::TearDown();
    }
    void finish_build(const std::vector<Point>& p, const std::vector<Triangle>& t) {
        build(p, t);
        corner_normals_from_triangles();
        mesh->dimension = 3;
        for (int v = 1; v <= mesh->vertex_count; ++v) mesh->vertices[v].size = 1.0;
        // Runs last, on a mesh that already has its normals, dimension and sizes.
        polish::sident(mesh, polish::SIDENT_TOPOLOGY_ONLY);
    }
    int live_triangles() const {
        int n = 0;
        // Removed triangles keep their slot with v[0] <= 0, so triangle_count alone does not give
        // the number of live ones.
        for (int t = 1; t <= mesh->triangle_count; ++t) n += mesh->triangles[t].v[0] > 0;
        return n;
    }
    int deleted_vertices() const {
        int n = 0;
        for (int v = 1; v <= mesh->vertex_count; ++v) {
            n += (mesh->vertices[v].flags & polish::VERTEX_DELETED) != 0;
        }
        return n;
    }
    polish::EngineConstants saved_constants;
    polish::MeshStatistics saved_stats;
};

TEST_F(PolishDecimation, ValenceThreeVertexIsRemovedWithinTheBound) {
    // The 2 x 2 grid whose first triangle (1, 2, 5) holds vertex 10 near its centroid.
    struct Case {
        double lift, bound;
        int target_offset;  ///< target = vertex_count + offset
        int removed;
    };
    for (const Case c : {Case{0.0, 0.01, -1, 1}, Case{0.1, 0.05, -1, 0}, Case{0.1, 0.2, -1, 1},
                         Case{0.0, 0.01, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "lift " << c.lift << " bound " << c.bound);
        std::vector<Point> p;
        std::vector<Triangle> t;
        grid_surface(2, 2, 1.0, p, t);
        p.push_back({2.0 / 3.0, 1.0 / 3.0, c.lift});
        // Triangle (1, 2, 5) becomes three triangles around vertex 10, each wound the same way as
        // the original. Its slot is reused for the first, so the mesh goes from 8 triangles to 10.
        t[0] = {1, 2, 10};
        t.push_back({2, 5, 10});
        t.push_back({5, 1, 10});
        finish_build(p, t);
        const int live = live_triangles();
        // Offset -1 asks for 9 of the 10 vertices, so one may go. Offset 0 is already met, so even
        // a flat vertex 10 has to stay.
        const int target = mesh->vertex_count + c.target_offset;
        EXPECT_EQ(polish::colver(mesh, target, c.bound, 1.0), c.removed);
        EXPECT_EQ(topology_check(mesh), "");
        // Three triangles become one: 10 - 2 = 8 when the vertex goes, 10 when it stays.
        EXPECT_EQ(live_triangles(), live - 2 * c.removed);
        EXPECT_EQ((mesh->vertices[10].flags & polish::VERTEX_DELETED) != 0, c.removed == 1);
        EXPECT_EQ(deleted_vertices(), c.removed);
        if (c.removed == 1) {
            // The triangle left in the hole is (1, 2, 5) and carries the distance moved.
            const polish::WorkTriangle& T = mesh->triangles[1];
            EXPECT_GT(T.v[0], 0);
            EXPECT_TRUE(polish::edge_hash_find(1, 2) && polish::edge_hash_find(2, 5) &&
                        polish::edge_hash_find(5, 1));
            // Vertices 1, 2 and 5 lie in z = 0, so vertex 10 was exactly lift away from the
            // triangle that replaces it.
            EXPECT_NEAR(T.deviation, c.lift, 1e-12);
        }
    }
}

TEST_F(PolishDecimation, ShortEdgesInTheSizeFieldCollapse) {
    // A 4 x 4 grid of unit sizes whose vertex 13 sits 0.1 from vertex 12.
    for (const int limit : {100, 0}) {
        SCOPED_TRACE(limit);
        std::vector<Point> p;
        std::vector<Triangle> t;
        grid_surface(4, 4, 1.0, p, t);
        p[13 - 1][0] = 1.1;
        finish_build(p, t);
        const int expected = limit > 0 ? 1 : 0;
        EXPECT_EQ(polish::colar1(mesh, limit), expected);
        EXPECT_EQ(deleted_vertices(), expected);
        EXPECT_EQ(topology_check(mesh), "");
        if (expected == 1) {
            // Either end of the short edge may be the one removed, so the two flag bytes are
            // tested together.
            EXPECT_TRUE((mesh->vertices[12].flags | mesh->vertices[13].flags) & 0x80);
        }
    }
}

TEST_F(PolishDecimation, HeapDrivenCollapsesStopAtTheTarget) {
    std::vector<Point> p;
    std::vector<Triangle> t;
    grid_surface(6, 6, 1.0, p, t);
    for (int target_drop : {0, 3}) {
        SCOPED_TRACE(target_drop);
        // Rebuilt on each round, so the second starts from all 49 vertices with nothing deleted.
        finish_build(p, t);
        // The heap has to exist before colar22 runs, and it is released at the end of each round
        // before hipini is called again.
        ASSERT_EQ(polish::hipini(mesh), 1);
        // A drop of 0 gives target 49, already met, so no collapse is expected; a drop of 3 gives
        // 46 and exactly three.
        const int target = mesh->vertex_count - target_drop;
        EXPECT_EQ(polish::colar22(mesh, target, 1.0, 0.96), target_drop);
        EXPECT_EQ(deleted_vertices(), target_drop);
        EXPECT_EQ(topology_check(mesh), "");
        // Only interior vertices went: the boundary stays whole.
        for (int v = 1; v <= mesh->vertex_count; ++v) {
            const polish::WorkVertex& w = mesh->vertices[v];
            if (w.x == 0.0 || w.y == 0.0 || w.x == 6.0 || w.y == 6.0) {
                EXPECT_FALSE(w.flags & polish::VERTEX_DELETED) << v;
            }
        }
        polish::triangle_heap_release();
    }
}

TEST_F(PolishDecimation, FreeCollapsesKeepLinesAndFrozenSides) {
    // A 6 x 6 grid whose row y = 3 is a line and whose column x = 3 is frozen below it.
    std::vector<Point> p;
    std::vector<Triangle> t;
    grid_surface(6, 6, 1.0, p, t);
    // The steps of finish_build are written out here because the flags need the built mesh and
    // have to be set before sident runs.
    build(p, t);
    // Rows hold 7 vertices, so id(3, 3) = 7 * 3 + 3 + 1 = 25, the point where the line and the
    // frozen column meet.
    auto id = [](int i, int j) { return 7 * j + i + 1; };
    for (int i = 0; i < 6; ++i) flag_edge(id(i, 3), id(i + 1, 3), polish::FLAG_RIDGE);
    for (int j = 0; j < 3; ++j) flag_edge(id(3, j), id(3, j + 1), polish::FLAG_REQUIRED);
    corner_normals_from_triangles();
    mesh->dimension = 3;
    for (int v = 1; v <= mesh->vertex_count; ++v) mesh->vertices[v].size = 1.0;
    polish::sident(mesh, polish::SIDENT_TOPOLOGY_ONLY);
    const int collapsed = polish::colar2(mesh, 1.0, 0.96);
    // This pass takes no target, so the exact count is left open and only has to match the deleted
    // flags.
    EXPECT_GT(collapsed, 0);
    EXPECT_EQ(deleted_vertices(), collapsed);
    EXPECT_EQ(topology_check(mesh), "");
    // Frozen vertices stay; the line keeps its ends and stays on y = 3.
    for (int j = 0; j <= 3; ++j) EXPECT_FALSE(mesh->vertices[id(3, j)].flags & 0x80) << j;
    EXPECT_FALSE(mesh->vertices[id(0, 3)].flags & 0x80);
    EXPECT_FALSE(mesh->vertices[id(6, 3)].flags & 0x80);
    int line_removed = 0;
    // The ends i = 0 and i = 6 are left out. Vertex i = 3 is frozen, so only x = 1, 2, 4 and 5 can
    // add to the count.
    for (int i = 1; i < 6; ++i) line_removed += (mesh->vertices[id(i, 3)].flags & 0x80) != 0;
    EXPECT_GT(line_removed, 0);
    for (int u = 1; u <= mesh->triangle_count; ++u) {
        const polish::WorkTriangle& T = mesh->triangles[u];
        if (T.v[0] <= 0) continue;
        for (int e = 0; e < 3; ++e) {
            // Side e lies opposite corner e. Sides without a neighbour are skipped, so flags on
            // the outer boundary do not enter the check that the line stays on y = 3.
            if ((T.edge_flags[e] & polish::FLAG_RIDGE) && T.adj[e] != 0) {
                EXPECT_EQ(mesh->vertices[T.v[(e + 1) % 3]].y, 3.0);
                EXPECT_EQ(mesh->vertices[T.v[(e + 2) % 3]].y, 3.0);
            }
        }
    }
}

}  // namespace
}  // namespace polish_test
