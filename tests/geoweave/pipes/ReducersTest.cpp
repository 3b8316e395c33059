// Elbows with and without a size step, reducer rings and the resized loft wire.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Tool.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <TopoDS_Vertex.hxx>

#include "PipeBodyFixture.h"
#include "common/HostViewScope.h"
#include "pipes/internal/ReducerRings.h"

namespace geoweave_test {
namespace {

using pipes_internal::MakeRingFaces;

bool Planar(const TopoDS_Shape& shape) {
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next())
        if (!BRepBuilderAPI_FindPlane(f.Current(), 1e-7).Found()) return false;
    return true;
}

class ElbowTest : public PipeBodyTest {
protected:
    /// Line 0 along X into a right-angle bend, line 1 along Y out of it, with sizes a and b;
    /// the sections built.
    void Bend(double a, double b) {
        Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0), a);
        Line(Vec3f(100, 0, 0), Vec3f(100, 100, 0), b);
        Prepare();
        tool.BuildRouteSectionWires(1);
    }
};

TEST_F(ElbowTest, SizeStepsPutTheRingAtTheSmallerLine) {
    struct Case {
        double rL, rN;
        int bendFaces;  // line 0's end piece: the bend, with the ring when line 0 is smaller
        bool neighbourRing;
    };
    for (const Case& c : {Case{5, 5, 2, false}, Case{5, 4, 2, true}, Case{4, 5, 4, false}}) {
        Reset();
        Bend(c.rL, c.rN);
        ASSERT_TRUE(Elbow(0, 2, 1, 1));
        const VolumeLines &l = VolumeLineTable[0], &n = VolumeLineTable[1];
        const double big = std::max(c.rL, c.rN);
        EXPECT_EQ(CountOf(l.EndSurfaces[1], TopAbs_FACE), c.bendFaces) << c.rL << c.rN;
        EXPECT_TRUE(l.EndSurfaceBuilt[1] && l.EndPieceMeshed);
        // Each line's loft wire at the joint has its own size and sits on its own trim point.
        EXPECT_NEAR(CircleOf(l.TrimSectionWires[1]).Radius(), c.rL, 1e-9) << c.rL << c.rN;
        EXPECT_NEAR(CircleOf(n.TrimSectionWires[0]).Radius(), c.rN, 1e-6) << c.rL << c.rN;
        EXPECT_LT(CircleOf(l.TrimSectionWires[1]).Location().Distance(gp_Pnt(94.5, 0, 0)), 1e-6);
        EXPECT_LT(CircleOf(n.TrimSectionWires[0]).Location().Distance(gp_Pnt(100, 5.5, 0)), 1e-6);
        EXPECT_TRUE(n.EndSurfaceBuilt[0]);
        EXPECT_EQ(n.StartPieceMeshed, c.neighbourRing);
        EXPECT_EQ(n.EndSurfaces[0].IsNull(), !c.neighbourRing);
        if (c.neighbourRing) {
            EXPECT_EQ(CountOf(n.EndSurfaces[0], TopAbs_FACE), 2);
            EXPECT_TRUE(Planar(n.EndSurfaces[0]));
        }
        // The bend has the larger size: its faces stay that far from the bend's arc.
        GProp_GProps area;
        BRepGProp::SurfaceProperties(l.EndSurfaces[1], area);
        const double bendArea = 2 * kPi * big * 5.5 * kPi / 2;  // quarter torus, radii 5.5, big
        const double ringArea = c.rL == c.rN ? 0.0 : kPi * (25 - 16);
        EXPECT_NEAR(area.Mass(), bendArea + (c.bendFaces == 4 ? ringArea : 0.0), 0.01 * bendArea)
            << c.rL << c.rN;
    }
}

