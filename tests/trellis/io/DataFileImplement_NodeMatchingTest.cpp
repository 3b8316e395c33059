#include <dlfcn.h>
#include <gtest/gtest.h>

#include "common/SurfaceFixtures.h"
#include "lumivex/PipeData.h"
#include "trellis/DataFileImplement.h"

namespace {

using fixtures::SurfacePtr;
using SurfaceArray = CArray<CSurfaceData*, CSurfaceData*>;

// A runner line through the points, one segment between each point and the next.
CPipeData Runner(const std::vector<Vec3f>& points) {
    CPipeData pipes;
    for (const Vec3f& p : points) pipes.m_PointArray.Add(p);
    for (int i = 0; i + 1 < static_cast<int>(points.size()); ++i) {
        CPiecePipeData piece;
        piece.m_StartIndex = i;
        piece.m_EndIndex = i + 1;
        pipes.m_PipeArray.Add(piece);
    }
    return pipes;
}

int NumberOf(GHashTable* table, CPipeData& pipes, int point) {
    return GPOINTER_TO_INT(g_hash_table_lookup(table, &pipes.m_PointArray[point]));
}

TEST(NodeMatching, ClosestNodeSkipsPendingObjectsAndKeepsFirstOfTies) {
    CDataFileImplement tool;
    SurfacePtr a = fixtures::TwoTriangles();
    SurfacePtr b = fixtures::TwoTriangles();
    b->m_State = CSurfaceData::kCadNotMeshed;
    SurfaceArray all;
    all.Add(b.get());
    all.Add(nullptr);
    all.Add(a.get());
    all.Add(a.get());
    double distance = 0.0;
    EXPECT_EQ(tool.GetCloseNodeFormMesh_DataProject(all, Vec3f(0.9, 0.1, 0.0), distance),
              a->m_VertexArray[1]);
    EXPECT_NEAR(distance, 0.02, 1e-12);
    EXPECT_EQ(tool.GetCloseNodeFormMesh_DataProject(b.get(), Vec3f(0, 0, 0), distance), nullptr);
    CSurfaceData empty;
    EXPECT_EQ(tool.GetCloseNodeFormMesh_DataProject(&empty, Vec3f(0, 0, 0), distance), nullptr);
    EXPECT_EQ(tool.GetCloseNodeFormMesh_DataProject(nullptr, Vec3f(0, 0, 0), distance), nullptr);
}

TEST(NodeMatching, GatesMatchNodesWithinOneMillionth) {
    CDataFileImplement tool;
    SurfaceArray none;
    EXPECT_EQ(tool.GateCorrespondNode(none), nullptr);

    SurfacePtr a = fixtures::TwoTriangles();
    SurfaceArray all;
    all.Add(a.get());
    struct Case {
        double offset;
        bool active;
        bool matched;
    } cases[] = {{2e-7, true, true}, {2e-6, true, false}, {2e-5, true, false}, {0.0, false, false}};
    for (const Case& c : cases) {
        a->m_GateArray.RemoveAll();
        CSurfaceGateData gate;
        gate.m_GatePoint = Vec3f(1.0 + c.offset, 1.0, 0.0);
        gate.m_bActive = c.active ? 1 : 0;
        a->m_GateArray.Add(gate);
        GHashTable* table = tool.GateCorrespondNode(all);
        EXPECT_EQ(table != nullptr, c.matched) << c.offset;
        if (!table) continue;
        EXPECT_EQ(g_hash_table_size(table), 1u);
        EXPECT_EQ(g_hash_table_lookup(table, a->m_VertexArray[3]), &a->m_GateArray[0]);
        g_hash_table_destroy(table);
    }
}

TEST(NodeMatching, RunnerEndsOnPartNodesShareTheirNumbers) {
    CDataFileImplement tool;
    SurfacePtr part = fixtures::TwoTriangles();  // nodes numbered 1..4 in the file
    for (size_t i = 0; i < 4; ++i) part->m_VertexArray[i]->m_AttachData = int64_t(i) + 1;
    SurfaceArray all;
    all.Add(part.get());
    // Both open ends on part nodes: connected 2, inner points B + 1 upwards.
    CPipeData both = Runner({{0, 0, 0}, {5, 5, 5}, {6, 6, 6}, {1, 1, 0}});
    int connected = -1;
    GHashTable* table =
        tool.Check_Runner_Connect_And_Updata_triangle_index_DataProject(all, both, connected);
    EXPECT_EQ(connected, 2);
    const int bothNumbers[] = {1, 5, 6, 4};
    for (int j = 0; j < 4; ++j) EXPECT_EQ(NumberOf(table, both, j), bothNumbers[j]) << j;
    g_hash_table_destroy(table);

    // An end 1e-4 away stays apart; an end on a repeat takes the number of the node it
    // repeats, and repeats do not count among the surface nodes.
    SurfacePtr split = fixtures::MakeSurface(
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1e-9, 0}, {1, 1, 0}}, {{0, 1, 2}, {3, 4, 2}});
    const int64_t numbers[] = {1, 2, 3, 0, 4};
    for (size_t i = 0; i < 5; ++i) split->m_VertexArray[i]->m_AttachData = numbers[i];
    GHashTable* repeats = g_hash_table_new(nullptr, nullptr);
    g_hash_table_insert(repeats, split->m_VertexArray[3], split->m_VertexArray[1]);
    all.SetAt(0, split.get());
    CPipeData line = Runner({{1, 1e-9, 0}, {3, 3, 3}, {0, 1, 1e-4}});
    table = tool.Check_Runner_Connect_And_Updata_triangle_index_DataProject(all, line, connected,
                                                                            repeats);
    EXPECT_EQ(connected, 1);
    const int lineNumbers[] = {2, 5, 6};
    for (int j = 0; j < 3; ++j) EXPECT_EQ(NumberOf(table, line, j), lineNumbers[j]) << j;
    g_hash_table_destroy(table);
    g_hash_table_destroy(repeats);
}

