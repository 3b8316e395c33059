// The BEA volume-line file: exact bytes, a round trip through the reader, malformed files.
#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <TopoDS.hxx>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "ChannelFixture.h"

namespace {

using geoweave_test::VolumeLineTest;

const char kTail[] =
    "\n[HEATCOIL_LINE_PARAMETER]\n0\n[HEATCOIL_VOLUMELINE_PARAMETER]\n0\n[EOF_HEATCOIL]\n"
    "[BAFFLE_BUBBLER_LINE_PARAMETER]\n0\n[EOF_BAFFLE_BUBBLER]\n";

template <class T>
void Append(std::string& bytes, T value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

class BeaFileTest : public VolumeLineTest {
protected:
    std::string Save() {
        const CString path = PathOf("lines.bea");
        gui.SaveBEA_ForVolumeLines(path);
        std::ifstream in((folder / "lines.bea").string(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void Write(const std::string& bytes) {
        std::ofstream((folder / "lines.bea").string(), std::ios::binary) << bytes;
    }
    void Load() {
        gui.ClearVolumeLinesData(false);
        gui.ReadBEA_ForVolumeLines(PathOf("lines.bea"));
    }
};

TEST_F(BeaFileTest, AnEmptyModelWritesTheSectionHeadsAndZeroCounts) {
    std::string expected =
        "[RUNNER_LINES]\n0  0\n[COOLER_LINES]\n0  0\n[HEATER_LINES]\n0  0\n[EOF]\n";
    Append(expected, int32_t(0));
    Append(expected, int32_t(0));
    expected += kTail;
    EXPECT_EQ(Save(), expected);
}

TEST_F(BeaFileTest, OneRunnerGoldenBytes) {
    Straight(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 5.0, 0.0);
    VolumeLineTable[0].DivideNum = 2;
    const std::string bytes = Save();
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
    Append(curve, int32_t(2));
    Append(curve, int32_t(2));
    Append(curve, int32_t(1));
    Append(curve, uint8_t(0));
    for (double v : {0.0, 0.0, 0.0, 100.0, 0.0, 0.0, 0.0, 1.0}) Append(curve, v);
    Append(curve, int32_t(2));
    Append(curve, int32_t(2));
    Append(curve, 0.0);
    Append(curve, 1.0);
    Append(curve, int32_t(1));  // records
    ASSERT_EQ(bytes.compare(text.size(), curve.size(), curve), 0);
    const size_t record = text.size() + curve.size();
    ASSERT_EQ(bytes.size(), record + 24085 + std::strlen(kTail));
    EXPECT_EQ(bytes.substr(record + 24085), kTail);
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
    for (size_t p = 0; p < 720; ++p) EXPECT_EQ(at(1044 + 32 * p + 24, uint64_t(1)), 0u);
}

TEST_F(BeaFileTest, ElementSizesGrowAndABubblerWritesItsRatio) {
    gui.BuildStraightLine(0, 0, 0, 100, 0, 0, 4, 0, 0, 6, 0, 0, 2.0, false, 0, 0.0, true, 0, 0, 0,
                          Vec3f(), 0, CString(), ChannelDraftPara());
    gui.BuildStraightLine(0, 0, 0, 0, 0, 50, 4, 2, 0, 4, 2, 0, 1.0, true, 8, 0.0, false, 0, 1.5,
                          2.5, Vec3f(0, 0, 1), 0, CString(), ChannelDraftPara());
    const std::string bytes = Save();
    EXPECT_NE(bytes.find("[RUNNER_LINES]\n2  4\n0 1 0.800000 1.000000 0 0 1\n"
                         "2 3 1.000000 1.200000 0 0 1\n"),
              std::string::npos);
    EXPECT_NE(bytes.find("[COOLER_LINES]\n1  2\n0 1 0.800000 0.800000 0.500000 0 22\n"),
              std::string::npos);
    EXPECT_NE(bytes.find("[BAFFLE_BUBBLER_LINE_PARAMETER]\n1\n0.000000 0.000000 0.000000 "
                         "0.000000 0.000000 50.000000 1.500000 2.500000 -1 0.000000 0.000000 "
                         "1.000000\n"),
              std::string::npos);
}

TEST_F(BeaFileTest, SaveClearAndLoadRestoreRecordsEdgesAndValues) {
    Straight(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 5.0, 2.0);
    gui.BuildArcToTrimmedCurve(0, 0, 0, 0, 0, 1, 10, 10, 0, 0, 0, 10, 0, 3, 0, 0, 4, 0, 0, 1.0,
                               true, 6, 0, nullptr, false, 0, 0, 0, Vec3f(), 0, CString());
    gui.BuildEllipse(0, 0, 50, 20, 0, 50, 0, 10, 50, 20, 0, 50, 0, 10, 50, 0, 2, 2, 2, 2, 2, 2, 1.0,
                     true, 6, 0, false, 3, 0, 0, Vec3f(), 0, CString());
    gui.BuildParabola(0, 0, 90, 5, 0, 90, 5, 10, 90, 5, -10, 90, 1, 1, 1, 1, 1, 1, 0.0, false, 3,
                      7.5, false, 0, 0, 0, Vec3f(), 0, CString());
    double poles[] = {0, 0, 0, 10, 5, 0, 20, -5, 0, 30, 0, 0};
    double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
    gui.BuildBSpline(poles, knots, 4, 8, 3, 0, 0, 1, 1, 1, 1, 1, 1, 0.0, false, 0, 0, false, 0, 0,
                     0, Vec3f(), 0, CString());
    gui.BuildStraightLine(0, 50, 0, 0, 50, 40, 4, 2, 0, 4, 2, 0, 1.0, true, 7, 0.0, false, 0, 1.5,
                          2.5, Vec3f(), 0, CString(), ChannelDraftPara());
    std::vector<double> coil = {0, 0, 0, 10, 0, 3, 4, 5, 6, 0, 0, 0};
    std::vector<int> first = {0};
    gui.ModifyHeatCoilParameterToVolumeLines(first, 2, coil);
    VolumeLineTable[0].HeatFit = false;  // as a coil too long for its line would leave it
    ASSERT_EQ(VolumeLineTable.GetSize(), 6);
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
    EXPECT_EQ(VolumeLineTable[5].BaffleBubblerValue1, 1.5);
    EXPECT_EQ(VolumeLineTable[5].BaffleBubblerValue2, 2.5);
}

TEST_F(BeaFileTest, MalformedBlocksLeaveAnEmptyMapWithoutCrashing) {
    Straight(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 5.0, 2.0);
    Straight(Vec3f(0, 0, 0), Vec3f(0, 100, 0), 5.0, 2.0);
    const std::string good = Save();
    const size_t block = good.find("[EOF]\n") + 6;
    const size_t tail = good.find("\n[HEATCOIL_LINE_PARAMETER]");
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string truncated = good.substr(0, tail - 100) + good.substr(tail);
    std::string manyRecords = good;
    const size_t recordCount = tail - 2 * 24085 - 4;
    const int32_t huge = 1000000;
    std::memcpy(&manyRecords[recordCount], &huge, 4);
    std::string manyEdges = good;
    std::memcpy(&manyEdges[block], &huge, 4);
    std::string badKind = good;
    const int32_t kind = 77;
    std::memcpy(&badKind[block + 4], &kind, 4);
    std::string cutShort = good.substr(0, block + 30);
    const Case cases[] = {{"truncated", truncated},
                          {"record count", manyRecords},
                          {"edge count", manyEdges},
                          {"curve kind", badKind},
                          {"cut short", cutShort}};
    for (const Case& c : cases) {
        Write(c.bytes);
        Load();
        EXPECT_EQ(VolumeLineEdgeMap.Extent(), 0) << c.name;
        EXPECT_EQ(VolumeLineTable.GetSize(), 0) << c.name;
    }
    // A missing file changes nothing.
    Straight(Vec3f(0, 0, 0), Vec3f(100, 0, 0));
    gui.ReadBEA_ForVolumeLines(PathOf("none.bea"));
    EXPECT_EQ(VolumeLineTable.GetSize(), 1);
}

TEST_F(BeaFileTest, AFileWithoutAHeaterSectionHasRecordsWithoutTheKind) {
    Straight(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 5.0, 2.0);
    std::string bytes = Save();
    const std::string heater = "[HEATER_LINES]\n0  0\n";
    bytes.erase(bytes.find(heater), heater.size());
    const size_t tail = bytes.find("\n[HEATCOIL_LINE_PARAMETER]");
    bytes.erase(tail - 24085 + 1029, 2);  // the int16 kind after the cooler flag
    Write(bytes);
    Load();
    ASSERT_EQ(VolumeLineTable.GetSize(), 1);
    EXPECT_EQ(VolumeLineTable[0].DivideNum, 5);
    EXPECT_FALSE(VolumeLineTable[0].Cooler);
    EXPECT_EQ(VolumeLineTable[0].NeighbourEnds[1][99], -1);
    EXPECT_EQ(VolumeLineTable[0].EndPoint, Vec3f(100, 0, 0));
}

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
        bytes.replace(bytes.find(ends), ends.size(), c.replacement);
        Write(bytes);
        Load();
        ASSERT_EQ(VolumeLineTable.GetSize(), 1);
        EXPECT_EQ(VolumeLineTable[0].HeatingKind, c.kind) << c.replacement;
    }
}

TEST_F(BeaFileTest, AnUnwritableFileLeavesTheOldOne) {
    Write("old");
    Straight(Vec3f(0, 0, 0), Vec3f(100, 0, 0));
    gui.SaveBEA_ForVolumeLines(PathOf("missing/lines.bea"));
    std::ifstream in((folder / "lines.bea").string(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "old");
}

}  // namespace
