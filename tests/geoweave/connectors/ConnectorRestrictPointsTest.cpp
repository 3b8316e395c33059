// Free boundary edges of a connector shape and the restrict points placed on them: order,
// seams and shared edges left out, numbering shared with the mesher drivers, vertex places,
// the mirror variant's narrowing and subdivision.
#include <gtest/gtest.h>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../../common/HostViewScope.h"
#include "ConnectorShapeFixtures.h"
#include "connectors/internal/ConnectorFreeEdges.h"

using namespace connector_fixtures;

namespace {

// The square [0, 10]^2 in z = 0 as one planar face.
TopoDS_Face Square(double x0 = 0.0, double side = 10.0) {
    BRepBuilderAPI_MakePolygon p(gp_Pnt(x0, 0, 0), gp_Pnt(x0 + side, 0, 0),
                                 gp_Pnt(x0 + side, side, 0), gp_Pnt(x0, side, 0), true);
    return BRepBuilderAPI_MakeFace(p.Wire(), true).Face();
}

// Two squares sharing the edge x = 10 (one shell, sewn by construction).
TopoDS_Shape TwoSquares() {
    const TopoDS_Edge bottomA = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0));
    const TopoDS_Edge shared = BRepBuilderAPI_MakeEdge(gp_Pnt(10, 0, 0), gp_Pnt(10, 10, 0));
    const TopoDS_Edge topA = BRepBuilderAPI_MakeEdge(gp_Pnt(10, 10, 0), gp_Pnt(0, 10, 0));
    const TopoDS_Edge leftA = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 10, 0), gp_Pnt(0, 0, 0));
    BRepBuilderAPI_MakeWire wa(bottomA, shared, topA, leftA);
    const TopoDS_Face a = BRepBuilderAPI_MakeFace(wa.Wire(), true).Face();
    // Face b reuses the shared edge, reversed, with its own three edges.
    TopoDS_Edge sharedInA;
    for (TopExp_Explorer e(a, TopAbs_EDGE); e.More(); e.Next()) {
        double f = 0, l = 0;
        const Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(e.Current()), f, l);
        if (std::abs(c->Value(f).X() - 10) < 1e-9 && std::abs(c->Value(l).X() - 10) < 1e-9)
            sharedInA = TopoDS::Edge(e.Current());
    }
    TopoDS_Vertex low, high;
    for (TopExp_Explorer v(sharedInA, TopAbs_VERTEX); v.More(); v.Next()) {
        const TopoDS_Vertex& w = TopoDS::Vertex(v.Current());
        (BRep_Tool::Pnt(w).Y() < 5 ? low : high) = w;
    }
    const TopoDS_Vertex farLow = BRepBuilderAPI_MakeVertex(gp_Pnt(20, 0, 0));
    const TopoDS_Vertex farHigh = BRepBuilderAPI_MakeVertex(gp_Pnt(20, 10, 0));
    BRepBuilderAPI_MakeWire wb;
    wb.Add(BRepBuilderAPI_MakeEdge(low, farLow).Edge());
    wb.Add(BRepBuilderAPI_MakeEdge(farLow, farHigh).Edge());
    wb.Add(BRepBuilderAPI_MakeEdge(farHigh, high).Edge());
    wb.Add(TopoDS::Edge(sharedInA.Reversed()));
    const TopoDS_Face b = BRepBuilderAPI_MakeFace(wb.Wire(), true).Face();
    return Compound({a, b});
}

// The edges of a shape's faces in walk order.
std::vector<TopoDS_Shape> WalkEdges(const TopoDS_Shape& shape) {
    std::vector<TopoDS_Shape> edges;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next())
        for (TopExp_Explorer e(f.Current(), TopAbs_EDGE); e.More(); e.Next())
            edges.push_back(e.Current());
    return edges;
}

ConnectorRestrictPoint At(double x, double y, double z) {
    ConnectorRestrictPoint p;
    p.Point[0] = x;
    p.Point[1] = y;
    p.Point[2] = z;
    return p;
}

