#include <gtest/gtest.h>

#include <vector>

#include "common/HostViewScope.h"
#include "common/RelationChecker.h"
#include "common/SurfaceFixtures.h"
#include "trellis/SurfaceChecks.h"
#include "trellis/ToolObjects.h"

using namespace fixtures;

namespace {

// The surface with every face's node order reversed (cyclic order kept otherwise).
SurfacePtr Inward(SurfacePtr s) {
    for (CTriangleData* f : s->m_FaceArray) std::swap(f->m_Vertex[0], f->m_Vertex[1]);
    return s;
}

double Volume(CSurfaceData* s) {
    return m_DataSurfaceTool.CalCulMeshVolume_ForAutoReversecNormal(s->m_FaceTable);
}

TEST(EnclosedVolume, SignAndClampOfBothForms) {
    SurfacePtr out = Related(Cube());
    EXPECT_NEAR(m_DataSurfaceTool.CalCulMeshVolume_ForAutoReversecNormal(out.get()), 1.0, 1e-12);
    SurfacePtr in = Inward(Cube());
    EXPECT_EQ(m_DataSurfaceTool.CalCulMeshVolume_ForAutoReversecNormal(in.get()), 0.0);
    EXPECT_NEAR(Volume(in.get()), -1.0, 1e-12);
    // A box of quadrangles (each split along its first diagonal) away from the origin.
    std::vector<Vec3f> p;
    for (int k = 0; k < 8; ++k)
        p.emplace_back(5 + 2 * (k & 1), 3 * ((k >> 1) & 1), 7 + ((k >> 2) & 1));
    SurfacePtr quads = MakeSurface(
        p, {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}});
    EXPECT_NEAR(Volume(quads.get()), 6.0, 1e-9);
    EXPECT_EQ(m_DataSurfaceTool.CalCulMeshVolume_ForAutoReversecNormal(
                  static_cast<CSurfaceData*>(nullptr)),
              0.0);
    EXPECT_EQ(Volume(MakeSurface({}, {}).get()), 0.0);
}

TEST(OrientOutward, InwardCubeComesOutOutwardAndStaysSo) {
    SurfacePtr s = Related(Inward(Cube()));
    EXPECT_TRUE(m_DataSurfaceTool.CheckMeshOrientable(s.get()));
    for (int pass = 0; pass < 2; ++pass) {
        m_DataSurfaceTool.ReversedMeshOri_WithInputFace_Auto(s.get(), false);
        EXPECT_EQ(CheckRelations(s.get()), "");
        EXPECT_TRUE(IsConsistentlyOriented(s.get()));
        EXPECT_NEAR(m_DataSurfaceTool.CalCulMeshVolume_ForAutoReversecNormal(s.get()), 1.0, 1e-12);
        // Every face's normal points away from the centre.
        for (CTriangleData* f : s->m_FaceArray) {
            const Vec3f c = (f->m_Vertex[0]->m_Position + f->m_Vertex[1]->m_Position +
                             f->m_Vertex[2]->m_Position) /
                            3.0;
            EXPECT_GT(f->m_Normal.dot(c - Vec3f(0.5, 0.5, 0.5)), 0.0);
        }
    }
}

TEST(OrientOutward, MixedFacesOfOneBoxWithProgress) {
    HostViewScope host;
    SurfacePtr s = Cube();
    for (int k : {1, 4, 7, 10})
        std::swap(s->m_FaceArray[k]->m_Vertex[0], s->m_FaceArray[k]->m_Vertex[1]);
    s = Related(std::move(s));
    EXPECT_FALSE(m_DataSurfaceTool.CheckMeshOrientable(s.get()));
    m_DataSurfaceTool.ReversedMeshOri_WithInputFace_Auto(s.get(), true);
    EXPECT_TRUE(m_DataSurfaceTool.CheckMeshOrientable(s.get()));
    EXPECT_NEAR(Volume(s.get()), 1.0, 1e-12);
    EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_START), 1);
    EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_END), 1);
}

