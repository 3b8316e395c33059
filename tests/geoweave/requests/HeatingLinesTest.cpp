// Heating-line end trimming: end classes and clearances, lead fitting, the split into plain
// and heated pieces, and the table put back when the trimming fails.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Pnt.hxx>

#include "../../common/HostViewScope.h"
#include "../../common/SurfaceFixtures.h"
#include "../channels/ChannelFixture.h"
#include "../heater/HeaterFixture.h"

namespace {

using geoweave_test::VolumeLineTest;

// A tube list: three diameters, then the direction entries (unused by the trimming).
const std::vector<double> kTube{0.5, 1.0, 1.5, 0, 0, 1};

// A coil list of kind 2: d0, d1, d2, extra length 1.0, winding 1; leads (2.0 x 3), (1.0 x 2)
// needing 9.0; direction +z.
const std::vector<double> kCoil{1, 2, 0.5, 1.0, 1.0, 2.0, 1.0, 3, 2, 0, 0, 1};

class HeatingLinesTest : public VolumeLineTest {
public:
    void SetUp() override {
        VolumeLineTest::SetUp();
        objects.Add(plate.get());
    }

    // A straight line of radius r through the builder, with a heating element when kind > 0.
    void Line(Vec3f a, Vec3f b, double r, int kind = 0, std::vector<double> dims = {}) {
        worker.BuildStraightLine(a.x, a.y, a.z, b.x, b.y, b.z, r, r, r, r, r, r, 3.0, false, 0, 0.0,
                                 false, 0, 0.0, 0.0, Vec3f(), 0, CString(), ChannelDraftPara());
        if (kind > 0) worker.SetHeatCoilParameterToVolumeLines(-1, kind, dims);
    }

    // A record and a new edge appended directly, for tables the builders would not make.
    void AppendRecord(const VolumeLines& line) {
        VolumeLineTable.Add(line);
        VolumeLineEdgeMap.Add(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, VolumeLineTable.GetSize()),
                                                      gp_Pnt(1, 0, VolumeLineTable.GetSize()))
                                  .Edge());
    }

    bool Prepare() {
        TopTools_IndexedMapOfShape copy = VolumeLineEdgeMap;
        return worker.PrepareHeatingLines(objects, copy);
    }

    static void ExpectLine(int i, Vec3f a, Vec3f b, int kind) {
        SCOPED_TRACE("line " + std::to_string(i));
        const VolumeLines& line = VolumeLineTable[i];
        EXPECT_NEAR(line.StartPoint.distance(a), 0.0, 1e-9);
        EXPECT_NEAR(line.EndPoint.distance(b), 0.0, 1e-9);
        EXPECT_EQ(line.HeatingKind, kind);
    }

    // The part: a square plate in z = 0, 100 wide, centred on the origin.
    fixtures::SurfacePtr plate = fixtures::MakeSurface(
        {{-50, -50, 0}, {50, -50, 0}, {50, 50, 0}, {-50, 50, 0}}, {{0, 1, 2}, {0, 2, 3}});
    CArray<CSurfaceData*> objects;
    COCCGeometry worker;
    HostViewScope host;
};

TEST_F(HeatingLinesTest, TubeStartingOnThePartGetsAPlainStartPiece) {
    Line(Vec3f(0, 0, 0), Vec3f(0, 0, 10), 1.0, 1, kTube);
    VolumeLineTable[0].DivideNum = 3;
    ASSERT_TRUE(Prepare());
    ASSERT_EQ(VolumeLineTable.GetSize(), 2);
    ASSERT_EQ(VolumeLineEdgeMap.Extent(), 2);
    ExpectLine(0, Vec3f(0, 0, 0), Vec3f(0, 0, 2.5), 0);
    ExpectLine(1, Vec3f(0, 0, 2.5), Vec3f(0, 0, 10), 1);
    EXPECT_TRUE(VolumeLineTable[0].HeatDims.empty());
    EXPECT_EQ(VolumeLineTable[1].HeatDims, kTube);
    // The pieces keep the line's section and divide number; the heated one is one segment.
    EXPECT_EQ(VolumeLineTable[0].SectionSize[1], 1.0);
    EXPECT_EQ(VolumeLineTable[0].DivideNum, 3);
    EXPECT_EQ(VolumeLineTable[1].DivideNum, 1);
}

