// Objects made from Open CASCADE boxes: type codes, CAD face and edge selection, measures
// and boxes, shape deletion, selected-face removal, the mould block and the legacy slots.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "geoweave/facade/ModelFixture.h"

namespace {

using geoweave_test::ModelTest;

class Objects : public ModelTest {
protected:
    // Google Test constructs a new fixture for each test, so the boxes held inside the facade
    // start afresh every time.
    IGES_GUI gui;
};

TEST_F(Objects, TypeCodesOfTheCallersArray) {
    AddBox(0, 0, 0, 1, 1, 1, -1);
    AddBox(2, 0, 0, 3, 1, 1, 3);
    EXPECT_EQ(gui.GetMultiObjectCount(objects), 2);
    EXPECT_EQ(gui.GetMultiObjectType(objects, 1), 3);
    gui.SetMultiObjectType(objects, 0, 202);
    // A negative index is ignored without a throw, and object 0 keeps its 202. An index equal to
    // the array's size throws instead.
    gui.SetMultiObjectType(objects, -1, 8);
    EXPECT_EQ(objects[0]->m_DomainCode, 202);
    EXPECT_THROW(gui.SetMultiObjectType(objects, 2, 8), CInvalidArgException);
    EXPECT_THROW(gui.GetMultiObjectType(objects, 2), CInvalidArgException);
}

TEST_F(Objects, FaceAndEdgeSelectionWithinTheShapeMaps) {
    AddBox(0, 0, 0, 1, 1, 1);
    // A box has 6 faces and 12 edges. Selection positions count from 0, so 5 and 11 below are the
    // last valid ones.
    EXPECT_EQ(gui.GetFaceNumber(objects, 0, 0), 6);
    EXPECT_EQ(gui.GetEdgeNumber(objects, 0, 0), 12);
    gui.SetFaceSelected(objects, 0, 0, 5, true);
    gui.SetEdgeSelected(objects, 0, 0, 11, true);
    EXPECT_TRUE(gui.GetFaceSelected(objects, 0, 0, 5));
    EXPECT_FALSE(gui.GetFaceSelected(objects, 0, 0, 4));
    EXPECT_TRUE(gui.GetEdgeSelected(objects, 0, 0, 11));
    // Positions and objects outside the maps and the array are refused.
    gui.SetFaceSelected(objects, 0, 0, 6, true);
    gui.SetEdgeSelected(objects, 0, 0, -1, true);
    EXPECT_FALSE(gui.GetFaceSelected(objects, 0, 0, 6));
    EXPECT_FALSE(gui.GetFaceSelected(objects, 1, 0, 0));
    // Only one box exists. A first index past the end merely reads as unselected above, but a
    // second index past the end throws.
    EXPECT_THROW(gui.GetFaceNumber(objects, 0, 1), CInvalidArgException);
    EXPECT_THROW(gui.GetEdgeSelected(objects, 0, 1, 0), CInvalidArgException);
}

TEST_F(Objects, AreasAndVolumesOfTheVisibleObjectsOfAKind) {
    struct Case {
        int code;
        bool visible;
    };
    // The last entry repeats code 3 but is hidden; if it were counted, a total below would come
    // out 6 too high.
    const Case cases[] = {{-5, true}, {202, true}, {3, true}, {4, true}, {3, false}};
    double x = 0;
    for (const Case& c : cases) {
        AddBox(x, 0, 0, x + 1, 1, 1, c.code)->m_bVisible = c.visible;
        x += 2;
    }
    // Each unit box adds 6 to the area and 1 to the volume.
    EXPECT_NEAR(gui.CalculateSurfaceArea(objects, 0), 6.0, 1e-9);
    EXPECT_NEAR(gui.CalculateSurfaceArea(objects, 1), 12.0, 1e-9);
    EXPECT_NEAR(gui.CalculateSurfaceArea(objects, 2), 6.0, 1e-9);
    EXPECT_NEAR(gui.CalculateSurfaceVolumn(objects, 1), 2.0, 1e-9);
    // Kind 3 matches nothing here, so the result is exactly zero and needs no tolerance.
    EXPECT_EQ(gui.CalculateSurfaceArea(objects, 3), 0.0);
}

TEST_F(Objects, BoxesOfAKindFromTheStoredBoxes) {
    AddBox(0, 0, 0, 10, 20, 30, -1);
    // Hidden objects still count towards this box: the expected low x of -5 and high z of 40 can
    // only come from this one.
    AddBox(-5, 5, 5, 1, 2, 40, -150)->m_bVisible = false;
    AddBox(100, 100, 100, 101, 101, 101, 2);
    double b[6] = {7, 7, 7, 7, 7, 7};
    gui.GetFacetorBBox(objects, b[0], b[1], b[2], b[3], b[4], b[5], 0);
    // Each axis gives its low before its high, the reverse of the order in the mould box.
    const double part[6] = {-5, 10, 0, 20, 0, 40};
    for (int c = 0; c < 6; ++c) EXPECT_NEAR(b[c], part[c], 1e-9) << c;
    // A kind with no matching object zeroes all six arguments, whereas kind 3 below leaves them as
    // the caller set them.
    gui.GetFacetorBBox(objects, b[0], b[1], b[2], b[3], b[4], b[5], 1);
    for (double v : b) EXPECT_EQ(v, 0.0);
    b[0] = 7;
    gui.GetFacetorBBox(objects, b[0], b[1], b[2], b[3], b[4], b[5], 3);
    EXPECT_EQ(b[0], 7.0);
}

TEST_F(Objects, DomainBoxesFromTheShapes) {
    AddBox(0, 0, 0, 10, 10, 10, -1);
    AddBox(20, 0, 0, 30, 5, 5, -50);
    AddBox(0, 50, 0, 1, 51, 1, -120);  // insert
    AddBox(0, 0, 90, 1, 1, 91, -2)->m_bVisible = false;
    // The list starts with three entries to show that the call replaces the contents: two boxes
    // come back, not five.
    std::vector<Vec3f> highs(3), lows;
    gui.GetDomainAllBoundBox(objects, highs, lows, 0);
    ASSERT_EQ(highs.size(), 2u);
    EXPECT_NEAR(highs[1].x, 30, 1e-6);
    EXPECT_NEAR(lows[1].x, 20, 1e-6);
    Vec3f high, low;
    gui.CalculateMaxDomainBoundBox(objects, high, low, 0);
    EXPECT_NEAR(high.x, 30, 1e-6);
    // The hidden box reaches z = 91, so a high z of 10 shows it was left out, unlike in the
    // stored-box query.
    EXPECT_NEAR(high.z, 10, 1e-6);
    EXPECT_NEAR(low.y, 0, 1e-6);
    // With nothing matched, the result is an inverted box, highs at -DBL_MAX and lows at DBL_MAX,
    // so callers must not take it for a real extent.
    gui.CalculateMaxDomainBoundBox(objects, high, low, 4);
    EXPECT_EQ(high.x, -DBL_MAX);
    EXPECT_EQ(low.z, DBL_MAX);
}

TEST_F(Objects, DeletingShapeZeroRenumbersTheRest) {
    AddBox(0, 0, 0, 1, 1, 1);
    AddBox(2, 0, 0, 3, 1, 1);
    AddBox(4, 0, 0, 5, 1, 1);
    // This copy shares the underlying shape, so IsSame can still recognise it after it has moved
    // from slot 1 to slot 0.
    const TopoDS_Shape second = ObjectShapeTable[1];
    gui.AddAssignTriangleSizeFace(objects, 0, 1, 1, 0);
    gui.AddAssignTriangleSizeFace(objects, 2, 1, 2, 0);

    gui.DeleteShapeData(objects, 0);
    EXPECT_EQ(ObjectShapeTable.GetSize(), 2);
    EXPECT_EQ(ObjectFaceMapTable.GetSize(), 2);
    EXPECT_TRUE(ObjectShapeTable[0].IsSame(second));
    // The objects stay in the array; -1 marks the one that lost its shape, and higher shape
    // indices drop by one.
    EXPECT_EQ(std::vector<int>(
                  {objects[0]->m_ShapeIndex, objects[1]->m_ShapeIndex, objects[2]->m_ShapeIndex}),
              std::vector<int>({-1, 0, 1}));
    ASSERT_EQ(AssignTriangleSizeTable.GetSize(), 1);
    // The entry for object 0 went with its shape, and the one for object 2 now says 1, following
    // the shape numbering and not the array position.
    EXPECT_EQ(AssignTriangleSizeTable[0].ObjectIndex, 1);
    gui.DeleteShapeData(objects, 0);  // no shape left: nothing happens
    EXPECT_EQ(ObjectShapeTable.GetSize(), 2);
    EXPECT_THROW(gui.DeleteShapeData(objects, 3), CInvalidArgException);

    gui.DeleteAllShapeData(objects);
    EXPECT_EQ(ObjectEdgeMapTable.GetSize(), 0);
    EXPECT_EQ(objects[2]->m_ShapeIndex, -1);
    EXPECT_EQ(gui.GetAssignTriangleSizeNum(), 0);
    EXPECT_EQ(objects.GetSize(), 3);
}

// Volume lines of link numbers 5, 7, 5 and -1, each on an edge of its own along x at height k.
void AddVolumeLines() {
    // The two lines with link 5 are not neighbours, so a deletion has to cope with a gap between
    // the lines it removes.
    const int links[4] = {5, 7, 5, -1};
    for (int k = 0; k < 4; ++k) {
        VolumeLines line;
        line.LinkNumber = links[k];
        line.HeatingKind = k;
        VolumeLineTable.Add(line);
        // An indexed map ignores a shape it already holds, so every line needs a distinct edge to
        // keep the map as long as the table.
        VolumeLineEdgeMap.Add(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, k), gp_Pnt(1, 0, k)).Edge());
    }
}

