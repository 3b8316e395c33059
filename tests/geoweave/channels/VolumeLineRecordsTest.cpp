// The volume-line record, its working copy, the channel node and the channel-design record.
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <cmath>

#include "channels/internal/VolumeLineRecords.h"
#include "geoweave/ChannelDesignInfo.h"
#include "gtest/gtest.h"
#include "mfc/Array.h"

namespace {

// Code that adds a line without filling every field relies on these values, so changing a default
// changes such lines too.
TEST(VolumeLineRecords, ADefaultLineHasTheTableDefaults) {
    const VolumeLines line;
    for (int end = 0; end < 2; ++end) {
        EXPECT_EQ(line.SectionSize[end], 10.0);
        EXPECT_EQ(line.SectionSize2[end], 10.0);
        EXPECT_EQ(line.SectionSize3[end], 10.0);
        for (int32_t code : line.NeighbourEnds[end]) EXPECT_EQ(code, -1);
        // Compared with a fresh gp_Circ, so the test follows the library's default radius instead
        // of fixing a number.
        EXPECT_EQ(line.EndSectionCircles[end].Radius(), gp_Circ().Radius());
        EXPECT_TRUE(line.EndSectionWires[end].IsNull());
    }
    EXPECT_EQ(line.LineType, 0);
    EXPECT_TRUE(line.Cooler);
    EXPECT_EQ(line.DivideNum, 1);
    EXPECT_EQ(line.LineKind, 0);
    EXPECT_EQ(line.RouteId, -1);
    EXPECT_EQ(line.RouteShellIndex, -1);
    EXPECT_EQ(line.MirrorNumber, 1);
    EXPECT_TRUE(line.HeatFit);
    EXPECT_EQ(line.HeatingKind, 0);
    EXPECT_EQ(line.BaffleBubblerNumber, -1);
    EXPECT_EQ(line.DesignNumber, 0);
    EXPECT_TRUE(line.HostReference.IsEmpty());
    EXPECT_EQ(line.LinkNumber, -1);
    // A point far into the array is checked to show that zeroing does not stop at the first
    // entries.
    EXPECT_EQ(line.SectionRingPoints[719].x, 0.0);
}

// Copying a TopoDS_Shape copies a light handle to shared geometry, whereas the vector and the
// string behave as values. Changing the copy's list or text must therefore leave the source alone.
TEST(VolumeLineRecords, ACopySharesShapesButOwnsItsListAndText) {
    VolumeLines source;
    source.LoftShape = BRepBuilderAPI_MakeVertex(gp_Pnt(1, 2, 3)).Shape();
    source.HeatDims = {1.0, 2.0};
    source.HostReference = L"001002";
    VolumeLines copy = source;
    copy.HeatDims.push_back(3.0);
    copy.HostReference = L"009";
    EXPECT_EQ(source.HeatDims, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(source.HostReference, CString(L"001002"));
    // IsSame holds when both handles refer to the same underlying shape at the same location,
    // which a rebuilt vertex would not satisfy.
    EXPECT_TRUE(copy.LoftShape.IsSame(source.LoftShape));
}

// Assignment overwrites the fields taken from the line but leaves those that only the working copy
// holds, so a working copy can be refreshed without losing its node and section data.
TEST(VolumeLineRecords, AssignFromVolumeLinesKeepsTheWorkingFields) {
    VolumeLines line;
    line.StartPoint = Vec3f(1, 2, 3);
    // The values differ from the defaults, for example 7 against 1 divisions, so a field that was
    // not copied would show.
    line.DivideNum = 7;
    line.LineKind = 3;
    line.MirrorNumber = 4;
    line.HeatDims = {5.0};
    line.ExtraShapes[0] = BRepBuilderAPI_MakeVertex(gp_Pnt(0, 0, 0)).Shape();
    line.DesignNumber = 9;

    VolumeLines_Vexel work;
    // The working fields are filled before the assignment; set afterwards, they could not show
    // that it preserves them.
    work.EndNodeIndex[1] = 12;
    work.EndSetbacks[0] = 0.5;
    work.SectionStartPoints[1] = Vec3f(4, 4, 4);
    work.SectionPointAngles = {30.0, 60.0};
    work.EndRingNodeIds[0] = std::make_shared<std::vector<int>>(std::vector<int>{1, 2, 3});
    work.NearPart = true;
    work.AssignFromVolumeLines(line);

    EXPECT_EQ(work.StartPoint, line.StartPoint);
    EXPECT_EQ(work.DivideNum, 7);
    EXPECT_EQ(work.LineKind, 3);
    EXPECT_EQ(work.MirrorNumber, 4);
    EXPECT_EQ(work.HeatDims, line.HeatDims);
    // The working copy has a single extra shape, which comes from the line's entry 0.
    EXPECT_TRUE(work.ExtraShape.IsSame(line.ExtraShapes[0]));
    EXPECT_EQ(work.EndNodeIndex[1], 12);
    EXPECT_EQ(work.EndSetbacks[0], 0.5);
    EXPECT_EQ(work.SectionStartPoints[1], Vec3f(4, 4, 4));
    EXPECT_EQ(work.SectionPointAngles, (std::vector<double>{30.0, 60.0}));
    // Checked first because the next line dereferences the pointer.
    ASSERT_TRUE(work.EndRingNodeIds[0]);
    EXPECT_EQ(work.EndRingNodeIds[0]->size(), 3u);
    EXPECT_TRUE(work.NearPart);
}

// Each copy of a working record holds the same ring list through a shared_ptr, so a node id added
// through one copy is seen by all, and the list is freed with its last owner.
TEST(VolumeLineRecords, WorkingCopiesShareTheirRingListsAndFreeThemOnce) {
    CArray<VolumeLines_Vexel> table;
    VolumeLines_Vexel work;
    work.EndRingNodeIds[1] = std::make_shared<std::vector<int>>(std::vector<int>{7});
    table.Add(work);
    table.Add(work);
    table[0].EndRingNodeIds[1]->push_back(8);
    // The 8 pushed through entry 0 joins the 7 in the one shared list, giving two ids in entry 1
    // as well.
    EXPECT_EQ(table[1].EndRingNodeIds[1]->size(), 2u);
    table.RemoveAll();  // ASan would report a second free
    // Three owners existed, namely work and the two table entries. One remains once the table is
    // emptied.
    EXPECT_EQ(work.EndRingNodeIds[1].use_count(), 1);
}

// A plain bend node joins exactly two ends, is a straight joint and has equal largest and smallest
// section sizes. After the first case, each one breaks a single condition.
TEST(VolumeLineRecords, PlainBendNodes) {
    struct Case {
        std::vector<int> ends;
        bool straight;
        double maxSize, minSize;
        bool plain;
    };
    // The smallest double above 5, which shows that the sizes are compared exactly and without a
    // tolerance.
    const double next = std::nextafter(5.0, 6.0);
    const Case cases[] = {
        {{0, 3}, true, 5.0, 5.0, true},     {{0}, true, 5.0, 5.0, false},
        {{0, 3, 5}, true, 5.0, 5.0, false}, {{0, 3}, false, 5.0, 5.0, false},
        {{0, 3}, true, next, 5.0, false},
    };
    for (const Case& c : cases) {
        ChannelNode node;
        node.JoinedEnds = c.ends;
        node.StraightJoint = c.straight;
        node.MaxSectionSize = c.maxSize;
        node.MinSectionSize = c.minSize;
        EXPECT_EQ(IsPlainBendNode(node), c.plain) << c.ends.size() << " ends";
    }
}

TEST(VolumeLineRecords, AFreshDesignRecordIsUnset) {
    const fcpChannelDesignInfo info;
    // The record's design number starts at 1, while that of a default VolumeLines starts at 0.
    EXPECT_EQ(info.DesignNumber, 1);
    EXPECT_EQ(info.SectionCode, 1);
    EXPECT_EQ(info.DivideNum, 1);
    // This lies below absolute zero in Celsius (-273.15), so no real temperature on that scale can
    // equal it.
    EXPECT_EQ(info.Temperature, -274.0);
    EXPECT_TRUE(info.SketchReference.IsEmpty());
}

}  // namespace
