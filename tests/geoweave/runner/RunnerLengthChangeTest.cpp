// The runner length change: which line end moves, where it goes, and what is left alone.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRep_Tool.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Curve.hxx>
#include <TopoDS.hxx>
#include <cmath>
#include <gp.hxx>
#include <string>
#include <vector>

#include "../../common/HostViewScope.h"
#include "../channels/ChannelFixture.h"
#include "../facade/ModelFixture.h"
#include "runner/internal/RunnerLengthChange.h"

namespace geoweave_test {
namespace {

// The edges, their records and the picked end are shared by the whole program, so they are reset
// both before and after each test; otherwise lines left by one test could match the picked point
// of the next.
class RunnerLengthTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        ResetModel();
        ResetVolumeLines();
        PickedLineEnd = kUnpickedLineEnd;
    }

    /// Appends edge `edge` with a record from a to b whose middle is `middle` (not the chord's,
    /// so that a rewrite shows) and whose section sizes are 3.
    static void AddLine(const TopoDS_Shape& edge, Vec3f a, Vec3f b, Vec3f middle, int type = 0) {
        // Edge and record are paired by position only: the map counts from 1 and the table from 0,
        // so edge i belongs to record i - 1. Both must be appended together.
        VolumeLineEdgeMap.Add(edge);
        VolumeLines record;
        record.StartPoint = a;
        record.EndPoint = b;
        record.MiddlePoint = middle;
        record.SectionSize[0] = record.SectionSize[1] = 3.0;
        record.LineType = type;
        PropertyVolumeLineTable.Add(record);
    }
    // The middle (-1, -1, -1) lies on none of the lines used here. Finding it later shows that the
    // record was not rewritten.
    static void AddStraight(Vec3f a, Vec3f b) {
        AddLine(BRepBuilderAPI_MakeEdge(gp_Pnt(a.x, a.y, a.z), gp_Pnt(b.x, b.y, b.z)).Edge(), a, b,
                Vec3f(-1, -1, -1));
    }
    /// The curve ends of edge i as stored (first, last parameter).
    static std::pair<Vec3f, Vec3f> CurveEnds(int i) {
        double f = 0, l = 0;
        // The ends come in parameter order, whatever the orientation of the edge, so they show the
        // direction in which the curve was built.
        const Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(VolumeLineEdgeMap(i)), f, l);
        const gp_Pnt a = c->Value(f), b = c->Value(l);
        return {Vec3f(a.X(), a.Y(), a.Z()), Vec3f(b.X(), b.Y(), b.Z())};
    }
    int LogLines(const std::string& text) const {
        int n = 0;
        for (const CRecordingView::Message& m : host.view.Messages())
            if (m.text.ToUtf8().find(text) != std::string::npos) ++n;
        return n;
    }

    // Members are destroyed in reverse order, so the recording view outlives gui and is still
    // there while gui's destructor runs.
    HostViewScope host;
    IGES_GUI gui;  ///< kept for the test: its destruction empties the volume lines
};

void ExpectPoint(const Vec3f& p, const Vec3f& q, const char* what) {
    EXPECT_NEAR(p.x, q.x, 1e-9) << what;
    EXPECT_NEAR(p.y, q.y, 1e-9) << what;
    EXPECT_NEAR(p.z, q.z, 1e-9) << what;
}