TEST_F(ElbowTest, ResizedLoftWireFollowsTheLoftWire) {
    Bend(5, 5);
    EXPECT_TRUE(tool.MakeResizedLoftWire(7, 0, 3).IsNull());
    const TopoDS_Shape resized = tool.MakeResizedLoftWire(7, 0, 2);
    EXPECT_EQ(CountOf(resized, TopAbs_EDGE), 2);
    EXPECT_NEAR(CircleOf(resized).Radius(), 7, 1e-12);
    EXPECT_LT(CircleOf(resized).Location().Distance(gp_Pnt(94.5, 0, 0)), 1e-9);
    // Split where the loft wire's joints are: on the line through them.
    TopExp_Explorer joint(VolumeLineTable[0].TrimSectionWires[1], TopAbs_VERTEX);
    const gp_Dir out(gp_Vec(gp_Pnt(94.5, 0, 0), BRep_Tool::Pnt(TopoDS::Vertex(joint.Current()))));
    for (TopExp_Explorer v(resized, TopAbs_VERTEX); v.More(); v.Next())
        EXPECT_LT(
            gp_Vec(out)
                .Crossed(gp_Vec(gp_Pnt(94.5, 0, 0), BRep_Tool::Pnt(TopoDS::Vertex(v.Current()))))
                .Magnitude(),
            1e-9);
    // Not a two-arc wire: returned as it is.
    BRepBuilderAPI_MakePolygon triangle(gp_Pnt(94.5, 1, 0), gp_Pnt(94.5, 0, 1), gp_Pnt(94.5, -1, 0),
                                        true);
    VolumeLineTable[0].TrimSectionWires[1] = triangle.Wire();
    EXPECT_TRUE(tool.MakeResizedLoftWire(7, 0, 2).IsSame(triangle.Wire()));
}

TEST_F(ElbowTest, RingsAreNotBuiltFromSectionsTheyCannotUse) {
    HostViewScope host;
    Bend(5, 4);
    // Two arcs of one closed wire in two different planes: no plane to put the ring in.
    const gp_Pnt a(100, 5.5, 5), b(100, 5.5, -5);
    BRepBuilderAPI_MakeWire bent;
    bent.Add(BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(a, gp_Pnt(105, 5.5, 0), b).Value()).Edge());
    bent.Add(
        BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(b, gp_Pnt(100, 10.5, 0), a).Value()).Edge());
    const TopoDS_Shape before = VolumeLineTable[1].TrimSectionWires[0];
    tool.BuildReducerRingAtNeighbourEnd(bent.Wire(), 0, 2, 1, 1);
    tool.BuildReducerRingBetweenCircles(bent.Wire(), 0, 2, 1, 1);
    EXPECT_EQ(host.view.Count(hostview::MSG_LOG_LINE), 2);
    // Three edges: not a two-arc section.
    BRepBuilderAPI_MakePolygon triangle(gp_Pnt(100, 5.5, 5), gp_Pnt(105, 5.5, 0),
                                        gp_Pnt(95, 5.5, 0), true);
    tool.BuildReducerRingAtNeighbourEnd(triangle.Wire(), 0, 2, 1, 1);
    tool.AddReducerRingAtLineEnd(triangle.Wire(), 0, 2);
    for (int line = 0; line < 2; ++line)
        for (int side = 0; side < 2; ++side) {
            EXPECT_TRUE(VolumeLineTable[line].EndSurfaces[side].IsNull());
            EXPECT_FALSE(VolumeLineTable[line].EndSurfaceBuilt[side]);
        }
    EXPECT_FALSE(VolumeLineTable[1].StartPieceMeshed || VolumeLineTable[0].EndPieceMeshed);
    EXPECT_TRUE(VolumeLineTable[1].TrimSectionWires[0].IsSame(before));
}

