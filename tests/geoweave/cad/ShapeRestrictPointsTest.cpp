// Required points from CAD shapes on a box of 10 mm: edge points near a point, the clean-up of
// face points on edges, duplicate removal, shape validity and the legacy pick.
#include <gtest/gtest.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <cfloat>
#include <gp_Pln.hxx>
#include <memory>
#include <vector>

#include "cad/internal/ShapeRestrictPoints.h"
#include "corvane/SurfaceData.h"
#include "corvane/VertexData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "lumivex/GLConfig.h"

namespace {

// One CAD object over a 10 mm box at the origin, entered at the end of the shape tables and
// taken out again.
class BoxObject : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = ObjectShapeTable.GetSize();
        box_ = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
        ObjectShapeTable.Add(box_);
        TopTools_IndexedMapOfShape edges;
        TopExp::MapShapes(box_, TopAbs_EDGE, edges);
        ObjectEdgeMapTable.SetSize(base_ + 1);
        ObjectEdgeMapTable[base_] = edges;
        object_ = std::make_unique<CSurfaceData>();
        object_->m_ShapeIndex = base_;
        objects_.Add(object_.get());
        face1_ = TopoDS::Face(TopExp_Explorer(box_, TopAbs_FACE).Current());  // the face x = 0
        FacetorRestrictPtTable.RemoveAll();
    }
    void TearDown() override {
        ObjectShapeTable.SetSize(base_);
        ObjectEdgeMapTable.SetSize(base_);
        FacetorRestrictPtTable.RemoveAll();
    }
    FacetorRestrictPt Point(double x, double y, double z, int object, int face, int edge) {
        FacetorRestrictPt r;
        r.x = x, r.y = y, r.z = z;
        r.ObjectIndex = object, r.FaceNumber = face, r.EdgeNumber = edge;
        r.Kind = edge ? 1 : 2;
        return r;
    }

    int base_ = 0;
    TopoDS_Shape box_;
    TopoDS_Face face1_;
    std::unique_ptr<CSurfaceData> object_;
    CArray<CSurfaceData*> objects_;
    COCCGeometry geometry_;
};

TEST_F(BoxObject, APointOnAnEdgeGivesOneEdgeRecordWithItsParameters) {
    geometry_.AddEdgeRestrictPoints(objects_, 0, 1.0, 0, 5, 0, face1_);
    ASSERT_EQ(FacetorRestrictPtTable.GetSize(), 1);
    const FacetorRestrictPt r = FacetorRestrictPtTable[0];
    EXPECT_EQ(r.Kind, 1);
    EXPECT_EQ(r.FaceNumber, 1);
    EXPECT_EQ(r.ObjectIndex, base_);
    EXPECT_FLOAT_EQ(r.Radius, 0.05f);
    EXPECT_NEAR(gp_Pnt(r.x, r.y, r.z).Distance(gp_Pnt(0, 5, 0)), 0.0, 1e-9);
    // The wire number names the edge the point is on, t is its parameter there, (u, v) its
    // parameters on the face.
    int number = 0;
    TopoDS_Edge edge;
    for (TopExp_Explorer w(face1_, TopAbs_WIRE); w.More(); w.Next())
        for (TopExp_Explorer e(w.Current(), TopAbs_EDGE); e.More(); e.Next())
            if (++number == r.EdgeNumber) edge = TopoDS::Edge(e.Current());
    ASSERT_FALSE(edge.IsNull());
    EXPECT_NEAR(BRepAdaptor_Curve(edge).Value(r.t).Distance(gp_Pnt(0, 5, 0)), 0.0, 1e-9);
    EXPECT_NEAR(BRepAdaptor_Surface(face1_).Value(r.u, r.v).Distance(gp_Pnt(0, 5, 0)), 0.0, 1e-9);
}

TEST_F(BoxObject, ACornerAnUnsetPointAndAnObjectWithoutShapeGiveNothing) {
    geometry_.AddEdgeRestrictPoints(objects_, 0, 1.0, 0, 0, 0, face1_);
    geometry_.AddEdgeRestrictPoints(objects_, 0, 1.0, -DBL_MAX, -DBL_MAX, -DBL_MAX, face1_);
    geometry_.AddAdjacentFaceEdgePoints(objects_, 0, 1.0, -DBL_MAX, -DBL_MAX, -DBL_MAX, face1_);
    object_->m_ShapeIndex = -1;
    geometry_.AddEdgeRestrictPoints(objects_, 0, 1.0, 0, 5, 0, face1_);
    EXPECT_EQ(FacetorRestrictPtTable.GetSize(), 0);
    EXPECT_THROW(geometry_.AddEdgeRestrictPoints(objects_, 1, 1.0, 0, 5, 0, face1_),
                 CInvalidArgException);
}

