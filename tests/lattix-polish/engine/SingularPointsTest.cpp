// Pinched vertices and over-constrained elements; topology checked after every operation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/EngineOptions.h"
#include "engine/SingularPoints.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "lattix-polish/engine/TopologyCheck.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

using polish::VERTEX_DELETED;

// A closed cone: apex 1 at the origin, n rim points at height h, the rim's centre last;
// triangles outward for h > 0 (the rim disc closes it). Vertex numbers start at `first`
// except for the apex, which is always 1.
void cone(int n, double h, int first, std::vector<Point>& points,
          std::vector<Triangle>& triangles) {
    if (points.empty()) points.push_back({0, 0, 0});
    const int rim = first, centre = first + n;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * k / n;
        points.push_back({std::cos(a), std::sin(a), h});
    }
    points.push_back({0, 0, h});
    for (int k = 0; k < n; ++k) {
        const int p = rim + k, q = rim + (k + 1) % n;
        if (h > 0) {
            triangles.push_back({1, q, p});
            triangles.push_back({centre, p, q});
        } else {
            triangles.push_back({1, p, q});
            triangles.push_back({centre, q, p});
        }
    }
}

class PolishSingularPoints : public EngineMeshTest {
protected:
    // Two cones of n rim points touching at their apex 1.
    void hourglass(int n) {
        std::vector<Point> points;
        std::vector<Triangle> triangles;
        cone(n, 1.0, 2, points, triangles);
        cone(n, -1.0, n + 3, points, triangles);
        build(points, triangles);
        mesh->input_triangle_count = mesh->triangle_count;
        mesh->input_vertex_count = mesh->vertex_count;
        ASSERT_EQ(topology_check(mesh), "");
    }
    // A strip of nx unit squares whose outline is a ridge: every vertex is on it, so every
    // inner side is over-constrained.
    void ridged_strip(int nx) {
        std::vector<Point> points;
        std::vector<Triangle> triangles;
        grid_surface(nx, 1, 1.0, points, triangles);
        build(points, triangles);
        corner_normals_from_triangles();
        for (int v = 1; v <= mesh->vertex_count; ++v) {
            mesh->vertices[v].flags = polish::FLAG_RIDGE;
            mesh->vertices[v].size = 1.0;
        }
        mesh->option_bits &= ~polish::OPT_MAPPING;
        ASSERT_EQ(topology_check(mesh), "");
    }
    int live_triangles() const {
        int n = 0;
        for (int t = 1; t <= mesh->triangle_count; ++t) n += mesh->triangles[t].v[0] > 0;
        return n;
    }
    // Free sides whose two ends are constrained, each side counted from both triangles.
    int over_constrained_sides() const {
        int n = 0;
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            const polish::WorkTriangle& T = mesh->triangles[t];
            if (T.v[0] <= 0) continue;
            for (int i = 0; i < 3; ++i) {
                n += T.edge_flags[i] == 0 && mesh->vertices[T.v[(i + 1) % 3]].flags != 0 &&
                     mesh->vertices[T.v[(i + 2) % 3]].flags != 0;
            }
        }
        return n;
    }
    void expect_every_vertex_used() const {
        std::vector<int> used(size_t(mesh->vertex_count) + 1, 0);
        for (int t = 1; t <= mesh->triangle_count; ++t)
            if (mesh->triangles[t].v[0] > 0)
                for (int v : mesh->triangles[t].v) used[size_t(v)] = 1;
        for (int v = 1; v <= mesh->vertex_count; ++v) {
            if (!(mesh->vertices[v].flags & VERTEX_DELETED)) {
                EXPECT_TRUE(used[size_t(v)]) << "vertex " << v << " has no triangle";
            }
        }
    }
};

TEST_F(PolishSingularPoints, ApexOfTwoTouchingConesIsFrozen) {
    hourglass(8);
    options->verbosity = 5;
    log.clear();
    ASSERT_EQ(polish::ptmult(mesh, 1), 1);
    EXPECT_EQ(mesh->vertices[1].flags, 12);
    EXPECT_EQ(mesh->vertices[1].ball_triangle, 16);  // incidence 2n
    EXPECT_EQ(polish::fan_count(mesh, 1, 0, 0), 8);  // one cone's fan
    for (int v = 2; v <= mesh->vertex_count; ++v) EXPECT_EQ(mesh->vertices[v].flags, 0) << v;
    EXPECT_EQ(log.texts(0), "  -- 1 MULTIPLY CONNECTED POINTS\n");
    EXPECT_EQ(topology_check(mesh), "");

    // In debug verbosity each point is reported with its fan and incidence.
    hourglass(8);
    options->verbosity = -5;
    log.clear();
    ASSERT_EQ(polish::ptmult(mesh, 1), 1);
    EXPECT_EQ(log.texts(0), "     POINT 1:  BALL 8   COUNT 16\n  -- 1 MULTIPLY CONNECTED POINTS\n");
}

