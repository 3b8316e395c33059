// The edge hash, triangle adjacency through it, and the vertex ball walk.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "api/Session.h"
#include "engine/EdgeHash.h"
#include "engine/WorkMesh.h"
#include "lattix-polish/PolishFixtures.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

class PolishEdgeHash : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        mesh = polish::current_session->params->work_mesh;
        ASSERT_EQ(polish::zaldy1(12, 10, 36, -1, mesh, 2), 1);
        ASSERT_EQ(polish::zaldy2(mesh->vertex_capacity), 1);
        polish::message_args = polish::MessageArgs{};
        polish::ball_stops_at_ridges = 1;
        polish::ball_stops_at_lines = 0;
    }
    // Adds triangle (a, b, c) and enters its three sides; the results of the insertions.
    std::array<int, 3> add(int a, int b, int c) {
        const int t = ++mesh->triangle_count;
        polish::WorkTriangle& tri = mesh->triangles[t];
        tri.v[0] = a;
        tri.v[1] = b;
        tri.v[2] = c;
        std::array<int, 3> result{};
        for (int i = 0; i < 3; ++i) {
            result[i] = polish::edge_hash_insert_adjacent(mesh, tri.v[(i + 1) % 3],
                                                          tri.v[(i + 2) % 3], t, i);
        }
        return result;
    }
    // A fan of n triangles (1, k, k + 1) round vertex 1, closed by (1, n + 1, 2) when asked.
    void fan(int n, bool closed) {
        for (int k = 2; k <= n + (closed ? 0 : 1); ++k) add(1, k, k + 1);
        if (closed) add(1, n + 1, 2);
    }
    polish::WorkMesh* mesh = nullptr;
};

TEST_F(PolishEdgeHash, InsertFindRemove) {
    EXPECT_EQ(polish::edge_hash_find(3, 4), 0);
    EXPECT_EQ(polish::edge_hash_insert(3, 4), 1);
    EXPECT_EQ(polish::edge_hash_insert(4, 3), 1);
    EXPECT_EQ(polish::edge_hash_find(4, 3), 1);
    EXPECT_EQ(polish::edge_hash.records[7].next, 0);  // one entry
    EXPECT_EQ(polish::edge_hash_remove(3, 4), 1);
    EXPECT_EQ(polish::edge_hash_remove(3, 4), 0);
    EXPECT_EQ(polish::edge_hash_find(3, 4), 0);
    EXPECT_EQ(polish::message_args.number, 0);
}

TEST_F(PolishEdgeHash, RemovingTheHeadOfAChainKeepsTheOthersWhole) {
    // Three edges of the sum 7, with the triangle and local side each was entered for.
    ASSERT_EQ(polish::edge_hash_insert_adjacent(mesh, 1, 6, 11, 0), 1);
    ASSERT_EQ(polish::edge_hash_insert_adjacent(mesh, 5, 2, 12, 1), 1);
    ASSERT_EQ(polish::edge_hash_insert_adjacent(mesh, 3, 4, 13, 2), 1);
    const int free_before = polish::edge_hash.hash_free;
    ASSERT_EQ(polish::edge_hash_remove(6, 1), 1);
    EXPECT_EQ(polish::edge_hash_find(1, 6), 0);
    EXPECT_EQ(polish::edge_hash_find(2, 5), 1);
    EXPECT_EQ(polish::edge_hash_find(3, 4), 1);
    // The successor moved into the bucket with its own triangle and side.
    const polish::EdgeHashRecord& head = polish::edge_hash.records[7];
    EXPECT_EQ(head.key, 2);
    EXPECT_EQ(head.triangle, 12);
    EXPECT_EQ(head.local_edge, 1);
    EXPECT_NE(polish::edge_hash.hash_free, free_before);  // its record went back
    ASSERT_EQ(polish::edge_hash_remove(3, 4), 1);         // the tail of the chain
    EXPECT_EQ(polish::edge_hash_find(2, 5), 1);
    EXPECT_EQ(head.next, 0);
}

TEST_F(PolishEdgeHash, KeysOutOfRange) {
    const int beyond = polish::edge_hash.hash_capacity;
    EXPECT_EQ(polish::edge_hash_insert(beyond, 1), 0);
    EXPECT_EQ(polish::message_args.number, 0);  // insert leaves nothing pending
    EXPECT_EQ(polish::edge_hash_find(beyond, 1), 0);
    EXPECT_EQ(polish::message_args.number, 1015);
    EXPECT_EQ(polish::message_args.is_error, 1);
    polish::message_args = polish::MessageArgs{};
    EXPECT_EQ(polish::edge_hash_remove(-5, 2), 0);
    EXPECT_EQ(polish::message_args.number, 1015);
    polish::message_args = polish::MessageArgs{};
    EXPECT_EQ(polish::edge_hash_insert_adjacent(mesh, 2147483647, 2147483647, 1, 0), 0);
    EXPECT_EQ(polish::message_args.number, 1015);
    EXPECT_TRUE(log.with_number(-6007240).empty());  // pending, not sent
}

TEST_F(PolishEdgeHash, TheTableGrowsWhenItsFreeChainRunsOut) {
    const int capacity = polish::edge_hash.hash_capacity;
    std::vector<std::array<int, 2>> entered;
    for (int sum = 3; polish::edge_hash.hash_capacity == capacity; ++sum) {
        for (int a = 1; 2 * a < sum && polish::edge_hash.hash_capacity == capacity; ++a) {
            ASSERT_EQ(polish::edge_hash_insert(a, sum - a), 1);
            entered.push_back({a, sum - a});
        }
    }
    EXPECT_EQ(polish::edge_hash.hash_capacity, capacity / 2 * 3);
    for (const auto& e : entered) ASSERT_EQ(polish::edge_hash_find(e[1], e[0]), 1);
    EXPECT_EQ(polish::edge_hash_insert(1, 2000), 1);
    EXPECT_EQ(polish::edge_hash_find(2000, 1), 1);
}

