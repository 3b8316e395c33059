// Creation, merging, copying and freeing of volume meshes, and their node clean-ups.
#include <gtest/gtest.h>

#include "../../common/SurfaceFixtures.h"
#include "SolidFixtures.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"
#include "trellis/SurfaceImplement.h"

using namespace solidfix;

namespace {

// Every vector the solid can hold, absent or not, as one list of flags.
std::vector<bool> Present(const CSolidDataNew* s) {
    std::vector<bool> p = {s->m_VertexDataVector != nullptr,
                           s->m_HexahedralDataVector != nullptr,
                           s->m_PrismDataVector != nullptr,
                           s->m_PyramidDataVector != nullptr,
                           s->m_TetrahedralDataVector != nullptr,
                           s->m_pVertexFlag != nullptr,
                           s->m_pVertexBit != nullptr};
    for (auto* g : s->m_pCellGroup) p.push_back(g != nullptr);
    for (auto* t : s->m_pCellTable) p.push_back(t != nullptr);
    return p;
}

// A solid of ten nodes on a line and one tetrahedron over nodes 0-3.
void TenNodesOneTetrahedron(CSolidDataNew* s) {
    for (int i = 0; i < 10; ++i) AddNode(s, Vec3f(i, 0, 0));
    AddTet(s, {0, 1, 2, 3});
}

}  // namespace

TEST(SolidMeshTest, InitialSolidHasEveryVectorButTheEdgeRelation) {
    SolidPtr s(InitialSolidDataNew(-7));
    EXPECT_EQ(s->m_DomainCode, -7);
    for (bool present : Present(s.get())) EXPECT_TRUE(present);
    EXPECT_TRUE(s->m_VertexDataVector->empty());
    EXPECT_TRUE(s->m_HexahedralDataVector->empty());
    EXPECT_EQ(s->m_pSVertexData, nullptr);
}