TEST(ShapeFreeEdges, FreeEdgesComeInWalkOrderWithoutSharedEdgesOrSeams) {
    CadMesherEdgeMap edges;
    CollectShapeFacesAndEdges(BRepPrimAPI_MakeBox(1, 2, 3).Shape(), edges);
    EXPECT_EQ(edges.Extent(), 0);

    const TopoDS_Face side = CylinderSide();
    CollectShapeFacesAndEdges(side, edges);
    ASSERT_EQ(edges.Extent(), 2);
    for (int k = 1; k <= 2; ++k) EXPECT_FALSE(BRep_Tool::IsClosed(TopoDS::Edge(edges(k)), side));

    // A sphere: its seam is met twice and its poles are degenerated.
    CollectShapeFacesAndEdges(BRepPrimAPI_MakeSphere(2.0).Shape(), edges);
    EXPECT_EQ(edges.Extent(), 0);

    // Two squares: all their edges but the shared one, those of the first face first.
    const TopoDS_Shape two = TwoSquares();
    const std::vector<TopoDS_Shape> walk = WalkEdges(two);
    ASSERT_EQ(walk.size(), 8u);
    CollectShapeFacesAndEdges(two, edges);
    ASSERT_EQ(edges.Extent(), 6);
    int k = 1;
    for (const TopoDS_Shape& e : walk) {
        int uses = 0;
        for (const TopoDS_Shape& other : walk) uses += other.IsSame(e) ? 1 : 0;
        if (uses == 1) {
            EXPECT_TRUE(edges(k++).IsEqual(e));
        }
    }

    // Wire level leaves the map as it was.
    const TopoDS_Edge lone = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0));
    CollectShapeFacesAndEdges(BRepBuilderAPI_MakeWire(lone).Wire(), edges);
    CollectShapeFacesAndEdges(lone, edges);
    EXPECT_EQ(edges.Extent(), 6);
}

TEST(ConnectorRestrictPoints, PointsOnASquareAreMovedOntoItsEdgesAndFiled) {
    const TopoDS_Face square = Square();
    CadMesherInput in;
    in.RestrictPoints = {At(3, -0.5, 0.2), At(10.4, 7, 0), At(6, -1, 0)};
    FindRestrictPointsOnConnectorSurface(square, in);
    const double want[3][3] = {{3, 0, 0}, {10, 7, 0}, {6, 0, 0}};
    for (size_t i = 0; i < 3; ++i) {
        const ConnectorRestrictPoint& p = in.RestrictPoints[i];
        ASSERT_EQ(p.State, 1);
        EXPECT_EQ(p.FaceNumber, 1);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p.Point[c], want[i][c], 1e-9);
        // The numbered edge's p-curve at EdgeParam is FaceUV, and its curve is the point.
        TopExp_Explorer e(square, TopAbs_EDGE);
        for (int k = 1; k < p.EdgeNumber; ++k) e.Next();
        const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
        double f = 0, l = 0;
        const gp_Pnt2d uv = BRep_Tool::CurveOnSurface(edge, square, f, l)->Value(p.EdgeParam);
        EXPECT_NEAR(uv.X(), p.FaceUV[0], 1e-12);
        EXPECT_NEAR(uv.Y(), p.FaceUV[1], 1e-12);
        EXPECT_NEAR(BRep_Tool::Curve(edge, f, l)
                        ->Value(p.EdgeParam)
                        .Distance(gp_Pnt(p.Point[0], p.Point[1], p.Point[2])),
                    0.0, 1e-9);
    }
    // Points 0 and 2 share the edge y = 0 and are filed under it in record order.
    ASSERT_EQ(in.PointEdges.Extent(), 2);
    EXPECT_EQ(in.EdgePointIndices, (std::vector<std::vector<int32_t>>{{0, 2}, {1}}));
}