TEST_F(PolishEdgeHash, ThirdAndFourthTrianglesOnAnEdgeFormOneCycle) {
    EXPECT_EQ(add(1, 2, 3), (std::array<int, 3>{1, 1, 1}));
    EXPECT_EQ(add(2, 1, 4), (std::array<int, 3>{1, 1, 1}));
    EXPECT_EQ(mesh->triangles[1].adj[2], 2);
    EXPECT_EQ(mesh->triangles[1].edge_flags[2], 0);
    // A triangle repeating one on the edge (same opposite vertex) is refused.
    EXPECT_EQ(add(2, 1, 4), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(add(1, 2, 3), (std::array<int, 3>{0, 0, 0}));
    add(1, 2, 5);
    add(2, 1, 6);
    // Edge (1, 2) is side 2 of every one of them: follow the cycle from triangle 1.
    std::set<int> seen;
    int t = 1, side = 2;
    for (int step = 0; step < 4; ++step) {
        const polish::WorkTriangle& tri = mesh->triangles[t];
        EXPECT_EQ(tri.edge_flags[side], polish::FLAG_NON_MANIFOLD) << t;
        seen.insert(t);
        const int next = tri.adj[side];
        side = tri.adj_edge[side];
        t = next;
    }
    EXPECT_EQ(t, 1);
    EXPECT_EQ(seen, (std::set<int>{1, 2, 5, 6}));
}

TEST_F(PolishEdgeHash, BallsOfInteriorBoundaryAndRidgeVertices) {
    fan(6, true);
    polish::VertexBall ball{};
    ASSERT_EQ(polish::collect_vertex_ball(mesh, 1, 0, &ball), 6);
    EXPECT_EQ(ball.closed, 1);
    for (int p = 1; p <= 6; ++p) {
        EXPECT_EQ(ball.triangle[p], p);  // angular order
        EXPECT_EQ(mesh->triangles[ball.triangle[p]].v[ball.vertex_index[p]], 1);
    }
    // From a ring vertex: vertex 3 lies in triangles 1 and 2 only.
    ASSERT_EQ(polish::collect_vertex_ball(mesh, 2, 1, &ball), 2);
    EXPECT_EQ(ball.closed, 0);

    // Ridges along (1, 3) and (1, 6) cut the ball in two: from triangle 1 the forward walk
    // stops at once, the backward one reaches 6 and 5.
    auto flag_edge = [&](int a, int b, std::uint8_t bit) {
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            polish::WorkTriangle& tri = mesh->triangles[t];
            for (int i = 0; i < 3; ++i) {
                const int p = tri.v[(i + 1) % 3], q = tri.v[(i + 2) % 3];
                if ((p == a && q == b) || (p == b && q == a)) tri.edge_flags[i] |= bit;
            }
        }
    };
    flag_edge(1, 3, polish::FLAG_RIDGE);
    flag_edge(1, 6, polish::FLAG_RIDGE);
    ASSERT_EQ(polish::collect_vertex_ball(mesh, 1, 0, &ball), 3);
    EXPECT_EQ(ball.closed, 0);
    EXPECT_EQ(ball.triangle[2], 6);
    EXPECT_EQ(ball.triangle[3], 5);
    // From triangle 3 the forward walk comes first: 4, then backward 2.
    ASSERT_EQ(polish::collect_vertex_ball(mesh, 3, 0, &ball), 3);
    EXPECT_EQ(ball.triangle[2], 4);
    EXPECT_EQ(ball.triangle[3], 2);
    polish::ball_stops_at_ridges = 0;
    ASSERT_EQ(polish::collect_vertex_ball(mesh, 1, 0, &ball), 6);
    EXPECT_EQ(ball.closed, 1);
    // The closing side of the walk from triangle 1 is (1, 2): a ridge there leaves it open.
    flag_edge(1, 2, polish::FLAG_RIDGE);
    ASSERT_EQ(polish::collect_vertex_ball(mesh, 1, 0, &ball), 6);
    EXPECT_EQ(ball.closed, 0);
}

TEST_F(PolishEdgeHash, OpenFanListsForwardThenBackward) {
    fan(5, false);  // triangles 1..5 round vertex 1, boundary sides (1, 2) and (1, 7)
    polish::VertexBall ball{};
    ASSERT_EQ(polish::collect_vertex_ball(mesh, 3, 0, &ball), 5);
    EXPECT_EQ(ball.closed, 0);
    const int expected[] = {0, 3, 4, 5, 2, 1};
    for (int p = 1; p <= 5; ++p) EXPECT_EQ(ball.triangle[p], expected[p]) << p;
}

TEST_F(PolishEdgeHash, BallsHoldAtMost512Triangles) {
    fan(512, true);
    polish::VertexBall ball{};
    EXPECT_EQ(polish::collect_vertex_ball(mesh, 1, 0, &ball), 512);
    EXPECT_EQ(ball.closed, 1);
    mesh->triangle_count = 0;
    ASSERT_EQ(polish::edge_hash_reset(mesh->vertex_capacity), 1);
    for (int t = 1; t <= 513; ++t) mesh->triangles[t] = polish::WorkTriangle{};
    fan(513, true);
    EXPECT_EQ(polish::collect_vertex_ball(mesh, 1, 0, &ball), -1);
}

}  // namespace
}  // namespace polish_test
