#include <gtest/gtest.h>

#include <vector>

#include "../OverlapFixtures.h"
#include "overlap/internal/PointInsertion.h"

namespace {

using fixtures::CheckRelations;
using fixtures::IsConsistentlyOriented;
using fixtures::MakeSurface;
using fixtures::SurfacePtr;
using namespace overlap_internal;

// The unit square in z = 0 as faces A (0, 1, 2) below the diagonal 0-2 and B (0, 2, 3) above
// it, relations built.
SurfacePtr Square() {
    SurfacePtr s =
        MakeSurface({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
    m_DataSurfaceTool.BuildRelationship(true, s.get(), false);
    return s;
}

// The bookkeeping of one series, made by hand so that a test can look at the lists.
struct Series {
    explicit Series(CSurfaceData* s) : lists(s->m_FaceArray.size() + 1, nullptr) {
        for (size_t k = 0; k < s->m_FaceArray.size(); ++k)
            s->m_FaceArray[k]->m_AttachData = int64_t(k + 1);
    }
    ~Series() {
        for (GSList* l : lists) g_slist_free(l);
        g_hash_table_destroy(split);
        g_hash_table_destroy(live);
    }
    DescendantLists lists;
    GHashTable* split = g_hash_table_new(g_direct_hash, g_direct_equal);
    GHashTable* live = g_hash_table_new(g_direct_hash, g_direct_equal);
};

CVertexData* Insert(const Vec3f& p, CSurfaceData* s, Series& series, CTriangleData* start,
                    CUndo_CSurfaceData* undo, double h = 1.0) {
    return InsertPointIntoSurface(p, s, &series.lists, nullptr, series.split, series.live, start, h,
                                  undo);
}

}  // namespace

TEST(PointInsertion, ANodeWithinATenthOfTheSizeIsReusedAndMovedOtherwiseANewNodeIsMade) {
    // A point at distance d from node 1, inside face A; h = 1 reuses within 0.1.
    struct Case {
        double d;
        bool reuses;
    };
    for (const Case c : {Case{0.099, true}, Case{0.101, false}}) {
        SCOPED_TRACE(c.d);
        SurfacePtr s = Square();
        CVertexData* n1 = s->m_VertexArray[1];
        const Vec3f p = n1->m_Position + Vec3f(-0.6, 0.8, 0) * c.d;
        Series series(s.get());
        CUndo_CSurfaceData undo;
        CVertexData* q = Insert(p, s.get(), series, s->m_FaceArray[0], &undo);
        s->HastableUpdataVector();
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->m_Position, p);
        EXPECT_EQ(q == n1, c.reuses);
        EXPECT_EQ(s->m_FaceArray.size(), c.reuses ? 2u : 4u);
        EXPECT_EQ(undo.m_StepArray.size(), c.reuses ? 1u : 4u);  // a move, or 3 added + 1 removed
        EXPECT_EQ(CheckRelations(s.get()), "");
    }
}

TEST(PointInsertion, APointOnAnEdgeSplitsBothItsFacesAndAPointInsideSplitsItsFaceInThree) {
    struct Case {
        Vec3f p;
        size_t faces;
        size_t made;
    };
    // On the diagonal, both faces become two each; inside A, A becomes three and B stays.
    for (const Case& c : {Case{{0.5, 0.5, 0}, 4, 4}, Case{{0.7, 0.2, 0}, 4, 3}}) {
        SCOPED_TRACE(c.p.x);
        SurfacePtr s = Square();
        Series series(s.get());
        CVertexData* q = Insert(c.p, s.get(), series, s->m_FaceArray[0], nullptr);
        s->HastableUpdataVector();
        ASSERT_NE(q, nullptr);
        EXPECT_NEAR((q->m_Position - c.p).length(), 0.0, 1e-12);
        EXPECT_EQ(s->m_FaceArray.size(), c.faces);
        EXPECT_EQ(s->m_VertexArray.size(), 5u);
        EXPECT_EQ(CheckRelations(s.get()), "");
        EXPECT_TRUE(IsConsistentlyOriented(s.get()));
        // The new faces are live and listed under the face they replaced.
        size_t listed = 0, live = 0;
        for (GSList* l : series.lists) listed += g_slist_length(l);
        for (CTriangleData* f : s->m_FaceArray) live += g_hash_table_contains(series.live, f);
        EXPECT_EQ(listed, c.made);
        EXPECT_EQ(live, c.made);
    }
}

TEST(PointInsertion, ASplitEdgeThatIsTrackedHandsTrackingToItsHalves) {
    SurfacePtr s = Square();
    CEdgeData* diagonal = m_DataEdgeTool.FindConnectEdge(s->m_VertexArray[0], s->m_VertexArray[2]);
    CVertexData* const ends[2] = {s->m_VertexArray[0], s->m_VertexArray[2]};
    GHashTable* tracked = g_hash_table_new(g_direct_hash, g_direct_equal);
    g_hash_table_insert(tracked, diagonal, s.get());
    Series series(s.get());
    CVertexData* q =
        InsertPointIntoSurface({0.5, 0.5, 0}, s.get(), &series.lists, tracked, series.split,
                               series.live, s->m_FaceArray[0], 1.0, nullptr);
    s->HastableUpdataVector();
    ASSERT_EQ(g_hash_table_size(tracked), 2u);
    for (CVertexData* end : ends)
        EXPECT_TRUE(g_hash_table_contains(tracked, m_DataEdgeTool.FindConnectEdge(end, q)));
    g_hash_table_destroy(tracked);
}

TEST(PointInsertion, APointWhoseStartFaceWasSplitLandsInTheNearestLiveDescendant) {
    for (bool withUndo : {true, false}) {
        SCOPED_TRACE(withUndo);
        SurfacePtr s = Square();
        CTriangleData* a = s->m_FaceArray[0];
        Series series(s.get());
        CUndo_CSurfaceData undo;
        CUndo_CSurfaceData* record = withUndo ? &undo : nullptr;
        ASSERT_NE(Insert({0.7, 0.2, 0}, s.get(), series, a, record), nullptr);
        // The second point lies in the descendant (1, 2, q) of A; B is nearer to nothing.
        const Vec3f p2(0.95, 0.5, 0);
        CVertexData* q2 = Insert(p2, s.get(), series, a, record);
        s->HastableUpdataVector();
        ASSERT_NE(q2, nullptr);
        EXPECT_EQ(s->m_FaceArray.size(), 6u);
        EXPECT_EQ(CheckRelations(s.get()), "");
        // Every face around the new node came from A.
        for (CEdgeData* e : q2->m_EdgeArray)
            for (CTriangleData* f : e->m_FaceArray) EXPECT_EQ(f->m_AttachData, 1);
        EXPECT_EQ(g_slist_length(series.lists[2]), 0u);
    }
}

TEST(PointInsertion, OfDescendantsEquallyFarTheFirstInItsListIsChosen) {
    // Triangle L R T; m splits L-R, so the list of the triangle is (T, L, m), (R, T, m).
    SurfacePtr s = MakeSurface({{-2, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2}});
    m_DataSurfaceTool.BuildRelationship(true, s.get(), false);
    CTriangleData* start = s->m_FaceArray[0];
    CVertexData* const l = s->m_VertexArray[0];
    CVertexData* const r = s->m_VertexArray[1];
    Series series(s.get());
    CUndo_CSurfaceData undo;
    CVertexData* m = Insert({0, 0, 0}, s.get(), series, start, &undo);
    ASSERT_NE(m, nullptr);
    // m is reused and moved down, so the two descendants no longer share a plane.
    ASSERT_EQ(Insert({0, 0, -2}, s.get(), series, start, &undo, 100.0), m);
    // (0, -3, 3) is nearest to corner L of the first and to corner R of the second, both at
    // squared distance 22; the chosen face's corner is reused (within 5).
    const Vec3f p(0, -3, 3);
    ASSERT_EQ((p - l->m_Position).lengthSquared(), 22.0);
    ASSERT_EQ((p - r->m_Position).lengthSquared(), 22.0);
    EXPECT_EQ(Insert(p, s.get(), series, start, &undo, 50.0), l);
    EXPECT_EQ(r->m_Position, Vec3f(2, 0, 0));
    s->HastableUpdataVector();
}

TEST(PointInsertion, ASurfaceWithoutFacesGivesNull) {
    CSurfaceData empty;
    Series series(&empty);
    EXPECT_EQ(Insert({0, 0, 0}, &empty, series, nullptr, nullptr), nullptr);
}

TEST(PointInsertion, TheSameSeriesWithoutAnUndoRecordGivesTheSameFacesAndLists) {
    const std::vector<Vec3f> points{
        {0.7, 0.2, 0}, {0.5, 0.5, 0}, {0.2, 0.7, 0}, {0.71, 0.21, 0}, {0.95, 0.5, 0}};
    auto run = [&](CUndo_CSurfaceData* undo, std::vector<size_t>& lengths) {
        SurfacePtr s = Square();
        Series series(s.get());
        for (const Vec3f& p : points) Insert(p, s.get(), series, nullptr, undo, 1.0);
        s->HastableUpdataVector();
        EXPECT_EQ(CheckRelations(s.get()), "");
        for (GSList* l : series.lists) lengths.push_back(g_slist_length(l));
        return overlap_fixtures::GeometryOf(s.get());
    };
    CUndo_CSurfaceData undo;
    std::vector<size_t> withLists, withoutLists;
    const auto with = run(&undo, withLists);
    const auto without = run(nullptr, withoutLists);
    EXPECT_EQ(with, without);
    EXPECT_EQ(withLists, withoutLists);
    EXPECT_FALSE(undo.m_StepArray.empty());
}