TEST(ConnectorRestrictPoints, APointNearestASharedVertexTakesTheFirstEdgeHoldingIt) {
    const TopoDS_Shape two = TwoSquares();
    std::vector<ConnectorRestrictPoint> points = {At(-1, -1, 0), At(10, -2, 0)};
    std::vector<int32_t> faces, edges;
    FindRestrictPointsOnConnectorSurface_2(two, points, faces, edges);
    // Pairs: every free edge once, first face first.
    EXPECT_EQ(faces.size(), 6u);
    EXPECT_EQ(std::count(faces.begin(), faces.end(), 1), 3);
    for (const ConnectorRestrictPoint& p : points) {
        ASSERT_EQ(p.State, 1);
        EXPECT_EQ(p.FaceNumber, 1);  // both corners belong to the first face
    }
    EXPECT_NEAR(points[0].Point[0], 0.0, 1e-9);
    EXPECT_NEAR(points[0].Point[1], 0.0, 1e-9);
    // The corner (10, 0) is on a free edge of each face; the first face's edge along y = 0
    // holds it.
    TopExp_Explorer e(two, TopAbs_EDGE);
    for (int k = 1; k < points[1].EdgeNumber; ++k) e.Next();
    double f = 0, l = 0;
    const Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(e.Current()), f, l);
    EXPECT_NEAR(c->Value(points[1].EdgeParam).Distance(gp_Pnt(10, 0, 0)), 0.0, 1e-9);
    EXPECT_NEAR(c->Value(f).Y(), 0.0, 1e-9);
    EXPECT_NEAR(c->Value(l).Y(), 0.0, 1e-9);
}

TEST(ConnectorRestrictPoints, APointAHairFromAnEdgesEndIsThatVertex) {
    // Nearest points on the edge x = 0 of the square, at these heights above its corner
    // (0, 0), whose tolerance is widened as cutting tools leave it: within it the corner
    // itself, beyond it a point inside.
    const struct {
        double y;
        bool atCorner;
    } cases[] = {{5e-5, true}, {1e-3, false}};
    const TopoDS_Face square = Square();
    for (TopExp_Explorer v(square, TopAbs_VERTEX); v.More(); v.Next())
        if (BRep_Tool::Pnt(TopoDS::Vertex(v.Current())).Distance(gp_Pnt(0, 0, 0)) < 1e-9)
            BRep_Builder().UpdateVertex(TopoDS::Vertex(v.Current()), 1e-4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        CadMesherInput in;
        in.RestrictPoints = {At(-1e-3, c.y, 0)};
        FindRestrictPointsOnConnectorSurface(square, in);
        const ConnectorRestrictPoint& p = in.RestrictPoints[0];
        ASSERT_EQ(p.State, 1);
        TopExp_Explorer e(square, TopAbs_EDGE);
        for (int k = 1; k < p.EdgeNumber; ++k) e.Next();
        double f = 0, l = 0;
        BRep_Tool::Range(TopoDS::Edge(e.Current()), f, l);
        // At an end of the edge exactly, so that no zero-length segment is pinned.
        const bool atEnd = p.EdgeParam == f || p.EdgeParam == l;
        EXPECT_EQ(atEnd, c.atCorner) << p.EdgeParam;
        EXPECT_NEAR(p.Point[1], c.atCorner ? 0.0 : c.y, 1e-12);

        // The mirror variant leaves a point at a vertex unplaced.
        std::vector<ConnectorRestrictPoint> points = {At(-1e-3, c.y, 0)};
        std::vector<int32_t> faces, edges;
        const TopoDS_Edge far = BRepBuilderAPI_MakeEdge(gp_Pnt(50, 0, 0), gp_Pnt(50, 5, 0));
        FindRestrictPointsOnConnectorSurface_Mirror(square, points, faces, edges, far, 1.0, true);
        EXPECT_EQ(points[0].State, c.atCorner ? -1 : 1);
    }
}

