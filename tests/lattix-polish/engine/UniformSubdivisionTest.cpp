// Uniform subdivision: lattice counts, shared edge points, flags along lines, curved input
// triangles and running out of room.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/EdgeHash.h"
#include "engine/PointerTable.h"
#include "engine/UniformSubdivision.h"
#include "engine/WorkMesh.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "lattix-polish/engine/TopologyCheck.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

// Checks uniform subdivision, which cuts a parent triangle into level x level children, on small
// meshes whose results can be counted by hand. A test fills the working mesh through make(), may
// then set flags, tags, sizes or curved-triangle data, and calls subdvd(), which works in place
// and returns the number of points it added. Results are read back from the mesh, whose vertices
// and triangles are numbered from 1. Neighbour links have to be made anew with rebuild_adjacency()
// before topology_check() or a count of border sides.
class PolishSubdivision : public EngineMeshTest {
protected:
    void SetUp() override {
        EngineMeshTest::SetUp();
        options->verbosity = 0;
    }
    // Runs before the base class takes the mesh down, since the two arrays are reached through it.
    // The pointers are cleared after the free so that the same blocks cannot be freed again
    // through them. A test that stops at a failed assertion relies on this clean-up too.
    void TearDown() override {
        polish::M_free(mesh->subdivision_kinds);
        polish::M_free(mesh->subdivision_vertices);
        mesh->subdivision_kinds = nullptr;
        mesh->subdivision_vertices = nullptr;
        EngineMeshTest::TearDown();
    }

    // Loads the mesh first and enlarges its arrays afterwards, which works because the sizing
    // keeps what is stored. A failed ASSERT in here ends this helper, not the calling test.
    void make(const std::vector<Point>& points, const std::vector<Triangle>& triangles, int level) {
        const int nt = static_cast<int>(triangles.size()), nv = static_cast<int>(points.size());
        build(points, triangles);
        // Asks for three new points per child, more than can arise because children share points.
        // One triangle at level 3 asks for room for 17 triangles and 38 vertices and ends with 9
        // and 10. The -1 means no memory budget; the final 2 is the sizing level, separate from
        // the subdivision level.
        ASSERT_EQ(polish::zaldy1(nt * level * level + 8, nv + 3 * nt * level * level + 8,
                                 3 * nt + 8, -1, mesh, 2),
                  1);
        mesh->input_vertex_count = nv;
        mesh->input_triangle_count = nt;
    }

    // The adjacency as the caller rebuilds it after the subdivision.
    void rebuild_adjacency() {
        // Buckets go by the sum of an edge's two vertex numbers, and there are twice as many as
        // the number given here. A capacity of 50000 gives 100000 buckets, and two different
        // vertices add up to 99999 at most.
        ASSERT_EQ(polish::edge_hash_reset(mesh->vertex_capacity), 1);
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            polish::WorkTriangle& T = mesh->triangles[t];
            for (int i = 0; i < 3; ++i) T.adj[i] = 0;
        }
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            const polish::WorkTriangle& T = mesh->triangles[t];
            // Side i lies opposite corner i, so it joins corners i + 1 and i + 2 modulo 3: side 2
            // joins corners 0 and 1. A side that meets no partner keeps the 0 written above, which
            // marks a border.
            for (int i = 0; i < 3; ++i) {
                ASSERT_EQ(polish::edge_hash_insert_adjacent(mesh, T.v[(i + 1) % 3],
                                                            T.v[(i + 2) % 3], t, i),
                          1);
            }
        }
    }

    Point at(int p) const {
        const polish::WorkVertex& v = mesh->vertices[p];
        return {v.x, v.y, v.z};
    }
    double area_z() const {  // signed area of the triangles projected on z = 0
        double sum = 0.0;
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            const Point a = at(mesh->triangles[t].v[0]), b = at(mesh->triangles[t].v[1]),
                        c = at(mesh->triangles[t].v[2]);
            // Half a cross product, positive when counter-clockwise, so a flipped child lowers the
            // sum.
            sum += 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
        }
        return sum;
    }
};

const std::vector<Point> ONE_POINTS = {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}};
const std::vector<Triangle> ONE = {{1, 2, 3}};

