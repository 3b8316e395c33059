// Collapse checks and collapses, each collapse followed by the topology checker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/EdgeCollapse.h"
#include "engine/EdgeHash.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "lattix-polish/engine/TopologyCheck.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

class PolishEdgeCollapse : public EngineMeshTest {
protected:
    void SetUp() override {
        EngineMeshTest::SetUp();
        saved_constants = polish::engine_constants;
        saved_stats = polish::mesh_stats;
        options->max_size = 100.0;
        // Collapses on a regular grid halve the worst quality; the phases lower this factor
        // in the same way.
        polish::engine_constants.split_ratio = 0.4;
    }
    void TearDown() override {
        polish::engine_constants = saved_constants;
        polish::mesh_stats = saved_stats;
        EngineMeshTest::TearDown();
    }
    // A flat n x n grid of unit squares with unit sizes; vertex (i, j) is (n + 1) j + i + 1.
    // The middle vertex X = (3, 3) of the 6 x 6 grid is lifted by lift.
    static constexpr int X = 25;
    void flat_grid(int n, double lift = 0.0) {
        std::vector<Point> p;
        std::vector<Triangle> t;
        grid_surface(n, n, 1.0, p, t);
        if (n == 6) p[X - 1][2] = lift;
        build(p, t);
        corner_normals_from_triangles();
        mesh->dimension = 3;
        for (int v = 1; v <= mesh->vertex_count; ++v) mesh->vertices[v].size = 1.0;
    }
    // A triangle holding vertex v, and v's corner there.
    int triangle_at(int v, int* corner) const {
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            for (int k = 0; k < 3; ++k) {
                if (mesh->triangles[t].v[0] > 0 && mesh->triangles[t].v[k] == v) {
                    *corner = k;
                    return t;
                }
            }
        }
        return 0;
    }
    int live_triangles() const {
        int n = 0;
        for (int t = 1; t <= mesh->triangle_count; ++t) n += mesh->triangles[t].v[0] > 0;
        return n;
    }
    bool vertex_has_edges(int v) const {
        for (int w = 1; w <= mesh->vertex_count; ++w) {
            if (w != v && polish::edge_hash_find(v, w)) return true;
        }
        return false;
    }
    polish::EngineConstants saved_constants;
    polish::MeshStatistics saved_stats;
    polish::VertexBall ball;
    polish::CollapseWorkspace ws;
};

// The interior checks, run the same way: x = t.v[i] onto t.v[i+2].
using ClosedCheck = int (*)(polish::WorkMesh*, int, int, polish::VertexBall*,
                            polish::CollapseWorkspace*);
int metric_check(polish::WorkMesh* m, int t, int i, polish::VertexBall* b,
                 polish::CollapseWorkspace* w) {
    return polish::collapse_check_metric(m, t, i, 0.3, b, w);
}
int band_check(polish::WorkMesh* m, int t, int i, polish::VertexBall* b,
               polish::CollapseWorkspace* w) {
    return polish::collapse_check_band(m, t, i, 0.0, 0.96, b, w);
}
struct NamedCheck {
    const char* name;
    ClosedCheck check;
};
const NamedCheck closed_checks[] = {{"metric", metric_check}, {"band", band_check}};

