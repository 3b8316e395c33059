// Channel nodes classified against a mould block, and the cells picked, grown and grouped.
#include <gtest/gtest.h>
#include <omp.h>

#include <set>

#include "MouldFixture.h"
#include "channelmesh/internal/MouldSection.h"

using namespace channelmesh_internal;
using namespace solidfix;

namespace {

// Destroys a GLib set at the end of a test.
struct SetPtr {
    // Owned by this struct and possibly null: the collection's result is stored before a test
    // asserts that it is not null, so a failed assertion still reaches the destructor.
    GHashTable* t;
    ~SetPtr() {
        if (t) g_hash_table_destroy(t);
    }
};

// Copies the keys into an ordered set so that two cell sets compare by content, whatever order the
// hash table walks them in. The table must not be null.
std::set<CSolidBasicCell*> Members(GHashTable* t) {
    std::set<CSolidBasicCell*> m;
    GHashTableIter it;
    gpointer key = nullptr;
    g_hash_table_iter_init(&it, t);
    while (g_hash_table_iter_next(&it, &key, nullptr)) m.insert(static_cast<CSolidBasicCell*>(key));
    return m;
}

}  // namespace

// The near limit acts on the squared distance. The node at x = 2.6 is 0.4 from the face x = 3 and
// is expected near, since 0.16 is below 0.25 while 0.4 is not. The node at x = 4.0 is 1.0 away,
// and its square stays above the limit.
TEST(MouldNodeClassification, SideCodesAndNearFlagsByDistanceAndInsideTest) {
    auto mould = mouldfix::Box({0, 0, 0}, {3, 3, 3});
    struct Case {
        Vec3f p;
        uint8_t side;
        uint8_t near;
    };
    // The tolerance is 1e-6 (a hundredth of the 3 mm edges is larger); the near limit 0.25.
    const std::vector<Case> cases = {
        {{1.0, 1.4, 1.3}, kMouldInside, 0},
        {{4.0, 1.4, 1.3}, kMouldOutside, 0},
        {{2.6, 1.4, 1.3}, kMouldInside, 1},
        {{3.3, 1.4, 1.3}, kMouldOutside, 1},
        {{3.0, 1.4, 1.3}, kMouldOnSurface, 1},
        {{5e-7, 1.4, 1.3}, kMouldOnSurface, 1},
        // Exactly t from the face x = 0: not on it, the inside test decides.
        {{1e-6, 1.4, 1.3}, kMouldInside, 1},
        {{-1e-6, 1.4, 1.3}, kMouldOutside, 1},
    };
    std::vector<Vec3f> nodes;
    for (const Case& c : cases) nodes.push_back(c.p);
    std::vector<uint8_t> sides, nearFlags;
    ClassifyNodesAgainstSurface(mould.get(), 0.25, sides, nearFlags, nodes);
    ASSERT_EQ(sides.size(), cases.size());
    ASSERT_EQ(nearFlags.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(sides[i], cases[i].side) << "node " << i;
        EXPECT_EQ(nearFlags[i], cases[i].near) << "node " << i;
    }
}

TEST(MouldNodeClassification, NearFlagsSetFromParallelIterationsAreAllKept) {
    auto mould = mouldfix::Box({0, 0, 0}, {3, 3, 3});
    // Neighbouring nodes alternate near and far, so packed flags would share words.
    std::vector<Vec3f> nodes;
    // Even nodes lie 0.1 from the face x = 3, a square of 0.01 against the limit 0.25. Odd nodes
    // are at least 1.0 from every face, so they must stay far.
    for (int i = 0; i < 4096; ++i) nodes.emplace_back(i % 2 ? 1.5 : 2.9, 1.0 + i / 4096.0, 1.3);
    const int threads = omp_get_max_threads();
    omp_set_num_threads(std::max(threads, 4));
    std::vector<uint8_t> sides, nearFlags;
    ClassifyNodesAgainstSurface(mould.get(), 0.25, sides, nearFlags, nodes);
    // Restored before the assertions, since a failing ASSERT returns at once and would leave the
    // thread count changed for later tests.
    omp_set_num_threads(threads);
    for (size_t i = 0; i < nodes.size(); ++i)
        ASSERT_EQ(nearFlags[i], i % 2 ? 0 : 1) << "node " << i;
}

