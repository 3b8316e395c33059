// Edge-swap criteria and the swap itself, checked with the topology checker after each swap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/EdgeHash.h"
#include "engine/EdgeSwap.h"
#include "engine/TriangleHeap.h"
#include "engine/TriangleKernels.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "lattix-polish/engine/TopologyCheck.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

class PolishEdgeSwap : public EngineMeshTest {
protected:
    // A flat 3 x 3 grid of unit squares; vertex (i, j) is number 4 j + i + 1. The middle
    // square's diagonal runs from 6 = (1, 1) to 11 = (2, 2); moving 6 to (0.6, 0.6) makes its
    // two triangles a non-Delaunay pair whose outer sides all have neighbours.
    void grid(double corner = 1.0) {
        std::vector<Point> p;
        std::vector<Triangle> t;
        grid_surface(3, 3, 1.0, p, t);
        p[5] = {corner, corner, 0.0};
        build(p, t);
        corner_normals_from_triangles();
        mesh->dimension = 3;
        mesh->option_bits |= polish::OPT_SWAPS;
    }
    // Triangle holding the side (a, b) with third vertex c, and that side; 0 when none.
    int triangle_with(int a, int b, int c, int* side) const {
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            const int s = side_of(t, a, b);
            if (s >= 0 && mesh->triangles[t].v[s] == c) {
                *side = s;
                return t;
            }
        }
        return 0;
    }
    // The middle pair of the grid: t = (6, 7, 11) and its side opposite 7.
    int middle(int* side) const { return triangle_with(6, 11, 7, side); }

    polish::WorkTriangle snapshot[64];
    void save() {
        std::memcpy(snapshot, mesh->triangles,
                    sizeof(polish::WorkTriangle) * (mesh->triangle_count + 1));
    }
    bool unchanged() const {
        return std::memcmp(snapshot, mesh->triangles,
                           sizeof(polish::WorkTriangle) * (mesh->triangle_count + 1)) == 0;
    }
};

using Criterion = int (*)(polish::WorkMesh*, int, int, double*, double*, double*, double*);
int flipa2_wide(polish::WorkMesh* m, int t, int i, double* m1, double* m2, double* q1, double* q2) {
    double hd1 = 0.0, hd2 = 0.0;
    return polish::flipa2(m, t, i, m1, m2, q1, q2, &hd1, &hd2, 1.0, 0.96);
}
struct NamedCriterion {
    const char* name;
    Criterion criterion;
};
const NamedCriterion criteria[] = {
    {"flipa0", polish::flipa0}, {"flipa1", polish::flipa1}, {"flipa2", flipa2_wide}};

TEST_F(PolishEdgeSwap, NonDelaunayPairSwapsUnderEveryCriterion) {
    for (const NamedCriterion& c : criteria) {
        SCOPED_TRACE(c.name);
        grid(0.6);
        for (int v = 1; v <= mesh->vertex_count; ++v) mesh->vertices[v].size = 1.0;
        int i = 0;
        const int t = middle(&i);
        ASSERT_NE(t, 0);
        const int t2 = mesh->triangles[t].adj[i], j = mesh->triangles[t].adj_edge[i];
        mesh->triangles[t].edge_tag[i] = mesh->triangles[t2].edge_tag[j] = 17;
        double m1[3], m2[3], q1 = 0.0, q2 = 0.0;
        ASSERT_EQ(c.criterion(mesh, t, i, m1, m2, &q1, &q2), 1);
        EXPECT_GT(std::min(q1, q2),
                  1.01 * std::min(mesh->triangles[t].quality, mesh->triangles[t2].quality));
        ASSERT_EQ(polish::edge_swap(mesh, t, i, m1, m2, q1, q2, 0.0, 0.0), 1);
        EXPECT_EQ(topology_check(mesh), "");
        // t holds (a, b, d) = (7, 11, 10) in slots i, i+1, i+2; t2 holds (d, c, a) = (10, 6, 7).
        const polish::WorkTriangle& T = mesh->triangles[t];
        const polish::WorkTriangle& U = mesh->triangles[t2];
        EXPECT_EQ(T.v[i], 7);
        EXPECT_EQ(T.v[(i + 1) % 3], 11);
        EXPECT_EQ(T.v[(i + 2) % 3], 10);
        EXPECT_EQ(U.v[j], 10);
        EXPECT_EQ(U.v[(j + 1) % 3], 6);
        EXPECT_EQ(U.v[(j + 2) % 3], 7);
        EXPECT_EQ(T.edge_flags[(i + 1) % 3], 0);
        EXPECT_EQ(T.edge_tag[(i + 1) % 3], 17);
        EXPECT_EQ(U.edge_tag[(j + 1) % 3], 17);
        EXPECT_EQ(T.quality, q1);
        EXPECT_EQ(polish::edge_hash_find(6, 11), 0);
        EXPECT_EQ(polish::edge_hash_find(7, 10), 1);
    }
}

