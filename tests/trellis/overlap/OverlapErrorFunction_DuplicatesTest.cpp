#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "OverlapFixtures.h"

namespace {

using fixtures::MakeSurface;
using fixtures::SurfacePtr;
using namespace overlap_fixtures;

// A strip of four triangles whose node 1 is repeated as nodes 4 and 5 (three nodes at one
// point), one face (1, 4, 3) collapsing onto the repeat, and nodes 6 and 7 that lie 0.8e-6 and
// 1.6e-6 from node 2: 6 is near 2, 7 only near 6.
SurfacePtr RepeatedNodes() {
    return MakeSurface({{0, 0, 0},
                        {1, 0, 0},
                        {0, 1, 0},
                        {1, 1, 0},
                        {1, 0, 0},
                        {1, 0, 0},
                        {0.8e-6, 1, 0},
                        {1.6e-6, 1, 0},
                        {-1, 1, 0},
                        {-1, 2, 0}},
                       {{0, 1, 2}, {4, 3, 2}, {1, 4, 3}, {5, 3, 4}, {8, 0, 6}, {8, 7, 9}});
}

std::set<std::vector<CVertexData*>> FaceNodeSets(CSurfaceData* s) {
    std::set<std::vector<CVertexData*>> faces;
    for (CTriangleData* f : s->m_FaceArray) {
        std::vector<CVertexData*> nodes = fixtures::NodesOf(f);
        std::sort(nodes.begin(), nodes.end());
        faces.insert(nodes);
    }
    return faces;
}

TEST(CheckDuplicateTriangle, MergesGroupsAroundTheirFirstNodeOnly) {
    for (const bool withUndo : {false, true}) {
        SCOPED_TRACE(withUndo ? "with undo" : "without undo");
        SurfacePtr s = RepeatedNodes();
        const std::vector<CVertexData*> nodes = s->m_VertexArray;
        CArray<CSurfaceData*> surfaces = Related({s.get()});
        CUndo_CSurfaceData undo;
        COverlapErrorFunction::CheckDuplicateTriangle(surfaces, withUndo ? &undo : nullptr);
        EXPECT_EQ(fixtures::CheckRelations(s.get()), "");
        const std::set<CVertexData*> kept(s->m_VertexArray.begin(), s->m_VertexArray.end());
        // The three nodes at (1, 0, 0) are one; 6 joined 2; 7 is too far from 2 to join.
        EXPECT_TRUE(kept.count(nodes[1]) && !kept.count(nodes[4]) && !kept.count(nodes[5]));
        EXPECT_TRUE(kept.count(nodes[2]) && !kept.count(nodes[6]) && kept.count(nodes[7]));
        for (CTriangleData* f : s->m_FaceArray) EXPECT_FALSE(m_DataTriangleTool.Is_duplicate(f));
        // (1, 4, 3) and (5, 3, 4) collapse; (4, 3, 2) becomes (1, 3, 2).
        const std::set<std::vector<CVertexData*>> expected = [&] {
            std::set<std::vector<CVertexData*>> e;
            for (std::vector<CVertexData*> f :
                 std::vector<std::vector<CVertexData*>>{{nodes[0], nodes[1], nodes[2]},
                                                        {nodes[1], nodes[3], nodes[2]},
                                                        {nodes[8], nodes[0], nodes[2]},
                                                        {nodes[8], nodes[7], nodes[9]}}) {
                std::sort(f.begin(), f.end());
                e.insert(f);
            }
            return e;
        }();
        EXPECT_EQ(FaceNodeSets(s.get()), expected);
        EXPECT_EQ(undo.m_StepArray.empty(), !withUndo);
        if (withUndo) {
            // Everything comes back as one stage.
            undo.AddStage();
            CArray<CSurfaceData*, CSurfaceData*> list = ForUndo(surfaces);
            undo.UndoOneStage(list);
            s->HastableUpdataVector();
            EXPECT_EQ(s->m_FaceArray.size(), 6u);
        }
    }
}

TEST(CheckDuplicateTriangle, RefusesAMergeThatLeavesA170DegreeCorner) {
    // Node 3 repeats node 1, which is a 180-degree corner of (0, 1, 2): rebuilding that face
    // on node 3 keeps the flat corner, so the merge is refused.
    SurfacePtr s = MakeSurface({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 1, 0}},
                               {{0, 1, 2}, {3, 2, 4}});
    // Node 3 comes first in the node vector so that node 1 is the one to move.
    std::swap(s->m_VertexArray[1], s->m_VertexArray[3]);
    CVertexData* moved = s->m_VertexArray[3];
    CArray<CSurfaceData*> surfaces = Related({s.get()});
    COverlapErrorFunction::CheckDuplicateTriangle(surfaces, nullptr);
    EXPECT_EQ(s->m_FaceArray.size(), 2u);
    EXPECT_NE(std::find(s->m_VertexArray.begin(), s->m_VertexArray.end(), moved),
              s->m_VertexArray.end());
}

