// The shape import: bodies and their numbers, the listed-only import, the free-edge mode, the
// valid pieces of a defective body, face and edge numbering, the size estimate, and the
// fineness of the faces' display meshes.
#include <gtest/gtest.h>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepGProp.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Plane.hxx>
#include <Poly_Triangulation.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <cfloat>
#include <cmath>
#include <gp_Ax1.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>
#include <numeric>
#include <vector>

#include "corvane/SurfaceData.h"
#include "facade/internal/DisplayMesh.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "geoweave/PCurveRepair.h"
#include "geoweave/cad/CadModelFixture.h"
#include "geoweave/facade/ModelFixture.h"
#include "trellis/ThreadBudget.h"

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

// An import that throws after it made some objects takes them back: the caller's array and
// the model's tables are as they were before it.
TEST_F(ShapeImportTest, AnImportThatThrowsHalfWayLeavesTheModelAsItWas) {
    EXPECT_EQ(Import(Box(40)), 1);
    bodies.Add(1);
    indices.Add(0);
    indices.Add(5);  // body 1 is listed and made; looking up body 2 then throws
    EXPECT_THROW(Import(cadtest::Compound({Box(0), Box(10)}), true), CInvalidArgException);
    ASSERT_EQ(objects.GetSize(), 1);
    EXPECT_DOUBLE_EQ(objects[0]->m_MinPoint.x, 40.0);
    EXPECT_EQ(ObjectShapeTable.GetSize(), 1);
    EXPECT_EQ(ObjectFaceMapTable.GetSize(), 1);
    EXPECT_EQ(ObjectEdgeMapTable.GetSize(), 1);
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

// A solid on the shell of `box` without its last face: the checker finds the shell open.
TopoDS_Shape OpenSolid(const TopoDS_Shape& box) {
    BRep_Builder builder;
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    int count = 0;
    for (TopExp_Explorer f(box, TopAbs_FACE); f.More(); f.Next())
        if (++count < 6) builder.Add(shell, f.Current());
    TopoDS_Solid solid;
    builder.MakeSolid(solid);
    builder.Add(solid, shell);
    return solid;
}

TEST_F(ShapeImportTest, ADefectiveBodyIsStoredAsItsValidPieces) {
    const TopoDS_Shape sound = Box(0);
    EXPECT_EQ(Import(sound), 1);
    EXPECT_EQ(ShapeDefectStatus, 0);
    EXPECT_TRUE(ObjectShapeTable[0].IsSame(sound));

    const TopoDS_Shape open = OpenSolid(Box(10));
    EXPECT_EQ(Import(open), 1);
    EXPECT_NE(ShapeDefectStatus, 0);
    ASSERT_EQ(objects.GetSize(), 2);
    const TopoDS_Shape& stored = ObjectShapeTable[1];
    EXPECT_EQ(stored.ShapeType(), TopAbs_COMPOUND);  // loose faces, not the solid
    int faces = 0;
    for (TopExp_Explorer f(stored, TopAbs_FACE); f.More(); f.Next()) ++faces;
    EXPECT_EQ(faces, 5);
    EXPECT_EQ(ObjectFaceMapTable[1].Extent(), 5);  // the numbering walks the solid itself
}

// Faces are numbered in the walk's order, and each edge takes the next number when the walk
// first meets it: face by face, wire by wire.
TEST_F(ShapeImportTest, FaceAndEdgeNumbersFollowTheWalk) {
    const TopoDS_Shape box = Box(0);
    EXPECT_EQ(Import(box), 1);
    TopTools_IndexedMapOfShape faces, edges;
    for (TopExp_Explorer f(box, TopAbs_FACE); f.More(); f.Next()) {
        faces.Add(f.Current());
        for (TopExp_Explorer e(f.Current(), TopAbs_EDGE); e.More(); e.Next())
            edges.Add(e.Current());
    }
    const TopTools_IndexedMapOfShape& faceMap = ObjectFaceMapTable[0];
    const TopTools_IndexedMapOfShape& edgeMap = ObjectEdgeMapTable[0];
    ASSERT_EQ(faceMap.Extent(), 6);
    ASSERT_EQ(edgeMap.Extent(), 12);
    for (int f = 1; f <= 6; ++f) EXPECT_TRUE(faceMap.FindKey(f).IsSame(faces.FindKey(f))) << f;
    for (int e = 1; e <= 12; ++e) EXPECT_TRUE(edgeMap.FindKey(e).IsSame(edges.FindKey(e))) << e;
    EXPECT_EQ(objects[0]->m_FaceSelectedCount, 6);
    EXPECT_EQ(objects[0]->m_EdgeSelectedCount, 12);
}

// A solid met twice, or a shell another object of the call has taken, gives an object with
// empty maps: no face belongs to two objects.
TEST_F(ShapeImportTest, ASharedSolidOrShellIsTakenOnce) {
    const TopoDS_Shape box = Box(0);
    TopoDS_Shell shell;
    for (TopExp_Explorer s(box, TopAbs_SHELL); s.More(); s.Next())
        shell = TopoDS::Shell(s.Current());
    BRep_Builder builder;
    TopoDS_Solid twin;  // another solid on the same shell
    builder.MakeSolid(twin);
    builder.Add(twin, shell);
    const struct {
        const char* name;
        TopoDS_Shape second;
    } cases[] = {{"the same solid", box}, {"a solid on the same shell", twin}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        geoweave_test::ResetModel();
        for (CSurfaceData* o : objects) delete o;
        objects.RemoveAll();
        EXPECT_EQ(Import(cadtest::Compound({box, c.second})), 2);
        ASSERT_EQ(objects.GetSize(), 2);
        EXPECT_EQ(ObjectFaceMapTable[0].Extent(), 6);
        EXPECT_EQ(ObjectFaceMapTable[1].Extent(), 0);
        EXPECT_EQ(ObjectEdgeMapTable[1].Extent(), 0);
    }
}

// The estimate measures a plate's thickness on the 4 x 4 grid; a body that no ray passes
// through is tried again on 5 x 5 (each ray of it 4 progress steps instead of 5) and gets
// the cap, a twentieth of its display-node box diagonal. Long bodies (the cap far above their
// thickness): rays cross a square bar and a round rod as they enter and leave; the grid's
// first rays run along the bar's sides and touch the rod, which is no crossing. A plate placed
// turned (as a body of an assembly is) is measured across where it lies: once its thinnest
// direction was taken from its stored frame, the rays ran along the plate and it got 4 mm.
TEST_F(ShapeImportTest, TheSizeEstimateMeasuresTheWallsWhereTheyLieElseTakesTheCap) {
    const TopoDS_Shape plate = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(100, 100, 5)).Shape();
    const TopoDS_Shape sheet =
        cadtest::Compound({BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakePolygon(
                                                       gp_Pnt(0, 0, 0), gp_Pnt(100, 0, 0),
                                                       gp_Pnt(100, 100, 0), gp_Pnt(0, 100, 0), true)
                                                       .Wire())
                               .Face()});
    gp_Trsf turn;
    turn.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(1, 1, 0)), M_PI / 3);
    const TopoDS_Shape thin = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(100, 100, 2)).Shape();
    const struct {
        const char* name;
        TopoDS_Shape shape;
        double size;
        int progress;  // 20 for the node passes, then 16 rays x 5, then 25 rays x 4
    } cases[] = {
        {"plate", plate, 5.0, 100},
        {"single sheet", sheet, 0.05 * 100 * std::sqrt(2.0), 200},
        {"square bar", BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(8, 8, 200)).Shape(), 8.0, 100},
        // Rays 1 mm off the axis cut 2 sqrt(3), those through it 4: the former are more.
        {"round rod", BRepPrimAPI_MakeCylinder(2.0, 200.0).Shape(), 2.0 * std::sqrt(3.0), 100},
        {"plate placed turned", thin.Moved(TopLoc_Location(turn)), 2.0, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        geoweave_test::ResetModel();
        for (CSurfaceData* o : objects) delete o;
        objects.RemoveAll();
        ASSERT_EQ(Import(c.shape), 1);
        GeometryProgressPercent = 0;
        EXPECT_NEAR(COCCGeometry().EstimateObjectMeshSize(objects, 0), c.size, 1e-6 * c.size);
        EXPECT_EQ(GeometryProgressPercent, c.progress);
    }
}

