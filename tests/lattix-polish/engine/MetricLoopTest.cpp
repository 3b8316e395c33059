// The metric-driven remeshing loop on small meshes with hand-set sizes; topology checked after
// every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/Decimation.h"
#include "engine/EdgeHash.h"
#include "engine/EngineOptions.h"
#include "engine/MetricAlgebra.h"
#include "engine/MetricLoop.h"
#include "engine/SplitPasses.h"
#include "engine/SurfaceIdentification.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "lattix-polish/engine/TopologyCheck.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

using Counts = std::array<int, 4>;  ///< inserted, removed, swapped, moved

class PolishMetricLoop : public EngineMeshTest {
protected:
    void SetUp() override {
        EngineMeshTest::SetUp();
        saved_split = polish::split_state;
        saved_short = polish::short_edge_ratio;
        saved_constants = polish::engine_constants;
        polish::split_state = polish::SplitPassState{};
        polish::short_edge_ratio = 0.7071;
        options->verbosity = -1;  // one line per round
        options->mode_bits |= polish::MODE_ISOTROPIC;
    }
    void TearDown() override {
        polish::split_state = saved_split;
        polish::short_edge_ratio = saved_short;
        polish::engine_constants = saved_constants;
        EngineMeshTest::TearDown();
    }
    // Flat or closed surface with every size set to size; enrichment on, no mapping.
    void prepare(const std::vector<Point>& points, const std::vector<Triangle>& triangles,
                 double size) {
        build(points, triangles);
        corner_normals_from_triangles();
        mesh->dimension = 3;
        mesh->option_bits = (mesh->option_bits | polish::OPT_ENRICHMENT) & ~polish::OPT_MAPPING;
        for (int v = 1; v <= mesh->vertex_count; ++v) mesh->vertices[v].size = size;
        polish::sident(mesh, polish::SIDENT_TOPOLOGY_ONLY);
        ASSERT_EQ(topology_check(mesh), "");
        log.clear();
    }
    // Two unit squares far apart, each cut along a diagonal: the first one's diagonal measures
    // 1.5 in the size map, the second one's 1.6.
    void two_squares() {
        prepare({{0, 0, 0},
                 {1, 0, 0},
                 {0, 1, 0},
                 {1, 1, 0},
                 {5, 0, 0},
                 {6, 0, 0},
                 {5, 1, 0},
                 {6, 1, 0}},
                {{1, 2, 3}, {3, 2, 4}, {5, 6, 7}, {7, 6, 8}}, 1.0);
        for (int v = 1; v <= 4; ++v) mesh->vertices[v].size = std::sqrt(2.0) / 1.5;
        for (int v = 5; v <= 8; ++v) mesh->vertices[v].size = std::sqrt(2.0) / 1.6;
    }
    // The counts of every round or summary line sent.
    std::vector<Counts> rounds() const {
        std::vector<Counts> out;
        for (const RecordedMessage& m : log.messages) {
            Counts c{};
            if (std::sscanf(m.text.c_str(), "%d INSERTED %d REMOVED %d SWAPPED %d MOVED", &c[0],
                            &c[1], &c[2], &c[3]) == 4) {
                out.push_back(c);
            }
        }
        return out;
    }
    // Share of live triangles whose shape quality (twice the area over the sum of the squared
    // sides) is under 70 % of an equilateral triangle's.
    double poor_share() const {
        int poor = 0, live = 0;
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            const polish::WorkTriangle& T = mesh->triangles[t];
            if (T.v[0] <= 0) continue;
            double p[3][3];
            for (int k = 0; k < 3; ++k) {
                const polish::WorkVertex& v = mesh->vertices[T.v[k]];
                p[k][0] = v.x;
                p[k][1] = v.y;
                p[k][2] = v.z;
            }
            double u[3], w[3], sum = 0.0;
            for (int k = 0; k < 3; ++k) {
                u[k] = p[1][k] - p[0][k];
                w[k] = p[2][k] - p[0][k];
                const double a = p[1][k] - p[0][k], b = p[2][k] - p[1][k], c = p[0][k] - p[2][k];
                sum += a * a + b * b + c * c;
            }
            const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                                 u[0] * w[1] - u[1] * w[0]};
            const double quality = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / sum;
            ++live;
            poor += quality < 0.7 * std::sqrt(3.0) / 6.0;
        }
        return live > 0 ? static_cast<double>(poor) / live : 0.0;
    }
    // Longest side of a live triangle in the size map.
    double longest_side() const {
        double longest = 0.0;
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            const polish::WorkTriangle& T = mesh->triangles[t];
            if (T.v[0] <= 0) continue;
            for (int k = 0; k < 3; ++k) {
                longest =
                    std::max(longest, polish::iso_edge_length(mesh->vertices[T.v[k]],
                                                              mesh->vertices[T.v[(k + 1) % 3]]));
            }
        }
        return longest;
    }
    int live_vertices() const {
        int n = 0;
        for (int v = 1; v <= mesh->vertex_count; ++v)
            n += (mesh->vertices[v].flags & polish::VERTEX_DELETED) == 0;
        return n;
    }
    polish::SplitPassState saved_split;
    double saved_short = 0.0;
    polish::EngineConstants saved_constants;
};

