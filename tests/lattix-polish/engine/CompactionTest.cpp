// Garbage collection of the working mesh and the deviation heap.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <vector>

#include "api/EngineSeam.h"
#include "engine/Compaction.h"
#include "engine/PointerTable.h"
#include "engine/TriangleHeap.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "lattix-polish/engine/TopologyCheck.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

using Corners = std::array<Point, 3>;

// Gives each test a fresh strip of 10 vertices and 8 triangles, with helpers to delete from it and
// to judge the result. Compaction renumbers slots, so the helpers compare meshes by corner
// positions through geometry() and check the numbering itself through expect_consistent().
class PolishCompaction : public EngineMeshTest {
protected:
    // A strip of 4 x 1 squares: vertices 1..5 along y = 0, 6..10 along y = 1.
    void SetUp() override {
        EngineMeshTest::SetUp();
        std::vector<Point> points;
        std::vector<Triangle> triangles;
        grid_surface(4, 1, 1.0, points, triangles);
        build(points, triangles);
    }
    // Leaves the mesh as compaction expects to find it: the triangles around the vertex are marked
    // by a zero first corner, their neighbours no longer point at them, and the vertex carries its
    // flag. Deleting vertex 1 this way empties triangle slots 1 and 2.
    void delete_vertex(int v) {
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            polish::WorkTriangle& tri = mesh->triangles[t];
            // The first corner is tested before the search because a deleted slot still holds old
            // numbers in its other two corners.
            if (tri.v[0] <= 0 || std::count(tri.v, tri.v + 3, v) == 0) continue;
            // Detached from its neighbours, as the operators that delete triangles leave them.
            for (int i = 0; i < 3; ++i) {
                // adj_edge[i] is the neighbour's side facing this triangle, so only the link back
                // is cleared. An adj of 0 means that there is no neighbour.
                if (tri.adj[i] != 0) mesh->triangles[tri.adj[i]].adj[tri.adj_edge[i]] = 0;
            }
            tri.v[0] = 0;
        }
        mesh->vertices[v].flags |= polish::VERTEX_DELETED;
    }
    // Installs the input edges in slots 1..n. Slot 0 is unused, hence the n + 1 records. The
    // previous array is not released here, so a test that calls this twice has to free it in
    // between.
    void set_input_edges(const std::vector<std::array<int, 2>>& ends) {
        const auto n = static_cast<std::uint64_t>(ends.size());
        mesh->edges = static_cast<polish::WorkEdge*>(
            polish::M_calloc(n + 1, sizeof(polish::WorkEdge), "edges"));
        for (std::size_t e = 0; e < ends.size(); ++e) {
            // The same tag on each edge lets a test see that it travels with the edge when slots
            // move.
            mesh->edges[e + 1] = polish::WorkEdge{{ends[e][0], ends[e][1]}, 7, 0};
        }
        mesh->edge_count = static_cast<int>(ends.size());
    }
    Point coords(int v) const {
        const polish::WorkVertex& p = mesh->vertices[v];
        return {p.x, p.y, p.z};
    }
    // The live triangles by the positions of their corners, starting from the smallest.
    std::vector<Corners> geometry() const {
        std::vector<Corners> out;
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            const polish::WorkTriangle& tri = mesh->triangles[t];
            if (tri.v[0] <= 0) continue;
            Corners c{coords(tri.v[0]), coords(tri.v[1]), coords(tri.v[2])};
            // Rotated rather than sorted, so the turning direction of the corners is kept and a
            // flipped triangle would compare as different.
            std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
            out.push_back(c);
        }
        // Sorting the list removes the slot order, which compaction is free to change.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Live triangles in 1..count refer to live vertices in 1..vertex_count, and every
    // adjacency is symmetric across the same two vertices.
    void expect_consistent() const {
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            const polish::WorkTriangle& tri = mesh->triangles[t];
            if (tri.v[0] <= 0) continue;
            for (int i = 0; i < 3; ++i) {
                // The range is asserted before the number is used as an index below, so a bad
                // corner ends the check instead of reading outside the vertices.
                ASSERT_GE(tri.v[i], 1);
                ASSERT_LE(tri.v[i], mesh->vertex_count);
                EXPECT_FALSE(mesh->vertices[tri.v[i]].flags & polish::VERTEX_DELETED);
                const int nb = tri.adj[i];
                if (nb == 0) continue;
                const polish::WorkTriangle& other = mesh->triangles[nb];
                const int j = tri.adj_edge[i];
                EXPECT_EQ(other.adj[j], t);
                EXPECT_EQ(other.adj_edge[j], i);
                // Side i lies opposite corner i and runs between corners i + 1 and i + 2. Two
                // triangles turning the same way run along it in opposite directions, so the ends
                // are swapped: for i = 0 and j = 2, other.v[0] is tri.v[2] and other.v[1] is
                // tri.v[1].
                EXPECT_EQ(other.v[(j + 1) % 3], tri.v[(i + 2) % 3]);
                EXPECT_EQ(other.v[(j + 2) % 3], tri.v[(i + 1) % 3]);
            }
        }
    }
    int deleted_triangles() const {
        int n = 0;
        for (int t = 1; t <= mesh->triangle_count; ++t) n += mesh->triangles[t].v[0] <= 0;
        return n;
    }
};