TEST_F(Objects, DeletingAShapeDropsTheVolumeLinesOfItsLinkNumber) {
    struct Case {
        const char* name;
        int link;
        bool shape;
        std::vector<int> kept;  // kinds (= old positions) of the lines kept, in order
    };
    const Case cases[] = {{"link 5", 5, true, {1, 3}},
                          {"link 7", 7, true, {0, 2, 3}},
                          {"no link", -1, true, {0, 1, 2, 3}},
                          {"no shape", 5, false, {0, 1, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        geoweave_test::ResetModel();
        AddBox(0, 0, 0, 1, 1, 1)->m_VolumeLineLink = c.link;
        if (!c.shape) objects[0]->m_ShapeIndex = -1;
        AddVolumeLines();
        std::vector<TopoDS_Shape> edges;
        // The map counts from 1 and the vector from 0, so the edge of old line k is edges[k].
        for (int k = 1; k <= VolumeLineEdgeMap.Extent(); ++k) edges.push_back(VolumeLineEdgeMap(k));
        gui.DeleteShapeData(objects, 0);
        ASSERT_EQ(VolumeLineTable.GetSize(), static_cast<int>(c.kept.size()));
        ASSERT_EQ(VolumeLineEdgeMap.Extent(), static_cast<int>(c.kept.size()));
        for (size_t k = 0; k < c.kept.size(); ++k) {
            const int old = c.kept[k];
            EXPECT_EQ(VolumeLineTable[static_cast<int>(k)].HeatingKind, old);
            EXPECT_TRUE(VolumeLineEdgeMap(static_cast<int>(k) + 1).IsSame(edges[old]));
        }
        // The array holds plain pointers, so they are freed here; emptying it puts the next case's
        // box at index 0 again.
        for (CSurfaceData* object : objects) delete object;
        objects.RemoveAll();
    }
}

TEST_F(Objects, DeletingSelectedPatches) {
    AddBox(0, 0, 0, 1, 1, 1);
    AddBox(2, 0, 0, 3, 1, 1);
    AddBox(4, 0, 0, 5, 1, 1)->m_bVisible = false;
    // Map keys count from 1, so key 3 is face position 2, the first face left once positions 0 and
    // 1 are deleted.
    const TopoDS_Shape third = ObjectFaceMapTable[0].FindKey(3);
    gui.SetFaceSelected(objects, 0, 0, 0, true);
    gui.SetFaceSelected(objects, 0, 0, 1, true);
    gui.SetFaceSelected(objects, 2, 2, 0, true);
    objects[0]->m_DisplayList[0] = 7;
    gui.DeletePatches(objects);
    EXPECT_EQ(gui.GetFaceNumber(objects, 0, 0), 4);
    EXPECT_TRUE(ObjectFaceMapTable[0].FindKey(1).IsSame(third));
    // This is the number of selection flags, one per remaining face, not the number of faces
    // selected.
    EXPECT_EQ(objects[0]->m_FaceSelectedCount, 4);
    for (int f = 0; f < 4; ++f) EXPECT_FALSE(gui.GetFaceSelected(objects, 0, 0, f));
    // The 7 planted above must be cleared, because a list recorded earlier would still show the
    // deleted faces.
    EXPECT_EQ(objects[0]->m_DisplayList[0], 0u);
    EXPECT_EQ(gui.GetFaceNumber(objects, 1, 1), 6);
    EXPECT_EQ(gui.GetFaceNumber(objects, 2, 2), 6);  // invisible objects keep their faces
}

TEST_F(Objects, MouldBoxComponentsWidenTheFacadesMouldBox) {
    gui.SetMoldSize(1, 100);
    gui.SetMoldSize(2, -50);
    EXPECT_EQ(MoldBox[0], 100.0);
    EXPECT_EQ(MoldBox[1], -50.0);
    EXPECT_EQ(gui.m_BoxMold[0], 100.0);
    EXPECT_EQ(gui.m_BoxMold[1], -50.0);
    gui.SetMoldSize(1, 20);  // the facade's box only grows
    EXPECT_EQ(gui.m_BoxMold[0], 100.0);
    double before[6];
    std::copy(MoldBox, MoldBox + 6, before);
    // Components run from 1 to 6 and map to indices 0 to 5; 7 and 0 fall just outside and change
    // nothing.
    gui.SetMoldSize(7, 3);
    gui.SetMoldSize(0, 3);
    EXPECT_TRUE(std::equal(MoldBox, MoldBox + 6, before));
}

TEST_F(Objects, MouldBlockAroundTheObjects) {
    AddBox(0, 0, 0, 10, 10, 10);
    AddBox(20, 0, 0, 30, 10, 10);
    // The order is high then low for x, y and z, giving sides of 40+10 = 50, 20+10 = 30 and 30+20
    // = 50.
    const double box[6] = {40, -10, 20, -10, 30, -20};
    for (int which = 1; which <= 6; ++which) gui.SetMoldSize(which, box[which - 1]);
    gui.GenerateFacetorMold(objects);

    ASSERT_EQ(objects.GetSize(), 3);
    CSurfaceData* mould = objects[2];
    EXPECT_EQ(mould->m_DomainCode, 0);
    EXPECT_TRUE(mould->m_bMoldBlockMark);
    EXPECT_EQ(mould->m_State, CSurfaceData::kCadNotMeshed);
    EXPECT_EQ(mould->m_ShapeIndex, 2);
    EXPECT_EQ(gui.GetFaceNumber(objects, 2, 2), 6);
    EXPECT_NEAR(mould->m_Volume, 50.0 * 30 * 50, 1e-6);
    EXPECT_NEAR(mould->m_MaxPoint.x, 40, 1e-9);
    EXPECT_NEAR(mould->m_MinPoint.z, -20, 1e-9);
    // The mesh size is 3% of the block's diagonal: 0.03 times the root of 5900, about 2.3.
    EXPECT_NEAR(mould->m_MeshSize, 0.03 * std::sqrt(50.0 * 50 + 30 * 30 + 50 * 50), 1e-9);
    // Every part box lies inside the block.
    for (int i = 0; i < 2; ++i) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_LE(objects[i]->m_MaxPoint[c], mould->m_MaxPoint[c]);
            EXPECT_GE(objects[i]->m_MinPoint[c], mould->m_MinPoint[c]);
        }
    }
    // The request uses up the global box, so the next block needs its components set again, while
    // the facade's own copy keeps its values.
    EXPECT_TRUE(facade_internal::IsEmptyBox(MoldBox));
    EXPECT_EQ(gui.m_BoxMold[4], 30.0);
}

