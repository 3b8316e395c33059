#include <gtest/gtest.h>

#include <vector>

#include "OverlapFixtures.h"

namespace {

using fixtures::MakeSurface;
using fixtures::SurfacePtr;
using namespace overlap_fixtures;

const std::vector<Vec3f> kSquare{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// Two coincident unit squares, a split along 0-2 and b (facing the other way) along 1-3; all
// corners are flagged overlap-region nodes and every face is in error.
struct CrossedSquares {
    SurfacePtr a = MakeSurface(kSquare, {{0, 1, 2}, {0, 2, 3}});
    SurfacePtr b = MakeSurface(kSquare, {{1, 0, 3}, {1, 3, 2}});
    CArray<CSurfaceData*> surfaces = Related({a.get(), b.get()});
    // The corners as made (the passes reorder the node vectors).
    std::vector<CVertexData*> nodesA = a->m_VertexArray, nodesB = b->m_VertexArray;
    CrossedSquares() {
        for (CSurfaceData* s : {a.get(), b.get()}) {
            MarkOverlap(s->m_FaceArray);
            for (CVertexData* v : s->m_VertexArray) v->m_OverlapFlag = 1;
        }
    }
    bool HasEdge(CSurfaceData* s, int i, int j) {
        const std::vector<CVertexData*>& v = s == a.get() ? nodesA : nodesB;
        return m_DataEdgeTool.FindConnectEdge(v[size_t(i)], v[size_t(j)]) != nullptr;
    }
};

TEST(OverlapFunction_SwapNonOverlapEdge, ConvergesToOneTriangulationThenReturnsFalse) {
    CrossedSquares t;
    CUndo_CSurfaceData undo;
    int calls = 0, swapping = 0;
    while (calls < 5) {
        ++calls;
        if (!COverlapErrorFunction::OverlapFunction_SwapNonOverlapEdge(t.surfaces, 160.0, 45.0,
                                                                       nullptr, &undo))
            break;
        ++swapping;
    }
    EXPECT_EQ(swapping, 1);
    EXPECT_EQ(calls, 2);
    // The first surface swapped to the second's diagonal; the second kept its own.
    EXPECT_TRUE(t.HasEdge(t.a.get(), 1, 3));
    EXPECT_FALSE(t.HasEdge(t.a.get(), 0, 2));
    EXPECT_TRUE(t.HasEdge(t.b.get(), 1, 3));
    EXPECT_EQ(PairedFaceRecords(t.surfaces), 2u);
    for (CSurfaceData* s : {t.a.get(), t.b.get()}) {
        EXPECT_EQ(fixtures::CheckRelations(s), "");
        EXPECT_TRUE(fixtures::IsConsistentlyOriented(s));
    }
    // All of it undoes as one stage.
    undo.AddStage();
    CArray<CSurfaceData*, CSurfaceData*> list = ForUndo(t.surfaces);
    undo.UndoOneStage(list);
    t.a->HastableUpdataVector();
    m_DataSurfaceTool.BuildRelationship(true, t.a.get(), false);
    EXPECT_TRUE(t.HasEdge(t.a.get(), 0, 2));
}

TEST(OverlapFunction_SwapNonOverlapEdge, CornerLimitIsTakenWithin0To180Degrees) {
    // The corners at the ends of the diagonal sum to 90 degrees.
    struct Case {
        double cornerLimit;
        bool swaps;
    };
    for (const Case& c : {Case{540.0, true}, Case{-20.0, true}, Case{455.0, true},
                          Case{-100.0, false}, Case{85.0, false}}) {
        SCOPED_TRACE(c.cornerLimit);
        CrossedSquares t;
        EXPECT_EQ(COverlapErrorFunction::OverlapFunction_SwapNonOverlapEdge(
                      t.surfaces, c.cornerLimit, 45.0, nullptr, nullptr),
                  c.swaps);
    }
}

TEST(OverlapFunction_SwapNonOverlapEdge, NeedsOverlapApexesAndTheOtherDiagonalElsewhere) {
    {
        // An apex of each diagonal that is no overlap-region node.
        CrossedSquares t;
        for (CSurfaceData* s : {t.a.get(), t.b.get()})
            s->m_VertexArray[0]->m_OverlapFlag = s->m_VertexArray[3]->m_OverlapFlag = 0;
        EXPECT_FALSE(COverlapErrorFunction::OverlapFunction_SwapNonOverlapEdge(
            t.surfaces, 160.0, 45.0, nullptr, nullptr));
    }
    {
        // Both split alike: nothing to agree on.
        SurfacePtr a = MakeSurface(kSquare, {{0, 1, 2}, {0, 2, 3}});
        SurfacePtr b = MakeSurface(kSquare, {{0, 2, 1}, {0, 3, 2}});
        CArray<CSurfaceData*> surfaces = Related({a.get(), b.get()});
        for (CSurfaceData* s : {a.get(), b.get()})
            for (CVertexData* v : s->m_VertexArray) v->m_OverlapFlag = 1;
        EXPECT_FALSE(COverlapErrorFunction::OverlapFunction_SwapNonOverlapEdge(
            surfaces, 160.0, 45.0, nullptr, nullptr));
    }
}

// A flat rhombus a(0), b(1), c(2), d(3) split along its long diagonal 0-2 into two slivers,
// closed below by four faces to an apex e(4).
SurfacePtr SliverPillow() {
    return MakeSurface({{0, 0, 0}, {1, -0.2, 0}, {2, 0, 0}, {1, 0.2, 0}, {1, 0, -1}},
                       {{0, 1, 2}, {0, 2, 3}, {1, 0, 4}, {2, 1, 4}, {3, 2, 4}, {0, 3, 4}});
}

TEST(OverlapFunction_ModifyTriangleQuality_SwapEdge, SwapsTheSliverDiagonalUnlessExcluded) {
    for (const bool excluded : {false, true}) {
        SCOPED_TRACE(excluded ? "excluded" : "candidate");
        SurfacePtr s = SliverPillow();
        const std::vector<CVertexData*> v = s->m_VertexArray;
        CArray<CSurfaceData*> surfaces = Related({s.get()});
        GHashTable* exclude = FaceTable({s->m_FaceArray[0], s->m_FaceArray[1]});
        CUndo_CSurfaceData undo;
        COverlapErrorFunction::OverlapFunction_ModifyTriangleQuality_SwapEdge(
            surfaces, 1.7976931348623157e308, 8.0, nullptr, true, &undo,
            excluded ? exclude : nullptr);
        g_hash_table_destroy(exclude);
        EXPECT_EQ(m_DataEdgeTool.FindConnectEdge(v[1], v[3]) != nullptr, !excluded);
        EXPECT_EQ(m_DataEdgeTool.FindConnectEdge(v[0], v[2]) != nullptr, excluded);
        EXPECT_EQ(s->m_FaceArray.size(), 6u);
        EXPECT_EQ(fixtures::CheckRelations(s.get()), "");
        EXPECT_TRUE(fixtures::IsConsistentlyOriented(s.get()));
        EXPECT_EQ(undo.m_StepArray.empty(), excluded);
    }
}

TEST(OverlapFunction_ModifyTriangleQuality_SwapEdge, SharedEdgeSwapsOnBothSurfacesTogether) {
    // Two pillows sharing the sliver rhombus (the second facing the other way).
    SurfacePtr a = SliverPillow();
    SurfacePtr b = MakeSurface({{0, 0, 0}, {1, -0.2, 0}, {2, 0, 0}, {1, 0.2, 0}, {1, 0, 1}},
                               {{0, 2, 1}, {0, 3, 2}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}});
    const std::vector<CVertexData*> nodesA = a->m_VertexArray, nodesB = b->m_VertexArray;
    CArray<CSurfaceData*> surfaces = Related({a.get(), b.get()});
    COverlapErrorFunction::OverlapFunction_ModifyTriangleQuality_SwapEdge(
        surfaces, 1.7976931348623157e308, 8.0, nullptr, true, nullptr, nullptr);
    for (CSurfaceData* s : {a.get(), b.get()}) {
        const std::vector<CVertexData*>& v = s == a.get() ? nodesA : nodesB;
        EXPECT_TRUE(m_DataEdgeTool.FindConnectEdge(v[1], v[3]) != nullptr);
        EXPECT_EQ(fixtures::CheckRelations(s), "");
    }
    EXPECT_EQ(PairedFaceRecords(surfaces), 2u);
}

}  // namespace