// The objects are estimated side by side within the job's threads; the sizes and the progress
// are the ones of one object after another, and only the last n objects are given a size.
TEST_F(ShapeImportTest, SizesEstimatedSideBySideAreTheSerialOnes) {
    std::vector<TopoDS_Shape> bodies;
    for (int i = 0; i < 4; ++i)
        bodies.push_back(
            BRepPrimAPI_MakeBox(gp_Pnt(200.0 * i, 0, 0), gp_Pnt(200.0 * i + 80, 60, 1.0 + i))
                .Shape());
    bodies.push_back(BRepBuilderAPI_MakeFace(
                         BRepBuilderAPI_MakePolygon(gp_Pnt(0, 300, 0), gp_Pnt(100, 300, 0),
                                                    gp_Pnt(100, 400, 0), gp_Pnt(0, 400, 0), true)
                             .Wire())
                         .Face());
    ASSERT_EQ(Import(cadtest::Compound(bodies)), 5);
    // One object after another, each with its own steps (the plates' 100, the sheet's 200).
    std::vector<double> serial;
    std::vector<int> steps;
    for (int k = 0; k < objects.GetSize(); ++k) {
        GeometryProgressPercent = 0;
        serial.push_back(COCCGeometry().EstimateObjectMeshSize(objects, k));
        steps.push_back(GeometryProgressPercent);
    }
    EXPECT_EQ(steps, std::vector<int>({100, 100, 100, 100, 200}));
    for (const unsigned int threads : {1u, 4u}) {
        const ThreadBudgetScope budget(threads);
        for (const int n : {5, 3}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, the last " << n);
            for (CSurfaceData* o : objects) o->m_MeshSize = -1.0;
            GeometryProgressPercent = 0;
            COCCGeometry().EstimateObjectMeshSizes(objects, n);
            for (int k = 0; k < objects.GetSize(); ++k)
                EXPECT_EQ(objects[k]->m_MeshSize, k < 5 - n ? -1.0 : serial[size_t(k)]) << k;
            // The indicator's last value: the steps of the objects estimated, told in turn.
            EXPECT_EQ(GeometryProgressPercent, std::accumulate(steps.end() - n, steps.end(), 0));
        }
    }
}

