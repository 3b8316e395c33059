// The edge swap passes over all triangles and over the work list.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "engine/EdgeHash.h"
#include "engine/SwapPasses.h"
#include "engine/TriangleHeap.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "lattix-polish/engine/TopologyCheck.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

using Pass = std::function<int(polish::WorkMesh*)>;

struct NamedPass {
    const char* name;
    Pass run;
    bool uses_list;  // works on the list the caller filled
};

// Every pass, with the arguments its callers give it and thresholds that let every
// triangle of the fixtures be offered.
const NamedPass passes[] = {
    {"optia1", [](polish::WorkMesh* m) { return polish::optia1(m, 1.0); }, false},
    {"optia2", [](polish::WorkMesh* m) { return polish::optia2(m, 1.0, 0.96); }, false},
    {"optia3", [](polish::WorkMesh* m) { return polish::optia3(m, 0, 1.0); }, false},
    {"flipa2 list", [](polish::WorkMesh* m) { return polish::list_swaps_flipa2(m, 1.0, 0.96); },
     true},
    {"flipa0 list", [](polish::WorkMesh* m) { return polish::list_swaps_flipa0(m, 0, 1.0); }, true},
    {"flipa1 list", [](polish::WorkMesh* m) { return polish::list_swaps_flipa1(m, 0); }, true},
};

class PolishSwapPasses : public EngineMeshTest {
protected:
    // A flat 3 x 3 grid of unit squares, vertex (i, j) numbered 4 j + i + 1, boundary sides
    // flagged. Moving vertex 6 = (1, 1) to (0.6, 0.6) makes the middle square's diagonal
    // (6, 11) the wrong one: every criterion wants (7, 10) instead.
    void grid(double corner = 0.6) {
        std::vector<Point> p;
        std::vector<Triangle> t;
        grid_surface(3, 3, 1.0, p, t);
        p[5] = {corner, corner, 0.0};
        build(p, t);
        corner_normals_from_triangles();
        for (int v = 1; v <= mesh->vertex_count; ++v) mesh->vertices[v].size = 1.0;
        mesh->dimension = 3;
        mesh->option_bits |= polish::OPT_SWAPS;
        mesh->work_list_size = 0;
    }
    // Lists every live triangle, as an operator that touched them all would.
    void list_all() {
        for (int t = 1; t <= mesh->triangle_count; ++t) polish::swap_list_push(mesh, t);
    }
    int listed() const {
        int n = 0;
        for (int t = 1; t <= mesh->triangle_capacity; ++t) n += mesh->triangles[t].state != 0;
        return n;
    }
    bool has_edge(int a, int b) const { return polish::edge_hash_find(a, b) == 1; }
};

TEST_F(PolishSwapPasses, WrongDiagonalIsSwappedOnceByEveryPass) {
    for (const NamedPass& pass : passes) {
        SCOPED_TRACE(pass.name);
        grid();
        if (pass.uses_list) list_all();
        EXPECT_EQ(pass.run(mesh), 1);
        EXPECT_EQ(topology_check(mesh), "");
        EXPECT_FALSE(has_edge(6, 11));
        EXPECT_TRUE(has_edge(7, 10));
        // Nothing is left to improve.
        if (pass.uses_list) list_all();
        EXPECT_EQ(pass.run(mesh), 0);
        EXPECT_TRUE(has_edge(7, 10));
    }
}

TEST_F(PolishSwapPasses, FlaggedEdgesAreNeverOffered) {
    const std::uint8_t flags[] = {polish::FLAG_REFERENCE, polish::FLAG_RIDGE, polish::FLAG_REQUIRED,
                                  polish::FLAG_NON_MANIFOLD};
    for (const NamedPass& pass : passes) {
        for (std::uint8_t bits : flags) {
            SCOPED_TRACE(testing::Message() << pass.name << ", flag " << int(bits));
            grid();
            flag_edge(6, 11, bits);
            if (pass.uses_list) list_all();
            polish::message_args.number = 0;
            EXPECT_EQ(pass.run(mesh), 0);
            EXPECT_TRUE(has_edge(6, 11));
            EXPECT_EQ(polish::message_args.number, 0);  // not even asked (no 1012)
        }
    }
}

TEST_F(PolishSwapPasses, NothingToOffer) {
    // No triangle at or below the threshold, or an empty list: no swap, nothing listed.
    grid();
    EXPECT_EQ(polish::optia1(mesh, 0.01), 0);
    EXPECT_EQ(polish::optia3(mesh, 0, 0.01), 0);
    EXPECT_EQ(mesh->work_list_size, 0);
    EXPECT_EQ(listed(), 0);
    for (const NamedPass& pass : passes) {
        if (!pass.uses_list) continue;
        SCOPED_TRACE(pass.name);
        EXPECT_EQ(pass.run(mesh), 0);
    }
    EXPECT_TRUE(has_edge(6, 11));
    // An empty mesh.
    mesh->triangle_count = 0;
    for (const NamedPass& pass : passes) EXPECT_EQ(pass.run(mesh), 0) << pass.name;
}

