// Face-connected groups and the splits of a solid into its connected pieces.
#include <gtest/gtest.h>

#include <vector>

#include "ExtractionFixtures.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"

namespace {

using namespace extractfix;

// Appends `count` separate unit tetrahedra along x, starting at x0.
void SeparateTets(CSolidDataNew* s, int count, double x0) {
    // Origins lie 3 apart and the edges are 1 long, so the tetrahedra share no node and each forms
    // its own group. With x0 = 0 they start at x = 0, 3 and 6, the box corners checked later.
    for (int i = 0; i < count; ++i) {
        const int a = AddNode(s, Vec3f(x0 + 3 * i, 0, 0));
        const int b = AddNode(s, Vec3f(x0 + 3 * i + 1, 0, 0));
        const int c = AddNode(s, Vec3f(x0 + 3 * i, 1, 0));
        const int d = AddNode(s, Vec3f(x0 + 3 * i, 0, 1));
        AddPositiveTet(s, a, b, c, d);
    }
}

// A hexahedron block of two cells at x0 (12 nodes), plus a node no cell uses.
void HexPair(CSolidDataNew* s, double x0) {
    // Taken before the lattice appends its nodes. Cell() numbers nodes within the lattice, so this
    // count is added to every corner below; on a second call into the same solid it is 13, the
    // first block's 12 nodes plus its unused one.
    const int first = static_cast<int>(s->m_VertexDataVector->size());
    Lattice l(s, 2, 1, 1);
    // Starts at the first new node, so a block placed by an earlier call stays where it is.
    for (size_t n = static_cast<size_t>(first); n < s->m_VertexDataVector->size(); ++n)
        (*s->m_VertexDataVector)[n].x += x0;
    for (int i = 0; i < 2; ++i) {
        std::array<int, 8> c = l.Cell(i, 0, 0);
        for (int& v : c) v += first;
        AddHex(s, c);
    }
    // This node lies far outside the block, so a piece that keeps it shows 13 nodes and a minimum
    // x of -50, and one that drops it shows 12 nodes and the block's own corner.
    AddNode(s, Vec3f(-50, -50, -50));
}

// The pieces are raw pointers owned by the caller. The array is emptied as well, so no freed
// pointer is left in it for a later split to free again.
void FreeAll(CArray<CSolidDataNew*>& solids) {
    for (int i = 0; i < solids.GetSize(); ++i) DeleteSolidDataNew(solids[i], true);
    solids.RemoveAll();
}

TEST(CheckSolidGroup, FollowsTheNeighbourSlotsAsTheyStand) {
    CSolidDataNewImplement tool;
    SolidPtr empty;
    EXPECT_EQ(tool.CheckSolidGroup(empty.get()), 0);
    EXPECT_EQ(tool.CheckSolidGroup(nullptr), 0);

    SolidPtr touching;
    HexPair(touching.get(), 0);
    EXPECT_EQ(tool.CheckSolidGroup(touching.get()), 2) << "no relation: every cell alone";
    tool.BuildRelation_New(touching.get(), false);
    EXPECT_EQ(tool.CheckSolidGroup(touching.get()), 1);

    // Two tetrahedra sharing only an edge are two groups.
    SolidPtr edge;
    // Nodes 0 and 1 are the only ones both tetrahedra use. A face needs three common nodes, so the
    // relation links nothing here.
    for (const Vec3f& p : {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 1, 0), Vec3f(0, 0, 1),
                           Vec3f(0, -1, 0), Vec3f(0, 0, -1)})
        AddNode(edge.get(), p);
    AddPositiveTet(edge.get(), 0, 1, 2, 3);
    AddPositiveTet(edge.get(), 0, 1, 4, 5);
    tool.BuildRelation_New(edge.get(), false);
    EXPECT_EQ(tool.CheckSolidGroup(edge.get()), 2);
    EXPECT_EQ(tool.How_Many_Group_Solid(edge.get()), 2);
}

TEST(DivideSolid_fix, TwoAndThreeGroupsGiveFivePiecesInOrder) {
    SolidPtr hexes(InitialSolidDataNew(-3)), tets(InitialSolidDataNew(5));
    HexPair(hexes.get(), 0);
    HexPair(hexes.get(), 10);
    hexes->m_bShow = 0;
    hexes->m_MirrorNumber = 4;
    SeparateTets(tets.get(), 3, 0);
    CSolidDataNewImplement tool;
    // Groups are found through the neighbour slots, so both relations have to exist before the
    // split; without them each cell would count as a group of its own.
    tool.BuildRelation_New(hexes.get(), false);
    tool.BuildRelation_New(tets.get(), false);
    CArray<CSolidDataNew*> in, pieces;
    in.Add(hexes.get());
    in.Add(tets.get());
    pieces.Add(InitialSolidDataNew(0));  // freed by the split
    tool.DivideSolid_fix(in, pieces);
    ASSERT_EQ(pieces.GetSize(), 5);
    for (int i = 0; i < 5; ++i) {
        CSolidDataNew* p = pieces[i];
        // Pieces follow the input order: 0 and 1 are the hexahedron blocks at x = 0 and 10, 2 to 4
        // the tetrahedra. Each takes the domain code of its source, and 12 nodes instead of 13
        // show that the unused node was dropped.
        const bool hex = i < 2;
        EXPECT_EQ(p->m_DomainCode, hex ? -3 : 5) << i;
        EXPECT_EQ(p->m_VertexDataVector->size(), hex ? 12u : 4u) << i;
        EXPECT_EQ(p->m_HexahedralCount + p->m_TetrahedralCount, hex ? 2 : 1) << i;
        EXPECT_EQ(p->m_VertexDataVectorCount, hex ? 12 : 4) << i;
        EXPECT_EQ(CheckFaceRelation(p), "") << i;
        if (hex) {
            EXPECT_EQ(p->m_bShow, 0);
            EXPECT_EQ(p->m_MirrorNumber, 4);
            EXPECT_EQ(p->m_MinPoint.x, 10.0 * i);
            EXPECT_EQ(tool.CheckSolidGroup(p), 1);
        } else {
            EXPECT_EQ(p->m_MinPoint.x, 3.0 * (i - 2));
        }
    }
    // The inputs are untouched.
    EXPECT_EQ(hexes->m_VertexDataVector->size(), 26u);
    FreeAll(pieces);
}

