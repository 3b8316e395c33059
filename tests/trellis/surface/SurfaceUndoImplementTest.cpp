#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "common/RelationChecker.h"
#include "common/SurfaceFixtures.h"
#include "trellis/ToolObjects.h"

using namespace fixtures;

namespace {

using SurfaceArray = CArray<CSurfaceData*, CSurfaceData*>;
using Point = std::array<double, 3>;

// Faces as rotated corner positions (orientation kept), sorted: the mesh as a value.
std::multiset<std::vector<Point>> FacesOf(CSurfaceData* s) {
    std::multiset<std::vector<Point>> faces;
    for (CTriangleData* f : s->m_FaceArray) {
        std::vector<Point> c;
        for (int i = 0; i < f->GetNodeCount(); ++i)
            c.push_back({f->m_Vertex[i]->m_Position.x, f->m_Vertex[i]->m_Position.y,
                         f->m_Vertex[i]->m_Position.z});
        std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
        faces.insert(c);
    }
    return faces;
}

SurfaceArray One(CSurfaceData* s) {
    SurfaceArray a;
    a.Add(s);
    return a;
}

// A strip of 6 triangles along x: nodes 2i (y = 0) and 2i + 1 (y = 1), i = 0..3, triangles
// (2i, 2i+2, 2i+1) and (2i+1, 2i+2, 2i+3).
SurfacePtr TriangleStrip() {
    std::vector<Vec3f> p;
    std::vector<FaceNodes> f;
    for (int i = 0; i <= 3; ++i) p.emplace_back(i, 0, 0), p.emplace_back(i, 1, 0);
    for (int i = 0; i < 3; ++i)
        f.push_back({2 * i, 2 * i + 2, 2 * i + 1}), f.push_back({2 * i + 1, 2 * i + 2, 2 * i + 3});
    return MakeSurface(p, f);
}

TEST(SaveUndo, CodesThatFindNothingGiveNull) {
    SurfacePtr s = Related(Cube());
    for (CTriangleData* f : s->m_FaceArray) f->m_Flag = 0, f->m_AttachData = 0;
    SurfaceArray surfaces = One(s.get());
    for (int code : {11, 35, 37, 40, 10, 43, 13, 22})
        EXPECT_EQ(m_DataSurfaceUndoTool.SaveUndoAndExecuteFunction(surfaces, code), nullptr)
            << code;
    SurfaceArray none;
    for (int code : {19, 27}) {
        CSurfaceDataUndo* record = m_DataSurfaceUndoTool.SaveUndoAndExecuteFunction(none, code);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(g_hash_table_size(record->m_SurfaceTable), 0u);
        delete record;
    }
}

TEST(SaveUndo, Code16DetachesPairsAndCopiesLoneFaces) {
    SurfacePtr s = Related(TriangleStrip());
    const auto before = FacesOf(s.get());
    std::vector<CVertexData*> v = s->m_VertexArray;
    // Nodes 0, 4 and 7 flagged. One flagged node each: (0, 2, 1), (2, 4, 3) and (3, 4, 5)
    // have no flagged face across their opposite edges and are copied; (4, 6, 5) has (5, 6, 7)
    // across 6-5, so both are detached.
    for (int k : {0, 4, 7}) v[k]->m_Flag = 1;
    CSurfaceDataUndo* record = m_DataSurfaceUndoTool.SaveUndoAndExecuteFunction(s.get(), 16);
    ASSERT_NE(record, nullptr);
    auto* sub =
        static_cast<CSurfaceDataUndo_Sub*>(g_hash_table_lookup(record->m_SurfaceTable, s.get()));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(g_hash_table_size(sub->m_VertexTable), 3u);
    EXPECT_EQ(g_hash_table_size(sub->m_FaceTable), 3u);
    EXPECT_EQ(g_hash_table_size(sub->m_RemovedFaceTable), 2u);
    EXPECT_EQ(s->m_FaceArray.size(), 4u);
    EXPECT_EQ(CheckRelations(s.get()), "");

    // The edit changes a copied face; the restore gives its data back and returns the rest.
    CTriangleData* copied = m_DataTriangleTool.FindTriangleForm3Node(v[2], v[1], v[0]);
    ASSERT_TRUE(g_hash_table_contains(sub->m_FaceTable, copied));
    copied->m_CadFaceTag = 99;
    std::swap(copied->m_Vertex[1], copied->m_Vertex[2]);
    SurfaceArray surfaces = One(s.get());
    m_DataSurfaceUndoTool.ApplyUndoFunction(surfaces, record);
    EXPECT_EQ(copied->m_CadFaceTag, -1);
    EXPECT_EQ(CheckRelations(s.get()), "");
    EXPECT_EQ(FacesOf(s.get()), before);
}

TEST(SaveUndo, ADroppedRecordFreesWhatItDetached) {
    SurfacePtr s = Related(TriangleStrip());
    s->m_VertexArray[4]->m_Flag = 1;
    s->m_VertexArray[5]->m_Flag = 1;
    CSurfaceDataUndo* record = m_DataSurfaceUndoTool.SaveUndoAndExecuteFunction(s.get(), 16);
    ASSERT_NE(record, nullptr);
    delete record;  // the detached faces and the copies go with it (ASan checks)
    EXPECT_EQ(CheckRelations(s.get()), "");

    // An entry of a surface not passed to the restore is released, not restored.
    SurfacePtr t = Related(TriangleStrip());
    t->m_VertexArray[4]->m_Flag = 1;
    record = m_DataSurfaceUndoTool.SaveUndoAndExecuteFunction(t.get(), 16);
    const size_t left = t->m_FaceArray.size();
    SurfaceArray none;
    m_DataSurfaceUndoTool.ApplyUndoFunction(none, record);
    EXPECT_EQ(t->m_FaceArray.size(), left);
}

TEST(SaveUndo, Code27PutsBackRemovedFacesAndDeletesAddedOnes) {
    SurfacePtr s = Related(Fan());
    const auto before = FacesOf(s.get());
    SurfaceArray surfaces = One(s.get());
    CSurfaceDataUndo* record = m_DataSurfaceUndoTool.SaveUndoAndExecuteFunction(surfaces, 27);
    // The edit: two faces taken out (kept alive for the record), one added on a new node.
    for (int k : {7, 8}) {
        CVertexData* first = nullptr;
        CVertexData* second = nullptr;
        m_DataSurfaceTool.RemoveFace(s->m_FaceArray[k], s.get(), first, second);
    }
    m_DataSurfaceTool.AddFace_WithVertex(s->m_VertexArray[3], new CVertexData(0, 3, 0),
                                         s->m_VertexArray[2], s.get());
    s->HastableUpdataVector(nullptr);
    m_DataSurfaceUndoTool.ApplyUndoFunction(surfaces, record);
    EXPECT_EQ(CheckRelations(s.get()), "");
    EXPECT_EQ(FacesOf(s.get()), before);
}

TEST(SaveUndo, Codes11And40ReinsertQuadranglesByTheirFourSides) {
    for (int code : {11, 40}) {
        SurfacePtr s = Related(QuadStrip(3));
        const auto before = FacesOf(s.get());
        for (CTriangleData* f : s->m_FaceArray) f->m_Flag = 0, f->m_AttachData = 0;
        CTriangleData* end = s->m_FaceArray[2];
        if (code == 11)
            end->m_Flag = 1;
        else
            end->m_AttachData = 4;
        SurfaceArray surfaces = One(s.get());
        CSurfaceDataUndo* record = m_DataSurfaceUndoTool.SaveUndoAndExecuteFunction(surfaces, code);
        ASSERT_NE(record, nullptr) << code;
        CVertexData* first = nullptr;
        CVertexData* second = nullptr;
        m_DataSurfaceTool.RemoveFace(end, s.get(), first, second);  // the host's edit
        s->HastableUpdataVector(nullptr);
        m_DataSurfaceUndoTool.ApplyUndoFunction(surfaces, record);
        EXPECT_EQ(CheckRelations(s.get()), "") << code;
        EXPECT_EQ(FacesOf(s.get()), before) << code;
    }
}

TEST(SaveUndo, CodesThatTurnHideAndMove) {
    SurfacePtr s = Related(Fan());
    const auto before = FacesOf(s.get());
    SurfaceArray surfaces = One(s.get());
    // 12: the orientation flip fills the record; the restore turns the faces back.
    CSurfaceDataUndo* flip = m_DataSurfaceUndoTool.SaveUndoAndExecuteFunction(surfaces, 12);
    GHashTable* region =
        m_DataSurfaceTool.ReversedMeshOri_WithInputFace(s->m_FaceArray[0], flip, s.get(), false);
    g_hash_table_destroy(region);
    EXPECT_NE(FacesOf(s.get()), before);
    m_DataSurfaceUndoTool.ApplyUndoFunction(surfaces, flip);
    EXPECT_EQ(FacesOf(s.get()), before);
    // 37: marked faces have their hidden bit toggled back.
    s->m_FaceArray[2]->m_Flag = 1;
    CSurfaceDataUndo* hide = m_DataSurfaceUndoTool.SaveUndoAndExecuteFunction(surfaces, 37);
    ASSERT_NE(hide, nullptr);
    m_DataSurfaceUndoTool.ApplyUndoFunction(surfaces, hide);
    EXPECT_TRUE(s->m_FaceArray[2]->m_RegionFlag & CTriangleData::kHidden);
    // 28: the host fills the positions; the restore puts them back.
    CSurfaceDataUndo* move = m_DataSurfaceUndoTool.SaveUndoAndExecuteFunction(surfaces, 28);
    auto* sub = new CSurfaceDataUndo_Sub;
    sub->m_PositionTable = g_hash_table_new(g_direct_hash, g_direct_equal);
    CVertexData* v = s->m_VertexArray[3];
    g_hash_table_insert(sub->m_PositionTable, v,
                        new double[3]{v->m_Position.x, v->m_Position.y, v->m_Position.z});
    g_hash_table_insert(move->m_SurfaceTable, s.get(), sub);
    v->m_Position = Vec3f(9, 9, 9);
    m_DataSurfaceUndoTool.ApplyUndoFunction(surfaces, move);
    EXPECT_EQ(FacesOf(s.get()), before);
}

TEST(SaveUndo, UnlistedCodeStaysWithTheCaller) {
    SurfacePtr s = Related(Cube());
    SurfaceArray surfaces = One(s.get());
    CArray<CSolidDataNew*, CSolidDataNew*> solids;
    CSurfaceDataUndo* record =
        m_DataSurfaceUndoTool.SaveUndoAndExecuteFunction(surfaces, solids, 22);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_SavedSurfaces.GetSize(), 1);
    m_DataSurfaceUndoTool.ApplyUndoFunction(surfaces, record);  // 22 is not restored here
    EXPECT_EQ(record->m_SavedSurfaces.GetSize(), 1);
    EXPECT_EQ(surfaces[0], s.get());
    delete record;  // frees the saved copy
    EXPECT_EQ(m_DataSurfaceUndoTool.SaveUndoAndExecuteFunction(surfaces, solids, 17), nullptr);
}