TEST_F(PolishMetricLoop, MeshMatchingItsSizeMapStopsAfterOneRound) {
    // Sides 1 and diagonals sqrt 2 (1.41421 < 1.4143) in the size map: nothing to change.
    std::vector<Point> p;
    std::vector<Triangle> t;
    cube_surface(2, 2.0, p, t);
    prepare(p, t, 1.0);
    const int vertices = mesh->vertex_count, triangles = mesh->triangle_count;
    ASSERT_EQ(polish::grist1(mesh), 1);
    EXPECT_EQ(rounds(), (std::vector<Counts>{{0, 0, 0, 0}}));
    EXPECT_EQ(mesh->vertex_count, vertices);
    EXPECT_EQ(mesh->triangle_count, triangles);
    EXPECT_EQ(live_vertices(), vertices);
    EXPECT_EQ(topology_check(mesh), "");
    // The ratios are back at their entry values, the keep share at its default.
    EXPECT_EQ(polish::split_state.long_edge_ratio, 1.4143);
    EXPECT_EQ(polish::short_edge_ratio, 0.7071);
    EXPECT_EQ(polish::engine_constants.split_ratio, 0.599);
}

TEST_F(PolishMetricLoop, LongEdgesAreSplitOnceFromCoarseToFine) {
    // The first round's finest analysis is at 1.11 times the long ratio (1.57): it splits the
    // 1.6 diagonal only. The second round comes down to the ratio itself and splits the 1.5
    // diagonal; the third finds nothing (its finest analysis is at 1.33 times) and ends.
    // Without enrichment nothing is split and the first round ends the loop; with the vertex
    // array full, splitting waits and the loop ends as soon as a round removes nothing. At
    // verbosity 2 one line sums up the run.
    struct Case {
        const char* name;
        bool enrich;
        int spare_vertices;
        int verbosity;
        std::vector<Counts> lines;
    };
    const Case cases[] = {
        {"enrichment", true, 100, -1, {{1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}}},
        {"summary", true, 100, 2, {{2, 0, 0, 0}}},
        {"no enrichment", false, 100, -1, {{0, 0, 0, 0}}},
        {"vertex array full", true, 3, -1, {{0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        two_squares();
        options->verbosity = static_cast<std::int16_t>(c.verbosity);
        if (!c.enrich) mesh->option_bits &= ~polish::OPT_ENRICHMENT;
        const int capacity = mesh->vertex_capacity;
        mesh->vertex_capacity = std::min(capacity, mesh->vertex_count + c.spare_vertices);
        ASSERT_EQ(polish::grist1(mesh), 1);
        mesh->vertex_capacity = capacity;
        EXPECT_EQ(rounds(), c.lines);
        const int inserted = c.enrich && c.spare_vertices > 4 ? 2 : 0;
        EXPECT_EQ(mesh->vertex_count, 8 + inserted);
        EXPECT_EQ(topology_check(mesh), "");
        // Each diagonal is gone when it was split.
        bool diagonal_1 = false, diagonal_2 = false;
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            if (mesh->triangles[t].v[0] <= 0) continue;
            diagonal_1 |= side_of(t, 2, 3) >= 0;
            diagonal_2 |= side_of(t, 6, 7) >= 0;
        }
        EXPECT_EQ(diagonal_1, inserted == 0);
        EXPECT_EQ(diagonal_2, inserted == 0);
        EXPECT_EQ(polish::split_state.long_edge_ratio, 1.4143);
        EXPECT_EQ(polish::short_edge_ratio, 0.7071);
    }
}

TEST_F(PolishMetricLoop, InconsistentEdgeHashFailsWithTheRatiosRestored) {
    two_squares();
    ASSERT_EQ(polish::edge_hash_remove(6, 7), 1);  // the long diagonal's record
    EXPECT_EQ(polish::grist1(mesh), 0);
    EXPECT_EQ(polish::message_args.number, 502);
    EXPECT_EQ(polish::split_state.long_edge_ratio, 1.4143);
    EXPECT_EQ(polish::short_edge_ratio, 0.7071);
    EXPECT_EQ(mesh->vertex_count, 8);
}

TEST_F(PolishMetricLoop, ThinShapesLeftByTheSplitsAreReshaped) {
    // A 2 x 1 x 0.5 box of twelve triangles with its ridges found, sizes 0.1: the splits copy
    // the thin corners of the twelve triangles, and the size rounds stop before relocation
    // ever runs. The shaping rounds then split, collapse and relocate until few thin or
    // over-long triangles are left; with relocation switched off the size rounds end the loop
    // as before.
    const std::vector<Point> corners = {{0, 0, 0},   {2, 0, 0},   {2, 1, 0},   {0, 1, 0},
                                        {0, 0, 0.5}, {2, 0, 0.5}, {2, 1, 0.5}, {0, 1, 0.5}};
    const std::vector<Triangle> faces = {{1, 3, 2}, {1, 4, 3}, {5, 6, 7}, {5, 7, 8},
                                         {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6},
                                         {3, 4, 8}, {3, 8, 7}, {4, 1, 5}, {4, 5, 8}};
    struct Case {
        const char* name;
        bool relocate;
    };
    for (const Case& c : {Case{"relocation", true}, Case{"no relocation", false}}) {
        SCOPED_TRACE(c.name);
        build(corners, faces);
        corner_normals_from_triangles();
        mesh->dimension = 3;
        mesh->option_bits = (mesh->option_bits | polish::OPT_ENRICHMENT) & ~polish::OPT_MAPPING;
        options->min_size = options->max_size = 0.1;
        for (int v = 1; v <= mesh->vertex_count; ++v) mesh->vertices[v].size = 0.1;
        polish::sident(mesh, polish::SIDENT_ALL_EDGES);
        ASSERT_EQ(topology_check(mesh), "");
        log.clear();
        if (!c.relocate) mesh->option_bits &= ~(polish::OPT_POINT_SMOOTHING | polish::OPT_SWAPS);
        ASSERT_EQ(polish::grist1(mesh), 1);
        EXPECT_EQ(topology_check(mesh), "");
        // The corners stay where they are; the thin shapes are reshaped only by the shaping
        // rounds.
        for (int v = 1; v <= 8; ++v) {
            const polish::WorkVertex& p = mesh->vertices[v];
            EXPECT_EQ(p.flags & polish::VERTEX_DELETED, 0);
            EXPECT_EQ(Point({p.x, p.y, p.z}), corners[static_cast<std::size_t>(v) - 1]);
        }
        if (c.relocate) {
            EXPECT_LE(poor_share(), 0.02);
            // Once the ratio scale is at 2 the size rounds split only sides over twice the
            // long ratio; the shaping rounds split the rest.
            EXPECT_LT(longest_side(), 2.0);
        } else {
            EXPECT_GE(poor_share(), 0.25);
        }
    }
}

}  // namespace
}  // namespace polish_test