TEST_F(PolishSubdivision, SplitsOneTriangleIntoSimilarTrianglesOfTheSameOrientation) {
    struct Case {
        int level, points, triangles;
    };
    // Level n gives (n + 1)(n + 2) / 2 points and n * n triangles: for 5 that is 6 * 7 / 2 = 21
    // and 25. The three corners exist beforehand, so the return value is 3 less.
    for (const Case c : {Case{2, 6, 4}, Case{3, 10, 9}, Case{5, 21, 25}}) {
        SCOPED_TRACE(c.level);
        make(ONE_POINTS, ONE, c.level);
        EXPECT_EQ(polish::subdvd(mesh, c.level), c.points - 3);
        EXPECT_EQ(mesh->vertex_count, c.points);
        EXPECT_EQ(mesh->triangle_count, c.triangles);
        EXPECT_EQ(mesh->triangles[1].v[2], 1) << "the child at the first corner keeps the slot";
        EXPECT_NEAR(area_z(), 4.5, 1e-12) << "children tile the parent, all counter-clockwise";
        // Unequal children could still add up to the right total, so each one is measured: at
        // level 3 it must have 4.5 / 9 = 0.5.
        const double child = 4.5 / (c.level * c.level);
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            const polish::WorkTriangle& T = mesh->triangles[t];
            const Point a = at(T.v[0]), b = at(T.v[1]), e = at(T.v[2]);
            EXPECT_NEAR(0.5 * ((b[0] - a[0]) * (e[1] - a[1]) - (b[1] - a[1]) * (e[0] - a[0])),
                        child, 1e-12);
        }
        rebuild_adjacency();
        EXPECT_EQ(topology_check(mesh), "");
    }
}

TEST_F(PolishSubdivision, NeighboursShareTheirEdgePointsWhateverTheDirection) {
    // The first triangle makes the row of the shared edge (2, 3) from 2; the second reads it
    // as one of its sides from its first corner: from 2 (along the row) or from 3 (against).
    struct Case {
        const char* what;
        Triangle second;
    };
    for (const Case& c : {Case{"along", {2, 4, 3}}, Case{"against", {3, 2, 4}}}) {
        SCOPED_TRACE(c.what);
        make({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}}, {{1, 2, 3}, c.second}, 3);
        EXPECT_EQ(polish::subdvd(mesh, 3), 16 - 4);  // 5 edges x 2 points, 1 inside each parent
        EXPECT_EQ(mesh->triangle_count, 18);
        rebuild_adjacency();
        EXPECT_EQ(topology_check(mesh), "");
        int boundary = 0;
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            for (int i = 0; i < 3; ++i) boundary += mesh->triangles[t].adj[i] == 0;
        }
        // Four outer edges in three pieces each. If each parent had made its own points on the
        // shared edge, the pieces there would count as border twice over and give 18.
        EXPECT_EQ(boundary, 4 * 3);
    }
}

TEST_F(PolishSubdivision, AFlaggedEdgePassesItsFlagsAndTagAlong) {
    make(ONE_POINTS, ONE, 3);
    for (auto& bits : mesh->triangles[1].edge_flags) bits = 0;  // only the edge (1, 2) is a line
    const int side = side_of(1, 1, 2);
    mesh->triangles[1].edge_flags[side] = polish::FLAG_RIDGE | polish::FLAG_REQUIRED;
    mesh->triangles[1].edge_tag[side] = 7;
    mesh->triangles[1].tag = 4;
    // Sizes 1 and 4 at the ends of an edge of length 3 make linear interpolation easy to read: the
    // new points at x = 1 and x = 2 must get 2 and 3.
    mesh->vertices[1].size = 1.0;
    mesh->vertices[2].size = 4.0;
    mesh->vertices[3].size = 1.0;
    ASSERT_GT(polish::subdvd(mesh, 3), 0);
    int flagged_sides = 0;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        const polish::WorkTriangle& T = mesh->triangles[t];
        EXPECT_EQ(T.tag, 4);
        for (int i = 0; i < 3; ++i) {
            const Point p = at(T.v[(i + 1) % 3]), q = at(T.v[(i + 2) % 3]);
            const bool on_line = p[1] == 0.0 && q[1] == 0.0;
            EXPECT_EQ(T.edge_flags[i] != 0, on_line) << t << " side " << i;
            if (on_line) {
                EXPECT_EQ(T.edge_flags[i], polish::FLAG_RIDGE | polish::FLAG_REQUIRED);
                EXPECT_EQ(T.edge_tag[i], 7);
                ++flagged_sides;
            }
        }
    }
    EXPECT_EQ(flagged_sides, 3);
    // New points follow the three corners, so they are 4 to 10: two on the line and five off it.
    // Those on the line take its flags but not its tag.
    for (int p = 4; p <= mesh->vertex_count; ++p) {
        const polish::WorkVertex& v = mesh->vertices[p];
        EXPECT_EQ(v.flags != 0, v.y == 0.0) << p;
        EXPECT_EQ(v.tag, 0);
        if (v.y == 0.0)
            EXPECT_NEAR(v.size, 1.0 + v.x, 1e-12);  // along the edge 1 -> 2
        else
            EXPECT_GT(v.size, 0.0) << "interior points get a defined size";
    }
}