// The picked end moves to picked + (picked - other) * ratio. With the end 10 picked, the other end
// 0 and ratio 0.5 that is 10 + 5 = 15, and the moved end is then stored as the start. A ratio of
// -1 lands exactly on the other end, and below -1 the end passes it.
TEST_F(RunnerLengthTest, PickedEndMovesAlongTheChordAndBecomesTheStart) {
    const Vec3f o(0, 0, 0), x(10, 0, 0);
    struct Case {
        const char* name;
        Vec3f picked;
        double ratio;
        bool changes;
        Vec3f start, end, middle;  // expected when it changes
    } cases[] = {
        {"start, lengthened by half", o, 0.5, true, {-5, 0, 0}, x, {2.5, 0, 0}},
        {"end, lengthened by half: ends exchanged", x, 0.5, true, {15, 0, 0}, o, {7.5, 0, 0}},
        {"start, -1.5 moves it past the other end", o, -1.5, true, {15, 0, 0}, x, {12.5, 0, 0}},
        {"start, shortened by half", o, -0.5, true, {5, 0, 0}, x, {7.5, 0, 0}},
        {"ratio -1 would join the ends", o, -1.0, false, {}, {}, {}},
        {"1e-12 off in one coordinate", {0, 1e-12, 0}, 0.5, false, {}, {}, {}},
        {"nothing picked yet", kUnpickedLineEnd, 0.5, false, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        host.view.Clear();
        AddStraight(o, x);
        // IsSame compares the underlying shape and its placement, so an edge rebuilt with equal
        // coordinates would still count as changed.
        const TopoDS_Shape before = VolumeLineEdgeMap(1);
        PickedLineEnd = c.picked;

        COCCGeometry().ChangeRunnerLength(c.ratio);

        const VolumeLines& r = PropertyVolumeLineTable[0];
        ASSERT_EQ(VolumeLineEdgeMap.Extent(), 1);
        // Nothing may change by halves: the edge, the record with its marker middle and the picked
        // point must all be as before. The 1e-12 case shows that the picked point is matched
        // exactly, without a tolerance.
        if (!c.changes) {
            EXPECT_TRUE(VolumeLineEdgeMap(1).IsSame(before));
            ExpectPoint(r.StartPoint, o, "start");
            ExpectPoint(r.EndPoint, x, "end");
            ExpectPoint(r.MiddlePoint, Vec3f(-1, -1, -1), "middle");
            EXPECT_EQ(PickedLineEnd.x, c.picked.x);
            EXPECT_EQ(PickedLineEnd.y, c.picked.y);
            continue;
        }
        ExpectPoint(r.StartPoint, c.start, "record start");
        ExpectPoint(r.EndPoint, c.end, "record end");
        ExpectPoint(r.MiddlePoint, c.middle, "record middle");
        ExpectPoint(CurveEnds(1).first, c.start, "edge start");
        ExpectPoint(CurveEnds(1).second, c.end, "edge end");
        ExpectPoint(PickedLineEnd, c.start, "picked end follows");
        EXPECT_EQ(r.SectionSize[0], 3.0) << "other fields kept";
    }
    // Only a ratio of -1 speaks of refusing.
    EXPECT_EQ(LogLines("left as it is"), 0);
    // A ratio of -1 on a line that does match is refused with exactly one message.
    Reset();
    AddStraight(o, x);
    PickedLineEnd = o;
    COCCGeometry().ChangeRunnerLength(-1.0);
    EXPECT_EQ(LogLines("left as it is"), 1);
}

// The first call moves the start from 0 to -5. The second works on the new length of 15 and moves
// it by another 7.5 to -12.5. It finds the line only because the picked point followed the first
// move.
TEST_F(RunnerLengthTest, RepeatedCallsKeepWorkingOnTheSameEnd) {
    AddStraight(Vec3f(0, 0, 0), Vec3f(10, 0, 0));
    PickedLineEnd = Vec3f(0, 0, 0);
    gui.ChangeRunnerLength(0.5);
    gui.ChangeRunnerLength(0.5);
    ExpectPoint(PropertyVolumeLineTable[0].StartPoint, Vec3f(-12.5, 0, 0), "second start");
    ExpectPoint(CurveEnds(1).first, Vec3f(-12.5, 0, 0), "second edge start");
    ExpectPoint(PickedLineEnd, Vec3f(-12.5, 0, 0), "picked");
}

TEST_F(RunnerLengthTest, OnlyTheFirstLineAtTheEndMovesUnlessTheRatioIsZero) {
    // A straight line ending at p and a half circle starting there (its first point is p bit
    // for bit: centre (15, 0, 0), x direction -x).
    const Vec3f p(10, 0, 0);
    // The two calls below need the same start, and the first one changes it, so the pair is built
    // again each time.
    const auto twoLines = [&] {
        Reset();
        AddStraight(Vec3f(0, 0, 0), p);
        const Handle(Geom_Circle) circle =
            new Geom_Circle(gp_Ax2(gp_Pnt(15, 0, 0), gp::DZ(), -gp::DX()), 5.0);
        // The circle's x direction is -x, so parameter 0 lies at (10, 0, 0) and pi at (20, 0, 0).
        // The arc passes through (15, -5, 0), the middle stored in its record.
        AddLine(BRepBuilderAPI_MakeEdge(circle, 0.0, M_PI).Edge(), p, Vec3f(20, 0, 0),
                Vec3f(15, -5, 0), 2);
        PickedLineEnd = p;
    };
    twoLines();
    const TopoDS_Shape arcEdge = VolumeLineEdgeMap(2);
    // The straight line comes first and takes the picked point along to (15, 0, 0). When the arc's
    // turn comes, its start at (10, 0, 0) no longer equals it.
    COCCGeometry().ChangeRunnerLength(0.5);
    ExpectPoint(PropertyVolumeLineTable[0].StartPoint, Vec3f(15, 0, 0), "first line moved");
    EXPECT_TRUE(VolumeLineEdgeMap(2).IsSame(arcEdge)) << "the second line no longer matches";

    // Ratio 0: every line at the point is rebuilt straight from it; the point stays.
    twoLines();
    // A zero ratio doesn't leave the lines alone. The point doesn't move, so it goes on matching
    // after the first line, and both lines are rebuilt with p as their start.
    COCCGeometry().ChangeRunnerLength(0.0);
    ExpectPoint(PickedLineEnd, p, "picked end stays");
    ExpectPoint(PropertyVolumeLineTable[0].StartPoint, p, "first line starts at p");
    ExpectPoint(PropertyVolumeLineTable[0].EndPoint, Vec3f(0, 0, 0), "and runs back");
    const VolumeLines& r = PropertyVolumeLineTable[1];
    ExpectPoint(r.StartPoint, p, "arc start");
    ExpectPoint(r.EndPoint, Vec3f(20, 0, 0), "arc end");
    ExpectPoint(r.MiddlePoint, Vec3f(15, 0, 0), "chord middle, not the arc's");
    EXPECT_EQ(r.LineType, 2) << "the line type is kept";
    double f = 0, l = 0;
    // The new edge must be a straight line although the record still has type 2: the type is
    // carried over, not derived from the new geometry.
    EXPECT_EQ(
        GeomAdaptor_Curve(BRep_Tool::Curve(TopoDS::Edge(VolumeLineEdgeMap(2)), f, l)).GetType(),
        GeomAbs_Line);
}

TEST_F(RunnerLengthTest, ASecondLineEndingAtThePointIsLeftAlone) {
    // Two lines ending at p, the second's last point p bit for bit: the first line's moved end
    // becomes the picked point, which the second line's end no longer equals.
    const Vec3f p(10, 0, 0);
    // The order of adding matters, because lines are handled in map order and the first match
    // moves the picked point.
    AddStraight(Vec3f(0, 0, 0), p);
    AddStraight(Vec3f(10, 10, 0), p);
    const TopoDS_Shape second = VolumeLineEdgeMap(2);
    PickedLineEnd = p;
    COCCGeometry().ChangeRunnerLength(0.5);
    ExpectPoint(PropertyVolumeLineTable[0].StartPoint, Vec3f(15, 0, 0), "first line moved");
    ExpectPoint(PickedLineEnd, Vec3f(15, 0, 0), "picked follows it");
    EXPECT_TRUE(VolumeLineEdgeMap(2).IsSame(second));
    ExpectPoint(PropertyVolumeLineTable[1].EndPoint, p, "second line's end");
    ExpectPoint(PropertyVolumeLineTable[1].MiddlePoint, Vec3f(-1, -1, -1), "record untouched");
}

TEST_F(RunnerLengthTest, EdgesWithoutRecordsAndKernelFailuresChangeNothing) {
    {
        SCOPED_TRACE("an edge past the records");
        AddStraight(Vec3f(0, 0, 0), Vec3f(10, 0, 0));
        // This edge has no record, since only the map is extended. Its start is then picked, so it
        // matches by geometry and is left alone only for want of a record.
        VolumeLineEdgeMap.Add(BRepBuilderAPI_MakeEdge(gp_Pnt(50, 0, 0), gp_Pnt(60, 0, 0)).Edge());
        const TopoDS_Shape loose = VolumeLineEdgeMap(2);
        PickedLineEnd = Vec3f(50, 0, 0);
        COCCGeometry().ChangeRunnerLength(0.5);
        EXPECT_TRUE(VolumeLineEdgeMap(2).IsSame(loose));
        EXPECT_EQ(PropertyVolumeLineTable.GetSize(), 1);
        ExpectPoint(PickedLineEnd, Vec3f(50, 0, 0), "picked");
    }
    {
        SCOPED_TRACE("a matching line, then an entry that is not an edge");
        Reset();
        AddStraight(Vec3f(0, 0, 0), Vec3f(10, 0, 0));
        // A vertex in the edge map makes the conversion to an edge fail. It stands second, so the
        // failure comes after the first line has already been matched.
        AddLine(BRepBuilderAPI_MakeVertex(gp_Pnt(30, 0, 0)).Vertex(), Vec3f(30, 0, 0),
                Vec3f(30, 0, 0), Vec3f(30, 0, 0));
        const TopoDS_Shape first = VolumeLineEdgeMap(1);
        PickedLineEnd = Vec3f(0, 0, 0);
        host.view.Clear();
        gui.ChangeRunnerLength(0.5);
        // The first line was due to change, yet nothing of it may show. New edges, records and the
        // picked point must therefore be stored only once the whole pass has succeeded.
        EXPECT_TRUE(VolumeLineEdgeMap(1).IsSame(first));
        ExpectPoint(PropertyVolumeLineTable[0].StartPoint, Vec3f(0, 0, 0), "record");
        ExpectPoint(PropertyVolumeLineTable[0].MiddlePoint, Vec3f(-1, -1, -1), "middle");
        ExpectPoint(PickedLineEnd, Vec3f(0, 0, 0), "picked");
        // The failure must not leave the gui call as an exception; it ends in a single log line.
        EXPECT_EQ(LogLines("Runner length change stopped"), 1);
    }
    {
        SCOPED_TRACE("a ratio that is not a number");
        Reset();
        AddStraight(Vec3f(0, 0, 0), Vec3f(10, 0, 0));
        const TopoDS_Shape first = VolumeLineEdgeMap(1);
        PickedLineEnd = Vec3f(0, 0, 0);
        host.view.Clear();
        // NaN compares unequal to everything, so a test for -1 would not stop it, and the moved
        // end would get NaN coordinates. It needs a check of its own, which logs once and changes
        // nothing.
        COCCGeometry().ChangeRunnerLength(std::nan(""));
        EXPECT_EQ(LogLines("not a finite number"), 1);
        EXPECT_TRUE(VolumeLineEdgeMap(1).IsSame(first));
        ExpectPoint(PickedLineEnd, Vec3f(0, 0, 0), "picked");
    }
}

}  // namespace
}  // namespace geoweave_test
