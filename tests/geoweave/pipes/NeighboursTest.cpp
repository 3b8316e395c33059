// End neighbours, set-backs of joints and junctions, and the collapse of short straight lines.
#include <BRep_Tool.hxx>
#include <Standard_Failure.hxx>

#include "PipeBodyFixture.h"
#include "common/HostViewScope.h"
#include "network/internal/NetworkGeometry.h"
#include "pipes/internal/BendSections.h"
#include "pipes/internal/SetBackShortfall.h"

namespace geoweave_test {
namespace {

Vec3f Towards(double degrees, double length = 100.0) {
    return Vec3f(length * std::cos(degrees * kPi / 180.0), length * std::sin(degrees * kPi / 180.0),
                 0);
}

double SetBackOf(int line, int side) {
    const VolumeLines& rec = VolumeLineTable[line];
    return (side == 0 ? rec.StartPoint : rec.EndPoint).distance(rec.TrimPoints[side]);
}

TEST_F(PipeBodyTest, TwoLineJointsAreSetBackUnlessNearlyStraightOrFolded) {
    struct Case {
        double degrees;  // between the two lines' inward directions
        bool setBack;
        double first = 5.0, second = 4.0;  // sizes; the larger one sets the bend either way
    };
    for (const Case& c : {Case{90, true}, Case{179, false}, Case{1, false}, Case{177, true},
                          Case{90, true, 4.0, 5.0}}) {
        Reset();
        Line(Vec3f(100, 0, 0), Vec3f(), c.first);  // its end at the joint
        Line(Vec3f(), Towards(c.degrees), c.second);
        EXPECT_FALSE(tool.FindVolumeLineNeighbours()) << c.degrees;
        const VolumeLines &a = VolumeLineTable[0], &b = VolumeLineTable[1];
        EXPECT_EQ(a.NeighbourEnds[1][0], 2);
        EXPECT_EQ(a.NeighbourEnds[1][1], -1);
        EXPECT_EQ(b.NeighbourEnds[0][0], 1);
        EXPECT_EQ(a.NeighbourEnds[0][0], -1);  // free ends list nothing
        EXPECT_EQ(a.EndTrimmed[1], c.setBack) << c.degrees;
        EXPECT_EQ(b.EndTrimmed[0], c.setBack) << c.degrees;
        EXPECT_FALSE(a.EndTrimmed[0]);
        // The larger size sets the bend: 1.1 * 5 / tan(angle / 2).
        const double s = c.setBack ? 5.5 / std::tan(c.degrees * kPi / 360.0) : 0.0;
        EXPECT_NEAR(SetBackOf(0, 1), s, 1e-6) << c.degrees;
        EXPECT_NEAR(SetBackOf(1, 0), s, 1e-6) << c.degrees;
        EXPECT_EQ(a.TrimPoints[0].distance(a.StartPoint), 0.0);
    }
}

TEST_F(PipeBodyTest, JunctionMembersShareTheLargestSizeAndKeepTheirTightestAngle) {
    struct Case {
        std::vector<double> degrees;  // directions of lines leaving the node
        double setBack;
        bool wide;  // an end with three or more neighbours
    };
    for (const Case& c :
         {Case{{0, 180, 90}, 5.5, false}, Case{{0, 120, 240}, 5.5 / std::tan(kPi / 3), false},
          Case{{0, 90, 180, 270}, 5.5, true}}) {
        Reset();
        for (double d : c.degrees) Line(Vec3f(), Towards(d), 5.0);
        EXPECT_EQ(tool.FindVolumeLineNeighbours(), c.wide);
        for (int i = 0; i < VolumeLineTable.GetSize(); ++i) {
            EXPECT_TRUE(VolumeLineTable[i].EndTrimmed[0]) << i;
            EXPECT_NEAR(SetBackOf(i, 0), c.setBack, 1e-6) << c.degrees.size() << " " << i;
        }
    }
    // A tee of sizes 4, 5 and 6: every member takes the largest.
    Reset();
    Line(Vec3f(), Towards(0), 4.0);
    Line(Vec3f(), Towards(180), 5.0);
    Line(Vec3f(), Towards(90), 6.0);
    tool.FindVolumeLineNeighbours();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(SetBackOf(i, 0), 6.6, 1e-6) << i;
    // Two members folded onto each other keep no set-back; the third is set back all the same.
    Reset();
    Line(Vec3f(), Towards(0), 5.0);
    Line(Vec3f(), Towards(1), 5.0);
    Line(Vec3f(), Towards(90), 5.0);
    tool.FindVolumeLineNeighbours();
    EXPECT_FALSE(VolumeLineTable[0].EndTrimmed[0]);
    EXPECT_FALSE(VolumeLineTable[1].EndTrimmed[0]);
    EXPECT_TRUE(VolumeLineTable[2].EndTrimmed[0]);
    EXPECT_NEAR(SetBackOf(2, 0), 5.5 / std::tan(89 * kPi / 360.0), 1e-6);
}

TEST_F(PipeBodyTest, EndsJoinWithinTheNodeToleranceAtEitherEnd) {
    for (const double gap : {5e-6, 2e-5}) {
        Reset();
        Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0));
        Line(Vec3f(100 + gap, 0, 0), Vec3f(100, 100, 0));  // at line 0's end
        Line(Vec3f(0, 100, 0), Vec3f(0, gap, 0));          // at line 0's start
        tool.FindVolumeLineNeighbours();
        const bool joined = gap < 1e-5;
        EXPECT_EQ(VolumeLineTable[0].NeighbourEnds[1][0], joined ? 2 : -1) << gap;
        EXPECT_EQ(VolumeLineTable[1].NeighbourEnds[0][0], joined ? 1 : -1) << gap;
        EXPECT_EQ(VolumeLineTable[0].NeighbourEnds[0][0], joined ? 5 : -1) << gap;
        EXPECT_EQ(VolumeLineTable[2].NeighbourEnds[1][0], joined ? 0 : -1) << gap;
    }
}