TEST_F(PolishEdgeSwap, DelaunayPairIsKeptByFlipa0) {
    grid(1.0);  // a square: both diagonals equal, no quality gain
    int i = 0;
    const int t = middle(&i);
    double m1[3], m2[3], q1, q2;
    EXPECT_EQ(polish::flipa0(mesh, t, i, m1, m2, &q1, &q2), 0);
    grid(1.3);  // the pair across (6, 11) is now Delaunay
    EXPECT_EQ(polish::flipa0(mesh, middle(&i), i, m1, m2, &q1, &q2), 0);
}

// Four points on a circle: the angles opposite the old diagonal sum to exactly pi and the new
// pair is the better shaped, so Delaunay's test decides alone, and its equality swaps.
TEST_F(PolishEdgeSwap, CocircularPairIsSwappedByFlipa0) {
    // a = (-5, 0) and d = (5, 0) across the old diagonal from b = (-3, -4) to c = (-3, 4).
    build({{-5, 0, 0}, {-3, -4, 0}, {-3, 4, 0}, {5, 0, 0}}, {{1, 2, 3}, {4, 3, 2}});
    corner_normals_from_triangles();
    mesh->dimension = 3;
    mesh->option_bits |= polish::OPT_SWAPS;
    double m1[3], m2[3], q1 = 0.0, q2 = 0.0;
    EXPECT_EQ(polish::flipa0(mesh, 1, 0, m1, m2, &q1, &q2), 1);
    EXPECT_GT(std::min(q1, q2), 1.2 * mesh->triangles[1].quality);
    // d just outside the circle: the angle sum falls short of pi and the edge stays.
    mesh->vertices[4].x = 5.01;
    EXPECT_EQ(polish::flipa0(mesh, 1, 0, m1, m2, &q1, &q2), 0);
}

TEST_F(PolishEdgeSwap, BoundaryFlaggedExistingAndDisabledAreRefused) {
    for (const NamedCriterion& c : criteria) {
        SCOPED_TRACE(c.name);
        grid(0.6);
        double m1[3], m2[3], q1, q2;
        int i = 0;
        // A boundary side and a flagged side: warning 1012.
        const int corner = triangle_with(1, 2, 6, &i);
        ASSERT_NE(corner, 0);
        polish::message_args.number = 0;
        EXPECT_EQ(c.criterion(mesh, corner, i, m1, m2, &q1, &q2), 0);
        EXPECT_EQ(polish::message_args.number, 1012);
        const int t = middle(&i);
        flag_edge(6, 11, polish::FLAG_REFERENCE);
        polish::message_args.number = 0;
        EXPECT_EQ(c.criterion(mesh, t, i, m1, m2, &q1, &q2), 0);
        EXPECT_EQ(polish::message_args.number, 1012);
        flag_edge(6, 11, 0);
        for (int s = 1; s <= mesh->triangle_count; ++s) {
            const int k = side_of(s, 6, 11);
            if (k >= 0) mesh->triangles[s].edge_flags[k] = 0;
        }
        ASSERT_EQ(c.criterion(mesh, t, i, m1, m2, &q1, &q2), 1);
        // The other diagonal already an edge (elsewhere in the mesh): no swap, no message.
        ASSERT_EQ(polish::edge_hash_insert(7, 10), 1);
        polish::message_args.number = 0;
        EXPECT_EQ(c.criterion(mesh, t, i, m1, m2, &q1, &q2), 0);
        EXPECT_EQ(polish::message_args.number, 0);
        polish::edge_hash_remove(7, 10);
        // Swaps switched off.
        mesh->option_bits &= ~polish::OPT_SWAPS;
        EXPECT_EQ(c.criterion(mesh, t, i, m1, m2, &q1, &q2), 0);
        EXPECT_EQ(polish::message_args.number, 0);
    }
}