TEST_F(BoxObject, TheWholeFaceVariantNumbersEdgesByTheObjectsMap) {
    geometry_.AddAdjacentFaceEdgePoints(objects_, 0, 1.0, 0, 5, 0, face1_);
    ASSERT_EQ(FacetorRestrictPtTable.GetSize(), 1);
    const TopoDS_Shape& edge =
        ObjectEdgeMapTable[base_].FindKey(FacetorRestrictPtTable[0].EdgeNumber);
    BRepExtrema_DistShapeShape d(edge, BRepBuilderAPI_MakeVertex(gp_Pnt(0, 5, 0)).Vertex());
    EXPECT_NEAR(d.Value(), 0.0, 1e-9);
}

TEST_F(BoxObject, PreparingWithoutMarkedNodesAddsNothingAndCleansFacePointsOnEdges) {
    for (double y : {2.0, 4.0}) object_->m_VertexArray.push_back(new CVertexData(0, y, 0));
    CArray<int> faces;
    faces.Add(1), faces.Add(1);
    const std::vector<FacetorRestrictPt> before = {
        Point(0, 5, 0.01, base_, 1, 0),     // a face point on an edge: goes
        Point(0, 5, 5, base_, 1, 0),        // inside the face: stays
        Point(0, 6, 0.01, base_, 1, 3),     // an edge point: stays
        Point(0, 7, 0.01, base_, 0, 0),     // no face: stays
        Point(0, 8, 0.01, base_ + 1, 1, 0)  // another object: stays
    };
    for (const FacetorRestrictPt& r : before) FacetorRestrictPtTable.Add(r);
    EXPECT_EQ(geometry_.PrepareFaceEdgesForMeshing(objects_, 0, 0, 1.0, faces, nullptr), DBL_MAX);
    std::vector<double> ys;
    for (const FacetorRestrictPt& r : FacetorRestrictPtTable) ys.push_back(r.y);
    EXPECT_EQ(ys, (std::vector<double>{5, 6, 7, 8}));
}

TEST_F(BoxObject, CollectingSkipsPointsTheTableHoldsAndWritesTheOutputArray) {
    CArray<FacetorRestrictPt> out;
    geometry_.CollectFaceEdgePoints(objects_, 0, 1.0, 0, 5, 0, face1_, out);
    ASSERT_EQ(out.GetSize(), 1);
    EXPECT_EQ(out[0].Radius, 0.0f);
    EXPECT_EQ(FacetorRestrictPtTable.GetSize(), 0);
    FacetorRestrictPtTable.Add(out[0]);
    FacetorRestrictPtTable[0].x += 0.01;  // within tolerance / 20 of the new point
    out.RemoveAll();
    geometry_.CollectFaceEdgePoints(objects_, 0, 1.0, 0, 5, 0, face1_, out);
    EXPECT_EQ(out.GetSize(), 0);
}

TEST(LegacySnap, TheTestPointMovesOntoAFaceWithinHalfTheTolerance) {
    LegacyObjectShapes[3] = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
    COCCGeometry geometry;
    TestPoint[0] = 5, TestPoint[1] = 5, TestPoint[2] = 10.4;
    geometry.SnapTestPointToLegacyShape(3, 1.0);
    EXPECT_NEAR(TestPoint[2], 10.0, 1e-9);
    TestPoint[2] = 10.6;  // beyond half the tolerance: stays
    geometry.SnapTestPointToLegacyShape(3, 1.0);
    EXPECT_EQ(TestPoint[2], 10.6);
    EXPECT_THROW(geometry.SnapTestPointToLegacyShape(400, 1.0), CInvalidArgException);
    LegacyObjectShapes[3] = TopoDS_Shape();
}

