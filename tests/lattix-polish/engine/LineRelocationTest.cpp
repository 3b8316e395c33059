// Relocation along feature lines on a roof: two planes meeting at a right angle along the
// ridge y = 0, z = 0, seven vertices along it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/EngineOptions.h"
#include "engine/Relocation.h"
#include "engine/WorkMesh.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "lattix-polish/engine/TopologyCheck.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

constexpr int N = 6;  // ridge segments
constexpr double H = 0.2;

class PolishLineRelocation : public EngineMeshTest {
protected:
    void SetUp() override {
        EngineMeshTest::SetUp();
        options->geom_approx = 0.04;
        options->geom_approx_cos = 0.96;
        options->cos_ridge_angle = std::cos(M_PI / 4);
        options->tolerance = 0.01;
    }

    static int id(int i, int j) { return (j + 2) * (N + 1) + i + 1; }

    // Ridge vertex i is pushed along the ridge by shift x H.
    void roof(int pushed, double shift) {
        std::vector<Point> points;
        std::vector<Triangle> triangles;
        for (int j = -2; j <= 2; ++j) {
            for (int i = 0; i <= N; ++i) {
                const double x = (i + (j == 0 && i == pushed ? shift : 0.0)) * H;
                points.push_back({x, j * H, -std::fabs(j) * H});
            }
        }
        for (int j = -2; j < 2; ++j) {
            for (int i = 0; i < N; ++i) {
                triangles.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
                triangles.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
            }
        }
        build(points, triangles);
        corner_normals_from_triangles();
        mesh->dimension = 3;
        mesh->option_bits = polish::OPT_DEFAULTS;
        for (int i = 0; i < N; ++i) flag_edge(id(i, 0), id(i + 1, 0), polish::FLAG_RIDGE);
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            for (int i = 0; i < 3; ++i) {
                if (mesh->triangles[t].edge_flags[i] == 0) continue;
                mesh->vertices[mesh->triangles[t].v[(i + 1) % 3]].flags |= polish::FLAG_RIDGE;
                mesh->vertices[mesh->triangles[t].v[(i + 2) % 3]].flags |= polish::FLAG_RIDGE;
            }
        }
        for (int j : {-2, 0, 2}) {
            for (int i : {0, N}) mesh->vertices[id(i, j)].flags |= polish::VERTEX_CORNER;
        }
    }

    Point at(int v) const {
        const polish::WorkVertex& p = mesh->vertices[v];
        return {p.x, p.y, p.z};
    }
};

TEST_F(PolishLineRelocation, RidgeVertexSlidesBackUnlessHeld) {
    struct Case {
        const char* name;
        double shift;
        std::uint8_t vertex_flags;  // added to the pushed vertex
        std::uint8_t edge_flags;    // added to its two ridge edges
        bool smoothing;
        bool moves;
    };
    const Case cases[] = {
        {"evenly spaced", 0.0, 0, 0, true, false},
        {"pushed", 0.35, 0, 0, true, true},
        {"pushed corner", 0.35, polish::VERTEX_CORNER, 0, true, false},
        {"pushed required vertex", 0.35, polish::FLAG_REQUIRED, 0, true, false},
        {"pushed between required edges", 0.35, 0, polish::FLAG_REQUIRED, true, false},
        {"pushed, smoothing off", 0.35, 0, 0, false, false},
    };
    const int p = id(3, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        roof(3, c.shift);
        mesh->vertices[p].flags |= c.vertex_flags;
        flag_edge(id(2, 0), p, c.edge_flags);
        flag_edge(p, id(4, 0), c.edge_flags);
        if (!c.smoothing) mesh->option_bits &= ~polish::OPT_POINT_SMOOTHING;
        std::vector<Point> before;
        for (int v = 1; v <= mesh->vertex_count; ++v) before.push_back(at(v));

        const int moved = polish::opticu(mesh);
        EXPECT_EQ(topology_check(mesh), "");
        EXPECT_EQ(polish::routine_depth, 0);
        const Point q = at(p);
        EXPECT_EQ(q[1], 0.0);
        EXPECT_EQ(q[2], 0.0);
        if (c.moves) {
            EXPECT_GE(moved, 1);
            EXPECT_LT(std::fabs(q[0] - 3 * H), 0.8 * c.shift * H);
        } else {
            EXPECT_EQ(q, before[p - 1]);
        }
        if (c.shift == 0.0 || !c.smoothing) {
            EXPECT_EQ(moved, 0);
            for (int v = 1; v <= mesh->vertex_count; ++v) EXPECT_EQ(at(v), before[v - 1]) << v;
        }
        // Every vertex stays on its line: the ridge and the rim keep their y and z.
        for (int v = 1; v <= mesh->vertex_count; ++v) {
            EXPECT_EQ(at(v)[1], before[v - 1][1]) << v;
            EXPECT_EQ(at(v)[2], before[v - 1][2]) << v;
        }
    }
}

TEST_F(PolishLineRelocation, MoveKeepsTheWorstTriangleImproving) {
    // Pushed almost onto its neighbour, the vertex may only move where every triangle round
    // it ends better than the worst of those it was seen from.
    roof(3, 0.45);
    double worst_before = 1.0;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        worst_before = std::min(worst_before, mesh->triangles[t].quality);
    }
    ASSERT_GE(polish::opticu(mesh), 1);
    double worst_after = 1.0;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        worst_after = std::min(worst_after, mesh->triangles[t].quality);
    }
    EXPECT_GT(worst_after, 1.01 * worst_before);
}

}  // namespace
}  // namespace polish_test
