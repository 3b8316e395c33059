// Straightening of nearly straight curves and merging of collinear straight chains.
#include "NetworkFixture.h"

namespace geoweave_test {
namespace {

TEST_F(NetworkTest, ShallowArcsBecomeStraightAndQuarterCirclesStay) {
    Arc(Vec3f(0, -1000, 0), 1000, 89.5, 90.5, 7.0);  // tangents 0.5 degree off the chord
    Arc(Vec3f(0, 0, 100), 50, 0, 90);                // tangents 45 degrees off
    Line(Vec3f(0, 0, 200), Vec3f(10, 0, 200));
    Work();
    const TopoDS_Shape straightEdge = VolumeLineEdgeMap(3);
    const CArray<VolumeLines_Vexel> before = WorkingVolumeLineTable;
    builder.StraightenAlignedCurvedLines();
    ExpectPaired();
    ASSERT_EQ(WorkingVolumeLineTable.GetSize(), 3);
    const VolumeLines_Vexel& shallow = WorkingVolumeLineTable[0];
    EXPECT_EQ(shallow.LineType, 0);
    EXPECT_EQ(shallow.DivideNum, 1);
    EXPECT_LT(shallow.StartPoint.distance(before[0].StartPoint), 1e-12);
    EXPECT_LT(shallow.EndPoint.distance(before[0].EndPoint), 1e-12);
    EXPECT_LT(shallow.MiddlePoint.distance((shallow.StartPoint + shallow.EndPoint) * 0.5), 1e-12);
    EXPECT_EQ(shallow.SectionSize[0], 7.0);
    EXPECT_NE(WorkingVolumeLineTable[1].LineType, 0);
    EXPECT_TRUE(VolumeLineEdgeMap(3).IsSame(straightEdge));  // straight lines keep their edge
}

TEST_F(NetworkTest, CollinearChainsMergeIntoTheLowestIndexedLine) {
    // Three collinear lines (the middle one drawn backwards) with a distinct first line.
    Line(Vec3f(0, 0, 0), Vec3f(10, 0, 0), 10, 10, 1, false);
    Line(Vec3f(25, 0, 0), Vec3f(10, 0, 0));
    Line(Vec3f(25, 0, 0), Vec3f(40, 0, 0));
    Work();
    builder.MergeCollinearStraightLines();
    ExpectPaired();
    ASSERT_EQ(WorkingVolumeLineTable.GetSize(), 1);
    const VolumeLines_Vexel& merged = WorkingVolumeLineTable[0];
    EXPECT_LT(merged.StartPoint.distance(Vec3f(0, 0, 0)), 1e-12);
    EXPECT_LT(merged.EndPoint.distance(Vec3f(40, 0, 0)), 1e-12);
    EXPECT_EQ(merged.ProfileType, 1);
    EXPECT_FALSE(merged.Cooler);
    EXPECT_EQ(merged.DivideNum, 1);
}

TEST_F(NetworkTest, MergeNeedsCollinearMatchingStraightLines) {
    // Line 0 along +X into the origin; line 1 leaves it bent by `bend` degrees.
    struct Case {
        const char* what;
        double bend, sizeAt, sizeFar;
        bool curved, kindTwo, otherKind, merges;
    };
    for (const Case& c : {Case{"2.9 degrees", 2.9, 10, 10, false, false, false, true},
                          Case{"3.1 degrees", 3.1, 10, 10, false, false, false, false},
                          Case{"node sizes differ", 0, 10.001, 10.001, false, false, false, false},
                          Case{"kind 2", 0, 10, 10, false, true, false, false},
                          Case{"other kind", 0, 10, 10, false, false, true, false},
                          Case{"taper 10-8-6", 0, 8, 6, false, false, false, true},
                          Case{"taper 10-8-7", 0, 8, 7, false, false, false, false}}) {
        ResetVolumeLines();
        const bool taper = c.sizeFar != c.sizeAt;
        Line(Vec3f(-40, 0, 0), Vec3f(0, 0, 0), taper ? 10 : 10, taper ? 8 : 10);
        Line(Vec3f(0, 0, 0), OnCircle(Vec3f(), 40, c.bend), c.sizeAt, c.sizeFar);
        Work();
        if (c.kindTwo) WorkingVolumeLineTable[0].LineKind = WorkingVolumeLineTable[1].LineKind = 2;
        if (c.otherKind) WorkingVolumeLineTable[1].LineKind = 3;
        builder.MergeCollinearStraightLines();
        ExpectPaired();
        EXPECT_EQ(WorkingVolumeLineTable.GetSize(), c.merges ? 1 : 2) << c.what;
        if (c.merges && taper) {
            EXPECT_EQ(WorkingVolumeLineTable[0].SectionSize[0], 10.0);
            EXPECT_EQ(WorkingVolumeLineTable[0].SectionSize[1], 6.0);
        }
    }
}

TEST_F(NetworkTest, AStraightLineNeverMergesWithACurveOrAtAJunction) {
    Line(Vec3f(-40, 0, 0), Vec3f(0, 0, 0));
    Arc(Vec3f(0, -1000, 0), 1000, 90, 91);  // leaves the origin along +X, curved
    Line(Vec3f(0, -40, 0), Vec3f(-40, -40, 0));
    Line(Vec3f(-40, -40, 0), Vec3f(-80, -40, 0));
    Line(Vec3f(-40, -40, 0), Vec3f(-40, -80, 0));  // a junction of three ends
    Work();
    builder.MergeCollinearStraightLines();
    ExpectPaired();
    EXPECT_EQ(WorkingVolumeLineTable.GetSize(), 5);
}

TEST_F(NetworkTest, AClosedRingOfCollinearLinesEndsTheWalk) {
    // Overlapping collinear lines whose ends pair up in a ring of two-end nodes.
    Line(Vec3f(0, 0, 0), Vec3f(10, 0, 0));
    Line(Vec3f(10, 0, 0), Vec3f(5, 0, 0));
    Line(Vec3f(5, 0, 0), Vec3f(0, 0, 0));
    Work();
    builder.MergeCollinearStraightLines();  // returns: the walk stops at a placed line
    ExpectPaired();
    EXPECT_EQ(WorkingVolumeLineTable.GetSize(), 1);
}

}  // namespace
}  // namespace geoweave_test
