#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "OverlapFixtures.h"
#include "common/HostViewScope.h"

namespace {

using fixtures::CheckRelations;
using fixtures::MakeSurface;
using fixtures::SurfacePtr;
using namespace overlap_fixtures;

// A 4 x 4 grid of unit squares' corners (node (i, j) is number 4j + i), each square cut along
// its diagonal (i, j)-(i+1, j+1); node (2, 1) moved to (1.5, 1), so the edge (1,1)-(2,1) is
// 0.5 long and inside.
SurfacePtr Grid() {
    std::vector<Vec3f> p;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) p.emplace_back(i, j, 0);
    p[6] = Vec3f(1.5, 1, 0);
    std::vector<fixtures::FaceNodes> f;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const int a = 4 * j + i;
            f.push_back({a, a + 1, a + 5});
            f.push_back({a, a + 5, a + 4});
        }
    SurfacePtr s = MakeSurface(p, f);
    m_DataSurfaceTool.BuildRelationship(true, s.get(), false);
    return s;
}

CEdgeData* EdgeOf(CSurfaceData* s, int a, int b) {
    return m_DataEdgeTool.FindConnectEdge(s->m_VertexArray[size_t(a)], s->m_VertexArray[size_t(b)]);
}

GHashTable* EdgeTable(CSurfaceData* s, const std::vector<CEdgeData*>& edges) {
    GHashTable* t = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (CEdgeData* e : edges) g_hash_table_insert(t, e, s);
    return t;
}

}  // namespace

TEST(MergeCloseEdges, CollapsingAnEdgeRemovesItsTwoFacesAndMergesTheirSideEdges) {
    SurfacePtr s = Grid();
    CVertexData* a = s->m_VertexArray[5];
    CVertexData* b = s->m_VertexArray[6];
    CVertexData* below = s->m_VertexArray[1];
    // Every edge in the table: the collapsed edge and the side edges at a must leave it.
    std::vector<CEdgeData*> all;
    m_DataSurfaceTool.Surface_Edge_Array(s.get(), all);
    GHashTable* table = EdgeTable(s.get(), all);
    COverlapErrorFunction::CollapseEdgeToNode(a, b, s.get(), table);
    s->HastableUpdataVector();

    EXPECT_EQ(s->m_FaceArray.size(), 16u);
    EXPECT_EQ(s->m_VertexArray.size(), 15u);
    EXPECT_EQ(CheckRelations(s.get()), "");
    EXPECT_EQ(g_hash_table_size(table), all.size() - 3);
    // The side edges (1,1)-(1,0) and (2,1)-(1,0) became one edge with both faces.
    int toB = 0;
    for (CEdgeData* e : below->m_EdgeArray)
        if (e->m_Vertex[0] == b || e->m_Vertex[1] == b) {
            ++toB;
            EXPECT_EQ(e->m_FaceArray.size(), 2u);
        }
    EXPECT_EQ(toB, 1);
    std::vector<CEdgeData*> now;
    m_DataSurfaceTool.Surface_Edge_Array(s.get(), now);
    for (CEdgeData* e : now) EXPECT_TRUE(g_hash_table_contains(table, e));
    g_hash_table_destroy(table);
}

