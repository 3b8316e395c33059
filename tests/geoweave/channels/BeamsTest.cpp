// Beam elements along the volume lines, and the removal of lines with their elements.
#include "ChannelFixture.h"
#include "lumivex/BEALineData.h"

namespace {

using geoweave_test::VolumeLineTest;

// Checks how volume lines become beam elements and what happens to the elements when lines go.
// Line fills VolumeLineTable, GetBeanBack turns the table into the elements and points of beams,
// and the delete calls then change both sides. An element reaches its points by index and its line
// through m_VolumeLineIndex, where -1 means no line. Because that index is a position in the
// table, removing a line has to renumber the elements of the lines behind it.
class Beams : public VolumeLineTest {
protected:
    // A straight line from a to b with radii rs at the start and re at the end, fixed divide
    // number n.
    void Line(Vec3f a, Vec3f b, double rs, double re, int n, bool cooler, int profile) {
        // Each radius fills all three dimensions of its end, so a trapezoid gets equal ones. The
        // 0.5 and the 3 come back as section parameter and design number of channel elements.
        gui.BuildStraightLine(a.x, a.y, a.z, b.x, b.y, b.z, rs, rs, rs, re, re, re, n, cooler,
                              profile, 0.5, true, 0, 0.0, 0.0, Vec3f(), 3, CString(),
                              ChannelDraftPara());
    }
    // A free element (made from no line) between two new points.
    void AddFreeElement(Vec3f a, Vec3f b) {
        // Kind 9 is a marker: the builds in these tests give 20, 21, 22 or a runner's kind, so a 9
        // found later is this element.
        BEASUBDATA e;
        e.m_ElementKind = 9;
        beams.Addelement(a, b, e);
    }
    const Vec3f& Node(int element, bool second) {
        const BEASUBDATA& e = beams.m_ElementArray[element];
        return beams.m_PointArray[second ? e.m_EndIndex : e.m_StartIndex];
    }
    std::vector<int> LineIndices() {
        std::vector<int> indices;
        for (int e = 0; e < beams.m_ElementArray.GetSize(); ++e)
            indices.push_back(beams.m_ElementArray[e].m_VolumeLineIndex);
        return indices;
    }