TEST_F(PolishSwapPasses, ListPassesLeaveTheListConsistent) {
    struct Case {
        const char* name;
        Pass run;
        int left;  // entries (all listed) left for the caller
    };
    const Case cases[] = {
        // Rounds until one swaps nothing: that round pushed nothing.
        {"flipa2 list", [](polish::WorkMesh* m) { return polish::list_swaps_flipa2(m, 1, 0.96); },
         0},
        {"flipa1 list", [](polish::WorkMesh* m) { return polish::list_swaps_flipa1(m, 0); }, 0},
        // One round: the swapped triangle, still below the threshold, waits on the list; its
        // partner was still listed for this round, which then visited it.
        {"flipa0 list", [](polish::WorkMesh* m) { return polish::list_swaps_flipa0(m, 0, 1.0); },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid();
        list_all();
        EXPECT_EQ(c.run(mesh), 1);
        EXPECT_EQ(mesh->work_list_size, c.left);
        EXPECT_EQ(listed(), c.left);
        for (int k = 1; k <= mesh->work_list_size; ++k) {
            EXPECT_EQ(mesh->triangles[mesh->triangles[k].list_entry].state, 1);
        }
    }
}

TEST_F(PolishSwapPasses, FullListDropsPushesAndThePassEnds) {
    grid();
    // Every slot up to the capacity, dead ones too: the list is full.
    for (int t = 1; t <= mesh->triangle_capacity; ++t)
        ASSERT_EQ(polish::swap_list_push(mesh, t), 1);
    EXPECT_EQ(polish::swap_list_push(mesh, 1), 0);  // listed already
    mesh->triangles[1].state = 0;
    EXPECT_EQ(polish::swap_list_push(mesh, 1), 0);  // no room
    EXPECT_EQ(mesh->work_list_size, mesh->triangle_capacity);
    EXPECT_EQ(polish::list_swaps_flipa1(mesh, 0), 1);
    EXPECT_EQ(topology_check(mesh), "");
    EXPECT_EQ(mesh->work_list_size, 0);

    // While the triangle heap keeps its positions in the same fields, nothing is pushed.
    ASSERT_EQ(polish::hipini(mesh), 1);
    EXPECT_EQ(polish::swap_list_push(mesh, 2), 0);
    EXPECT_EQ(polish::optia1(mesh, 1.0), 0);
    polish::triangle_heap_release();
}

TEST_F(PolishSwapPasses, RestrictOffersOnlyEdgesToVertexZero) {
    struct Case {
        const char* name;
        Pass run;
        bool uses_list;
    };
    const Case cases[] = {
        {"optia3", [](polish::WorkMesh* m) { return polish::optia3(m, 1, 1.0); }, false},
        {"flipa0 list", [](polish::WorkMesh* m) { return polish::list_swaps_flipa0(m, 1, 1.0); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid();
        if (c.uses_list) list_all();
        // Both vertices the swap would join (7 and 10) have positive numbers.
        EXPECT_EQ(c.run(mesh), 0);
        EXPECT_TRUE(has_edge(6, 11));
    }
}

TEST_F(PolishSwapPasses, FailedSwapEndsThePass) {
    for (const NamedPass& pass : passes) {
        SCOPED_TRACE(pass.name);
        grid();
        // The outer neighbour across (11, 10) no longer names the middle pair back: the
        // criterion accepts, the swap refuses with error 1014.
        const int t = 1 + [&] {
            for (int s = 1; s <= mesh->triangle_count; ++s) {
                if (side_of(s, 6, 11) >= 0 && side_of(s, 11, 10) >= 0) return s - 1;
            }
            return -1;
        }();
        ASSERT_GT(t, 0);
        const int k = side_of(t, 11, 10);
        const int outer = mesh->triangles[t].adj[k];
        ASSERT_NE(outer, 0);
        mesh->triangles[outer].adj[mesh->triangles[t].adj_edge[k]] = outer;
        if (pass.uses_list) list_all();
        log.clear();
        EXPECT_EQ(pass.run(mesh), 0);
        EXPECT_EQ(log.with_number(-(polish::CATALOGUE_BASE + 7240)).size(), 1u);
        EXPECT_TRUE(has_edge(6, 11));
        EXPECT_EQ(listed(), mesh->work_list_size);  // no entry lost its place with its mark
    }
}

TEST_F(PolishSwapPasses, RandomMeshesKeepTheirTopologyAndTheirFrozenEdges) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    for (const NamedPass& pass : passes) {
        SCOPED_TRACE(pass.name);
        std::vector<Point> p;
        std::vector<Triangle> t;
        grid_surface(8, 8, 1.0, p, t);
        for (int j = 1; j < 8; ++j) {
            for (int i = 1; i < 8; ++i) {
                Point& q = p[static_cast<std::size_t>(j * 9 + i)];
                q[0] += jitter(random);
                q[1] += jitter(random);
            }
        }
        build(p, t);
        corner_normals_from_triangles();
        for (int v = 1; v <= mesh->vertex_count; ++v) mesh->vertices[v].size = 1.0;
        mesh->option_bits |= polish::OPT_SWAPS;
        mesh->work_list_size = 0;
        // A few interior diagonals are frozen.
        std::vector<std::pair<int, int>> frozen;
        for (int s = 1; s <= mesh->triangle_count; s += 7) {
            const polish::WorkTriangle& T = mesh->triangles[s];
            if (T.adj[0] == 0 || T.edge_flags[0] != 0) continue;
            frozen.emplace_back(T.v[1], T.v[2]);
            flag_edge(T.v[1], T.v[2], polish::FLAG_REQUIRED);
        }
        int total = 0;
        for (int round = 0; round < 3; ++round) {
            if (pass.uses_list) list_all();
            total += pass.run(mesh);
            ASSERT_EQ(topology_check(mesh), "") << "round " << round;
        }
        EXPECT_GT(total, 0);
        for (const auto& [a, b] : frozen) EXPECT_TRUE(has_edge(a, b)) << a << "-" << b;
    }
}

}  // namespace
}  // namespace polish_test
