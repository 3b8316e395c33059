// Heating-element parameters on the volume lines.
#include "ChannelFixture.h"
#include "mfc/Exceptions.h"

namespace {

using geoweave_test::VolumeLineTest;

// Writes heating parameters to built volume lines and checks the kind, the stored list, the
// division count and whether the coil fits. Lines come from Straight and are addressed by their
// row in VolumeLineTable, so they must be built before a parameter call. The Set call works from a
// start row to the end, or on the last row for -1, while the Modify call takes a list of rows.
// Both work on the caller's one list but give a line its own copy, with that line's direction in
// the final three entries where the kind has one.
class HeatCoilTest : public VolumeLineTest {
protected:
    // Three lines along x, y and z of lengths 10, 20 and 30.
    void ThreeLines() {
        Straight(Vec3f(0, 0, 0), Vec3f(10, 0, 0), 1.0, 2.0);
        Straight(Vec3f(0, 0, 0), Vec3f(0, 20, 0), 1.0, 2.0);
        Straight(Vec3f(0, 0, 0), Vec3f(0, 0, 30), 1.0, 2.0);
    }
    // A kind-2 list of 12 entries needing 10 + 3*5 + 4*6 = 49 mm.
    std::vector<double> Coil49() { return {0, 0, 0, 10, 0, 3, 4, 5, 6, 0, 0, 0}; }
};

TEST_F(HeatCoilTest, LastLineModeChangesOnlyTheLastLine) {
    ThreeLines();
    std::vector<double> tube = {1.0, 2.0};
    gui.SetHeatCoilParameterToVolumeLines(-1, 1, tube);
    EXPECT_EQ(VolumeLineTable[1].HeatingKind, 0);
    EXPECT_EQ(VolumeLineTable[1].DivideNum, 5);
    EXPECT_EQ(VolumeLineTable[2].HeatingKind, 1);
    // Kind 1 sets the division count to 1, while the line before it keeps the 5 it was built with.
    EXPECT_EQ(VolumeLineTable[2].DivideNum, 1);
    EXPECT_EQ(VolumeLineTable[2].HeatDims, tube);  // kind 1: no direction written
}

TEST_F(HeatCoilTest, SetFromAnIndexWritesEachLinesOwnDirection) {
    ThreeLines();
    std::vector<double> coil = Coil49();
    gui.SetHeatCoilParameterToVolumeLines(1, 2, coil);
    EXPECT_EQ(VolumeLineTable[0].HeatingKind, 0);
    for (int i : {1, 2}) {
        const std::vector<double>& dims = VolumeLineTable[i].HeatDims;
        ASSERT_EQ(dims.size(), 12u);
        EXPECT_EQ(dims[3], 10.0);
        EXPECT_EQ(Vec3f(dims[9], dims[10], dims[11]), i == 1 ? Vec3f(0, 1, 0) : Vec3f(0, 0, 1));
        EXPECT_EQ(VolumeLineTable[i].DivideNum, i == 1 ? 5 : 8);
    }
    // The coil needs 49 mm and these lines are 20 and 30 long. The parameters are stored all the
    // same; only the flag tells that they do not fit.
    EXPECT_FALSE(VolumeLineTable[1].HeatFit);
    EXPECT_FALSE(VolumeLineTable[2].HeatFit);
    // Kind 0 and a start at the end do nothing; a start below -1 is refused.
    gui.SetHeatCoilParameterToVolumeLines(0, 0, coil);
    gui.SetHeatCoilParameterToVolumeLines(3, 2, coil);
    EXPECT_EQ(VolumeLineTable[0].HeatingKind, 0);
    EXPECT_THROW(gui.SetHeatCoilParameterToVolumeLines(-2, 2, coil), CInvalidArgException);
}

TEST_F(HeatCoilTest, ACoilFitsWithinTheSlack) {
    struct Case {
        double length;
        bool fits;
    };
    for (const Case& c : {Case{48.9995, true}, Case{48.0, false}, Case{60.0, true}}) {
        geoweave_test::ResetVolumeLines();
        Straight(Vec3f(0, 0, 0), Vec3f(c.length, 0, 0));
        std::vector<double> coil = Coil49();
        gui.SetHeatCoilParameterToVolumeLines(0, 2, coil);
        EXPECT_EQ(VolumeLineTable[0].HeatFit, c.fits) << c.length;
    }
}

TEST_F(HeatCoilTest, ModifyHandlesEachListedLineOnceAndStoresKindZero) {
    ThreeLines();
    // The repeated 2 is handled once, and 7 and -1 are passed over as out of range; here -1 does
    // not mean the last line.
    std::vector<int> indices = {2, 2, 0, 7, -1};
    std::vector<double> list = {5, 6, 7};
    VolumeLineTable[0].HeatFit = false;
    gui.ModifyHeatCoilParameterToVolumeLines(indices, 0, list);
    EXPECT_TRUE(VolumeLineTable[0].HeatFit);
    // The list has just the three direction entries, so 5, 6, 7 are replaced completely.
    EXPECT_EQ(VolumeLineTable[0].HeatDims, (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(VolumeLineTable[2].HeatDims, (std::vector<double>{0, 0, 1}));
    EXPECT_TRUE(VolumeLineTable[1].HeatDims.empty());
    EXPECT_EQ(VolumeLineTable[2].DivideNum, 8);
}

TEST_F(HeatCoilTest, ShortListsAreRefusedWhole) {
    ThreeLines();
    std::vector<int> all = {0, 1, 2};
    std::vector<double> two = {1, 2}, seven = {0, 0, 0, 1, 0, 0, 0},
                        eight = {0, 0, 0, 1, 0, 0, 0, 0};
    // The same kind takes two entries through the Set call, but the Modify call refuses them.
    gui.ModifyHeatCoilParameterToVolumeLines(all, 1, two);
    gui.SetHeatCoilParameterToVolumeLines(0, 2, seven);
    gui.SetHeatCoilParameterToVolumeLines(0, 3, eight);
    for (const VolumeLines& line : VolumeLineTable) {
        EXPECT_EQ(line.HeatingKind, 0);
        EXPECT_TRUE(line.HeatDims.empty());
    }
    // Eight entries are the least that kind 2 accepts, one more than the list refused above; for
    // kind 3 eight were still too few.
    gui.SetHeatCoilParameterToVolumeLines(0, 2, eight);
    EXPECT_EQ(VolumeLineTable[0].HeatingKind, 2);
}

TEST_F(HeatCoilTest, DeletingAllClearsEveryLine) {
    ThreeLines();
    std::vector<double> coil = Coil49();
    gui.SetHeatCoilParameterToVolumeLines(0, 2, coil);
    gui.DelAllHeatCoilParameterFormVolumeLinesToSurface();
    for (const VolumeLines& line : VolumeLineTable) {
        EXPECT_EQ(line.HeatingKind, 0);
        EXPECT_TRUE(line.HeatDims.empty());
        // The 49 mm coil fitted none of the three lines, so the flag has been put back to true.
        EXPECT_TRUE(line.HeatFit);
    }
}

}  // namespace