TEST(CheckDuplicateTriangle, RemovesAFaceThatUsesANodeTwice) {
    // No two nodes coincide, so no merge happens: only the duplicate pass can drop (1, 3, 3).
    for (const bool withUndo : {false, true}) {
        SCOPED_TRACE(withUndo ? "with undo" : "without undo");
        SurfacePtr s = MakeSurface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
                                   {{0, 1, 2}, {2, 1, 3}, {1, 3, 3}});
        CTriangleData* twice = s->m_FaceArray[2];
        CArray<CSurfaceData*> surfaces = Related({s.get()});
        CUndo_CSurfaceData undo;
        COverlapErrorFunction::CheckDuplicateTriangle(surfaces, withUndo ? &undo : nullptr);
        ASSERT_EQ(s->m_FaceArray.size(), 2u);
        EXPECT_EQ(std::count(s->m_FaceArray.begin(), s->m_FaceArray.end(), twice), 0);
        EXPECT_EQ(fixtures::CheckRelations(s.get()), "");
        EXPECT_EQ(undo.m_StepArray.size(), withUndo ? 1u : 0u);
    }
}

TEST(CheckAllTriangleMatched, NeedsOpposedFacesWithinHalfTheDiagonal) {
    struct Case {
        const char* name;
        bool flip;      // the other surface runs the other way round
        double offset;  // and lies this far above
        bool expected;
    };
    for (const Case& c :
         {Case{"opposed", true, 0.0, true}, Case{"same way", false, 0.0, false},
          Case{"opposed, far", true, 2.0, false}, Case{"opposed, near", true, 0.3, true}}) {
        SCOPED_TRACE(c.name);
        SurfacePtr set = fixtures::TwoTriangles();
        SurfacePtr other = fixtures::TwoTriangles();
        for (CVertexData* v : other->m_VertexArray) v->m_Position.z = c.offset;
        CArray<CSurfaceData*> surfaces = Related({set.get(), other.get()});
        if (c.flip)
            for (CTriangleData* f : other->m_FaceArray) m_DataTriangleTool.Reversed_Element(f);
        for (CTriangleData* f : other->m_FaceArray) m_DataTriangleTool.CalCulate_Face_Normal(f);
        GNode* tree = CGtsDataTool().GetDataSurfaceBBTree(other.get());
        GHashTable* faces = FaceTable(set->m_FaceArray);
        EXPECT_EQ(COverlapErrorFunction::CheckAllTriangleMatched(tree, faces, 10.0), c.expected);
        EXPECT_FALSE(COverlapErrorFunction::CheckAllTriangleMatched(nullptr, faces, 10.0));
        EXPECT_FALSE(COverlapErrorFunction::CheckAllTriangleMatched(tree, nullptr, 10.0));
        g_hash_table_destroy(faces);
        CGtsDataTool::DestroyBBtree(tree);
    }
}

}  // namespace
