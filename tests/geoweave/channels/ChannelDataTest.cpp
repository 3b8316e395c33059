// The channel-data property file.
#include <fstream>
#include <iterator>
#include <string>

#include "ChannelFixture.h"
#include "trellis/ReadFailure.h"

namespace {

using geoweave_test::VolumeLineTest;

// Saves volume lines to a property file on disk, reads them back and checks both the text written
// and the tables left behind. ThreeArcs puts lines into the global tables through the facade's arc
// builder, a save turns them into text, and Read returns that text for a test to edit and feed
// back. Reading matches the file's blocks to lines already built, by geometry, and puts the tables
// in file order, so the lines must exist first. Table rows count from 0 and edges in
// VolumeLineEdgeMap from 1, and the two must stay in step.
class ChannelDataTest : public VolumeLineTest {
protected:
    // Three arcs through three points each, kept as property lines.
    void ThreeArcs(int first) {
        for (int k = 0; k < 3; ++k) {
            const int i = (first + k) % 3;
            const double y = 10.0 * (i + 1);
            gui.BuildArc(0, y, 0, 50, y + 10, 0, 100, y, 0, 1 + i, 1, 1, 1 + i, 1, 1, 2, i != 1, 0,
                         0.0);
        }
    }
    std::string Read(const std::string& name) {
        // Binary mode keeps CR LF as two bytes; text mode on Windows would fold the pair and hide
        // a wrong line end.
        std::ifstream in((folder / name).string(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(ChannelDataTest, TheFileSitsBesideTheCadFileAndEndsLinesWithCrLf) {
    gui.BuildArc(10, 20, 30, 50, 40, 30, 90, 20, 30, 5, 5, 5, 5, 5, 5, 2, false, 0, 12.75);
    // The dot is in the folder name and the file has no extension, so cutting the path at its last
    // dot would lose the file name.
    std::filesystem::create_directories(folder / "a.b");
    gui.SavePropertyVolumeLines(PathOf("part.step"));
    gui.SavePropertyVolumeLines(PathOf("a.b/part"));
    const std::string text = Read("part.cdata");
    EXPECT_EQ(Read("a.b/part.cdata"), text);
    // The file holds centimetres: the start point 10, 20, 30 mm is written as 1, 2, 3.
    EXPECT_EQ(text.rfind("[Number of Lines]\r\n1\r\n[Start Point]\r\n1.00000000\r\n2.00000000\r\n"
                         "3.00000000\r\n",
                         0),
              0u);
    EXPECT_NE(text.find("[Cooler]\r\n-1\r\n"), std::string::npos);
    EXPECT_NE(text.find("[Degree]\r\n12.750000\r\n[DivideNum]\r\n"), std::string::npos);
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    size_t bare = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++bare;
    EXPECT_EQ(bare, 0u);
}

TEST_F(ChannelDataTest, AnEmptyPropertyTableWritesNothing) {
    std::ofstream((folder / "part.cdata").string()) << "old";
    gui.SavePropertyVolumeLines(PathOf("part.step"));
    EXPECT_EQ(Read("part.cdata"), "old");
}

TEST_F(ChannelDataTest, LinesRebuiltInAnotherOrderComeBackInFileOrder) {
    ThreeArcs(0);
    // ThreeArcs rebuilds this line with an angle of 0, so a 12.75 after the read must come from
    // the file.
    PropertyVolumeLineTable[2].Degree = 12.75;
    gui.SavePropertyVolumeLines(PathOf("part.step"));
    // The host rebuilds the same lines from geometry, in another order and with defaults.
    gui.ClearVolumeLinesData(false);
    PropertyVolumeLineTable.RemoveAll();
    ThreeArcs(1);
    ASSERT_EQ(PropertyVolumeLineTable.GetSize(), 3);
    ASSERT_EQ(VolumeLineEdgeMap.Extent(), 3);
    const TopoDS_Shape edgeOfFirst = VolumeLineEdgeMap(3);  // line 0 was rebuilt last
    ASSERT_TRUE(gui.ReadPropertyVolumeLinesandCompare(PathOf("part.cdata")));
    ASSERT_EQ(PropertyVolumeLineTable.GetSize(), 3);
    ASSERT_EQ(VolumeLineEdgeMap.Extent(), 3);
    ASSERT_EQ(VolumeLineTable.GetSize(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(PropertyVolumeLineTable[i].StartPoint.y, 10.0 * (i + 1), 1e-9);
        EXPECT_EQ(PropertyVolumeLineTable[i].SectionSize[0], 1.0 + i);
        EXPECT_EQ(PropertyVolumeLineTable[i].Cooler, i != 1);
        EXPECT_NEAR(VolumeLineTable[i].StartPoint.y, 10.0 * (i + 1), 1e-9);
    }
    // The edge has moved with its line from place 3 to place 1; it is the same edge, not a new
    // one.
    EXPECT_TRUE(VolumeLineEdgeMap(1).IsSame(edgeOfFirst));
    EXPECT_EQ(PropertyVolumeLineTable[2].Degree, 12.75);
}

TEST_F(ChannelDataTest, LinesTheFileDoesNotNameAreDropped) {
    ThreeArcs(0);
    gui.SavePropertyVolumeLines(PathOf("part.step"));
    gui.BuildArc(0, 90, 0, 50, 100, 0, 100, 90, 0, 1, 1, 1, 1, 1, 1, 2, true, 0, 0.0);
    ASSERT_EQ(PropertyVolumeLineTable.GetSize(), 4);
    // Moving a stored point by 1e-7 mm (1e-8 cm) is already too far.
    std::string text = Read("part.cdata");
    const size_t at = text.find("[Start Point]\r\n0.00000000");
    // The tag takes 13 characters and CR LF two, so the ten replaced at offset 15 are the first
    // block's x value.
    text.replace(at + 15, 10, "0.00000001");
    std::ofstream((folder / "moved.cdata").string(), std::ios::binary) << text;
    ASSERT_TRUE(gui.ReadPropertyVolumeLinesandCompare(PathOf("moved.cdata")));
    // Of four lines, the one at y = 90 has no block and the one at y = 10 no longer matches, which
    // leaves 20 and 30.
    EXPECT_EQ(PropertyVolumeLineTable.GetSize(), 2);
    EXPECT_EQ(VolumeLineEdgeMap.Extent(), 2);
    EXPECT_EQ(VolumeLineTable.GetSize(), 2);
    // A missing file is a failure, not a file that names no lines, so the two lines stay.
    EXPECT_FALSE(gui.ReadPropertyVolumeLinesandCompare(PathOf("none.cdata")));
    EXPECT_EQ(PropertyVolumeLineTable.GetSize(), 2);
}

TEST_F(ChannelDataTest, ACountBeyondTheBlocksStopsAtTheFileEnd) {
    ThreeArcs(0);
    gui.SavePropertyVolumeLines(PathOf("part.step"));
    std::string text = Read("part.cdata");
    text.replace(text.find("\r\n3\r\n"), 5, "\r\n2000000000\r\n");
    std::ofstream((folder / "big.cdata").string(), std::ios::binary) << text;
    ASSERT_TRUE(gui.ReadPropertyVolumeLinesandCompare(PathOf("big.cdata")));
    EXPECT_EQ(PropertyVolumeLineTable.GetSize(), 3);
}

TEST_F(ChannelDataTest, MalformedFilesAreRefusedWithTheirLineAndChangeNothing) {
    ThreeArcs(0);
    gui.SavePropertyVolumeLines(PathOf("part.step"));
    const std::string good = Read("part.cdata");
    struct Case {
        const char* name;
        std::string from, to;
        const char* reason;
    };
    // Reported numbers count the file's lines from 1. The line count takes 1 and 2, so the first
    // block's tag is on 3 and its x on 4; its angle is on 30 and the blank line before block 2 on
    // 33.
    const Case cases[] = {
        {"not a number", "[Start Point]\r\n0.00000000", "[Start Point]\r\nnan",
         "line 4: a value of [Start Point] that is not a finite number"},
        {"infinite", "[Degree]\r\n0.000000", "[Degree]\r\n1e999",
         "line 30: a value of [Degree] that is not a finite number"},
        // Read again and again from the same line, such a block never ended.
        {"no section", "\r\n\r\n[Start Point]", "\r\nsomething else\r\n[Start Point]",
         "line 33: no section of block 2 (\"[Start Point]\" or another)"}};
    for (const Case& c : cases) {
        std::string text = good;
        text.replace(text.find(c.from), c.from.size(), c.to);
        text.replace(text.find("\r\n3\r\n"), 5, "\r\n2000000000\r\n");
        std::ofstream((folder / "bad.cdata").string(), std::ios::binary) << text;
        // A message left by the case before must not be taken for this one's.
        trellis::ClearReadFailure();
        EXPECT_FALSE(gui.ReadPropertyVolumeLinesandCompare(PathOf("bad.cdata"))) << c.name;
        EXPECT_EQ(trellis::LastReadFailure(), c.reason) << c.name;
        // The last case fails only after a whole block has been read, yet the tables must still be
        // as they were.
        ASSERT_EQ(PropertyVolumeLineTable.GetSize(), 3) << c.name;
        EXPECT_EQ(VolumeLineEdgeMap.Extent(), 3) << c.name;
        EXPECT_EQ(PropertyVolumeLineTable[0].SectionSize[0], 1.0) << c.name;
    }
}

}  // namespace
