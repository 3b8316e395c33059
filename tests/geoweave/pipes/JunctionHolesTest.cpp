// The gaps a junction's construction leaves: the strip of a boundary curve too short for an arc
// on its section, and the filling of the free loops that are not an arm's section.
#include <gtest/gtest.h>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>
#include <cmath>
#include <string>

#include "pipes/internal/JunctionPipeline.h"
#include "pipes/internal/PipeGeometryTool.h"

namespace geoweave_test {
namespace {

using pipes_internal::JunctionArm;

constexpr double kDegree = 3.141592653589793 / 180.0;

int Count(const TopoDS_Shape& shape, TopAbs_ShapeEnum kind) {
    int n = 0;
    for (TopExp_Explorer e(shape, kind); e.More(); e.Next()) ++n;
    return n;
}

// The edges of `shape` that bound one face only.
int FreeEdges(const TopoDS_Shape& shape) {
    TopTools_IndexedDataMapOfShapeListOfShape faces;
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, faces);
    int n = 0;
    for (int k = 1; k <= faces.Extent(); ++k) n += faces(k).Extent() == 1;
    return n;
}

TopoDS_Shape Sewn(const TopoDS_Shape& shape, double tolerance) {
    BRepBuilderAPI_Sewing sewing(tolerance);
    sewing.Add(shape);
    sewing.Perform();
    return sewing.SewedShape();
}

// The arc of radius r in the plane z = 0 about the z axis from a to b degrees.
TopoDS_Edge Arc(double r, double a, double b) {
    const auto at = [r](double d) {
        return gp_Pnt(r * std::cos(d * kDegree), r * std::sin(d * kDegree), 0);
    };
    return BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(at(a), at((a + b) / 2), at(b)).Value())
        .Edge();
}

// A boundary curve between two long ones, so short that its ends lie 0.04 mm apart on the
// section: the transition loft leaves it out, and the short strip joins the strips on either side
// into one sheet.
TEST(JunctionHoles, AShortCurveGetsAStripSharingItsNeighboursSides) {
    CPipeGeometryTool tool;
    const TopoDS_Shape section =
        BRepBuilderAPI_MakeWire(pipes_internal::CircleEdge(gp_Pnt(0, 0, 10), gp_Vec(0, 0, 1), 5.0))
            .Wire();
    TopoDS_Edge curves[3] = {Arc(6, 0, 60), Arc(6, 60, 60.5), Arc(6, 60.5, 120)};
    TopoDS_Shape strips[3];
    for (int k = 0; k < 3; ++k) {
        CArray<TopoDS_Edge, TopoDS_Edge&> one;
        one.Add(curves[k]);
        TopoDS_Shape unused;
        tool.BuildTransitionLoft(one, 1, TopoDS_Shape(), section, 0.05, false, strips[k], unused);
    }
    ASSERT_FALSE(strips[0].IsNull());
    ASSERT_FALSE(strips[2].IsNull());
    EXPECT_TRUE(strips[1].IsNull()) << "the loft now spans the short curve: the case is gone";
    strips[1] = pipes_internal::ShortCurveStrip(curves[1], section);
    ASSERT_FALSE(strips[1].IsNull());
    TopoDS_Compound all;
    TopoDS_Builder builder;
    builder.MakeCompound(all);
    for (const TopoDS_Shape& s : strips) builder.Add(all, s);
    const TopoDS_Shape sheet = Sewn(all, 1e-4);
    EXPECT_EQ(Count(sheet, TopAbs_SHELL), 1);
    // Three curves, three pieces of the section and the two outer sides.
    EXPECT_EQ(FreeEdges(sheet), 8);
}

