// Malformed volume-mesh files: every reader refuses each one with its failure result, leaves
// the caller's solids, group numbers, pipes and tables as its contract says, and leaks nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "Pg3TestSupport.h"
#include "lumivex/PipeData.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"

namespace {

using iotest::TempDir;
using pg3test::Join;

struct Case {
    const char* name;
    std::string text;
};

const std::string kCounts = "2 0 0 0 5 1.0 1.0 1.0 1.0";
const std::string kCells = "1 5 1 2 3 4 1 0 f\n2 5 2 3 4 5 1 0 f\n";
const std::string kNodes = "1 0 0 0 -1\n2 1 0 0 -1\n3 0 1 0 -1\n4 0 0 1 -1\n5 1 1 1 -1\n";

// A valid file with one part replaced.
std::string Pg3(const std::string& counts, const std::string& cells, const std::string& nodes,
                const std::string& tail = "") {
    return "//* banner *//\n" + counts + "\n" + cells + nodes + tail;
}

std::vector<Case> Pg3Cases() {
    const std::string c = kCounts, e = kCells, n = kNodes;
    return {
        {"empty file", ""},
        {"banner only", "//* banner *//\n"},
        {"count not a number", Pg3("2 0 0 0 five 1.0 1.0 1.0", e, n)},
        {"counts line short", Pg3("2 0 0 0 5 1.0 1.0", e, n)},
        {"negative cell count", Pg3("-2 0 0 0 5 1.0 1.0 1.0", e, n)},
        {"negative node count", Pg3("2 0 0 0 -5 1.0 1.0 1.0", e, n)},
        {"cell counts summing past 32 bits", Pg3("2000000000 0 2000000000 0 5 1 1 1", e, n)},
        {"count beyond 32 bits", Pg3("4294967298 0 0 0 5 1.0 1.0 1.0", e, n)},
        {"huge cell count", Pg3("2000000000 0 0 0 5 1.0 1.0 1.0", e, n)},
        {"huge node count", Pg3("2 0 0 0 2000000000 1.0 1.0 1.0", e, n)},
        {"scale not finite", Pg3("2 0 0 0 5 1.0 inf 1.0", e, n)},
        {"node number 0", Pg3(c, "1 5 0 2 3 4 1\n2 5 2 3 4 5 1\n", n)},
        {"node number past the nodes", Pg3(c, "1 5 1 2 3 6 1\n2 5 2 3 4 5 1\n", n)},
        {"node number wrapping in 32 bits", Pg3(c, "1 5 4294967297 2 3 4 1\n2 5 2 3 4 5 1\n", n)},
        {"cell line without domain", Pg3(c, "1 5 1 2 3 4\n2 5 2 3 4 5 1\n", n)},
        {"second-order line short", Pg3(c, "1 26 1 2 3 4 5 1 2 3 0 0 1\n2 5 2 3 4 5 1\n", n)},
        {"word among node numbers", Pg3(c, "1 5 1 2 x 4 1\n2 5 2 3 4 5 1\n", n)},
        {"type beyond 32 bits", Pg3(c, "1 4294967301 1 2 3 4 1\n2 5 2 3 4 5 1\n", n)},
        {"fewer cell lines", Pg3(c, "1 5 1 2 3 4 1\n", "")},
        {"fewer node lines", Pg3(c, e, "1 0 0 0 -1\n2 1 0 0 -1\n3 0 1 0 -1\n4 0 0 1 -1\n")},
        {"node line short", Pg3(c, e, "1 0 0 0\n2 1 0 0\n3 0 1 0\n4 0 0 1\n5 1 1\n")},
        {"coordinate not finite", Pg3(c, e, "1 0 0 0\n2 1 0 0\n3 0 1 0\n4 0 0 1\n5 1 1e999 1\n")},
        {"index line not a pair", Pg3(c, e, n, "[PG3H_Index]\n1 3\n[Solid_Runner_Data]\n")},
        {"negative group", Pg3(c, e, n, "[PG3H_Index]\n1 -3\n2 1\n")},
    };
}

TEST(ReadMalformedTest, PG3FilesRefusedWithTheCallersDataIntact) {
    TempDir dir;
    CSolidDataNewImplement tool;
    pg3test::SolidsGuard out;
    CSolidDataNew* kept = InitialSolidDataNew(42);
    kept->m_TetrahedralDataVector->resize(3);
    out.solids.Add(kept);
    CArray<int> groups;
    groups.Add(8);
    CPipeData pipes;
    pipes.m_PointArray.Add(Vec3f(1, 2, 3));
    GHashTable* table = g_hash_table_new(g_direct_hash, g_direct_equal);
    iotest::WriteBytes(dir.Path("m.CG3"), "banner\n0 0 1.0 1.0\n");
    for (const Case& c : Pg3Cases()) {
        iotest::WriteBytes(dir.Path("m.pg3"), c.text);
        g_hash_table_insert(table, GINT_TO_POINTER(1), nullptr);
        EXPECT_FALSE(tool.ReadPG3File(dir.Wide("m.pg3"), out.solids, groups, table)) << c.name;
        EXPECT_EQ(g_hash_table_size(table), 0u) << c.name;
        EXPECT_FALSE(tool.ReadPG3File_WithCG3(dir.Wide("m.pg3"), out.solids, groups, pipes))
            << c.name;
        ASSERT_EQ(out.solids.GetSize(), 1) << c.name;
        EXPECT_EQ(out.solids[0], kept);
        EXPECT_EQ(kept->m_DomainCode, 42);
        EXPECT_EQ(kept->m_TetrahedralDataVector->size(), 3u);
        ASSERT_EQ(groups.GetSize(), 1) << c.name;
        EXPECT_EQ(groups[0], 8);
        EXPECT_EQ(pipes.m_PointArray.GetSize(), 1) << c.name;
    }
    // The base file itself is read.
    iotest::WriteBytes(dir.Path("m.pg3"), Pg3(kCounts, kCells, kNodes));
    EXPECT_TRUE(tool.ReadPG3File(dir.Wide("m.pg3"), out.solids, groups));
    g_hash_table_destroy(table);
}

TEST(ReadMalformedTest, CG3FilesRefusedWithEmptyNetworkAndSet) {
    const std::string head = "banner\n";
    const std::string pieces = "1 1 2 0 0.5 3 0 0\n";
    const std::string points = "1 0 0 0 -1\n2 1 0 0 -1\n";
    const std::vector<Case> cases = {
        {"negative piece count", head + "-1 2 1.0 1.0\n" + pieces + points},
        {"negative point count", head + "1 -2 1.0 1.0\n" + pieces + points},
        {"huge piece count", head + "2000000000 2 1.0 1.0\n" + pieces + points},
        {"count beyond 32 bits", head + "4294967297 2 1.0 1.0\n" + pieces + points},
        {"point index 0", head + "1 2 1.0 1.0\n1 0 2 0 0.5 3\n" + points},
        {"point index past the points", head + "1 2 1.0 1.0\n1 1 3 0 0.5 3\n" + points},
        {"dimension not a number", head + "1 2 1.0 1.0\n1 1 2 0 wide 3\n" + points},
        {"points cut short", head + "1 2 1.0 1.0\n" + pieces + "1 0 0 0 -1\n2 1 0"},
        {"piece number past the pieces",
         head + "1 2 1.0 1.0\n" + pieces + points + "[CORRESPONDING DATA]\n4 2\n"},
        {"cell position 0",
         head + "1 2 1.0 1.0\n" + pieces + points + "[CORRESPONDING DATA]\n0 1\n"},
        {"correspondence not a pair",
         head + "1 2 1.0 1.0\n" + pieces + points + "[CORRESPONDING DATA]\n4 one\n"},
    };
    TempDir dir;
    CSolidDataNewImplement tool;
    CPipeData pipes;
    GHashTable* set = nullptr;
    for (const Case& c : cases) {
        iotest::WriteBytes(dir.Path("m.CG3"), c.text);
        EXPECT_FALSE(tool.ReadCG3File(dir.Wide("m.CG3"), pipes, set, 5)) << c.name;
        EXPECT_EQ(pipes.m_PipeArray.GetSize(), 0) << c.name;
        EXPECT_EQ(pipes.m_PointArray.GetSize(), 0) << c.name;
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(g_hash_table_size(set), 0u) << c.name;
    }
    g_hash_table_destroy(set);
}

TEST(ReadMalformedTest, NoboiteFilesRefused) {
    const std::string zeros15 = " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
    const std::string tet = "1 2 3 4\n", nodes = "0 0 0\n1 0 0\n0 1 0\n0 0 1\n";
    const std::vector<Case> cases = {
        {"empty file", ""},
        {"header short", "1 4 0 0 0\n"},
        {"negative tetrahedron count", "-1 4" + zeros15 + tet + nodes},
        {"negative node count", "1 -4" + zeros15 + tet + nodes},
        {"huge counts", "2000000000 2000000000" + zeros15 + tet + nodes},
        {"count beyond 32 bits", "4294967297 4" + zeros15 + tet + nodes},
        {"node number 0", "1 4" + zeros15 + "0 2 3 4\n" + nodes},
        {"node number past the nodes", "1 4" + zeros15 + "1 2 3 5\n" + nodes},
        {"node number wrapping in 32 bits", "1 4" + zeros15 + "4294967297 2 3 4\n" + nodes},
        {"word among node numbers", "1 4" + zeros15 + "1 two 3 4\n" + nodes},
        {"fewer coordinates", "1 4" + zeros15 + tet + "0 0 0\n1 0 0\n0 1 0\n0 0\n"},
        {"coordinate not finite", "1 4" + zeros15 + tet + "0 0 0\n1 0 0\n0 1 0\n0 0 nan\n"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        iotest::WriteBytes(dir.Path("m.noboite"), c.text);
        EXPECT_EQ(CSolidDataNewImplement().ReadNoBoFileASCII(dir.Wide("m.noboite")), nullptr)
            << c.name;
    }
}

}  // namespace
