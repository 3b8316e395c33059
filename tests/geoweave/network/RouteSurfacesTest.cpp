// Route surfaces: caps and joint lofts, bend elbows, lofts and sewing of whole routes.
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <array>

#include "PipeSurfaceFixture.h"
#include "network/internal/PipeSurfaces.h"

namespace geoweave_test {
namespace {

gp_Pnt P(const Vec3f& v) { return gp_Pnt(v.x, v.y, v.z); }

TEST_F(PipeSurfaceTest, OneLineRouteIsClosedByTwoCapsIntoOneShell) {
    Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 5, 5);
    Prepare();
    EXPECT_EQ(SurfaceRoute(1), 0);
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[0];
    for (int side = 0; side < 2; ++side) {
        ASSERT_FALSE(rec.EndSurfaces[side].IsNull());
        EXPECT_TRUE(rec.EndSurfaceBuilt[side]);
        EXPECT_EQ(BRepAdaptor_Surface(TopoDS::Face(rec.EndSurfaces[side])).GetType(),
                  GeomAbs_Plane);
        EXPECT_TRUE(Triangulated(rec.EndSurfaces[side]));
    }
    EXPECT_TRUE(rec.LoftBuilt);
    ASSERT_EQ(RouteShellTable.GetSize(), 1);
    EXPECT_EQ(rec.RouteShellIndex, 0);
    EXPECT_NEAR(EnclosedVolume(RouteShellTable[0]), M_PI * 25.0 * 100.0,
                0.01 * M_PI * 25.0 * 100.0);
}

// A straight joint that is not set back gets one loft of the larger size, stored once, with a
// step ring at the thinner end whatever the line order.
TEST_F(PipeSurfaceTest, StraightJointOfTwoSizesGetsOneLoftAndAStepRingAtTheThinEnd) {
    for (const std::array<double, 2>& sizes :
         {std::array<double, 2>{4, 6}, std::array<double, 2>{6, 4}}) {
        ResetVolumeLines();
        RouteShellTable.RemoveAll();
        Line(Vec3f(0, 0, 0), Vec3f(60, 0, 0), sizes[0], sizes[0]);
        Line(Vec3f(60, 0, 0), Vec3f(120, 0, 0), sizes[1], sizes[1]);
        Prepare();
        CloseRoute(1);
        const VolumeLines_Vexel &a = WorkingVolumeLineTable[0], &b = WorkingVolumeLineTable[1];
        ASSERT_FALSE(a.EndSurfaces[1].IsNull()) << sizes[0];
        EXPECT_TRUE(b.EndSurfaces[0].IsNull());
        EXPECT_TRUE(ChannelNodeTable[a.EndNodeIndex[1]].ConnectorShape.IsSame(a.EndSurfaces[1]));
        EXPECT_TRUE(a.EndSurfaceBuilt[1] && b.EndSurfaceBuilt[0]);
        EXPECT_TRUE(a.EndTrimmed[1] && b.EndTrimmed[0]);
        // The piece spans radius 6 out to the loft and 4 at the ring's inner edge.
        double lo = 0, hi = 0;
        const int thin = sizes[0] < sizes[1] ? 0 : 1, side = 1 - thin;
        const VolumeLines_Vexel& t = WorkingVolumeLineTable[thin];
        RadiusRange(a.EndSurfaces[1], P(t.TrimPoints[side]), lo, hi);
        EXPECT_NEAR(lo, 4.0, 1e-3);
        EXPECT_GT(hi, 6.0);
        // The thinner line starts on the ring's inner circle at its own trim point.
        RadiusRange(t.TrimSectionWires[side], P(t.TrimPoints[side]), lo, hi);
        EXPECT_NEAR(lo, 4.0, 1e-4);
        EXPECT_NEAR(hi, 4.0, 1e-4);
        builder.LoftRoutePipeSegments(1);
        EXPECT_EQ(builder.SewRouteFaces(1), 0) << sizes[0];
    }
}

TEST_F(PipeSurfaceTest, PlainStraightJointNeedsNoPiece) {
    Line(Vec3f(0, 0, 0), Vec3f(60, 0, 0), 5, 5);
    Line(Vec3f(60, 0, 0), Vec3f(120, 0, 0), 5, 5);
    Prepare();
    EXPECT_EQ(SurfaceRoute(1), 0);
    EXPECT_TRUE(WorkingVolumeLineTable[0].EndSurfaces[1].IsNull());
    EXPECT_TRUE(WorkingVolumeLineTable[0].EndSurfaceBuilt[1]);
    EXPECT_TRUE(WorkingVolumeLineTable[1].EndSurfaceBuilt[0]);
}

TEST_F(PipeSurfaceTest, RightAngleBendOfEqualSizesIsOneRevolvedSkin) {
    Line(Vec3f(-100, 0, 0), Vec3f(0, 0, 0), 5, 5);
    Line(Vec3f(0, 0, 0), Vec3f(0, 100, 0), 5, 5);
    Prepare();
    ASSERT_TRUE(WorkingVolumeLineTable[0].EndTrimmed[1]);
    CloseRoute(1);
    const VolumeLines_Vexel &a = WorkingVolumeLineTable[0], &b = WorkingVolumeLineTable[1];
    ASSERT_FALSE(a.EndSurfaces[1].IsNull());
    EXPECT_EQ(Children(a.EndSurfaces[1]), 1);
    EXPECT_TRUE(a.EndSurfaceBuilt[1] && b.EndSurfaceBuilt[0]);
    EXPECT_TRUE(ChannelNodeTable[a.EndNodeIndex[1]].ConnectorShape.IsSame(a.EndSurfaces[1]));
    // The joined line's trim wire is the skin's last section: its edges are the skin's.
    TopTools_IndexedMapOfShape skinEdges;
    TopExp::MapShapes(a.EndSurfaces[1], TopAbs_EDGE, skinEdges);
    ASSERT_EQ(Count(b.TrimSectionWires[0], TopAbs_EDGE), 2);
    for (TopExp_Explorer e(b.TrimSectionWires[0], TopAbs_EDGE); e.More(); e.Next())
        EXPECT_TRUE(skinEdges.Contains(e.Current()));
    double lo = 0, hi = 0;
    RadiusRange(b.TrimSectionWires[0], P(b.TrimPoints[0]), lo, hi);
    EXPECT_NEAR(lo, 5.0, 1e-4);
    EXPECT_NEAR(hi, 5.0, 1e-4);
    builder.LoftRoutePipeSegments(1);
    EXPECT_EQ(builder.SewRouteFaces(1), 0);
}

TEST_F(PipeSurfaceTest, BendOfTwoSizesPutsTheStepRingAtTheThinEnd) {
    for (const std::array<double, 2>& sizes :
         {std::array<double, 2>{4, 6}, std::array<double, 2>{6, 4}}) {
        ResetVolumeLines();
        RouteShellTable.RemoveAll();
        Line(Vec3f(-100, 0, 0), Vec3f(0, 0, 0), sizes[0], sizes[0]);
        Line(Vec3f(0, 0, 0), Vec3f(0, 100, 0), sizes[1], sizes[1]);
        Prepare();
        CloseRoute(1);
        const int thin = sizes[0] < sizes[1] ? 0 : 1, side = 1 - thin;
        const VolumeLines_Vexel& t = WorkingVolumeLineTable[thin];
        double lo = 0, hi = 0;
        RadiusRange(t.TrimSectionWires[side], P(t.TrimPoints[side]), lo, hi);
        EXPECT_NEAR(hi, 4.0, 1e-4) << sizes[0];
        // The elbow has the larger radius: its piece reaches 6 about the thick trim point.
        const VolumeLines_Vexel& thick = WorkingVolumeLineTable[1 - thin];
        RadiusRange(WorkingVolumeLineTable[0].EndSurfaces[1], P(thick.TrimPoints[thin]), lo, hi);
        EXPECT_NEAR(lo, 6.0, 1e-3) << sizes[0];
        builder.LoftRoutePipeSegments(1);
        EXPECT_EQ(builder.SewRouteFaces(1), 0) << sizes[0];
    }
}

// Nearly straight and folded-back bends are left open from both sides, logged once.
TEST_F(PipeSurfaceTest, BendsNearStraightOrFoldedStayOpen) {
    for (const double degrees : {179.0, 1.0}) {
        ResetVolumeLines();
        host.view.Clear();
        Line(Vec3f(-100, 0, 0), Vec3f(0, 0, 0), 5, 5);
        const double a = (180.0 - degrees) * kDegree;
        Line(Vec3f(0, 0, 0), Vec3f(100 * std::cos(a), 100 * std::sin(a), 0), 5, 5);
        Prepare();
        builder.BuildRouteSectionWires(1);
        builder.BuildBendElbow(0, 2);
        builder.BuildBendElbow(1, 1);
        for (int line = 0; line < 2; ++line)
            for (int side = 0; side < 2; ++side) {
                EXPECT_FALSE(WorkingVolumeLineTable[line].EndSurfaceBuilt[side]) << degrees;
                EXPECT_TRUE(WorkingVolumeLineTable[line].EndSurfaces[side].IsNull()) << degrees;
            }
        EXPECT_TRUE(
            ChannelNodeTable[WorkingVolumeLineTable[0].EndNodeIndex[1]].ConnectorShape.IsNull());
        EXPECT_EQ(LogLines("left open: the lines meet at"), 1) << degrees;
    }
}

// The elbow beside a curved line turns from the arc's trim section straight onto the line's:
// one revolved skin, no transition loft, its last section centred on the line's trim point.
TEST_F(PipeSurfaceTest, ACurvedCallingLineTurnsFromItsTrimSectionOntoTheLines) {
    Arc(Vec3f(), 100, 0, 90, 5.0);  // runs from (0, 100) to (100, 0)
    Line(Vec3f(100, 0, 0), Vec3f(200, 0, 0), 5, 5);
    Prepare();
    ASSERT_TRUE(WorkingVolumeLineTable[0].EndTrimmed[1]);
    CloseRoute(1);
    const VolumeLines_Vexel& arc = WorkingVolumeLineTable[0];
    ASSERT_FALSE(arc.EndSurfaces[1].IsNull());
    EXPECT_EQ(Children(arc.EndSurfaces[1]), 1);
    GProp_GProps last;
    BRepGProp::LinearProperties(WorkingVolumeLineTable[1].TrimSectionWires[0], last);
    EXPECT_LT(last.CentreOfMass().Distance(
                  network_internal::ToPnt(WorkingVolumeLineTable[1].TrimPoints[0])),
              1e-6);
    EXPECT_TRUE(arc.EndSurfaceBuilt[1] && WorkingVolumeLineTable[1].EndSurfaceBuilt[0]);
}

// Circles about half the larger size apart, one more than a multiple of 9 and at least 10.
TEST(CurvedWallCircleCount, OneMoreThanAMultipleOfNineAndAtLeastTen) {
    const struct {
        double length;
        int circles;
    } cases[] = {
        {0.0, 10}, {17 * 5.0 + 4.9, 10}, {18 * 5.0, 19}, {26 * 5.0 + 4.9, 19}, {27 * 5.0, 28}};
    for (const auto& c : cases)
        EXPECT_EQ(network_internal::CurvedWallCircleCount(c.length, 10.0), c.circles) << c.length;
}

// Walls of one, two and three pieces cover the whole arc and close with their caps.
TEST_F(PipeSurfaceTest, CurvedWallsOfOneTwoAndThreePiecesCloseTheirRoute) {
    for (const int m : {17, 18, 27}) {
        ResetVolumeLines();
        RouteShellTable.RemoveAll();
        // Arc length (m + 0.5) * 5 on a circle of radius 100: m = trunc(L / (0.5 * 10)).
        const double length = (m + 0.5) * 5.0;
        Arc(Vec3f(), 100, 0, length / 100.0 / kDegree, 10.0);
        Prepare();
        CloseRoute(1);
        builder.LoftRoutePipeSegments(1);
        const VolumeLines_Vexel& rec = WorkingVolumeLineTable[0];
        ASSERT_TRUE(rec.LoftBuilt) << m;
        GProp_GProps props;
        BRepGProp::SurfaceProperties(rec.LoftShape, props);
        EXPECT_NEAR(props.Mass(), 2 * M_PI * 10.0 * length, 0.002 * 2 * M_PI * 10.0 * length) << m;
        EXPECT_TRUE(Triangulated(rec.LoftShape));
        EXPECT_EQ(builder.SewRouteFaces(1), 0) << m;
    }
}

TEST_F(PipeSurfaceTest, RouteWithNothingToSewStillTakesOneNullShell) {
    Line(Vec3f(0, 0, 0), Vec3f(50, 0, 0));
    Line(Vec3f(50, 0, 0), Vec3f(50, 50, 0));
    Line(Vec3f(500, 0, 0), Vec3f(550, 0, 0));
    Prepare();
    RouteShellTable.Add(TopoDS_Shape());  // an earlier route's shell
    EXPECT_EQ(builder.SewRouteFaces(1), 0);
    ASSERT_EQ(RouteShellTable.GetSize(), 2);
    EXPECT_TRUE(RouteShellTable[1].IsNull());
    EXPECT_EQ(WorkingVolumeLineTable[0].RouteShellIndex, 1);
    EXPECT_EQ(WorkingVolumeLineTable[1].RouteShellIndex, 1);
    EXPECT_EQ(WorkingVolumeLineTable[2].RouteShellIndex, -1);
}

TEST_F(PipeSurfaceTest, OpenRouteReportsItsFreeEdges) {
    Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 5, 5);
    Prepare();
    builder.BuildRouteSectionWires(1);
    builder.LoftRoutePipeSegments(1);        // no caps
    EXPECT_EQ(builder.SewRouteFaces(1), 4);  // two half-circle arcs at each end
    EXPECT_EQ(LogLines("Route 1 is not closed: 4 free edges"), 1);
}