    CBEALineData beams;
};

// Radii 2 and 4 are diameters 4 and 8, spread over four elements: each grows by 1, so element k
// runs from 4 + k to 5 + k and covers 10 of the 40 units.
TEST_F(Beams, ChannelLinesBecomeChainsWithLinearlySpreadDiameters) {
    AddFreeElement(Vec3f(0, 50, 0), Vec3f(0, 60, 0));
    Line(Vec3f(0, 0, 0), Vec3f(40, 0, 0), 2, 4, 4, true, 6);
    gui.GetBeanBack(beams);
    ASSERT_EQ(beams.m_ElementArray.GetSize(), 5);
    EXPECT_EQ(beams.m_bLoaded, 1);
    for (int k = 0; k < 4; ++k) {
        const BEASUBDATA& e = beams.m_ElementArray[k];
        ASSERT_EQ(e.m_SizeCount, 1);
        EXPECT_DOUBLE_EQ(e.m_StartSize[0], 4.0 + k);
        EXPECT_DOUBLE_EQ(e.m_EndSize[0], 5.0 + k);
        EXPECT_EQ(e.m_ElementKind, 20);
        EXPECT_EQ(e.m_ChannelFlag, 1);
        EXPECT_EQ(e.m_VolumeLineIndex, 0);
        EXPECT_EQ(e.m_DesignNumber, 3);
        EXPECT_FLOAT_EQ(e.m_SectionParameter, 0.5f);
        EXPECT_NEAR(Node(k, false).x, 10.0 * k, 1e-9);
        EXPECT_NEAR(Node(k, true).x, 10.0 * (k + 1), 1e-9);
        if (k > 0) {
            // Neighbours must share the point itself, not just its coordinates, or the chain would
            // fall apart into loose elements.
            EXPECT_EQ(e.m_StartIndex, beams.m_ElementArray[k - 1].m_EndIndex);
        }
    }
    // The free element comes after the new ones, unchanged.
    EXPECT_EQ(beams.m_ElementArray[4].m_VolumeLineIndex, -1);
    EXPECT_EQ(beams.m_ElementArray[4].m_ElementKind, 9);
    EXPECT_EQ(Node(4, true).y, 60.0);
    // Building again replaces the line's elements and keeps the free one.
    gui.GetBeanBack(beams);
    // Five and not nine: the four elements of the earlier build are dropped before the new ones
    // are added.
    EXPECT_EQ(beams.m_ElementArray.GetSize(), 5);
}

TEST_F(Beams, EachProfileGetsItsElements) {
    Line(Vec3f(0, 0, 0), Vec3f(0, 0, 10), 3, 3, 2, true, 7);     // baffle
    Line(Vec3f(5, 0, 0), Vec3f(5, 0, 10), 2, 2, 2, true, 8);     // bubbler
    Line(Vec3f(9, 0, 0), Vec3f(9, 0, 10), 2, 2, 2, true, 3);     // cooling rectangle: none
    Line(Vec3f(20, 0, 0), Vec3f(20, 0, 10), 2, 3, 2, false, 4);  // runner trapezoid
    VolumeLineTable[1].SectionSize2[0] = 1.0;
    VolumeLineTable[1].BubblerInletDirection = Vec3f(0, 1, 0);
    VolumeLineTable[1].BaffleBubblerNumber = 6;
    gui.GetBeanBack(beams);
    // One for the baffle, one for the bubbler, none for the rectangle and two for the runner. Only
    // the runner follows its divide number of 2, so its elements start at index 2.
    ASSERT_EQ(beams.m_ElementArray.GetSize(), 4);
    // The baffle: one element from the end point to the start point.
    EXPECT_EQ(beams.m_ElementArray[0].m_ElementKind, 21);
    EXPECT_EQ(Node(0, false).z, 10.0);
    EXPECT_EQ(beams.m_ElementArray[0].m_StartSize[0], 6.0);
    // The bubbler: the ratio of its radii and its inlet.
    const BEASUBDATA& bubbler = beams.m_ElementArray[1];
    EXPECT_EQ(bubbler.m_ElementKind, 22);
    // The second radius 1.0 set above, divided by the line's radius 2.
    EXPECT_FLOAT_EQ(bubbler.m_SectionParameter, 0.5f);
    EXPECT_EQ(bubbler.m_BubblerInletDirection[1], 1.0);
    EXPECT_EQ(bubbler.m_BaffleBubblerNumber, 6);
    EXPECT_EQ(bubbler.m_VolumeLineIndex, 1);
    // The trapezoid: three sizes, the height not doubled.
    const BEASUBDATA& runner = beams.m_ElementArray[2];
    EXPECT_EQ(runner.m_VolumeLineIndex, 3);
    EXPECT_EQ(runner.m_ChannelFlag, 0);
    EXPECT_EQ(runner.m_ElementKind, 4);
    ASSERT_EQ(runner.m_SizeCount, 3);
    // Dimension 2 is written as 4 where it is doubled and as 2 for the height. Halfway to radius 3
    // it is 2.5, so the first element ends at 5, and the last ends with the height 3.
    EXPECT_DOUBLE_EQ(runner.m_StartSize[0], 4.0);
    EXPECT_DOUBLE_EQ(runner.m_EndSize[1], 5.0);
    EXPECT_DOUBLE_EQ(runner.m_StartSize[2], 2.0);
    EXPECT_DOUBLE_EQ(beams.m_ElementArray[3].m_EndSize[2], 3.0);
}

TEST_F(Beams, HeatedRunnerLinesPassTheirHeatingDataOn) {
    Line(Vec3f(0, 0, 0), Vec3f(0, 0, 20), 2, 2, 2, false, 1);
    Line(Vec3f(5, 0, 0), Vec3f(5, 0, 20), 2, 2, 1, false, 3);
    for (int i = 0; i < 2; ++i) {
        VolumeLineTable[i].HeatingKind = 2;
        VolumeLineTable[i].HeatDims = {1, 2, 3};
        VolumeLineTable[i].HeatFit = false;
    }
    gui.GetBeanBack(beams);
    ASSERT_EQ(beams.m_ElementArray.GetSize(), 3);
    for (int k = 0; k < 2; ++k) {
        const BEASUBDATA& e = beams.m_ElementArray[k];
        EXPECT_EQ(e.m_HeatingKind, 2);
        EXPECT_EQ(e.m_HeatFit, 0);
        EXPECT_EQ(e.m_HeatDims.size(), 3u);
        ASSERT_FALSE(e.m_HeatCoilDrawPoints.empty());
        // Each element gets the coil points of its own stretch, ending at its end: z = 10 for the
        // first, 20 for the second.
        EXPECT_NEAR(e.m_HeatCoilDrawPoints.back().z, 10.0 * (k + 1), 1e-9);
    }
    EXPECT_EQ(beams.m_ElementArray[2].m_HeatingKind, 0);  // a rectangle takes no coil
    EXPECT_TRUE(beams.m_ElementArray[2].m_HeatCoilDrawPoints.empty());
}

TEST_F(Beams, RemovedLinesFreeTheirElementsAndTheOthersFollow) {
    for (int i = 0; i < 3; ++i)
        Line(Vec3f(0, 10.0 * i, 0), Vec3f(10, 10.0 * i, 0), 2, 2, 1, true, 6);
    // Key 3 belongs to table index 2, as the map counts from 1. The shape is kept to prove that
    // this same edge moves up to key 2.
    const TopoDS_Shape third = VolumeLineEdgeMap.FindKey(3);
    gui.GetBeanBack(beams);
    CArray<int, int&> lines;
    int one = 1;
    lines.Add(one);
    gui.DeleteSurfaceBeam(lines, beams);
    // The removed line's element stays with -1, and the third line's element follows it from index
    // 2 to 1.
    EXPECT_EQ(LineIndices(), (std::vector<int>{0, -1, 1}));
    ASSERT_EQ(VolumeLineTable.GetSize(), 2);
    EXPECT_TRUE(VolumeLineEdgeMap.FindKey(2).IsSame(third));
    EXPECT_EQ(VolumeLineTable[1].StartPoint.y, 20.0);
    // An index outside the table changes nothing.
    int nine = 9;
    lines.Add(nine);
    // The list now holds 1, which is valid, and 9. Since the table keeps both lines, the whole
    // list is checked before any removal.
    EXPECT_THROW(gui.DeleteSurfaceBeam(lines, beams), CInvalidArgException);
    EXPECT_EQ(VolumeLineTable.GetSize(), 2);
}

TEST_F(Beams, ElementsLyingOnALineRemoveItAndTheRestAreRenumbered) {
    for (int i = 0; i < 3; ++i)
        Line(Vec3f(0, 10.0 * i, 0), Vec3f(10, 10.0 * i, 0), 2, 2, 1, true, 6);
    gui.GetBeanBack(beams);
    // Reversed on line 1, and one 2e-7 off line 2.
    AddFreeElement(Vec3f(10, 10, 0), Vec3f(0, 10, 0));
    AddFreeElement(Vec3f(0, 20 + 2e-7, 0), Vec3f(10, 20, 0));
    CArray<int, int&> elements;
    int off = 4;
    elements.Add(off);
    gui.DeleteNoUseSurfaceBeam(elements, beams);
    // Being 2e-7 away is already too far to count as lying on the line.
    EXPECT_EQ(VolumeLineTable.GetSize(), 3);
    int reversed = 3;
    elements.Add(reversed);
    gui.DeleteNoUseSurfaceBeam(elements, beams);
    ASSERT_EQ(VolumeLineTable.GetSize(), 2);
    EXPECT_EQ(VolumeLineTable[1].StartPoint.y, 20.0);
    EXPECT_EQ(LineIndices(), (std::vector<int>{0, -1, 1, -1, -1}));
}

TEST_F(Beams, DeletingByIndexKeepsTheOtherLinesWithTheirEdgesOnTheMainPair) {
    for (int i = 0; i < 4; ++i)
        Line(Vec3f(0, 10.0 * i, 0), Vec3f(10, 10.0 * i, 0), 2, 2, 1, true, 6);
    const TopoDS_Shape second = VolumeLineEdgeMap.FindKey(2), fourth = VolumeLineEdgeMap.FindKey(4);
    // From here new lines go to the virtual table. The deletion below must still work on the main
    // one.
    IGES_GUI::SetUpdateForVirtualVolumeLines(1);
    Line(Vec3f(0, 0, 5), Vec3f(10, 0, 5), 2, 2, 1, true, 6);
    CArray<int, int&> indices;
    // Index 0 is given twice but must count once. Removing position 0 twice in turn would also
    // take the line at y = 10.
    for (int index : {0, 0, 2}) indices.Add(index);
    COCCGeometry().DeleteVolumeLinesByIndex(indices);
    EXPECT_EQ(VirtualVolumeLineTable.GetSize(), 1);
    ASSERT_EQ(VolumeLineTable.GetSize(), 2);
    ASSERT_EQ(VolumeLineEdgeMap.Extent(), 2);
    EXPECT_EQ(VolumeLineTable[0].StartPoint.y, 10.0);
    EXPECT_EQ(VolumeLineTable[1].StartPoint.y, 30.0);
    EXPECT_TRUE(VolumeLineEdgeMap.FindKey(1).IsSame(second));
    EXPECT_TRUE(VolumeLineEdgeMap.FindKey(2).IsSame(fourth));
}

}  // namespace