TEST_F(Objects, AnIncompleteMouldBoxMakesNoBlock) {
    gui.SetMoldSize(1, 100);
    gui.GenerateFacetorMold(objects);
    EXPECT_EQ(objects.GetSize(), 0);
    // A refused request also empties the box, so the single component set above does not carry
    // over to a later attempt.
    EXPECT_TRUE(facade_internal::IsEmptyBox(MoldBox));
}

TEST_F(Objects, LegacySlotsAreNeverUsed) {
    gui.SetMultiObjectSelected(3);
    gui.SetMultiObjectShow(3, true);
    EXPECT_TRUE(LegacyObjectSlots[3].Selected);
    EXPECT_TRUE(gui.GetMultiObjectShow(3));
    for (int bad : {-1, 400}) {
        gui.SetMultiObjectSelected(bad);
        gui.SetMultiObjectShow(bad, true);
        gui.DleteMultiObjectSelected(bad);
        EXPECT_FALSE(gui.GetMultiObjectShow(bad));
        EXPECT_FALSE(gui.GetMultiDoSurf(bad));
    }
    // The bulk calls reach used slots only, and setting flags on slot 3 did not make it one. Only
    // the call naming slot 3 clears its selection.
    gui.SetMultiObjectTypeAllSelected(4);
    gui.DleteMultiObjectAllSelected();
    EXPECT_EQ(LegacyObjectSlots[3].TypeCode, -1);  // slot 3 is not a used slot
    EXPECT_TRUE(LegacyObjectSlots[3].Selected);
    EXPECT_FALSE(gui.GetMultiObjectExistMold());
    gui.DleteMultiObjectSelected(3);
    EXPECT_FALSE(LegacyObjectSlots[3].Selected);
    EXPECT_EQ(LegacyLastSlot, -1);
    // A planted value shows that the update resets the boxes to empty, with highs at even indices
    // and lows at odd ones.
    gui.m_BoxPart[0] = 5;
    gui.UpdateBoundaryBoxData();
    EXPECT_EQ(gui.m_BoxPart[0], -DBL_MAX);
    EXPECT_EQ(gui.m_BoxChannelCopy[1], DBL_MAX);
}

}  // namespace
