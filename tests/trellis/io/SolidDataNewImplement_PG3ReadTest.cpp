// The PG3 family reader: solids per (runner, domain) pair, node extraction and renumbering,
// second-order hexahedra, runner and hot-runner cells, the group index, the cell table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "Pg3TestSupport.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"
#include "trellis/SolidNewReadMapData.h"

namespace {

using iotest::TempDir;
using pg3test::Join;
using pg3test::MixedLines;
using pg3test::SolidsGuard;

std::vector<int> Corners(const CSolidBasicCell& cell) {
    const int32_t* n = cell.GetNodeIndices();
    return std::vector<int>(n, n + cell.GetNodeCount());
}

std::vector<int> Groups(const CSolidDataNew& s, int kind) {
    return s.m_pCellGroup[kind] ? *s.m_pCellGroup[kind] : std::vector<int>{-99};
}

// The mixed fixture read with LF and with CR LF line ends gives the same solids.
class MixedFileTest : public ::testing::TestWithParam<const char*> {};

TEST_P(MixedFileTest, SolidsPerRunnerAndDomainWithTheirOwnNodes) {
    TempDir dir;
    iotest::WriteBytes(dir.Path("mixed.pg3h"), Join(MixedLines(), GetParam()));
    CSolidDataNewImplement tool;
    SolidsGuard out;
    out.solids.Add(InitialSolidDataNew(7));  // replaced by the read
    CArray<int> groups;
    groups.Add(99);
    ASSERT_TRUE(tool.ReadPG3File(dir.Wide("mixed.pg3h"), out.solids, groups));
    ASSERT_EQ(out.solids.GetSize(), 3);

    // Runner cells of domain -1: cells 1 and 6, nodes 1 2 3 4 5 7 9 renumbered 0..6.
    const CSolidDataNew& runner = *out.solids[0];
    EXPECT_EQ(runner.m_DomainCode, -1);
    EXPECT_EQ(runner.m_bRunner, 1);
    ASSERT_EQ(runner.m_TetrahedralDataVector->size(), 2u);
    EXPECT_EQ(Corners((*runner.m_TetrahedralDataVector)[0]), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Corners((*runner.m_TetrahedralDataVector)[1]), (std::vector<int>{1, 6, 4, 5}));
    EXPECT_FALSE((*runner.m_TetrahedralDataVector)[0].IsHotRunner());
    EXPECT_DOUBLE_EQ((*runner.m_TetrahedralDataVector)[1].m_Temperature, 230.5);
    ASSERT_EQ(runner.m_VertexDataVector->size(), 7u);
    EXPECT_DOUBLE_EQ((*runner.m_VertexDataVector)[6].x, 20.0);  // node 9, centimetres x 10
    EXPECT_DOUBLE_EQ(runner.m_MaxPoint.x, 20.0);
    EXPECT_DOUBLE_EQ(runner.m_MaxPoint.z, 10.0);
    EXPECT_DOUBLE_EQ(runner.m_MinPoint.y, 0.0);
    EXPECT_EQ(runner.m_TetrahedralCount, 2);
    EXPECT_EQ(runner.m_VertexDataVectorCount, 7);

    // The other cells of domain -1: cell 2 (named hot, but no runner: no temperature), cell 3.
    const CSolidDataNew& part = *out.solids[1];
    EXPECT_EQ(part.m_DomainCode, -1);
    EXPECT_EQ(part.m_bRunner, 0);
    ASSERT_EQ(part.m_TetrahedralDataVector->size(), 1u);
    ASSERT_EQ(part.m_PyramidDataVector->size(), 1u);
    EXPECT_EQ(Corners((*part.m_TetrahedralDataVector)[0]), (std::vector<int>{1, 4, 2, 5}));
    EXPECT_FALSE((*part.m_TetrahedralDataVector)[0].IsHotRunner());
    EXPECT_EQ(Corners((*part.m_PyramidDataVector)[0]), (std::vector<int>{0, 1, 4, 2, 3}));
    EXPECT_EQ((*part.m_PyramidDataVector)[0].m_Type, CSolidBasicCell::kPyramid);
    EXPECT_EQ(part.m_VertexDataVector->size(), 6u);

    // Domain 1003 read as 3, together with the prism written with 3; extra node 10 -> 8.
    const CSolidDataNew& mould = *out.solids[2];
    EXPECT_EQ(mould.m_DomainCode, 3);
    EXPECT_EQ(mould.m_bSecondOrder, 1);
    ASSERT_EQ(mould.m_HexahedralDataVector->size(), 1u);
    const CHexahedralDataNew& hex = (*mould.m_HexahedralDataVector)[0];
    EXPECT_EQ(hex.m_Type, CSolidBasicCell::kHexahedron);
    EXPECT_EQ(Corners(hex), (std::vector<int>{0, 1, 4, 2, 3, 6, 5, 7}));
    ASSERT_NE(hex.m_pExtraNode, nullptr);
    EXPECT_EQ(hex.m_pExtraNode[0], 8);
    for (int k = 1; k < CHexahedralDataNew::kExtraNodeCount; ++k)
        EXPECT_EQ(hex.m_pExtraNode[k], -1);
    ASSERT_EQ(mould.m_PrismDataVector->size(), 1u);
    EXPECT_EQ(Corners((*mould.m_PrismDataVector)[0]), (std::vector<int>{0, 1, 2, 3, 6, 7}));
    ASSERT_EQ(mould.m_VertexDataVector->size(), 9u);
    EXPECT_DOUBLE_EQ((*mould.m_VertexDataVector)[8].x, 5.0);

    // Group entries by cell position; cell groups follow the walk over solids and kinds.
    ASSERT_EQ(groups.GetSize(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(groups[i], 11 + i);
    EXPECT_EQ(Groups(runner, CSolidDataNew::kGroupTetrahedra), (std::vector<int>{10, 11}));
    EXPECT_EQ(Groups(runner, CSolidDataNew::kGroupHexahedra), std::vector<int>{});
    EXPECT_EQ(Groups(part, CSolidDataNew::kGroupPyramids), std::vector<int>{12});
    EXPECT_EQ(Groups(part, CSolidDataNew::kGroupTetrahedra), std::vector<int>{13});
    EXPECT_EQ(Groups(mould, CSolidDataNew::kGroupHexahedra), std::vector<int>{14});
    EXPECT_EQ(Groups(mould, CSolidDataNew::kGroupPrisms), std::vector<int>{15});
}

INSTANTIATE_TEST_SUITE_P(LineEnds, MixedFileTest, ::testing::Values("\n", "\r\n"));

TEST(PG3ReadTest, ZeroCellsGiveNoSolidsAndNoGroups) {
    TempDir dir;
    iotest::WriteBytes(dir.Path("empty.pg3"),
                       Join({"//* banner *//", "0 0 0 0 2 1.0 1.0 1.0 1.0", "1 0 0 0 -1",
                             "2 1 1 1 -1", "[PG3H_Index]", "[EOF]"}));
    CSolidDataNewImplement tool;
    SolidsGuard out;
    out.solids.Add(InitialSolidDataNew(1));
    out.solids.Add(nullptr);
    CArray<int> groups;
    groups.Add(3);
    ASSERT_TRUE(tool.ReadPG3File(dir.Wide("empty.pg3"), out.solids, groups));
    EXPECT_EQ(out.solids.GetSize(), 0);
    EXPECT_EQ(groups.GetSize(), 0);
}

TEST(PG3ReadTest, WithoutSectionsEveryCellIsPlainAndUngrouped) {
    TempDir dir;
    // A banner of numbers and longer than any fixed line buffer, a scale of 0.5 in y, and a
    // cell line with 6000 characters after its domain code.
    const std::string banner = "1 5 1 2 3 4 1" + std::string(5000, ' ') + "9";
    iotest::WriteBytes(dir.Path("plain.pg3"), Join({banner, "2 0 0 0 5 1.0 0.5 1.0 1.0",
                                                    "1 5 1 2 3 4 2 " + std::string(6000, 'f'),
                                                    "2 5 2 3 4 5 2 0 f", "1 0 0 0 -1", "2 1 0 0 -1",
                                                    "3 0 1 0 -1", "4 0 0 1 -1", "5 1 1 1 -1"}));
    CSolidDataNewImplement tool;
    SolidsGuard out;
    CArray<int> groups;
    ASSERT_TRUE(tool.ReadPG3File(dir.Wide("plain.pg3"), out.solids, groups));
    ASSERT_EQ(out.solids.GetSize(), 1);
    const CSolidDataNew& s = *out.solids[0];
    EXPECT_EQ(s.m_bRunner, 0);
    EXPECT_EQ(s.m_DomainCode, 2);
    ASSERT_EQ(s.m_TetrahedralDataVector->size(), 2u);
    EXPECT_EQ(Corners((*s.m_TetrahedralDataVector)[1]), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_DOUBLE_EQ((*s.m_VertexDataVector)[4].y, 5.0);
    EXPECT_EQ(s.m_pCellGroup[CSolidDataNew::kGroupTetrahedra], nullptr);
    EXPECT_EQ(groups.GetSize(), 0);
}

TEST(PG3ReadTest, IndexBlockCutShortLeavesTheRestUngrouped) {
    TempDir dir;
    iotest::WriteBytes(dir.Path("cut.pg3h"),
                       Join({"//* banner *//", "2 0 0 0 4 1.0 1.0 1.0 1.0", "1 5 1 2 3 4 -1",
                             "2 5 4 3 2 1 -1", "1 0 0 0 -1", "2 1 0 0 -1", "3 0 1 0 -1",
                             "4 0 0 1 -1", "text before [PG3H_Index] still starts it", "1 4"}));
    CSolidDataNewImplement tool;
    SolidsGuard out;
    CArray<int> groups;
    ASSERT_TRUE(tool.ReadPG3File(dir.Wide("cut.pg3h"), out.solids, groups));
    ASSERT_EQ(groups.GetSize(), 2);
    EXPECT_EQ(groups[0], 4);
    EXPECT_EQ(groups[1], 0);
    ASSERT_EQ(out.solids.GetSize(), 1);
    EXPECT_EQ(Groups(*out.solids[0], CSolidDataNew::kGroupTetrahedra), (std::vector<int>{3, -1}));
}

TEST(PG3ReadTest, CellTableNamesEveryCellByItsPosition) {
    TempDir dir;
    iotest::WriteBytes(dir.Path("mixed.pg3h"), Join(MixedLines()));
    CSolidDataNewImplement tool;
    SolidsGuard out;
    CArray<int> groups;
    GHashTable* table = g_hash_table_new(g_direct_hash, g_direct_equal);
    g_hash_table_insert(table, GINT_TO_POINTER(50), nullptr);  // emptied by the read
    ASSERT_TRUE(tool.ReadPG3File(dir.Wide("mixed.pg3h"), out.solids, groups, table));
    EXPECT_EQ(g_hash_table_size(table), 6u);  // the type-99 line gives no cell
    EXPECT_FALSE(g_hash_table_contains(table, GINT_TO_POINTER(7)));
    const auto* hex =
        static_cast<CSolidNewReadMapData*>(g_hash_table_lookup(table, GINT_TO_POINTER(4)));
    ASSERT_NE(hex, nullptr);
    EXPECT_EQ(hex->m_pSolid, out.solids[2]);
    EXPECT_EQ(hex->m_pCell, &(*out.solids[2]->m_HexahedralDataVector)[0]);
    const auto* hot =
        static_cast<CSolidNewReadMapData*>(g_hash_table_lookup(table, GINT_TO_POINTER(6)));
    ASSERT_NE(hot, nullptr);
    EXPECT_EQ(hot->m_pCell, &(*out.solids[0]->m_TetrahedralDataVector)[1]);

    // A file that cannot be opened still empties the table; the solids stay.
    tool.ReleasePG3CellRecords(table);
    ASSERT_TRUE(tool.ReadPG3File(dir.Wide("mixed.pg3h"), out.solids, groups, table));
    CSolidDataNew* kept = out.solids[0];
    tool.ReleasePG3CellRecords(table);
    g_hash_table_insert(table, GINT_TO_POINTER(50), nullptr);
    EXPECT_FALSE(tool.ReadPG3File(dir.Wide("missing.pg3h"), out.solids, groups, table));
    EXPECT_EQ(g_hash_table_size(table), 0u);
    EXPECT_EQ(out.solids[0], kept);
    EXPECT_EQ(groups.GetSize(), 7);
    g_hash_table_destroy(table);
}

}  // namespace