// An arm's boundary of three curves round a triangle and a closing arc, welded with one gap
// left: the gap gets a straight edge, placed before the closing arc, when it is wider than the
// welding and no wider than the widest bridge; the boundary then runs round without a gap.
TEST(JunctionHoles, GapsInAnArmsBoundaryAreBridgedBeforeItsClosingArc) {
    const gp_Pnt a(0, 0, 0), b(10, 0, 0), c(10, 10, 0), d(0, 10, 0);
    const struct {
        double gap;
        int bridges;
    } cases[] = {{0.01, 0}, {0.3, 1}, {2.0, 0}};
    for (const auto& t : cases) {
        SCOPED_TRACE("gap " + std::to_string(t.gap));
        JunctionArm arm;
        arm.Closed = true;
        // a -> b, c -> b (reversed in the list), c -> d, and the closing arc d -> a' short of a.
        const gp_Pnt near(0, t.gap, 0);
        TopoDS_Edge edges[4] = {
            BRepBuilderAPI_MakeEdge(a, b).Edge(), BRepBuilderAPI_MakeEdge(c, b).Edge(),
            BRepBuilderAPI_MakeEdge(c, d).Edge(),
            BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(d, gp_Pnt(-2, 5, 0), near).Value()).Edge()};
        for (TopoDS_Edge& e : edges) arm.Rebuilt.Add(e);
        EXPECT_EQ(pipes_internal::BridgeBoundaryGaps(arm, 0.05, 1.0), t.bridges);
        ASSERT_EQ(arm.Rebuilt.GetSize(), 4 + t.bridges);
        EXPECT_TRUE(arm.Rebuilt[arm.Rebuilt.GetSize() - 1].IsSame(edges[3]));
        if (t.bridges == 0) continue;
        gp_Pnt from, to;
        pipes_internal::EndsOf(arm.Rebuilt[3], from, to);
        EXPECT_NEAR(std::min(from.Distance(a), to.Distance(a)), 0.0, 1e-9);
        EXPECT_NEAR(std::min(from.Distance(near), to.Distance(near)), 0.0, 1e-9);
    }
}

// An arm whose curves already run round its share (a square, one corner 0.3 mm open) and whose
// trimming still closed a stretch of the node circle: an arc laid away from every curve end of
// every arm bounds nothing and goes, whole or as the two halves of a split arc, and the arm is
// no longer closed; an arc that closes between two of its curves' ends stays, and so does one
// that meets only another arm's curve (a face over the node's centre may need it).
TEST(JunctionHoles, AClosingArcThatTouchesNoCurveIsDropped) {
    const gp_Pnt a(0, 0, 0), b(10, 0, 0), c(10, 10, 0), d(0, 10, 0), open(0, 0.3, 0);
    const gp_Pnt off(5, 4, 3), offEnd(5, 5, 3);
    const auto arc = [](gp_Pnt p, gp_Pnt m, gp_Pnt q) {
        return BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(p, m, q).Value()).Edge();
    };
    // The arc from the square's last corner to the corner left open.
    const TopoDS_Edge curvesEnd = arc(d, gp_Pnt(-2, 5, 0), open);
    const struct {
        std::string name;
        std::vector<TopoDS_Edge> closing;
        bool neighbourAtArc;  // a second arm has a curve ending on the arc
        bool dropped;
    } cases[] = {
        {"an arc between two curve ends", {curvesEnd}, false, false},
        {"an arc off the square", {arc(off, gp_Pnt(5.2, 4.5, 3), offEnd)}, false, true},
        {"a split arc off the square",
         {arc(off, gp_Pnt(5.1, 4.3, 3), gp_Pnt(5.2, 4.5, 3)),
          arc(gp_Pnt(5.2, 4.5, 3), gp_Pnt(5.1, 4.7, 3), offEnd)},
         false,
         true},
        {"an arc off the square meeting another arm", {arc(off, gp_Pnt(5.2, 4.5, 3), offEnd)},
         true,
         false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        std::vector<JunctionArm> arms(2);
        JunctionArm& arm = arms[0];
        arm.Closed = true;
        arm.SplitLast = t.closing.size() == 2;
        // Three sides; a fourth to the open corner where the closing arc does not take it.
        std::vector<TopoDS_Edge> curves = {BRepBuilderAPI_MakeEdge(a, b).Edge(),
                                           BRepBuilderAPI_MakeEdge(b, c).Edge(),
                                           BRepBuilderAPI_MakeEdge(c, d).Edge()};
        if (!curvesEnd.IsSame(t.closing[0]))
            curves.push_back(BRepBuilderAPI_MakeEdge(d, open).Edge());
        curves.insert(curves.end(), t.closing.begin(), t.closing.end());
        for (TopoDS_Edge& e : curves) arm.Rebuilt.Add(e);
        TopoDS_Edge far = BRepBuilderAPI_MakeEdge(gp_Pnt(30, 0, 0), gp_Pnt(30, 10, 0)).Edge();
        TopoDS_Edge meeting = BRepBuilderAPI_MakeEdge(gp_Pnt(30, 0, 3), offEnd).Edge();
        arms[1].Rebuilt.Add(t.neighbourAtArc ? meeting : far);
        const int before = arm.Rebuilt.GetSize();
        EXPECT_EQ(pipes_internal::DropDetachedClosingArc(arms, 0, 1.0), t.dropped);
        EXPECT_EQ(arm.Closed, !t.dropped);
        EXPECT_EQ(arm.SplitLast, t.closing.size() == 2 && !t.dropped);
        EXPECT_EQ(arm.Rebuilt.GetSize(), t.dropped ? before - int(t.closing.size()) : before);
        // What is left runs round with only the open corner, which the bridging closes.
        if (t.dropped) EXPECT_EQ(pipes_internal::BridgeBoundaryGaps(arm, 0.05, 1.0), 1);
    }
}