// Largest distance between edge's curve in space and its p-curve on face, on the surface.
double PCurveDeviation(const TopoDS_Edge& edge, const TopoDS_Face& face) {
    double f = 0.0, l = 0.0, cf = 0.0, cl = 0.0;
    const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, f, l);
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, cf, cl);
    const BRepAdaptor_Surface surface(face);
    double worst = 0.0;
    for (int i = 0; i <= 8; ++i) {
        const gp_Pnt2d uv = pcurve->Value(f + (l - f) * i / 8);
        const gp_Pnt p = surface.Value(uv.X(), uv.Y());
        worst = std::fmax(worst, p.Distance(curve->Value(cf + (cl - cf) * i / 8)));
    }
    return worst;
}

// Some CAD systems write p-curves that do not follow their edges; the import makes them again
// from the edges before anything reads the faces, and leaves sound ones alone.
TEST_F(ShapeImportTest, PCurvesThatDisagreeWithTheirEdgesAreMadeAgain) {
    const TopoDS_Shape box = Box(0);
    EXPECT_EQ(RepairPCurves(box), 0);
    const TopoDS_Face face = TopoDS::Face(TopExp_Explorer(box, TopAbs_FACE).Current());
    const TopoDS_Edge edge = TopoDS::Edge(TopExp_Explorer(face, TopAbs_EDGE).Current());
    double f = 0.0, l = 0.0;
    const Handle(Geom2d_Curve) sound = BRep_Tool::CurveOnSurface(edge, face, f, l);
    const Handle(Geom2d_Curve) moved =
        Handle(Geom2d_Curve)::DownCast(sound->Translated(gp_Vec2d(0.5, 0.25)));
    BRep_Builder().UpdateEdge(edge, moved, face, BRep_Tool::Tolerance(edge));
    ASSERT_GT(PCurveDeviation(edge, face), 0.2);

    EXPECT_EQ(Import(box), 1);
    EXPECT_LT(PCurveDeviation(edge, face), 1e-6);
    EXPECT_EQ(RepairPCurves(box), 0);
}

// A p-curve as a reader finds it: the curve, its range, and whether it was stored.
struct FoundPCurve {
    Handle(Geom2d_Curve) curve;
    double first = 0.0, last = 0.0;
    bool stored = false;
};

FoundPCurve FindPCurve(const TopoDS_Edge& edge, const TopoDS_Face& face) {
    FoundPCurve found;
    Standard_Boolean stored = Standard_False;
    found.curve = BRep_Tool::CurveOnSurface(edge, face, found.first, found.last, &stored);
    found.stored = stored;
    return found;
}