TEST_F(PolishSubdivision, CurvedInputTrianglePlacesPointsThroughItsEdgeNodes) {
    // Edge nodes 4, 5, 6 off the flat triangle's midpoints (not used by any triangle).
    const std::vector<Point> points = {{0, 0, 0},   {2, 0, 0},   {0, 2, 0},
                                       {1, 0, 0.3}, {1, 1, 0.2}, {0, 1, 0.1}};
    for (const bool mapping : {true, false}) {
        SCOPED_TRACE(mapping);
        make(points, ONE, 2);
        mesh->vertices[4].flags = mesh->vertices[5].flags = mesh->vertices[6].flags =
            polish::VERTEX_DELETED;
        mesh->subdivision_kinds =
            static_cast<std::int32_t*>(polish::M_calloc(2, sizeof(std::int32_t), "test"));
        // Three edge nodes per triangle, those of triangle t starting at 3 * t, so triangle 1 uses
        // entries 3 to 5 and the first three stay unused.
        mesh->subdivision_vertices =
            static_cast<std::int32_t*>(polish::M_calloc(6, sizeof(std::int32_t), "test"));
        mesh->subdivision_kinds[1] = polish::KIND_QUADRATIC_TRIANGLE;
        mesh->subdivision_vertices[3] = 4;  // on side from corner 0 to corner 1
        mesh->subdivision_vertices[4] = 5;
        mesh->subdivision_vertices[5] = 6;
        if (mapping)
            mesh->option_bits |= polish::OPT_MAPPING;
        else
            mesh->option_bits &= ~polish::OPT_MAPPING;
        ASSERT_EQ(polish::subdvd(mesh, 2), 3);
        // Level 2 puts the new points at the edge middles, where a quadratic edge passes exactly
        // through its node. The nodes lie straight above the flat midpoints, so the two columns
        // differ in z alone.
        const Point expected[3][2] = {{{1, 0, 0.3}, {1, 0, 0}},  // (a, b)
                                      {{0, 1, 0.1}, {0, 1, 0}},  // (a, e)
                                      {{1, 1, 0.2}, {1, 1, 0}}};
        for (int k = 0; k < 3; ++k) {
            // The edge nodes occupy vertices 4 to 6, so the first new point is 7.
            const Point got = at(7 + k), want = expected[k][mapping ? 0 : 1];
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 1e-12) << k;
        }
        polish::M_free(mesh->subdivision_kinds);
        polish::M_free(mesh->subdivision_vertices);
        mesh->subdivision_kinds = nullptr;
        mesh->subdivision_vertices = nullptr;
    }
}

TEST_F(PolishSubdivision, RunningOutOfRoomFailsBeforeTouchingTheNextParent) {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    grid_surface(2, 1, 1.0, points, triangles);  // 4 triangles
    struct Case {
        bool triangles;
        int error;
    };
    // A parent at level 2 needs three more triangle slots, as one child reuses its own. The
    // triangle limit of 11 holds 4 + 3 + 3 = 10, and the third parent finds one slot left.
    for (const Case c : {Case{true, 4002}, Case{false, 4000}}) {
        make(points, triangles, 2);
        // Room for the first two parents only.
        if (c.triangles)
            mesh->triangle_capacity = 4 + 2 * 3 + 1;
        else
            mesh->vertex_capacity = mesh->vertex_count + 5;
        polish::last_number = 0;
        EXPECT_EQ(polish::subdvd(mesh, 2), 0);
        EXPECT_EQ(polish::last_number, c.error);
        EXPECT_LE(mesh->triangle_count, mesh->triangle_capacity);
        EXPECT_LE(mesh->vertex_count, mesh->vertex_capacity);
        // A split would show here: the child that keeps the slot has the parent's first corner as
        // v[2], not v[0].
        EXPECT_EQ(mesh->triangles[4].v[0], triangles[3][0]) << "the last parent is whole";
    }
}

TEST_F(PolishSubdivision, LevelBelowTwoChangesNothing) {
    make(ONE_POINTS, ONE, 2);
    // Running out of room returns 0 as well, so the unchanged counts are what show that nothing
    // was done.
    EXPECT_EQ(polish::subdvd(mesh, 1), 0);
    EXPECT_EQ(mesh->vertex_count, 3);
    EXPECT_EQ(mesh->triangle_count, 1);
}

}  // namespace
}  // namespace polish_test