TEST_F(PolishEdgeCollapse, InteriorCollapseRemovesTwoTriangles) {
    for (const NamedCheck& c : closed_checks) {
        SCOPED_TRACE(c.name);
        flat_grid(6);
        const int x = X;  // six triangles round it
        int i = 0;
        const int t = triangle_at(x, &i);
        const int q = mesh->triangles[t].v[(i + 2) % 3];
        const int before = live_triangles();
        ASSERT_EQ(c.check(mesh, t, i, &ball, &ws), 1);
        EXPECT_EQ(ball.count, 6);
        ASSERT_EQ(polish::collapse_vertex(mesh, &ball, &ws), 1);
        EXPECT_EQ(topology_check(mesh), "");
        EXPECT_EQ(live_triangles(), before - 2);
        EXPECT_EQ(mesh->triangles[t].v[0], 0);
        EXPECT_EQ(mesh->triangles[ball.triangle[2]].v[0], 0);
        EXPECT_TRUE(mesh->vertices[x].flags & polish::VERTEX_DELETED);
        EXPECT_FALSE(vertex_has_edges(x));
        for (int k = 3; k <= ball.count; ++k) {
            const polish::WorkTriangle& T = mesh->triangles[ball.triangle[k]];
            EXPECT_EQ(T.v[ball.vertex_index[k]], q);
            EXPECT_EQ(T.quality, ws.quality[k]);
            EXPECT_EQ(polish::edge_hash_find(q, T.v[(ball.vertex_index[k] + 1) % 3]), 1);
        }
    }
}

// The metric loop splits an edge only beyond the long ratio (sqrt 2) times its size, so its
// collapses may leave edges up to that ratio times max_size; the band checks keep max_size.
TEST_F(PolishEdgeCollapse, MetricCollapseMayLengthenEdgesToTheLongRatioOfMaxSize) {
    flat_grid(6);
    int i = 0;
    const int t = triangle_at(X, &i);
    ASSERT_EQ(metric_check(mesh, t, i, &ball, &ws), 1);
    // The longest edge that X's neighbours get to q.
    const polish::WorkVertex& q = mesh->vertices[mesh->triangles[t].v[(i + 2) % 3]];
    double longest = 0.0;
    for (int k = 1; k <= ball.count; ++k) {
        for (int v : mesh->triangles[ball.triangle[k]].v) {
            const polish::WorkVertex& e = mesh->vertices[v];
            longest = std::max(longest, std::hypot(e.x - q.x, e.y - q.y, e.z - q.z));
        }
    }
    ASSERT_GT(longest, 1.9);
    struct Case {
        double over_max_size;  // longest new edge / max_size
        int metric, band;
    };
    const double ratio = std::sqrt(2.0);
    for (const Case& c :
         {Case{0.99, 1, 1}, Case{1.01, 1, 0}, Case{0.99 * ratio, 1, 0}, Case{1.01 * ratio, 0, 0}}) {
        SCOPED_TRACE(c.over_max_size);
        options->max_size = longest / c.over_max_size;
        EXPECT_EQ(metric_check(mesh, t, i, &ball, &ws), c.metric);
        EXPECT_EQ(band_check(mesh, t, i, &ball, &ws), c.band);
    }
}

// The sizes of the metric loop judge every new edge of q: a vertex of x's ring with a tiny
// size refuses the collapse, except the two that q already joins (t's third corner and the
// other deleted triangle's); a tiny size on the ring beyond changes nothing.
TEST_F(PolishEdgeCollapse, MetricCheckJudgesEveryNewEdgeAndNoOther) {
    flat_grid(6);
    int i = 0;
    const int t = triangle_at(X, &i);
    const int q = mesh->triangles[t].v[(i + 2) % 3];
    ASSERT_EQ(metric_check(mesh, t, i, &ball, &ws), 1);
    std::vector<int> ring;
    for (int k = 1; k <= ball.count; ++k)
        for (int v : mesh->triangles[ball.triangle[k]].v)
            if (v != X && v != q && std::find(ring.begin(), ring.end(), v) == ring.end())
                ring.push_back(v);
    ASSERT_EQ(ring.size(), 5u);
    std::vector<int> joined;  // the ring vertices that already share an edge with q
    for (int k : {1, 2})
        for (int v : mesh->triangles[ball.triangle[k]].v)
            if (v != X && v != q) joined.push_back(v);
    for (int v = 1; v <= mesh->vertex_count; ++v) {
        const polish::WorkVertex& p = mesh->vertices[v];  // X is (3, 3)
        if (v == X || v == q || std::hypot(p.x - 3.0, p.y - 3.0) > 2.9) continue;
        const bool in_ring = std::find(ring.begin(), ring.end(), v) != ring.end();
        const bool new_edge = in_ring && std::find(joined.begin(), joined.end(), v) == joined.end();
        SCOPED_TRACE(std::string(in_ring ? (new_edge ? "new edge to " : "edge of q to ")
                                         : "beyond the ring: ") +
                     std::to_string(v));
        flat_grid(6);
        mesh->vertices[v].size = 0.02;
        EXPECT_EQ(metric_check(mesh, t, i, &ball, &ws), new_edge ? 0 : 1);
    }
}

