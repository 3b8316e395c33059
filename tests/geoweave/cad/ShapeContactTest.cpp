// Shape contact: sub-shape collection with the validity filter, the contact test of two CAD
// shapes and the grouping of touching objects.
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <TopoDS.hxx>
#include <cmath>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>
#include <vector>

#include "facade/internal/OCCGeometry.h"
#include "geoweave/facade/ModelFixture.h"

namespace {

using geoweave_test::ModelTest;

class ShapeContact : public ModelTest {
protected:
    COCCGeometry worker;
    IGES_GUI gui;
};

TEST_F(ShapeContact, CollectingABoxsSubShapes) {
    AddBox(0, 0, 0, 1, 1, 1);
    TopTools_IndexedMapOfShape faces, all;
    worker.CollectSubShapes(ObjectShapeTable[0], faces, TopAbs_FACE, true, false);
    worker.CollectSubShapes(ObjectShapeTable[0], all, TopAbs_FACE, false, true);
    EXPECT_EQ(faces.Extent(), 6);
    ASSERT_EQ(all.Extent(), 6 + 6 + 12 + 8);
    const TopAbs_ShapeEnum expected[] = {TopAbs_FACE, TopAbs_WIRE, TopAbs_EDGE, TopAbs_VERTEX};
    const int firstIndex[] = {1, 7, 13, 25};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(all.FindKey(firstIndex[k]).ShapeType(), expected[k]);
    TopTools_IndexedMapOfShape none;
    worker.CollectSubShapes(ObjectShapeTable[0], none, TopAbs_SHAPE, false, true);
    EXPECT_EQ(none.Extent(), 0);
    EXPECT_EQ(worker.GetShapeCheckStatus(ObjectShapeTable[0]), 0);
}

TEST_F(ShapeContact, DegeneratedEdgesStayOutWhileTheirFacesStay) {
    const TopoDS_Shape cone = BRepPrimAPI_MakeCone(5.0, 0.0, 10.0).Shape();
    TopTools_IndexedMapOfShape edges, filtered, faces;
    worker.CollectSubShapes(cone, edges, TopAbs_EDGE, false, false);
    worker.CollectSubShapes(cone, filtered, TopAbs_EDGE, true, false);
    worker.CollectSubShapes(cone, faces, TopAbs_FACE, true, false);
    int degenerated = 0;
    for (int e = 1; e <= edges.Extent(); ++e) {
        degenerated += BRep_Tool::Degenerated(TopoDS::Edge(edges.FindKey(e))) ? 1 : 0;
    }
    ASSERT_EQ(degenerated, 1);
    EXPECT_EQ(filtered.Extent(), edges.Extent() - 1);
    EXPECT_EQ(faces.Extent(), 2);
}

TEST_F(ShapeContact, TouchingApartAndExactlyAtTheTolerance) {
    AddBox(0, 0, 0, 1, 1, 1);
    AddBox(1, 0, 0, 2, 1, 1);    // shares a face with 0
    AddBox(2.5, 0, 0, 3, 1, 1);  // 0.5 from 1
    struct Case {
        int i, j;
        double tolerance;
        bool touched;
    };
    const Case cases[] = {
        {0, 1, 0.0, true},     {1, 0, 0.0, true}, {0, 2, 1.0, false}, {1, 2, 0.5, true},
        {1, 2, 0.4375, false}, {2, 2, 0.0, true}, {0, 3, 100, false}, {3, 0, 100, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(worker.CheckTwoShapesTouched(c.i, c.j, c.tolerance), c.touched)
            << c.i << " " << c.j << " " << c.tolerance;
    }
    EXPECT_THROW(worker.CheckTwoShapesTouched(-1, 0, 1.0), CInvalidArgException);
}

// A solid measured against the other's faces: a body inside it with no face near its walls
// touches through its corners inside; a bar through a box, no corner of either inside the
// other, touches where their faces cross; bodies a little apart past the tolerance do not
// touch even where their boxes meet.
TEST_F(ShapeContact, InsideCrossingAndNearlyTouchingSolids) {
    AddBox(0, 0, 0, 10, 10, 10);      // 0
    AddBox(4, 4, 4, 5, 5, 5);         // 1: inside 0, 4 from every wall
    AddBox(4, 4, -5, 6, 6, 15);       // 2: a bar through 0, every corner outside
    AddBox(10.25, 0, 0, 11, 10, 10);  // 3: 0.25 beside 0
    struct Case {
        int i, j;
        double tolerance;
        bool touched;
    };
    const Case cases[] = {
        {0, 1, 0.1, true},  {0, 2, 0.0, true},  {2, 0, 0.0, true},
        {0, 3, 0.2, false}, {3, 0, 0.2, false}, {0, 3, 0.25, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(worker.CheckTwoShapesTouched(c.i, c.j, c.tolerance), c.touched)
            << c.i << " " << c.j << " " << c.tolerance;
    }
}

// Solids are first measured corner to corner; a corner just past the tolerance of another
// still leaves the pair to the distance search, which finds the faces nearer than the corners.
TEST_F(ShapeContact, CornersWithinAndJustPastTheTolerance) {
    AddBox(0, 0, 0, 1, 1, 1);           // 0
    AddBox(1.25, 1.25, 1.25, 2, 2, 2);  // 1: corner to corner 0.25 * sqrt 3 from 0
    AddBox(1.25, 0.5, 0.5, 2, 2, 2);    // 2: 0.25 from 0's face, its corners 0.75 from 0's
    struct Case {
        int i, j;
        double tolerance;
        bool touched;
    };
    const double corner = 0.25 * std::sqrt(3.0);
    const Case cases[] = {
        {0, 1, corner, true}, {1, 0, corner, true}, {0, 1, 0.4, false},
        {0, 2, 0.25, true},   {2, 0, 0.25, true},   {0, 2, 0.24, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(worker.CheckTwoShapesTouched(c.i, c.j, c.tolerance), c.touched)
            << c.i << " " << c.j << " " << c.tolerance;
    }
}

// A solid turned inside out holds every point far from it: the corners of a body around it
// lie in it although they lie outside its box.
TEST_F(ShapeContact, ASolidTurnedInsideOutHoldsTheCornersAroundIt) {
    // A cube turned 45 degrees about two axes: its faces' boxes reach over the cylinder at
    // its centre, its corners lie far outside the cylinder's box.
    gp_Trsf turnX, turnY;
    turnX.SetRotation(gp::OX(), M_PI / 4);
    turnY.SetRotation(gp::OY(), M_PI / 4);
    const TopoDS_Shape cube =
        BRepBuilderAPI_Transform(BRepPrimAPI_MakeBox(gp_Pnt(-5, -5, -5), gp_Pnt(5, 5, 5)).Shape(),
                                 turnY * turnX, true)
            .Shape();
    const TopoDS_Shape cylinder =
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, -1), gp::DZ()), 1.0, 2.0).Shape();
    double bounds[6];
    CArray<int> none;
    for (const TopoDS_Shape& shape : {cube, cylinder})
        COCCGeometry().ImportShapeObjects(objects, shape, bounds[0], bounds[1], bounds[2],
                                          bounds[3], bounds[4], bounds[5], -1, false, none, none,
                                          false);
    ASSERT_EQ(ObjectShapeTable.GetSize(), 2);
    EXPECT_FALSE(worker.CheckTwoShapesTouched(0, 1, 0.1));
    ObjectShapeTable[1].Reverse();
    EXPECT_TRUE(worker.CheckTwoShapesTouched(0, 1, 0.1));
}

TEST_F(ShapeContact, AnyTouchingPairOfAList) {
    AddBox(0, 0, 0, 1, 1, 1);
    AddBox(5, 0, 0, 6, 1, 1);
    AddBox(6, 0, 0, 7, 1, 1);
    std::vector<int> shapes;
    EXPECT_FALSE(gui.CheckIsTouchedInShapes(shapes, 0.1));
    shapes = {0};
    EXPECT_FALSE(gui.CheckIsTouchedInShapes(shapes, 0.1));
    shapes = {0, 1};
    EXPECT_FALSE(gui.CheckIsTouchedInShapes(shapes, 0.1));
    shapes = {0, 1, 2};
    EXPECT_TRUE(gui.CheckIsTouchedInShapes(shapes, 0.1));
    shapes = {0, 0};
    EXPECT_TRUE(gui.CheckIsTouchedInShapes(shapes, 0.0));
}

// Bodies touching only through a later one share its group; lone bodies after a group are
// numbered on from it.
TEST_F(ShapeContact, GroupsAreTheBodiesConnectedByContact) {
    AddBox(0, 0, 0, 1, 1, 1);    // P
    AddBox(3, 0, 0, 4, 1, 1);    // Q
    AddBox(9, 0, 0, 10, 1, 1);   // alone
    AddBox(1, 0, 0, 3, 1, 1);    // R touches P and Q
    AddBox(20, 0, 0, 21, 1, 1);  // S
    AddBox(21, 0, 0, 22, 1, 1);  // touches S
    std::vector<int> groups;
    EXPECT_EQ(gui.CheckShapeGroup(objects, groups, 1e-6), 3);
    EXPECT_EQ(groups, (std::vector<int>{0, 0, 1, 0, 2, 2}));
}

// Only pairs whose boxes meet are measured: bodies listed out of the order of their place,
// a long body reaching past others, and contacts exactly at the tolerance across y and z
// still group as every pair measured would.
TEST_F(ShapeContact, GroupsAreTheSameWhenOnlyPairsWhoseBoxesMeetAreMeasured) {
    AddBox(29.5, 11.5, 0, 30.5, 12.5, 1);  // 0: 0.5 across y from the bar's end
    AddBox(0, 0, 0, 1, 1, 1);              // 1
    AddBox(2, 0, 0, 3, 1, 1);              // 2: 1 across x from 1, alone
    AddBox(-5, 10, 0, 30, 11, 1);          // 3: the bar
    AddBox(0, 1.5, 0, 1, 2.5, 1);          // 4: 0.5 across y from 1
    AddBox(0, 0, 1.5, 1, 1, 2.5);          // 5: 0.5 across z from 1
    std::vector<int> groups;
    EXPECT_EQ(gui.CheckShapeGroup(objects, groups, 0.5), 3);
    EXPECT_EQ(groups, (std::vector<int>{0, 1, 2, 0, 1, 1}));
}

TEST_F(ShapeContact, HeldLabelsAndObjectsWithoutShape) {
    AddBox(0, 0, 0, 1, 1, 1);
    AddBox(1, 0, 0, 2, 1, 1)->m_State = CSurfaceData::kPlainMesh;  // not a CAD object
    AddBox(0, 1, 0, 1, 2, 1);                                      // touches object 0
    objects[2]->m_State = CSurfaceData::kCadMeshed;
    std::vector<int> groups = {7, -1, -1, 9};
    EXPECT_EQ(gui.CheckShapeGroup(objects, groups, 0.0), 1);
    EXPECT_EQ(groups, (std::vector<int>{7, 0, 7}));

    // A CAD object whose shape was deleted touches nothing.
    gui.DeleteShapeData(objects, 0);
    groups.clear();
    EXPECT_EQ(gui.CheckShapeGroup(objects, groups, 0.0), 3);

    CArray<CSurfaceData*> empty;
    groups = {4, 4};
    EXPECT_EQ(gui.CheckShapeGroup(empty, groups, 0.0), 0);
    EXPECT_TRUE(groups.empty());
}

}  // namespace