// Every (edge, face) pair of shape, in the order of the shape's faces.
std::vector<std::pair<TopoDS_Edge, TopoDS_Face>> EdgesOnFaces(const TopoDS_Shape& shape) {
    std::vector<std::pair<TopoDS_Edge, TopoDS_Face>> pairs;
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(shape, TopAbs_FACE, faces);
    for (int f = 1; f <= faces.Extent(); ++f)
        for (TopExp_Explorer e(faces(f), TopAbs_EDGE); e.More(); e.Next())
            pairs.emplace_back(TopoDS::Edge(e.Current()), TopoDS::Face(faces(f)));
    return pairs;
}

// P-curves on planes that the file did not store are made once on the way in: a reader then
// finds stored the very curve and range it was given on the fly before, on a located body too,
// and the p-curves on other surfaces are left alone.
TEST_F(ShapeImportTest, PCurvesOnPlanesAreStoredAsTheyWereMadeOnTheFly) {
    // Faces made from polygons and from a cylinder's end circles carry no p-curve on their
    // planes; the cylinder's side carries its own.
    BRepBuilderAPI_MakePolygon outline(gp_Pnt(0, 0, 0), gp_Pnt(4, 0, 0), gp_Pnt(4, 3, 1),
                                       gp_Pnt(0, 3, 1), true);
    const TopoDS_Shape polygon = BRepBuilderAPI_MakeFace(outline.Wire(), true).Face();
    TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(2.0, 5.0).Shape();
    for (TopExp_Explorer f(cylinder, TopAbs_FACE); f.More(); f.Next())
        for (TopExp_Explorer e(f.Current(), TopAbs_EDGE); e.More(); e.Next())
            if (BRep_Tool::Surface(TopoDS::Face(f.Current()))->DynamicType() ==
                STANDARD_TYPE(Geom_Plane))
                BRep_Builder().UpdateEdge(TopoDS::Edge(e.Current()), Handle(Geom2d_Curve)(),
                                          TopoDS::Face(f.Current()), 1e-7);
    gp_Trsf place;
    place.SetRotation(gp_Ax1(gp_Pnt(1, 2, 3), gp_Dir(1, 1, 0)), 0.7);
    place.SetTranslationPart(gp_Vec(10, -4, 2));
    const TopoDS_Shape shape = cadtest::Compound({polygon, cylinder.Moved(TopLoc_Location(place))});

    const auto pairs = EdgesOnFaces(shape);
    std::vector<FoundPCurve> before;
    int onTheFly = 0;
    for (const auto& [edge, face] : pairs) {
        before.push_back(FindPCurve(edge, face));
        if (!before.back().stored) ++onTheFly;
    }
    ASSERT_EQ(onTheFly, 4 + 2);  // the polygon's sides and the two end circles

    EXPECT_EQ(StorePlanePCurves(shape), onTheFly);
    for (size_t k = 0; k < pairs.size(); ++k) {
        const FoundPCurve after = FindPCurve(pairs[k].first, pairs[k].second);
        EXPECT_TRUE(after.stored) << k;
        if (before[k].stored) EXPECT_EQ(after.curve, before[k].curve) << k;
        EXPECT_EQ(after.first, before[k].first) << k;
        EXPECT_EQ(after.last, before[k].last) << k;
        for (int i = 0; i <= 4; ++i) {
            const double t = before[k].first + (before[k].last - before[k].first) * i / 4;
            EXPECT_EQ(after.curve->Value(t).X(), before[k].curve->Value(t).X()) << k;
            EXPECT_EQ(after.curve->Value(t).Y(), before[k].curve->Value(t).Y()) << k;
        }
    }
    EXPECT_EQ(StorePlanePCurves(shape), 0);
}

// A body written as loose faces, one of them of no area, is healed on the way in: it comes
// in as one closed solid without that face.
TEST_F(ShapeImportTest, LooseFacesOfABodyComeInAsOneClosedSolid) {
    std::vector<TopoDS_Shape> parts;
    for (TopExp_Explorer f(Box(0), TopAbs_FACE); f.More(); f.Next()) {
        parts.push_back(BRepBuilderAPI_Copy(f.Current()).Shape());
    }
    BRepBuilderAPI_MakePolygon sliver(gp_Pnt(0, 0, 3), gp_Pnt(1, 0, 3), gp_Pnt(1, 1e-6, 3),
                                      gp_Pnt(0, 1e-6, 3), true);
    parts.push_back(BRepBuilderAPI_MakeFace(sliver.Wire(), true).Face());
    EXPECT_EQ(Import(cadtest::Compound(parts)), 1);
    EXPECT_EQ(ShapeDefectStatus, 0);
    ASSERT_EQ(objects.GetSize(), 1);
    EXPECT_EQ(ObjectShapeTable[0].ShapeType(), TopAbs_SOLID);
    EXPECT_EQ(ObjectFaceMapTable[0].Extent(), 6);
    EXPECT_EQ(ObjectEdgeMapTable[0].Extent(), 12);
    EXPECT_NEAR(objects[0]->m_Volume, 6.0, 1e-6);
    EXPECT_NEAR(objects[0]->m_Area, 22.0, 1e-6);
}

}  // namespace