TEST(OrientOutward, TwoBoxesGetRegionsOneAndTwo) {
    std::vector<SurfacePtr> parts;
    parts.push_back(Inward(Cube()));
    parts.push_back(CubeAt(3, 0, 0));
    SurfacePtr s = Related(Join(parts));
    CArray<int, int&> regions;
    m_DataSurfaceTool.ReversedMeshOri_WithInputFace_Auto(regions, s.get());
    ASSERT_EQ(regions.GetSize(), 24);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(regions[i], i < 12 ? 1 : 2) << i;
    EXPECT_NEAR(Volume(s.get()), 2.0, 1e-12);
    EXPECT_TRUE(IsConsistentlyOriented(s.get()));
    for (int i = 0; i < 24; ++i) EXPECT_EQ(s->m_FaceArray[i]->m_AttachData, i == 0 ? 1 : 0);

    // The free function does the same on a surface without relations and leaves none.
    SurfacePtr bare = Join(parts);
    CheckMeshOri_Auto(bare.get(), true);
    EXPECT_NEAR(Volume(bare.get()), 2.0, 1e-12);
    for (CTriangleData* f : bare->m_FaceArray) EXPECT_EQ(f->m_Edge[0], nullptr);
    for (CVertexData* v : bare->m_VertexArray) EXPECT_TRUE(v->m_EdgeArray.empty());
}

TEST(OrientOutward, AnOutwardFaceZeroRegionIsTurnedBackOutward) {
    // The flood from face 0 turns its region inward first; the numbered form and
    // CheckMeshOri_Auto must flood it once more.
    std::vector<SurfacePtr> parts;
    parts.push_back(Cube());
    parts.push_back(Inward(CubeAt(3, 0, 0)));
    for (const bool numbered : {true, false}) {
        SCOPED_TRACE(numbered ? "numbered form" : "CheckMeshOri_Auto");
        SurfacePtr s = Join(parts);
        if (numbered) {
            s = Related(std::move(s));
            CArray<int, int&> regions;
            m_DataSurfaceTool.ReversedMeshOri_WithInputFace_Auto(regions, s.get());
            ASSERT_EQ(regions.GetSize(), 24);
            for (int i = 0; i < 24; ++i) EXPECT_EQ(regions[i], i < 12 ? 1 : 2) << i;
        } else {
            CheckMeshOri_Auto(s.get(), true);
        }
        // Both boxes outward: each encloses +1.
        for (int box = 0; box < 2; ++box) {
            GHashTable* faces = g_hash_table_new(g_direct_hash, g_direct_equal);
            for (int i = 12 * box; i < 12 * box + 12; ++i)
                g_hash_table_add(faces, s->m_FaceArray[i]);
            EXPECT_NEAR(m_DataSurfaceTool.CalCulMeshVolume_ForAutoReversecNormal(faces), 1.0, 1e-12)
                << "box " << box;
            g_hash_table_destroy(faces);
        }
    }
}

TEST(OrientOutward, AFourFaceEdgeStopsTheFlood) {
    std::vector<SurfacePtr> parts;
    parts.push_back(Cube());
    parts.push_back(Inward(CubeAt(1, 1, 0)));  // shares the edge x = y = 1 with the first
    SurfacePtr s = Related(Join(parts));
    EXPECT_EQ(s->m_VertexArray.size(), 14u);
    EXPECT_TRUE(CheckNonManifold(s.get(), false));
    EXPECT_FALSE(m_DataSurfaceTool.CheckAllEdgeIsManifold(s.get()));
    EXPECT_TRUE(m_DataSurfaceTool.Check_Surface_IsClose(s.get()));

    GHashTable* region =
        m_DataSurfaceTool.ReversedMeshOri_WithInputFace(s->m_FaceArray[0], s.get(), false);
    EXPECT_EQ(g_hash_table_size(region), 12u);  // the non-manifold edge is not crossed
    g_hash_table_destroy(region);

    CArray<int, int&> regions;
    m_DataSurfaceTool.ReversedMeshOri_WithInputFace_Auto(regions, s.get());
    for (int i = 0; i < 24; ++i) EXPECT_EQ(regions[i], i < 12 ? 1 : 2);
    EXPECT_NEAR(Volume(s.get()), 2.0, 1e-12);
    EXPECT_EQ(CheckRelations(s.get()), "");

    // With relations built and removed by the call itself.
    SurfacePtr bare = Join(parts);
    EXPECT_TRUE(CheckNonManifold(bare.get(), true));
    EXPECT_FALSE(CheckNonManifold(Cube().get(), true));
}

TEST(Flood, RefusesANullSeedOrSurface) {
    SurfacePtr s = Related(Cube());
    const RelationSnapshot before = Snapshot(s.get());
    CSurfaceDataUndo* undo = nullptr;
    GHashTable* collect = g_hash_table_new(g_direct_hash, g_direct_equal);
    EXPECT_EQ(m_DataSurfaceTool.ReversedMeshOri_WithInputFace(nullptr, s.get(), false), nullptr);
    EXPECT_EQ(m_DataSurfaceTool.ReversedMeshOri_WithInputFace(nullptr, collect, s.get(), false),
              nullptr);
    EXPECT_EQ(m_DataSurfaceTool.ReversedMeshOri_WithInputFace(nullptr, undo, s.get(), false),
              nullptr);
    EXPECT_EQ(m_DataSurfaceTool.ReversedMeshOri_WithInputFace(s->m_FaceArray[0], nullptr, false),
              nullptr);
    EXPECT_EQ(undo, nullptr);
    EXPECT_EQ(g_hash_table_size(collect), 0u);
    EXPECT_TRUE(Snapshot(s.get()) == before);
    g_hash_table_destroy(collect);
}