// One arm whose section is the tube's open bottom: the tube's top is a hole the filling closes,
// its bottom stays the pipe's opening. A loop that runs along a section (a half tube) is left
// open and counted.
TEST(JunctionHoles, FreeLoopsOffTheSectionsAreFilled) {
    const gp_Vec up(0, 0, 1);
    const TopoDS_Edge bottom = pipes_internal::CircleEdge(gp_Pnt(0, 0, 0), up, 5.0, 0.3);
    const TopoDS_Edge top = pipes_internal::CircleEdge(gp_Pnt(0, 0, 10), up, 5.0, 0.3);
    JunctionArm arm;
    arm.EndCode = 1;
    arm.StartSection = BRepBuilderAPI_MakeWire(bottom).Wire();
    std::vector<JunctionArm> arms;
    arms.push_back(std::move(arm));
    TopoDS_Builder builder;

    TopoDS_Compound tube;
    builder.MakeCompound(tube);
    builder.Add(tube, pipes_internal::LoftCircles({bottom, top}));
    int unfilled = -1;
    EXPECT_EQ(pipes_internal::CloseLeftHoles(tube, arms, unfilled), 1);
    EXPECT_EQ(unfilled, 0);
    const ShapeAnalysis_FreeBounds left(Sewn(tube, 0.1), Standard_False);
    ASSERT_EQ(Count(left.GetClosedWires(), TopAbs_WIRE), 1);
    EXPECT_EQ(Count(left.GetOpenWires(), TopAbs_WIRE), 0);
    TopExp_Explorer loop(left.GetClosedWires(), TopAbs_WIRE);
    EXPECT_EQ(Count(loop.Current(), TopAbs_EDGE), Count(arms[0].StartSection, TopAbs_EDGE));

    TopoDS_Compound half;
    builder.MakeCompound(half);
    for (TopExp_Explorer f(BRepPrimAPI_MakeCylinder(5.0, 10.0, 180 * kDegree).Shape(), TopAbs_FACE);
         f.More(); f.Next())
        if (BRepAdaptor_Surface(TopoDS::Face(f.Current())).GetType() == GeomAbs_Cylinder)
            builder.Add(half, f.Current());
    ASSERT_EQ(Count(half, TopAbs_FACE), 1);
    EXPECT_EQ(pipes_internal::CloseLeftHoles(half, arms, unfilled), 0);
    EXPECT_EQ(unfilled, 1);
}

}  // namespace
}  // namespace geoweave_test