TEST_F(PolishEdgeCollapse, SpecialVerticesStay) {
    struct Case {
        const char* name;
        std::uint8_t x_flags, q_flags;
    };
    const Case cases[] = {
        {"corner", polish::VERTEX_CORNER, polish::VERTEX_CORNER},
        {"required", polish::FLAG_REQUIRED, polish::FLAG_REQUIRED},
        {"onto a lesser vertex", polish::FLAG_RIDGE, 0},
        {"flagged along an unflagged edge", polish::FLAG_REFERENCE, polish::FLAG_REFERENCE}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        flat_grid(6);
        int i = 0;
        const int t = triangle_at(X, &i);
        const int q = mesh->triangles[t].v[(i + 2) % 3];
        mesh->vertices[X].flags = k.x_flags;
        mesh->vertices[q].flags = k.q_flags;
        EXPECT_EQ(metric_check(mesh, t, i, &ball, &ws), 0);
        EXPECT_EQ(band_check(mesh, t, i, &ball, &ws), 0);
        EXPECT_EQ(polish::collapse_check_metric_open(mesh, t, i, (i + 2) % 3, 0.3, &ws), 0);
        EXPECT_EQ(polish::collapse_check_band_open(mesh, t, i, (i + 2) % 3, 1.0, 0.96, &ws), 0);
        EXPECT_EQ(polish::collapse_check_needle(mesh, t, i, (i + 2) % 3, &ws), 0);
        // collapse_degenerate removes t.v[i+2]: name x there.
        EXPECT_EQ(polish::collapse_degenerate(mesh, t, (i + 1) % 3), 0);
        EXPECT_FALSE(mesh->vertices[X].flags & polish::VERTEX_DELETED);
    }
}