TEST_F(PipeBodyTest, CurvedLineIsSetBackByArcLength) {
    Curve(Vec3f(-100, 60, 0), Vec3f(-45, 12, 0), Vec3f(0, 0, 0));
    Line(Vec3f(0, 0, 0), Vec3f(0, -100, 0));
    tool.FindVolumeLineNeighbours();
    const VolumeLines& curve = VolumeLineTable[0];
    ASSERT_TRUE(curve.EndTrimmed[1]);
    double f = 0, l = 0;
    const Handle(Geom_Curve) c = network_internal::LineCurve(0, f, l);
    const double u = curve.TrimParameters[1];
    EXPECT_GT(u, f);
    EXPECT_LT(u, l);
    EXPECT_LT(c->Value(u).Distance(P(curve.TrimPoints[1])), 1e-9);
    // Both members of the joint are set back by the same length: along the straight line, and
    // along the curve back from its end point.
    EXPECT_NEAR(network_internal::CurveLength(c, u, l), SetBackOf(1, 0), 1e-6);
    // The curve's inward direction is its reversed end tangent.
    gp_Pnt end;
    gp_Vec tangent;
    c->D1(l, end, tangent);
    const double angle = tangent.Reversed().Angle(gp_Vec(0, -1, 0));
    EXPECT_NEAR(SetBackOf(1, 0), 5.5 / std::tan(angle / 2), 1e-6);
}

// The radius the elbow at the end of line 0 and the start of line 1 turns on, from their trim
// sections as the bend piece finds it; 0 when no turn carries one onto the other.
double ElbowRadiusFromTrims() {
    const VolumeLines &a = VolumeLineTable[0], &b = VolumeLineTable[1];
    gp_Pnt centre;
    gp_Dir axis;
    double angle = 0;
    const gp_Pnt qa = P(a.TrimPoints[1]);
    if (!pipes_internal::SectionTurn(
            qa, pipes_internal::InwardDirection(0, 1, pipes_internal::EndParameter(0, 1, true)),
            P(b.TrimPoints[0]),
            pipes_internal::InwardDirection(1, 0, pipes_internal::EndParameter(1, 0, true)), centre,
            axis, angle))
        return 0;
    return pipes_internal::TurnRadius(qa, centre, axis);
}

