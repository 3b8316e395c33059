// Caps at free ends and bend pieces with their steps at set-back two-line joints.
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <cmath>

#include "PipeBodyFixture.h"

namespace geoweave_test {
namespace {

bool IsPlanarFace(const TopoDS_Shape& shape) {
    return !shape.IsNull() && shape.ShapeType() == TopAbs_FACE &&
           BRepAdaptor_Surface(TopoDS::Face(shape)).GetType() == GeomAbs_Plane;
}

bool Meshed(const VolumeLines& rec, int side) {
    return side == 0 ? rec.StartPieceMeshed : rec.EndPieceMeshed;
}

TEST_F(PipeBodyTest, AOneLineRouteGetsTwoCapsUnlessAnEndIsPreset) {
    Line(Vec3f(0, 0, 0), Vec3f(50, 0, 0));
    Prepare();
    tool.BuildRouteSectionWires(1);
    tool.BuildRouteEndsAndJunctions(1);
    const VolumeLines& rec = VolumeLineTable[0];
    for (int side : {0, 1}) {
        EXPECT_TRUE(IsPlanarFace(rec.EndSurfaces[side]));
        EXPECT_TRUE(rec.EndSurfaceBuilt[side]);
        EXPECT_TRUE(Meshed(rec, side));
    }
    tool.LoftRoutePipeSegments(1);
    EXPECT_EQ(tool.SewRouteFaces(1), 0);
    EXPECT_NEAR(EnclosedVolume(RouteShellTable[0]), kPi * 25 * 50, 1.0);

    // A preset end keeps its stored piece; an end preset without one is handled, not ready.
    const TopoDS_Shape stored = rec.EndSurfaces[1];
    VolumeLineTable[0].PresetPieceEnd = 2;
    VolumeLineTable[0].EndSurfaces[0].Nullify();
    tool.BuildRouteEndsAndJunctions(1);
    EXPECT_TRUE(rec.EndSurfaces[1].IsSame(stored));
    EXPECT_TRUE(rec.EndSurfaceBuilt[1] && rec.EndPieceMeshed);
    EXPECT_FALSE(rec.EndSurfaces[0].IsSame(stored));
    VolumeLineTable[0].PresetPieceEnd = 1;
    VolumeLineTable[0].EndSurfaces[0].Nullify();
    tool.BuildRouteEndsAndJunctions(1);
    EXPECT_TRUE(rec.EndSurfaces[0].IsNull());
    EXPECT_TRUE(rec.EndSurfaceBuilt[0]);
    EXPECT_FALSE(rec.StartPieceMeshed);
}

TEST_F(PipeBodyTest, ABendJoinsTwoLinesWithTheStepAtTheThinnerOne) {
    struct Case {
        double first, second;  // sizes of the lines before and after the corner
    };
    for (const Case& c : {Case{5, 5}, Case{5, 4}, Case{4, 5}}) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        Reset();
        Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0), c.first);
        Line(Vec3f(100, 0, 0), Vec3f(100, 100, 0), c.second);
        Prepare();
        tool.BuildRouteSectionWires(1);
        tool.BuildRouteEndsAndJunctions(1);
        const VolumeLines &a = VolumeLineTable[0], &b = VolumeLineTable[1];
        // The bend is line 0's end piece, a quarter turn of the larger size.
        ASSERT_FALSE(a.EndSurfaces[1].IsNull());
        EXPECT_TRUE(a.EndSurfaceBuilt[1] && a.EndPieceMeshed);
        EXPECT_TRUE(b.EndSurfaceBuilt[0]);
        // Each line's loft wire at the corner has its own size, on line 1 at its trim point.
        EXPECT_NEAR(CircleOf(a.TrimSectionWires[1]).Radius(), c.first, 1e-9);
        EXPECT_NEAR(CircleOf(b.TrimSectionWires[0]).Radius(), c.second, 1e-9);
        EXPECT_LT(CircleOf(b.TrimSectionWires[0]).Location().Distance(P(b.TrimPoints[0])), 1e-6);
        // The step is the thinner neighbour's own piece only when the neighbour is thinner.
        EXPECT_EQ(!b.EndSurfaces[0].IsNull(), c.second < c.first);
        EXPECT_EQ(b.StartPieceMeshed, c.second < c.first);
        tool.LoftRoutePipeSegments(1);
        EXPECT_EQ(tool.SewRouteFaces(1), 0);
        EXPECT_TRUE(tool.CheckShapeValidity(RouteShellTable[0]));
    }
}

TEST_F(PipeBodyTest, NearlyStraightOrFoldedJointsAndOtherEndNumbersBuildNothing) {
    struct Case {
        const char* what;
        Vec3f far;  // where line 1 goes from the shared point (100, 0, 0)
        int end;
    };
    const double t = 100 * std::tan(1.0 * kPi / 180);
    const Case cases[] = {{"179 degrees", Vec3f(200, t, 0), 2},
                          {"1 degree", Vec3f(0, t, 0), 2},
                          {"end number 3", Vec3f(100, 100, 0), 3},
                          {"end number 0", Vec3f(100, 100, 0), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0));
        Line(Vec3f(100, 0, 0), c.far);
        Prepare();
        tool.BuildRouteSectionWires(1);
        // Set back by hand: the neighbour pass does not set back such joints.
        VolumeLineTable[0].EndTrimmed[1] = VolumeLineTable[1].EndTrimmed[0] = true;
        const TopoDS_Shape wire = VolumeLineTable[1].TrimSectionWires[0];
        tool.BuildBendPiece(0, c.end);
        EXPECT_TRUE(VolumeLineTable[0].EndSurfaces[1].IsNull());
        EXPECT_FALSE(VolumeLineTable[0].EndSurfaceBuilt[1] || VolumeLineTable[0].EndPieceMeshed);
        EXPECT_FALSE(VolumeLineTable[1].EndSurfaceBuilt[0]);
        EXPECT_TRUE(VolumeLineTable[1].TrimSectionWires[0].IsSame(wire));
    }
}

}  // namespace
}  // namespace geoweave_test