// More threads than processors: every thread's minimum needs a slot of its own. The shortest
// edge lies in the last face, which the last thread runs. The test binary reaches the OpenMP
// runtime the library loaded.
TEST(NodeMatching, RepeatSearchWithMoreThreadsThanProcessors) {
    using SetThreads = void (*)(int);
    using GetInt = int (*)();
    auto setThreads = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    auto maxThreads = reinterpret_cast<GetInt>(dlsym(RTLD_DEFAULT, "omp_get_max_threads"));
    auto procs = reinterpret_cast<GetInt>(dlsym(RTLD_DEFAULT, "omp_get_num_procs"));
    ASSERT_TRUE(setThreads && maxThreads && procs);
    std::vector<Vec3f> points;
    std::vector<fixtures::FaceNodes> faces;
    const int n = 40;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) points.emplace_back(i, j, 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            faces.push_back({a, a + 1, a + n + 2});
            faces.push_back({a, a + n + 2, a + n + 1});
        }
    const int small = static_cast<int>(points.size());  // edges 0.5: merge distance 0.025
    points.insert(points.end(), {{n + 1.0, 0, 0}, {n + 1.5, 0, 0}, {n + 1.0, 0.5, 0}});
    faces.push_back({small, small + 1, small + 2});
    points.emplace_back(n, n, 0.01);  // within 0.025 of the grid's last node
    points.emplace_back(0, 0, 0.03);  // beyond it (within 1/20 of the grid's edges)
    SurfacePtr grid = fixtures::MakeSurface(points, faces);
    const int before = maxThreads();
    setThreads(4 * procs() + 3);
    GHashTable* table = g_hash_table_new(nullptr, nullptr);
    CDataFileImplement().ProcessRepeatNode(grid.get(), table);
    setThreads(before);
    EXPECT_EQ(g_hash_table_size(table), 1u);
    EXPECT_EQ(g_hash_table_lookup(table, grid->m_VertexArray[points.size() - 2]),
              grid->m_VertexArray[static_cast<size_t>(small - 1)]);
    g_hash_table_destroy(table);
}

}  // namespace
