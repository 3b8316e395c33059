// Line refit: lines rebuilt between their node positions, dropped lines, refused inputs.
#include "NetworkFixture.h"
#include "network/internal/CurveFolding.h"
#include "network/internal/NetworkGeometry.h"

namespace geoweave_test {
namespace {

TEST_F(NetworkTest, RefitLinesEndExactlyAtTheirNodes) {
    Line(Vec3f(-50, 0, 0), Vec3f(0, 0, 0));
    Line(Vec3f(0.5e-5, 0, 0), Vec3f(0, 50, 0));
    Arc(Vec3f(0, 0, 0), 50, 90, 180);  // from (0, 50) round to (-50, 0): closes a loop
    Work();
    ASSERT_TRUE(builder.BuildChannelNodes(true, false));
    const Vec3f joint = ChannelNodeTable[WorkingVolumeLineTable[0].EndNodeIndex[1]].Position;
    EXPECT_EQ(joint.x, 0.0);  // the end that opened the node
    const Vec3f oldArcMiddle = WorkingVolumeLineTable[2].MiddlePoint;
    ASSERT_TRUE(builder.RefitAllLinesToNodes(std::vector<bool>(3, false)));
    ExpectPaired();
    ASSERT_EQ(WorkingVolumeLineTable.GetSize(), 3);
    EXPECT_EQ(WorkingVolumeLineTable[1].StartPoint.x, 0.0);
    EXPECT_EQ(WorkingVolumeLineTable[1].StartPoint.y, 0.0);
    for (int i = 0; i < 3; ++i)
        for (int side = 0; side < 2; ++side) {
            const VolumeLines_Vexel& rec = WorkingVolumeLineTable[i];
            const Vec3f& p = ChannelNodeTable[rec.EndNodeIndex[side]].Position;
            EXPECT_LT((side ? rec.EndPoint : rec.StartPoint).distance(p), 1e-12) << i;
        }
    // The refitted arc still follows the old one.
    EXPECT_LT(WorkingVolumeLineTable[2].MiddlePoint.distance(oldArcMiddle), 0.05);
    EXPECT_NE(WorkingVolumeLineTable[2].LineType, 0);
}

TEST_F(NetworkTest, ARefitArcKeepsItsCurvatureAtItsEnds) {
    // An arc of radius 37 with a thin section, alone and with its start node moved as a
    // collapsed short line moves it: the refit curve stays about as gentle as the arc, so the
    // curvature check passes it. Samples kept clear of the ends once left the interpolation a
    // gap to fill with a hook tighter than the section.
    for (const double moved : {0.0, 0.4, 6.0}) {
        ResetVolumeLines();
        Arc(Vec3f(0, 0, 0), 37, 10, 110, 2.66);
        Work();
        ASSERT_TRUE(builder.BuildChannelNodes(true, false));
        ChannelNodeTable[WorkingVolumeLineTable[0].EndNodeIndex[0]].Position.y += moved;
        ASSERT_TRUE(builder.RefitAllLinesToNodes(std::vector<bool>(1, false)));
        double curvature = 0;
        network_internal::CurveFoldsIntoItself(network_internal::LineEdge(0), 2.66, &curvature);
        EXPECT_LT(curvature, 1.5 / 37) << moved;
        EXPECT_FALSE(builder.CheckCurvedPipeCurvature()) << moved;
        EXPECT_LT(WorkingVolumeLineTable[0].MiddlePoint.distance(OnCircle(Vec3f(), 37, 60)),
                  0.01 + moved)
            << moved;
    }
}

TEST_F(NetworkTest, RefitDropsFlaggedLinesButKeepsHeatingLines) {
    Line(Vec3f(0, 0, 0), Vec3f(50, 0, 0));
    Line(Vec3f(50, 0, 0), Vec3f(50, 50, 0));
    Line(Vec3f(50, 50, 0), Vec3f(0, 50, 0));
    Work();
    WorkingVolumeLineTable[2].LineKind = 2;
    ASSERT_TRUE(builder.BuildChannelNodes(true, false));
    const CArray<VolumeLines_Vexel> before = WorkingVolumeLineTable;
    // A flag vector of the wrong length changes nothing.
    for (size_t n : {size_t(2), size_t(4)}) {
        EXPECT_FALSE(builder.RefitAllLinesToNodes(std::vector<bool>(n, true)));
        ASSERT_EQ(WorkingVolumeLineTable.GetSize(), 3);
    }
    ASSERT_TRUE(builder.RefitAllLinesToNodes({true, false, true}));
    ExpectPaired();
    ASSERT_EQ(WorkingVolumeLineTable.GetSize(), 2);
    EXPECT_EQ(WorkingVolumeLineTable[0].StartPoint.distance(before[1].StartPoint), 0.0);
    EXPECT_EQ(WorkingVolumeLineTable[1].LineKind, 2);
}

TEST_F(NetworkTest, SingleLineRefitReplacesOneEdge) {
    Line(Vec3f(0, 0, 0), Vec3f(50, 0, 0));
    Line(Vec3f(50, 0.4e-5, 0), Vec3f(50, 50, 0));
    Work();
    ASSERT_TRUE(builder.BuildChannelNodes(true, false));
    ASSERT_TRUE(builder.RefitLineToNodes(3));  // an end of line 1
    ExpectPaired();
    EXPECT_EQ(WorkingVolumeLineTable[1].StartPoint.y, 0.0);
}

}  // namespace
}  // namespace geoweave_test
