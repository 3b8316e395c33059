// Transition strips from section curves onto a pipe's circular section wire.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepGProp.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Wire.hxx>
#include <cmath>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>

#include "gtest/gtest.h"
#include "pipes/internal/PipeGeometryTool.h"

namespace {

// The section wire of a pipe of radius 5 ending at height 0.
TopoDS_Shape SectionWire() {
    return BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(gp::XOY(), 5.0)).Edge()).Wire();
}

gp_Pnt At(double degrees, double radius, double z) {
    const double a = degrees * M_PI / 180.0;
    return gp_Pnt(radius * std::cos(a), radius * std::sin(a), z);
}

// A section curve above the wire from `from` to `to` degrees.
TopoDS_Edge Curve(double from, double to, double radius = 6.0, double z = 2.0) {
    return BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(At(from, radius, z),
                                                      At((from + to) / 2, radius, z),
                                                      At(to, radius, z))
                                       .Value())
        .Edge();
}

using EdgeArray = CArray<TopoDS_Edge, TopoDS_Edge&>;

// Appends a copy (the array's Add takes a modifiable reference).
void Push(EdgeArray& a, TopoDS_Edge e) { a.Add(e); }

int CountFaces(const TopoDS_Shape& s) {
    int n = 0;
    for (TopExp_Explorer f(s, TopAbs_FACE); f.More(); f.Next()) ++n;
    return n;
}

TEST(BuildTransitionLoft, StripsPerEdgeAndOutStrips) {
    CPipeGeometryTool tool;
    EdgeArray edges;
    Push(edges, Curve(0, 90));
    Push(edges, Curve(90, 180));
    TopoDS_Shape last, nextToLast;
    // Mode 2 targets the end-side wire.
    const TopoDS_Shape strips = tool.BuildTransitionLoft(edges, 2, SectionWire(), TopoDS_Shape(),
                                                         0.1, true, last, nextToLast);
    EXPECT_EQ(CountFaces(strips), 2);
    ASSERT_FALSE(last.IsNull());
    ASSERT_FALSE(nextToLast.IsNull());
    // A strip from radius 6 at height 2 to radius 5 at height 0 over a quarter turn.
    GProp_GProps props;
    BRepGProp::SurfaceProperties(last, props);
    EXPECT_NEAR(props.Mass(), M_PI / 2 * 5.5 * std::sqrt(1.0 + 4.0), 0.05);

    // Flag clear: the next-to-last strip is never written.
    TopoDS_Shape last2, next2;
    tool.BuildTransitionLoft(edges, 1, TopoDS_Shape(), SectionWire(), 0.1, false, last2, next2);
    EXPECT_FALSE(last2.IsNull());
    EXPECT_TRUE(next2.IsNull());
}

TEST(BuildTransitionLoft, SkippedEdgesAndModes) {
    CPipeGeometryTool tool;
    EdgeArray edges;
    Push(edges, Curve(0, 90));
    Push(edges, Curve(100, 100.5));  // projections closer than the span: skipped
    TopoDS_Shape last, next;
    EXPECT_EQ(CountFaces(tool.BuildTransitionLoft(edges, 2, SectionWire(), TopoDS_Shape(), 0.1,
                                                  false, last, next)),
              1);
    EXPECT_TRUE(last.IsNull());  // the last edge was skipped though a strip exists

    // A null target has no projection: no strip (not a loft onto the origin).
    EXPECT_EQ(CountFaces(tool.BuildTransitionLoft(edges, 1, SectionWire(), TopoDS_Shape(), 0.0,
                                                  false, last, next)),
              0);
    // Projections on one straight line make no arc: no strip.
    EdgeArray straight;
    Push(straight, BRepBuilderAPI_MakeEdge(gp_Pnt(-4, 1, 1), gp_Pnt(4, 1, 1)).Edge());
    const TopoDS_Shape line =
        BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Pnt(-10, 0, 0), gp_Pnt(10, 0, 0)).Edge())
            .Wire();
    EXPECT_EQ(CountFaces(tool.BuildTransitionLoft(straight, 2, line, TopoDS_Shape(), 0.1, false,
                                                  last, next)),
              0);
    // Other modes: a null shape; an empty array: an empty compound.
    for (int mode : {0, 3}) {
        SCOPED_TRACE(mode);
        EXPECT_TRUE(tool.BuildTransitionLoft(edges, mode, SectionWire(), SectionWire(), 0.1, true,
                                             last, next)
                        .IsNull());
    }
    EXPECT_TRUE(last.IsNull());
    EXPECT_TRUE(next.IsNull());
    EdgeArray none;
    const TopoDS_Shape empty =
        tool.BuildTransitionLoft(none, 1, SectionWire(), SectionWire(), 0.1, false, last, next);
    EXPECT_FALSE(empty.IsNull());
    EXPECT_EQ(CountFaces(empty), 0);
}

}  // namespace
