// The runner and hot-runner section readers: forward search from the caller's place, the
// stream handed back there in a good state, counts of 0 and refused counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "Pg3TestSupport.h"
#include "trellis/SolidDataNewImplement.h"

namespace {

using iotest::TempDir;
using pg3test::Keys;

// Opens `text` as a file stream standing at the start of line `line` (0-based).
struct OpenFile {
    TempDir dir;
    std::fstream stream;
    OpenFile(const std::string& text, int line) {
        iotest::WriteBytes(dir.Path("f.pg3"), text);
        stream.open(dir.Path("f.pg3"), std::ios::in | std::ios::binary);
        std::string skipped;
        for (int i = 0; i < line; ++i) std::getline(stream, skipped);
    }
    std::string NextLine() {
        std::string next;
        std::getline(stream, next);
        return next;
    }
};

TEST(RunnerSectionsTest, RunnerSetFoundWithCrLfAndStreamHandedBack) {
    OpenFile f(
        "head\r\nP line\r\n[Solid_Hot_Runner_Data]\r\n1\r\n9 20.0\r\n"
        "[Solid_Runner_Data]\r\n3\r\n4 2\r\n7\r\n",
        1);
    CSolidDataNewImplement tool;
    GHashTable* set = tool.ReadPG3File_RunnerDomain_Sub(f.stream, CString());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(Keys(set), (std::vector<int>{2, 4, 7}));
    EXPECT_EQ(GPOINTER_TO_INT(g_hash_table_lookup(set, GINT_TO_POINTER(7))), 7);
    g_hash_table_destroy(set);
    EXPECT_TRUE(f.stream.good());
    EXPECT_EQ(f.NextLine(), "P line\r");
}

TEST(RunnerSectionsTest, OnlyLinesBeginningWithTheTagAreHeads) {
    CSolidDataNewImplement tool;
    // Before the caller's place, after a blank, or the hot-runner head: none is the runner head.
    for (const std::string& text : {std::string("[Solid_Runner_Data]\n1\n5\nP\n"),
                                    std::string("P\n [Solid_Runner_Data]\n1\n5\n"),
                                    std::string("P\n[Solid_Hot_Runner_Data]\n1\n5 1.0\n")}) {
        OpenFile f(text, text[0] == '[' ? 3 : 0);
        EXPECT_EQ(tool.ReadPG3File_RunnerDomain_Sub(f.stream, CString()), nullptr) << text;
        EXPECT_TRUE(f.stream.good());
    }
}

TEST(RunnerSectionsTest, HotRunnerSlotsAndStreamAtTheEnd) {
    // The section is the very end of the file (no line end); position 3 given twice keeps
    // its later slot.
    OpenFile f("P\n[Solid_Runner_Data]\n0\n[Solid_Hot_Runner_Data]\n3\n3 200.0\n8 210.5 3 190.25",
               0);
    CSolidDataNewImplement tool;
    std::vector<double> temps = {1.0};
    GHashTable* hot = tool.ReadPG3File_HotRunner_Sub(f.stream, CString(), temps);
    ASSERT_NE(hot, nullptr);
    EXPECT_EQ(temps, (std::vector<double>{200.0, 210.5, 190.25}));
    EXPECT_EQ(Keys(hot), (std::vector<int>{3, 8}));
    EXPECT_EQ(GPOINTER_TO_INT(g_hash_table_lookup(hot, GINT_TO_POINTER(3))), 3);
    EXPECT_EQ(GPOINTER_TO_INT(g_hash_table_lookup(hot, GINT_TO_POINTER(8))), 2);
    g_hash_table_destroy(hot);
    EXPECT_EQ(f.NextLine(), "P");
    // The runner section of that file has the count 0.
    OpenFile g("P\n[Solid_Runner_Data]\n0\n", 0);
    EXPECT_EQ(tool.ReadPG3File_RunnerDomain_Sub(g.stream, CString()), nullptr);
    EXPECT_EQ(g.NextLine(), "P");
}

TEST(RunnerSectionsTest, ZeroNegativeHugeAndCutShortCounts) {
    struct Case {
        const char* text;
        std::vector<double> temps;
        bool table;
    };
    const double unset = CSolidBasicCell::kUnsetTemperature;
    const Case cases[] = {
        {"P\n[Solid_Hot_Runner_Data]\n0\n", {}, false},
        {"P\n[Solid_Hot_Runner_Data]\n-2\n1 2.0\n", {}, false},
        {"P\n[Solid_Hot_Runner_Data]\n2000000000\n1 2.0\n", {}, false},
        {"P\n[Solid_Hot_Runner_Data]\n99999999999\n1 2.0\n", {}, false},
        {"P\n[Solid_Hot_Runner_Data]\n3\n1 2.0\n4 x\n", {2.0, unset, unset}, true},
        {"P\n", {}, false},
    };
    CSolidDataNewImplement tool;
    for (const Case& c : cases) {
        OpenFile f(c.text, 0);
        std::vector<double> temps = {5.0};
        GHashTable* hot = tool.ReadPG3File_HotRunner_Sub(f.stream, CString(), temps);
        EXPECT_EQ(hot != nullptr, c.table) << c.text;
        EXPECT_EQ(temps, c.temps) << c.text;
        if (hot) {
            EXPECT_EQ(Keys(hot), std::vector<int>{1});
            g_hash_table_destroy(hot);
        }
        EXPECT_EQ(f.NextLine(), "P") << c.text;
    }
    for (const char* text :
         {"P\n[Solid_Runner_Data]\n-1\n3\n", "P\n[Solid_Runner_Data]\n900\n3\n"}) {
        OpenFile f(text, 0);
        EXPECT_EQ(tool.ReadPG3File_RunnerDomain_Sub(f.stream, CString()), nullptr) << text;
        EXPECT_EQ(f.NextLine(), "P");
    }
}

}  // namespace
