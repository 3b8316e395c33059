// Extra points of adaptive hexahedra: a coarse cube of edge 2 beside four cubes of edge 1 on
// its face x = 2, within one solid (through Combine_Solid) and between two solids.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "ExtractionFixtures.h"
#include "lumivex/PG3Data.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"

namespace {

using namespace extractfix;

// The coarse cube [0, 2]^3; its face x = 2 is face 3 of the table (local corners 1 5 6 2).
CSolidDataNew* Coarse(int code = 1) {
    CSolidDataNew* s = InitialSolidDataNew(code);
    Lattice l(s, 1, 1, 1);
    for (Vec3f& p : *s->m_VertexDataVector) p = p * 2.0;
    AddHex(s, l.Cell(0, 0, 0));
    return s;
}
constexpr int kSharedFace = 3;

// The four cubes of edge 1 covering [2, 3] x [0, 2] x [0, 2], relation built.
CSolidDataNew* Fine(int code = 1) {
    CSolidDataNew* s = InitialSolidDataNew(code);
    Lattice l(s, 1, 2, 2);
    for (Vec3f& p : *s->m_VertexDataVector) p.x += 2.0;
    for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 2; ++k) AddHex(s, l.Cell(0, j, k));
    CSolidDataNewImplement().BuildRelation_New(s, false);
    return s;
}

// The filled slots of the cell as slot -> point.
std::map<int, Vec3f> Slots(const CSolidDataNew* s, const CHexahedralDataNew& h) {
    std::map<int, Vec3f> slots;
    if (!h.m_pExtraNode) return slots;
    for (int k = 0; k < CHexahedralDataNew::kExtraNodeCount; ++k)
        if (h.m_pExtraNode[k] != -1) slots[k] = (*s->m_VertexDataVector)[h.m_pExtraNode[k]];
    return slots;
}

// Exactly the face slot of the shared face and its four edge slots, at the fine nodes.
void ExpectOneCompleteSharedFace(const CSolidDataNew* s, const CHexahedralDataNew& coarse) {
    std::map<int, Vec3f> expected{{PG3Data::m_HexSecondCenterFaceNode[kSharedFace], {2, 1, 1}}};
    for (int e : PG3Data::m_HexSecondCenterEdgeFaceNode[kSharedFace]) {
        const Vec3f a = (*s->m_VertexDataVector)[static_cast<size_t>(
            coarse.m_NodeIndex[PG3Data::m_HexSecondCenterEdgeIndex[e][0]])];
        const Vec3f b = (*s->m_VertexDataVector)[static_cast<size_t>(
            coarse.m_NodeIndex[PG3Data::m_HexSecondCenterEdgeIndex[e][1]])];
        expected[PG3Data::m_HexSecondCenterEdgeNode[e]] = (a + b) * 0.5;
    }
    const std::map<int, Vec3f> slots = Slots(s, coarse);
    ASSERT_EQ(slots.size(), 5u);
    for (const auto& [slot, p] : expected) {
        ASSERT_TRUE(slots.count(slot)) << slot;
        EXPECT_LT((slots.at(slot) - p).length(), 1e-12) << slot;
    }
}

TEST(AddAdaptiveNeighborPoint, CombinedCoarseCellGetsOneCompleteFace) {
    SolidPtr coarse(Coarse()), fine(Fine());
    CArray<CSolidDataNew*> both;
    both.Add(coarse.get());
    both.Add(fine.get());
    SolidPtr combined(CSolidDataNewImplement().Combine_Solid(both, true));
    ASSERT_NE(combined.get(), nullptr);
    std::vector<CHexahedralDataNew>& hex = *combined->m_HexahedralDataVector;
    ASSERT_EQ(hex.size(), 5u);
    ExpectOneCompleteSharedFace(combined.get(), hex[0]);
    for (size_t i = 1; i < hex.size(); ++i) EXPECT_EQ(hex[i].m_pExtraNode, nullptr) << i;
    EXPECT_EQ(combined->m_bSecondOrder, 1);
    // The second-order relation now joins the coarse face to the fine cells.
    EXPECT_EQ(CheckFaceRelation(combined.get()), "");
    EXPECT_NE(hex[0].m_Neighbor[kSharedFace], nullptr);
    // Without the flag nothing is added.
    SolidPtr plain(CSolidDataNewImplement().Combine_Solid(both, false));
    EXPECT_EQ((*plain->m_HexahedralDataVector)[0].m_pExtraNode, nullptr);
}

