// The shape import: bodies and their numbers, the listed-only import, and the free-edge mode.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <TopExp_Explorer.hxx>
#include <cfloat>

#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "geoweave/cad/CadModelFixture.h"
#include "geoweave/facade/ModelFixture.h"

namespace {

class ShapeImportTest : public geoweave_test::ModelTest {
protected:
    int Import(const TopoDS_Shape& shape, bool listedOnly = false, bool freeEdges = false) {
        return COCCGeometry().ImportShapeObjects(objects, shape, b[0], b[1], b[2], b[3], b[4], b[5],
                                                 -3, listedOnly, indices, bodies, freeEdges);
    }
    TopoDS_Shape Box(double x) {
        return BRepPrimAPI_MakeBox(gp_Pnt(x, 0, 0), gp_Pnt(x + 1, 2, 3)).Shape();
    }
    // The faces of `box` sewn into one shell that lies in no solid.
    TopoDS_Shape FreeShell(double x) {
        BRepBuilderAPI_Sewing sewing;
        for (TopExp_Explorer f(Box(x), TopAbs_FACE); f.More(); f.Next()) sewing.Add(f.Current());
        sewing.Perform();
        return sewing.SewedShape();
    }

    double b[6] = {};  ///< xmin, xmax, ymin, ymax, zmin, zmax
    CArray<int> indices, bodies;
};

TEST_F(ShapeImportTest, SolidsFreeShellsAndFreeFacesAreNumberedInTurn) {
    const TopoDS_Shape shape =
        cadtest::Compound({Box(0), Box(10), FreeShell(20), FreeShell(30), cadtest::PeriodicFace()});
    EXPECT_EQ(Import(shape), 5);
    ASSERT_EQ(objects.GetSize(), 5);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(objects[k]->m_GroupNumber, k + 1);
        EXPECT_EQ(objects[k]->m_DomainCode, -3);
        EXPECT_EQ(objects[k]->m_SourceKind, -1);
        EXPECT_EQ(objects[k]->m_ShapeIndex, k);
        EXPECT_EQ(objects[k]->m_MeshSize, 0.0);  // the estimate is the readers' business
    }
    EXPECT_EQ(ObjectFaceMapTable[2].Extent(), 6);
    EXPECT_EQ(ObjectFaceMapTable[4].Extent(), 1);
    // The second object's box encloses the first as well; the bounds are the model's.
    EXPECT_DOUBLE_EQ(objects[1]->m_MinPoint.x, 0.0);
    EXPECT_DOUBLE_EQ(objects[1]->m_MaxPoint.x, 11.0);
    EXPECT_DOUBLE_EQ(b[0], 0.0);
    EXPECT_DOUBLE_EQ(b[1], 420.0);
}

TEST_F(ShapeImportTest, ListedOnlyMakesTheListedBodies) {
    const TopoDS_Shape solids = cadtest::Compound({Box(0), Box(10), Box(20)});
    bodies.Add(7);
    bodies.Add(2);
    indices.Add(1);
    EXPECT_EQ(Import(solids, true), 3);
    ASSERT_EQ(objects.GetSize(), 1);
    EXPECT_EQ(objects[0]->m_GroupNumber, 2);
    EXPECT_DOUBLE_EQ(objects[0]->m_MinPoint.x, 10.0);

    // Free shells share one number when listed; an empty list makes nothing.
    const TopoDS_Shape shells = cadtest::Compound({Box(0), FreeShell(20), FreeShell(30)});
    EXPECT_EQ(Import(shells, true), 2);
    ASSERT_EQ(objects.GetSize(), 3);
    EXPECT_EQ(objects[1]->m_GroupNumber, 2);
    EXPECT_EQ(objects[2]->m_GroupNumber, 2);
    indices.RemoveAll();
    EXPECT_EQ(Import(shells, true), 2);
    EXPECT_EQ(objects.GetSize(), 3);
    // A list index beyond the body numbers is the caller's fault.
    indices.Add(5);
    EXPECT_THROW(Import(solids, true), CInvalidArgException);
}

TEST_F(ShapeImportTest, FreeEdgeModeCollectsWireAndLooseEdges) {
    BRepBuilderAPI_MakePolygon wire(gp_Pnt(0, 0, 0), gp_Pnt(5, 0, 0), gp_Pnt(5, 5, 0), true);
    const TopoDS_Shape edge = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 9), gp_Pnt(1, 1, 9)).Edge();
    EXPECT_EQ(Import(cadtest::Compound({Box(20), wire.Wire(), edge}), false, true), 0);
    EXPECT_EQ(objects.GetSize(), 0);
    EXPECT_EQ(FreeEdgeMap.Extent(), 4);
    ASSERT_EQ(FreeEdgePropertyFlags.GetSize(), 4);
    for (uint8_t flag : FreeEdgePropertyFlags) EXPECT_EQ(flag, 0);
    EXPECT_NEAR(b[1], 5.0, 1e-6);
    EXPECT_NEAR(b[5], 9.0, 1e-6);
    // Edges already known are not added twice; a shape without any leaves the empty box.
    EXPECT_EQ(Import(cadtest::Compound({wire.Wire()}), false, true), 0);
    EXPECT_EQ(FreeEdgeMap.Extent(), 4);
    EXPECT_EQ(Import(Box(0), false, true), 0);
    EXPECT_EQ(b[0], DBL_MAX);
    EXPECT_EQ(b[1], -DBL_MAX);
}

}  // namespace