// A free end counts as on the part (class 1, a plain piece of 2.5 r) up to half its radius
// from the plate, and as free (class 0, heated to the end) beyond it.
TEST_F(HeatingLinesTest, FreeEndWithinHalfItsRadiusOfThePartIsOnIt) {
    struct Case {
        double gap;
        bool onPart;
    };
    for (const Case& c : {Case{0.45, true}, Case{0.55, false}}) {
        SCOPED_TRACE(c.gap);
        geoweave_test::ResetVolumeLines();
        Line(Vec3f(0, 0, c.gap), Vec3f(0, 0, 10), 1.0, 1, kTube);
        ASSERT_TRUE(Prepare());
        if (c.onPart) {
            ASSERT_EQ(VolumeLineTable.GetSize(), 2);
            ExpectLine(0, Vec3f(0, 0, c.gap), Vec3f(0, 0, c.gap + 2.5), 0);
            ExpectLine(1, Vec3f(0, 0, c.gap + 2.5), Vec3f(0, 0, 10), 1);
        } else {
            ASSERT_EQ(VolumeLineTable.GetSize(), 1);
            ExpectLine(0, Vec3f(0, 0, c.gap), Vec3f(0, 0, 10), 1);
        }
    }
}

// A tube from z = 20 to 30 of radius 1 (its start free, far from the plate) whose end meets
// another line: the heated piece ends `clearance` before it.
TEST_F(HeatingLinesTest, EndClassesSetTheClearanceAtAJoint) {
    struct Case {
        const char* name;
        Vec3f farEnd;  // the other line runs from the tube's end to here
        double radius;
        int otherKind;
        double clearance;
    };
    const Case cases[] = {
        {"bend, same radius", Vec3f(10, 0, 30), 1.0, 0, 3.0},
        {"bend, larger radius", Vec3f(10, 0, 30), 1.5, 0, 4.5},
        {"straight, same radius, plain line", Vec3f(0, 0, 40), 1.0, 0, 0.0},
        {"straight, larger radius", Vec3f(0, 0, 40), 2.0, 0, 5.0},
        {"straight into a tube of other diameters", Vec3f(0, 0, 40), 1.0, 1, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        geoweave_test::ResetVolumeLines();
        Line(Vec3f(0, 0, 20), Vec3f(0, 0, 30), 1.0, 1, kTube);
        Line(Vec3f(0, 0, 30), c.farEnd, c.radius, c.otherKind, {0.6, 1.0, 1.5, 0, 0, 1});
        ASSERT_TRUE(Prepare());
        // The heated piece is the first heating line left with a start at z = 20.
        int heated = -1;
        for (int i = 0; i < VolumeLineTable.GetSize(); ++i)
            if (VolumeLineTable[i].HeatingKind == 1 && VolumeLineTable[i].StartPoint.z == 20.0)
                heated = i;
        ASSERT_GE(heated, 0);
        EXPECT_NEAR(VolumeLineTable[heated].EndPoint.z, 30.0 - c.clearance, 1e-9);
        // Split lines: the tube, and the other line when it is a heating line too.
        EXPECT_EQ(VolumeLineTable.GetSize(), c.clearance == 0.0 ? 2 : c.otherKind ? 4 : 3);
    }
}

TEST_F(HeatingLinesTest, CollinearLikeCoilsFormAChainWithAPlainJoint) {
    // Equal radii, and radii that differ: the chain keeps the joint plain either way.
    for (double second : {1.0, 1.2}) {
        SCOPED_TRACE(second);
        geoweave_test::ResetVolumeLines();
        Line(Vec3f(0, 0, 20), Vec3f(0, 0, 30), 1.0, 2, kCoil);
        Line(Vec3f(0, 0, 30), Vec3f(0, 0, 40), second, 2, kCoil);
        ASSERT_TRUE(Prepare());
        ASSERT_EQ(VolumeLineTable.GetSize(), 2);
        ExpectLine(0, Vec3f(0, 0, 20), Vec3f(0, 0, 30), 2);
        ExpectLine(1, Vec3f(0, 0, 30), Vec3f(0, 0, 40), 2);
    }
}

TEST_F(HeatingLinesTest, OverlappingLinesEndTheChainWalk) {
    Line(Vec3f(0, 0, 20), Vec3f(0, 0, 30), 1.0, 2, kCoil);
    AppendRecord(VolumeLineTable[0]);
    ASSERT_TRUE(Prepare());
    EXPECT_EQ(VolumeLineTable.GetSize(), 2);
}

TEST_F(HeatingLinesTest, TubeTooShortForItsClearancesLosesItsHeating) {
    // Start on the plate: clearance 2.5 * 0.06 = 0.15 of a 0.2 line leaves 0.05 < 0.1.
    Line(Vec3f(0, 0, 0), Vec3f(0, 0, 0.2), 0.06, 1, kTube);
    ASSERT_TRUE(Prepare());
    ASSERT_EQ(VolumeLineTable.GetSize(), 1);
    ExpectLine(0, Vec3f(0, 0, 0), Vec3f(0, 0, 0.2), 0);
    EXPECT_TRUE(VolumeLineTable[0].HeatFit);
    EXPECT_TRUE(VolumeLineTable[0].HeatDims.empty());
}

TEST_F(HeatingLinesTest, CoilLeadsAreShortenedToTheHeatedLength) {
    // On a line of 10 starting on the plate, 7.5 is left: 9.0 -> 8.0 (last lead) -> 6.0
    // (first lead). Stored against the line, the same leads are read backwards.
    const std::vector<double> expected{1, 2, 0.5, 1.0, 1.0, 2.0, 1.0, 2, 1, 0, 0, 1};
    const std::vector<double> reversed{1, 2, 0.5, 1.0, 1.0, 1.0, 2.0, 2, 3, 0, 0, -1};
    for (const auto* dims : {&kCoil, &reversed}) {
        geoweave_test::ResetVolumeLines();
        Line(Vec3f(0, 0, 0), Vec3f(0, 0, 10), 1.0, 2, *dims);
        VolumeLineTable[0].HeatDims = *dims;  // keep the stored direction as given
        ASSERT_TRUE(Prepare());
        ASSERT_EQ(VolumeLineTable.GetSize(), 2);
        ExpectLine(1, Vec3f(0, 0, 2.5), Vec3f(0, 0, 10), 2);
        EXPECT_EQ(VolumeLineTable[1].HeatDims, expected);
        EXPECT_TRUE(VolumeLineTable[1].HeatFit);
    }
}

TEST_F(HeatingLinesTest, NothingToPrepareChangesNothing) {
    // A coil that does not fit its line has HeatFit cleared: no line qualifies.
    Line(Vec3f(0, 0, 0), Vec3f(0, 0, 8), 1.0, 2, kCoil);
    ASSERT_FALSE(VolumeLineTable[0].HeatFit);
    const std::vector<double> before = VolumeLineTable[0].HeatDims;
    EXPECT_TRUE(Prepare());
    ASSERT_EQ(VolumeLineTable.GetSize(), 1);
    EXPECT_EQ(VolumeLineTable[0].HeatDims, before);
    EXPECT_EQ(VolumeLineTable[0].HeatingKind, 2);
}

TEST_F(HeatingLinesTest, RefusedOrFailedTrimmingPutsTheTableBack) {
    struct Case {
        const char* name;
        void (*spoil)(HeatingLinesTest&);
        const char* log;
    };
    const Case cases[] = {
        {"zero-length line",
         [](HeatingLinesTest& t) {
             VolumeLines point = VolumeLineTable[0];
             point.StartPoint = point.EndPoint = Vec3f(5, 5, 5);
             point.HeatingKind = 0;
             t.AppendRecord(point);
         },
         "line 1 has zero length"},
        {"short heating list", [](HeatingLinesTest&) { VolumeLineTable[0].HeatDims.resize(2); },
         "line 0 has 2 heating entries"},
        {"edge map out of step (class-library error inside)",
         [](HeatingLinesTest&) {
             VolumeLines plain = VolumeLineTable[0];
             plain.StartPoint = Vec3f(30, 0, 0);
             plain.EndPoint = Vec3f(40, 0, 0);
             VolumeLineTable.Add(plain);
         },
         "stopped by"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        geoweave_test::ResetVolumeLines();
        host.view.Clear();
        Line(Vec3f(0, 0, 0), Vec3f(0, 0, 10), 1.0, 1, kTube);
        c.spoil(*this);
        const int lines = VolumeLineTable.GetSize();
        const int edges = VolumeLineEdgeMap.Extent();
        TopTools_IndexedMapOfShape copy = VolumeLineEdgeMap;
        EXPECT_FALSE(worker.PrepareHeatingLines(objects, copy));
        EXPECT_EQ(VolumeLineTable.GetSize(), lines);
        EXPECT_EQ(VolumeLineEdgeMap.Extent(), edges);
        EXPECT_EQ(copy.Extent(), 0);
        ExpectLine(0, Vec3f(0, 0, 0), Vec3f(0, 0, 10), 1);
        const std::vector<std::string> log = heaterfix::LogLines(host.view);
        ASSERT_FALSE(log.empty());
        EXPECT_NE(log.back().find(c.log), std::string::npos) << log.back();
    }
}

TEST_F(HeatingLinesTest, MergingIsRefused) {
    Line(Vec3f(0, 0, 0), Vec3f(0, 0, 10), 1.0, 1, kTube);
    EXPECT_FALSE(worker.TrimHeatingLineEnds(objects, true));
    ASSERT_EQ(VolumeLineTable.GetSize(), 1);
    EXPECT_EQ(VolumeLineTable[0].HeatingKind, 1);
}

}  // namespace
