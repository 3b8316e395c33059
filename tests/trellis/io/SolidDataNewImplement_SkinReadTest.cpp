// The skin-file reader: faces of up to four skin files handed to the display skins of the
// solids owning their cells.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "Pg3TestSupport.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidNewReadMapData.h"

namespace {

using iotest::TempDir;
using pg3test::Join;
using pg3test::SolidsGuard;

// A skin file of `faces` (three 1-based node numbers each) over six nodes, with index pairs
// tying face i to cell position positions[i].
std::string SkinFile(const std::vector<std::array<int, 3>>& faces,
                     const std::vector<int>& positions) {
    std::vector<std::string> lines = {"skin", std::to_string(faces.size()) + " 6 0.0 1.0"};
    for (size_t i = 0; i < faces.size(); ++i)
        lines.push_back(std::to_string(i + 1) + " " + std::to_string(faces[i][0]) + " " +
                        std::to_string(faces[i][1]) + " " + std::to_string(faces[i][2]) + " 0.0");
    for (const char* node :
         {"1 0 0 0 -1", "2 1 0 0 -1", "3 0 1 0 -1", "4 1 1 0 -1", "5 0 0 1 -1", "6 1 0 1 -1"})
        lines.push_back(node);
    lines.push_back("[PG3S_Index]");
    for (size_t i = 0; i < positions.size(); ++i)
        lines.push_back(std::to_string(i + 1) + " " + std::to_string(positions[i]));
    return Join(lines);
}

// The mixed fixture read with its cell table, and a cell-number table giving each cell
// 10 x its position.
struct SkinSetup {
    TempDir dir;
    CSolidDataNewImplement tool;
    SolidsGuard out;
    CArray<int> groups;
    GHashTable* cells = g_hash_table_new(g_direct_hash, g_direct_equal);
    GHashTable* numbers = g_hash_table_new(g_direct_hash, g_direct_equal);
    SkinSetup() {
        iotest::WriteBytes(dir.Path("m.pg3h"), Join(pg3test::MixedLines()));
        EXPECT_TRUE(tool.ReadPG3File(dir.Wide("m.pg3h"), out.solids, groups, cells));
        for (int p = 1; p <= 7; ++p)
            if (auto* r = static_cast<CSolidNewReadMapData*>(
                    g_hash_table_lookup(cells, GINT_TO_POINTER(p))))
                g_hash_table_insert(numbers, r->m_pCell, GINT_TO_POINTER(10 * p));
    }
    ~SkinSetup() {
        tool.ReleasePG3CellRecords(cells);
        g_hash_table_destroy(cells);
        g_hash_table_destroy(numbers);
    }
    bool Read() { return tool.ReadPG3_Skin_File(dir.Wide("m.pg3h"), out.solids, cells, numbers); }
};

TEST(SkinReadTest, FacesGoToTheSkinsOfTheirCellsSolids) {
    SkinSetup s;
    // Faces 1 and 2 share nodes 2 and 3 but go to different solids; face 3 names no cell.
    iotest::WriteBytes(s.dir.Path("m.pg3hS"),
                       SkinFile({{1, 2, 3}, {2, 4, 3}, {4, 5, 6}}, {2, 5, 99}));
    iotest::WriteBytes(s.dir.Path("m.pg3hSH"), SkinFile({{1, 5, 6}}, {4}));
    ASSERT_TRUE(s.Read());

    // The runner solid receives nothing: an empty skin with a face set, an empty table.
    const CSolidDataNew& runner = *s.out.solids[0];
    ASSERT_NE(runner.m_pSkinSurface, nullptr);
    EXPECT_NE(runner.m_pSkinSurface->m_FaceTable, nullptr);
    EXPECT_TRUE(runner.m_pSkinSurface->m_FaceArray.empty());
    ASSERT_NE(runner.m_pSkinFaceTable, nullptr);
    EXPECT_EQ(g_hash_table_size(runner.m_pSkinFaceTable), 0u);

    const CSolidDataNew& part = *s.out.solids[1];
    ASSERT_EQ(part.m_pSkinSurface->m_FaceArray.size(), 1u);
    CTriangleData* a = part.m_pSkinSurface->m_FaceArray[0];
    EXPECT_EQ(GPOINTER_TO_INT(g_hash_table_lookup(part.m_pSkinFaceTable, a)), 20);
    EXPECT_EQ(part.m_pSkinSurface->m_VertexArray.size(), 3u);
    EXPECT_NEAR(a->m_Normal.z, 1.0, 1e-12);
    EXPECT_TRUE(g_hash_table_contains(part.m_pSkinSurface->m_FaceTable, a));

    // The mould solid gets a face from "S" (cell 5) and one from "SH" (cell 4), with nodes
    // of its own where it shares positions with the other skin.
    const CSolidDataNew& mould = *s.out.solids[2];
    ASSERT_EQ(mould.m_pSkinSurface->m_FaceArray.size(), 2u);
    CTriangleData* b = mould.m_pSkinSurface->m_FaceArray[0];
    EXPECT_EQ(GPOINTER_TO_INT(g_hash_table_lookup(mould.m_pSkinFaceTable, b)), 50);
    EXPECT_EQ(GPOINTER_TO_INT(g_hash_table_lookup(mould.m_pSkinFaceTable,
                                                  mould.m_pSkinSurface->m_FaceArray[1])),
              40);
    EXPECT_NEAR(b->m_Normal.z, 1.0, 1e-12);
    EXPECT_NE(b->m_Vertex[0], a->m_Vertex[1]);
    EXPECT_EQ(b->m_Vertex[0]->m_Position.x, a->m_Vertex[1]->m_Position.x);
    EXPECT_EQ(mould.m_pSkinSurface->m_VertexArray.size(), 6u);
}

TEST(SkinReadTest, CompanionsAreReadOnlyBesideTheFirstSkinFile) {
    SkinSetup s;
    iotest::WriteBytes(s.dir.Path("m.pg3hSC"), SkinFile({{1, 2, 3}}, {2}));
    ASSERT_TRUE(s.Read());
    for (CSolidDataNew* solid : s.out.solids) {
        EXPECT_EQ(solid->m_pSkinSurface, nullptr);
        EXPECT_EQ(solid->m_pSkinFaceTable, nullptr);
    }
    // With the first file beside it, the "SC" file is read too; an "SM" file the skin reader
    // refuses is passed over.
    iotest::WriteBytes(s.dir.Path("m.pg3hS"), SkinFile({{1, 2, 3}}, {1}));
    iotest::WriteBytes(s.dir.Path("m.pg3hSM"), "skin\n-1 6 0.0 1.0\n");
    ASSERT_TRUE(s.Read());
    EXPECT_EQ(s.out.solids[0]->m_pSkinSurface->m_FaceArray.size(), 1u);
    EXPECT_EQ(s.out.solids[1]->m_pSkinSurface->m_FaceArray.size(), 1u);
    EXPECT_EQ(s.out.solids[2]->m_pSkinSurface->m_FaceArray.size(), 0u);
}

}  // namespace