// The vertex flags alone decide, where no line or edge rule does: corners and required
// vertices stay, and a vertex moves only onto one whose flag byte is at least its own. Along
// the grid's straight boundary (a ridge) for the open and needle checks; inside, with the side
// opposite the removed vertex required, for the degenerate-triangle collapse.
TEST_F(PolishEdgeCollapse, VertexFlagsDecideAlone) {
    struct Case {
        const char* what;
        std::uint8_t x_flags, q_flags;
        int allowed;
    };
    const Case cases[] = {
        {"equally special", 0, 0, 1},
        {"required", polish::FLAG_REQUIRED, polish::FLAG_REQUIRED, 0},
        {"corner", polish::VERTEX_CORNER, polish::VERTEX_CORNER, 0},
        {"onto a less special vertex", polish::FLAG_REFERENCE, 0, 0},
        {"onto a more special vertex", 0, polish::FLAG_REFERENCE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        flat_grid(6);
        for (int v = 1; v <= mesh->vertex_count; ++v) mesh->vertices[v].size = 2.0;
        // Boundary vertex (3, 0) onto (4, 0).
        const int x = 4, q = 5;
        int t = 0, i = 0, k = 0;
        for (int s = 1; s <= mesh->triangle_count && t == 0; ++s) {
            if (side_of(s, x, q) >= 0) t = s;
        }
        ASSERT_NE(t, 0);
        for (int corner = 0; corner < 3; ++corner) {
            if (mesh->triangles[t].v[corner] == x) i = corner;
            if (mesh->triangles[t].v[corner] == q) k = corner;
        }
        mesh->vertices[x].flags = polish::FLAG_RIDGE | c.x_flags;
        mesh->vertices[q].flags = polish::FLAG_RIDGE | c.q_flags;
        EXPECT_EQ(polish::collapse_check_metric_open(mesh, t, i, k, 0.3, &ws), c.allowed);
        EXPECT_EQ(polish::collapse_check_band_open(mesh, t, i, k, 0.1, 0.96, &ws), c.allowed);
        EXPECT_EQ(polish::collapse_check_needle(mesh, t, i, k, &ws), c.allowed);

        // Inside: collapse_degenerate removes t.v[i'+2] = X onto t.v[i'+1].
        flat_grid(6);
        polish::mesh_stats.min_shape_quality = 0.0;
        int j = 0;
        const int u = triangle_at(X, &j);
        const polish::WorkTriangle& U = mesh->triangles[u];
        const int b = U.v[(j + 2) % 3], a = U.v[(j + 1) % 3];
        flag_edge(a, b, polish::FLAG_REQUIRED);
        mesh->vertices[X].flags = c.x_flags;
        mesh->vertices[b].flags = c.q_flags;
        EXPECT_EQ(polish::collapse_degenerate(mesh, u, (j + 1) % 3), c.allowed);
    }
}

// A required edge is never collapsed, though nothing else keeps its ends apart.
TEST_F(PolishEdgeCollapse, RequiredEdgeStays) {
    for (const NamedCheck& c : closed_checks) {
        for (std::uint8_t bits : {0, int(polish::FLAG_REQUIRED)}) {
            SCOPED_TRACE(std::string(c.name) + (bits ? ", required" : ", plain"));
            flat_grid(6);
            int i = 0;
            const int t = triangle_at(X, &i);
            flag_edge(X, mesh->triangles[t].v[(i + 2) % 3], bits);
            EXPECT_EQ(c.check(mesh, t, i, &ball, &ws), bits ? 0 : 1);
        }
    }
}

// Every vertex of a tetrahedron has three triangles; removing one would repeat the opposite
// face.
TEST_F(PolishEdgeCollapse, ThreeTriangleBallRepeatingAFaceIsRefused) {
    build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
          {{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {3, 1, 4}});
    corner_normals_from_triangles();
    for (int t = 1; t <= 4; ++t) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(metric_check(mesh, t, i, &ball, &ws), 0);
            EXPECT_EQ(polish::collapse_check_band(mesh, t, i, 10.0, -2.0, &ball, &ws), 0);
            EXPECT_EQ(polish::collapse_degenerate(mesh, t, i), 0);
        }
    }
    EXPECT_EQ(topology_check(mesh), "");
}

TEST_F(PolishEdgeCollapse, BoundaryVertexBallIsInconsistentForClosedChecks) {
    flat_grid(2);
    int i = 0;
    const int t = triangle_at(2, &i);  // (1, 0) on the boundary
    polish::message_args.number = 0;
    EXPECT_EQ(metric_check(mesh, t, i, &ball, &ws), 0);
    EXPECT_EQ(polish::message_args.number, 4012);
    EXPECT_EQ(band_check(mesh, t, i, &ball, &ws), 0);
    EXPECT_TRUE(mesh->vertices[2].flags & polish::VERTEX_CORNER);  // never offered again
}

TEST_F(PolishEdgeCollapse, BandBoundsTheDeviation) {
    flat_grid(6, 0.2);  // x above the plane of its neighbours: removing it moves the surface
    int i = 0;
    const int t = triangle_at(X, &i);
    EXPECT_EQ(polish::collapse_check_band(mesh, t, i, 0.0, -2.0, &ball, &ws), 0);
    ASSERT_EQ(polish::collapse_check_band(mesh, t, i, 1.0, -2.0, &ball, &ws), 1);
    double largest = 0.0;
    for (int k = 3; k <= ball.count; ++k) largest = std::max(largest, ws.deviation[k]);
    EXPECT_GT(largest, 0.1);
    EXPECT_LE(largest, 1.0);
    // Accumulated deviation counts against the band too.
    mesh->triangles[ball.triangle[3]].deviation = 0.99;
    EXPECT_EQ(polish::collapse_check_band(mesh, t, i, 1.0, -2.0, &ball, &ws), 0);
}

