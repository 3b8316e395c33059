// Mid-vertices of the edges for 6-node triangles.
#include <gtest/gtest.h>

#include <vector>

#include "api/QuadraticTriangles.h"
#include "engine/EdgeHash.h"
#include "engine/WorkMesh.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

// Runs tria3to6 on small meshes cut from one square. The function leaves the number of each new
// mid-vertex in the hash record of its edge, which is where the tests look it up.
class PolishQuadraticTriangles : public EngineMeshTest {
protected:
    void SetUp() override {
        EngineMeshTest::SetUp();
        options->verbosity = 0;
    }
    // All four corners of the 2 x 2 square are created even when one triangle uses only three, so
    // new vertices start at number 5.
    void make(const std::vector<Triangle>& triangles) {
        build({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}}, triangles);
        corner_normals_from_triangles();
    }
    // Meaningful only after tria3to6 has run, when local_edge holds a vertex number.
    int mid(int a, int b) const { return polish::edge_hash_record(a, b)->local_edge; }
};

// Two triangles have six sides, but the shared side (2, 3) gets a single mid-vertex, which makes
// five.
TEST_F(PolishQuadraticTriangles, EveryEdgeGetsOneMidVertex) {
    struct Case {
        const char* name;
        std::vector<Triangle> triangles;
        bool delete_second;
        int created;
    };
    const Case cases[] = {{"one triangle", {{1, 2, 3}}, false, 3},
                          {"two sharing an edge", {{1, 2, 3}, {2, 4, 3}}, false, 5},
                          {"second slot deleted", {{1, 2, 3}, {2, 4, 3}}, true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.triangles);
        // A zero first corner marks the slot as deleted. triangle_count stays at 2, so the slot
        // has to be skipped, not merely left unreached.
        if (c.delete_second) mesh->triangles[2].v[0] = 0;
        const int depth = polish::routine_depth;
        EXPECT_EQ(polish::tria3to6(mesh), c.created);
        EXPECT_EQ(polish::routine_depth, depth);
        EXPECT_EQ(mesh->vertex_count, 4 + c.created);
        // Each mid-vertex lies at the middle of its edge; the shared one is the first
        // triangle's.
        const int edges[][2] = {{1, 2}, {2, 3}, {3, 1}};
        // Triangle 1 is handled first and takes numbers 5 to 7. Its side from (2, 0) to (0, 2),
        // for instance, gets a vertex at (1, 1).
        for (const auto& e : edges) {
            const int m = mid(e[0], e[1]);
            ASSERT_GT(m, 4);
            EXPECT_LE(m, 7) << "made from triangle 1";
            const polish::WorkVertex &p = mesh->vertices[e[0]], &q = mesh->vertices[e[1]],
                                     &v = mesh->vertices[m];
            EXPECT_DOUBLE_EQ(v.x, (p.x + q.x) / 2);
            EXPECT_DOUBLE_EQ(v.y, (p.y + q.y) / 2);
        }
        // The two sides belonging to triangle 2 alone take the remaining numbers, 8 and 9.
        if (c.created == 5) {
            EXPECT_GT(mid(2, 4), 7);
            EXPECT_GT(mid(4, 3), 7);
            EXPECT_NE(mid(2, 4), mid(4, 3));
        }
    }
}

TEST_F(PolishQuadraticTriangles, EmptyMeshGivesNothing) {
    make({{1, 2, 3}});
    // The triangle stays in its slot; only the count tells that there is nothing to do.
    mesh->triangle_count = 0;
    EXPECT_EQ(polish::tria3to6(mesh), 0);
    EXPECT_EQ(mesh->vertex_count, 4);
}

TEST_F(PolishQuadraticTriangles, FailuresAnswerMinusOneAndKeepTheStackBalanced) {
    struct Case {
        const char* name;
        int error;
    };
    for (const Case c : {Case{"edge missing from the hash", 502}, Case{"no vertex room", 4000}}) {
        SCOPED_TRACE(c.name);
        make({{1, 2, 3}, {2, 4, 3}});
        // Side (4, 3) belongs to triangle 2 alone. In the other case, room for two more vertices
        // is too little for the five needed, so the run stops with the count at 6, the capacity,
        // and the vertices already made are kept.
        if (c.error == 502)
            ASSERT_EQ(polish::edge_hash_remove(4, 3), 1);
        else
            mesh->vertex_capacity = mesh->vertex_count + 2;
        // Both numbers are reset so that one left by the previous case cannot satisfy the checks.
        polish::last_number = 0;
        polish::message_args.number = 0;
        const int depth = polish::routine_depth;
        EXPECT_EQ(polish::tria3to6(mesh), -1);
        // The failing paths must also pop whatever they pushed on the routine stack.
        EXPECT_EQ(polish::routine_depth, depth);
        if (c.error == 502) {
            EXPECT_EQ(polish::last_number, 502);
        } else {
            EXPECT_EQ(polish::message_args.number, 4000) << "pending for the caller";
            EXPECT_EQ(mesh->vertex_count, mesh->vertex_capacity);
        }
    }
}

}  // namespace
}  // namespace polish_test