TEST(DivideSolid_fix, OneGroupGivesARelationBuiltCopyWithItsBox) {
    SolidPtr s(InitialSolidDataNew(-1));
    HexPair(s.get(), 0);
    CSolidDataNewImplement tool;
    tool.BuildRelation_New(s.get(), false);
    CArray<CSolidDataNew*> pieces;
    // With a single group nothing is filtered: the result is a whole copy, unused node included,
    // unlike the pieces of a solid with several groups.
    tool.DivideSolid_fix(s.get(), pieces);
    ASSERT_EQ(pieces.GetSize(), 1);
    EXPECT_NE(pieces[0], s.get());
    EXPECT_EQ(pieces[0]->m_MinPoint.x, -50.0) << "the copy keeps every node";
    EXPECT_EQ(CheckFaceRelation(pieces[0]), "");
    EXPECT_EQ(tool.CheckSolidGroup(pieces[0]), 1);
    FreeAll(pieces);
}

TEST(DevideSolid, PiecesAreCoolingDomainWithTheNodesTheyUse) {
    // Hexahedra first in space, tetrahedra later: the tetrahedron piece still comes first.
    SolidPtr s(InitialSolidDataNew(-2));
    HexPair(s.get(), 0);
    SeparateTets(s.get(), 1, 20);
    CSolidDataNewImplement tool;
    tool.BuildRelation_New(s.get(), false);
    CArray<CSolidDataNew*> pieces;
    tool.DevideSolid(s.get(), pieces);
    // The source has code -2, yet both pieces get code 1 below, whereas DivideSolid_fix hands on
    // the source's code.
    ASSERT_EQ(pieces.GetSize(), 2);
    EXPECT_EQ(pieces[0]->m_TetrahedralDataVector->size(), 1u);
    EXPECT_EQ(pieces[0]->m_HexahedralDataVector->size(), 0u);
    EXPECT_EQ(pieces[1]->m_HexahedralDataVector->size(), 2u);
    EXPECT_EQ(pieces[1]->m_VertexDataVector->size(), 12u) << "the unused node is left out";
    // Nodes numbered by first use.
    const CHexahedralDataNew& h = (*pieces[1]->m_HexahedralDataVector)[0];
    // The first cell's corners become nodes 0 to 7 in its own corner order; the second cell adds
    // the four it does not share, which makes 12.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(h.m_NodeIndex[k], k);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(pieces[i]->m_DomainCode, 1);
        EXPECT_EQ(pieces[i]->m_bDivided, 1);
    }
    EXPECT_EQ(s->m_bDivided, 0);
    FreeAll(pieces);
}

TEST(DevideSolid, OneGroupTwiceIntoTheSameArrayFreesOnlyCopies) {
    SolidPtr s(InitialSolidDataNew(7));
    HexPair(s.get(), 0);
    CSolidDataNewImplement tool;
    tool.BuildRelation_New(s.get(), false);
    CArray<CSolidDataNew*> pieces;
    // The second round passes in the array still holding the first round's copy, which the call
    // frees. If the array held the source itself, that round would delete a solid that SolidPtr
    // still owns. The domain code stays 7, as a lone group is not recoded.
    for (int round = 0; round < 2; ++round) {
        tool.DevideSolid(s.get(), pieces);
        ASSERT_EQ(pieces.GetSize(), 1);
        EXPECT_NE(pieces[0], s.get());
        EXPECT_EQ(pieces[0]->m_bDivided, 1);
        EXPECT_EQ(pieces[0]->m_DomainCode, 7);
    }
    EXPECT_EQ(s->m_bDivided, 0);
    EXPECT_EQ(s->m_HexahedralDataVector->size(), 2u);
    // A solid without cells, or naming a node it lacks, leaves the array empty.
    SolidPtr bad(InitialSolidDataNew(7));
    tool.DevideSolid(bad.get(), pieces);
    EXPECT_EQ(pieces.GetSize(), 0);
    HexPair(bad.get(), 0);
    (*bad->m_HexahedralDataVector)[0].m_NodeIndex[2] = 500;
    // Only nodes 0 to 12 exist, so index 500 makes the call give no pieces at all, not even for
    // the intact cell.
    tool.DivideSolid_fix(bad.get(), pieces);
    EXPECT_EQ(pieces.GetSize(), 0);
}

}  // namespace
