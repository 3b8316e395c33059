// New edge points and the split kernels; topology checked after every cut.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/EdgeCollapse.h"
#include "engine/EdgeHash.h"
#include "engine/EdgeSplit.h"
#include "engine/EdgeSwap.h"
#include "engine/TriangleKernels.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "lattix-polish/engine/TopologyCheck.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

// Places new vertices on triangle sides and cuts triangles there, then compares positions,
// normals, tags, sizes and connectivity with values worked out by hand. A test builds a small
// mesh, has insert_edge_vertex fill an EdgePoint record, and passes that vertex to a triangle
// kernel or lets an edge-pair kernel cut the side. The triangle kernels leave adjacency and the
// hash stale, so rebuild_topology has to run before topology_check; the edge-pair kernels update
// both themselves. The mesh, edge hash, pending message and engine constants are shared state, so
// tests reset or restore what they rely on.
class PolishEdgeSplit : public EngineMeshTest {
protected:
    void SetUp() override {
        EngineMeshTest::SetUp();
        // engine_constants is global and the random sequence test changes split_ratio, so a copy
        // is kept here and written back in TearDown, even after a failed assertion.
        saved_constants = polish::engine_constants;
    }
    void TearDown() override {
        polish::engine_constants = saved_constants;
        EngineMeshTest::TearDown();
    }
    // Two triangles (1, 2, 3), (3, 2, 4) on the unit square, sides of length 1 along x.
    void square() {
        build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{1, 2, 3}, {3, 2, 4}});
        corner_normals_from_triangles();
        mesh->dimension = 3;
        mesh->option_bits &= ~polish::OPT_MAPPING;
        for (int v = 1; v <= mesh->vertex_count; ++v) mesh->vertices[v].size = 1.0;
    }
    // The split kernels leave adjacency and the hash to the pass: rebuild both.
    void rebuild_topology() {
        // The hash is emptied first because its entries still name triangles and sides from before
        // the cut. A failed ASSERT in this helper returns only from the helper, so the calling
        // test carries on to its own checks.
        ASSERT_EQ(polish::edge_hash_reset(mesh->vertex_capacity), 1);
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            polish::WorkTriangle& T = mesh->triangles[t];
            for (int k = 0; k < 3; ++k) T.adj[k] = T.adj_edge[k] = 0;
        }
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            const polish::WorkTriangle& T = mesh->triangles[t];
            // A slot whose first corner is not positive holds no live triangle and must not enter
            // its sides.
            if (T.v[0] <= 0) continue;
            for (int k = 0; k < 3; ++k) {
                // Side k lies opposite corner k and runs from corner k+1 to corner k+2, modulo 3.
                // A result other than 1 means the insertion was refused, for example for a
                // triangle repeated on the same edge.
                ASSERT_EQ(polish::edge_hash_insert_adjacent(mesh, T.v[(k + 1) % 3],
                                                            T.v[(k + 2) % 3], t, k),
                          1);
            }
        }
    }
    polish::EngineConstants saved_constants;
};

