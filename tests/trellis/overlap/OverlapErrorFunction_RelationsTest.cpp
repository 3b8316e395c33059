/*
 * Checks how nodes, edges and faces that coincide on different surfaces are paired into records.
 * The cases build small surfaces, set up their relations, run the pairing once and read the result
 * from two sides: the records, which list items and surface indices, and the attach word on the
 * items themselves, where -1 means no record. The relations have to exist before the pairing runs.
 * The last case reads paired faces from hash tables instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../volume/VolumeFixtures.h"
#include "trellis/OverlapErrorFunction.h"
#include "trellis/ToolObjects.h"

namespace {

using fixtures::SurfacePtr;

// The relation of the surfaces, relations of each surface built first.
struct Relation {
    // The records point at nodes, edges and faces of the surfaces passed in, so those surfaces
    // must outlive this object.
    COverlapErrorFunction::VertexRecords vertices;
    COverlapErrorFunction::EdgeRecords edges;
    COverlapErrorFunction::FaceRecords faces;
    explicit Relation(const std::vector<CSurfaceData*>& list) {
        CArray<CSurfaceData*> surfaces;
        for (CSurfaceData* s : list) {
            m_DataSurfaceTool.BuildRelationship(true, s, false);
            surfaces.Add(s);
        }
        COverlapErrorFunction::CreateAllOverlapRelation(surfaces, vertices, edges, faces);
    }
};

std::vector<CEdgeData*> EdgesOf(CSurfaceData* s) {
    std::vector<CEdgeData*> edges;
    m_DataSurfaceTool.Surface_Edge_Array(s, edges);
    return edges;
}

TEST(CreateAllOverlapRelation, TwoCubesSharingAFacePairNodesEdgesAndFaces) {
    SurfacePtr a = volume_fixtures::Box(Vec3f(0, 0, 0), Vec3f(1, 1, 1));
    SurfacePtr b = volume_fixtures::Box(Vec3f(1, 0, 0), Vec3f(2, 1, 1));
    // b's first corner sits 2e-6 from a's: not the same point.
    b->m_VertexArray[0]->m_Position = Vec3f(1 + 2e-6, 0, 0);
    Relation r({a.get(), b.get()});
    // The shared face x = 1 has four corners; one of them moved away.
    EXPECT_EQ(r.vertices.size(), 3u);
    for (const auto& record : r.vertices) {
        ASSERT_EQ(record.m_Items.size(), 2u);
        EXPECT_EQ(record.m_SurfaceIndex, (std::vector<int32_t>{0, 1}));
        EXPECT_TRUE(record.m_SurfaceMask.Test(0) && record.m_SurfaceMask.Test(1));
        EXPECT_EQ(record.m_Items[0]->m_Position.x, 1.0);
    }
    // Two sides of the square join paired corners; every face of it has an unpaired one.
    EXPECT_EQ(r.edges.size(), 2u);
    // With all four corners paired the square has five edges. The moved corner takes two sides and
    // the diagonal with it, 5 - 3 = 2, and since both triangles meet at that diagonal, both faces
    // go too.
    for (const auto& record : r.edges) EXPECT_EQ(record.m_Items.size(), 2u);
    EXPECT_TRUE(r.faces.empty());
    for (CSurfaceData* s : {a.get(), b.get()}) {
        for (CVertexData* v : s->m_VertexArray)
            EXPECT_EQ(v->m_AttachData >= 1, v->m_OverlapFlag != 0);
        for (CEdgeData* e : EdgesOf(s))
            if (e->m_AttachData != -1) {
                // An edge's attach word counts records from 1: the value 1 leads to record 0, and
                // -1 stays free for edges without a record.
                EXPECT_NE(r.edges[size_t(e->m_AttachData - 1)].m_Items.size(), 0u);
            }
    }
}

TEST(CreateAllOverlapRelation, SharedPatchRecordsAndMinusOneElsewhere) {
    SurfacePtr a = volume_fixtures::Box(Vec3f(0, 0, 0), Vec3f(1, 1, 1));
    SurfacePtr b = volume_fixtures::Box(Vec3f(1, 0, 0), Vec3f(2, 1, 1));
    Relation r({a.get(), b.get()});
    // The shared square: 4 corners, its 5 edges (sides and diagonal) when both split it alike.
    EXPECT_EQ(r.vertices.size(), 4u);
    EXPECT_EQ(r.edges.size(), 5u);
    EXPECT_EQ(r.faces.size(), 2u);
    size_t pairedA = 0;
    for (CVertexData* v : a->m_VertexArray) pairedA += v->m_AttachData != -1;
    EXPECT_EQ(pairedA, 4u);
    for (const auto& record : r.edges) {
        ASSERT_EQ(record.m_Items.size(), 2u);
        for (CEdgeData* e : record.m_Items) {
            EXPECT_EQ(e->m_Vertex[0]->m_Position.x, 1.0);
            EXPECT_EQ(e->m_Vertex[1]->m_Position.x, 1.0);
        }
    }
    size_t edgesOffPatch = 0;
    // Counts the unpaired edges of a that leave the plane x = 1. One wrongly paired edge would
    // make the count fall short of all edges minus the five on the patch.
    for (CEdgeData* e : EdgesOf(a.get()))
        if (e->m_Vertex[0]->m_Position.x != 1.0 || e->m_Vertex[1]->m_Position.x != 1.0)
            edgesOffPatch += e->m_AttachData == -1;
    EXPECT_EQ(edgesOffPatch, EdgesOf(a.get()).size() - r.edges.size());
    for (const auto& record : r.faces) {
        ASSERT_EQ(record.m_Items.size(), 2u);
        EXPECT_EQ(record.m_SurfaceIndex, (std::vector<int32_t>{0, 1}));
        for (CTriangleData* f : record.m_Items) EXPECT_EQ(f->m_SharedFace2, 1);
    }
    size_t pairedFaces = 0;
    for (CTriangleData* f : a->m_FaceArray) pairedFaces += f->m_AttachData != -1;
    EXPECT_EQ(pairedFaces, r.faces.size());
}

TEST(CreateAllOverlapRelation, SameSurfaceNodesAndUnmeshedSurfacesStayOut) {
    SurfacePtr a = fixtures::TwoTriangles();
    SurfacePtr b = fixtures::TwoTriangles();
    SurfacePtr cad = fixtures::TwoTriangles();
    cad->m_State = CSurfaceData::kCadNotMeshed;
    // 77 is a marker: finding it again after the call shows that the nodes of a skipped surface
    // are not even reset.
    for (CVertexData* v : cad->m_VertexArray) v->m_AttachData = 77;
    // A second node of a at the place of its first.
    a->m_VertexArray.push_back(new CVertexData(a->m_VertexArray[0]->m_Position));
    Relation r({a.get(), b.get(), cad.get()});
    // All three surfaces have the same nodes, and a has one of them twice. Letting in the unmeshed
    // surface or the duplicate would give a record a third item or add a fifth record.
    for (const auto& record : r.vertices) {
        EXPECT_EQ(record.m_Items.size(), 2u);
        EXPECT_NE(record.m_SurfaceIndex[0], record.m_SurfaceIndex[1]);
    }
    EXPECT_EQ(r.vertices.size(), 4u);
    for (CVertexData* v : cad->m_VertexArray) EXPECT_EQ(v->m_AttachData, 77);
    EXPECT_EQ(r.faces.size(), 2u);
}

TEST(CreateAllOverlapRelation, SurfaceSixtyFourDoesNotAliasSurfaceZero) {
    std::vector<SurfacePtr> owned;
    std::vector<CSurfaceData*> list;
    // Surface s is lifted to z = 10 s, so 1 lies at 10 and 63 at 630, while 0 and 64 stay at z =
    // 0. A mask of one 64-bit word, indexed modulo 64, would put 64 on the bit of 0.
    for (int s = 0; s < 65; ++s) {
        owned.push_back(fixtures::TwoTriangles());
        // Only surfaces 0 and 64 sit at the same place.
        if (s != 0 && s != 64)
            for (CVertexData* v : owned.back()->m_VertexArray) v->m_Position.z = 10.0 * s;
        list.push_back(owned.back().get());
    }
    Relation r(list);
    ASSERT_EQ(r.vertices.size(), 4u);
    for (const auto& record : r.vertices) {
        EXPECT_EQ(record.m_SurfaceIndex, (std::vector<int32_t>{0, 64}));
        EXPECT_TRUE(record.m_SurfaceMask.Test(64));
        EXPECT_FALSE(record.m_SurfaceMask.Test(1));
    }
}

TEST(FindOverlapTriangle, GivesEachSurfaceItsPairedFaces) {
    SurfacePtr a = fixtures::TwoTriangles();
    SurfacePtr b = fixtures::TwoTriangles();
    SurfacePtr c = volume_fixtures::Box(Vec3f(5, 5, 5), Vec3f(6, 6, 6));
    CArray<CSurfaceData*> surfaces;
    for (CSurfaceData* s : {a.get(), b.get(), c.get()}) {
        m_DataSurfaceTool.BuildRelationship(true, s, false);
        surfaces.Add(s);
    }
    std::vector<GHashTable*> tables;
    COverlapErrorFunction::FindOverlapTriangle(surfaces, tables);
    // One table comes back per surface, in list order, even for the box that pairs with nothing.
    // The caller destroys them.
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(g_hash_table_size(tables[0]), 2u);
    EXPECT_EQ(g_hash_table_size(tables[1]), 2u);
    EXPECT_EQ(g_hash_table_size(tables[2]), 0u);
    for (GHashTable* t : tables) g_hash_table_destroy(t);
}

}  // namespace
