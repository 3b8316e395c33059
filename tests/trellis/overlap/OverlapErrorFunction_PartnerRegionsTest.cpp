#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "OverlapFixtures.h"

namespace {

using fixtures::MakeSurface;
using fixtures::SurfacePtr;
using namespace overlap_fixtures;

// Surfaces 0 and 2 are the same two triangles except that 2 has a sliver where 0 has its node
// 3; surface 1 lies apart and holds the region to be replaced.
struct ThreeSurfaces {
    SurfacePtr kept = fixtures::TwoTriangles();
    SurfacePtr target = MakeSurface({{0, 0, 5}, {1, 0, 5}, {0, 1, 5}}, {{0, 1, 2}});
    SurfacePtr third =
        MakeSurface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.55, 0.55, 0}}, {{0, 1, 2}, {2, 1, 3}});
    CArray<CSurfaceData*> surfaces = Related({kept.get(), target.get(), third.get()});
    COverlapErrorFunction::VertexRecords vertices;
    ThreeSurfaces() {
        COverlapErrorFunction::CalculateOverlapeVertexReleation_fix(surfaces, vertices);
    }
};

TEST(CreateNewOverlapRegionWithSameBoundary, GivesEveryKeptNodeAPartnerOnTheTarget) {
    ThreeSurfaces t;
    ASSERT_EQ(t.vertices.size(), 3u);  // nodes 0, 1, 2 of the kept surface with the third
    GHashTable* regionA = FaceTable(t.kept->m_FaceArray);
    GHashTable* regionB = FaceTable(t.target->m_FaceArray);
    GHashTable* output = FaceTable({});
    COverlapErrorFunction::NewFaceNodeLists lists;
    COverlapErrorFunction::CreateNewOverlapRegionWithSameBoundary(0, 1, regionA, regionB,
                                                                  t.vertices, lists, output, false);
    ASSERT_EQ(lists.size(), 2u);
    ASSERT_EQ(lists[1].size(), 8u);
    std::set<CVertexData*> made;
    for (size_t k = 0; k < 2; ++k) {
        CTriangleData* f = t.kept->m_FaceArray[k];
        for (int i = 0; i < 3; ++i) {
            CVertexData* partner = lists[1][4 * k + size_t(i)];
            ASSERT_NE(partner, nullptr);
            EXPECT_EQ(partner->m_Position, f->m_Vertex[i]->m_Position);
            EXPECT_EQ(partner->m_AttachData, f->m_Vertex[i]->m_AttachData);
            made.insert(partner);
        }
        EXPECT_EQ(lists[1][4 * k + 3], nullptr);
    }
    // One new node per kept node; node 3 had no record and got one of its own.
    EXPECT_EQ(made.size(), 4u);
    ASSERT_EQ(t.vertices.size(), 4u);
    EXPECT_EQ(t.vertices[0].m_Items.size(), 3u);
    EXPECT_TRUE(t.vertices[0].m_SurfaceMask.Test(1));
    EXPECT_EQ(t.vertices[3].m_SurfaceIndex, (std::vector<int32_t>{0, 1}));
    // The target's region is to go; both regions are used.
    EXPECT_EQ(t.target->m_FaceArray[0]->m_RegionFlag, COverlapErrorFunction::kReplacedFace);
    EXPECT_EQ(t.kept->m_FaceArray[0]->m_RegionFlag, 0);
    EXPECT_EQ(g_hash_table_size(output), 3u);
    for (CVertexData* v : made) delete v;
    for (GHashTable* table : {regionA, regionB, output}) g_hash_table_destroy(table);
}

TEST(CreateNewOverlapRegionWithSameBoundary, ChoosesByQualityKeepingTheFirstOnTies) {
    struct Case {
        const char* name;
        double apexA;  // height of the first region's apex: 1 matches the second
        int keptSurface;
    };
    for (const Case& c : {Case{"tie", 1.0, 0}, Case{"first worse", 0.05, 1}}) {
        SCOPED_TRACE(c.name);
        // The first region is a right triangle, unless the case makes it a sliver.
        SurfacePtr a = MakeSurface({{0, 0, 0}, {1, 0, 0}, {0, c.apexA, 0}}, {{0, 1, 2}});
        SurfacePtr b = MakeSurface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 2, 1}});
        CArray<CSurfaceData*> surfaces = Related({a.get(), b.get()});
        COverlapErrorFunction::VertexRecords vertices;
        COverlapErrorFunction::CalculateOverlapeVertexReleation_fix(surfaces, vertices);
        GHashTable* ra = FaceTable(a->m_FaceArray);
        GHashTable* rb = FaceTable(b->m_FaceArray);
        COverlapErrorFunction::NewFaceNodeLists lists(2);
        COverlapErrorFunction::CreateNewOverlapRegionWithSameVertexSize(0, 1, ra, rb, vertices,
                                                                        lists);
        const int target = 1 - c.keptSurface;
        EXPECT_EQ(lists[size_t(target)].size(), 4u);
        EXPECT_TRUE(lists[size_t(c.keptSurface)].empty());
        CSurfaceData* replaced = target == 0 ? a.get() : b.get();
        EXPECT_EQ(replaced->m_FaceArray[0]->m_RegionFlag, COverlapErrorFunction::kReplacedFace);
        g_hash_table_destroy(ra);
        g_hash_table_destroy(rb);
    }
}

TEST(CreateNewOverlapRegionWithSameVertexSize, ListsNullWhereANodeHasNoPartner) {
    ThreeSurfaces t;
    GHashTable* kept = FaceTable(t.kept->m_FaceArray);
    GHashTable* other = FaceTable(t.third->m_FaceArray);
    COverlapErrorFunction::NewFaceNodeLists lists(3);
    // The third's sliver is worse: the kept surface's region stays, the third receives it.
    COverlapErrorFunction::CreateNewOverlapRegionWithSameVertexSize(0, 2, kept, other, t.vertices,
                                                                    lists);
    ASSERT_EQ(lists[2].size(), 8u);
    const std::vector<CVertexData*>& third = t.third->m_VertexArray;
    // Face (2, 1, 3): node 3 of the kept surface has no partner on the third.
    EXPECT_EQ(std::vector<CVertexData*>(lists[2].begin() + 4, lists[2].end()),
              (std::vector<CVertexData*>{third[2], third[1], nullptr, nullptr}));
    EXPECT_EQ(t.vertices.size(), 3u);
    g_hash_table_destroy(kept);
    g_hash_table_destroy(other);
}

TEST(CreateNewOverlapRegionWithSameBoundary, AKeptQuadrangleListsFourPartners) {
    SurfacePtr a = fixtures::QuadStrip(1);
    SurfacePtr b = fixtures::QuadStrip(1);
    CArray<CSurfaceData*> surfaces = Related({a.get(), b.get()});
    COverlapErrorFunction::VertexRecords vertices;
    COverlapErrorFunction::CalculateOverlapeVertexReleation_fix(surfaces, vertices);
    GHashTable* ra = FaceTable(a->m_FaceArray);
    GHashTable* rb = FaceTable(b->m_FaceArray);
    COverlapErrorFunction::NewFaceNodeLists lists;
    COverlapErrorFunction::CreateNewOverlapRegionWithSameBoundary(0, 1, ra, rb, vertices, lists,
                                                                  nullptr, false);
    EXPECT_EQ(lists[1], fixtures::NodesOf(b->m_FaceArray[0]));
    g_hash_table_destroy(ra);
    g_hash_table_destroy(rb);
}

}  // namespace