TEST(SolidMeshTest, AttachOffsetsTheSourceCellsByTheTargetNodeCount) {
    SolidPtr target, source;
    TenNodesOneTetrahedron(target.get());
    for (const Vec3f& p : ReferenceTetrahedron()) AddNode(source.get(), p);
    AddTet(source.get(), {0, 1, 2, 3}).m_Type = 42;  // a mark travels in the type byte
    AddPyramid(source.get(), {3, 2, 1, 0, 2});
    source->m_DomainCode = 9;

    ASSERT_TRUE(AttachSolidDataNew(target.get(), source.get()));
    ASSERT_EQ(target->m_VertexDataVector->size(), 14u);
    EXPECT_EQ((*target->m_VertexDataVector)[11], ReferenceTetrahedron()[1]);
    ASSERT_EQ(target->m_TetrahedralDataVector->size(), 2u);
    const CTetrahedralDataNew& own = (*target->m_TetrahedralDataVector)[0];
    const CTetrahedralDataNew& added = (*target->m_TetrahedralDataVector)[1];
    EXPECT_EQ(std::vector<int>(own.m_NodeIndex, own.m_NodeIndex + 4),
              (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(std::vector<int>(added.m_NodeIndex, added.m_NodeIndex + 4),
              (std::vector<int>{10, 11, 12, 13}));
    EXPECT_EQ(added.m_Type, 42);
    const CPyramidDataNew& pyramid = target->m_PyramidDataVector->at(0);
    EXPECT_EQ(std::vector<int>(pyramid.m_PyramidNodeIndex, pyramid.m_PyramidNodeIndex + 5),
              (std::vector<int>{13, 12, 11, 10, 12}));
    EXPECT_EQ(target->m_DomainCode, 1);
    // The source is left as it was.
    EXPECT_EQ(source->m_VertexDataVector->size(), 4u);
    EXPECT_EQ(source->m_TetrahedralDataVector->at(0).m_NodeIndex[0], 0);
}

TEST(SolidMeshTest, AttachRefillsAnEmptiedShell) {
    SolidPtr target, source;
    TwoHexahedra(target.get());
    TwoHexahedra(source.get());
    ASSERT_EQ(DeleteSolidDataNew(target.get(), false), target.get());
    for (bool present : Present(target.get())) EXPECT_FALSE(present);

    ASSERT_TRUE(AttachSolidDataNew(target.get(), source.get()));
    EXPECT_EQ(target->m_VertexDataVector->size(), 12u);
    ASSERT_EQ(target->m_HexahedralDataVector->size(), 2u);
    EXPECT_EQ(target->m_HexahedralDataVector->at(1).m_NodeIndex[0],
              source->m_HexahedralDataVector->at(1).m_NodeIndex[0]);
    EXPECT_TRUE(target->m_PrismDataVector && target->m_PyramidDataVector &&
                target->m_TetrahedralDataVector);
}

TEST(SolidMeshTest, AttachRefusesCellsNamingMissingNodes) {
    struct Case {
        const char* name;
        void (*build)(CSolidDataNew*);
    };
    const Case cases[] = {
        {"index past the nodes",
         [](CSolidDataNew* s) {
             TwoTetrahedra(s);
             AddTet(s, {0, 1, 2, 5});
         }},
        {"negative index",
         [](CSolidDataNew* s) {
             TwoTetrahedra(s);
             AddHex(s, {0, 1, 2, 3, 4, 0, 1, -1});
         }},
        {"cells without nodes",
         [](CSolidDataNew* s) {
             AddPrism(s, {0, 1, 2, 3, 4, 5});
             DeleteSolidDataNew(s, false);
             s->m_PrismDataVector = new std::vector<CPrismDataNew>(1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SolidPtr target, source;
        TenNodesOneTetrahedron(target.get());
        c.build(source.get());
        EXPECT_FALSE(AttachSolidDataNew(target.get(), source.get()));
        EXPECT_EQ(target->m_VertexDataVector->size(), 10u);
        EXPECT_EQ(target->m_TetrahedralDataVector->size(), 1u);
        EXPECT_TRUE(target->m_HexahedralDataVector->empty());
        EXPECT_TRUE(target->m_PrismDataVector->empty());
    }
    SolidPtr s;
    TwoTetrahedra(s.get());
    EXPECT_FALSE(AttachSolidDataNew(s.get(), s.get()));
    EXPECT_FALSE(AttachSolidDataNew(s.get(), nullptr));
    EXPECT_FALSE(AttachSolidDataNew(nullptr, s.get()));
    EXPECT_EQ(s->m_TetrahedralDataVector->size(), 2u);
}

TEST(SolidMeshTest, AttachKeepsTheTargetRelationsPointingAtMovedCells) {
    SolidPtr target, source;
    TwoHexahedra(target.get());
    target->m_HexahedralDataVector->shrink_to_fit();  // the attach must reallocate
    CSolidDataNewImplement tool;
    ASSERT_TRUE(tool.BuildRelation_New(target.get(), false));
    ASSERT_TRUE(tool.BuildAllRelation(target.get()));
    target->m_pMarkedCellTable = g_hash_table_new(g_direct_hash, g_direct_equal);
    g_hash_table_add(target->m_pMarkedCellTable, &target->m_HexahedralDataVector->at(1));
    TwoHexahedra(source.get());
    const CHexahedralDataNew* before = target->m_HexahedralDataVector->data();

    ASSERT_TRUE(AttachSolidDataNew(target.get(), source.get()));
    auto& hex = *target->m_HexahedralDataVector;
    ASSERT_NE(hex.data(), before);
    const int shared0 = FaceWith(hex[0], {1, 4, 7, 10});
    const int shared1 = FaceWith(hex[1], {1, 4, 7, 10});
    EXPECT_EQ(hex[0].m_Neighbor[shared0], &hex[1]);
    EXPECT_EQ(hex[1].m_Neighbor[shared1], &hex[0]);
    EXPECT_EQ(CheckFaceRelation(target.get()), "");
    EXPECT_EQ(g_hash_table_size(target->m_pMarkedCellTable), 1u);
    EXPECT_TRUE(g_hash_table_contains(target->m_pMarkedCellTable, &hex[1]));
    // The edge relation cannot cover the new cells and is gone; building it again works.
    EXPECT_EQ(target->m_pSVertexData, nullptr);
    for (const auto& h : hex)
        for (CSEdgeData* e : h.m_EdgeArray) EXPECT_EQ(e, nullptr);
    EXPECT_TRUE(tool.BuildAllRelation(target.get()));
    // A rebuild of the face relation after removal links the attached pair too.
    tool.RemoveBuildRelation(target.get());
    ASSERT_TRUE(tool.BuildRelation_New(target.get(), false));
    EXPECT_EQ(tool.CalNeighborCount(&hex[2]), 1);
    EXPECT_EQ(CheckFaceRelation(target.get()), "");
}

TEST(SolidMeshTest, CopyHoldsNodesAndCellsOnly) {
    EXPECT_EQ(CopySolidDataNew(nullptr), nullptr);
    CSolidDataNew bare;
    EXPECT_EQ(CopySolidDataNew(&bare), nullptr);

    SolidPtr s;
    TwoHexahedra(s.get());
    s->m_DomainCode = 5;
    s->m_HexahedralDataVector->at(0).AllocateExtraNodes()[8] = 3;
    CSolidDataNewImplement().BuildRelation_New(s.get(), false);
    SolidPtr copy(CopySolidDataNew(s.get()));
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_EQ(copy->m_DomainCode, 5);
    EXPECT_EQ(*copy->m_VertexDataVector, *s->m_VertexDataVector);
    ASSERT_EQ(copy->m_HexahedralDataVector->size(), 2u);
    for (auto& h : *copy->m_HexahedralDataVector) {
        EXPECT_EQ(CSolidDataNewImplement().CalNeighborCount(&h), 0);
        EXPECT_EQ(h.m_pExtraNode, nullptr);
    }
}

TEST(SolidMeshTest, DeleteEmptiesOrDestroys) {
    EXPECT_EQ(DeleteSolidDataNew(nullptr, true), nullptr);
    CSolidDataNew* s = InitialSolidDataNew(1);
    TwoTetrahedra(s);
    CSolidDataNewImplement tool;
    tool.BuildRelation_New(s, false);
    tool.BuildAllRelation(s);
    s->m_pMarkedCellTable = g_hash_table_new(g_direct_hash, g_direct_equal);
    EXPECT_EQ(DeleteSolidDataNew(s, false), s);
    for (bool present : Present(s)) EXPECT_FALSE(present);
    EXPECT_EQ(s->m_pSVertexData, nullptr);
    EXPECT_EQ(s->m_pMarkedCellTable, nullptr);
    EXPECT_EQ(DeleteSolidDataNew(s, true), nullptr);
}

TEST(SolidMeshTest, DeleteCsurfaceDataFreesTheMesh) {
    EXPECT_EQ(DeleteCsurfaceData(nullptr, true, true), nullptr);
    CSurfaceImplement tool;
    fixtures::SurfacePtr kept = fixtures::Cube();
    tool.BuildRelationship(false, kept.get(), false);
    EXPECT_EQ(DeleteCsurfaceData(kept.get(), true, false), kept.get());
    EXPECT_TRUE(kept->m_FaceArray.empty());
    EXPECT_TRUE(kept->m_VertexArray.empty());

    fixtures::SurfacePtr gone = fixtures::Cube();
    tool.BuildRelationship(false, gone.get(), false);
    EXPECT_EQ(DeleteCsurfaceData(gone.release(), true, true), nullptr);
}

TEST(SolidMeshTest, UnusedNodesLeaveAndSecondOrderNodesStay) {
    SolidPtr s;
    for (int i = 0; i < 14; ++i) AddNode(s.get(), Vec3f(i, i, i));
    CHexahedralDataNew& h = AddHex(s.get(), {0, 1, 2, 3, 4, 5, 6, 7});
    h.AllocateExtraNodes()[8] = 12;
    s->m_pVertexFlag->assign(14, 0);
    (*s->m_pVertexFlag)[12] = 7;
    CSolidDataNewImplement().BuildAllRelation(s.get());

    ASSERT_TRUE(DeleteCSolidDataNewUnUsedPoint_Multi(s.get()));
    ASSERT_EQ(s->m_VertexDataVector->size(), 9u);
    EXPECT_EQ(s->m_VertexDataVectorCount, 9);
    EXPECT_EQ((*s->m_VertexDataVector)[8], Vec3f(12, 12, 12));
    EXPECT_EQ(h.m_pExtraNode[8], 8);
    EXPECT_EQ(h.m_pExtraNode[0], -1);
    EXPECT_EQ(h.m_NodeIndex[7], 7);
    ASSERT_EQ(s->m_pVertexFlag->size(), 9u);
    EXPECT_EQ((*s->m_pVertexFlag)[8], 7);
    EXPECT_EQ(s->m_pSVertexData, nullptr);  // it named the old nodes

    // A byte vector of another length is left alone.
    AddNode(s.get(), Vec3f(-1, 0, 0));
    ASSERT_TRUE(DeleteCSolidDataNewUnUsedPoint_Multi(s.get()));
    EXPECT_EQ(s->m_VertexDataVector->size(), 9u);
    EXPECT_EQ(s->m_pVertexFlag->size(), 9u);
    s->m_pVertexFlag->assign(3, 1);
    AddNode(s.get(), Vec3f(-1, 0, 0));
    ASSERT_TRUE(DeleteCSolidDataNewUnUsedPoint_Multi(s.get()));
    EXPECT_EQ(*s->m_pVertexFlag, (std::vector<uint8_t>{1, 1, 1}));
}

TEST(SolidMeshTest, NodeCleanUpsRefuseIndicesOutsideTheNodes) {
    struct Case {
        const char* name;
        void (*spoil)(CSolidDataNew*);
    };
    const Case cases[] = {
        {"corner past the end",
         [](CSolidDataNew* s) { s->m_TetrahedralDataVector->at(1).m_NodeIndex[3] = 6; }},
        {"negative corner",
         [](CSolidDataNew* s) { s->m_TetrahedralDataVector->at(0).m_NodeIndex[0] = -3; }},
        {"extra node past the end",
         [](CSolidDataNew* s) {
             AddHex(s, {0, 1, 2, 3, 0, 1, 2, 4}).AllocateExtraNodes()[17] = 1000;
         }},
        {"no node vector",
         [](CSolidDataNew* s) {
             delete s->m_VertexDataVector;
             s->m_VertexDataVector = nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SolidPtr s;
        TwoTetrahedra(s.get());
        AddNode(s.get(), Vec3f(9, 9, 9));  // unused: a clean-up would drop it
        c.spoil(s.get());
        const std::vector<Vec3f> nodes =
            s->m_VertexDataVector ? *s->m_VertexDataVector : std::vector<Vec3f>();
        const int corner = s->m_TetrahedralDataVector->at(1).m_NodeIndex[3];
        EXPECT_FALSE(DeleteCSolidDataNewUnUsedPoint_Multi(s.get()));
        EXPECT_FALSE(SearchFilterSamePositionPoint(s.get(), 100.0));
        EXPECT_FALSE(CSolidDataNewImplement().Remove_UnusedNode(s.get()));
        if (s->m_VertexDataVector) {
            EXPECT_EQ(*s->m_VertexDataVector, nodes);
        }
        EXPECT_EQ(s->m_TetrahedralDataVector->at(1).m_NodeIndex[3], corner);
    }
    EXPECT_FALSE(DeleteCSolidDataNewUnUsedPoint_Multi(nullptr));
    EXPECT_FALSE(SearchFilterSamePositionPoint(nullptr, 1.0));
}

TEST(SolidMeshTest, FusingJoinsTwoHexahedraThroughTheirDuplicateNodes) {
    // Two unit cubes meeting at x = 1, the second with its own copies of the four nodes there.
    SolidPtr s;
    const std::vector<Vec3f> cube = ReferenceHexahedron();
    for (const Vec3f& p : cube) AddNode(s.get(), p);
    for (const Vec3f& p : cube) AddNode(s.get(), p + Vec3f(1, 0, 0));
    AddHex(s.get(), {0, 1, 2, 3, 4, 5, 6, 7});
    AddHex(s.get(), {8, 9, 10, 11, 12, 13, 14, 15});
    AddNode(s.get(), Vec3f(1.0005, 0, 0));  // within the distance of node 1, used by nobody

    ASSERT_TRUE(SearchFilterSamePositionPoint(s.get(), 0.001));
    // Nodes 8, 11, 12, 15 (x = 1) took the numbers of their twins 1, 2, 5, 6; the others of
    // the second cube follow in order after the first cube's eight.
    ASSERT_EQ(s->m_VertexDataVector->size(), 12u);
    const CHexahedralDataNew& second = s->m_HexahedralDataVector->at(1);
    EXPECT_EQ(std::vector<int>(second.m_NodeIndex, second.m_NodeIndex + 8),
              (std::vector<int>{1, 8, 9, 2, 5, 10, 11, 6}));
    const CHexahedralDataNew& first = s->m_HexahedralDataVector->at(0);
    EXPECT_EQ(std::vector<int>(first.m_NodeIndex, first.m_NodeIndex + 8),
              (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ((*s->m_VertexDataVector)[8], Vec3f(2, 0, 1));
    CSolidDataNewImplement tool;
    ASSERT_TRUE(tool.BuildRelation_New(s.get(), false));
    EXPECT_EQ(tool.CalNeighborCount(&s->m_HexahedralDataVector->at(0)), 1);

    // Distance 0 fuses identical positions only.
    AddNode(s.get(), Vec3f(2, 0, 1));
    AddNode(s.get(), Vec3f(2, 0, 1.0000001));
    AddTet(s.get(), {12, 13, 0, 1});
    ASSERT_TRUE(SearchFilterSamePositionPoint(s.get(), 0.0));
    EXPECT_EQ(s->m_VertexDataVector->size(), 13u);
    EXPECT_EQ(s->m_TetrahedralDataVector->at(0).m_NodeIndex[0], 8);
    EXPECT_EQ(s->m_TetrahedralDataVector->at(0).m_NodeIndex[1], 12);
}

TEST(SolidMeshTest, FusingLeavesANodeWithItsFirstTaker) {
    // Nodes 0, 1, 2 in a row 0.6 apart, fused within 1: node 0 takes node 1; node 2, too far
    // from node 0, takes nothing that is already taken, so node 1 stays with node 0.
    SolidPtr s;
    for (const Vec3f& p : {Vec3f(0, 0, 0), Vec3f(0.6, 0, 0), Vec3f(1.2, 0, 0), Vec3f(0, 10, 0),
                           Vec3f(0, 0, 10), Vec3f(10, 10, 10)})
        AddNode(s.get(), p);
    for (int first : {0, 1, 2}) AddTet(s.get(), {first, 3, 4, 5});
    ASSERT_TRUE(SearchFilterSamePositionPoint(s.get(), 1.0));
    ASSERT_EQ(s->m_VertexDataVector->size(), 5u);
    EXPECT_EQ((*s->m_VertexDataVector)[1], Vec3f(1.2, 0, 0));
    const int firstNodes[3] = {0, 0, 1};
    for (int t = 0; t < 3; ++t) {
        const CTetrahedralDataNew& tet = s->m_TetrahedralDataVector->at(t);
        EXPECT_EQ(std::vector<int>(tet.m_NodeIndex, tet.m_NodeIndex + 4),
                  (std::vector<int>{firstNodes[t], 2, 3, 4}))
            << t;
    }
}

TEST(SolidMeshTest, CellTableIndexPointsAtTheKindsNodeArray) {
    CPyramidDataNew pyramid;
    CPrismDataNew prism;
    CHexahedralDataNew hex;
    CSolidBasicCell unknown(99);
    int* index = nullptr;
    GetSolidCellTableIndex(&pyramid, index);
    EXPECT_EQ(index, pyramid.m_PyramidNodeIndex);
    GetSolidCellTableIndex(&prism, index);
    EXPECT_EQ(index, prism.m_NodeIndex);
    GetSolidCellTableIndex(&hex, index);
    EXPECT_EQ(index, hex.m_NodeIndex);
    GetSolidCellTableIndex(&unknown, index);
    EXPECT_EQ(index, hex.m_NodeIndex);
    GetSolidCellTableIndex(nullptr, index);
    EXPECT_EQ(index, hex.m_NodeIndex);
}