TEST(ConnectorRestrictPoints, RefusedShapesAndNoBoundaryEmptyTheList) {
    HostViewScope host;
    const TopoDS_Edge lone = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0));
    CadMesherInput in;
    in.RestrictPoints = {At(0, 0, 0)};
    FindRestrictPointsOnConnectorSurface(lone, in);
    EXPECT_TRUE(in.RestrictPoints.empty());
    EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 0);

    std::vector<ConnectorRestrictPoint> points = {At(0, 0, 0)};
    std::vector<int32_t> faces = {9}, edges = {9};
    FindRestrictPointsOnConnectorSurface_2(BRepPrimAPI_MakeBox(1, 1, 1).Shape(), points, faces,
                                           edges);
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(faces, std::vector<int32_t>{9});
    ASSERT_EQ(host.view.Count(CRecordingView::kMessageBox), 1);
    EXPECT_EQ(host.view.Messages().back().text.ToUtf8(),
              "the boundary wire to calculate restrict point is null error~!!");

    // An empty list changes nothing, not even the pair lists.
    std::vector<ConnectorRestrictPoint> none;
    FindRestrictPointsOnConnectorSurface_2(Square(), none, faces, edges);
    EXPECT_EQ(faces, std::vector<int32_t>{9});
}

TEST(ConnectorRestrictPoints, MirrorModeNarrowsThePairsToTheTouchingEdge) {
    const TopoDS_Face square = Square();
    // The reference edge lies along the square's edge x = 10: they touch along their length.
    const TopoDS_Edge reference = BRepBuilderAPI_MakeEdge(gp_Pnt(10, 2, 0), gp_Pnt(10, 8, 0));
    std::vector<ConnectorRestrictPoint> points = {At(5, -1, 0), At(0, 0, 0)};
    std::vector<int32_t> faces, edges;
    FindRestrictPointsOnConnectorSurface_Mirror(square, points, faces, edges, reference, 1.0, true);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0], 1);
    TopExp_Explorer e(square, TopAbs_EDGE);
    for (int k = 1; k < edges[0]; ++k) e.Next();
    double f = 0, l = 0;
    const Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(e.Current()), f, l);
    EXPECT_NEAR(c->Value(f).X(), 10.0, 1e-9);
    EXPECT_NEAR(c->Value(l).X(), 10.0, 1e-9);
    EXPECT_EQ(points[0].State, 1);
    EXPECT_EQ(points[1].State, -1);  // nearest a vertex: left as it was

    // No edge touches a far reference: both lists end empty.
    const TopoDS_Edge far = BRepBuilderAPI_MakeEdge(gp_Pnt(50, 0, 0), gp_Pnt(50, 5, 0));
    std::vector<ConnectorRestrictPoint> again = {At(5, -1, 0)};
    faces.clear();
    edges.clear();
    FindRestrictPointsOnConnectorSurface_Mirror(square, again, faces, edges, far, 1.0, true);
    EXPECT_TRUE(faces.empty());
    EXPECT_TRUE(edges.empty());
}

TEST(ConnectorRestrictPoints, UncoveredEdgesAreDividedByTheStep) {
    // A square of side 5: with step 2 (2.5 steps) one point at the middle of each edge without
    // a point; with step 5 / 1.9 none.
    struct Case {
        double step;
        size_t added;
    } cases[] = {{2.0, 3}, {5.0 / 1.9, 0}};
    for (const Case& c : cases) {
        const TopoDS_Face square = Square(0.0, 5.0);
        std::vector<ConnectorRestrictPoint> points = {At(1, -1, 0)};  // covers the edge y = 0
        std::vector<int32_t> faces, edges;
        const TopoDS_Edge far = BRepBuilderAPI_MakeEdge(gp_Pnt(50, 0, 0), gp_Pnt(50, 5, 0));
        FindRestrictPointsOnConnectorSurface_Mirror(square, points, faces, edges, far, c.step,
                                                    false);
        EXPECT_EQ(faces.size(), 4u);
        ASSERT_EQ(points.size(), 1 + c.added) << c.step;
        for (size_t i = 1; i < points.size(); ++i) {
            const ConnectorRestrictPoint& p = points[i];
            EXPECT_EQ(p.State, 1);
            // The middle of an edge of the square, never of the covered edge y = 0.
            const double x = p.Point[0], y = p.Point[1];
            const bool middle =
                (std::abs(x - 2.5) < 1e-9 && std::abs(y - 5) < 1e-9) ||
                (std::abs(y - 2.5) < 1e-9 && (std::abs(x) < 1e-9 || std::abs(x - 5) < 1e-9));
            EXPECT_TRUE(middle) << x << " " << y;
        }
    }
}

}  // namespace
