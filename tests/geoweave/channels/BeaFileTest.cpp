// The BEA volume-line file: exact bytes, a round trip through the reader, malformed files.
#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <TopoDS.hxx>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "ChannelFixture.h"
#include "trellis/ReadFailure.h"

namespace {

using geoweave_test::VolumeLineTest;

// Checks saving and loading of volume lines against hand-built bytes and against each other. Tests
// build lines through gui, Save writes lines.bea and returns its bytes, and Write puts damaged
// bytes back for Load, which clears the tables before reading. Results show in VolumeLineTable,
// counted from 0, and VolumeLineEdgeMap, counted from 1, which must stay in step. A file holds
// text sections, a binary block of curves and records after [EOF], then closing text; kTail is
// that closing text when no line has heating, baffle or bubbler data.
const char kTail[] =
    "\n[HEATCOIL_LINE_PARAMETER]\n0\n[HEATCOIL_VOLUMELINE_PARAMETER]\n0\n[EOF_HEATCOIL]\n"
    "[BAFFLE_BUBBLER_LINE_PARAMETER]\n0\n[EOF_BAFFLE_BUBBLER]\n";

// Copies the value's memory as it stands, so the type alone sets the width in the file. Callers
// therefore spell it out: int32_t(0) adds four bytes, uint8_t(0) one, 0.0 eight.
template <class T>
void Append(std::string& bytes, T value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

class BeaFileTest : public VolumeLineTest {
protected:
    // Reads back in binary mode, because newline translation would shift the offsets the tests
    // compute. A file that cannot be opened yields an empty string.
    std::string Save() {
        const CString path = PathOf("lines.bea");
        gui.SaveBEA_ForVolumeLines(path);
        std::ifstream in((folder / "lines.bea").string(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The temporary stream replaces the old content and closes at the end of the statement, so the
    // bytes are on disk before Load opens the file.
    void Write(const std::string& bytes) {
        std::ofstream((folder / "lines.bea").string(), std::ios::binary) << bytes;
    }
    // Clearing first means that lines found afterwards came from the file and not from the model
    // that was saved.
    void Load() {
        gui.ClearVolumeLinesData(false);
        gui.ReadBEA_ForVolumeLines(PathOf("lines.bea"));
    }
    // A parabola and a cubic B-spline of four poles, in this order.
    void ParabolaAndSpline() {
        gui.BuildParabola(0, 0, 90, 5, 0, 90, 5, 10, 90, 5, -10, 90, 1, 1, 1, 1, 1, 1, 0.0, false,
                          3, 7.5, false, 0, 0, 0, Vec3f(), 0, CString());
        // Eight flat knots are four poles plus degree 3 plus 1. The fourfold 0 and 1 clamp the
        // curve to its first and last pole; in the file they become two knots with two
        // multiplicities.
        double poles[] = {0, 0, 0, 10, 5, 0, 20, -5, 0, 30, 0, 0};
        double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
        gui.BuildBSpline(poles, knots, 4, 8, 3, 0, 0, 1, 1, 1, 1, 1, 1, 0.0, false, 0, 0, false, 0,
                         0, 0, Vec3f(), 0, CString());
    }
};

TEST_F(BeaFileTest, AnEmptyModelWritesTheSectionHeadsAndZeroCounts) {
    std::string expected =
        "[RUNNER_LINES]\n0  0\n[COOLER_LINES]\n0  0\n[HEATER_LINES]\n0  0\n[EOF]\n";
    // With no lines the binary block is just its two counts, edges and records, eight bytes in
    // all.
    Append(expected, int32_t(0));
    Append(expected, int32_t(0));
    expected += kTail;
    EXPECT_EQ(Save(), expected);
}

TEST_F(BeaFileTest, OneRunnerGoldenBytes) {
    Straight(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 5.0, 0.0);
    VolumeLineTable[0].DivideNum = 2;
    const std::string bytes = Save();
    // Lengths in this text are a tenth of the model's: the line's end at 100 is written as 10, and
    // dimension 5 as the diameter 10, hence 1.000000. The two elements do not share their middle
    // node, so it is listed twice and the head says 4 nodes.
    const std::string text =
        "[RUNNER_LINES]\n2  4\n"
        "0 1 1.000000 1.000000 0 0 1\n2 3 1.000000 1.000000 0 0 1\n"
        "0.000000  0.000000  0.000000\n5.000000  0.000000  0.000000\n"
        "5.000000  0.000000  0.000000\n10.000000  0.000000  0.000000\n"
        "[COOLER_LINES]\n0  0\n[HEATER_LINES]\n0  0\n[EOF]\n";
    ASSERT_EQ(bytes.compare(0, text.size(), text), 0) << bytes.substr(0, text.size());
    // The degree-1 B-spline of the edge, then one record.
    std::string curve;
    Append(curve, int32_t(1));  // edges
    Append(curve, int32_t(0));  // B-spline
    // Pole and knot counts, both 2, then the degree and the periodic byte.
    Append(curve, int32_t(2));
    Append(curve, int32_t(2));
    Append(curve, int32_t(1));
    Append(curve, uint8_t(0));
    // Six pole coordinates, (0,0,0) and (100,0,0), unscaled here unlike in the text, then the
    // knots 0 and 1.
    for (double v : {0.0, 0.0, 0.0, 100.0, 0.0, 0.0, 0.0, 1.0}) Append(curve, v);
    // Each end knot has multiplicity degree + 1 = 2; together 4, which is two poles plus degree
    // plus 1. The edge's first and last parameter follow.
    Append(curve, int32_t(2));
    Append(curve, int32_t(2));
    Append(curve, 0.0);
    Append(curve, 1.0);
    Append(curve, int32_t(1));  // records
    ASSERT_EQ(bytes.compare(text.size(), curve.size(), curve), 0);
    const size_t record = text.size() + curve.size();
    // A record is 1044 bytes, then 720 entries of 32 bytes (23040), then one byte: 24085. Adding a
    // field or changing a width moves this sum and the offsets below.
    ASSERT_EQ(bytes.size(), record + 24085 + std::strlen(kTail));
    EXPECT_EQ(bytes.substr(record + 24085), kTail);
    // The argument only carries the type and is overwritten by the copy. memcpy is needed because
    // fields are packed without alignment: the int16 kind, for one, starts at the odd offset 1029.
    auto at = [&](size_t offset, auto value) {
        std::memcpy(&value, bytes.data() + record + offset, sizeof(value));
        return value;
    };
    EXPECT_EQ(at(24, 0.0), 100.0);       // end point x
    EXPECT_EQ(at(48, 0.0), 50.0);        // middle point x
    EXPECT_EQ(at(120, 0.0), 5.0);        // dimension 1 at start
    EXPECT_EQ(at(136, 0.0), 5.0);        // and once more
    EXPECT_EQ(at(216, int32_t()), 2);    // divide number
    EXPECT_EQ(at(220, int32_t()), -1);   // route id
    EXPECT_EQ(at(228, int32_t()), -1);   // first neighbour
    EXPECT_EQ(at(1028, uint8_t(9)), 0);  // runner
    // The coordinates of a ring point fill the first 24 bytes of its entry. The other eight must
    // be zero, and reading them as one integer catches a single stray bit.
    for (size_t p = 0; p < 720; ++p) EXPECT_EQ(at(1044 + 32 * p + 24, uint64_t(1)), 0u);
}

// Radii 4 and 6 are diameters 8 and 12. Over two elements that gives 0.8 to 1.0 and 1.0 to 1.2 in
// tenths, so the second starts where the first ends.
TEST_F(BeaFileTest, ElementSizesGrowAndABubblerWritesItsRatio) {
    gui.BuildStraightLine(0, 0, 0, 100, 0, 0, 4, 0, 0, 6, 0, 0, 2.0, false, 0, 0.0, true, 0, 0, 0,
                          Vec3f(), 0, CString(), ChannelDraftPara());
    gui.BuildStraightLine(0, 0, 0, 0, 0, 50, 4, 2, 0, 4, 2, 0, 1.0, true, 8, 0.0, false, 0, 1.5,
                          2.5, Vec3f(0, 0, 1), 0, CString(), ChannelDraftPara());
    const std::string bytes = Save();
    EXPECT_NE(bytes.find("[RUNNER_LINES]\n2  4\n0 1 0.800000 1.000000 0 0 1\n"
                         "2 3 1.000000 1.200000 0 0 1\n"),
              std::string::npos);
    // Node numbers start again at 0 in the cooler section. The size 0.8 comes from radius 4, and
    // 0.5 is the ratio of the bubbler's radii, 2 / 4.
    EXPECT_NE(bytes.find("[COOLER_LINES]\n1  2\n0 1 0.800000 0.800000 0.500000 0 22\n"),
              std::string::npos);
    // Unlike the nodes above, the end points in this section are unscaled: the line's end stays at
    // 50.
    EXPECT_NE(bytes.find("[BAFFLE_BUBBLER_LINE_PARAMETER]\n1\n0.000000 0.000000 0.000000 "
                         "0.000000 0.000000 50.000000 1.500000 2.500000 -1 0.000000 0.000000 "
                         "1.000000\n"),
              std::string::npos);
}

// The six lines cover a straight edge, an arc, an ellipse, a parabola, a B-spline and a second
// straight edge with baffle values, so the different curve entries all pass through writer and
// reader.
TEST_F(BeaFileTest, SaveClearAndLoadRestoreRecordsEdgesAndValues) {
    Straight(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 5.0, 2.0);
    gui.BuildArcToTrimmedCurve(0, 0, 0, 0, 0, 1, 10, 10, 0, 0, 0, 10, 0, 3, 0, 0, 4, 0, 0, 1.0,
                               true, 6, 0, nullptr, false, 0, 0, 0, Vec3f(), 0, CString());
    gui.BuildEllipse(0, 0, 50, 20, 0, 50, 0, 10, 50, 20, 0, 50, 0, 10, 50, 0, 2, 2, 2, 2, 2, 2, 1.0,
                     true, 6, 0, false, 3, 0, 0, Vec3f(), 0, CString());
    ParabolaAndSpline();
    gui.BuildStraightLine(0, 50, 0, 0, 50, 40, 4, 2, 0, 4, 2, 0, 1.0, true, 7, 0.0, false, 0, 1.5,
                          2.5, Vec3f(), 0, CString(), ChannelDraftPara());
    std::vector<double> coil = {0, 0, 0, 10, 0, 3, 4, 5, 6, 0, 0, 0};
    std::vector<int> first = {0};
    gui.ModifyHeatCoilParameterToVolumeLines(first, 2, coil);
    VolumeLineTable[0].HeatFit = false;  // as a coil too long for its line would leave it
    ASSERT_EQ(VolumeLineTable.GetSize(), 6);
    // A deep copy is needed because Load empties the table, and CArray cannot be copied by
    // assignment.
    CArray<VolumeLines> before;
    before.Copy(VolumeLineTable);

    Save();
    Load();
    ASSERT_EQ(VolumeLineTable.GetSize(), 6);
    ASSERT_EQ(VolumeLineEdgeMap.Extent(), 6);
    for (int i = 0; i < 6; ++i) {
        const VolumeLines& a = before[i];
        const VolumeLines& b = VolumeLineTable[i];
        // The start may have moved to the other end to lie at the edge's first parameter.
        const bool same = a.StartPoint == b.StartPoint && a.EndPoint == b.EndPoint;
        const bool swapped = a.StartPoint == b.EndPoint && a.EndPoint == b.StartPoint;
        EXPECT_TRUE(same || swapped) << i;
        double f, l;
        Handle(Geom_Curve) curve = BRep_Tool::Curve(TopoDS::Edge(VolumeLineEdgeMap(i + 1)), f, l);
        // Whichever way round the ends were saved, a loaded line must start where its edge's curve
        // has its first parameter.
        const gp_Pnt p = curve->Value(f);
        EXPECT_LT(b.StartPoint.distance(Vec3f(p.X(), p.Y(), p.Z())), 1e-6) << i;
        EXPECT_EQ(a.MiddlePoint.distance(b.MiddlePoint) < 1e-6, true) << i;
        EXPECT_EQ(b.SectionSize[0], a.SectionSize[0]) << i;
        EXPECT_EQ(b.SectionSize2[1], a.SectionSize2[1]) << i;
        EXPECT_EQ(b.LineType, a.LineType) << i;
        EXPECT_EQ(b.ProfileType, a.ProfileType) << i;
        EXPECT_EQ(b.DivideNum, a.DivideNum) << i;
        EXPECT_EQ(b.Cooler, a.Cooler) << i;
        EXPECT_EQ(b.LineKind, a.LineKind) << i;
        EXPECT_EQ(b.Degree, a.Degree) << i;
    }
    EXPECT_EQ(VolumeLineTable[0].HeatingKind, 2);
    EXPECT_FALSE(VolumeLineTable[0].HeatFit);
    EXPECT_EQ(VolumeLineTable[0].HeatDims, before[0].HeatDims);
    // Index 5 is the last line built. 1.5 and 2.5 survive the six decimals of the closing text
    // unchanged, so they can be compared exactly.
    EXPECT_EQ(VolumeLineTable[5].BaffleBubblerValue1, 1.5);
    EXPECT_EQ(VolumeLineTable[5].BaffleBubblerValue2, 2.5);
}

TEST_F(BeaFileTest, MalformedBlocksLeaveAnEmptyMapWithoutCrashing) {
    Straight(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 5.0, 2.0);
    Straight(Vec3f(0, 0, 0), Vec3f(0, 100, 0), 5.0, 2.0);
    const std::string good = Save();
    // The block starts right after the six characters of [EOF] and its newline. Its first int32 is
    // the edge count and the next one the kind of the first curve.
    const size_t block = good.find("[EOF]\n") + 6;
    const size_t tail = good.find("\n[HEATCOIL_LINE_PARAMETER]");
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // Takes 100 bytes out of the records but leaves counts and curves whole: 2 * 24085 - 100 =
    // 48070, the length named in the reason.
    std::string truncated = good.substr(0, tail - 100) + good.substr(tail);
    std::string manyRecords = good;
    // The record count is the four bytes just before the first of the two records.
    const size_t recordCount = tail - 2 * 24085 - 4;
    const int32_t huge = 1000000;
    std::memcpy(&manyRecords[recordCount], &huge, 4);
    std::string manyEdges = good;
    std::memcpy(&manyEdges[block], &huge, 4);
    std::string badKind = good;
    const int32_t kind = 77;
    std::memcpy(&badKind[block + 4], &kind, 4);
    // Ends the file inside the first pole: the edge count, kind, two counts, degree and periodic
    // byte use 21 of the 30 bytes.
    std::string cutShort = good.substr(0, block + 30);
    // Byte 944 is counted from the start of the file: 940 bytes of text and the 4-byte edge count.
    // Each line has 5 elements and 10 nodes, so the text is 2 + 10 + 20 + 2 + 2 + 1 = 37 lines,
    // the number expected below.
    const Case cases[] = {
        {"truncated", truncated, "2 records of 24085 bytes in 48070 bytes"},
        {"record count", manyRecords, "a record count that is not the edge count 2"},
        {"edge count", manyEdges, "no edge count that fits the block"},
        {"curve kind", badKind, "curve entry 1 of 2 (byte 944): an unknown curve kind"},
        {"cut short", cutShort,
         "curve entry 1 of 2 (byte 944): pole and knot counts that do not fit the block"}};
    for (const Case& c : cases) {
        Write(c.bytes);
        // Without this, a message left by the case before could pass for this one's.
        trellis::ClearReadFailure();
        Load();
        EXPECT_EQ(VolumeLineEdgeMap.Extent(), 0) << c.name;
        EXPECT_EQ(VolumeLineTable.GetSize(), 0) << c.name;
        EXPECT_EQ(trellis::LastReadFailure(),
                  std::string("the binary block after line 37: ") + c.reason)
            << c.name;
    }
    // A missing file changes nothing.
    Straight(Vec3f(0, 0, 0), Vec3f(100, 0, 0));
    // Calls the reader directly, since Load would clear the line that has to survive.
    gui.ReadBEA_ForVolumeLines(PathOf("none.bea"));
    EXPECT_EQ(VolumeLineTable.GetSize(), 1);
}

TEST_F(BeaFileTest, NumbersThatAreNotFiniteAreRefusedBeforeOpenCascadeSeesThem) {
    ParabolaAndSpline();
    const std::string good = Save();
    // Curve entries: edge count, then the parabola (kind, 12 frame values, focal length, first
    // and last parameter), then the B-spline (kind, counts, degree, periodic byte, 4 poles,
    // 2 knots, 2 multiplicities, first and last parameter).
    const size_t parabola = good.find("[EOF]\n") + 6 + 4;
    // Skips the parabola's kind and its 15 doubles: 12 for the frame, the focal length and two
    // parameters, 124 bytes in all.
    const size_t spline = parabola + 4 + 15 * 8;
    const size_t knot = spline + 4 + 12 + 1 + 4 * 24;
    // Record entries: the second record's start point, and its first section ring point.
    const size_t record = good.find("\n[HEATCOIL_LINE_PARAMETER]") - 24085;
    const double nan = std::nan(""), inf = HUGE_VAL;
    struct Case {
        const char* name;
        size_t at;
        double value;
        const char* reason;
    };
    // Positions count doubles after the kind: 12 is the focal length and 13 the first parameter.
    // Likewise knot + 8 is the second knot.
    const Case cases[] = {
        {"parabola first parameter", parabola + 4 + 13 * 8, nan, "curve entry 1 of 2 (byte"},
        {"parabola focal length", parabola + 4 + 12 * 8, inf, "curve entry 1 of 2 (byte"},
        {"parabola frame", parabola + 4 + 3 * 8, -inf, "curve entry 1 of 2 (byte"},
        {"spline knot", knot + 8, nan, "curve entry 2 of 2 (byte"},
        {"spline pole", spline + 4 + 12 + 1, inf, "curve entry 2 of 2 (byte"},
        {"record start point", record, nan, "record 2 of 2"},
        {"record ring point", record + 1044 + 16, inf, "record 2 of 2"}};
    for (const Case& c : cases) {
        std::string bytes = good;
        // Overwrites exactly eight bytes of a fresh copy, so length, counts and kinds stay valid
        // and the bad number is the sole reason to refuse.
        bytes.replace(c.at, sizeof c.value, reinterpret_cast<const char*>(&c.value),
                      sizeof c.value);
        Write(bytes);
        trellis::ClearReadFailure();
        Load();
        EXPECT_EQ(VolumeLineEdgeMap.Extent(), 0) << c.name;
        EXPECT_EQ(VolumeLineTable.GetSize(), 0) << c.name;
        const std::string why = trellis::LastReadFailure();
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
        EXPECT_NE(why.find("not finite"), std::string::npos) << c.name << ": " << why;
    }
    // The untouched bytes still load, which ties the refusals to the changed values and shows that
    // they do not hinder a later read.
    Write(good);
    Load();
    EXPECT_EQ(VolumeLineTable.GetSize(), 2);
}

TEST_F(BeaFileTest, AFolderIsRefusedAsSuch) {
    std::filesystem::create_directory(folder / "x.bea");
    trellis::ClearReadFailure();
    EXPECT_FALSE(COCCGeometry().ReadBEA_ForVolumeLines(PathOf("x.bea")));
    EXPECT_EQ(trellis::LastReadFailure(), "a folder, not a file");
}

TEST_F(BeaFileTest, AFileWithoutAHeaterSectionHasRecordsWithoutTheKind) {
    Straight(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 5.0, 2.0);
    std::string bytes = Save();
    const std::string heater = "[HEATER_LINES]\n0  0\n";
    bytes.erase(bytes.find(heater), heater.size());
    // Searched for after the heater section is gone, because that erasure moves everything behind
    // it forward.
    const size_t tail = bytes.find("\n[HEATCOIL_LINE_PARAMETER]");
    // Leaves a record of 24083 bytes. A reader that still expected 24085 would find the block two
    // bytes short and refuse it.
    bytes.erase(tail - 24085 + 1029, 2);  // the int16 kind after the cooler flag
    Write(bytes);
    Load();
    ASSERT_EQ(VolumeLineTable.GetSize(), 1);
    EXPECT_EQ(VolumeLineTable[0].DivideNum, 5);
    EXPECT_FALSE(VolumeLineTable[0].Cooler);
    EXPECT_EQ(VolumeLineTable[0].NeighbourEnds[1][99], -1);
    EXPECT_EQ(VolumeLineTable[0].EndPoint, Vec3f(100, 0, 0));
}

// A heating entry names its line by its two end points. Swapped ends that are 5e-6 off still
// match, while 2e-5 off does not, so the tolerance lies between those values.
TEST_F(BeaFileTest, HeatingLinesApplyOnlyWithinTheEndTolerance) {
    Straight(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 5.0, 2.0);
    std::vector<double> tube = {1.0, 2.0};
    gui.SetHeatCoilParameterToVolumeLines(0, 1, tube);
    const std::string good = Save();
    const std::string ends = "0.000000 0.000000 0.000000 100.000000 0.000000 0.000000\n";
    ASSERT_NE(good.find("[HEATCOIL_VOLUMELINE_PARAMETER]\n1\n" + ends), std::string::npos);
    struct Case {
        const char* replacement;
        int kind;
    };
    for (const Case& c : {Case{"100.000000 0.000000 0.000000 0.000005 0.000000 0.000000\n", 1},
                          Case{"0.000020 0.000000 0.000000 100.000000 0.000000 0.000000\n", 0}}) {
        std::string bytes = good;
        // The search cannot hit a node line, as those separate their numbers with two spaces.
        bytes.replace(bytes.find(ends), ends.size(), c.replacement);
        Write(bytes);
        Load();
        // An entry that matches no line is passed over; the line itself still loads, without
        // heating.
        ASSERT_EQ(VolumeLineTable.GetSize(), 1);
        EXPECT_EQ(VolumeLineTable[0].HeatingKind, c.kind) << c.replacement;
    }
}

TEST_F(BeaFileTest, AnUnwritableFileLeavesTheOldOne) {
    Write("old");
    Straight(Vec3f(0, 0, 0), Vec3f(100, 0, 0));
    // The folder named missing was never created, so the save has nowhere to write.
    gui.SaveBEA_ForVolumeLines(PathOf("missing/lines.bea"));
    std::ifstream in((folder / "lines.bea").string(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "old");
}

}  // namespace