// A line into a curve leaving the joint at about 55 degrees to it. Curving back towards the
// line, the curve's section at the straight lines' set-back has turned further and the elbow
// between the trim sections would turn on less than the 5 mm section: it is set back further, both
// lines alike, until the elbow turns on 1.1 times the section. Curving away, the joint opens and
// keeps the straight lines' set-back.
TEST_F(PipeBodyTest, AnElbowBesideACurveIsSetBackUntilItTurnsOnItsFullRadius) {
    struct Case {
        const char* name;
        Vec3f through, end;  // the curve's, 12 mm off its 51 mm chord
        bool further;
    };
    for (const Case& c :
         {Case{"towards the line", Vec3f(22.6466, 16.7670, 0), Vec3f(50, 10, 0), true},
          Case{"away from it", Vec3f(1.5110, 28.1375, 0), Vec3f(-19.2096, 47.2334, 0), false}}) {
        SCOPED_TRACE(c.name);
        Reset();
        Line(Vec3f(100, 0, 0), Vec3f());
        Curve(Vec3f(), c.through, c.end);
        tool.FindVolumeLineNeighbours();
        ASSERT_TRUE(VolumeLineTable[0].EndTrimmed[1]);
        ASSERT_TRUE(VolumeLineTable[1].EndTrimmed[0]);
        double f = 0, l = 0;
        const Handle(Geom_Curve) arc = network_internal::LineCurve(1, f, l);
        const double alongArc =
            network_internal::CurveLength(arc, f, VolumeLineTable[1].TrimParameters[0]);
        EXPECT_NEAR(alongArc, SetBackOf(0, 1), 1e-6);
        gp_Pnt start;
        gp_Vec tangent;
        arc->D1(f, start, tangent);
        const double straight = 5.5 / std::tan(tangent.Angle(gp_Vec(1, 0, 0)) / 2);
        if (c.further) {
            EXPECT_GT(SetBackOf(0, 1), straight + 1.0);
            EXPECT_GE(ElbowRadiusFromTrims(), 5.5 * 0.999);
        } else {
            EXPECT_NEAR(SetBackOf(0, 1), straight, 1e-6);
            EXPECT_GT(ElbowRadiusFromTrims(), 5.0);
        }
    }
}

TEST_F(PipeBodyTest, OverlappingSetBacksAreKeptAndLogged) {
    for (const double length : {8.0, 20.0}) {
        Reset();
        HostViewScope host;
        Line(Vec3f(-100, 0, 0), Vec3f());
        Line(Vec3f(), Vec3f(0, length, 0));
        Line(Vec3f(0, length, 0), Vec3f(100, length, 0));
        tool.FindVolumeLineNeighbours();
        EXPECT_NEAR(SetBackOf(1, 0), 5.5, 1e-9);
        EXPECT_NEAR(SetBackOf(1, 1), 5.5, 1e-9);
        int warnings = 0;
        for (const auto& m : host.view.Messages())
            if (m.message == hostview::MSG_LOG_LINE &&
                m.text.Find(L"volume line 1 (length 8.0 mm) is shorter than its set-backs") >= 0)
                ++warnings;
        EXPECT_EQ(warnings, length < 11.0 ? 1 : 0) << length;
    }
}

// A straight line between two corners, too short for the set-backs of elbows on 1.1 times
// their size: its elbows tighten, both lines of each alike, down to 1.06 times, until 0.3 mm is
// left between its trim points; a junction keeps its set-back. Where even that is too long the
// set-backs stay and overlap, for the request to refuse the line.
TEST_F(PipeBodyTest, ALineShortForItsElbowsTightensThemDownToTheLeastRadius) {
    struct Case {
        const char* name;
        double length;      // of the middle line, from (0, 0, 0) along y
        bool tee;           // a third line at the start: a junction there
        double farDegrees;  // between the middle line and the last one at the far end
        bool fits;
    };
    for (const Case& c : {Case{"Z of right angles", 10.95, false, 90, true},
                          Case{"Z, too short", 10.85, false, 90, false},
                          Case{"tee and elbow", 18.70, true, 45, true}}) {
        SCOPED_TRACE(c.name);
        Reset();
        Line(Vec3f(-100, 0, 0), Vec3f());           // 0: into the start node
        Line(Vec3f(), Vec3f(0, c.length, 0));       // 1: the short line
        const double a = c.farDegrees * kPi / 180;  // the last line leaves the far end
        Line(Vec3f(0, c.length, 0),                 // 2: at the angle asked
             Vec3f(100 * std::sin(a), c.length - 100 * std::cos(a), 0));
        if (c.tee) Line(Vec3f(), Vec3f(100, 0, 0));  // 3
        tool.FindVolumeLineNeighbours();
        const double elbow = 5.5 / std::tan(a / 2), start = 5.5;
        const double near = SetBackOf(1, 0), far = SetBackOf(1, 1);
        EXPECT_EQ(pipes_internal::SetBacksOverlap(1), !c.fits);
        if (!c.fits) {
            EXPECT_NEAR(near, start, 1e-9);
            EXPECT_NEAR(far, elbow, 1e-9);
            continue;
        }
        EXPECT_NEAR(near + far, c.length - 0.3, 1e-9);
        // Each elbow's lines are set back alike, on a radius of 1.06 to 1.1 times the size.
        EXPECT_NEAR(SetBackOf(2, 0), far, 1e-9);
        EXPECT_GE(far * std::tan(a / 2), 5.3 - 1e-9);
        EXPECT_LT(far, elbow);
        if (c.tee) {
            EXPECT_NEAR(near, start, 1e-9);
        } else {
            EXPECT_NEAR(SetBackOf(0, 1), near, 1e-9);
            EXPECT_LT(near, start);
            EXPECT_GE(near, 5.3 - 1e-9);
        }
    }
}