TEST(MergeCloseEdges, ACollapseThatWouldFreeWhatItRelinksIsRefusedAndChangesNothing) {
    struct Case {
        const char* name;
        SurfacePtr (*make)();
        int a, b;
    };
    const Case cases[] = {
        {"a side edge on the border", [] { return Grid(); }, 1, 5},
        {"a side edge on the border at the kept node", [] { return Grid(); }, 5, 1},
        {"two faces on the same three nodes", fixtures::DoubleSided, 0, 1},
        {"nodes without an edge", [] { return Grid(); }, 0, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr s = c.make();
        m_DataSurfaceTool.BuildRelationship(true, s.get(), false);
        CVertexData* a = s->m_VertexArray[size_t(c.a)];
        CVertexData* b = s->m_VertexArray[size_t(c.b)];
        s->HastableUpdataVector();
        const auto before = fixtures::Snapshot(s.get());
        HostViewScope host;
        COverlapErrorFunction::CollapseEdgeToNode(a, b, s.get(), nullptr);
        s->HastableUpdataVector();
        EXPECT_TRUE(fixtures::Snapshot(s.get()) == before);
        EXPECT_EQ(CheckRelations(s.get()), "");
    }
}

TEST(MergeCloseEdges, AnEdgeOfExactlyTheMergeDistanceIsMergedAndALongerOneIsNot) {
    for (const double distance : {0.5, 0.5 - 1e-9}) {
        SCOPED_TRACE(distance);
        SurfacePtr s = Grid();
        CArray<CSurfaceData*> surfaces = Related({s.get()});
        GHashTable* table = EdgeTable(s.get(), {EdgeOf(s.get(), 5, 6)});
        COverlapErrorFunction::OverlapFunction_MergeCloseEdge(surfaces, table, distance, nullptr,
                                                              false);
        EXPECT_EQ(s->m_FaceArray.size(), distance == 0.5 ? 16u : 18u);
        EXPECT_EQ(CheckRelations(s.get()), "");
        g_hash_table_destroy(table);
    }
}

TEST(MergeCloseEdges, AnEdgeThatAnEarlierCollapseRemovedIsSkipped) {
    // The short edge goes first and takes its side edge at the removed end (towards node 1)
    // with it; that edge is short enough to be merged too if it were still there.
    SurfacePtr s = Grid();
    CArray<CSurfaceData*> surfaces = Related({s.get()});
    CEdgeData* e = EdgeOf(s.get(), 5, 6);
    CEdgeData* side = m_DataEdgeTool.FindConnectEdge(e->m_Vertex[0], s->m_VertexArray[1]);
    GHashTable* table = EdgeTable(s.get(), {e, side});
    COverlapErrorFunction::OverlapFunction_MergeCloseEdge(surfaces, table, 1.2, nullptr, false);
    EXPECT_EQ(s->m_FaceArray.size(), 16u);
    EXPECT_EQ(g_hash_table_size(table), 0u);
    EXPECT_EQ(CheckRelations(s.get()), "");
    g_hash_table_destroy(table);
}

TEST(MergeCloseEdges, NodeWiseMergingRecordsItsStepsAndEndsOnARefusedAttempt) {
    // Triangles merge; a quadrangle around a node refuses the replacement, and the pass
    // still ends.
    struct Case {
        const char* name;
        bool quads;
    };
    for (const Case& c : {Case{"triangles", false}, Case{"quadrangles", true}}) {
        SCOPED_TRACE(c.name);
        SurfacePtr s =
            c.quads
                ? MakeSurface({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1.4, 0, 0}, {2, 1, 0}},
                              {{0, 1, 2, 3}, {1, 4, 5, 2}})
                : Grid();
        CArray<CSurfaceData*> surfaces = Related({s.get()});
        CEdgeData* shortEdge = c.quads ? EdgeOf(s.get(), 1, 4) : EdgeOf(s.get(), 5, 6);
        GHashTable* table = EdgeTable(s.get(), {shortEdge});
        const size_t faces = s->m_FaceArray.size();
        HostViewScope host;
        CUndo_CSurfaceData undo;
        COverlapErrorFunction::OverlapFunction_MergeCloseEdge_fix(surfaces, table, 0.5, &host.view,
                                                                  false, &undo, false);
        EXPECT_EQ(s->m_FaceArray.size(), c.quads ? faces : faces - 2);
        EXPECT_EQ(undo.m_StepArray.empty(), c.quads);
        EXPECT_EQ(CheckRelations(s.get()), "");
        EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_START), 0);
        for (CVertexData* v : s->m_VertexArray)
            for (CEdgeData* e : v->m_EdgeArray) EXPECT_NE(e->m_AttachData, -999);
        // The steps take the surface back.
        CArray<CSurfaceData*, CSurfaceData*> list = ForUndo(surfaces);
        undo.UndoNumberSteps(list, int(undo.m_StepArray.size()));
        s->HastableUpdataVector();
        EXPECT_EQ(s->m_FaceArray.size(), faces);
        g_hash_table_destroy(table);
    }
}

// Three nodes 0.2 apart along the border of a strip, both short edges in the table: the first
// merge takes the middle node into the first one, which then leaves the table and the sweep
// moves on, so the third node stays, 0.4 away (within the distance, but no longer paired).
TEST(MergeCloseEdges, NodeWiseMergingMovesOnAfterAMerge) {
    const double xs[5] = {0, 1, 1.2, 1.4, 2.4};
    std::vector<Vec3f> p;
    for (double y : {0.0, 1.0})
        for (double x : xs) p.emplace_back(x, y, 0);
    std::vector<fixtures::FaceNodes> f;
    for (int i = 0; i < 4; ++i) {
        f.push_back({i, i + 1, i + 6});
        f.push_back({i, i + 6, i + 5});
    }
    SurfacePtr s = MakeSurface(p, f);
    CArray<CSurfaceData*> surfaces = Related({s.get()});
    GHashTable* table = EdgeTable(s.get(), {EdgeOf(s.get(), 1, 2), EdgeOf(s.get(), 2, 3)});
    HostViewScope host;
    CUndo_CSurfaceData undo;
    COverlapErrorFunction::OverlapFunction_MergeCloseEdge_fix(surfaces, table, 0.5, &host.view,
                                                              false, &undo, false);
    EXPECT_EQ(CheckRelations(s.get()), "");
    std::vector<double> border;
    for (CVertexData* v : s->m_VertexArray)
        if (v->m_Position.y == 0) border.push_back(v->m_Position.x);
    std::sort(border.begin(), border.end());
    EXPECT_EQ(border, (std::vector<double>{0, 1, 1.4, 2.4}));
    g_hash_table_destroy(table);
}