TEST(RestrictPointNeighbours, DuplicatesWithinTheRadiusAreRemoved) {
    struct Pt {
        double x;
        int object, face, edge, kind;
    };
    struct Case {
        const char* what;
        std::vector<Pt> points;
        std::vector<double> kept;
    };
    const std::vector<Case> cases = {
        {"face points of one face: the earlier stays", {{0, 0, 1, 0, 2}, {0.1, 0, 1, 0, 2}}, {0}},
        {"face points of two faces stay", {{0, 0, 1, 0, 2}, {0.1, 0, 2, 0, 2}}, {0, 0.1}},
        {"face points of two objects stay", {{0, 0, 1, 0, 2}, {0.1, 1, 1, 0, 2}}, {0, 0.1}},
        {"edge points of one edge: the smaller face stays",
         {{0, 0, 5, 3, 1}, {0.1, 0, 2, 3, 1}},
         {0.1}},
        {"edge points of two edges stay", {{0, 0, 5, 3, 1}, {0.1, 0, 2, 4, 1}}, {0, 0.1}},
        {"out of reach", {{0, 0, 1, 0, 2}, {5, 0, 1, 0, 2}}, {0, 5}},
        // The first removes the second; the third then finds one kept point (itself) and the
        // removed one of a smaller face, and changes nothing.
        {"one kept point found changes nothing",
         {{0, 0, 1, 3, 1}, {0.9, 0, 5, 3, 1}, {1.8, 0, 9, 3, 1}},
         {0, 1.8}},
    };
    for (const Case& c : cases) {
        FacetorRestrictPtTable.RemoveAll();
        for (const Pt& p : c.points) {
            FacetorRestrictPt r;
            r.x = p.x, r.ObjectIndex = p.object, r.FaceNumber = p.face, r.EdgeNumber = p.edge;
            r.Kind = p.kind, r.Radius = 1.0f;
            FacetorRestrictPtTable.Add(r);
        }
        COCCGeometry().FindRestrictPointNeighbours(0);
        std::vector<double> xs;
        for (const FacetorRestrictPt& r : FacetorRestrictPtTable) xs.push_back(r.x);
        EXPECT_EQ(xs, c.kept) << c.what;
    }
    FacetorRestrictPtTable.RemoveAll();
}

TEST(ShapeValidity, AValidBoxPassesAndIntersectingWiresAreNamed) {
    COCCGeometry geometry;
    int flag = -1;
    EXPECT_TRUE(geometry.AnalyzeShapeValidity(BRepPrimAPI_MakeBox(10, 10, 10).Shape(), &flag));
    EXPECT_EQ(flag, 0);
    // A square face with a second square wire crossing its boundary.
    const TopoDS_Wire outer = BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0),
                                                         gp_Pnt(10, 10, 0), gp_Pnt(0, 10, 0), true)
                                  .Wire();
    const TopoDS_Wire crossing =
        BRepBuilderAPI_MakePolygon(gp_Pnt(5, 5, 0), gp_Pnt(5, 15, 0), gp_Pnt(15, 15, 0),
                                   gp_Pnt(15, 5, 0), true)
            .Wire();
    BRepBuilderAPI_MakeFace maker(gp_Pln(), outer);
    maker.Add(crossing);
    EXPECT_FALSE(geometry.AnalyzeShapeValidity(maker.Face(), &flag));
    EXPECT_EQ(flag, 1);
    EXPECT_FALSE(geometry.IsShapeValid(maker.Face()));
}

TEST(LegacyPick, TheNearestProjectedPointInsideTheFixedViewportIsTaken) {
    double a[3] = {5, 0, 0}, b[3] = {0.5, 0.5, 0}, c[3] = {-0.5, -0.5, 0};
    double* points[3] = {a, b, c};
    LegacyMeshResultArrays.Points[1] = points;
    LegacyMeshResultArrays.PointCount[1] = 1;  // only the point outside the viewport
    TestPoint[0] = 7, TestPoint[1] = 8, TestPoint[2] = 9;
    GLConfig view;                        // identity matrices: x in -1..1 spans the 938 pixels
    view.m_RubberEnd = CPoint(700, 100);  // near b's projection (703.5, 521 from the bottom)
    COCCGeometry geometry;
    geometry.PickNearestLegacyPoint(view);
    EXPECT_EQ(TestPoint[0], 7);
    EXPECT_EQ(TestPoint[2], 9);
    LegacyMeshResultArrays.PointCount[1] = 3;
    geometry.PickNearestLegacyPoint(view);
    EXPECT_EQ(TestPoint[0], 0.5);
    EXPECT_EQ(TestPoint[1], 0.5);
    LegacyMeshResultArrays.Points[1] = nullptr;
    LegacyMeshResultArrays.PointCount[1] = 0;
}

}  // namespace