TEST(MouldNodeClassification, GridAcrossOneFaceGivesItsMixedCellsAsOneGroup) {
    auto mould = mouldfix::Box({0, 0, 0}, {3, 3, 3});
    SolidPtr grid;
    // Nodes at x = 2.5, 3.5, 4.5: the first layer of cells straddles the face x = 3.
    const Lattice l = mouldfix::HexGrid(grid.get(), 2, 2, 2, {2.5, 0.4, 0.3}, 1.0);
    std::vector<uint8_t> sides, nearFlags;
    ClassifyNodesAgainstSurface(mould.get(), 0.0, sides, nearFlags, *grid->m_VertexDataVector);
    for (int k = 0; k <= 2; ++k)
        for (int j = 0; j <= 2; ++j)
            for (int i = 0; i <= 2; ++i)
                EXPECT_EQ(sides[l.Node(i, j, k)], i == 0 ? kMouldInside : kMouldOutside);
    // This call also builds the neighbour relation that the split into groups further down needs,
    // so it has to come first.
    EXPECT_TRUE(HasCellAcrossSurface(grid.get(), sides));
    SetPtr mixed{CollectMixedSideCells(grid.get(), sides)};
    ASSERT_NE(mixed.t, nullptr);
    std::set<CSolidBasicCell*> expected;
    // Cell numbers run with i fastest, two cells to a row, so the even numbers 0, 2, 4 and 6 are
    // the cells between x = 2.5 and 3.5.
    for (size_t c = 0; c < 8; ++c)
        if (c % 2 == 0) expected.insert(&(*grid->m_HexahedralDataVector)[c]);
    EXPECT_EQ(Members(mixed.t), expected);
    GrowCellSetOverNearNodes(mixed.t, nearFlags);  // near limit 0: nothing is near
    EXPECT_EQ(Members(mixed.t), expected);
    std::vector<std::vector<CSolidBasicCell*>> groups;
    SplitCellSetIntoGroups(mixed.t, groups);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(std::set<CSolidBasicCell*>(groups[0].begin(), groups[0].end()), expected);
}

TEST(MouldNodeClassification, NodesInsideAndOnButNoneOutsideGiveNoCellAcross) {
    auto mould = mouldfix::Box({0, 0, 0}, {3, 3, 3});
    SolidPtr grid;
    mouldfix::HexGrid(grid.get(), 2, 2, 2, {1.0, 0.4, 0.3}, 1.0);  // x = 1, 2, 3
    std::vector<uint8_t> sides, nearFlags;
    ClassifyNodesAgainstSurface(mould.get(), 0.0, sides, nearFlags, *grid->m_VertexDataVector);
    // The cells with i = 1 have nodes at x = 2 inside and at x = 3 on the surface. Without an
    // outside node they do not count as crossing it, yet these four are the ones collected below.
    EXPECT_FALSE(HasCellAcrossSurface(grid.get(), sides));
    // Inside and on count as mixed for the collection alone.
    SetPtr mixed{CollectMixedSideCells(grid.get(), sides)};
    ASSERT_NE(mixed.t, nullptr);
    EXPECT_EQ(g_hash_table_size(mixed.t), 4u);
}

TEST(MouldNodeClassification, DisjointPiecesBecomeSeparateGroups) {
    SolidPtr grid;
    mouldfix::HexGrid(grid.get(), 3, 1, 1, {0, 0, 0}, 1.0);
    std::vector<uint8_t> sides(grid->m_VertexDataVector->size(), kMouldOutside);
    ASSERT_TRUE(HasCellAcrossSurface(grid.get(), sides) == false);  // builds the relation
    SetPtr set{g_hash_table_new(g_direct_hash, g_direct_equal)};
    auto& hexes = *grid->m_HexahedralDataVector;
    // Cells 0 and 2 of the chain share no face, so they start as two pieces. Adding cell 1, which
    // touches both, must join them into one.
    g_hash_table_add(set.t, &hexes[0]);
    g_hash_table_add(set.t, &hexes[2]);
    std::vector<std::vector<CSolidBasicCell*>> groups;
    SplitCellSetIntoGroups(set.t, groups);
    EXPECT_EQ(groups.size(), 2u);
    g_hash_table_add(set.t, &hexes[1]);
    groups.clear();
    SplitCellSetIntoGroups(set.t, groups);
    EXPECT_EQ(groups.size(), 1u);
}

