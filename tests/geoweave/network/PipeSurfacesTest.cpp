// The welding and rebuilding of junction opening profiles.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <Geom_Curve.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Circ.hxx>

#include "gtest/gtest.h"
#include "network/internal/PipeSurfaces.h"

namespace {

using network_internal::RebuiltProfiles;
using network_internal::WeldAndRebuildProfiles;

TopoDS_Compound Profile(const std::vector<TopoDS_Edge>& edges) {
    BRep_Builder b;
    TopoDS_Compound c;
    b.MakeCompound(c);
    for (const TopoDS_Edge& e : edges) b.Add(c, e);
    return c;
}

TopoDS_Edge Segment(gp_Pnt a, gp_Pnt b) { return BRepBuilderAPI_MakeEdge(a, b).Edge(); }

gp_Pnt EndOf(const TopoDS_Edge& e, bool last) {
    double f = 0, l = 0;
    const Handle(Geom_Curve) c = BRep_Tool::Curve(e, f, l);
    return c->Value(last ? l : f);
}

// Ends within the tolerance take the position met first (first points before last points);
// farther ends keep theirs. An edge longer than a half circle over its chord comes back in
// two halves and marks its profile split when it is the profile's last edge.
TEST(WeldAndRebuildProfiles, WeldsWithinToleranceAndSplitsLongArcs) {
    const double t = 0.125;
    const TopoDS_Edge a = Segment(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0));
    const TopoDS_Edge b = Segment(gp_Pnt(10.125, 0, 0), gp_Pnt(20, 0, 0));   // exactly t apart
    const TopoDS_Edge c = Segment(gp_Pnt(20.2, 0, 0), gp_Pnt(30, 5, 0));  // beyond t
    const gp_Circ circle(gp_Ax2(gp_Pnt(0, 50, 0), gp::DZ()), 10);
    const TopoDS_Edge arc =
        BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(circle, gp_Pnt(10, 50, 0), gp_Pnt(0, 40, 0),
                                                   Standard_True)
                                    .Value())
            .Edge();  // three quarters of the circle
    const RebuiltProfiles r =
        WeldAndRebuildProfiles({Profile({a}), Profile({b, c}), Profile({arc})}, t);
    ASSERT_EQ(r.edges.size(), 3u);
    ASSERT_EQ(r.edges[0].GetSize(), 1);
    ASSERT_EQ(r.edges[1].GetSize(), 2);
    ASSERT_EQ(r.edges[2].GetSize(), 2);
    EXPECT_LT(EndOf(r.edges[0][0], true).Distance(gp_Pnt(10.125, 0, 0)), 1e-7);
    EXPECT_LT(EndOf(r.edges[1][0], false).Distance(gp_Pnt(10.125, 0, 0)), 1e-7);
    EXPECT_LT(EndOf(r.edges[1][0], true).Distance(gp_Pnt(20, 0, 0)), 1e-7);
    EXPECT_LT(EndOf(r.edges[1][1], false).Distance(gp_Pnt(20.2, 0, 0)), 1e-7);
    EXPECT_FALSE(r.split[0]);
    EXPECT_FALSE(r.split[1]);
    EXPECT_TRUE(r.split[2]);
    // The two halves meet at the arc's middle and stay on the circle.
    EXPECT_LT(EndOf(r.edges[2][0], true).Distance(EndOf(r.edges[2][1], false)), 1e-7);
    EXPECT_NEAR(EndOf(r.edges[2][0], true).Distance(gp_Pnt(0, 50, 0)), 10.0, 1e-6);
}

}  // namespace