// A body's face areas are integrated side by side within the job's threads: each face's area
// stays in its place of the face map, and their sum is the one of a single thread's, to the bit.
TEST_F(ShapeImportTest, FaceAreasAtAnyThreadCountAreEachFacesOwnInMapOrder) {
    const TopoDS_Shape tube = cadtest::Tube();
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(tube, TopAbs_FACE, faces);
    ASSERT_GE(faces.Extent(), 3);
    std::vector<double> own;
    double sum = 0.0;
    for (int f = 1; f <= faces.Extent(); ++f) {
        GProp_GProps props;
        BRepGProp::SurfaceProperties(faces(f), props);
        own.push_back(std::fabs(props.Mass()));
        sum += own.back();
    }
    for (const unsigned int threads : {1u, 4u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        const ThreadBudgetScope budget(threads);
        geoweave_test::ResetModel();
        for (CSurfaceData* o : objects) delete o;
        objects.RemoveAll();
        ASSERT_EQ(Import(tube), 1);
        const CSurfaceData& o = *objects[0];
        ASSERT_EQ(ObjectFaceMapTable[0].Extent(), faces.Extent());
        std::vector<double> got;
        for (int f = 1; f <= faces.Extent(); ++f) {
            // The import's face map may order the faces otherwise: match them by shape.
            const int at = ObjectFaceMapTable[0].FindIndex(faces(f));
            ASSERT_GT(at, 0);
            got.push_back(o.m_FaceAreaList[at - 1]);
        }
        EXPECT_EQ(got, own);
        double mapSum = 0.0;
        for (int f = 0; f < o.m_FaceAreaList.GetSize(); ++f) mapSum += o.m_FaceAreaList[f];
        EXPECT_EQ(o.m_Area, mapSum);
        EXPECT_NEAR(o.m_Area, sum, 1e-12 * sum);
    }
}

// A spline face of several spans bounded by a few simple p-curves is integrated to a
// hundred-thousandth: the side of a cylinder made a rational spline (three spans round, bounded by
// its seam and two circles) has the cylinder's area, where Open CASCADE's fixed Gauss rule is three
// thousandths out.
TEST_F(ShapeImportTest, ASplineFaceOfSeveralSpansHasItsAreaToAHundredThousandth) {
    const double radius = 2.0, height = 3.0;
    const TopoDS_Shape spline =
        BRepBuilderAPI_NurbsConvert(BRepPrimAPI_MakeCylinder(radius, height).Shape()).Shape();
    ASSERT_EQ(Import(spline), 1);
    const TopTools_IndexedMapOfShape& faces = ObjectFaceMapTable[0];
    ASSERT_EQ(objects[0]->m_FaceAreaList.GetSize(), faces.Extent());
    int sides = 0;
    for (int f = 1; f <= faces.Extent(); ++f) {
        const BRepAdaptor_Surface surface(TopoDS::Face(faces(f)), false);
        ASSERT_EQ(surface.GetType(), GeomAbs_BSplineSurface);
        if (surface.NbUIntervals(GeomAbs_CN) * surface.NbVIntervals(GeomAbs_CN) == 1) continue;
        ++sides;
        const double side = 2.0 * M_PI * radius * height;
        EXPECT_NEAR(objects[0]->m_FaceAreaList[f - 1], side, 1e-5 * side);
    }
    EXPECT_EQ(sides, 1);
}

namespace {

// The first face of a shape (a primitive's curved side).
TopoDS_Face FirstFace(const TopoDS_Shape& shape) {
    return TopoDS::Face(TopExp_Explorer(shape, TopAbs_FACE).Current());
}

// A square plate of 100 mm with 64 round holes: a plane whose display count its boundary sets.
TopoDS_Face HoledPlate() {
    BRepBuilderAPI_MakeFace plate(gp_Pln(), 0, 100, 0, 100);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            const gp_Circ hole(gp_Ax2(gp_Pnt(6.25 + 12.5 * i, 6.25 + 12.5 * j, 0), gp::DZ()), 4);
            plate.Add(TopoDS::Wire(
                BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(hole)).Wire().Reversed()));
        }
    return plate.Face();
}