// The groups and the cells of each come in the mesh's order whatever the cells' addresses, so
// the join gives the same mesh in every build and run.
TEST(MouldNodeClassification, GroupsComeInTheMeshsOrderNotTheSets) {
    SolidPtr chain;
    mouldfix::HexGrid(chain.get(), 16, 1, 1, {0, 0, 0}, 1.0);
    std::vector<uint8_t> sides(chain->m_VertexDataVector->size(), kMouldOutside);
    HasCellAcrossSurface(chain.get(), sides);  // builds the relation
    auto& hexes = *chain->m_HexahedralDataVector;
    // Seven pieces along the chain: singles and pairs, added to the set last to first.
    const std::vector<std::vector<size_t>> pieces = {{0},  {2, 3}, {5},     {7, 8},
                                                     {10}, {12},   {14, 15}};
    SetPtr set{g_hash_table_new(g_direct_hash, g_direct_equal)};
    for (auto p = pieces.rbegin(); p != pieces.rend(); ++p)
        for (auto c = p->rbegin(); c != p->rend(); ++c) g_hash_table_add(set.t, &hexes[*c]);
    std::vector<std::vector<CSolidBasicCell*>> groups;
    SplitCellSetIntoGroups(set.t, groups);
    ASSERT_EQ(groups.size(), pieces.size());
    for (size_t g = 0; g < pieces.size(); ++g) {
        std::vector<size_t> cells;
        // The offset from the start of the hexahedron vector gives the cell's number, so the order
        // of the groups and the order inside each are both compared, such as 2 before 3 in the
        // second group.
        for (CSolidBasicCell* c : groups[g])
            cells.push_back(size_t(static_cast<CHexahedralDataNew*>(c) - hexes.data()));
        EXPECT_EQ(cells, pieces[g]) << "group " << g;
    }
}

TEST(MouldNodeClassification, GrowthStopsAfterThreePassesAndNeedsNearNodes) {
    SolidPtr chain;
    mouldfix::HexGrid(chain.get(), 6, 1, 1, {0, 0, 0}, 1.0);
    std::vector<uint8_t> sides(chain->m_VertexDataVector->size(), kMouldOutside);
    HasCellAcrossSurface(chain.get(), sides);  // builds the relation
    auto& hexes = *chain->m_HexahedralDataVector;
    struct Case {
        uint8_t near;
        unsigned size;
    };
    // With every node near, each pass adds the next cell of the chain: 1 + 3 = 4 of the 6 cells,
    // so the limit on passes ends the growth and not the end of the chain. With no node near, the
    // set keeps its one cell.
    for (const Case& c : {Case{1, 4u}, Case{0, 1u}}) {
        SetPtr set{g_hash_table_new(g_direct_hash, g_direct_equal)};
        g_hash_table_add(set.t, &hexes[0]);
        GrowCellSetOverNearNodes(set.t, std::vector<uint8_t>(sides.size(), c.near));
        EXPECT_EQ(g_hash_table_size(set.t), c.size) << "near " << int(c.near);
    }
}

TEST(MouldNodeClassification, OutsideCountsOneForEveryBlockNotHoldingTheCell) {
    auto a = mouldfix::Box({0, 0, 0}, {3, 3, 3});
    auto b = mouldfix::Box({10, 0, 0}, {13, 3, 3});
    struct Case {
        Vec3f origin;
        int32_t count;
    };
    // The first cell lies beyond both blocks and counts 2. The second is held by the first block
    // and counts 1. The third reaches from x = 2.5 to 3.5, and a cell partly in a block counts as
    // outside it, giving 2.
    for (const Case& c :
         {Case{{20, 0.4, 0.3}, 2}, Case{{0.5, 0.4, 0.3}, 1}, Case{{2.5, 0.4, 0.3}, 2}}) {
        SolidPtr cell;
        mouldfix::HexGrid(cell.get(), 1, 1, 1, c.origin, 1.0);
        (*cell->m_HexahedralDataVector)[0].m_OutsideMouldCount = 7;
        // The cell starts with a count of 7, so the expected 2 or 1 also shows that the count is
        // set afresh and not added to.
        CountCellsOutsideMoulds(cell.get(), {a.get(), b.get()});
        EXPECT_EQ((*cell->m_HexahedralDataVector)[0].m_OutsideMouldCount, c.count) << c.origin.x;
    }
}

TEST(MouldNodeClassification, MeanSquaredSkinEdgeLengthOverTriangleFacesOnly) {
    SolidPtr tet;
    for (const Vec3f& p : ReferenceTetrahedron()) AddNode(tet.get(), p);
    AddTet(tet.get(), {0, 1, 2, 3});
    EXPECT_DOUBLE_EQ(MeanSquaredSkinEdgeLength(tet.get()), 1.5);  // three of 1, three of 2
    SolidPtr hex;
    mouldfix::HexGrid(hex.get(), 1, 1, 1, {0, 0, 0}, 1.0);
    // A hexahedron has quadrangle faces alone, so there is nothing to average and the result is 0.
    // A null solid gives 0 as well.
    EXPECT_EQ(MeanSquaredSkinEdgeLength(hex.get()), 0.0);
    EXPECT_EQ(MeanSquaredSkinEdgeLength(nullptr), 0.0);
}
