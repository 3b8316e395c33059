// Baffles and bubblers: the check that each sits on a channel junction, the repair of listed
// ones, and the bubblers' inlet directions.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Pnt.hxx>

#include "ChannelFixture.h"

namespace geoweave_test {
namespace {

// Passed as the profile argument of `Straight` and read back as `ProfileType`. Runner lines in
// these tests use profile 0 with `cooler` false instead.
constexpr int kChannel = 6, kBaffle = 7, kBubbler = 8;
// Must stay above the `LineCase` constants that copy it, since objects at namespace scope are
// initialised in order of definition.
const Vec3f kJunction(0, 0, 0);

struct LineCase {
    Vec3f a, b;
    bool cooler;
    int profile;
};

class BafflesBubblersTest : public VolumeLineTest {
protected:
    // Straight lines of one division each (divide value 0).
    void Build(const std::vector<LineCase>& lines) {
        for (const LineCase& l : lines) Straight(l.a, l.b, 2.0, 0.0, l.cooler, l.profile);
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_EQ(VolumeLineTable.GetSize(), int(lines.size()));
    }
    Vec3f Inlet(int i) { return VolumeLineTable[i].BubblerInletDirection; }
};

// Failures are reported at these lines rather than at the caller, which is why callers with
// several similar checks add a SCOPED_TRACE.
void ExpectNear(const Vec3f& got, const Vec3f& want, double tolerance = 1e-9) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// Two plain channels meeting at the junction, and a baffle standing on it.
const LineCase kLeft{Vec3f(-50, 0, 0), kJunction, true, kChannel};
const LineCase kRight{kJunction, Vec3f(50, 0, 0), true, kChannel};
// Only the foot at z = 0 meets the two channels; the end at z = 30 is the free end that some cases
// put a line on.
const LineCase kStandingBaffle{kJunction, Vec3f(0, 0, 30), true, kBaffle};

TEST_F(BafflesBubblersTest, ConnectionCheckListsBafflesThatDoNotSitOnAJunction) {
    struct Case {
        const char* name;
        std::vector<LineCase> lines;
        int timesListed;  // how often the baffle (always line 2) is listed
    };
    // The baffle has to stay at index 2 in each case. "On one channel only" therefore keeps a
    // second line, but at z = 80 to 90, where it touches nothing. In the last case a gap of 0.001
    // in z is already enough to count as not touching.
    const std::vector<Case> cases = {
        {"on two channels", {kLeft, kRight, kStandingBaffle}, 0},
        {"a third channel at the junction",
         {kLeft, kRight, kStandingBaffle, {kJunction, Vec3f(0, 50, 0), true, kChannel}},
         1},
        {"a line on the free end",
         {kLeft, kRight, kStandingBaffle, {Vec3f(0, 0, 30), Vec3f(0, 50, 30), true, kChannel}},
         1},
        {"on one channel only",
         {kLeft, {Vec3f(0, 0, 80), Vec3f(0, 0, 90), true, 6}, kStandingBaffle},
         1},
        {"one of the two is a runner",
         {{Vec3f(-50, 0, 0), kJunction, false, 0}, kRight, kStandingBaffle},
         1},
        {"on two bubblers",
         {{Vec3f(-50, 0, 0), kJunction, true, kBubbler},
          {kJunction, Vec3f(50, 0, 0), true, kBubbler},
          kStandingBaffle},
         2},
        // Shares the baffle's x everywhere and crosses its box, but meets neither end.
        {"a line elsewhere with the same x",
         {kLeft, kRight, kStandingBaffle, {Vec3f(0, 0, 10), Vec3f(0, 20, 10), true, kChannel}},
         0},
        // Meets the free end in x and y but not in z.
        {"a line near the free end in two coordinates",
         {kLeft, kRight, kStandingBaffle, {Vec3f(0, 0, 30.001), Vec3f(0, 0, 40), true, 6}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The line table outlives a case; without the reset, index 2 would still be the first
        // case's baffle.
        ResetVolumeLines();
        Build(c.lines);
        std::vector<int> faulty;
        const bool ok = gui.CheckIsBubblerBaffleConnectCooling(faulty);
        EXPECT_EQ(std::count(faulty.begin(), faulty.end(), 2), c.timesListed);
        EXPECT_EQ(ok, faulty.empty());
    }
}

TEST_F(BafflesBubblersTest, ConnectionCheckKeepsTheCallersList) {
    Build({kLeft, kRight});
    std::vector<int> faulty = {42};
    EXPECT_TRUE(gui.CheckIsBubblerBaffleConnectCooling(faulty)) << "no baffle: true";
    EXPECT_EQ(faulty, std::vector<int>{42});

    Straight(kStandingBaffle.a, kStandingBaffle.b, 2.0, 0.0, true, kBaffle);
    EXPECT_FALSE(gui.CheckIsBubblerBaffleConnectCooling(faulty)) << "a list already holding one";
    EXPECT_EQ(faulty, std::vector<int>{42});
}

TEST_F(BafflesBubblersTest, RepairMakesListedLinesPlainChannels) {
    // The baffles lie 10 apart and touch nothing, so the repair has to work from the listed
    // indices alone.
    for (int k = 0; k < 6; ++k)
        Straight(Vec3f(0, 0, 10.0 * k), Vec3f(0, 5, 10.0 * k), 2.0, 0.0, true, kBaffle);
    // A recognisable value, to show later that the repair leaves the line's other data in place.
    VolumeLineTable[3].BaffleBubblerValue1 = 4.5;

    std::vector<int> outside = {3, 6};
    gui.SetErrorBubblerBaffleToNormal(outside);
    EXPECT_EQ(outside, (std::vector<int>{3, 6})) << "refused whole, list kept";
    for (int k = 0; k < 6; ++k) EXPECT_EQ(VolumeLineTable[k].ProfileType, kBaffle) << k;

    // On success the list is emptied, whereas the refused request kept its entries; a caller can
    // tell the two apart by that.
    std::vector<int> listed = {3, 5};
    gui.SetErrorBubblerBaffleToNormal(listed);
    EXPECT_TRUE(listed.empty());
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(VolumeLineTable[k].ProfileType, k == 3 || k == 5 ? kChannel : kBaffle) << k;
    EXPECT_EQ(VolumeLineTable[3].BaffleBubblerValue1, 4.5);
    EXPECT_EQ(VolumeLineTable[3].DivideNum, 1);
}

// Channel 0 leaves the junction towards -x, channel 1 towards +y; the bubbler is line 2.
const LineCase kFromMinusX{Vec3f(-40, 0, 0), kJunction, true, kChannel};
// This channel starts at the junction while channel 0 ends there, so the expected directions hold
// only if they are taken outward from the junction, whichever way a line was drawn.
const LineCase kToPlusY{kJunction, Vec3f(0, 40, 0), true, kChannel};
const LineCase kBubblerUp{kJunction, Vec3f(0, 0, 20), true, kBubbler};

TEST_F(BafflesBubblersTest, InletTakesTheLowerLineAndTogglesBetweenTheTwo) {
    Build({kFromMinusX, kToPlusY, kBubblerUp});
    std::vector<int> none, listed = {2};
    // With true, the call toggles the listed bubblers; with false and an empty list, it checks
    // every bubbler and fills in a direction where none is valid.
    gui.SetBubblerInletDir_ForVolumeLines(listed, true);
    {
        SCOPED_TRACE("a bubbler without inlet toggled takes the lower line's");
        ExpectNear(Inlet(2), Vec3f(-1, 0, 0));
    }
    // A zero vector stands for "no inlet". The first refresh fills it from the lower line, and the
    // second must not move on to the other channel.
    VolumeLineTable[2].BubblerInletDirection = Vec3f();
    gui.SetBubblerInletDir_ForVolumeLines(none, false);
    ExpectNear(Inlet(2), Vec3f(-1, 0, 0));
    gui.SetBubblerInletDir_ForVolumeLines(none, false);
    ExpectNear(Inlet(2), Vec3f(-1, 0, 0));

    gui.SetBubblerInletDir_ForVolumeLines(listed, true);
    ExpectNear(Inlet(2), Vec3f(0, 1, 0));
    gui.SetBubblerInletDir_ForVolumeLines(none, false);
    {
        SCOPED_TRACE("a valid direction stays");
        ExpectNear(Inlet(2), Vec3f(0, 1, 0));
    }
    gui.SetBubblerInletDir_ForVolumeLines(listed, true);
    ExpectNear(Inlet(2), Vec3f(-1, 0, 0));

    // Half a degree off the second line still counts as that line's.
    const double h = 0.5 * M_PI / 180.0;
    // About (0.0087, 1.0000, 0). The check below expects this same tilted vector, so an accepted
    // direction is kept as it is and not snapped to the channel.
    VolumeLineTable[2].BubblerInletDirection = Vec3f(std::sin(h), std::cos(h), 0);
    gui.SetBubblerInletDir_ForVolumeLines(none, false);
    ExpectNear(Inlet(2), Vec3f(std::sin(h), std::cos(h), 0));
    // Two degrees off either is no valid inlet: the lower line's is taken.
    const double t = 2.0 * M_PI / 180.0;
    // About (0.035, 0.999, 0). It is still far nearer to +y than to -x, yet the result is (-1, 0,
    // 0): a rejected direction falls back to the lower line, not to the nearest one. The limit
    // thus lies between 0.5 and 2 degrees.
    VolumeLineTable[2].BubblerInletDirection = Vec3f(std::sin(t), std::cos(t), 0);
    gui.SetBubblerInletDir_ForVolumeLines(none, false);
    ExpectNear(Inlet(2), Vec3f(-1, 0, 0));
}

TEST_F(BafflesBubblersTest, ToggleTouchesOnlyListedBubblers) {
    Build({kFromMinusX, kToPlusY, kBubblerUp, {kJunction, Vec3f(0, 0, -20), true, kBubbler}});
    std::vector<int> none, listed = {3, 0};
    gui.SetBubblerInletDir_ForVolumeLines(none, false);
    // Each bubbler has three touching lines here (the other bubbler too): no direction.
    ExpectNear(Inlet(2), Vec3f());
    ExpectNear(Inlet(3), Vec3f());
    // A marker along the bubbler's own axis that matches no channel. It survives the toggle below
    // only if unlisted bubblers are not rechecked.
    VolumeLineTable[2].BubblerInletDirection = Vec3f(0, 0, 1);
    gui.SetBubblerInletDir_ForVolumeLines(listed, true);
    {
        SCOPED_TRACE("not listed");
        ExpectNear(Inlet(2), Vec3f(0, 0, 1));
    }

    std::vector<int> outside = {2, 4};
    gui.SetBubblerInletDir_ForVolumeLines(outside, true);
    {
        SCOPED_TRACE("refused whole");
        ExpectNear(Inlet(2), Vec3f(0, 0, 1));
    }
}

TEST_F(BafflesBubblersTest, UnsettledJunctionsGiveNoInlet) {
    struct Case {
        const char* name;
        std::vector<LineCase> lines;  // the bubbler is the last line
    };
    const std::vector<Case> cases = {
        {"one channel", {kFromMinusX, kBubblerUp}},
        {"channels at opposite ends",
         {kFromMinusX, {Vec3f(0, 0, 20), Vec3f(0, 40, 20), true, kChannel}, kBubblerUp}},
        {"a runner among the two",
         {kFromMinusX, {kJunction, Vec3f(0, 40, 0), false, 0}, kBubblerUp}},
        {"a baffle among the two",
         {kFromMinusX, {kJunction, Vec3f(0, 40, 0), true, kBaffle}, kBubblerUp}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetVolumeLines();
        Build(c.lines);
        const int b = VolumeLineTable.GetSize() - 1;
        // Starting from a non-zero direction shows that an unsettled junction clears an old inlet
        // rather than merely failing to set one.
        VolumeLineTable[b].BubblerInletDirection = Vec3f(1, 0, 0);
        std::vector<int> none;
        gui.SetBubblerInletDir_ForVolumeLines(none, false);
        ExpectNear(Inlet(b), Vec3f());
    }
}

TEST_F(BafflesBubblersTest, DividedChannelIsSampledOneDivisionFromTheJunction) {
    // A quarter circle of length 40 about the z axis, from (r, 0, 0) to (0, r, 0), divided 4.
    const double r = 80.0 / M_PI;
    gui.BuildArcToTrimmedCurve(0, 0, 0, 0, 0, 1, r, r, 0, 0, 0, r, 0, 2, 2, 2, 2, 2, 2, 4.0, true,
                               kChannel, 0.0, nullptr, true, 0, 0, 0, Vec3f(), 0, CString());
    ASSERT_EQ(VolumeLineTable.GetSize(), 1);
    ASSERT_EQ(VolumeLineTable[0].DivideNum, 4);
    // A middle point with positive x and y confirms the quarter arc was built, not the
    // three-quarter arc between the same end points.
    ASSERT_GT(VolumeLineTable[0].MiddlePoint.x, 0.0);
    ASSERT_GT(VolumeLineTable[0].MiddlePoint.y, 0.0);
    const Vec3f junction(r, 0, 0);
    // Supplies the second touching channel that an inlet needs. The arc has the lower index, so
    // its direction is the one taken.
    Straight(junction, Vec3f(r + 30, 0, 0), 2.0, 0.0, true, kChannel);
    Straight(junction, Vec3f(r, 0, 20), 2.0, 0.0, true, kBubbler);

    // With r = 80 / pi, about 25.46, the angle is pi / 8, or 22.5 degrees. The chord from the
    // junction then points along about (-0.195, 0.981, 0), while the tangent there is (0, 1, 0),
    // so the test tells a sampled point from a tangent.
    const double a = 10.0 / r;  // 10 mm along the arc from the junction
    Vec3f want = Vec3f(r * std::cos(a), r * std::sin(a), 0) - junction;
    want.normalize();
    std::vector<int> none;
    gui.SetBubblerInletDir_ForVolumeLines(none, false);
    ExpectNear(Inlet(2), want, 1e-6);

    // The same from the other end of the curve.
    ResetVolumeLines();
    gui.BuildArcToTrimmedCurve(0, 0, 0, 0, 0, 1, r, r, 0, 0, 0, r, 0, 2, 2, 2, 2, 2, 2, 4.0, true,
                               kChannel, 0.0, nullptr, true, 0, 0, 0, Vec3f(), 0, CString());
    const Vec3f other(0, r, 0);
    Straight(other, Vec3f(0, r + 30, 0), 2.0, 0.0, true, kChannel);
    Straight(other, Vec3f(0, r, 20), 2.0, 0.0, true, kBubbler);
    // The sample now lies one division back from the arc's end, which mirrors the first result:
    // about (0.981, -0.195, 0).
    want = Vec3f(r * std::sin(a), r * std::cos(a), 0) - other;
    want.normalize();
    gui.SetBubblerInletDir_ForVolumeLines(none, false);
    ExpectNear(Inlet(2), want, 1e-6);
}

TEST_F(BafflesBubblersTest, DegenerateChannelEdgeGivesNoInlet) {
    Straight(kFromMinusX.a, kFromMinusX.b, 2.0, 0.0, true, kChannel);
    Straight(kToPlusY.a, kToPlusY.b, 2.0, 0.0, true, kChannel);
    Straight(kBubblerUp.a, kBubblerUp.b, 2.0, 0.0, true, kBubbler);
    // With more than one division the sample point falls inside the edge, as in the arc test,
    // instead of at its far end.
    VolumeLineTable[0].DivideNum = 4;
    TopoDS_Edge degenerate = BRepBuilderAPI_MakeEdge(gp_Pnt(-40, 0, 0), gp_Pnt(0, 0, 0)).Edge();
    BRep_Builder().Degenerated(degenerate, true);
    VolumeLineEdgeMap.Substitute(1, degenerate);
    // This would be the right inlet for a sound channel 0. It must still be cleared, and the
    // intact channel 1 must not be used in its place.
    VolumeLineTable[2].BubblerInletDirection = Vec3f(-1, 0, 0);
    std::vector<int> none;
    gui.SetBubblerInletDir_ForVolumeLines(none, false);
    ExpectNear(Inlet(2), Vec3f());
}

}  // namespace
}  // namespace geoweave_test
