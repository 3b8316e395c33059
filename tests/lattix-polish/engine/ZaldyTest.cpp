// Sizing and growth of the working mesh's arrays and of the edge hash.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "api/Session.h"
#include "engine/EdgeHash.h"
#include "engine/EngineOptions.h"
#include "engine/PointerTable.h"
#include "engine/WorkMesh.h"
#include "lattix-polish/PolishFixtures.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

// While non-zero, the heap refuses re-allocations of more bytes than this.
std::size_t refuse_above = 0;

}  // namespace
}  // namespace polish_test

// The test binary's re-allocation takes the place of the shim's for the libraries it loads:
// the shim's, except for blocks that a test declares too large.
extern "C" void* lattix_realloc(void* block, size_t size) {
    if (polish_test::refuse_above != 0 && size > polish_test::refuse_above) return nullptr;
    return std::realloc(block, size == 0 ? 1 : size);
}

namespace polish_test {
namespace {

TEST(PolishCapacities, Table) {
    struct Case {
        const char* what;
        long long T, P, W;
        int budget, level, subdivision;
        bool split, quads;
        polish::Capacities expected;
    };
    const Case cases[] = {
        {"small input, level 2", 12, 10, 36, -1, 2, 2, false, false, {100000, 50000, 75000, 10000}},
        {"budget 100 MB", 12, 10, 36, 100, 2, 2, false, false, {447152, 223576, 335364, 44715}},
        {"budget 100 MB, quadrangles",
         12,
         10,
         36,
         100,
         2,
         2,
         false,
         true,
         {425384, 212692, 446653, 42538}},
        {"budget 100 MB, split edges",
         12,
         10,
         36,
         100,
         2,
         2,
         true,
         false,
         {293718, 440577, 220288, 29371}},
        // Quadrangle output sends a level-0 run to the 1.5 branch, normals times 1.4.
        {"level 0", 12, 10, 36, -1, 0, 2, false, false, {100000, 50000, 75000, 10000}},
        {"level 0, quadrangles", 12, 10, 36, -1, 0, 2, false, true, {100000, 50000, 105000, 10000}},
        {"level 9, large",
         300000,
         160000,
         900000,
         -1,
         9,
         2,
         true,
         false,
         {300000, 480000, 900000, 32000}},
        {"level 2, large",
         300000,
         160000,
         900000,
         -1,
         2,
         2,
         false,
         false,
         {450000, 240000, 1350000, 32000}},
        {"subdivision 3", 1000, 600, 3000, -1, 4, 3, false, false, {100010, 50010, 75010, 10010}},
        {"subdivision 3, large",
         10000,
         6000,
         30000,
         -1,
         4,
         3,
         false,
         false,
         {100010, 72010, 360010, 10010}},
        // The vertex room carries the factor 3 of quadratic elements at level 4 too.
        {"subdivision 3, split edges",
         1000,
         600,
         3000,
         -1,
         4,
         3,
         true,
         false,
         {100010, 150010, 75010, 10010}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        polish::Capacities got{};
        ASSERT_TRUE(polish::plan_capacities(c.T, c.P, c.W, c.budget, c.level, c.subdivision,
                                            c.split, c.quads, got));
        EXPECT_EQ(got.triangles, c.expected.triangles);
        EXPECT_EQ(got.vertices, c.expected.vertices);
        EXPECT_EQ(got.normals, c.expected.normals);
        EXPECT_EQ(got.tangents, c.expected.tangents);
    }
}

TEST(PolishCapacities, SizesBeyondThirtyTwoBitsAreRefused) {
    polish::Capacities got{};
    // L * L * T and (L + 1) * L * P overflow 32 bits with a large subdivision level.
    EXPECT_FALSE(polish::plan_capacities(1000, 600, 3000, -1, 4, 100000, false, false, got));
    EXPECT_FALSE(polish::plan_capacities(1000, 600, 3000, -1, 4, 2000, false, false, got));
    // Refused before any product: these overflow 64 bits.
    EXPECT_FALSE(polish::plan_capacities(1000, 600, 3000, -1, 4, 2000000000, false, false, got));
    EXPECT_FALSE(polish::plan_capacities(INT_MAX, INT_MAX, INT_MAX, -1, 4,
                                         polish::MAX_SUBDIVISION_LEVEL, true, false, got));
    // A budget whose vertex count does not fit.
    EXPECT_FALSE(polish::plan_capacities(12, 10, 36, INT_MAX, 2, 2, false, false, got));
    EXPECT_FALSE(polish::plan_capacities(12, 1000000000, 36, -1, 2, 2, true, false, got));
    EXPECT_TRUE(polish::plan_capacities(12, 10, 36, 1000, 2, 2, false, false, got));
}

class PolishWorkArrays : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        mesh = polish::current_session->params->work_mesh;
        ASSERT_NE(mesh, nullptr);
        polish::message_args = polish::MessageArgs{};
        // A failing routine leaves its name on the process-wide stack.
        while (polish::routine_depth > 0) polish::routine_stack_pop();
    }
    polish::WorkMesh* mesh = nullptr;
};

TEST_F(PolishWorkArrays, SecondSizingKeepsContentsAndInitialisesNewSlots) {
    ASSERT_EQ(polish::zaldy1(12, 10, 36, -1, mesh, 2), 1);
    EXPECT_EQ(mesh->triangle_capacity, 100000);
    EXPECT_EQ(mesh->vertex_capacity, 50000);
    EXPECT_EQ(mesh->normal_capacity, 75000);
    EXPECT_EQ(mesh->tangent_capacity, 10000);
    EXPECT_EQ(mesh->vertex_ready, 10);
    EXPECT_EQ(mesh->vertices[10].size, -1.0);
    EXPECT_EQ(mesh->tangents[10000].t[0], 1.0);
    // New triangle and normal arrays come zeroed rather than written over.
    for (int s : {0, 1, 100000}) {
        EXPECT_EQ(mesh->triangles[s].v[0], 0);
        EXPECT_EQ(mesh->triangles[s].adj[2], 0);
        EXPECT_EQ(mesh->triangles[s].quality, 0.0);
        EXPECT_EQ(mesh->normals[s % 75000].cone, 0.0);
    }
    mesh->vertices[5].x = 2.5;
    mesh->vertices[5].flags = polish::FLAG_REQUIRED;
    mesh->triangles[7].v[0] = 3;
    mesh->normals[3].n[2] = 1.0;
    mesh->tangents[2].t[1] = 1.0;

    ASSERT_EQ(polish::zaldy1(200000, 100000, 600000, -1, mesh, 2), 1);
    EXPECT_EQ(mesh->triangle_capacity, 300000);
    EXPECT_EQ(mesh->vertex_capacity, 150000);
    EXPECT_EQ(mesh->normal_capacity, 900000);
    EXPECT_EQ(mesh->tangent_capacity, 20000);
    EXPECT_EQ(mesh->vertices[5].x, 2.5);
    EXPECT_EQ(mesh->vertices[5].flags, polish::FLAG_REQUIRED);
    EXPECT_EQ(mesh->triangles[7].v[0], 3);
    EXPECT_EQ(mesh->normals[3].n[2], 1.0);
    EXPECT_EQ(mesh->tangents[2].t[1], 1.0);
    // The vertices wanted are ready; the slots above wait until they are taken.
    EXPECT_EQ(mesh->vertex_ready, 100000);
    EXPECT_EQ(mesh->vertices[100000].size, -1.0);
    EXPECT_EQ(mesh->triangles[300000].v[0], 0);
    EXPECT_EQ(mesh->tangents[20000].t[0], 1.0);
    EXPECT_EQ(polish::routine_depth, 0);
}

TEST_F(PolishWorkArrays, FailedSizingLeavesPendingNoMemory) {
    // A full pointer table refuses every new array.
    const FullPointerTable table;
    ASSERT_TRUE(table.full());
    testing::internal::CaptureStderr();
    EXPECT_EQ(polish::zaldy1(12, 10, 36, -1, mesh, 2), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(polish::message_args.number, 2);
    EXPECT_EQ(polish::message_args.is_error, 1);
    EXPECT_EQ(mesh->triangles, nullptr);
    EXPECT_EQ(mesh->triangle_capacity, 0);
    EXPECT_EQ(mesh->vertex_capacity, 0);
    EXPECT_STREQ(polish::routine_stack[polish::routine_depth], "ZALDY1");
}

// A triangle table that cannot be had shrinks all four capacities to 80 percent and tries
// again while the smaller table still exceeds the input; uniform subdivision tries once.
TEST_F(PolishWorkArrays, RefusedTriangleTableShrinksAndTriesAgain) {
    struct Case {
        const char* what;
        int triangles, level;
        int refused_records;          // triangle records the heap refuses beyond
        polish::Capacities expected;  // all 0 for a failure
    };
    const Case cases[] = {
        {"one step to 80 percent", 200000, 2, 250000, {240000, 40000, 60000, 8000}},
        {"no smaller table exceeds the input", 200000, 2, 200000, {}},
        // 100000, then 80000, refused; 64000 would fit but holds no more than the input.
        {"a table just the input's size is not tried", 64000, 2, 70000, {}},
        {"uniform subdivision tries once", 100000, 4, 350000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        refuse_above = 0;
        ASSERT_EQ(polish::zaldy1(12, 10, 36, -1, mesh, 2), 1);
        mesh->triangles[1].v[0] = 7;  // a stored triangle that must survive a failure
        refuse_above = (c.refused_records + std::size_t{1}) * sizeof(polish::WorkTriangle);
        const int ok = polish::zaldy1(c.triangles, 10, 36, -1, mesh, c.level);
        refuse_above = 0;
        if (c.expected.triangles == 0) {
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(polish::message_args.number, 2);
            EXPECT_EQ(mesh->triangle_capacity, 100000);
            EXPECT_EQ(mesh->triangles[1].v[0], 7);
        } else {
            ASSERT_EQ(ok, 1);
            EXPECT_EQ(mesh->triangle_capacity, c.expected.triangles);
            EXPECT_EQ(mesh->vertex_capacity, c.expected.vertices);
            EXPECT_EQ(mesh->normal_capacity, c.expected.normals);
            EXPECT_EQ(mesh->tangent_capacity, c.expected.tangents);
        }
        while (polish::routine_depth > 0) polish::routine_stack_pop();
        polish::message_args = polish::MessageArgs{};
    }
}

TEST_F(PolishWorkArrays, NormalsTangentsAndMetricsGrow) {
    ASSERT_EQ(polish::zaldy1(12, 10, 36, -1, mesh, 2), 1);
    for (int k = 1; k <= mesh->normal_capacity; ++k) mesh->normals[k].n[0] = k;
    ASSERT_EQ(polish::zaldy3(mesh, 1), 1);
    EXPECT_EQ(mesh->normal_capacity, 97500);
    EXPECT_EQ(mesh->normals[75000].n[0], 75000.0);
    EXPECT_EQ(mesh->normals[75001].n[0], 0.0);
    EXPECT_EQ(mesh->normals[97500].cone, 1.0);

    mesh->tangents[10000].t[0] = 0.5;
    ASSERT_EQ(polish::zaldy3(mesh, 2), 1);
    EXPECT_EQ(mesh->tangent_capacity, 13000);
    EXPECT_EQ(mesh->tangents[10000].t[0], 0.5);
    EXPECT_EQ(mesh->tangents[13000].t[0], 0.0);

    polish::engine_options.max_size = 2.0;
    ASSERT_EQ(polish::zaldy3(mesh, 3), 1);
    ASSERT_NE(mesh->metrics, nullptr);
    // The last slot gets its metric when a vertex takes it.
    mesh->vertex_count = mesh->vertex_capacity - 1;
    ASSERT_EQ(polish::take_vertex_slot(mesh), mesh->vertex_capacity);
    for (int s : {0, 1, mesh->vertex_capacity}) {
        const polish::WorkMetric& m = mesh->metrics[s];
        EXPECT_EQ(m.k1, -1.0);
        EXPECT_EQ(m.k2, -1.0);
        EXPECT_EQ(m.m[0], 0.25);
        EXPECT_EQ(m.m[3], 0.25);
        EXPECT_EQ(m.m[5], 0.25);
        EXPECT_EQ(m.m[1] + m.m[2] + m.m[4], 0.0);
    }
    EXPECT_EQ(polish::zaldy3(mesh, 7), 1);
    EXPECT_EQ(polish::routine_depth, 0);
}

// Slots above the vertices wanted are not written when the arrays are made: a slot starts as
// a new vertex takes it, vertex and metric alike, whatever its memory held, and a slot
// taken before keeps what it holds.
TEST_F(PolishWorkArrays, VertexSlotsStartWhenTaken) {
    ASSERT_EQ(polish::zaldy1(12, 10, 36, -1, mesh, 2), 1);
    mesh->vertex_count = 10;
    polish::engine_options.max_size = 0.5;
    ASSERT_EQ(polish::zaldy3(mesh, 3), 1);
    EXPECT_EQ(mesh->metrics[10].m[0], 4.0);
    for (int s : {11, 12, 13}) {
        std::memset(&mesh->vertices[s], 0x5a, sizeof(polish::WorkVertex));
        std::memset(&mesh->metrics[s], 0x5a, sizeof(polish::WorkMetric));
    }
    for (int s : {11, 12}) {
        SCOPED_TRACE(s);
        ASSERT_EQ(polish::take_vertex_slot(mesh), s);
        const polish::WorkVertex& v = mesh->vertices[s];
        EXPECT_EQ(v.size, -1.0);
        EXPECT_EQ(v.flags, 0);
        EXPECT_EQ(v.tangent, 0);
        EXPECT_EQ(v.tag, 0);
        const polish::WorkMetric& m = mesh->metrics[s];
        EXPECT_EQ(m.k1, -1.0);
        EXPECT_EQ(m.m[0], 4.0);
        EXPECT_EQ(m.m[5], 4.0);
        EXPECT_EQ(m.m[1] + m.m[2] + m.m[4], 0.0);
    }
    EXPECT_EQ(mesh->vertex_ready, 12);
    // A slot given back and taken again is the taker's to write, as it was before.
    mesh->vertices[12].x = 3.0;
    mesh->vertex_count = 11;
    ASSERT_EQ(polish::take_vertex_slot(mesh), 12);
    EXPECT_EQ(mesh->vertices[12].x, 3.0);
    // Growing the arrays keeps the slots in use and readies only the vertices wanted; the
    // metrics grow with the vertices, so that the last slot has one too.
    ASSERT_EQ(polish::zaldy1(200000, 100000, 600000, -1, mesh, 2), 1);
    ASSERT_EQ(mesh->vertex_capacity, 150000);
    EXPECT_EQ(mesh->vertex_ready, 100000);
    EXPECT_EQ(mesh->vertices[12].x, 3.0);
    EXPECT_EQ(mesh->vertices[100000].size, -1.0);
    EXPECT_EQ(mesh->metrics[100000].m[3], 4.0);
    mesh->vertex_count = mesh->vertex_capacity - 1;
    ASSERT_EQ(polish::take_vertex_slot(mesh), 150000);
    EXPECT_EQ(mesh->metrics[150000].m[3], 4.0);
}

TEST_F(PolishWorkArrays, GrowingABlockTheTableDoesNotKnowFails) {
    ASSERT_EQ(polish::zaldy1(12, 10, 36, -1, mesh, 2), 1);
    polish::WorkNormal* recorded = mesh->normals;
    std::vector<polish::WorkNormal> outside(mesh->normal_capacity + 1);
    mesh->normals = outside.data();
    log.clear();
    EXPECT_EQ(polish::zaldy3(mesh, 1), 0);
    EXPECT_EQ(mesh->normals, outside.data());
    EXPECT_EQ(mesh->normal_capacity, 75000);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].number, -6003000);
    EXPECT_EQ(log.messages[0].text, "NOT ENOUGH MEMORY (NORMALS)\n");
    mesh->normals = recorded;
}

// Overflow records are handed out in order up to the last one, whose taking grows the table;
// the grown table goes on from the record after it. Edges (1, s - 1) head the buckets, each
// further key on a sum takes an overflow record.
TEST_F(PolishWorkArrays, EdgeHashFreeListsEndAtTheLastRecord) {
    ASSERT_EQ(polish::zaldy2(50000), 1);
    polish::EdgeHash& h = polish::edge_hash;
    EXPECT_EQ(h.bucket_count, 100000);
    EXPECT_EQ(h.hash_capacity, 185500);
    EXPECT_EQ(h.hash_free, 100000);

    const auto record_of = [&h](int key, int sum) {
        return int(polish::edge_hash_record(key, sum - key) - h.records);
    };
    // Enters (k, s - k) for k = 1..keys and s = 8, 9, ... until the table grows; the records
    // taken when every sum had its first keys - 1 edges already.
    const auto fill = [&h](int keys, int* last_sum) {
        const int capacity = h.hash_capacity;
        int taken = 0;
        for (int s = 8; h.hash_capacity == capacity && s < 100000; ++s, ++taken) {
            for (int k = 1; k <= keys; ++k) EXPECT_EQ(polish::edge_hash_insert(k, s - k), 1);
            *last_sum = s;
        }
        return taken;
    };
    int last = 0;
    EXPECT_EQ(fill(2, &last), 185500 - 100000 + 1);
    EXPECT_EQ(record_of(2, 8), 100000);
    EXPECT_EQ(record_of(2, last), 185500);
    EXPECT_EQ(h.hash_capacity, 278250);
    EXPECT_EQ(h.hash_free, 185501);

    fill(3, &last);
    EXPECT_EQ(record_of(3, 8), 185501);
    EXPECT_TRUE(record_of(2, last) == 278250 || record_of(3, last) == 278250);
    EXPECT_EQ(h.hash_capacity, 417375);
    for (int sum = 8; sum <= last; sum += 997) {
        for (int key = 1; key <= 3; ++key) EXPECT_EQ(polish::edge_hash_find(sum - key, key), 1);
    }
}

// A reset forgets every edge, also when the buckets of the new size lie where overflow
// records were and the reverse; edges entered afterwards take records from the new first
// overflow record on.
TEST_F(PolishWorkArrays, EdgeHashResetForgetsEveryEdge) {
    ASSERT_EQ(polish::zaldy2(50000), 1);
    polish::EdgeHash& h = polish::edge_hash;
    struct Case {
        int n;          // vertex capacity of the reset
        int first_sum;  // the edges entered: two per sum
        int last_sum;
    };
    const Case cases[] = {{50000, 6, 30000}, {20000, 39000, 39999}, {60000, 100, 119999}};
    std::vector<Case> entered;
    for (const Case& c : cases) {
        ASSERT_EQ(polish::edge_hash_reset(c.n), 1);
        ASSERT_EQ(h.bucket_count, 2 * c.n);
        for (const Case& old : entered) {
            for (int sum = old.first_sum; sum <= old.last_sum; sum += 101) {
                EXPECT_EQ(polish::edge_hash_find(1, sum - 1), 0) << c.n << " " << sum;
                EXPECT_EQ(polish::edge_hash_find(2, sum - 2), 0) << c.n << " " << sum;
            }
        }
        for (int sum = c.first_sum; sum <= c.last_sum; ++sum) {
            ASSERT_EQ(polish::edge_hash_insert_adjacent(mesh, 1, sum - 1, 7, 1), 1);
            ASSERT_EQ(polish::edge_hash_insert(2, sum - 2), 1);
        }
        EXPECT_EQ(polish::edge_hash_record(2, c.first_sum - 2) - h.records, 2 * c.n);
        EXPECT_EQ(polish::edge_hash_record(1, c.first_sum - 1)->triangle, 7);
        for (int sum = c.first_sum; sum <= c.last_sum; sum += 101) {
            EXPECT_EQ(polish::edge_hash_find(sum - 1, 1), 1);
            EXPECT_EQ(polish::edge_hash_find(sum - 2, 2), 1);
        }
        entered.push_back(c);
    }
    // Forgetting the elements keeps the edges.
    polish::edge_hash_clear_elements();
    const Case& last = entered.back();
    for (int sum = last.first_sum; sum <= last.last_sum; sum += 101) {
        EXPECT_EQ(polish::edge_hash_record(1, sum - 1)->triangle, 0);
        EXPECT_EQ(polish::edge_hash_find(sum - 2, 2), 1);
    }
}

}  // namespace
}  // namespace polish_test
