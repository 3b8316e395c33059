// The sewing walk of a route and the closed bodies the stages make together.
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <TopoDS_Vertex.hxx>

#include "PipeBodyFixture.h"
#include "common/HostViewScope.h"
#include "pipes/internal/RouteSewing.h"

namespace geoweave_test {
namespace {

using pipes_internal::PlanSewingWalk;

// True when `order` holds exactly the shapes of `expected`, in that order.
bool SameOrder(const std::vector<TopoDS_Shape>& order, const std::vector<TopoDS_Shape>& expected) {
    if (order.size() != expected.size()) return false;
    for (size_t k = 0; k < order.size(); ++k)
        if (!order[k].IsSame(expected[k])) return false;
    return true;
}

class SewingTest : public PipeBodyTest {
protected:
    /// Sections, caps on every free end and lofts of route 1.
    void Body() {
        Prepare();
        tool.BuildRouteSectionWires(1);
        for (int i = 0; i < VolumeLineTable.GetSize(); ++i)
            for (int side = 0; side < 2; ++side)
                if (VolumeLineTable[i].RouteId == 1 &&
                    VolumeLineTable[i].NeighbourEnds[side][0] == -1)
                    Cap(i, side);
    }
};

TEST_F(SewingTest, WalkTakesLoftsAndPiecesDepthFirst) {
    // A (line 0) ends where B (line 1) starts; both carry a piece at the joint.
    Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0));
    Line(Vec3f(100, 0, 0), Vec3f(100, 100, 0));
    Body();
    tool.LoftRoutePipeSegments(1);
    const TopoDS_Shape pieceA = BRepBuilderAPI_MakeVertex(gp_Pnt(1, 0, 0)).Vertex();
    const TopoDS_Shape pieceB = BRepBuilderAPI_MakeVertex(gp_Pnt(2, 0, 0)).Vertex();
    VolumeLineTable[0].EndSurfaces[1] = pieceA;
    VolumeLineTable[0].EndPieceMeshed = true;
    VolumeLineTable[1].EndSurfaces[0] = pieceB;
    VolumeLineTable[1].StartPieceMeshed = true;
    const VolumeLines &a = VolumeLineTable[0], &b = VolumeLineTable[1];
    const std::vector<TopoDS_Shape> order = PlanSewingWalk(0, 3);
    EXPECT_TRUE(SameOrder(
        order, {a.LoftShape, a.EndSurfaces[0], pieceA, pieceB, b.LoftShape, b.EndSurfaces[1]}));
    EXPECT_EQ(a.RouteShellIndex, 3);
    EXPECT_EQ(b.RouteShellIndex, 3);
    EXPECT_TRUE(a.SewVisited && b.SewVisited && a.StartPieceSewn && a.EndPieceSewn &&
                b.StartPieceSewn && b.EndPieceSewn);
    // Everything is marked: the line's walk takes nothing more.
    tool.SewRouteFacesFromLine(1, 0.1);
    EXPECT_EQ(RouteShellTable.GetSize(), 0);
}

TEST_F(SewingTest, FourLineJunctionGivesOneShellAndNothingTwice) {
    const Vec3f far[4] = {Vec3f(100, 0, 0), Vec3f(0, 100, 0), Vec3f(-100, 0, 0), Vec3f(0, -100, 0)};
    for (const Vec3f& f : far) Line(Vec3f(), f);
    Line(Vec3f(0, 0, 50), Vec3f(100, 0, 50));  // another route, never touched
    Body();
    // Each start lists the other three in table order: line 3 is everybody's third, and the
    // walk reaches it all the same.
    for (int i = 0; i < 4; ++i) {
        int slot = 0;
        for (int o = 0; o < 4; ++o)
            if (o != i) VolumeLineTable[i].NeighbourEnds[0][slot++] = 2 * o;
    }
    tool.LoftRoutePipeSegments(1);
    int faces = 0;  // of the four lofts and caps; no junction piece is ready
    for (int i = 0; i < 4; ++i)
        faces += CountOf(VolumeLineTable[i].LoftShape, TopAbs_FACE) +
                 CountOf(VolumeLineTable[i].EndSurfaces[1], TopAbs_FACE);
    tool.SewRouteFaces(1);
    ASSERT_EQ(RouteShellTable.GetSize(), 1);
    EXPECT_EQ(CountOf(RouteShellTable[0], TopAbs_FACE), faces);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(VolumeLineTable[i].RouteShellIndex, 0) << i;
    EXPECT_EQ(VolumeLineTable[4].RouteShellIndex, -1);
    EXPECT_FALSE(VolumeLineTable[4].SewVisited);
    // A second call on the marked lines appends nothing.
    EXPECT_EQ(tool.SewRouteFaces(1), 0);
    EXPECT_EQ(RouteShellTable.GetSize(), 1);
    EXPECT_EQ(tool.SewRouteFaces(9), 0);  // no such route
    EXPECT_EQ(RouteShellTable.GetSize(), 1);
}

TEST_F(SewingTest, OpenRouteReportsItsFreeEdges) {
    HostViewScope host;
    Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0));
    Prepare();
    tool.BuildRouteSectionWires(1);
    tool.LoftRoutePipeSegments(1);
    // No caps: the two end circles, of two arcs each, stay open.
    EXPECT_EQ(tool.SewRouteFaces(1), 4);
    EXPECT_EQ(host.view.Count(hostview::MSG_LOG_LINE), 1);
    ASSERT_EQ(RouteShellTable.GetSize(), 1);
    EXPECT_TRUE(RouteShellTable[0].IsSame(RouteSewingShape));
}

TEST_F(SewingTest, StagesMakeClosedValidBodies) {
    struct Case {
        double a, b;  // sizes of the two lines of a right-angle bend; b 0: one straight line
    };
    for (const Case& c : {Case{5, 0}, Case{5, 5}, Case{5, 4}, Case{4, 5}}) {
        Reset();
        double expected = 0.0;
        if (c.b == 0) {
            Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0), c.a);
            expected = kPi * c.a * c.a * 100;
            Body();
        } else {
            Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0), c.a);
            Line(Vec3f(100, 0, 0), Vec3f(100, 100, 0), c.b);
            const double big = std::max(c.a, c.b);
            expected = kPi * (c.a * c.a + c.b * c.b) * 94.5 + kPi * big * big * kPi / 2 * 5.5;
            Body();
            ASSERT_TRUE(Elbow(0, 2, 1, 1));
        }
        tool.LoftRoutePipeSegments(1);
        EXPECT_EQ(tool.SewRouteFaces(1), 0) << c.a << " " << c.b;
        ASSERT_EQ(RouteShellTable.GetSize(), 1);
        const TopoDS_Shape& shell = RouteShellTable[0];
        EXPECT_TRUE(tool.CheckShapeValidity(shell)) << c.a << " " << c.b;
        EXPECT_EQ(CountOf(shell, TopAbs_SHELL), 1);
        EXPECT_NEAR(EnclosedVolume(shell), expected, 0.01 * expected) << c.a << " " << c.b;
    }
}

}  // namespace
}  // namespace geoweave_test