TEST_F(PolishEdgeCollapse, FailedCollapseChangesNothing) {
    struct Case {
        const char* name;
        int expected;
    };
    for (const Case& c : {Case{"edge of x not hashed", 1015}, Case{"outer link broken", 1014}}) {
        SCOPED_TRACE(c.name);
        flat_grid(6);
        int i = 0;
        const int t = triangle_at(X, &i);
        ASSERT_EQ(metric_check(mesh, t, i, &ball, &ws), 1);
        if (c.expected == 1015) {
            const polish::WorkTriangle& T = mesh->triangles[ball.triangle[4]];
            polish::edge_hash_remove(X, T.v[(ball.vertex_index[4] + 1) % 3]);
        } else {
            // The triangle across t's side opposite x no longer names t.
            const polish::WorkTriangle& T = mesh->triangles[t];
            ASSERT_NE(T.adj[i], 0);
            mesh->triangles[T.adj[i]].adj[T.adj_edge[i]] = T.adj[i];
        }
        std::vector<polish::WorkTriangle> before(mesh->triangles,
                                                 mesh->triangles + mesh->triangle_count + 1);
        const polish::WorkVertex x_before = mesh->vertices[X];
        EXPECT_EQ(polish::collapse_vertex(mesh, &ball, &ws), 0);
        EXPECT_EQ(polish::message_args.number, c.expected);
        EXPECT_EQ(std::memcmp(before.data(), mesh->triangles, before.size() * sizeof(before[0])),
                  0);
        EXPECT_EQ(std::memcmp(&x_before, &mesh->vertices[X], sizeof(x_before)), 0);
    }
}

TEST_F(PolishEdgeCollapse, DegenerateCollapseOnAnInteriorVertex) {
    flat_grid(6);
    polish::mesh_stats.min_shape_quality = 0.0;
    int i = 0;
    const int t = triangle_at(X, &i);  // collapse_degenerate removes t.v[i'+2]: i' = i + 1
    const int before = live_triangles();
    ASSERT_EQ(polish::collapse_degenerate(mesh, t, (i + 1) % 3), 1);
    EXPECT_EQ(topology_check(mesh), "");
    EXPECT_EQ(live_triangles(), before - 2);
    EXPECT_TRUE(mesh->vertices[X].flags & polish::VERTEX_DELETED);
    EXPECT_FALSE(vertex_has_edges(X));
}

// A reference line along the row j = 3 of a 6 x 6 grid: removing a line vertex onto its line
// neighbour is allowed while the line stays straight and refused where it bends.
TEST_F(PolishEdgeCollapse, LineStraightness) {
    flat_grid(6);
    auto id = [](int i, int j) { return 7 * j + i + 1; };
    for (int k = 0; k < 6; ++k) flag_edge(id(k, 3), id(k + 1, 3), polish::FLAG_REFERENCE);
    const int x = id(3, 3), p = id(4, 3);
    int t = 0, i = 0, k = 0;
    for (int s = 1; s <= mesh->triangle_count && t == 0; ++s) {
        const int side = side_of(s, x, p);
        if (side >= 0) {
            t = s;
            for (int c = 0; c < 3; ++c) {
                if (mesh->triangles[s].v[c] == x) i = c;
                if (mesh->triangles[s].v[c] == p) k = c;
            }
        }
    }
    ASSERT_NE(t, 0);
    EXPECT_EQ(polish::ridge_collapse_check(mesh, t, i, k), 1);
    // Bend the line at x's other neighbour: the new line edge (p, r) turns from (r, s).
    mesh->vertices[id(2, 3)].y = 4.0;
    EXPECT_EQ(polish::ridge_collapse_check(mesh, t, i, k), 0);
}

