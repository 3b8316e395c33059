// Edge analyses and splitters; topology checked after every operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/EdgeHash.h"
#include "engine/EngineOptions.h"
#include "engine/SplitPasses.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "lattix-polish/engine/TopologyCheck.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

using polish::split_state;

class PolishSplitPasses : public EngineMeshTest {
protected:
    void SetUp() override {
        EngineMeshTest::SetUp();
        saved_state = split_state;
        split_state = polish::SplitPassState{};
    }
    void TearDown() override {
        split_state = saved_state;
        EngineMeshTest::TearDown();
    }
    void prepare(const std::vector<Point>& points, const std::vector<Triangle>& triangles,
                 double size) {
        build(points, triangles);
        corner_normals_from_triangles();
        mesh->dimension = 3;
        mesh->option_bits &= ~polish::OPT_MAPPING;
        for (int v = 1; v <= mesh->vertex_count; ++v) mesh->vertices[v].size = size;
        ASSERT_EQ(topology_check(mesh), "");
    }
    // Unit square cut along its diagonal (2, 3).
    void square(double size) {
        prepare({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{1, 2, 3}, {3, 2, 4}}, size);
    }
    int live_triangles() const {
        int n = 0;
        for (int t = 1; t <= mesh->triangle_count; ++t) n += mesh->triangles[t].v[0] > 0;
        return n;
    }
    // Every vertex not deleted is a corner of some live triangle.
    void expect_no_orphan_vertex() const {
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
    polish::SplitPassState saved_state;
};

TEST_F(PolishSplitPasses, EdgeOfSizeMapLengthOneAndAHalfIsSplitOnce) {
    // The diagonal measures sqrt2 / h = 1.5; the sides 1 / h = 1.06 stay.
    square(std::sqrt(2.0) / 1.5);
    int status = -9;
    EXPECT_EQ(polish::analar(mesh, 0.5, &status), 1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(mesh->vertex_count, 5);
    EXPECT_EQ(topology_check(mesh), "");
    // Mean lengths (1.06 + 1.06 + 1.5) / 3 of both triangles are counted.
    EXPECT_EQ(split_state.mean_length_count, 2);
    EXPECT_NEAR(split_state.mean_length_sum, 2 * (2 * 1.5 / std::sqrt(2.0) + 1.5) / 3, 1e-9);

    ASSERT_EQ(polish::cassar(mesh), 1);
    EXPECT_EQ(live_triangles(), 4);
    EXPECT_EQ(topology_check(mesh), "");
    expect_no_orphan_vertex();
    const polish::WorkVertex& m = mesh->vertices[5];
    EXPECT_NEAR(m.x + m.y, 1.0, 1e-12);  // on the diagonal
    EXPECT_NEAR(m.z, 0.0, 1e-12);
    // Every new side is short enough now.
    EXPECT_EQ(polish::analar(mesh, 0.5, &status), 0);
    EXPECT_EQ(polish::cassar(mesh), 1);
    EXPECT_EQ(live_triangles(), 4);
}

TEST_F(PolishSplitPasses, FlatPieceOfACutIsRemoved) {
    // 2 x 2 grid of unit squares; the smaller size at vertex 1 makes its diagonal (1, 5) the
    // only long side. Its new point M, moved onto side (2, 5) next to vertex 5, makes the
    // piece (2, 5, M) a flat needle; the removal that follows the cut collapses its short
    // side, which takes M and the two pieces on that side away.
    const polish::MeshStatistics saved_stats = polish::mesh_stats;
    std::vector<Point> p;
    std::vector<Triangle> t;
    grid_surface(2, 2, 1.0, p, t);
    prepare(p, t, 1.0);
    mesh->vertices[1].size = 0.8;
    polish::mesh_stats.bbox_diagonal = std::sqrt(8.0);
    polish::mesh_stats.flat_count = polish::mesh_stats.bad_count = 0;
    int status = -9;
    ASSERT_EQ(polish::analar(mesh, 0.5, &status), 1);
    polish::WorkVertex& m = mesh->vertices[10];
    m.x = 1.0;
    m.y = 0.99;
    ASSERT_EQ(polish::cassar(mesh), 1);
    EXPECT_EQ(split_state.degenerate_cut, 1);
    EXPECT_EQ(polish::mesh_stats.flat_count, 1);
    for (int k = 1; k <= mesh->triangle_count; ++k) {
        if (mesh->triangles[k].v[0] > 0) {
            EXPECT_GT(mesh->triangles[k].quality, 0.0) << k;
        }
    }
    EXPECT_EQ(live_triangles(), 8);
    EXPECT_TRUE((m.flags | mesh->vertices[5].flags) & polish::VERTEX_DELETED);
    EXPECT_EQ(topology_check(mesh), "");
    expect_no_orphan_vertex();
    polish::mesh_stats = saved_stats;
}

TEST_F(PolishSplitPasses, MetricTwinsSplitTheSameEdge) {
    square(-1.0);
    options->max_size = std::sqrt(2.0) / 1.5;
    ASSERT_EQ(polish::zaldy3(mesh, 3), 1);  // every vertex the isotropic metric of that size
    int status = -9;
    EXPECT_EQ(polish::analar_a(mesh, 0.5, &status), 1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(polish::cassar_a(mesh), 2);  // both triangles cut in two
    EXPECT_EQ(live_triangles(), 4);
    EXPECT_EQ(topology_check(mesh), "");
    expect_no_orphan_vertex();
}

TEST_F(PolishSplitPasses, SizesAboveTheEdgesSplitNothing) {
    square(10.0);
    options->max_size = 100.0;
    int status = -9;
    EXPECT_EQ(polish::analar(mesh, 0.5, &status), 0);
    EXPECT_EQ(polish::analfa(mesh, 0.5, &status), 0);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(polish::cassar(mesh), 1);
    EXPECT_EQ(live_triangles(), 2);
    EXPECT_EQ(mesh->vertex_count, 4);
    EXPECT_EQ(topology_check(mesh), "");
}

TEST_F(PolishSplitPasses, FrozenEdgeIsNeverSplit) {
    square(0.1);  // every side far too long
    flag_edge(2, 3, polish::FLAG_REQUIRED);
    int status = -9;
    const int made = polish::analar(mesh, 0.5, &status);
    EXPECT_EQ(made, 4);  // the four outer sides
    ASSERT_EQ(polish::cassar(mesh), 1);
    EXPECT_EQ(topology_check(mesh), "");
    expect_no_orphan_vertex();
    bool diagonal_kept = false;
    for (int t = 1; t <= mesh->triangle_count; ++t) diagonal_kept |= side_of(t, 2, 3) >= 0;
    EXPECT_TRUE(diagonal_kept);
}

// The longest side is the bound of the analyses: at that ratio they split nothing, just
// under it they split that side. A frozen side does not count, as the analyses never split it;
// a length that is not a number counts as over every ratio, as the analyses split it.
TEST_F(PolishSplitPasses, LongestSideBoundsTheAnalyses) {
    struct Case {
        const char* what;
        bool frozen_diagonal;
        int under_longest;  // vertices made just under the longest side
    };
    for (const Case& c : {Case{"plain", false, 1}, Case{"frozen diagonal", true, 4}}) {
        SCOPED_TRACE(c.what);
        for (const double below : {0.0, 1e-9}) {
            square(0.5);
            if (c.frozen_diagonal) flag_edge(2, 3, polish::FLAG_REQUIRED);
            const double longest = polish::longest_side(mesh, false);
            EXPECT_GT(longest, c.frozen_diagonal ? 1.9 : 2.8);
            split_state.long_edge_ratio = longest * (1.0 - below);
            int status = -9;
            EXPECT_EQ(polish::analar(mesh, 0.5, &status), below > 0 ? c.under_longest : 0);
            EXPECT_EQ(status, 0);
        }
    }
    square(0.5);
    mesh->vertices[2].size = std::nan("");
    EXPECT_TRUE(std::isinf(polish::longest_side(mesh, false)));
}

TEST_F(PolishSplitPasses, ClosureNeverLeavesAVertexWithoutTriangles) {
    // One triangle with legs 2 along x and y; max_size 1 selects it. Vertices 1 and 2 have
    // large sizes, so side (1, 2) is short in the size map and skipped by the selection; the
    // closure then completes the triangle, unless that side is frozen.
    struct Case {
        bool freeze;
        int made, triangles;
    } cases[] = {{false, 3, 4}, {true, 2, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.freeze ? "frozen third side" : "free third side");
        prepare({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{1, 2, 3}}, 10.0);
        mesh->vertices[3].size = -1.0;
        if (k.freeze) flag_edge(1, 2, polish::FLAG_REQUIRED);
        options->max_size = 1.0;
        int status = -9;
        EXPECT_EQ(polish::analfa(mesh, 0.5, &status), k.made);
        EXPECT_EQ(status, 0);
        ASSERT_EQ(polish::cassar(mesh), 1);
        EXPECT_EQ(live_triangles(), k.triangles);
        EXPECT_EQ(topology_check(mesh), "");
        expect_no_orphan_vertex();
    }
}

TEST_F(PolishSplitPasses, RefusedSplitsAreCancelledAndRetriedAtOtherPositions) {
    // Corner normals of a dome over the square: on the curved surface the diagonal's point
    // tilts its sub-triangles away from the corner normals, and a cosine bound of 1 refuses
    // every such split.
    auto dome = [this] {
        square(std::sqrt(2.0) / 1.5);
        mesh->option_bits |= polish::OPT_MAPPING;
        for (int t = 1; t <= mesh->triangle_count; ++t)
            for (int k = 0; k < 3; ++k) {
                const polish::WorkVertex& v = mesh->vertices[mesh->triangles[t].v[k]];
                double n[3] = {v.x - 0.5, v.y - 0.5, 1.0};
                const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                polish::WorkNormal& rec = mesh->normals[mesh->triangles[t].corner_normal[k]];
                for (int c = 0; c < 3; ++c) rec.n[c] = n[c] / len;
            }
    };
    int status = -9;
    dome();
    EXPECT_EQ(polish::analar(mesh, 1.0, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_GE(split_state.split_analysis_count, 1);
    EXPECT_EQ(mesh->vertex_count, 5);
    EXPECT_TRUE(mesh->vertices[5].flags & polish::VERTEX_DELETED);
    ASSERT_EQ(polish::cassar(mesh), 1);
    EXPECT_EQ(live_triangles(), 2);
    EXPECT_EQ(topology_check(mesh), "");

    // analfa tries the diagonal at 0.499, then 1/3, then 2/3, and gives up.
    dome();
    EXPECT_EQ(polish::analfa(mesh, 1.0, &status), 0);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(mesh->vertex_count, 7);
    std::vector<double> xs;
    for (int v = 5; v <= 7; ++v) {
        EXPECT_TRUE(mesh->vertices[v].flags & polish::VERTEX_DELETED);
        xs.push_back(mesh->vertices[v].x);
    }
    std::sort(xs.begin(), xs.end());
    EXPECT_NEAR(xs[0], 1.0 / 3, 0.05);
    EXPECT_NEAR(xs[1], 0.5, 0.05);
    EXPECT_NEAR(xs[2], 2.0 / 3, 0.05);
    ASSERT_EQ(polish::cassar(mesh), 1);
    EXPECT_EQ(live_triangles(), 2);
    EXPECT_EQ(topology_check(mesh), "");
}

TEST_F(PolishSplitPasses, NearlyFullTriangleArrayStopsTheSplitter) {
    square(std::sqrt(2.0) / 1.5);
    int status = -9;
    ASSERT_EQ(polish::analar(mesh, 0.5, &status), 1);
    mesh->triangle_capacity = mesh->triangle_count + 4;
    EXPECT_EQ(polish::cassar(mesh), 0);
    EXPECT_EQ(polish::last_number, 4002);
}

// Room for the whole cut: the isotropic splitter stops once fewer than four free slots are
// left after a triangle, the anisotropic one once fewer than five.
TEST_F(PolishSplitPasses, SplittersKeepTheirMarginOfFreeTriangleSlots) {
    struct Case {
        const char* what;
        bool metric;
        int spare;  // triangle capacity minus the count the whole cut reaches
        int result;
    };
    const Case cases[] = {{"sizes, margin left", false, 4, 1},
                          {"sizes, one slot short", false, 3, 0},
                          {"metric, margin left", true, 5, 2},
                          {"metric, one slot short", true, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int reached = 0;
        for (int run = 0; run < 2; ++run) {
            square(c.metric ? -1.0 : std::sqrt(2.0) / 1.5);
            options->max_size = std::sqrt(2.0) / 1.5;
            if (c.metric) {
                ASSERT_EQ(polish::zaldy3(mesh, 3), 1);
            }
            int status = -9;
            ASSERT_EQ(c.metric ? polish::analar_a(mesh, 0.5, &status)
                               : polish::analar(mesh, 0.5, &status),
                      1);
            polish::last_number = 0;
            if (run == 0) {
                ASSERT_NE(c.metric ? polish::cassar_a(mesh) : polish::cassar(mesh), 0);
                reached = mesh->triangle_count;
                continue;
            }
            mesh->triangle_capacity = reached + c.spare;
            EXPECT_EQ(c.metric ? polish::cassar_a(mesh) : polish::cassar(mesh), c.result);
            EXPECT_EQ(polish::last_number, c.result == 0 ? 4002 : 0);
        }
    }
}

// The isotropic analysis splits an edge longer than the long ratio; the enrichment's splits
// every side of a selected triangle that is not shorter than it.
TEST_F(PolishSplitPasses, EdgeAtExactlyTheLongRatio) {
    struct Case {
        const char* what;
        bool enrichment;
        int points;
    };
    for (const Case& c :
         {Case{"analar: only the diagonal", false, 1}, Case{"analfa: the sides too", true, 5}}) {
        SCOPED_TRACE(c.what);
        square(0.5);  // sides of size-map length 2, the diagonal 2 sqrt 2
        split_state.long_edge_ratio = 2.0;
        options->max_size = 0.9;  // only the diagonal is beyond twice its square
        int status = -9;
        EXPECT_EQ(
            c.enrichment ? polish::analfa(mesh, 0.5, &status) : polish::analar(mesh, 0.5, &status),
            c.points);
        EXPECT_EQ(status, 0);
    }
}

TEST_F(PolishSplitPasses, MissingHashEntryIsError502) {
    square(0.1);
    ASSERT_EQ(polish::edge_hash_remove(2, 3), 1);
    int status = -9;
    polish::analar(mesh, 0.5, &status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(polish::last_number, 502);
}

}  // namespace
}  // namespace polish_test