// Compares addresses, so the tests that call moteur_taspoi directly exercise the same function the
// operator table holds.
TEST_F(PolishCompaction, IsTheLinkedOperator) {
    EXPECT_EQ(polish::engine_operators.moteur_taspoi, &polish::moteur_taspoi);
}

// Holes are filled with the last live vertices, lowest hole first. With 3 and 8 deleted, vertex 10
// at (4, 1) goes to slot 3, vertex 9 at (3, 1) goes to slot 8, and the count falls from 10 to 8.
TEST_F(PolishCompaction, DeletedVerticesAreFilledFromTheEnd) {
    struct Case {
        const char* name;
        std::vector<int> deleted;
        int vertex_count;
        int triangle_count;  // slots, deleted ones included
        int deleted_triangles;
        std::map<int, Point> moved;  // new slot -> position
    };
    // Triangle slots are packed only when a vertex moves. Deleting 10 keeps 8 slots with 2 of them
    // deleted; deleting 1 leaves 8 - 2 = 6; deleting 3 and 8 removes four triangles and leaves 4.
    const std::vector<Case> cases = {
        {"nothing deleted", {}, 10, 8, 0, {}},
        // No vertex moves: the triangle slots are left as they are.
        {"last slot", {10}, 9, 8, 2, {}},
        {"first slot", {1}, 9, 6, 0, {{1, {4.0, 1.0, 0.0}}}},
        {"two inner", {3, 8}, 8, 4, 0, {{3, {4.0, 1.0, 0.0}}, {8, {3.0, 1.0, 0.0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp has already built the mesh for the first case; the others need a new one. The
        // address test works because c is a reference into the vector, so it must not become a
        // copy.
        if (&c != &cases.front()) {
            TearDown();
            SetUp();
        }
        const auto before_coords = geometry();
        for (int v : c.deleted) delete_vertex(v);
        // Taken after the deletions and before compaction: renumbering must not change which
        // triangles exist or where they lie.
        const auto expected = geometry();
        ASSERT_EQ(polish::moteur_taspoi(mesh), 1);
        EXPECT_EQ(mesh->vertex_count, c.vertex_count);
        EXPECT_EQ(mesh->triangle_count, c.triangle_count);
        EXPECT_EQ(deleted_triangles(), c.deleted_triangles);
        for (const auto& [slot, p] : c.moved) {
            EXPECT_EQ(coords(slot), p) << "slot " << slot;
        }
        EXPECT_EQ(geometry(), expected);
        expect_consistent();
        if (c.deleted.empty()) {
            EXPECT_EQ(geometry(), before_coords);
            // After compaction ball_triangle holds the new number of the old vertex, not a
            // triangle. When nothing moved, each vertex maps to itself.
            for (int v = 1; v <= 10; ++v) EXPECT_EQ(mesh->vertices[v].ball_triangle, v);
        }
    }
}

TEST_F(PolishCompaction, MovedVertexIsRenumberedInItsTriangles) {
    delete_vertex(1);
    ASSERT_EQ(polish::moteur_taspoi(mesh), 1);
    // Old vertex 10 (4, 1) is now 1: its two triangles (4, 5, 10) and (4, 10, 9) name it.
    int holding = 0;
    // Deleted slots are not skipped: filling slot 1 also packs the triangles, so none should be
    // left in the range.
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        const polish::WorkTriangle& tri = mesh->triangles[t];
        EXPECT_EQ(std::count(tri.v, tri.v + 3, 10), 0);
        holding += static_cast<int>(std::count(tri.v, tri.v + 3, 1));
    }
    EXPECT_EQ(holding, 2);
    // The entry of the vacated slot 10 still tells where its vertex went.
    EXPECT_EQ(mesh->vertices[10].ball_triangle, 1);
}

// An input edge protects its ends, so a flagged vertex that ends one gets its flag cleared. Edges
// whose ends are live are renumbered with their vertices and packed in their old order.
TEST_F(PolishCompaction, InputEdgesKeepTheirVerticesAndAreRenumbered) {
    // Vertex 1 is deleted but ends an input edge: it stays and nothing moves.
    mesh->vertices[1].flags |= polish::VERTEX_DELETED;
    set_input_edges({{1, 2}});
    ASSERT_EQ(polish::moteur_taspoi(mesh), 1);
    EXPECT_EQ(mesh->vertex_count, 10);
    EXPECT_FALSE(mesh->vertices[1].flags & polish::VERTEX_DELETED);
    // Freed here because the next call to set_input_edges stores a new array over this pointer.
    polish::M_free(mesh->edges);
    mesh->edges = nullptr;

    // A discarded edge (an end 0) is dropped; the others follow their vertices.
    delete_vertex(1);
    // Vertex 1 ends none of these edges, so it really goes and vertex 10 takes its slot: (9, 10)
    // becomes (9, 1), the second edge is dropped, and (2, 3) moves up to slot 2.
    set_input_edges({{9, 10}, {0, 4}, {2, 3}});
    ASSERT_EQ(polish::moteur_taspoi(mesh), 1);
    ASSERT_EQ(mesh->edge_count, 2);
    EXPECT_EQ(mesh->edges[1].v[0], 9);
    EXPECT_EQ(mesh->edges[1].v[1], 1);
    EXPECT_EQ(mesh->edges[1].tag, 7);
    EXPECT_EQ(mesh->edges[2].v[0], 2);
    EXPECT_EQ(mesh->edges[2].v[1], 3);
}

TEST_F(PolishCompaction, RefusedEdgeIsError1000) {
    // A second copy of triangle 8 cannot enter the rebuilt adjacency.
    const int copy = ++mesh->triangle_count;
    mesh->triangles[copy] = mesh->triangles[8];
    // Empties triangle slots 1 and 2. Filling from the end puts the copy from slot 9 into 1 and
    // triangle 8 into 2, so the clash is found at face 2.
    delete_vertex(1);
    log.clear();
    EXPECT_EQ(polish::moteur_taspoi(mesh), 0);
    // The copy and triangle 8 (4, 10, 9), now (4, 1, 9), moved into slots 1 and 2.
    EXPECT_EQ(log.texts(-(polish::CATALOGUE_BASE + 5240)), "ERROR ON EDGE (1, 9) OF FACE 2\n");
    EXPECT_EQ(mesh->vertex_count, 9);  // left compacted
    // The routine depth has to return to zero on the failing path as well.
    EXPECT_EQ(polish::routine_depth, 0);
}

// taspoi has to look past vertex_count, since the count may be the number of live vertices while a
// higher slot is in use. The vertex in slot 10 must come down into 1..9, where slot 3 is the free
// one, and the count of 9 is then also the last slot.
TEST_F(PolishCompaction, PhaseCompactionReachesVerticesAboveTheLiveCount) {
    // A decimation pass that counts live vertices leaves vertex_count at 9 while slot 3 is
    // deleted and slot 10 is still in use.
    delete_vertex(3);
    mesh->vertex_count = 9;
    const auto expected = geometry();
    ASSERT_EQ(polish::taspoi(mesh), 1);
    EXPECT_EQ(mesh->vertex_count, 9);
    EXPECT_EQ(geometry(), expected);
    expect_consistent();
    EXPECT_EQ(topology_check(mesh), "");
    EXPECT_EQ(polish::routine_depth, 0);

    // Nothing deleted: nothing changes.
    const auto kept = geometry();
    ASSERT_EQ(polish::taspoi(mesh), 1);
    EXPECT_EQ(mesh->vertex_count, 9);
    EXPECT_EQ(geometry(), kept);
}

// Adds the check of the deviation heap to the strip fixture. The heap stores triangle numbers from
// entry 1 on, smallest deviation at the root, and each triangle keeps its own position in
// list_entry.
class PolishTriangleHeap : public PolishCompaction {
protected:
    void expect_heap() const {
        const polish::TriangleHeap& h = polish::triangle_heap;
        for (int p = 1; p <= h.size; ++p) {
            const int t = h.entries[p];
            // The back link has to follow each move within the heap, because heap_replace is given
            // a triangle and not a position.
            EXPECT_EQ(mesh->triangles[t].list_entry, p);
            if (p > 1) {
                // The parent of entry p is p / 2, so entries 4 and 5 both hang below 2. Equal
                // deviations are allowed.
                EXPECT_LE(mesh->triangles[h.entries[p / 2]].deviation,
                          mesh->triangles[t].deviation);
            }
        }
    }
};

TEST_F(PolishTriangleHeap, RootIsTheSmallestDeviation) {
    // Shortens the mesh to three triangles with deviations 3, 1 and 2. Triangle 2 is taken first,
    // and then triangle 3 with 2.0 comes ahead of triangle 1 with 3.0.
    mesh->triangle_count = 3;
    const double deviations[] = {3.0, 1.0, 2.0};
    for (int t = 1; t <= 3; ++t) mesh->triangles[t].deviation = deviations[t - 1];
    ASSERT_EQ(polish::hipini(mesh), 1);
    EXPECT_EQ(polish::triangle_heap.size, 3);
    EXPECT_EQ(polish::heap_take_root(mesh->triangles), 2);
    EXPECT_EQ(polish::triangle_heap.entries[1], 3);
    expect_heap();
}

// Changes deviations at random and checks the heap after each step, then empties it and expects
// the roots in rising order. The grid of 9 x 7 squares has 126 triangles, of which one is deleted
// and 125 enter the heap.
TEST_F(PolishTriangleHeap, ReplacedTrianglesKeepTheOrderAndRootsComeSorted) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> deviation(0.0, 1.0);
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    grid_surface(9, 7, 1.0, points, triangles);
    build(points, triangles);
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        // Rounding down leaves whole values from 0 to 9 for 126 triangles, so equal deviations are
        // certain to occur.
        mesh->triangles[t].deviation = std::floor(deviation(random) * 10.0);  // ties too
    }
    mesh->triangles[5].v[0] = 0;  // deleted triangles stay out
    ASSERT_EQ(polish::hipini(mesh), 1);
    EXPECT_EQ(polish::triangle_heap.size, mesh->triangle_count - 1);
    expect_heap();
    for (int k = 0; k < 60; ++k) {
        // Picks a heap position and not a triangle number, so the deleted triangle 5 cannot be
        // chosen.
        const int t = 1 + static_cast<int>(random() % polish::triangle_heap.size);
        const int triangle = polish::triangle_heap.entries[t];
        // The new value lies between -1 and 11, past both ends of the first range, so entries move
        // towards the root as well as away from it. It is written before heap_replace, which then
        // restores the order.
        mesh->triangles[triangle].deviation = deviation(random) * 12.0 - 1.0;
        polish::heap_replace(mesh->triangles, triangle);
        expect_heap();
    }
    // Below the smallest possible deviation of -1, so the first root passes the comparison.
    double last = -2.0;
    int taken = 0;
    // An empty heap returns 0, which ends the loop; triangle numbers start at 1, so 0 cannot be a
    // real one.
    while (const int t = polish::heap_take_root(mesh->triangles)) {
        EXPECT_GE(mesh->triangles[t].deviation, last);
        EXPECT_NE(t, 5);
        last = mesh->triangles[t].deviation;
        ++taken;
        expect_heap();
    }
    EXPECT_EQ(taken, mesh->triangle_count - 1);

    // A second build reuses the array.
    const std::int32_t* array = polish::triangle_heap.entries;
    ASSERT_EQ(polish::hipini(mesh), 1);
    EXPECT_EQ(polish::triangle_heap.entries, array);
}

}  // namespace
}  // namespace polish_test