TEST_F(PolishEdgeSplit, PointOnAStraightEdge) {
    square();
    // Side 2 of triangle 1 is (1, 2), along x; give its ends different normals.
    polish::WorkTriangle& T = mesh->triangles[1];
    // Perpendicular normals at the two ends make the blend readable: the z component of the result
    // is the weight of vertex 1 and the x component that of vertex 2.
    mesh->normals[T.corner_normal[0]] = polish::WorkNormal{{0, 0, 1}, 1.0, 0};
    mesh->normals[T.corner_normal[1]] = polish::WorkNormal{{1, 0, 0}, 1.0, 0};
    T.edge_tag[2] = 9;
    T.edge_flags[2] = 0;  // a boundary side, flagged by the adjacency step
    polish::EdgePoint record{};
    // The parameter is 0.499 rather than 0.5 so that exchanged ends would show, as x would then
    // come out as 0.501.
    ASSERT_EQ(polish::insert_edge_vertex(mesh, 1, 2, &record, 0.499), 1);
    const int m = record.vertex;
    EXPECT_EQ(m, 5);
    // From b = 1 (start of side 2) at 0.499 towards c = 2.
    EXPECT_DOUBLE_EQ(mesh->vertices[m].x, 0.499);
    EXPECT_EQ(mesh->vertices[m].tag, 9);
    EXPECT_EQ(mesh->vertices[m].flags, 0);
    const polish::WorkNormal& N = mesh->normals[record.normal];
    EXPECT_DOUBLE_EQ(N.n[0], 0.499);  // (1 - s) N_b + s N_c, not renormalised
    EXPECT_DOUBLE_EQ(N.n[2], 0.501);
    EXPECT_EQ(N.cone, 1.0);
    // A flagged side gives a tangent along it and no normal.
    T.edge_flags[2] = polish::FLAG_RIDGE;
    // The first call added a vertex but did not cut triangle 1, so side 2 is still (1, 2) and can
    // take a second point.
    ASSERT_EQ(polish::insert_edge_vertex(mesh, 1, 2, &record, 0.5), 1);
    EXPECT_EQ(record.normal, 0);
    const polish::WorkVertex& r = mesh->vertices[record.vertex];
    EXPECT_EQ(r.flags, polish::FLAG_RIDGE);
    ASSERT_GT(r.tangent, 0);
    // The sign matters: the tangent points from vertex 1 to vertex 2, the direction of the side
    // within the triangle.
    EXPECT_DOUBLE_EQ(mesh->tangents[r.tangent].t[0], 1.0);
}