// Boundary vertex (3, 0) of the 6 x 6 grid onto (4, 0): one sector of three triangles, one
// of which vanishes; the two new triangles are numbered 1 and 2.
TEST_F(PolishEdgeCollapse, OpenChecksOnAStraightBoundary) {
    flat_grid(6);
    for (int v = 1; v <= mesh->vertex_count; ++v) mesh->vertices[v].size = 2.0;
    const int x = 4, q = 5;
    int t = 0;
    for (int s = 1; s <= mesh->triangle_count && t == 0; ++s) {
        if (side_of(s, x, q) >= 0) t = s;
    }
    ASSERT_NE(t, 0);
    int i = 0, k = 0;
    for (int c = 0; c < 3; ++c) {
        if (mesh->triangles[t].v[c] == x) i = c;
        if (mesh->triangles[t].v[c] == q) k = c;
    }
    mesh->vertices[x].flags = mesh->vertices[q].flags = polish::FLAG_RIDGE;
    EXPECT_EQ(polish::collapse_check_metric_open(mesh, t, i, k, 0.3, &ws), 1);
    EXPECT_GT(ws.quality[1], 0.2);
    EXPECT_GT(ws.quality[2], 0.2);
    EXPECT_EQ(polish::collapse_check_band_open(mesh, t, i, k, 0.1, 0.96, &ws), 1);
    EXPECT_EQ(polish::collapse_check_needle(mesh, t, i, k, &ws), 1);
    // The longest new inner edge is a diagonal: within the long ratio of max_size for the
    // metric loop, over max_size for the band.
    options->max_size = std::sqrt(2.0) / 1.2;
    EXPECT_EQ(polish::collapse_check_metric_open(mesh, t, i, k, 0.3, &ws), 1);
    EXPECT_EQ(polish::collapse_check_band_open(mesh, t, i, k, 0.1, 0.96, &ws), 0);
    options->max_size = 1.0 / 1.01;  // the diagonal just over sqrt 2 times max_size
    EXPECT_EQ(polish::collapse_check_metric_open(mesh, t, i, k, 0.3, &ws), 0);
    options->max_size = 100.0;
    // Pull x off the line: the boundary would move by 0.5.
    mesh->vertices[x].y = -0.5;
    EXPECT_EQ(polish::collapse_check_band_open(mesh, t, i, k, 0.1, 0.96, &ws), 0);
    EXPECT_EQ(polish::collapse_check_band_open(mesh, t, i, k, 0.6, 0.96, &ws), 1);
    // An interior vertex has a closed ball: the open checks refuse it.
    int j = 0;
    const int u = triangle_at(X, &j);
    polish::message_args.number = 0;
    EXPECT_EQ(polish::collapse_check_metric_open(mesh, u, j, (j + 2) % 3, 0.3, &ws), 0);
    EXPECT_EQ(polish::message_args.number, 4012);
}

// Random collapses on a closed surface keep the topology whole.
TEST_F(PolishEdgeCollapse, RandomCollapseSequenceKeepsTopology) {
    std::vector<Point> p;
    std::vector<Triangle> t;
    torus_surface(16, 10, 3.0, 1.0, p, t);
    build(p, t);
    corner_normals_from_triangles();
    mesh->dimension = 3;
    polish::engine_constants.split_ratio = 0.0;
    std::mt19937 random(11);
    int collapses = 0;
    for (int step = 0; step < 400 && collapses < 40; ++step) {
        const int tri = 1 + static_cast<int>(random() % mesh->triangle_count);
        const int i = static_cast<int>(random() % 3);
        if (mesh->triangles[tri].v[0] <= 0) continue;
        if (polish::collapse_check_band(mesh, tri, i, 10.0, -2.0, &ball, &ws) != 1) continue;
        ASSERT_EQ(polish::collapse_vertex(mesh, &ball, &ws), 1);
        ++collapses;
        ASSERT_EQ(topology_check(mesh), "") << "after collapse " << collapses;
    }
    EXPECT_GT(collapses, 10);
}

}  // namespace
}  // namespace polish_test
