// The CG3 companion reader and the PG3 reader's CG3 variant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "Pg3TestSupport.h"
#include "lumivex/PipeData.h"
#include "trellis/SolidDataNewImplement.h"

namespace {

using iotest::TempDir;
using pg3test::Join;
using pg3test::Keys;
using pg3test::SolidsGuard;

const char* const kBanner = "/*>>> [ Mesh Output for MOLVEX MOLD R3.0 ] <<<*/";

// Two pieces over three points; the second piece's kind 259 keeps its low byte 3.
std::vector<std::string> PipeLines() {
    return {kBanner,
            "2 3  1.000000  1.000000",
            "1 1 2 0        0.500000     3   0   0",
            "2 2 3 0        0.400000     259   0   0",
            "1        0.000000        0.000000        0.000000        -1",
            "2        1.000000        0.000000        0.000000        -1",
            "3        1.000000        2.000000        0.000000        -1"};
}

std::vector<std::string> With(std::vector<std::string> lines,
                              const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

TEST(CG3ReadTest, PipeNetworkAndCorrespondingCells) {
    TempDir dir;
    iotest::WriteBytes(dir.Path("a.CG3"), Join(With(PipeLines(), {"x [CORRESPONDING DATA]", "9 1",
                                                                  "[CORRESPONDING DATA]", "5 1",
                                                                  "6 -1", "7 2", "5 2"}),
                                               "\r\n"));
    CSolidDataNewImplement tool;
    CPipeData pipes;
    pipes.m_PointArray.Add(Vec3f(1, 1, 1));
    GHashTable* set = g_hash_table_new(g_direct_hash, g_direct_equal);  // replaced
    ASSERT_TRUE(tool.ReadCG3File(dir.Wide("a.CG3"), pipes, set, 4));
    ASSERT_EQ(pipes.m_PipeArray.GetSize(), 2);
    EXPECT_EQ(pipes.m_PipeArray[0].m_StartIndex, 0);
    EXPECT_EQ(pipes.m_PipeArray[0].m_EndIndex, 1);
    EXPECT_EQ(pipes.m_PipeArray[0].m_Flag, 3);
    ASSERT_EQ(pipes.m_PipeArray[0].m_SizeCount, 1);
    EXPECT_DOUBLE_EQ(pipes.m_PipeArray[0].m_Sizes[0], 5.0);
    EXPECT_EQ(pipes.m_PipeArray[1].m_StartIndex, 1);
    EXPECT_EQ(pipes.m_PipeArray[1].m_Flag, 3);
    EXPECT_DOUBLE_EQ(pipes.m_PipeArray[1].m_Sizes[0], 4.0);
    ASSERT_EQ(pipes.m_PointArray.GetSize(), 3);
    EXPECT_DOUBLE_EQ(pipes.m_PointArray[2].y, 20.0);
    EXPECT_EQ(Keys(set), (std::vector<int>{5, 7}));

    // A count below 1 reads no correspondence; an empty network may still list cells.
    ASSERT_TRUE(tool.ReadCG3File(dir.Wide("a.CG3"), pipes, set, 0));
    EXPECT_EQ(g_hash_table_size(set), 0u);
    iotest::WriteBytes(dir.Path("b.CG3"),
                       Join({kBanner, "0 0 1.0 1.0", "[CORRESPONDING DATA]", "3 -1", "4 -1"}));
    ASSERT_TRUE(tool.ReadCG3File(dir.Wide("b.CG3"), pipes, set, 2));
    EXPECT_EQ(pipes.m_PipeArray.GetSize(), 0);
    EXPECT_EQ(pipes.m_PointArray.GetSize(), 0);
    EXPECT_EQ(g_hash_table_size(set), 0u);

    // A file that cannot be opened leaves an empty network and an empty set.
    ASSERT_TRUE(tool.ReadCG3File(dir.Wide("a.CG3"), pipes, set, 4));
    EXPECT_FALSE(tool.ReadCG3File(dir.Wide("none.CG3"), pipes, set, 4));
    EXPECT_EQ(pipes.m_PipeArray.GetSize(), 0);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(g_hash_table_size(set), 0u);
    g_hash_table_destroy(set);
}

// Two cells: a tetrahedron of domain 1 and one of domain 3 (the cooling cell, position 2).
std::vector<std::string> TwoDomainLines() {
    return {"//* banner *//",    "1 0 0 1 5 1.0 1.0 1.0 1.0",
            "1 5 1 2 3 4 1 0 f", "2 5 2 3 4 5 3 0 f",
            "1 0 0 0 -1",        "2 1 0 0 -1",
            "3 0 1 0 -1",        "4 0 0 1 -1",
            "5 1 1 1 -1"};
}

TEST(CG3ReadTest, PG3VariantFlagsTheCorrespondingDomain) {
    TempDir dir;
    iotest::WriteBytes(dir.Path("m.pg3"), Join(TwoDomainLines()));
    iotest::WriteBytes(dir.Path("m.CG3"), Join(With(PipeLines(), {"[CORRESPONDING DATA]", "2 1"})));
    CSolidDataNewImplement tool;
    SolidsGuard out;
    CArray<int> groups;
    CPipeData pipes;
    ASSERT_TRUE(tool.ReadPG3File_WithCG3(dir.Wide("m.pg3"), out.solids, groups, pipes));
    ASSERT_EQ(out.solids.GetSize(), 2);
    EXPECT_EQ(out.solids[0]->m_bSolidCooling, 0);
    EXPECT_EQ(out.solids[1]->m_DomainCode, 3);
    EXPECT_EQ(out.solids[1]->m_bSolidCooling, 1);
    EXPECT_EQ(pipes.m_PipeArray.GetSize(), 2);

    // Without the CG3 file the network ends empty and nothing is flagged.
    std::remove(dir.Path("m.CG3").c_str());
    ASSERT_TRUE(tool.ReadPG3File_WithCG3(dir.Wide("m.pg3"), out.solids, groups, pipes));
    EXPECT_EQ(pipes.m_PipeArray.GetSize(), 0);
    EXPECT_EQ(pipes.m_PointArray.GetSize(), 0);
    EXPECT_EQ(out.solids[1]->m_bSolidCooling, 0);
}

}  // namespace