// A free end whose section has no plane gets no cap and no flag; the other end is closed.
TEST_F(PipeSurfaceTest, CapWithoutAPlaneIsNotStored) {
    Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 5, 5);
    Prepare();
    builder.BuildRouteSectionWires(1);
    WorkingVolumeLineTable[0].EndSectionWires[0] =
        BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(0, 5, 0)).Edge(),
                                BRepBuilderAPI_MakeEdge(gp_Pnt(0, 5, 0), gp_Pnt(0, 5, 5)).Edge(),
                                BRepBuilderAPI_MakeEdge(gp_Pnt(0, 5, 5), gp_Pnt(3, 0, 5)).Edge())
            .Wire();
    builder.BuildRouteEndsAndJunctions(1);
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[0];
    EXPECT_FALSE(rec.EndSurfaceBuilt[0]);
    EXPECT_TRUE(rec.EndSurfaces[0].IsNull());
    EXPECT_TRUE(rec.EndSurfaceBuilt[1]);
    EXPECT_EQ(LogLines("No cap at line 0 start"), 1);
}

TEST_F(PipeSurfaceTest, CurvedLineWithoutSizeIsSkippedAndLogged) {
    Arc(Vec3f(), 100, 0, 60, 10.0);
    Prepare();
    builder.BuildRouteSectionWires(1);
    WorkingVolumeLineTable[0].SectionSize[0] = WorkingVolumeLineTable[0].SectionSize[1] = 0.0;
    builder.LoftRoutePipeSegments(1);
    EXPECT_FALSE(WorkingVolumeLineTable[0].LoftBuilt);
    EXPECT_TRUE(WorkingVolumeLineTable[0].LoftShape.IsNull());
    EXPECT_EQ(LogLines("has no section size"), 1);
}

}  // namespace
}  // namespace geoweave_test
