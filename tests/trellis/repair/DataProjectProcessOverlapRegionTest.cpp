#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <vector>

#include "common/HostViewScope.h"
#include "common/RelationChecker.h"
#include "common/SurfaceFixtures.h"
#include "trellis/DataProjectProcessOverlapRegion.h"
#include "trellis/Progress.h"
#include "trellis/ToolObjects.h"

using namespace fixtures;

namespace {

using Surfaces = CArray<CSurfaceData*, CSurfaceData*>;

Surfaces ArrayOf(std::initializer_list<CSurfaceData*> list) {
    Surfaces a;
    for (CSurfaceData* s : list) a.Add(s);
    return a;
}

bool BothShared(const CTriangleData* f) { return f->m_SharedFace1 && f->m_SharedFace2; }

// The faces of a surface lying in the plane x = 1.
std::set<CTriangleData*> FacesAtXOne(CSurfaceData* s) {
    std::set<CTriangleData*> out;
    for (CTriangleData* f : s->m_FaceArray) {
        bool all = true;
        for (int i = 0; i < 3; ++i) all = all && f->m_Vertex[i]->m_Position.x == 1.0;
        if (all) out.insert(f);
    }
    return out;
}

TEST(OverlapRegion, CavityAndInsertSharingAFacePairItAndLeaveItOutOfTheBand) {
    SurfacePtr cavity = Related(Cube());
    cavity->m_DomainCode = -1;
    SurfacePtr insert = Related(CubeAt(1, 0, 0));
    insert->m_DomainCode = -100;
    Surfaces both = ArrayOf({cavity.get(), insert.get()});
    std::unique_ptr<CSurfaceData> band(
        CDataProjectProcessOverlapRegion()
            .ConvertAllCavityDomainToSurfaceWithRelation_ForOverlapRegion(both, false));
    ASSERT_NE(band, nullptr);
    std::set<CTriangleData*> shared;
    for (CSurfaceData* s : {cavity.get(), insert.get()})
        for (CTriangleData* f : s->m_FaceArray)
            if (BothShared(f)) shared.insert(f);
    std::set<CTriangleData*> expected = FacesAtXOne(cavity.get());
    for (CTriangleData* f : FacesAtXOne(insert.get())) expected.insert(f);
    EXPECT_EQ(shared, expected);
    EXPECT_EQ(shared.size(), 4u);
    // The band: every face with a node on the interface but not on it, copied once, the
    // interface nodes made one.
    EXPECT_EQ(band->m_FaceArray.size(), 16u);
    EXPECT_EQ(band->m_VertexArray.size(), 12u);
    for (CTriangleData* copy : band->m_FaceArray)
        EXPECT_FALSE(shared.count(reinterpret_cast<CTriangleData*>(copy->m_AttachData)));
    EXPECT_EQ(CheckRelations(band.get()), "");
    int overlapNodes = 0;
    for (CVertexData* v : cavity->m_VertexArray) overlapNodes += v->m_OverlapFlag;
    EXPECT_EQ(overlapNodes, 4);

    // The full check flags nothing here and restores the codes.
    EXPECT_TRUE(CDataProjectProcessOverlapRegion().CheckOverlapFunction(both, false));
    EXPECT_EQ(cavity->m_DomainCode, -1);
    EXPECT_EQ(insert->m_DomainCode, -100);
    for (CSurfaceData* s : {cavity.get(), insert.get()})
        for (CTriangleData* f : s->m_FaceArray)
            EXPECT_EQ(f->m_RegionFlag & CTriangleData::kOverlapRegion, 0);
}

TEST(OverlapRegion, SeparateSurfacesGiveNoBandAndTakenCodesOnly) {
    SurfacePtr cavity = Related(Cube());
    cavity->m_DomainCode = -5;
    SurfacePtr apart = Related(CubeAt(3, 0, 0));
    apart->m_DomainCode = -100;
    Surfaces both = ArrayOf({cavity.get(), apart.get()});
    EXPECT_EQ(CDataProjectProcessOverlapRegion()
                  .ConvertAllCavityDomainToSurfaceWithRelation_ForOverlapRegion(both, false),
              nullptr);
    EXPECT_TRUE(CDataProjectProcessOverlapRegion().CheckOverlapFunction(both, false));
    // An insert with code -199 is not taken: the shared face stays unpaired.
    SurfacePtr outside = Related(CubeAt(1, 0, 0));
    outside->m_DomainCode = -199;
    Surfaces pair = ArrayOf({cavity.get(), outside.get()});
    CDataProjectProcessOverlapRegion().OnlyToCheckOverlapRegionAndMarkFlags(pair);
    for (CTriangleData* f : cavity->m_FaceArray) EXPECT_FALSE(BothShared(f));
}

// A view that fails while the check ends its progress display.
struct ThrowingView : CRecordingView {
    bool armed = true;
    void OnProgressEnd() override {
        if (armed) throw std::runtime_error("view failed");
        CRecordingView::OnProgressEnd();
    }
};

TEST(OverlapRegion, DomainCodesAreRestoredWhenTheCheckThrows) {
    ThrowingView view;
    CView* previous = m_mainframwindows_view;
    m_mainframwindows_view = &view;
    SurfacePtr cavity = Related(Cube());
    cavity->m_DomainCode = -7;
    SurfacePtr cooling = Related(CubeAt(3, 0, 0));
    cooling->m_DomainCode = 3;
    Surfaces both = ArrayOf({cavity.get(), cooling.get()});
    SetProgessBar(L"caller's bar", 10, nullptr);
    EXPECT_THROW(CDataProjectProcessOverlapRegion().CheckOverlapFunction(both, false),
                 std::runtime_error);
    EXPECT_EQ(cavity->m_DomainCode, -7);
    EXPECT_EQ(cooling->m_DomainCode, 3);
    view.armed = false;
    StepEnd(nullptr);
    m_mainframwindows_view = previous;
}

TEST(OverlapRegion, UniformingMovesOnlyNodesWithinItsTolerance) {
    struct Case {
        double offset;
        bool moved;
    };
    for (const Case& c : {Case{0.5e-8, true}, Case{0.5e-6, false}}) {
        SCOPED_TRACE(c.offset);
        SurfacePtr a = Related(Cube());
        SurfacePtr b = Related(CubeAt(1 + c.offset, 0, 0));
        Surfaces both = ArrayOf({a.get(), b.get()});
        CDataProjectProcessOverlapRegion().UniformOverlapNodeCoordinate(both);
        int flagged = 0;
        for (CVertexData* v : b->m_VertexArray) {
            flagged += v->m_OverlapFlag;
            if (v->m_Position.x < 1.5) {
                EXPECT_EQ(v->m_Position.x == 1.0, c.moved);
            }
        }
        EXPECT_EQ(flagged, c.moved ? 4 : 0);
        // The overlap-region check groups both offsets (1e-6).
        a->m_DomainCode = -1;
        b->m_DomainCode = -100;
        CDataProjectProcessOverlapRegion().OnlyToCheckOverlapRegionAndMarkFlags(both);
        int shared = 0;
        for (CTriangleData* f : b->m_FaceArray) shared += BothShared(f);
        EXPECT_EQ(shared, 2);
    }
}

TEST(OverlapRegion, GroupsAreNumberedFromOneWithTheirClosure) {
    SurfacePtr s = Related(ThreeBoxes());
    CArray<BYTE, BYTE> closed;
    GHashTable* groups = CDataProjectProcessOverlapRegion().CheckGroupSurface(s.get(), closed);
    EXPECT_EQ(GPOINTER_TO_INT(g_hash_table_lookup(groups, s->m_FaceArray[0])), 1);
    EXPECT_EQ(GPOINTER_TO_INT(g_hash_table_lookup(groups, s->m_FaceArray[35])), 3);
    EXPECT_EQ(std::vector<BYTE>(closed.begin(), closed.end()), (std::vector<BYTE>{1, 1, 1}));
    g_hash_table_destroy(groups);
}

}  // namespace
