// Putting one solid into another: attaching as it is, merging on shared nodes, the pair form
// of Combine_Solid and the per-domain combination.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "SolidFixtures.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"

namespace {

using namespace solidfix;

// A row of `cells` hexahedra of edge `h` along x, starting at x = x0, scaled by `h`.
CSolidDataNew* HexBlock(int cells, double x0, double h, int code) {
    CSolidDataNew* s = InitialSolidDataNew(code);
    Lattice l(s, cells, 1, 1);
    for (Vec3f& p : *s->m_VertexDataVector) p = Vec3f(x0 + p.x * h, p.y * h, p.z * h);
    for (int i = 0; i < cells; ++i) AddHex(s, l.Cell(i, 0, 0));
    return s;
}

int Nodes(const CSolidDataNew* s) { return static_cast<int>(s->m_VertexDataVector->size()); }

TEST(CombineTwoSolid, FusesWithinAHundredthAndCountsEverything) {
    struct Case {
        double gap;  // how far the source lies beyond the target's face x = 1
        int nodes;
    };
    for (const Case c : {Case{0.0, 12}, Case{0.009, 12}, Case{0.011, 16}}) {
        SolidPtr target(HexBlock(1, 0.0, 1.0, -1));
        CSolidDataNew* source = HexBlock(1, 1.0 + c.gap, 1.0, -1);
        target->m_HexahedralCount = 0;  // a stale count: every entry counts once merged
        CSolidDataNew* t = target.get();
        CSolidDataNewImplement().CombineTwoSolid(t, source);
        EXPECT_EQ(Nodes(target.get()), c.nodes) << c.gap;
        EXPECT_EQ(target->m_HexahedralCount, 2);
        EXPECT_EQ(target->m_VertexDataVectorCount, c.nodes);
        // The source is read only.
        EXPECT_EQ(Nodes(source), 8);
        EXPECT_EQ((*source->m_HexahedralDataVector)[0].m_NodeIndex[0], 4);
        DeleteSolidDataNew(source, true);
    }
}

TEST(CombineTwoSolid, NullTargetBecomesACopyAndBadSourcesAreRefused) {
    CSolidDataNewImplement tool;
    CSolidDataNew* source = HexBlock(2, 0.0, 1.0, 3);
    CSolidDataNew* target = nullptr;
    tool.CombineTwoSolid(target, source);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(Nodes(target), Nodes(source));
    EXPECT_EQ(target->m_HexahedralCount, 2);
    EXPECT_EQ(target->m_VertexDataVectorCount, Nodes(source));

    // A source cell naming a node it does not have changes nothing.
    (*source->m_HexahedralDataVector)[1].m_NodeIndex[3] = 99;
    tool.CombineTwoSolid(target, source);
    EXPECT_EQ(target->m_HexahedralDataVector->size(), 2u);
    DeleteSolidDataNew(source, true);
    DeleteSolidDataNew(target, true);
}

TEST(CombineTwoSolid, MovedCellsKeepTheirRelationsAndMarks) {
    SolidPtr target;
    TwoHexahedra(target.get());
    target->m_HexahedralDataVector->shrink_to_fit();
    CSolidDataNewImplement tool;
    ASSERT_TRUE(tool.BuildRelation_New(target.get(), false));
    target->m_pMarkedCellTable = g_hash_table_new(g_direct_hash, g_direct_equal);
    g_hash_table_add(target->m_pMarkedCellTable, &(*target->m_HexahedralDataVector)[1]);
    CSolidDataNew* source = HexBlock(1, 2.0, 1.0, 1);
    CSolidDataNew* t = target.get();
    tool.CombineTwoSolid(t, source);
    ASSERT_EQ(target->m_HexahedralDataVector->size(), 3u);
    EXPECT_EQ(CheckFaceRelation(target.get()), "");
    EXPECT_EQ((*target->m_HexahedralDataVector)[0]
                  .m_Neighbor[FaceWith((*target->m_HexahedralDataVector)[0], {1, 4, 7, 10})],
              &(*target->m_HexahedralDataVector)[1]);
    EXPECT_TRUE(
        g_hash_table_contains(target->m_pMarkedCellTable, &(*target->m_HexahedralDataVector)[1]));
    DeleteSolidDataNew(source, true);
}

TEST(AttachSolidDataNewMember, AppendsWithoutFusing) {
    SolidPtr target(HexBlock(1, 0.0, 1.0, -1));
    SolidPtr source(HexBlock(1, 1.0, 1.0, -1));
    CSolidDataNewImplement().AttachSolidDataNew(target.get(), source.get());
    EXPECT_EQ(Nodes(target.get()), 16);
    EXPECT_EQ((*target->m_HexahedralDataVector)[1].m_NodeIndex[0],
              8 + (*source->m_HexahedralDataVector)[0].m_NodeIndex[0]);
    // A refused pair is left alone.
    CSolidDataNewImplement().AttachSolidDataNew(target.get(), target.get());
    EXPECT_EQ(Nodes(target.get()), 16);
}

TEST(Combine_SolidPair, TwoHexahedraSharingAFaceGiveTwelveNodesAtEverySize) {
    // At size 0.01 the square root of a fiftieth of the extent (0.014) would fuse the far
    // nodes of one cell onto the shared ones of the other.
    for (double h : {1.0, 0.01}) {
        CSolidDataNew* a = HexBlock(1, 0.0, h, -1);
        CSolidDataNew* b = HexBlock(1, h, h, -1);
        CSolidDataNew* merged = CSolidDataNewImplement().Combine_Solid(a, b);
        ASSERT_EQ(merged, b) << "equal node counts: b takes a in";
        EXPECT_EQ(Nodes(merged), 12) << h;
        EXPECT_EQ(merged->m_HexahedralDataVector->size(), 2u);
        EXPECT_EQ(CheckFaceRelation(merged), "");
        const CHexahedralDataNew& first = (*merged->m_HexahedralDataVector)[0];
        EXPECT_EQ(std::count(first.m_Neighbor, first.m_Neighbor + 6,
                             &(*merged->m_HexahedralDataVector)[1]),
                  1);
        DeleteSolidDataNew(merged, true);
    }
}

TEST(Combine_Solid, BothFormsFuseWithinAFiftiethOfTheLeastCellExtent) {
    // Unit cells: the fusing radius is 0.02, and the second cell lies `gap` beyond x = 1.
    struct Case {
        double gap;
        int nodes;
    };
    for (const Case c : {Case{0.019, 12}, Case{0.021, 16}}) {
        CSolidDataNew* merged = CSolidDataNewImplement().Combine_Solid(
            HexBlock(1, 0.0, 1.0, -1), HexBlock(1, 1.0 + c.gap, 1.0, -1));
        EXPECT_EQ(Nodes(merged), c.nodes) << "pair, gap " << c.gap;
        DeleteSolidDataNew(merged, true);

        SolidPtr a(HexBlock(1, 0.0, 1.0, -1)), b(HexBlock(1, 1.0 + c.gap, 1.0, -1));
        CArray<CSolidDataNew*> both;
        both.Add(a.get());
        both.Add(b.get());
        SolidPtr combined(CSolidDataNewImplement().Combine_Solid(both, true));
        ASSERT_NE(combined.get(), nullptr);
        EXPECT_EQ(Nodes(combined.get()), c.nodes) << "array, gap " << c.gap;
    }
}

TEST(Combine_SolidPair, MasksKindByKindLargerFirstAndMarksSurvive) {
    // The larger solid: two hexahedra and a tetrahedron, cooling, marked hexahedron 1.
    CSolidDataNew* large = HexBlock(2, 0.0, 1.0, 1);
    const int apex = AddNode(large, Vec3f(0.5, 0.5, 3));
    AddTet(large, {0, 1, 3, apex});
    large->m_MirrorFaceMask = {0x1, 0x2, 0x4};  // hexahedra, then the tetrahedron
    large->m_MirrorNumber = 2;
    large->m_pMarkedCellTable = g_hash_table_new(g_direct_hash, g_direct_equal);
    g_hash_table_add(large->m_pMarkedCellTable, &(*large->m_HexahedralDataVector)[1]);
    // The smaller one: one hexahedron (marked) and one tetrahedron, without masks.
    CSolidDataNew* small = HexBlock(1, 2.0, 1.0, 1);
    AddTet(small, {0, 1, 3, 4});
    small->m_MirrorNumber = 5;
    small->m_pMarkedCellTable = g_hash_table_new(g_direct_hash, g_direct_equal);
    g_hash_table_add(small->m_pMarkedCellTable, &(*small->m_HexahedralDataVector)[0]);

    CSolidDataNew* merged = CSolidDataNewImplement().Combine_Solid(small, large);
    ASSERT_EQ(merged, large);
    EXPECT_EQ(merged->m_MirrorNumber, 5);
    EXPECT_EQ(merged->m_MirrorFaceMask, (std::vector<uint32_t>{0x1, 0x2, 0, 0x4, 0}));
    std::vector<CHexahedralDataNew>& hex = *merged->m_HexahedralDataVector;
    std::vector<CTetrahedralDataNew>& tet = *merged->m_TetrahedralDataVector;
    ASSERT_EQ(hex.size(), 3u);
    ASSERT_EQ(tet.size(), 2u);
    GHashTable* marks = merged->m_pMarkedCellTable;
    EXPECT_EQ(g_hash_table_size(marks), 2u);
    EXPECT_TRUE(g_hash_table_contains(marks, &hex[1]));
    EXPECT_TRUE(g_hash_table_contains(marks, &hex[2]));
    EXPECT_FALSE(g_hash_table_contains(marks, &tet[1]));
    EXPECT_EQ(Nodes(merged), 12 + 1 + 4);  // the smaller's face x = 2 is shared
    DeleteSolidDataNew(merged, true);
}

TEST(Combine_SolidPair, NullsSameSolidAndRefusals) {
    CSolidDataNewImplement tool;
    SolidPtr a(HexBlock(1, 0.0, 1.0, -1));
    EXPECT_EQ(tool.Combine_Solid(a.get(), nullptr), a.get());
    EXPECT_EQ(tool.Combine_Solid(nullptr, a.get()), a.get());
    EXPECT_EQ(tool.Combine_Solid(a.get(), a.get()), a.get());
    SolidPtr bad(HexBlock(1, 1.0, 1.0, -1));
    bad->m_MirrorFaceMask = {1, 2};  // not one per cell
    EXPECT_EQ(tool.Combine_Solid(a.get(), bad.get()), nullptr);
    EXPECT_EQ(Nodes(a.get()), 8);
    EXPECT_EQ(Nodes(bad.get()), 8);
}

TEST(Combine_SameDomainSolid, OneSolidPerCodeInOrderOfFirstAppearance) {
    SolidPtr first(HexBlock(1, 0.0, 1.0, -1));
    SolidPtr other(HexBlock(1, 5.0, 1.0, 2));
    SolidPtr second(HexBlock(1, 1.0, 1.0, -1));
    CArray<CSolidDataNew*> in, out;
    in.Add(first.get());
    in.Add(other.get());
    in.Add(second.get());
    CSolidDataNewImplement().Combine_SameDomainSolid(in, out);
    ASSERT_EQ(out.GetSize(), 2);
    EXPECT_EQ(out[0]->m_DomainCode, -1);
    EXPECT_EQ(Nodes(out[0]), 12);
    EXPECT_EQ(out[0]->m_HexahedralDataVector->size(), 2u);
    EXPECT_EQ(out[0]->m_MaxPoint.x, 2.0);
    EXPECT_EQ(out[0]->m_MinPoint.x, 0.0);
    EXPECT_EQ(out[1]->m_DomainCode, 2);
    EXPECT_EQ(Nodes(out[1]), 8);
    EXPECT_NE(out[1], other.get());
    for (int i = 0; i < out.GetSize(); ++i) DeleteSolidDataNew(out[i], true);
}

}  // namespace
