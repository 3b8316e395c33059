// The channel node graph: nodes, neighbour rows, set-backs at joints and junctions, routes.
#include "NetworkFixture.h"

namespace geoweave_test {
namespace {

TEST_F(NetworkTest, TwoLineJointSetbacksFollowTheAngle) {
    // R = 10 * 1.1 = 11 for the larger size 10.
    struct Case {
        double degrees, sizeA, sizeB, setback;
        bool straight;
    };
    const double r = 11.0;
    for (const Case& c :
         {Case{90, 10, 6, r, false}, Case{180, 10, 10, 0.0, true}, Case{180, 10, 6, 2.5, true},
          Case{171, 10, 10, 0.0, true}, Case{170, 10, 10, r / 2, false},
          Case{60, 10, 10, r / std::tan(30 * kDegree), false}}) {
        ResetVolumeLines();
        // Line 0 ends at the origin coming from -X; line 1 leaves it at the joint angle.
        Line(Vec3f(-50, 0, 0), Vec3f(0, 0, 0), c.sizeA, c.sizeA);
        const Vec3f far = OnCircle(Vec3f(), 50, 180.0 - c.degrees);
        Line(Vec3f(0, 0, 0), far, c.sizeB, c.sizeB);
        Work();
        ASSERT_TRUE(builder.BuildChannelNodes(true, false));
        ExpectGraphConsistent();
        ASSERT_EQ(ChannelNodeTable.GetSize(), 3) << c.degrees;
        const ChannelNode& joint = ChannelNodeTable[WorkingVolumeLineTable[0].EndNodeIndex[1]];
        EXPECT_EQ(joint.StraightJoint, c.straight) << c.degrees;
        EXPECT_EQ(joint.MaxSectionSize, std::max(c.sizeA, c.sizeB));
        EXPECT_EQ(joint.MinSectionSize, std::min(c.sizeA, c.sizeB));
        const VolumeLines_Vexel &a = WorkingVolumeLineTable[0], &b = WorkingVolumeLineTable[1];
        EXPECT_NEAR(a.EndSetbacks[1], c.setback, 1e-9) << c.degrees;
        EXPECT_NEAR(b.EndSetbacks[0], c.setback, 1e-9) << c.degrees;
        EXPECT_NEAR(joint.MaxEndSetback, c.setback, 1e-9);
        EXPECT_EQ(a.EndTrimmed[1], !c.straight);
        // Trim points lie the set-back from the node along each line.
        EXPECT_NEAR(a.TrimPoints[1].distance(Vec3f(-c.setback, 0, 0)), 0.0, 1e-9) << c.degrees;
        EXPECT_NEAR(b.TrimPoints[0].distance(Vec3f()), c.setback, 1e-9) << c.degrees;
        // Free ends: no set-back, node sizes of their own end.
        EXPECT_EQ(a.EndSetbacks[0], 0.0);
        EXPECT_FALSE(a.EndTrimmed[0]);
        EXPECT_EQ(ChannelNodeTable[a.EndNodeIndex[0]].MaxSectionSize, c.sizeA);
    }
}

TEST_F(NetworkTest, JunctionEndsTakeTheirSmallestAngle) {
    // A tee: two collinear lines and a branch at 90 degrees, and a Y with a 45-degree branch.
    Line(Vec3f(-40, 0, 0), Vec3f(0, 0, 0));
    Line(Vec3f(0, 0, 0), Vec3f(40, 0, 0));
    Line(Vec3f(0, 0, 0), OnCircle(Vec3f(), 40, 45), 6, 6);
    Work();
    ASSERT_TRUE(builder.BuildChannelNodes(true, false));
    ExpectGraphConsistent();
    const double r = 11.0;
    // Line 0 sees 45 + 90 = 135 degrees to the branch and 180 to line 1: 135 wins.
    EXPECT_NEAR(WorkingVolumeLineTable[0].EndSetbacks[1],
                std::max(r / std::tan(67.5 * kDegree), r / 2), 1e-6);
    EXPECT_NEAR(WorkingVolumeLineTable[1].EndSetbacks[0], r / std::tan(22.5 * kDegree), 1e-6);
    EXPECT_NEAR(WorkingVolumeLineTable[2].EndSetbacks[0], r / std::tan(22.5 * kDegree), 1e-6);
    const ChannelNode& node = ChannelNodeTable[WorkingVolumeLineTable[0].EndNodeIndex[1]];
    EXPECT_EQ(node.MaxSectionSize, 10.0);
    EXPECT_EQ(node.MinSectionSize, 6.0);
    EXPECT_FALSE(node.StraightJoint);
}

TEST_F(NetworkTest, CurvedJointEndsAreSearchedAlongTheCurve) {
    // A quarter arc meeting a straight line at a right-angle corner.
    Arc(Vec3f(0, 0, 0), 100, 0, 90, 5.0);
    Line(Vec3f(100, 0, 0), Vec3f(100, 0, -60), 5.0, 5.0);
    Work();
    ASSERT_TRUE(builder.BuildChannelNodes(true, false));
    ExpectGraphConsistent();
    const VolumeLines_Vexel& arc = WorkingVolumeLineTable[0];
    const int side = arc.StartPoint.distance(Vec3f(100, 0, 0)) < 1e-9 ? 0 : 1;
    EXPECT_TRUE(arc.EndTrimmed[side]);
    // The trim point lies on the arc, clear of the corner radius.
    EXPECT_NEAR(arc.TrimPoints[side].distance(Vec3f()), 100.0, 1e-6);
    EXPECT_GT(arc.EndSetbacks[side], 0.0);
    EXPECT_NEAR(WorkingVolumeLineTable[1].EndSetbacks[0], 5.5, 1e-6);
}

// Wherever the search along a curved end stops, its trim point is the curve's point at its
// trim parameter: a quarter arc at a right-angle corner stops inside the arc; a short arc at a
// sharp corner is used up whole, and both its trim point and its trim parameter go to its far
// end (a parameter left at the node put the section and the rings' start there).
TEST_F(NetworkTest, CurvedEndTrimPointIsTheCurvePointAtItsTrimParameter) {
    const struct {
        const char* name;
        double to;  // the arc of radius 100 about the origin from 0 degrees to this
        Vec3f far;  // the straight line from (100, 0, 0) to here
        bool usedUp;
    } cases[] = {
        {"quarter arc, right-angle corner", 90, Vec3f(100, 0, -60), false},
        {"short arc, sharp corner", 6, Vec3f(112.94, 48.3, 0), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetVolumeLines();
        Arc(Vec3f(0, 0, 0), 100, 0, c.to, 5.0);
        Line(Vec3f(100, 0, 0), c.far, 5.0, 5.0);
        Work();
        ASSERT_TRUE(builder.BuildChannelNodes(true, false));
        const VolumeLines_Vexel& arc = WorkingVolumeLineTable[0];
        const int side = arc.StartPoint.distance(Vec3f(100, 0, 0)) < 1e-9 ? 0 : 1;
        ASSERT_TRUE(arc.EndTrimmed[side]);
        double first = 0, last = 0;
        const Handle(Geom_Curve) curve =
            BRep_Tool::Curve(TopoDS::Edge(VolumeLineEdgeMap(1)), first, last);
        const gp_Pnt atParameter = curve->Value(arc.TrimParameters[side]);
        const Vec3f& trim = arc.TrimPoints[side];
        EXPECT_LT(atParameter.Distance(gp_Pnt(trim.x, trim.y, trim.z)), 1e-6);
        const double length = 100 * c.to * kDegree;
        EXPECT_EQ(arc.EndSetbacks[side] >= length - 1e-6, c.usedUp) << arc.EndSetbacks[side];
        if (c.usedUp) {
            EXPECT_EQ(arc.TrimParameters[side], side == 0 ? last : first);
        }
    }
}

TEST_F(NetworkTest, EveryEndJoinsExactlyOneNode) {
    // 150 lines from one point: 150 coincident ends, more than one node can hold.
    for (int k = 0; k < 150; ++k) Line(Vec3f(), OnCircle(Vec3f(), 100, k * 2.4));
    Work();
    ASSERT_TRUE(builder.BuildChannelNodes(true, false));
    ExpectGraphConsistent();
    ASSERT_EQ(ChannelNodeTable.GetSize(), 152);
    EXPECT_EQ(ChannelNodeTable[0].JoinedEnds.size(), 100u);
    EXPECT_EQ(ChannelNodeTable[0].JoinedEnds[0], 0);  // the opening end first, then by code

    // A chain of ends 0.8e-5 apart: the middle end joins the first node only.
    ResetVolumeLines();
    Line(Vec3f(-50, 0, 0), Vec3f(0, 0, 0));
    Line(Vec3f(0.8e-5, 0, 0), Vec3f(0.8e-5, 50, 0));
    Line(Vec3f(1.6e-5, 0, 0), Vec3f(1.6e-5, 0, 50));
    Work();
    ASSERT_TRUE(builder.BuildChannelNodes(true, false));
    ExpectGraphConsistent();
    EXPECT_EQ(WorkingVolumeLineTable[0].EndNodeIndex[1], WorkingVolumeLineTable[1].EndNodeIndex[0]);
    EXPECT_NE(WorkingVolumeLineTable[2].EndNodeIndex[0], WorkingVolumeLineTable[1].EndNodeIndex[0]);
}

TEST_F(NetworkTest, KindTwoLinesJoinOnlyWhenAsked) {
    Line(Vec3f(-50, 0, 0), Vec3f(0, 0, 0));
    Line(Vec3f(0, 0, 0), Vec3f(0, 50, 0));
    Work();
    WorkingVolumeLineTable[1].LineKind = 2;
    ASSERT_TRUE(builder.BuildChannelNodes(true, false));
    ExpectGraphConsistent();
    EXPECT_EQ(ChannelNodeTable[WorkingVolumeLineTable[0].EndNodeIndex[1]].JoinedEnds.size(), 1u);
    ASSERT_TRUE(builder.BuildChannelNodes(true, true));
    ExpectGraphConsistent(true);
    EXPECT_EQ(ChannelNodeTable[WorkingVolumeLineTable[0].EndNodeIndex[1]].JoinedEnds.size(), 2u);
}

TEST_F(NetworkTest, RoutesAreNumberedByLowestLineIndex) {
    builder.LabelLineRoutes();
    EXPECT_EQ(VolumeLineRouteCount, 0);
    EXPECT_TRUE(builder.BuildChannelNodes(true, false));  // no lines: an empty graph
    EXPECT_EQ(ChannelNodeTable.GetSize(), 0);

    // Group A: lines 0 and 2 (an L); group B: lines 1 and 3 (a chain), far away.
    Line(Vec3f(0, 0, 0), Vec3f(50, 0, 0));
    Line(Vec3f(0, 500, 0), Vec3f(50, 500, 0));
    Line(Vec3f(50, 0, 0), Vec3f(50, 50, 0));
    Line(Vec3f(50, 500, 0), Vec3f(100, 500, 0));
    Work();
    ASSERT_TRUE(builder.BuildChannelNodes(true, false));
    builder.LabelLineRoutes();
    EXPECT_EQ(VolumeLineRouteCount, 2);
    const int expected[] = {1, 2, 1, 2};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(WorkingVolumeLineTable[i].RouteId, expected[i]) << i;
}

}  // namespace
}  // namespace geoweave_test