TEST(AddAdaptiveNeighborPoint, LeavesMixedSolidsAndMiddleNodesAlone) {
    // A tetrahedron anywhere: nothing is looked for.
    SolidPtr mixed(Coarse());
    CSolidDataNew* fine = Fine();
    AttachSolidDataNew(mixed.get(), fine);
    DeleteSolidDataNew(fine, true);
    SearchFilterSamePositionPoint(mixed.get(), 1e-9);
    const int apex = AddNode(mixed.get(), Vec3f(1, 1, 5));
    AddTet(mixed.get(), {0, 1, 2, apex});
    CSolidDataNewImplement tool;
    tool.BuildRelation_New(mixed.get(), false);
    tool.AddAdaptiveNeighborPoint(mixed.get(), nullptr);
    for (const CHexahedralDataNew& h : *mixed->m_HexahedralDataVector)
        EXPECT_EQ(h.m_pExtraNode, nullptr);

    // A face whose centre has no node but whose edges have middles: the middle nodes of the
    // fine cells' edges are never taken for the coarse side face's centre.
    mixed->m_TetrahedralDataVector->clear();
    tool.RemoveBuildRelation(mixed.get());
    tool.BuildRelation_New(mixed.get(), false);
    tool.AddAdaptiveNeighborPoint(mixed.get(), nullptr);
    const std::map<int, Vec3f> slots = Slots(mixed.get(), (*mixed->m_HexahedralDataVector)[0]);
    EXPECT_EQ(slots.size(), 5u);
    for (int f = 0; f < 6; ++f) {
        if (f != kSharedFace) {
            EXPECT_EQ(slots.count(PG3Data::m_HexSecondCenterFaceNode[f]), 0u) << f;
        }
    }
}

TEST(AddAdaptiveNeighborPointFromOtherData, TakesTheOtherSolidsPointsAsItsOwnNodes) {
    SolidPtr coarse(Coarse()), fine(Fine());
    CArray<CSolidDataNew*> both;
    both.Add(coarse.get());
    both.Add(fine.get());
    const size_t fineNodes = fine->m_VertexDataVector->size();
    CSolidDataNewImplement().AddAdaptiveNeighborPointFromOtherData(both, nullptr);
    const CHexahedralDataNew& h = (*coarse->m_HexahedralDataVector)[0];
    ExpectOneCompleteSharedFace(coarse.get(), h);
    EXPECT_EQ(coarse->m_VertexDataVector->size(), 8u + 5u);
    for (int k = 0; k < CHexahedralDataNew::kExtraNodeCount; ++k) EXPECT_LT(h.m_pExtraNode[k], 13);
    EXPECT_EQ(fine->m_VertexDataVector->size(), fineNodes);
    for (const CHexahedralDataNew& c : *fine->m_HexahedralDataVector)
        EXPECT_EQ(c.m_pExtraNode, nullptr);

    // A single hexahedral solid is left alone.
    CArray<CSolidDataNew*> one;
    SolidPtr lone(Coarse());
    one.Add(lone.get());
    CSolidDataNewImplement().AddAdaptiveNeighborPointFromOtherData(one, nullptr);
    EXPECT_EQ(lone->m_VertexDataVector->size(), 8u);
}

TEST(CheckAdaptiveHexExtraPointComplete, KeepsCompleteFacesOnly) {
    const int face = PG3Data::m_HexSecondCenterFaceNode[0];
    const int* edges = PG3Data::m_HexSecondCenterEdgeFaceNode[0];
    auto edgeSlot = [&](int j) { return PG3Data::m_HexSecondCenterEdgeNode[edges[j]]; };
    struct Case {
        const char* name;
        int edgesFilled;  // of face 0, in order
        bool stray;       // an edge slot of another face too
        bool apply;
        int keptSlots;  // -1: the array is gone
    };
    for (const Case c :
         {Case{"complete", 4, false, true, 5}, Case{"stray dropped", 4, true, true, 5},
          Case{"incomplete", 3, false, true, -1}, Case{"without apply", 3, true, false, 5}}) {
        CHexahedralDataNew h;
        int32_t* x = h.AllocateExtraNodes();
        x[face] = 100;
        for (int j = 0; j < c.edgesFilled; ++j) x[edgeSlot(j)] = 101 + j;
        if (c.stray) x[PG3Data::m_HexSecondCenterEdgeNode[0]] = 200;  // edge 0-4
        CSolidDataNewImplement::CheckAdaptiveHexExtraPointComplete_Hex(&h, c.apply);
        if (c.keptSlots < 0) {
            EXPECT_EQ(h.m_pExtraNode, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(h.m_pExtraNode, nullptr) << c.name;
        const int filled = static_cast<int>(
            std::count_if(h.m_pExtraNode, h.m_pExtraNode + 18, [](int32_t v) { return v != -1; }));
        EXPECT_EQ(filled, c.keptSlots) << c.name;
    }
    CSolidDataNewImplement::CheckAdaptiveHexExtraPointComplete_Hex(nullptr, true);
}

TEST(CanDoAdaptSkinHex, FirstNonMouldHexahedralSolidWithoutExtraPoints) {
    CSolidDataNewImplement tool;
    SolidPtr mould(Coarse(0)), cooling(Coarse(1)), adapted(Coarse(-1));
    (*adapted->m_HexahedralDataVector)[0].AllocateExtraNodes();
    CArray<CSolidDataNew*> solids;
    EXPECT_FALSE(tool.CanDoAdaptSkinHex(solids));
    solids.Add(mould.get());
    solids.Add(adapted.get());
    EXPECT_FALSE(tool.CanDoAdaptSkinHex(solids));
    solids.Add(cooling.get());
    EXPECT_TRUE(tool.CanDoAdaptSkinHex(solids));
}

}  // namespace
