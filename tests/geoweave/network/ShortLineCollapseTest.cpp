// Short-line collapse: the length rule, the merged node, and passes that stop early.
#include "NetworkFixture.h"

namespace geoweave_test {
namespace {

// What a stopped pass must leave as it was.
struct GraphState {
    std::vector<Vec3f> starts, ends, positions;
    std::vector<std::vector<int>> joined;
    std::vector<int> nodeIndices;

    static GraphState Take() {
        GraphState s;
        for (const VolumeLines_Vexel& rec : WorkingVolumeLineTable) {
            s.starts.push_back(rec.StartPoint);
            s.ends.push_back(rec.EndPoint);
            s.nodeIndices.push_back(rec.EndNodeIndex[0]);
            s.nodeIndices.push_back(rec.EndNodeIndex[1]);
        }
        for (const ChannelNode& node : ChannelNodeTable) {
            s.positions.push_back(node.Position);
            s.joined.push_back(node.JoinedEnds);
        }
        return s;
    }
    bool operator==(const GraphState& o) const {
        const auto same = [](const std::vector<Vec3f>& a, const std::vector<Vec3f>& b) {
            if (a.size() != b.size()) return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (a[i].distance(b[i]) != 0.0) return false;
            return true;
        };
        return same(starts, o.starts) && same(ends, o.ends) && same(positions, o.positions) &&
               joined == o.joined && nodeIndices == o.nodeIndices;
    }
};

TEST_F(NetworkTest, AStraightLineIsShortWhenItsSetbacksLeaveNoRoom) {
    // A Z of three lines with right-angle bends; the middle one is 5 long. The set-backs at
    // both bends are 1.1 * size each: sizes 4.5 / 2.2 give 4.5 in all (5 is not > 5.6), sizes
    // 3.8 / 2.2 give 3.8 (5 > 4.9).
    struct Case {
        double setbackSum;
        int lines;
    };
    for (const Case& c : {Case{4.5, 2}, Case{3.8, 3}}) {
        ResetVolumeLines();
        const double size = c.setbackSum / 2.2;
        Line(Vec3f(0, -50, 0), Vec3f(0, 0, 0), size, size);
        Line(Vec3f(0, 0, 0), Vec3f(5, 0, 0), size, size);
        Line(Vec3f(5, 0, 0), Vec3f(5, 50, 0), size, size);
        Work();
        EXPECT_TRUE(builder.CollapseShortLines(false)) << c.setbackSum;
        ExpectPaired();
        ASSERT_EQ(WorkingVolumeLineTable.GetSize(), c.lines) << c.setbackSum;
        if (c.lines == 2) {
            // Two bends: the merged node sits halfway, and both lines now end there.
            EXPECT_LT(WorkingVolumeLineTable[0].EndPoint.distance(Vec3f(2.5, 0, 0)), 1e-12);
            EXPECT_LT(WorkingVolumeLineTable[1].StartPoint.distance(Vec3f(2.5, 0, 0)), 1e-12);
        }
    }
}

TEST_F(NetworkTest, AShortStubToAFreeEndMovesTheJunctionThere) {
    Line(Vec3f(-50, 0, 0), Vec3f(0, 0, 0));
    Line(Vec3f(0, 0, 0), Vec3f(50, 0, 0));
    Line(Vec3f(0, 0, 0), Vec3f(0, 3, 0));  // the stub
    Work();
    // With the bend-only flag the stub (between a junction and a free end) stays.
    EXPECT_TRUE(builder.CollapseShortLines(true));
    ASSERT_EQ(WorkingVolumeLineTable.GetSize(), 3);
    EXPECT_TRUE(builder.CollapseShortLines(false));
    ExpectPaired();
    ASSERT_EQ(WorkingVolumeLineTable.GetSize(), 2);
    EXPECT_LT(WorkingVolumeLineTable[0].EndPoint.distance(Vec3f(0, 3, 0)), 1e-12);
}

TEST_F(NetworkTest, AStoppedCollapseLeavesEveryTableAsItWas) {
    // Line 0 is short; arc 1 joins the same two nodes the long way round.
    Line(Vec3f(0, 0, 0), Vec3f(2, 0, 0));
    Arc(Vec3f(1, 0, 0), 1, 0, 180, 0.2);
    Line(Vec3f(0, 0, 0), Vec3f(-50, 0, 0));
    Work();
    ASSERT_TRUE(builder.BuildChannelNodes(true, false));
    const GraphState before = GraphState::Take();
    EXPECT_FALSE(builder.CollapseShortLines(false));
    EXPECT_TRUE(GraphState::Take() == before);
    EXPECT_EQ(builder.CollapseShortLines_Runner(false), 1);
    EXPECT_TRUE(GraphState::Take() == before);
    ExpectPaired();
}

TEST_F(NetworkTest, RunnerCollapseRefusesLinesAgainstThePart) {
    Line(Vec3f(0, -50, 0), Vec3f(0, 0, 0));
    Line(Vec3f(0, 0, 0), Vec3f(3, 0, 0));
    Line(Vec3f(3, 0, 0), Vec3f(3, 50, 0));
    Work();
    WorkingVolumeLineTable[1].NearPart = true;
    ASSERT_TRUE(builder.BuildChannelNodes(true, false));
    const GraphState before = GraphState::Take();
    EXPECT_EQ(builder.CollapseShortLines_Runner(false), 2);
    EXPECT_TRUE(GraphState::Take() == before);
    WorkingVolumeLineTable[1].NearPart = false;
    EXPECT_EQ(builder.CollapseShortLines_Runner(false), 0);
    ExpectPaired();
    EXPECT_EQ(WorkingVolumeLineTable.GetSize(), 2);
}

TEST_F(NetworkTest, MinAngleAtNodeOfFreeEndsAndMissingNodes) {
    Line(Vec3f(0, 0, 0), Vec3f(50, 0, 0));
    Line(Vec3f(0, 0, 0), OnCircle(Vec3f(), 50, 30));
    Work();
    ASSERT_TRUE(builder.BuildChannelNodes(true, false));
    const int joint = WorkingVolumeLineTable[0].EndNodeIndex[0];
    EXPECT_NEAR(MinAngleAtNode(joint), 30.0, 1e-9);
    EXPECT_EQ(MinAngleAtNode(WorkingVolumeLineTable[0].EndNodeIndex[1]), 180.0);
    EXPECT_EQ(MinAngleAtNode(ChannelNodeTable.GetSize()), 180.0);
    EXPECT_EQ(MinAngleAtNode(-1), 180.0);
}

}  // namespace
}  // namespace geoweave_test
