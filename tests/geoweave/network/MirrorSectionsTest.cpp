// Runner mirror sections: the re-spacing and cutting of angle lists, the wedge of a mirrored
// line at a two-end node, the lines that keep their full ring, the plane cut of the
// second-mirror line and its half section.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "NetworkFixture.h"
#include "network/internal/MirrorAngleLists.h"

namespace geoweave_test {
namespace {

using network_internal::CutAnglesAtCrossing;
using network_internal::SpaceAnglesEvenly;

constexpr double kRadius = 5.0;
const double kCos30 = std::cos(30 * kDegree), kSin30 = std::sin(30 * kDegree);

// The steps between neighbouring angles, each taken the short way round.
std::vector<double> Steps(const std::vector<double>& angles) {
    std::vector<double> steps;
    for (size_t j = 0; j + 1 < angles.size(); ++j) {
        double s = angles[j + 1] - angles[j];
        if (s > 180.0) s -= 360.0;
        if (s < -180.0) s += 360.0;
        steps.push_back(s);
    }
    return steps;
}

// The angle in degrees between the directions from the node (the origin) to two points.
double DegreesBetween(const gp_Pnt& p, const gp_Vec& v) {
    return gp_Vec(gp::Origin(), p).Angle(v) / kDegree;
}

bool Logged(const HostViewScope& host, const std::string& text) {
    for (const auto& m : host.view.Messages())
        if (m.text.ToUtf8().find(text) != std::string::npos) return true;
    return false;
}

TEST(MirrorAngleListTest, EvenSpacingTakesTheShortWayRound) {
    const struct {
        std::vector<double> in, out;
    } cases[] = {
        {{350, 20, 30}, {350, 10, 30}},          // across 360, increasing
        {{30, 10, 350}, {30, 10, 350}},          // across 0, decreasing
        {{10, 100, 110}, {10, 60, 110}},         // uneven steps made even
        {{355, 5, 25}, {355, 10, 25}},           // results above 360 come back by one turn
        {{30, 10, 0, 330}, {30, 10, 350, 330}},  // results below 0 likewise
        {{0, 200}, {0, 200}},                    // a step over a half turn is taken backwards
        {{42}, {42}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        std::vector<double> a = c.in;
        SpaceAnglesEvenly(a);
        ASSERT_EQ(a.size(), c.out.size());
        for (size_t j = 0; j < a.size(); ++j) EXPECT_NEAR(a[j], c.out[j], 1e-9) << j;
    }
}

TEST(MirrorAngleListTest, ACrossingInsideTheListCutsItOnTheKeptSide) {
    const std::vector<double> list = {10, 20, 30, 40};
    const std::vector<double> turns = {0.0, 0.1, 0.2, 0.3};
    const struct {
        const char* name;
        double crossing;
        bool keepStart;
        std::vector<double> out;
    } cases[] = {
        {"start kept", 0.15, true, {10, 20, 25}},
        {"end kept", 0.15, false, {25, 30, 40}},
        {"start kept, on an entry", 0.2, true, {10, 20, 30}},
        {"end kept, on an entry", 0.2, false, {30, 40}},
        {"at the first point", 0.0, true, list},
        {"before the first point", -0.1, false, list},
        {"at the last point", 0.3, true, list},
        {"past the last point", 0.5, false, list},
    };
    for (const auto& c : cases) {
        std::vector<double> a = list;
        const bool cut = CutAnglesAtCrossing(a, turns, c.crossing, c.keepStart);
        EXPECT_EQ(cut, a != list) << c.name;
        ASSERT_EQ(a.size(), c.out.size()) << c.name;
        for (size_t j = 0; j < a.size(); ++j) EXPECT_NEAR(a[j], c.out[j], 1e-9) << c.name;
    }
    // An interpolated angle below 0 comes back by one turn.
    std::vector<double> across = {10, -10};
    EXPECT_TRUE(CutAnglesAtCrossing(across, {0.0, 0.2}, 0.15, true));
    EXPECT_NEAR(across.back(), 355.0, 1e-9);
}

class MirrorSectionsTest : public NetworkTest {
protected:
    // Graph and seams of the lines built so far, and the ring cut.
    void Prepare(int ringCut = 12) {
        Work();
        ASSERT_TRUE(builder.BuildChannelNodes(true, false));
        EXPECT_TRUE(builder.PropagateSectionStartVertex(true, 2));
        EXPECT_TRUE(builder.PropagateSectionStartVertex(false, 2));
        builder.RingCutNumber = ringCut;
        host.view.Clear();
    }
    // Line 0 from -X into the origin, line 1 from the origin along +Y: a right-angle bend.
    void RightAngle() {
        Line(Vec3f(-100, 0, 0), Vec3f(0, 0, 0), kRadius, kRadius);
        Line(Vec3f(0, 0, 0), Vec3f(0, 100, 0), kRadius, kRadius);
    }
    // Line 0 from -X into the origin, line 1 turning 30 degrees off it towards +Y.
    void ShallowBend() {
        Line(Vec3f(-100, 0, 0), Vec3f(0, 0, 0), kRadius, kRadius);
        Line(Vec3f(0, 0, 0), Vec3f(100 * kCos30, 100 * kSin30, 0), kRadius, kRadius);
    }
    // The shallow bend with line 0 mirrored twice at its end and line 1 the second-mirror
    // line with `n` at its start.
    void SecondMirrorAtShallowBend(int n) {
        ShallowBend();
        Prepare();
        Mirror(0, 2, 1);
        Mirror(1, n, 0, true);
    }
    static void Mirror(int line, int n, int mirrorEnd, bool second = false) {
        WorkingVolumeLineTable[line].MirrorNumber = n;
        WorkingVolumeLineTable[line].MirrorEnd = mirrorEnd;
        WorkingVolumeLineTable[line].SecondMirrorFlag = second;
    }
    static std::vector<double>& Angles(int line) {
        return WorkingVolumeLineTable[line].SectionPointAngles;
    }
    static std::vector<gp_Pnt> Points(int line) {
        int end = line * 2 + WorkingVolumeLineTable[line].MirrorEnd;
        std::vector<gp_Pnt> points;
        CalcLineEndSectionStartPoint(end, points);
        return points;
    }
};

// A mirrored line at a bend keeps the wedge about the other line's direction: both boundaries
// (180/n degrees off the centre) and the ring points strictly inside, evenly spaced and, for a
// straight line, in the ring's own direction at either end.
TEST_F(MirrorSectionsTest, WedgeOfAMirroredLineAtABend) {
    const struct {
        const char* name;
        int line, mirrorEnd, n, ringCut;
        double seamTurn;  // degrees the seam is turned off the wedge centre about the line
        size_t count;
        gp_Vec centre;
    } cases[] = {
        // Ring points at +-90 degrees lie just outside the wedge of 2 x 3.1415926 / 2.
        {"half, at the start", 1, 0, 2, 12, 0.0, 7, gp_Vec(-1, 0, 0)},
        {"half, at the end", 0, 1, 2, 12, 0.0, 7, gp_Vec(0, 1, 0)},
        {"third", 1, 0, 3, 12, 0.0, 5, gp_Vec(-1, 0, 0)},
        {"no ring point inside", 1, 0, 10, 6, 30.0, 2, gp_Vec(-1, 0, 0)},
    };
    for (const auto& c : cases) {
        ResetVolumeLines();
        RightAngle();
        Prepare(c.ringCut);
        Mirror(c.line, c.n, c.mirrorEnd);
        if (c.seamTurn != 0.0) {
            // A seam along line 1 through the circle point turned off the centre about +Y.
            const gp_Vec along(0, 100, 0);
            const gp_Pnt from(gp::Origin().Translated(
                c.centre.Rotated(gp::OY(), c.seamTurn * kDegree) * kRadius));
            WorkingVolumeLineTable[1].SectionStartReference = std::make_shared<TopoDS_Shape>(
                BRepBuilderAPI_MakeEdge(from, from.Translated(along)).Edge());
        }
        int line = c.line;
        builder.AlignMirrorLineSections(line);
        const std::vector<double>& angles = Angles(c.line);
        ASSERT_EQ(angles.size(), c.count) << c.name;
        const double step = 360.0 / c.n / double(c.count - 1);
        for (double s : Steps(angles)) EXPECT_NEAR(s, step, 1e-6) << c.name;
        const std::vector<gp_Pnt> points = Points(c.line);
        ASSERT_EQ(points.size(), c.count);
        EXPECT_NEAR(DegreesBetween(points.front(), c.centre), 180.0 / c.n, 1e-4) << c.name;
        EXPECT_NEAR(DegreesBetween(points.back(), c.centre), 180.0 / c.n, 1e-4) << c.name;
        for (const gp_Pnt& p : points) EXPECT_LE(DegreesBetween(p, c.centre), 180.0 / c.n + 1e-4);
        if (c.count % 2 == 1) {
            EXPECT_LT(points[c.count / 2].Distance(gp_Pnt(c.centre.XYZ() * kRadius)), 1e-4)
                << c.name;
        }
        EXPECT_TRUE(host.view.Messages().empty()) << c.name;
        // The other line is left alone.
        EXPECT_TRUE(Angles(1 - c.line).empty()) << c.name;
    }
}

// A curved line's ring circle turns with its curve, so its list runs against the ring at its
// end end (and with it at its start end, reversed there like a straight line's).
TEST_F(MirrorSectionsTest, CurvedLineWedgeAtItsEndRunsAgainstTheRing) {
    Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0), kRadius, kRadius);
    Arc(Vec3f(), 100, 0, 15, kRadius);  // leaves (100, 0, 0) along +Y
    Prepare();
    Mirror(1, 2, 1);
    int line = 1;
    builder.AlignMirrorLineSections(line);
    ASSERT_EQ(Angles(1).size(), 7u);
    for (double s : Steps(Angles(1))) EXPECT_NEAR(s, -30.0, 1e-6);
    // The middle faces the straight line (the curved seam starts a little off the turned point).
    EXPECT_LT(Points(1)[3].Distance(gp_Pnt(100 - kRadius, 0, 0)), 0.5);
}

// A line that cannot be given a wedge keeps its full ring (an empty list) and is logged.
TEST_F(MirrorSectionsTest, LinesWithoutAWedgeKeepTheFullRing) {
    const struct {
        const char* name;
        std::vector<std::pair<Vec3f, Vec3f>> lines;
        int mirrorEnd;
        double nodeSize;  // 0: as the graph gives it
        const char* logged;
    } cases[] = {
        {"free mirror end",
         {{{-100, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 100, 0}}},
         1,
         0,
         "joins 1 ends"},
        {"three ends",
         {{{-100, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 100, 0}}, {{0, 0, 0}, {100, 0, 0}}},
         0,
         0,
         "joins 3 ends"},
        {"straight through",
         {{{-100, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {100, 0, 0}}},
         0,
         0,
         "straight"},
        {"folding back", {{{-100, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {-100, 1, 0}}}, 0, 0, "straight"},
        {"negative node size",
         {{{-100, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 100, 0}}},
         0,
         -1,
         "geometry error"},
    };
    for (const auto& c : cases) {
        ResetVolumeLines();
        for (const auto& l : c.lines) Line(l.first, l.second, kRadius, kRadius);
        Prepare();
        Mirror(1, 2, c.mirrorEnd);
        if (c.nodeSize != 0) {
            for (ChannelNode& node : ChannelNodeTable) node.MaxSectionSize = c.nodeSize;
        }
        int line = 1;
        builder.AlignMirrorLineSections(line);
        EXPECT_TRUE(Angles(1).empty()) << c.name;
        EXPECT_TRUE(Logged(host, "line 1: ")) << c.name;
        EXPECT_TRUE(Logged(host, c.logged)) << c.name;
    }
}

// The plane cut of a second-mirror line needs two section points on both lines; without them,
// or when the geometry fails half way, the line's list is exactly what it was.
TEST_F(MirrorSectionsTest, PlaneCutWithoutTwoPointsChangesNothing) {
    const struct {
        const char* name;
        std::vector<double> own, neighbour;
        bool breakGeometry;
    } cases[] = {
        {"neighbour empty", {10, 40, 70}, {}, false},
        {"neighbour one point", {10, 40, 70}, {90}, false},
        {"own one point", {10}, {0, 90, 180}, false},
        {"own empty", {}, {0, 90, 180}, false},
        {"geometry error", {10, 40, 70}, {0, 90, 180}, true},
    };
    for (const auto& c : cases) {
        ResetVolumeLines();
        SecondMirrorAtShallowBend(2);
        Angles(0) = c.neighbour;
        Angles(1) = c.own;
        if (c.breakGeometry) {
            for (ChannelNode& node : ChannelNodeTable) node.MaxSectionSize = -1;
        }
        int line = 1;
        builder.BuildMirrorPlanesOfLine(line);
        EXPECT_EQ(Angles(1), c.own) << c.name;
        EXPECT_EQ(Angles(0), c.neighbour) << c.name;
        EXPECT_EQ(Logged(host, "geometry error"), c.breakGeometry) << c.name;
    }
}

// A second-mirror line with mirror number 1 takes half its ring: split by the plane through the
// node normal to its neighbour's ring normal turned a quarter turn about the line, on the side
// of the neighbour's wedge centre.
TEST_F(MirrorSectionsTest, SecondMirrorLineTakesAHalfRing) {
    SecondMirrorAtShallowBend(1);
    int neighbour = 0, line = 1;
    builder.AlignMirrorLineSections(neighbour);
    ASSERT_EQ(Angles(0).size(), 7u);
    // The neighbour's half ring turned a quarter turn about its axis: its centre leaves the
    // plane of the bend (which holds the splitting diameter) for +-Z.
    for (double& a : Angles(0)) a = std::fmod(a + 90.0, 360.0);
    const gp_Vec centre(gp::Origin(), Points(0)[3]);
    ASSERT_NEAR(std::fabs(centre.Z()), kRadius, 1e-6);
    builder.BuildMirrorPlanesOfLine(line);
    const std::vector<double>& angles = Angles(1);
    ASSERT_GE(angles.size(), 3u);
    // Evenly spaced over a half turn, decreasing at a start end.
    double sum = 0.0;
    for (double s : Steps(angles)) {
        EXPECT_NEAR(s, Steps(angles).front(), 1e-6);
        sum += s;
    }
    EXPECT_NEAR(sum, -180.0, 1e-4);
    const std::vector<gp_Pnt> points = Points(1);
    // Both boundaries on the splitting plane: the neighbour's ring normal (X) turned a quarter
    // turn about the line's direction.
    const gp_Vec planeNormal(kCos30 * kCos30, kCos30 * kSin30, -kSin30);
    EXPECT_NEAR(gp_Vec(gp::Origin(), points.front()).Dot(planeNormal), 0.0, 1e-4);
    EXPECT_NEAR(gp_Vec(gp::Origin(), points.back()).Dot(planeNormal), 0.0, 1e-4);
    // Every point on the side of the neighbour's centre, the middle ones well inside.
    for (const gp_Pnt& p : points) EXPECT_GE(gp_Vec(gp::Origin(), p).Dot(centre), -1e-6);
    EXPECT_GT(gp_Vec(gp::Origin(), points[points.size() / 2]).Dot(centre), 0.5 * 25.0);
    EXPECT_TRUE(host.view.Messages().empty());
}

// Where the neighbour gives no wedge centre the second-mirror line keeps its full ring.
TEST_F(MirrorSectionsTest, HalfRingNeedsANeighbourWedgeUnderAHalfTurn) {
    const struct {
        const char* name;
        std::vector<double> neighbour;
        const char* logged;
    } cases[] = {
        {"no neighbour point", {}, "fewer than two"},
        {"one neighbour point", {45}, "fewer than two"},
        {"three quarter turn", {0, 90, 180, 270}, "half turn"},
        {"exactly a half turn", {0, 90, 180}, "half turn"},
    };
    for (const auto& c : cases) {
        ResetVolumeLines();
        SecondMirrorAtShallowBend(1);
        Angles(0) = c.neighbour;
        int line = 1;
        builder.BuildMirrorPlanesOfLine(line);
        EXPECT_TRUE(Angles(1).empty()) << c.name;
        EXPECT_TRUE(Logged(host, c.logged)) << c.name;
    }
}

TEST_F(MirrorSectionsTest, LineEndDirectionPointsIntoTheLineUntrimmed) {
    ShallowBend();
    Arc(Vec3f(0, 200, 0), 100, 0, 60, kRadius);  // a curved line, runs from 60 to 0 degrees
    Prepare();
    const struct {
        int end;
        gp_Vec expected;
    } cases[] = {
        {0, gp_Vec(1, 0, 0)},
        {1, gp_Vec(-1, 0, 0)},
        {3, gp_Vec(-kCos30, -kSin30, 0)},
        // The arc's tangent at its start (60 degrees) and end (0 degrees), clockwise.
        {4, gp_Vec(std::cos(-30 * kDegree), std::sin(-30 * kDegree), 0)},
        {5, gp_Vec(0, 1, 0)},
    };
    for (const auto& c : cases) {
        // A trim point elsewhere must not change the direction.
        WorkingVolumeLineTable[c.end / 2].EndTrimmed[c.end % 2] = true;
        WorkingVolumeLineTable[c.end / 2].TrimPoints[c.end % 2] = Vec3f(1, 2, 3);
        int end = c.end;
        const gp_Vec d = builder.LineEndDirection(end);
        EXPECT_NEAR(d.Magnitude(), 1.0, 1e-12) << c.end;
        EXPECT_LT((d - c.expected).Magnitude(), 1e-9) << c.end;
    }
}

}  // namespace
}  // namespace geoweave_test