TEST(Flood, UndoFormRecordsTheTurnedFacesAndCrossesFins) {
    SurfacePtr s = Related(Fin());
    CSurfaceDataUndo* undo = nullptr;
    GHashTable* region =
        m_DataSurfaceTool.ReversedMeshOri_WithInputFace(s->m_FaceArray[0], undo, s.get(), false);
    EXPECT_EQ(g_hash_table_size(region), 3u);  // across the three-face edge
    g_hash_table_destroy(region);
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->m_OperationCode, 12);
    auto* sub =
        static_cast<CSurfaceDataUndo_Sub*>(g_hash_table_lookup(undo->m_SurfaceTable, s.get()));
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(g_hash_table_contains(sub->m_FaceTable, s->m_FaceArray[0]));
    // A second flood of the same surface replaces the entry.
    region =
        m_DataSurfaceTool.ReversedMeshOri_WithInputFace(s->m_FaceArray[1], undo, s.get(), false);
    g_hash_table_destroy(region);
    EXPECT_EQ(g_hash_table_size(undo->m_SurfaceTable), 1u);
    delete undo;  // frees the sub-record, not the surface's faces
    EXPECT_EQ(CheckRelations(s.get()), "");
}

TEST(TopologyTests, TableOfMeshes) {
    struct Case {
        const char* name;
        SurfacePtr surface;
        bool orientable, closed, manifold, nonManifold;
    };
    Case cases[] = {
        {"cube", Cube(), true, true, true, false},
        {"open strip", QuadStrip(3), true, false, true, false},
        {"flipped pair", FlippedPair(), false, false, true, false},
        {"fin", Fin(), true, false, false, true},
    };
    for (Case& c : cases) {
        SurfacePtr s = Related(std::move(c.surface));
        EXPECT_EQ(m_DataSurfaceTool.CheckMeshOrientable(s.get()), c.orientable) << c.name;
        EXPECT_EQ(m_DataSurfaceTool.Check_Surface_IsClose(s.get()), c.closed) << c.name;
        EXPECT_EQ(m_DataSurfaceTool.CheckAllEdgeIsManifold(s.get()), c.manifold) << c.name;
        EXPECT_EQ(CheckNonManifold(s.get(), false), c.nonManifold) << c.name;
    }
    SurfacePtr cad = Related(Cube());
    cad->m_State = CSurfaceData::kCadNotMeshed;
    EXPECT_FALSE(m_DataSurfaceTool.CheckMeshOrientable(cad.get()));
    // A reversed quadrangle in a strip is judged over all four sides.
    SurfacePtr strip = QuadStrip(3);
    std::swap(strip->m_FaceArray[1]->m_Vertex[1], strip->m_FaceArray[1]->m_Vertex[3]);
    strip = Related(std::move(strip));
    EXPECT_FALSE(m_DataSurfaceTool.CheckMeshOrientable(strip.get()));
}

TEST(TopologyTests, ClosedPerDomain) {
    std::vector<SurfacePtr> parts;
    parts.push_back(Cube());
    parts.push_back(QuadStrip(1));
    for (CVertexData* v : parts[1]->m_VertexArray) v->m_Position += Vec3f(5, 0, 0);
    SurfacePtr s = Related(Join(parts));
    CArray<int, int&> domains;
    domains.SetSize(13);
    for (int i = 0; i < 13; ++i) domains[i] = i < 12 ? 1 : 2;
    EXPECT_TRUE(m_DataSurfaceTool.Check_Surface_IsClose_With_Input_DomainData(domains, 1, s.get()));
    EXPECT_FALSE(
        m_DataSurfaceTool.Check_Surface_IsClose_With_Input_DomainData(domains, 2, s.get()));
    EXPECT_TRUE(m_DataSurfaceTool.Check_Surface_IsClose_With_Input_DomainData(domains, 9, s.get()));
    domains.SetSize(12);
    EXPECT_FALSE(
        m_DataSurfaceTool.Check_Surface_IsClose_With_Input_DomainData(domains, 1, s.get()));
}

}  // namespace
