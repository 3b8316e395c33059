#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "common/SurfaceFixtures.h"

using namespace fixtures;

namespace {

// Positions of the face corners and of the node vector, to compare two surfaces built apart.
std::vector<double> Signature(const CSurfaceData& s) {
    std::vector<double> out;
    for (const CTriangleData* f : s.m_FaceArray)
        for (int i = 0; i < f->GetNodeCount(); ++i)
            for (int k = 0; k < 3; ++k) out.push_back(f->m_Vertex[i]->m_Position[k]);
    out.push_back(-1);
    for (const CVertexData* v : s.m_VertexArray)
        for (int k = 0; k < 3; ++k) out.push_back(v->m_Position[k]);
    return out;
}

// Removes faces 1 and 3 from the set, adds two new faces over existing nodes and rebuilds.
void Edit(CSurfaceData* s) {
    g_hash_table_remove(s->m_FaceTable, s->m_FaceArray[1]);
    g_hash_table_remove(s->m_FaceTable, s->m_FaceArray[3]);
    std::vector<CTriangleData*> dropped{s->m_FaceArray[1], s->m_FaceArray[3]};
    for (const FaceNodes& nodes : {FaceNodes{7, 6, 5}, FaceNodes{4, 2, 1}}) {
        auto* f = new CTriangleData;
        for (int i = 0; i < 3; ++i) f->m_Vertex[i] = s->m_VertexArray[nodes[i]];
        g_hash_table_insert(s->m_FaceTable, f, f);
    }
    s->HastableUpdataVector(nullptr);
    for (CTriangleData* f : dropped) delete f;
}

}  // namespace

TEST(CSurfaceData, RebuildIsDeterministicWhateverTheAllocationPattern) {
    SurfacePtr a = Cube();
    Edit(a.get());
    // Build the second surface with unrelated allocations interleaved so that its elements
    // lie elsewhere in memory and hash differently.
    std::vector<std::unique_ptr<char[]>> noise;
    for (int i = 0; i < 1000; ++i) noise.emplace_back(new char[16 + (i * 37) % 200]);
    SurfacePtr b = Cube();
    noise.clear();
    Edit(b.get());
    EXPECT_EQ(Signature(*a), Signature(*b));

    // Survivors keep their order, new faces follow in creation order.
    ASSERT_EQ(a->m_FaceArray.size(), 12u);
    EXPECT_EQ(a->m_FaceArray[10]->m_Vertex[0]->m_Position, Vec3f(1, 1, 1));
    EXPECT_EQ(a->m_FaceArray[11]->m_Vertex[0]->m_Position, Vec3f(0, 0, 1));
    // Nodes in the order the faces first use them: face 0 is (0, 2, 3).
    EXPECT_EQ(a->m_VertexArray[1]->m_Position, Vec3f(0, 1, 0));
    EXPECT_EQ(a->m_VertexArray.size(), 8u);
}

// A face freed before the next is made gives it its room, so the vector may name the new
// face's address where the freed one stood: the new face still follows the survivors, in
// creation order, exactly as where the room is fresh.
TEST(CSurfaceData, ANewFaceInAFreedFacesRoomFollowsTheSurvivors) {
    for (bool freedFirst : {false, true}) {
        SCOPED_TRACE(freedFirst);
        SurfacePtr s = Cube();
        CTriangleData* dropped[2] = {s->m_FaceArray[1], s->m_FaceArray[3]};
        for (CTriangleData* f : dropped) g_hash_table_remove(s->m_FaceTable, f);
        if (freedFirst)
            for (CTriangleData*& f : dropped) delete f, f = nullptr;
        std::vector<CTriangleData*> made;
        for (const FaceNodes& nodes : {FaceNodes{7, 6, 5}, FaceNodes{4, 2, 1}})
            made.push_back(AddFace(s.get(), nodes));
        s->HastableUpdataVector(nullptr);
        for (CTriangleData* f : dropped) delete f;
        ASSERT_EQ(s->m_FaceArray.size(), 12u);
        EXPECT_EQ(s->m_FaceArray[10], made[0]);
        EXPECT_EQ(s->m_FaceArray[11], made[1]);
        EXPECT_EQ(s->m_FaceArray[1]->m_Vertex[0]->m_Position, Vec3f(0, 0, 1));  // was face 2
    }
}

TEST(CSurfaceData, SetAndVectorRoundTripKeepsDistinctNodes) {
    SurfacePtr s = Cube();
    s->m_FaceArray.push_back(s->m_FaceArray[0]);  // a duplicate entry in the vector
    s->UpdateHashTable(nullptr);
    EXPECT_EQ(g_hash_table_size(s->m_FaceTable), 12u);
    auto* orphan = s->m_VertexArray[0];
    s->m_VertexArray.push_back(new CVertexData(9, 9, 9));  // used by no face
    CVertexData* unused = s->m_VertexArray.back();
    s->HastableUpdataVector(nullptr);
    EXPECT_EQ(s->m_FaceArray.size(), 12u);
    EXPECT_EQ(s->m_VertexArray.size(), 8u);
    EXPECT_EQ(s->m_VertexArray[0], orphan);
    delete unused;  // dropped nodes are not freed by the rebuild
}