TEST_F(ElbowTest, RingBetweenCirclesJoinsTheTwoSizes) {
    Bend(5, 4);
    // The section stands for the side of size 5 (line 0's); the ring is made of new circles.
    tool.BuildReducerRingBetweenCircles(VolumeLineTable[1].TrimSectionWires[0], 0, 2, 1, 1);
    const VolumeLines& n = VolumeLineTable[1];
    EXPECT_NEAR(CircleOf(n.TrimSectionWires[0]).Radius(), 4, 1e-9);
    GProp_GProps area;
    BRepGProp::SurfaceProperties(n.EndSurfaces[0], area);
    EXPECT_NEAR(area.Mass(), kPi * (25 - 16), 1e-3);
    EXPECT_TRUE(n.EndSurfaceBuilt[0] && n.StartPieceMeshed);
}

// Ring faces of hand-made pieces where the distances tie: a section across the circle's
// centre, V1 = (0, 3), V2 = (0, -3); the circle split at W1 = (5, 0) and W2 = (-5, 0).
TEST(ReducerRingFaces, TiesJoinV1ToW2AndGiveArcBToFaceOne) {
    auto vertex = [](double x, double y) {
        return BRepBuilderAPI_MakeVertex(gp_Pnt(x, y, 0)).Vertex();
    };
    pipes_internal::TwoArcSection s;
    s.v1 = vertex(0, 3);
    s.v2 = vertex(0, -3);
    s.e1 = BRepBuilderAPI_MakeEdge(s.v1, s.v2).Edge();  // its middle at the centre
    s.e2 = BRepBuilderAPI_MakeEdge(
               GC_MakeArcOfCircle(gp_Pnt(0, -3, 0), gp_Pnt(-1, 0, 0), gp_Pnt(0, 3, 0)).Value(),
               s.v2, s.v1)
               .Edge();
    const gp_Circ circle(gp_Ax2(gp::Origin(), gp::DZ()), 5);
    pipes_internal::SplitCircle c;
    c.w1 = vertex(5, 0);
    c.w2 = vertex(-5, 0);
    c.arcA =
        BRepBuilderAPI_MakeEdge(
            GC_MakeArcOfCircle(circle, gp_Pnt(5, 0, 0), gp_Pnt(-5, 0, 0), true).Value(), c.w1, c.w2)
            .Edge();
    c.arcB =
        BRepBuilderAPI_MakeEdge(
            GC_MakeArcOfCircle(circle, gp_Pnt(-5, 0, 0), gp_Pnt(5, 0, 0), true).Value(), c.w2, c.w1)
            .Edge();
    // Does face 1 hold an edge from V1 to `w`, and the arc `arc`?
    auto holds = [&](const TopoDS_Face& face, const gp_Pnt& w, const TopoDS_Edge& arc) {
        bool connector = false, hasArc = false;
        for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
            const TopoDS_Edge edge = TopoDS::Edge(e.Current());
            hasArc |= edge.IsSame(arc);
            double f = 0, l = 0;
            const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, f, l);
            const gp_Pnt p = curve->Value(f), q = curve->Value(l);
            connector |= (p.Distance(gp_Pnt(0, 3, 0)) < 1e-9 && q.Distance(w) < 1e-9) ||
                         (q.Distance(gp_Pnt(0, 3, 0)) < 1e-9 && p.Distance(w) < 1e-9);
        }
        return connector && hasArc;
    };
    // d(V1, W1) = d(V1, W2) and d(M1, MA) = d(M1, MB).
    const pipes_internal::RingFaces nearest = MakeRingFaces(s, c, true);
    EXPECT_TRUE(holds(nearest.first, gp_Pnt(-5, 0, 0), c.arcB));
    const pipes_internal::RingFaces fixed = MakeRingFaces(s, c, false);
    EXPECT_TRUE(holds(fixed.first, gp_Pnt(5, 0, 0), c.arcB));
}

TEST(PieceTriangulation, DeflectionFollowsTheBoxDiagonal) {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 20, 20).Shape();  // diagonal 30
    EXPECT_NEAR(TriangulateShapeFaces(box), 0.01, 1e-6);
}

}  // namespace
}  // namespace geoweave_test