TEST_F(PolishEdgeSplit, SizeOfTheNewPoint) {
    struct Case {
        const char* name;
        double gradation;
        int sizemap_vertices;
        double expected;
    };
    // Graded, the size may grow by log(1.3) per unit length from either end, and the smaller bound
    // wins: about 1.524 from vertex 1 against 10.526 from vertex 2. The other two rows expect the
    // linear blend 0.501 + 4.99 = 5.491. With gradation 1.0 the logarithm is zero, so the graded
    // formula would give 1 instead; the second row thus proves that the linear branch is taken.
    const Case cases[] = {
        {"graded", 1.3, 0, std::min(1 + std::log(1.3) * 0.499 * 4, 10 + std::log(1.3) * 0.501 * 4)},
        {"no gradation", 1.0, 0, 0.501 * 1 + 0.499 * 10},
        {"input size map", 1.3, 4, 0.501 * 1 + 0.499 * 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The corner order (3, 1, 2) makes side 0 run from vertex 1 to vertex 2, with length 4, so
        // the new point lies 1.996 from the first and 2.004 from the second.
        build({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {{3, 1, 2}});
        corner_normals_from_triangles();
        mesh->option_bits &= ~polish::OPT_MAPPING;
        mesh->vertices[1].size = 1.0;
        mesh->vertices[2].size = 10.0;
        mesh->vertices[3].size = 1.0;
        mesh->sizemap_vertex_count = c.sizemap_vertices;
        options->gradation = c.gradation;
        options->size_is_nodal = 0;
        options->max_size = -1.0;
        polish::EdgePoint record{};
        ASSERT_EQ(polish::insert_edge_vertex(mesh, 1, 0, &record, 0.499), 1);
        EXPECT_NEAR(mesh->vertices[record.vertex].size, c.expected, 1e-12);
    }
    // Checks the arithmetic of the table itself, without calling any kernel.
    EXPECT_NEAR(std::min(1 + std::log(1.3) * 1.996, 10 + std::log(1.3) * 2.004), 1.5237, 1e-4);
}

TEST_F(PolishEdgeSplit, NoRoomForAVertex) {
    square();
    // Raising the count to the capacity imitates a full vertex array without filling it.
    mesh->vertex_count = mesh->vertex_capacity;
    polish::EdgePoint record{};
    const int normals = mesh->normal_count;
    EXPECT_EQ(polish::insert_edge_vertex(mesh, 1, 0, &record, 0.5), 0);
    EXPECT_EQ(polish::message_args.number, 4000);
    EXPECT_EQ(mesh->vertex_count, mesh->vertex_capacity);
    // The normal count must not move either, or a refused insertion would leave a normal that no
    // vertex uses.
    EXPECT_EQ(mesh->normal_count, normals);
}

// The three cut patterns on triangle 1 of the square, with its corners a, b, c = 1, 2, 3.
TEST_F(PolishEdgeSplit, TriangleCutPatterns) {
    struct Case {
        const char* name;
        int points;                                // on sides 0; 1 and 2; 0, 1 and 2
        std::vector<std::array<int, 3>> expected;  // by slot; 5, 6, 7 = m0, m1, m2
    };
    // The first piece overwrites slot 1 and the rest are appended. With two points, corner 1 is
    // cut off as (1, 7, 6) and the remaining quadrilateral 7, 2, 3, 6 is divided along (6, 2).
    // With three, each corner gives a piece and the middle one (7, 5, 6) comes last.
    const Case cases[] = {{"one", 1, {{1, 2, 5}, {1, 5, 3}}},
                          {"two", 2, {{1, 7, 6}, {7, 2, 6}, {6, 2, 3}}},
                          {"three", 3, {{1, 7, 6}, {7, 2, 5}, {6, 5, 3}, {7, 5, 6}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        square();
        mesh->triangles[1].edge_tag[2] = 4;  // the side (a, b), split in the last two cases
        int nv[3] = {0, 0, 0};
        // All three points are made in every case, in side order, so that m0, m1 and m2 are 5, 6
        // and 7 throughout. A pattern that needs fewer must ignore the others.
        for (int side = 0; side < 3; ++side) {
            polish::EdgePoint record{};
            ASSERT_EQ(polish::insert_edge_vertex(mesh, 1, side, &record, 0.5), 1);
            nv[side] = record.vertex;
        }
        const int no_normals[3] = {0, 0, 0};
        const int first_new = mesh->triangle_count + 1;
        if (c.points == 1) {
            // The argument 0 is the side carrying the point here, but in the two-point call below
            // it is the side left whole.
            ASSERT_EQ(polish::split_triangle_1(mesh, 1, 0, nv, no_normals), 1);
        } else if (c.points == 2) {
            ASSERT_EQ(polish::split_triangle_2(mesh, 1, 0, nv, no_normals), 1);
        } else {
            ASSERT_EQ(polish::split_triangle_3(mesh, 1, nv, no_normals), 1);
        }
        // One piece reuses slot 1, so only size - 1 triangles are new: three pieces take the count
        // from 2 to 3 + 3 - 2 = 4.
        ASSERT_EQ(mesh->triangle_count, first_new + static_cast<int>(c.expected.size()) - 2);
        for (std::size_t p = 0; p < c.expected.size(); ++p) {
            const int u = p == 0 ? 1 : first_new + static_cast<int>(p) - 1;
            const polish::WorkTriangle& U = mesh->triangles[u];
            for (int k = 0; k < 3; ++k) EXPECT_EQ(U.v[k], c.expected[p][k]) << "piece " << p;
            EXPECT_NEAR(U.normal[2], 1.0, 1e-12);
            EXPECT_GT(U.quality, 0.0);
            for (int k = 0; k < 3; ++k) {
                const polish::WorkNormal& N = mesh->normals[U.corner_normal[k]];
                EXPECT_LE(N.cone, 1.0);
                EXPECT_NEAR(N.n[2], 1.0, 1e-12);
            }
        }
        // Halves of a split side keep its tag; interior sides have none.
        for (int u = 1; u <= mesh->triangle_count; ++u) {
            const polish::WorkTriangle& U = mesh->triangles[u];
            for (int s = 0; s < 3; ++s) {
                const int p = U.v[(s + 1) % 3], q = U.v[(s + 2) % 3];
                // Vertices 1, 2 and 7 are the ones on the line from a to b. In the one-point case
                // that side stays whole, and piece (1, 2, 5) must still carry the tag.
                const bool on_ab = (p == 1 || p == 2 || p == 7) && (q == 1 || q == 2 || q == 7);
                if (u != 2) {
                    EXPECT_EQ(U.edge_tag[s], on_ab ? 4 : 0) << u << " " << s;
                }
            }
        }
        // With two points the side (2, 3) shared with triangle 2 is not split: the cut is
        // conforming.
        if (c.points != 2) continue;
        rebuild_topology();
        EXPECT_EQ(topology_check(mesh), "");
    }
}

TEST_F(PolishEdgeSplit, DegenerateCutOnlyWarns) {
    square();
    // A "new" point placed on vertex 2 makes one piece flat.
    const int nv[3] = {2, 0, 0};
    const int nn[3] = {mesh->triangles[1].corner_normal[1], 0, 0};
    polish::message_args.number = 0;
    ASSERT_EQ(polish::split_triangle_1(mesh, 1, 0, nv, nn), 1);
    EXPECT_EQ(polish::message_args.number, 4006);
    EXPECT_EQ(polish::message_args.ints[0], 1);
}

TEST_F(PolishEdgeSplit, EdgePairOnInteriorAndBoundarySides) {
    struct Case {
        const char* name;
        int t, side;  // the interior diagonal (2, 3), or the boundary side (1, 2)
        int new_triangles;
        int b, c;
    };
    // Cutting the diagonal turns two triangles into four, hence two new ones; cutting the boundary
    // side turns one into two.
    const Case cases[] = {{"interior", 1, 0, 2, 2, 3}, {"boundary", 1, 2, 1, 1, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        square();
        // Cleared so that the boundary side is treated as an ordinary one, since a flagged side
        // would give its point a tangent and no normal.
        for (int s = 0; s < 3; ++s) mesh->triangles[1].edge_flags[s] = 0;
        polish::EdgePoint record{};
        ASSERT_EQ(polish::insert_edge_vertex(mesh, k.t, k.side, &record, 0.5), 1);
        const int before = mesh->triangle_count;
        ASSERT_EQ(polish::split_edge_pair(mesh, k.t, k.side), 1);
        EXPECT_EQ(mesh->triangle_count, before + k.new_triangles);
        EXPECT_EQ(topology_check(mesh), "");
        // The old edge must leave the hash and both halves must enter it, with no rebuild in
        // between.
        EXPECT_EQ(polish::edge_hash_find(k.b, k.c), 0);
        EXPECT_EQ(polish::edge_hash_find(k.b, record.vertex), 1);
        EXPECT_EQ(polish::edge_hash_find(k.c, record.vertex), 1);
    }
}

TEST_F(PolishEdgeSplit, EdgePairRefusesBrokenNeighbourFirst) {
    square();
    polish::EdgePoint record{};
    ASSERT_EQ(polish::insert_edge_vertex(mesh, 1, 0, &record, 0.5), 1);
    // Only the link back is broken; triangle 1 still names triangle 2, so the kernel has to look
    // at the neighbour's side to notice.
    mesh->triangles[2].adj[side_of(2, 2, 3)] = 0;  // triangle 2 forgets triangle 1
    const int before = mesh->triangle_count;
    EXPECT_EQ(polish::split_edge_pair(mesh, 1, 0), -1);
    EXPECT_EQ(polish::message_args.number, 1014);
    EXPECT_EQ(mesh->triangle_count, before);
    EXPECT_EQ(polish::edge_hash_find(2, 3), 1);
}

// The metric twins measure the pieces by their in-radius in the vertex metrics.
TEST_F(PolishEdgeSplit, MetricTwins) {
    square();
    options->max_size = 0.5;
    ASSERT_EQ(polish::zaldy3(mesh, 3), 1);  // every vertex the isotropic metric of size 0.5
    polish::EdgePoint record{};
    ASSERT_EQ(polish::insert_edge_vertex(mesh, 1, 0, &record, 0.5), 1);
    int nv[3] = {record.vertex, 0, 0};
    const int nn[3] = {record.normal, 0, 0};
    ASSERT_EQ(polish::split_triangle_1_a(mesh, 1, 0, nv, nn), 1);
    // The corners are read after the cut, when slot 1 holds the first piece, and go to the
    // in-radius function in their stored order.
    const polish::WorkTriangle& T = mesh->triangles[1];
    double p[3][3];
    for (int k = 0; k < 3; ++k) {
        const polish::WorkVertex& v = mesh->vertices[T.v[k]];
        p[k][0] = v.x, p[k][1] = v.y, p[k][2] = v.z;
    }
    double r = 0.0, n[3];
    ASSERT_EQ(
        polish::triangle_metric_inradius(p[0], p[1], p[2], mesh->metrics[T.v[0]].m,
                                         mesh->metrics[T.v[1]].m, mesh->metrics[T.v[2]].m, &r, n),
        1);
    EXPECT_DOUBLE_EQ(T.quality, r);
    // The edge cut of the twin keeps the topology as the plain one does.
    square();
    ASSERT_EQ(polish::zaldy3(mesh, 3), 1);
    ASSERT_EQ(polish::insert_edge_vertex(mesh, 1, 0, &record, 0.5), 1);
    ASSERT_EQ(polish::split_edge_pair_a(mesh, 1, 0), 1);
    EXPECT_EQ(topology_check(mesh), "");
}

// Swaps, collapses and edge splits in random order on a closed surface: the topology stays
// whole after each.
TEST_F(PolishEdgeSplit, RandomMixedSequenceKeepsTopology) {
    std::vector<Point> p;
    std::vector<Triangle> t;
    torus_surface(12, 8, 3.0, 1.0, p, t);
    build(p, t);
    // Room for four times the triangles and vertices is reserved up front, as edge splits keep
    // adding to both during the loop.
    ASSERT_EQ(polish::zaldy1(4 * mesh->triangle_count, 4 * mesh->vertex_count,
                             12 * mesh->triangle_count, -1, mesh, 2),
              1);
    ASSERT_EQ(polish::zaldy2(0), 1);
    corner_normals_from_triangles();
    mesh->dimension = 3;
    mesh->option_bits &= ~polish::OPT_MAPPING;
    for (int v = 1; v <= mesh->vertex_count; ++v) mesh->vertices[v].size = 1.0;
    options->max_size = 100.0;
    polish::engine_constants.split_ratio = 0.0;
    // A fixed seed makes a failing step repeatable, since the standard defines the output of
    // mt19937 exactly.
    std::mt19937 random(5);
    int done[3] = {0, 0, 0};
    polish::VertexBall ball;
    polish::CollapseWorkspace ws;
    for (int step = 0; step < 600; ++step) {
        const int tri = 1 + static_cast<int>(random() % mesh->triangle_count);
        const int i = static_cast<int>(random() % 3);
        const polish::WorkTriangle& T = mesh->triangles[tri];
        // Collapses leave dead slots below triangle_count, so a random index may hit one.
        if (T.v[0] <= 0) continue;
        const int op = static_cast<int>(random() % 3);
        if (op == 0) {
            const int t2 = T.adj[i];
            if (t2 == 0 || T.edge_flags[i] != 0) continue;
            // If the two opposite corners are already joined, edge_swap refuses the swap, and the
            // assertion below would fail on a legitimate refusal.
            if (polish::edge_hash_find(T.v[i], mesh->triangles[t2].v[T.adj_edge[i]])) continue;
            double m[3] = {0, 0, 1};
            // The normals and qualities are placeholders that do not fit the torus; only
            // connectivity is under test.
            ASSERT_EQ(polish::edge_swap(mesh, tri, i, m, m, 0.1, 0.1, 0.0, 0.0), 1);
        } else if (op == 1) {
            // The check also fills ball and ws, which collapse_vertex then consumes, so nothing
            // may alter the mesh between the two calls.
            if (polish::collapse_check_band(mesh, tri, i, 10.0, -2.0, &ball, &ws) != 1) continue;
            ASSERT_EQ(polish::collapse_vertex(mesh, &ball, &ws), 1);
        } else {
            // An interior split adds two triangles, so the step is skipped unless both fit.
            if (mesh->triangle_count + 2 > mesh->triangle_capacity) continue;
            polish::EdgePoint record{};
            ASSERT_EQ(polish::insert_edge_vertex(mesh, tri, i, &record, 0.5), 1);
            ASSERT_EQ(polish::split_edge_pair(mesh, tri, i), 1);
        }
        ++done[op];
        ASSERT_EQ(topology_check(mesh), "") << "step " << step << ", operation " << op;
    }
    // Skipped steps are not counted, so these minimums keep the test from passing with hardly any
    // operation of one kind carried out.
    EXPECT_GT(done[0], 20);
    EXPECT_GT(done[1], 5);
    EXPECT_GT(done[2], 20);
}

}  // namespace
}  // namespace polish_test