// Right after the set is filled from the face vector, the vectors come from the face vector
// alone: the same faces and nodes, in the same order, as the general rebuild through the set,
// for vectors listing a face twice or a null face, and nodes out of use order or used by none.
TEST(CSurfaceData, VectorsFromTheFaceVectorAreThoseOfTheRebuildThroughTheSet) {
    const struct {
        const char* name;
        std::function<void(CSurfaceData*)> edit;
        size_t faces;
    } cases[] = {
        {"as built", [](CSurfaceData*) {}, 12},
        {"a face listed twice and a null face",
         [](CSurfaceData* s) {
             s->m_FaceArray.insert(s->m_FaceArray.begin() + 2, s->m_FaceArray[7]);
             s->m_FaceArray.push_back(nullptr);
             s->m_FaceArray.push_back(s->m_FaceArray[0]);
         },
         12},
        {"nodes in reverse, faces reordered",
         [](CSurfaceData* s) {
             std::reverse(s->m_VertexArray.begin(), s->m_VertexArray.end());
             std::rotate(s->m_FaceArray.begin(), s->m_FaceArray.begin() + 5, s->m_FaceArray.end());
         },
         12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr general = Cube();
        SurfacePtr direct = Cube();
        // A node no face uses: both rebuilds drop it from the vector without freeing it.
        auto* loose = new CVertexData(9, 9, 9);
        general->m_VertexArray.push_back(loose);
        direct->m_VertexArray.push_back(loose);
        c.edit(general.get());
        c.edit(direct.get());
        general->UpdateHashTable(nullptr);
        general->HastableUpdataVector(nullptr);
        direct->UpdateHashTableAndVectors();
        EXPECT_EQ(direct->m_FaceArray.size(), c.faces);
        EXPECT_EQ(g_hash_table_size(direct->m_FaceTable), c.faces);
        EXPECT_EQ(direct->m_VertexArray.size(), 8u);
        EXPECT_EQ(Signature(*direct), Signature(*general));
        delete loose;
    }
}

TEST(CSurfaceData, DestructorFreesEverythingOnce) {
    // Faces only in the set, nodes only reached through faces, and live relations: LSan and
    // ASan check that all of it is freed exactly once.
    SurfacePtr s = TwoTriangles();
    auto* extra = new CTriangleData;
    auto* node = new CVertexData(5, 5, 5);
    extra->m_Vertex[0] = s->m_VertexArray[0];
    extra->m_Vertex[1] = node;
    extra->m_Vertex[2] = s->m_VertexArray[3];
    g_hash_table_insert(s->m_FaceTable, extra, extra);
    auto* edge = new CEdgeData(s->m_VertexArray[0], node);
    extra->m_Edge[0] = edge;
    s->m_VertexArray[0]->m_EdgeArray.push_back(edge);
    node->m_EdgeArray.push_back(edge);
    s->m_pFaceSelected = new bool[4]();
}

TEST(CSolidDataNew, CellsDeepCopyWhatTheyOwn) {
    CHexahedralDataNew hex;
    hex.AllocateExtraNodes()[3] = 42;
    CTetrahedralDataNew tet;
    hex.m_pExtraNeighbor = g_slist_prepend(nullptr, &tet);
    CHexahedralDataNew copy(hex);
    EXPECT_NE(copy.m_pExtraNode, hex.m_pExtraNode);
    EXPECT_EQ(copy.m_pExtraNode[3], 42);
    EXPECT_NE(copy.m_pExtraNeighbor, hex.m_pExtraNeighbor);
    EXPECT_EQ(copy.m_pExtraNeighbor->data, &tet);

    CSolidDataNew solid;
    solid.m_HexahedralDataVector = new std::vector<CHexahedralDataNew>;
    for (int i = 0; i < 100; ++i) solid.m_HexahedralDataVector->push_back(copy);  // reallocates
    EXPECT_EQ((*solid.m_HexahedralDataVector)[99].m_pExtraNode[3], 42);
    EXPECT_EQ(tet.m_Type, CSolidBasicCell::kTetrahedron);
    EXPECT_EQ(tet.GetFaceCount(), 4);
    CPyramidDataNew pyramid;
    EXPECT_EQ(pyramid.GetNodeCount(), 5);
    EXPECT_EQ(pyramid.GetNodeIndices(), pyramid.m_PyramidNodeIndex);
    EXPECT_FALSE(pyramid.IsHotRunner());
    pyramid.m_Temperature = 200;
    EXPECT_TRUE(pyramid.IsHotRunner());
    EXPECT_EQ(copy.GetNeighbor(6), nullptr);
}

TEST(DataModel, DomainKindsAndLayout) {
    const std::vector<std::pair<int, int>> kinds = {{-200, -1}, {-199, 1}, {-100, 1}, {-99, 0},
                                                    {-1, 0},    {0, 3},    {1, 2},    {200, 3},
                                                    {201, 4},   {299, 4},  {300, 3},  {301, 2}};
    for (const auto& [code, kind] : kinds) EXPECT_EQ(GetDomainCorrespondIndex(code), kind) << code;
    static_assert(sizeof(Vec3f) == 24);
    static_assert(sizeof(CVertexData::m_AttachData) == 8);
    static_assert(sizeof(CSolidBasicCell::m_NodeIndex[0]) == 4);
    EXPECT_EQ(Vec3f(nullptr), Vec3f(0, 0, 0));
    CSurfaceData s;
    EXPECT_EQ(reinterpret_cast<void*>(&s), reinterpret_cast<void*>(&s.m_FaceArray));
}