// A bicubic spline over 100 x 100 mm with a bump of 0.6 mm at each of n x n poles, as a terrain
// is given: about (n - 3)^2 spans of detail.
TopoDS_Face Terrain(int n) {
    TColgp_Array2OfPnt poles(1, n, 1, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            poles(i, j) = gp_Pnt(100.0 * (i - 1) / (n - 1), 100.0 * (j - 1) / (n - 1),
                                 0.6 * std::sin(1.7 * i) * std::cos(2.3 * j));
    TColStd_Array1OfReal knots(1, n - 2);
    TColStd_Array1OfInteger mults(1, n - 2);
    for (int k = 1; k <= n - 2; ++k) {
        knots(k) = k - 1;
        mults(k) = k == 1 || k == n - 2 ? 4 : 1;
    }
    return BRepBuilderAPI_MakeFace(new Geom_BSplineSurface(poles, knots, knots, mults, mults, 3, 3),
                                   1e-7)
        .Face();
}

// Triangles of a fresh copy's display mesh at `deflection`.
int DisplayCount(const TopoDS_Face& face, double deflection) {
    const TopoDS_Face copy = TopoDS::Face(BRepBuilderAPI_Copy(face, false, false).Shape());
    BRepMesh_IncrementalMesh(copy, deflection, false, 0.5, false);
    TopLoc_Location placement;
    const Handle(Poly_Triangulation)& mesh = BRep_Tool::Triangulation(copy, placement);
    return mesh.IsNull() ? 0 : mesh->NbTriangles();
}

double Diagonal(const TopoDS_Shape& shape) {
    Bnd_Box box;
    BRepBndLib::Add(shape, box, false);
    return std::sqrt(box.SquareExtent());
}

}  // namespace

// Faces of ordinary detail are shown at the model's deflection whatever their size, also where
// the boundary alone gives a flat spline thousands of triangles and where a curved face is the
// whole model; the trials leave the face without a triangulation.
TEST(DisplayDeflection, FacesOfOrdinaryDetailKeepTheModelsDeflection) {
    const struct {
        const char* name;
        TopoDS_Face face;
    } cases[] = {
        {"plate with 64 holes", HoledPlate()},
        {"the plate as a spline", TopoDS::Face(BRepBuilderAPI_NurbsConvert(HoledPlate()).Shape())},
        {"sphere as a spline",
         FirstFace(BRepBuilderAPI_NurbsConvert(BRepPrimAPI_MakeSphere(50).Shape()).Shape())},
        {"cylinder side", FirstFace(BRepPrimAPI_MakeCylinder(20, 80).Shape())},
        {"sphere", FirstFace(BRepPrimAPI_MakeSphere(50).Shape())},
        {"torus", FirstFace(BRepPrimAPI_MakeTorus(40, 10).Shape())},
        {"spline of 9 spans", Terrain(6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double model = Diagonal(c.face) / 3000;
        EXPECT_EQ(facade_internal::DisplayDeflection(c.face, model), model);
        TopLoc_Location placement;
        EXPECT_TRUE(BRep_Tool::Triangulation(c.face, placement).IsNull());
    }
    // The spline plate's boundary alone gives it more triangles than its own trials would
    // allow were the count taken as the inverse of the deflection.
    const TopoDS_Face plate = TopoDS::Face(BRepBuilderAPI_NurbsConvert(HoledPlate()).Shape());
    EXPECT_GT(DisplayCount(plate, Diagonal(plate) / 3000), 1500);
}

// A spline of thousands of spans, which would get far more triangles at the model's deflection
// than a face may, gets a deflection that gives about its budget.
TEST(DisplayDeflection, AFaceOfManySpansIsShownWithinItsBudget) {
    const TopoDS_Face terrain = Terrain(60);
    const double model = Diagonal(terrain) / 3000, budget = 2000;
    ASSERT_GT(DisplayCount(terrain, model), 3 * budget);
    const double raised = facade_internal::DisplayDeflection(terrain, model, budget);
    EXPECT_GT(raised, model);
    const int count = DisplayCount(terrain, raised);
    EXPECT_LE(count, 2 * budget);
    EXPECT_GE(count, budget / 4);
}
