// The volume-line tables: add-or-update, the virtual pair, saving and restoring.
#include <TopoDS.hxx>

#include "ChannelFixture.h"
#include "channels/internal/VolumeLineTables.h"
#include "mfc/Exceptions.h"

namespace {

using geoweave_test::VolumeLineTest;

// The second call runs the same segment from the other end, so it has to match the first record
// and update it in place. The fields set by hand between the two calls show which parts of a
// record such an update leaves alone.
TEST_F(VolumeLineTest, ALineAndItsReversalLeaveOneRecordAndOneEdge) {
    Straight(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 5.0);
    VolumeLineTable[0].HeatingKind = 2;
    VolumeLineTable[0].HeatDims = {1, 2, 3};
    VolumeLineTable[0].DesignNumber = 4;
    // The values 6.0, true, 6 and 3 differ from what the first call stored and are read back below
    // as SectionSize[0], Cooler, ProfileType and LineKind.
    Straight(Vec3f(100, 0, 0), Vec3f(0, 0, 0), 6.0, 0.0, true, 6, 3);
    ASSERT_EQ(VolumeLineTable.GetSize(), 1);
    EXPECT_EQ(VolumeLineEdgeMap.Extent(), 1);
    const VolumeLines& line = VolumeLineTable[0];
    EXPECT_EQ(line.SectionSize[0], 6.0);
    EXPECT_EQ(line.DivideNum, 1);
    EXPECT_TRUE(line.Cooler);
    EXPECT_EQ(line.ProfileType, 6);
    EXPECT_EQ(line.LineKind, 3);
    // Points, heating data and the design number stay.
    EXPECT_EQ(line.StartPoint, Vec3f(0, 0, 0));
    EXPECT_EQ(line.HeatingKind, 2);
    EXPECT_EQ(line.HeatDims.size(), 3u);
    EXPECT_EQ(line.DesignNumber, 4);
}

TEST_F(VolumeLineTest, PointsApartByTheToleranceGiveTwoRecords) {
    Straight(Vec3f(0, 0, 0), Vec3f(100, 0, 0));
    // Only the end point moves, by 1e-7 in z, and that distance already counts as a different
    // line.
    Straight(Vec3f(0, 0, 0), Vec3f(100, 0, 1e-7));
    EXPECT_EQ(VolumeLineTable.GetSize(), 2);
    EXPECT_EQ(VolumeLineEdgeMap.Extent(), 2);
    // The same points as a degree-1 curve (line type 2) are another line.
    double poles[] = {0, 0, 0, 100, 0, 0};
    // Two poles of degree 1 need 2 + 1 + 1 = 4 knots. Doubling both end knots makes the curve run
    // from pole to pole, so it covers the same segment as the first line.
    double knots[] = {0, 0, 1, 1};
    const double r = 5.0;
    gui.BuildBSpline(poles, knots, 2, 4, 1, 0, 0, r, r, r, r, r, r, 2.0, false, 0, 0.0, false, 0, 0,
                     0, Vec3f(), 0, CString());
    EXPECT_EQ(VolumeLineTable.GetSize(), 3);
    EXPECT_EQ(VolumeLineTable[2].LineType, 2);
}

TEST_F(VolumeLineTest, AnAppendReturnsTheNewIndexAndAKnownEdgeAddsNothing) {
    Straight(Vec3f(0, 0, 0), Vec3f(10, 0, 0));
    VolumeLines line;
    line.StartPoint = Vec3f(0, 5, 0);
    line.MiddlePoint = Vec3f(5, 5, 0);
    line.EndPoint = Vec3f(10, 5, 0);
    // The edge map counts from 1 and the table from 0, so edge 1 belongs to record 0.
    const TopoDS_Edge edge = TopoDS::Edge(VolumeLineEdgeMap(1));
    // The points match no record, but the edge is already in the map, so the call returns that
    // edge's record index, 0, and appends nothing.
    EXPECT_EQ(AddOrUpdateVolumeLine(line, edge), 0);
    EXPECT_EQ(VolumeLineTable.GetSize(), 1);
}

TEST_F(VolumeLineTest, TheVirtualSwitchIsolatesAndEmptiesItsPair) {
    Straight(Vec3f(0, 0, 0), Vec3f(10, 0, 0));
    gui.SetUpdateForVirtualVolumeLines(1);
    EXPECT_EQ(gui.GetUpdateForVirtualVolumeLines(), 1);
    // While the switch is on, new lines go to the virtual pair and the ordinary table and map keep
    // their single entry.
    Straight(Vec3f(0, 0, 0), Vec3f(0, 10, 0));
    Straight(Vec3f(0, 0, 0), Vec3f(0, 0, 10));
    EXPECT_EQ(VolumeLineTable.GetSize(), 1);
    EXPECT_EQ(VolumeLineEdgeMap.Extent(), 1);
    EXPECT_EQ(VirtualVolumeLineTable.GetSize(), 2);
    EXPECT_EQ(VirtualVolumeLineEdgeMap.Extent(), 2);
    gui.SetUpdateForVirtualVolumeLines(0);
    EXPECT_EQ(VirtualVolumeLineTable.GetSize(), 2);  // kept until switched on again
    // Switching on is what empties the virtual pair, so its lines must be read before the next
    // switch-on.
    gui.SetUpdateForVirtualVolumeLines(1);
    EXPECT_EQ(VirtualVolumeLineTable.GetSize(), 0);
    EXPECT_EQ(VirtualVolumeLineEdgeMap.Extent(), 0);
}

TEST_F(VolumeLineTest, ClearingWithSaveThenSaveBackRestoresTheLines) {
    Straight(Vec3f(0, 0, 0), Vec3f(10, 0, 0));
    Straight(Vec3f(0, 0, 0), Vec3f(0, 10, 0), 3.0);
    // This record is there to show that clearing the volume lines leaves the property table alone.
    PropertyVolumeLineTable.Add(VolumeLines());
    gui.ClearVolumeLinesData(true);
    EXPECT_EQ(gui.GetVolumeLinesCount(), 0);
    EXPECT_EQ(VolumeLineEdgeMap.Extent(), 0);
    EXPECT_EQ(PropertyVolumeLineTable.GetSize(), 1);
    gui.ClearVolumeLinesData_SaveBack();
    ASSERT_EQ(gui.GetVolumeLinesCount(), 2);
    ASSERT_EQ(VolumeLineEdgeMap.Extent(), 2);
    // Size 3.0 belongs to the second line drawn, so finding it at index 1 shows that the order
    // survives the round trip.
    EXPECT_EQ(VolumeLineTable[1].SectionSize[0], 3.0);
    EXPECT_EQ(SavedVolumeLineTable.GetSize(), 0);
    EXPECT_EQ(SavedVolumeLineEdgeMap.Extent(), 0);
}

TEST_F(VolumeLineTest, TheHeatingQueryReadsALineAndRefusesANegativeIndex) {
    Straight(Vec3f(0, 0, 0), Vec3f(10, 0, 0));
    VolumeLineTable[0].HeatFit = false;
    VolumeLineTable[0].HeatingKind = 1;
    VolumeLineTable[0].HeatDims = {2.0, 3.0};
    // The locals start at values opposite to the record's, so the checks fail if the query writes
    // nothing.
    bool fits = true;
    int kind = 0;
    std::vector<double> dims;
    gui.GetHeatCoilVolumeLineParameter(0, fits, kind, dims);
    EXPECT_FALSE(fits);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(dims, (std::vector<double>{2.0, 3.0}));
    // Index 1 is one past the only record: the call does not throw and kind keeps its earlier
    // value, whereas a negative index throws.
    gui.GetHeatCoilVolumeLineParameter(1, fits, kind, dims);
    EXPECT_EQ(kind, 1);
    EXPECT_THROW(gui.GetHeatCoilVolumeLineParameter(-1, fits, kind, dims), CInvalidArgException);
}

TEST_F(VolumeLineTest, DestroyingAFacadeObjectEmptiesTheLines) {
    {
        IGES_GUI other;
        // The line is drawn through the fixture yet counted through the other object, because both
        // work on the same global tables. The inner scope then ends that object's life before the
        // final checks.
        Straight(Vec3f(0, 0, 0), Vec3f(10, 0, 0));
        EXPECT_EQ(other.GetVolumeLinesCount(), 1);
    }
    EXPECT_EQ(VolumeLineTable.GetSize(), 0);
    EXPECT_EQ(VolumeLineEdgeMap.Extent(), 0);
}

}  // namespace