// The cone test of flipa1 accepts a normal exactly on its bound and refuses one just past it.
TEST_F(PolishEdgeSwap, ConeBoundIsInclusive) {
    grid(0.6);
    for (int v = 1; v <= mesh->vertex_count; ++v) mesh->vertices[v].size = 1.0;
    int i = 0;
    const int t = middle(&i);
    // Tilt a's normal record so that its dot product with the flat new triangles is 0.8.
    polish::WorkNormal& na = mesh->normals[mesh->triangles[t].corner_normal[i]];
    na.n[0] = 0.0;
    na.n[1] = 0.6;
    na.n[2] = 0.8;
    double cone = 0.800001;
    while (cone - 1e-6 > 0.8) cone = std::nextafter(cone, 0.0);
    while (cone - 1e-6 < 0.8) cone = std::nextafter(cone, 1.0);
    ASSERT_EQ(cone - 1e-6, 0.8);
    double m1[3], m2[3], q1, q2;
    // The gap term is zero only when the normal sums are parallel: keep them so by giving
    // c's record the same tilt.
    na.cone = cone;
    polish::WorkNormal& nc = mesh->normals[mesh->triangles[t].corner_normal[(i + 2) % 3]];
    nc = na;
    polish::WorkNormal& nb = mesh->normals[mesh->triangles[t].corner_normal[(i + 1) % 3]];
    const int t2 = mesh->triangles[t].adj[i];
    polish::WorkNormal& nd =
        mesh->normals[mesh->triangles[t2].corner_normal[mesh->triangles[t].adj_edge[i]]];
    nb = na;
    nd = na;
    EXPECT_EQ(polish::flipa1(mesh, t, i, m1, m2, &q1, &q2), 1);
    while (na.cone - 1e-6 <= 0.8) na.cone = std::nextafter(na.cone, 1.0);
    nb.cone = nc.cone = nd.cone = na.cone;
    EXPECT_EQ(polish::flipa1(mesh, t, i, m1, m2, &q1, &q2), 0);
}

// flipa2's band: a flat pair adds no deviation, so band 0 with zero deviations swaps; an
// accumulated deviation past the band refuses.
TEST_F(PolishEdgeSwap, BandBoundIsInclusive) {
    grid(0.6);
    int i = 0;
    const int t = middle(&i);
    double m1[3], m2[3], q1, q2, hd1 = -1.0, hd2 = -1.0;
    EXPECT_EQ(polish::flipa2(mesh, t, i, m1, m2, &q1, &q2, &hd1, &hd2, 0.0, 0.96), 1);
    EXPECT_EQ(hd1, 0.0);
    EXPECT_EQ(hd2, 0.0);
    mesh->triangles[t].deviation = 0.25;
    EXPECT_EQ(polish::flipa2(mesh, t, i, m1, m2, &q1, &q2, &hd1, &hd2, 0.25, 0.96), 1);
    EXPECT_EQ(polish::flipa2(mesh, t, i, m1, m2, &q1, &q2, &hd1, &hd2, 0.2, 0.96), 0);
}

TEST_F(PolishEdgeSwap, RefusedSwapChangesNothing) {
    grid(0.6);
    int i = 0;
    const int t = middle(&i);
    double m1[3], m2[3], q1, q2;
    ASSERT_EQ(polish::flipa0(mesh, t, i, m1, m2, &q1, &q2), 1);
    // (a, d) already an edge: error 1013.
    polish::edge_hash_insert(7, 10);
    save();
    EXPECT_EQ(polish::edge_swap(mesh, t, i, m1, m2, q1, q2, 0.0, 0.0), 0);
    EXPECT_EQ(polish::message_args.number, 1013);
    EXPECT_TRUE(unchanged());
    polish::edge_hash_remove(7, 10);
    // An outer neighbour that does not name t2 back: error 1014 before any change.
    const int t2 = mesh->triangles[t].adj[i], j = mesh->triangles[t].adj_edge[i];
    const int outer = mesh->triangles[t2].adj[(j + 1) % 3];
    const int outer_side = mesh->triangles[t2].adj_edge[(j + 1) % 3];
    ASSERT_NE(outer, 0);
    mesh->triangles[outer].adj[outer_side] = outer;
    save();
    EXPECT_EQ(polish::edge_swap(mesh, t, i, m1, m2, q1, q2, 0.0, 0.0), 0);
    EXPECT_EQ(polish::message_args.number, 1014);
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(polish::edge_hash_find(6, 11), 1);
    EXPECT_EQ(polish::edge_hash_find(7, 10), 0);
}

