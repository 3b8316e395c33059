/*
 * Checks that where two surfaces touch but split the common area differently, the faces of one are
 * exchanged for a copy of the other's. The cases use two unit boxes meeting at x = 1: a helper
 * builds them and marks the faces of the shared square, a replacement runs, and the tests count
 * the faces both boxes now share or compare the state before and after. Two methods find the
 * regions from the marks, the third is told them by an outline table and one face on each side.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OverlapFixtures.h"
#include "common/HostViewScope.h"
#include "hostview/HostMessages.h"

namespace {

using fixtures::SurfacePtr;
using namespace overlap_fixtures;

// The unit box at (1, 0, 0) whose x = 1 square is a fan of four triangles around its centre.
SurfacePtr BoxWithCentredSquare() {
    SurfacePtr b = UnitBox(Vec3f(1, 0, 0));
    std::vector<CVertexData*>& v = b->m_VertexArray;
    v.push_back(new CVertexData(1, 0.5, 0.5));
    CTriangleData* f8 = b->m_FaceArray[8];
    CTriangleData* f9 = b->m_FaceArray[9];
    // The two old triangles become two of the four in the fan. The corners run 0, 4, 6, 2, so each
    // spoke to node 8 is walked in opposite directions by its two neighbours and the orientation
    // stays consistent.
    f8->m_Vertex[0] = v[0], f8->m_Vertex[1] = v[4], f8->m_Vertex[2] = v[8];
    f9->m_Vertex[0] = v[4], f9->m_Vertex[1] = v[6], f9->m_Vertex[2] = v[8];
    fixtures::AddFace(b.get(), {6, 2, 8});
    fixtures::AddFace(b.get(), {2, 0, 8});
    return b;
}

// Two unit boxes touching along x = 1, whose shared square is split along different
// diagonals (or, on b, around a centre node); the faces of the square are marked as
// overlap-region faces.
struct TouchingBoxes {
    // Must stand before surfaces: members are initialised in the order of declaration, and the
    // list is built from the pointers of a and b.
    SurfacePtr a;
    SurfacePtr b;
    CArray<CSurfaceData*> surfaces;
    explicit TouchingBoxes(bool centred = false)
        : a(UnitBox(Vec3f(0, 0, 0))),
          b(centred ? BoxWithCentredSquare() : UnitBox(Vec3f(1, 0, 0), true)),
          surfaces(Related({a.get(), b.get()})) {
        MarkOverlap(FacesAtX(a.get(), 1.0));
        MarkOverlap(FacesAtX(b.get(), 1.0));
    }
};

TEST(OverlapFunction_ReplaceErrorRegion, BothVariantsMakeTheSharedSquareFaceIdentical) {
    for (const bool withEdgeTest : {true, false}) {
        SCOPED_TRACE(withEdgeTest ? "FindMatchBoundary" : "BoundaryMatch");
        // The plain variant grows regions across edges that leave the boundary only, so its
        // square needs an inner node.
        TouchingBoxes t(true);
        // Two triangles against a fan of four have no face in common, so pairs found later can
        // only come from the replacement.
        ASSERT_EQ(PairedFaceRecords(t.surfaces), 0u);
        if (withEdgeTest)
            COverlapErrorFunction::OverlapFunction_ReplaceErrorRegion_FindMatchBoundary(
                t.surfaces, nullptr, false, nullptr);
        else {
            // This variant pairs only nodes already flagged as overlap-region nodes.
            for (CSurfaceData* s : {t.a.get(), t.b.get()})
                for (CVertexData* v : s->m_VertexArray) v->m_OverlapFlag = v->m_Position.x == 1.0;
            COverlapErrorFunction::OverlapFunction_ReplaceErrorRegion_BoundaryMatch(t.surfaces,
                                                                                    nullptr);
        }
        // Whichever square stays, the other surface now holds a copy of it, face for face.
        const size_t square = FacesAtX(t.a.get(), 1.0).size();
        // Two faces if the square of a was kept, four if the fan of b was. With the ten other
        // faces of a box, both boxes then have 12 faces and 8 nodes, or 14 and 9.
        EXPECT_TRUE(square == 2u || square == 4u);
        EXPECT_EQ(FacesAtX(t.b.get(), 1.0).size(), square);
        EXPECT_EQ(PairedFaceRecords(t.surfaces), square);
        EXPECT_EQ(t.a->m_FaceArray.size(), t.b->m_FaceArray.size());
        EXPECT_EQ(t.a->m_VertexArray.size(), t.b->m_VertexArray.size());
        for (CSurfaceData* s : {t.a.get(), t.b.get()}) {
            EXPECT_EQ(fixtures::CheckRelations(s), "");
            // The two squares face opposite ways, so a copied face must run its nodes in reverse.
            // A copy in the same node order would fail here.
            EXPECT_TRUE(fixtures::IsConsistentlyOriented(s));
            EXPECT_NEAR(volume_fixtures::EnclosedVolume(s), 1.0, 1e-12);
        }
    }
}

TEST(OverlapFunction_ReplaceErrorRegion_FindMatchBoundary, ChangesUndoAsOneStage) {
    TouchingBoxes t;
    const Geometry before = GeometryOf(t.b.get());
    HostViewScope host;
    CUndo_CSurfaceData undo;
    COverlapErrorFunction::OverlapFunction_ReplaceErrorRegion_FindMatchBoundary(
        t.surfaces, &host.view, true, &undo);
    EXPECT_EQ(g_pOverlapView, &host.view);
    EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_START), 1);
    EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_END), 1);
    ASSERT_EQ(undo.m_StepArray.size(), 4u);  // two faces added, two removed
    EXPECT_TRUE(undo.m_StageMarks.empty());
    // The call records its steps but sets no stage mark, so the caller has to close the stage
    // before it can be undone as one.
    undo.AddStage();
    CArray<CSurfaceData*, CSurfaceData*> list = ForUndo(t.surfaces);
    undo.UndoOneStage(list);
    t.b->HastableUpdataVector();
    Geometry after = GeometryOf(t.b.get());
    Geometry expected = before;
    std::sort(after.begin(), after.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after, expected);
}

TEST(OverlapFunction_ReplaceErrorRegion, ASingleSurfaceOrNoErrorsChangesNothing) {
    TouchingBoxes t;
    CArray<CSurfaceData*> one;
    // The faces of b are still marked as in error here. With no second surface to copy from, they
    // stay as they are.
    one.Add(t.b.get());
    const Geometry before = GeometryOf(t.b.get());
    COverlapErrorFunction::OverlapFunction_ReplaceErrorRegion_FindMatchBoundary(one, nullptr, false,
                                                                                nullptr);
    EXPECT_EQ(GeometryOf(t.b.get()), before);
    // Faces whose attach word is -1 are not in error: no region, no change.
    TouchingBoxes clean;
    for (CSurfaceData* s : {clean.a.get(), clean.b.get()})
        for (CTriangleData* f : s->m_FaceArray) f->m_RegionFlag = 0, f->m_AttachData = -1;
    const Geometry cleanBefore = GeometryOf(clean.b.get());
    COverlapErrorFunction::OverlapFunction_ReplaceErrorRegion_BoundaryMatch(clean.surfaces,
                                                                            nullptr);
    EXPECT_EQ(GeometryOf(clean.b.get()), cleanBefore);
}

// The outline edges of the shared square on box a (not the diagonal), as a loop-edge table.
GHashTable* SquareOutline(CSurfaceData* a) {
    const std::vector<CTriangleData*> square = FacesAtX(a, 1.0);
    const auto inSquare = [&](CTriangleData* f) {
        return std::find(square.begin(), square.end(), f) != square.end();
    };
    // Edges are keyed by address and stay with the surface. The caller destroys the table.
    GHashTable* loop = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (CTriangleData* f : square)
        for (int i = 0; i < 3; ++i) {
            CEdgeData* e = f->m_Edge[i];
            // An edge is on the outline when one of its two faces lies outside the square. The two
            // triangles give six visits; the diagonal accounts for two of them and is left out
            // both times, so four edges remain. Reading both entries needs a closed surface with
            // its relations built.
            if (!inSquare(e->m_FaceArray[0]) || !inSquare(e->m_FaceArray[1]))
                g_hash_table_add(loop, e);
        }
    return loop;
}

TEST(OverlapFunction_ReplaceTwoPatch, ReplacesThePatchOfBByACopyOfA) {
    TouchingBoxes t;
    GHashTable* loop = SquareOutline(t.a.get());
    ASSERT_EQ(g_hash_table_size(loop), 4u);
    const int sa = 0, sb = 1;
    // One face per side is enough: both triangles of the square are replaced, the second being
    // reached from the given face and the loop.
    const int fa = 10, fb = 8;  // a face of each square
    CUndo_CSurfaceData undo;
    COverlapErrorFunction::OverlapFunction_ReplaceTwoPatch(t.surfaces, loop, sa, fa, sb, fb,
                                                           nullptr, false, &undo);
    g_hash_table_destroy(loop);
    EXPECT_EQ(PairedFaceRecords(t.surfaces), 2u);
    EXPECT_EQ(fixtures::CheckRelations(t.b.get()), "");
    EXPECT_TRUE(fixtures::IsConsistentlyOriented(t.b.get()));
    EXPECT_EQ(undo.m_StepArray.size(), 4u);
}

TEST(OverlapFunction_ReplaceTwoPatch, BadArgumentsAreReportedAndChangeNothing) {
    struct Case {
        const char* name;
        // Surface and face index for A, then for B, in the order of the call. Surfaces 0 and 1 and
        // faces 0 to 11 exist, so 2 and 12 are the first values too large.
        int sa, fa, sb, fb;
        bool nullLoop;
    };
    for (const Case& c :
         {Case{"surface A too large", 2, 0, 1, 0, false},
          Case{"surface B negative", 0, 0, -1, 0, false}, Case{"same surface", 0, 0, 0, 1, false},
          Case{"face A outside", 0, 12, 1, 0, false}, Case{"face B negative", 0, 0, 1, -1, false},
          Case{"no loop", 0, 10, 1, 8, true}}) {
        SCOPED_TRACE(c.name);
        TouchingBoxes t;
        const fixtures::RelationSnapshot a = fixtures::Snapshot(t.a.get());
        const fixtures::RelationSnapshot b = fixtures::Snapshot(t.b.get());
        GHashTable* loop = c.nullLoop ? nullptr : SquareOutline(t.a.get());
        HostViewScope host;
        CUndo_CSurfaceData undo;
        COverlapErrorFunction::OverlapFunction_ReplaceTwoPatch(t.surfaces, loop, c.sa, c.fa, c.sb,
                                                               c.fb, &host.view, false, &undo);
        if (loop) g_hash_table_destroy(loop);
        EXPECT_EQ(host.view.Count(hostview::MSG_LOG_LINE), 1);
        EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_START), 0);
        EXPECT_TRUE(fixtures::Snapshot(t.a.get()) == a);
        EXPECT_TRUE(fixtures::Snapshot(t.b.get()) == b);
        EXPECT_TRUE(undo.m_StepArray.empty());
    }
}

TEST(OverlapFunction_ReplaceTwoPatch, ALoopEdgeWithoutPartnerChangesNothing) {
    TouchingBoxes t;
    GHashTable* loop = SquareOutline(t.a.get());
    // An edge of a far from the square has no partner on b.
    g_hash_table_add(loop, t.a->m_FaceArray[0]->m_Edge[0]);
    const fixtures::RelationSnapshot b = fixtures::Snapshot(t.b.get());
    // Five edges are now in the loop and four of them have a partner on b. A single edge without
    // one is enough to stop the whole replacement.
    COverlapErrorFunction::OverlapFunction_ReplaceTwoPatch(t.surfaces, loop, 0, 10, 1, 8, nullptr,
                                                           false, nullptr);
    g_hash_table_destroy(loop);
    EXPECT_TRUE(fixtures::Snapshot(t.b.get()) == b);
}

}  // namespace