TEST_F(PipeBodyTest, JointsWithoutADirectionOrTooShortACurveRaise) {
    // A line whose end points coincide.
    Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0));
    Line(Vec3f(100, 0, 0), Vec3f(100, 50, 0));
    VolumeLineTable[1].EndPoint = VolumeLineTable[1].StartPoint;
    EXPECT_THROW(tool.FindVolumeLineNeighbours(), Standard_Failure);
    // A curve of about 3 mm at a right angle needs 5.5.
    Reset();
    Curve(Vec3f(-3, 0, 0), Vec3f(-1.5, 0.1, 0), Vec3f(0, 0, 0));
    Line(Vec3f(0, 0, 0), Vec3f(0, 100, 0));
    EXPECT_THROW(tool.FindVolumeLineNeighbours(), Standard_Failure);
    Reset();
    EXPECT_FALSE(tool.FindVolumeLineNeighbours());  // an empty table
}

TEST_F(PipeBodyTest, ShortStraightLinesCollapseIntoTheirMidpoint) {
    // Short against 1.1 times the largest size of the line and the ends it meets: a thin line
    // between thick ones goes by their size.
    struct Case {
        double length;
        bool removed;
        double size = 5.0;  // of the middle line
    };
    for (const Case& c :
         {Case{5.0, true}, Case{5.5, true}, Case{6.0, false}, Case{5.0, true, 1.0}}) {
        Reset();
        Line(Vec3f(-100, 0, 0), Vec3f());
        Line(Vec3f(), Vec3f(c.length, 0, 0), c.size);
        Line(Vec3f(c.length, 0, 0), Vec3f(c.length, 100, 0));
        tool.FindVolumeLineNeighbours();
        tool.CollapseShortStraightLines();
        ASSERT_EQ(VolumeLineTable.GetSize(), c.removed ? 2 : 3) << c.length;
        ASSERT_EQ(VolumeLineEdgeMap.Extent(), VolumeLineTable.GetSize());
        const VolumeLines& last = VolumeLineTable[VolumeLineTable.GetSize() - 1];
        // The last record still goes with the last line's edge, which is left as it was.
        double f = 0, l = 0;
        const Handle(Geom_Curve) edge =
            BRep_Tool::Curve(TopoDS::Edge(VolumeLineEdgeMap(VolumeLineTable.GetSize())), f, l);
        EXPECT_LT(edge->Value(l).Distance(gp_Pnt(c.length, 100, 0)), 1e-9);
        EXPECT_LT(edge->Value(f).Distance(gp_Pnt(c.length, 0, 0)), 1e-9);
        const Vec3f middle = c.removed ? Vec3f(c.length / 2, 0, 0) : Vec3f(c.length, 0, 0);
        EXPECT_LT(last.StartPoint.distance(middle), 1e-12) << c.length;
        EXPECT_LT(VolumeLineTable[0].EndPoint.distance(c.removed ? middle : Vec3f()), 1e-12);
    }
}

}  // namespace
}  // namespace geoweave_test