TEST_F(PolishSingularPoints, FlaggedVertexIsNotExamined) {
    hourglass(6);
    mesh->vertices[1].flags = polish::VERTEX_CORNER;
    options->verbosity = 5;
    log.clear();
    ASSERT_EQ(polish::ptmult(mesh, 1), 1);
    EXPECT_EQ(mesh->vertices[1].flags, polish::VERTEX_CORNER);
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(PolishSingularPoints, FanCountsWholeFansOfManifoldVertices) {
    // 3 x 2 grid: vertex 6 = (1, 1) is interior, 1 = (0, 0) a corner in two triangles,
    // 2 = (1, 0) on the boundary in three.
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    grid_surface(3, 2, 1.0, points, triangles);
    build(points, triangles);
    struct Case {
        int vertex, count;
    };
    for (const Case& c : {Case{6, 6}, Case{1, 2}, Case{2, 3}}) {
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            for (int k = 0; k < 3; ++k) {
                if (mesh->triangles[t].v[k] != c.vertex) continue;
                EXPECT_EQ(polish::fan_count(mesh, t, k, 0), c.count)
                    << "vertex " << c.vertex << " from triangle " << t;
            }
        }
    }
    // Nothing is pinched on a manifold surface, boundary vertices included.
    for (int v = 1; v <= mesh->vertex_count; ++v) mesh->vertices[v].flags = 0;
    mesh->input_triangle_count = mesh->triangle_count;
    ASSERT_EQ(polish::ptmult(mesh, 1), 1);
    for (int v = 1; v <= mesh->vertex_count; ++v) EXPECT_EQ(mesh->vertices[v].flags, 0) << v;
}

TEST_F(PolishSingularPoints, FanStopsAtANonManifoldEdge) {
    // Three triangles on edge (1, 2): the fan of 1 from triangle 1 stops on both sides.
    build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}},
          {{1, 2, 3}, {2, 1, 4}, {1, 2, 5}});
    EXPECT_EQ(polish::fan_count(mesh, 1, 0, 0), 1);
}

TEST_F(PolishSingularPoints, OverConstrainedSidesAreSplitWhenNoSwapIsAllowed) {
    // Strip of 3 squares: 2 inner verticals and 3 diagonals join ridge vertices.
    ridged_strip(3);
    mesh->option_bits &= ~polish::OPT_SWAPS;
    options->verbosity = 3;
    log.clear();
    ASSERT_EQ(polish::optfem(mesh, 1), 1);
    EXPECT_EQ(mesh->vertex_count, 8 + 5);
    EXPECT_EQ(live_triangles(), 6 + 2 * 5);
    EXPECT_EQ(over_constrained_sides(), 0);
    EXPECT_EQ(topology_check(mesh), "");
    expect_every_vertex_used();
    // Each new vertex sits at the middle of its side.
    for (int v = 9; v <= mesh->vertex_count; ++v) {
        const polish::WorkVertex& m = mesh->vertices[v];
        EXPECT_EQ(m.flags, 0);
        EXPECT_NEAR(m.y, 0.5, 1e-12);
        EXPECT_NEAR(2 * m.x, std::round(2 * m.x), 1e-12);
    }
    EXPECT_EQ(log.texts(0), "           5 ADDED          0 SWAPPED\n");
}

TEST_F(PolishSingularPoints, SwapsAndSplitsLeaveNoOverConstrainedSide) {
    ridged_strip(4);
    ASSERT_EQ(polish::optfem(mesh, 1), 1);
    EXPECT_EQ(over_constrained_sides(), 0);
    EXPECT_GT(live_triangles(), 8);
    EXPECT_EQ(topology_check(mesh), "");
    expect_every_vertex_used();
}

TEST_F(PolishSingularPoints, UnconstrainedMeshIsLeftAlone) {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    grid_surface(3, 3, 1.0, points, triangles);
    build(points, triangles);
    corner_normals_from_triangles();
    // The boundary vertices are on the outline, but no free side joins two of them.
    options->verbosity = 3;
    log.clear();
    const int triangles_before = mesh->triangle_count;
    ASSERT_EQ(polish::optfem(mesh, 1), 1);
    EXPECT_EQ(mesh->triangle_count, triangles_before);
    EXPECT_EQ(mesh->vertex_count, 16);
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(PolishSingularPoints, RefusedSplitLeavesTheMeshAsItWas) {
    // No room for the vertex, then none for the triangles: a warning each time, the side kept
    // and no vertex left behind.
    struct Case {
        const char* what;
        bool vertices_full;
        int warning;
    };
    for (const Case& c :
         {Case{"vertex array full", true, 4000}, Case{"triangle array full", false, 4002}}) {
        SCOPED_TRACE(c.what);
        ridged_strip(1);
        mesh->option_bits &= ~polish::OPT_SWAPS;
        const int vertex_capacity = mesh->vertex_capacity;
        const int triangle_capacity = mesh->triangle_capacity;
        if (c.vertices_full) {
            mesh->vertex_capacity = mesh->vertex_count;
        } else {
            mesh->triangle_capacity = mesh->triangle_count;
        }
        const int warnings = polish::warning_count;
        const int normals = mesh->normal_count;
        const int result = polish::optfem(mesh, 1);
        mesh->vertex_capacity = vertex_capacity;
        mesh->triangle_capacity = triangle_capacity;
        EXPECT_EQ(result, 1);
        EXPECT_GT(polish::warning_count, warnings);
        EXPECT_EQ(polish::last_number, c.warning);
        EXPECT_EQ(mesh->vertex_count, 4);
        EXPECT_EQ(mesh->triangle_count, 2);
        EXPECT_EQ(mesh->normal_count, normals);
        EXPECT_EQ(over_constrained_sides(), 2);
        EXPECT_EQ(topology_check(mesh), "");
    }
}

}  // namespace
}  // namespace polish_test