// An outer side on a non-manifold edge: the cycle round that edge is followed and kept whole.
TEST_F(PolishEdgeSwap, NonManifoldOuterEdgeKeepsItsCycle) {
    // The pair (1, 2, 3), (3, 2, 4) on the diagonal (2, 3); two fins on the edge (3, 1).
    build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1.2, 1.2, 0}, {0, 0.5, 1}, {0, 0.5, -1}},
          {{1, 2, 3}, {3, 2, 4}, {3, 1, 5}, {1, 3, 6}});
    corner_normals_from_triangles();
    int i = side_of(1, 2, 3);
    ASSERT_NE(mesh->triangles[1].edge_flags[side_of(1, 3, 1)] & polish::FLAG_NON_MANIFOLD, 0);
    double m1[3], m2[3], q1, q2;
    const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0}, d[3] = {1.2, 1.2, 0};
    polish::triangle_normal_quality(a, b, d, &q1, m1);
    polish::triangle_normal_quality(a, d, c, &q2, m2);
    ASSERT_EQ(polish::edge_swap(mesh, 1, i, m1, m2, q1, q2, 0.0, 0.0), 1);
    EXPECT_EQ(topology_check(mesh), "");
    // The edge (3, 1) now belongs to triangle 2 in the cycle.
    const int s = side_of(2, 3, 1);
    ASSERT_GE(s, 0);
    EXPECT_NE(mesh->triangles[2].edge_flags[s] & polish::FLAG_NON_MANIFOLD, 0);
    EXPECT_EQ(side_of(1, 3, 1), -1);
}

// Deviation increments move the triangles in the heap.
TEST_F(PolishEdgeSwap, HeapFollowsTheDeviations) {
    grid(0.6);
    for (int t = 1; t <= mesh->triangle_count; ++t) mesh->triangles[t].deviation = 0.01 * t;
    ASSERT_EQ(polish::hipini(mesh), 1);
    int i = 0;
    const int t = middle(&i);
    double m1[3], m2[3], q1, q2, hd1, hd2;
    ASSERT_EQ(polish::flipa2(mesh, t, i, m1, m2, &q1, &q2, &hd1, &hd2, 1.0, 0.96), 1);
    ASSERT_EQ(polish::edge_swap(mesh, t, i, m1, m2, q1, q2, 0.5, 0.0), 1);
    const polish::TriangleHeap& h = polish::triangle_heap;
    for (int p = 1; p <= h.size; ++p) {
        EXPECT_EQ(mesh->triangles[h.entries[p]].list_entry, p);
        if (p > 1) {
            EXPECT_LE(mesh->triangles[h.entries[p / 2]].deviation,
                      mesh->triangles[h.entries[p]].deviation);
        }
    }
    polish::triangle_heap_release();
}

// Random swaps of every swappable side on a torus keep the topology whole.
TEST_F(PolishEdgeSwap, RandomSwapSequenceKeepsTopology) {
    std::vector<Point> p;
    std::vector<Triangle> t;
    torus_surface(8, 6, 3.0, 1.0, p, t);
    build(p, t);
    corner_normals_from_triangles();
    std::mt19937 random(7);
    int swaps = 0;
    for (int step = 0; step < 300; ++step) {
        const int tri = 1 + static_cast<int>(random() % mesh->triangle_count);
        const int i = static_cast<int>(random() % 3);
        const polish::WorkTriangle& T = mesh->triangles[tri];
        const int t2 = T.adj[i];
        if (t2 == 0 || T.edge_flags[i] != 0) continue;
        const int d = mesh->triangles[t2].v[T.adj_edge[i]];
        if (polish::edge_hash_find(T.v[i], d)) continue;
        double m1[3] = {0, 0, 1}, m2[3] = {0, 0, 1};
        ASSERT_EQ(polish::edge_swap(mesh, tri, i, m1, m2, 0.1, 0.1, 0.0, 0.0), 1);
        ++swaps;
        ASSERT_EQ(topology_check(mesh), "") << "after swap " << swaps;
    }
    EXPECT_GT(swaps, 100);
}

TEST_F(PolishEdgeSwap, TraceForTheDebugElement) {
    grid(0.6);
    int i = 0;
    const int t = middle(&i);
    options->debug_element = t;
    double m1[3], m2[3], q1, q2;
    testing::internal::CaptureStderr();
    EXPECT_EQ(polish::flipa0(mesh, t, i, m1, m2, &q1, &q2), 1);
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text.rfind("edge_swap_criteria.cpp:", 0), 0u);
    EXPECT_NE(text.find("v[1]="), std::string::npos);
    int dd = 0;
    for (std::size_t at = text.find("dd="); at != std::string::npos; at = text.find("dd=", at + 1))
        ++dd;
    EXPECT_EQ(dd, 5);
    options->debug_element = -1;
    testing::internal::CaptureStderr();
    polish::flipa0(mesh, t, i, m1, m2, &q1, &q2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace polish_test