TEST(SaveUndo, WholeCopiesComeBackAndFollowDeletedSurfaces) {
    SurfaceArray surfaces;
    for (int k = 0; k < 3; ++k) {
        SurfacePtr c = CubeAt(3 * k, 0, 0);
        c->m_ShapeIndex = k;
        c->m_State = CSurfaceData::kCadMeshed;
        surfaces.Add(c.release());
    }
    CSurfaceDataUndo* record = m_DataSurfaceUndoTool.SaveUndoAndExecuteFunction(surfaces, 17);
    // The host deletes surface 1; shape 2 is now shape 1; shape 0 has no entry.
    CArray<int, int&> deleted;
    int one = 1;
    deleted.Add(one);
    GHashTable* map = g_hash_table_new(g_direct_hash, g_direct_equal);
    g_hash_table_insert(map, GINT_TO_POINTER(3), GINT_TO_POINTER(2));
    m_DataSurfaceUndoTool.ForDeleteSurfaceAdjustUndoData(record, deleted, map, 1);
    g_hash_table_destroy(map);
    ASSERT_EQ(record->m_SavedSurfaces.GetSize(), 2);
    EXPECT_EQ(record->m_SavedSurfaces[0]->m_ShapeIndex, -1);
    EXPECT_EQ(record->m_SavedSurfaces[0]->m_State, CSurfaceData::kPlainMesh);
    EXPECT_EQ(record->m_SavedSurfaces[1]->m_ShapeIndex, 1);
    EXPECT_EQ(record->m_SavedSurfaces[1]->m_State, CSurfaceData::kCadMeshed);

    for (CTriangleData* f : surfaces[0]->m_FaceArray) f->m_Vertex[0]->m_Position += Vec3f(0, 0, 7);
    m_DataSurfaceUndoTool.ApplyUndoFunction(surfaces, record);
    ASSERT_EQ(surfaces.GetSize(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(CheckRelations(surfaces[i]), "");
        EXPECT_NEAR(m_DataSurfaceTool.CalCulMeshVolume_ForAutoReversecNormal(surfaces[i]), 1.0,
                    1e-12);
        delete surfaces[i];
    }
}

}  // namespace
