// The connector surface made from the shape's free boundary without the mesher: the polygon of
// edge ends and restrict points in walking order, closed by the ear filler; shapes whose
// boundary is not one loop, or that have none, give nothing.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <cmath>
#include <memory>
#include <vector>

#include "../../common/HostViewScope.h"
#include "../connectors/ConnectorShapeFixtures.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "corvane/DataModel.h"
#include "trellis/SolidMesh.h"
#include "trellis/ToolObjects.h"

namespace {

using connector_fixtures::CylinderSide;

struct SurfaceDeleter {
    void operator()(CSurfaceData* s) const { DeleteCsurfaceData(s, true, true); }
};
using Surface = std::unique_ptr<CSurfaceData, SurfaceDeleter>;

ConnectorRestrictPoint At(double x, double y, double z) {
    ConnectorRestrictPoint p;
    p.Point[0] = x, p.Point[1] = y, p.Point[2] = z;
    return p;
}

// The 10 x 10 square in z = 0 whose right and left edges run against the wire (their curves
// from top to bottom and from bottom to top), so that the walk enters edges from both ends.
TopoDS_Shape Square() {
    BRepBuilderAPI_MakeWire wire;
    wire.Add(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(gp_Pnt(10, 10, 0), gp_Pnt(10, 0, 0)).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(gp_Pnt(10, 10, 0), gp_Pnt(0, 10, 0)).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(0, 10, 0)).Edge());
    return BRepBuilderAPI_MakeFace(wire.Wire(), true).Face();
}

// The disc of radius 5 about the origin in z = 0: one closed edge.
TopoDS_Shape Disc() {
    const TopoDS_Edge circle = BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(), 5.0)).Edge();
    return BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakeWire(circle).Wire()).Face();
}

// The 10 x 10 square with a hole of radius 2 in its middle: two loops.
TopoDS_Shape SquareWithHole() {
    BRepBuilderAPI_MakeFace face(TopoDS::Face(Square()));
    const TopoDS_Edge hole =
        BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(5, 5, 0), gp_Dir(0, 0, -1)), 2.0)).Edge();
    face.Add(BRepBuilderAPI_MakeWire(hole).Wire());
    return face.Face();
}

double Area(const CTriangleData* f) {
    const Vec3f& a = f->m_Vertex[0]->m_Position;
    return (f->m_Vertex[1]->m_Position - a).cross(f->m_Vertex[2]->m_Position - a).length() / 2.0;
}

// The length of the closed polygon through the surface's vertices in their order.
double Perimeter(const CSurfaceData* s) {
    const auto& v = s->m_VertexArray;
    double length = 0.0;
    for (size_t j = 0; j < v.size(); ++j)
        length += v[j]->m_Position.distance(v[(j + 1) % v.size()]->m_Position);
    return length;
}

// The polygon follows the boundary once around (its length is the boundary's: samples out of
// parameter order would run back along an edge), holds the edge ends and the restrict points
// inside edges, and is closed by m - 2 triangles that cover its area once, each polygon side
// the edge of one triangle. Restrict points at a corner or beside the boundary add nothing
// but their place on it.
TEST(ConnectorEdgeTriangulation, FillsTheBoundaryPolygonWithItsSamplesInOrder) {
    HostViewScope host;
    const struct {
        const char* name;
        TopoDS_Shape shape;
        std::vector<ConnectorRestrictPoint> points;
        size_t samples;
        double perimeter, area;
    } cases[] = {
        {"square", Square(), {}, 4, 40.0, 100.0},
        {"two points on the bottom edge", Square(), {At(7, 0, 0), At(3, 0, 0)}, 6, 40.0, 100.0},
        {"a point at a corner", Square(), {At(10, 10, 0)}, 4, 40.0, 100.0},
        {"a point beside the top edge", Square(), {At(4, 11, 0)}, 5, 40.0, 100.0},
        {"disc with two points", Disc(), {At(-5, 0, 0), At(0, 5, 0)}, 3, -1, -1},
    };
    for (const auto& c : cases) {
        Surface s(PipeMeshBuilder::TriangulateConnectorFromEdges(c.shape, c.points));
        ASSERT_NE(s, nullptr) << c.name;
        ASSERT_EQ(s->m_VertexArray.size(), c.samples) << c.name;
        ASSERT_EQ(s->m_FaceArray.size(), c.samples - 2) << c.name;
        if (c.perimeter > 0) {
            EXPECT_NEAR(Perimeter(s.get()), c.perimeter, 1e-9) << c.name;
        }
        double area = 0.0;
        for (const CTriangleData* f : s->m_FaceArray) area += Area(f);
        if (c.area > 0) {
            EXPECT_NEAR(area, c.area, 1e-9) << c.name;
        }
        for (size_t j = 0; j < c.samples; ++j) {
            CEdgeData* side = m_DataVertexTool.FindConnectEdge(
                s->m_VertexArray[j], s->m_VertexArray[(j + 1) % c.samples]);
            ASSERT_NE(side, nullptr) << c.name << " side " << j;
            EXPECT_EQ(side->m_FaceArray.size(), 1u) << c.name << " side " << j;
        }
    }
}

// Two restrict points on one edge give, with its ends, that edge's samples in parameter order
// along the polygon, whichever end the walk enters it from.
TEST(ConnectorEdgeTriangulation, RestrictPointsFollowTheirEdgeInOrder) {
    HostViewScope host;
    for (const double x : {0.0, 10.0}) {  // the left edge runs up, the right edge down
        Surface s(
            PipeMeshBuilder::TriangulateConnectorFromEdges(Square(), {At(x, 7, 0), At(x, 3, 0)}));
        ASSERT_NE(s, nullptr);
        std::vector<double> ys;
        const auto& v = s->m_VertexArray;
        for (size_t j = 0; j < v.size(); ++j)
            if (std::abs(v[j]->m_Position.x - x) < 1e-9) ys.push_back(v[j]->m_Position.y);
        // The four points on that side are consecutive in the cyclic order, so the polygon's
        // length is that of the square.
        ASSERT_EQ(ys.size(), 4u) << x;
        EXPECT_NEAR(Perimeter(s.get()), 40.0, 1e-9) << x;
    }
}

// Nothing to triangulate: no free edge (a closed box, an edge, a null shape), several loops
// (a face with a hole, an open tube), or fewer than three samples (a disc without points).
TEST(ConnectorEdgeTriangulation, RefusesBoundariesThatAreNotOneLoop) {
    HostViewScope host;
    TopExp_Explorer shell(BRepPrimAPI_MakeBox(1, 1, 1).Shape(), TopAbs_SHELL);
    const struct {
        const char* name;
        TopoDS_Shape shape;
        std::vector<ConnectorRestrictPoint> points;
    } cases[] = {
        {"closed shell", shell.Current(), {}},
        {"edge", BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Edge(), {}},
        {"null", TopoDS_Shape(), {}},
        {"face with a hole", SquareWithHole(), {At(10, 5, 0)}},
        {"open tube", CylinderSide(), {At(2, 0, 0), At(-2, 0, 0), At(0, 2, 3)}},
        {"disc without points", Disc(), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Surface(PipeMeshBuilder::TriangulateConnectorFromEdges(c.shape, c.points)),
                  nullptr)
            << c.name;
}

}  // namespace
