// Junction surfaces of whole nodes: which nodes take the prebuilt tee or corner and which the
// in-place construction, the marks the builder leaves, and every node's route sewn closed.
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <string>
#include <vector>

#include "PipeBodyFixture.h"
#include "pipes/internal/PipeBodyCheck.h"
#include "pipes/internal/RouteSewing.h"

namespace geoweave_test {
namespace {

// A unit direction at `a` degrees in the XY plane (lifted by z) as a user types it: cos and
// sin to twelve places, so the axes come out exact (cos 90 degrees is 0, not 6e-17).
gp_Vec Degrees(double a, double z = 0.0) {
    const double r = a * kPi / 180.0;
    const auto typed = [](double v) { return std::round(v * 1e12) / 1e12; };
    return gp_Vec(typed(std::cos(r)), typed(std::sin(r)), z);
}

// The edges of `shape` shared by more than two of its faces.
int NonManifoldEdges(const TopoDS_Shape& shape) {
    TopTools_IndexedDataMapOfShapeListOfShape faces;
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, faces);
    int n = 0;
    for (int k = 1; k <= faces.Extent(); ++k) n += faces(k).Extent() > 2;
    return n;
}

class JunctionSurfacesTest : public PipeBodyTest {
protected:
    /// Lines of `length` from the origin along each direction (size `sizes[k]`, default 5), with
    /// a cap at every far end; neighbours, routes and sections as the request builds them.
    void Node(const std::vector<gp_Vec>& directions, std::vector<double> sizes = {},
              double length = 60.0) {
        sizes.resize(directions.size(), 0.0);
        for (size_t k = 0; k < directions.size(); ++k) {
            const gp_Vec d = directions[k].Normalized() * length;
            Line(Vec3f(0, 0, 0), Vec3f(d.X(), d.Y(), d.Z()), sizes[k] > 0 ? sizes[k] : 5.0);
        }
        Prepare();
        tool.BuildRouteSectionWires(1);
    }
    /// A circle arc from a through m to b, section size s, stored as a network file stores it:
    /// its edge on the whole circle, trimmed by its parameter range.
    void CircleArc(Vec3f a, Vec3f m, Vec3f b, double s) {
        const gp_Vec u(P(a), P(m)), v(P(a), P(b)), n = u.Crossed(v);
        const gp_Pnt centre = P(a).Translated(
            (n.Crossed(u) * v.SquareMagnitude() + v.Crossed(n) * u.SquareMagnitude()) /
            (2 * n.SquareMagnitude()));
        const gp_Dir axis(n);
        occ.BuildArcToTrimmedCurve(centre.X(), centre.Y(), centre.Z(), axis.X(), axis.Y(), axis.Z(),
                                   centre.Distance(P(a)), a.x, a.y, a.z, b.x, b.y, b.z, s, s, s, s,
                                   s, s, 1.0, true, 0, 0.0, nullptr, false, 0, 0.0, 0.0, Vec3f(), 0,
                                   CString());
    }
    /// The loft wires of every line's start, before the junction is built.
    std::vector<TopoDS_Shape> StartLoftWires() const {
        std::vector<TopoDS_Shape> out;
        for (const VolumeLines& rec : VolumeLineTable) out.push_back(rec.TrimSectionWires[0]);
        return out;
    }
    /// Lofts and sews route 1; returns its free edges.
    int SewRoute() {
        tool.LoftRoutePipeSegments(1);
        return tool.SewRouteFaces(1);
    }
    /// Builds route 1 of the lines made so far as the request does, checks that it becomes one
    /// closed, manifold and valid shell, and returns its volume (-1 when it is not one shell).
    double ClosedBodyVolume() {
        Prepare();
        tool.BuildRouteSectionWires(1);
        tool.BuildRouteEndsAndJunctions(1);
        EXPECT_EQ(SewRoute(), 0);
        if (RouteShellTable.GetSize() != 1 || CountOf(RouteShellTable[0], TopAbs_SHELL) != 1) {
            ADD_FAILURE() << "not one shell";
            return -1.0;
        }
        const TopoDS_Shape& body = RouteShellTable[0];
        EXPECT_TRUE(TopExp_Explorer(body, TopAbs_SHELL).Current().Closed());
        EXPECT_EQ(NonManifoldEdges(body), 0);
        EXPECT_TRUE(tool.CheckShapeValidity(body));
        return EnclosedVolume(body);
    }
};

// A node takes the prebuilt shape exactly when its three ends form a right-angle tee or corner
// within the angle windows; the prebuilt shape replaces every arm's loft wire with its own circle.
// Whatever the path, the node's route closes into a valid shell.
TEST_F(JunctionSurfacesTest, NodesTakeTheirPathAndCloseTheRoute) {
    struct Case {
        std::string name;
        std::vector<gp_Vec> directions;
        bool fixedFrame;
    };
    const Case cases[] = {
        {"tee at 175 degrees", {Degrees(0), Degrees(175), gp_Vec(0, 0, 1)}, true},
        {"tee at 169 degrees", {Degrees(0), Degrees(169), gp_Vec(0, 0, 1)}, false},
        {"corner", {gp_Vec(1, 0, 0), gp_Vec(0, 1, 0), gp_Vec(0, 0, 1)}, true},
        {"left-handed corner", {gp_Vec(0, 1, 0), gp_Vec(1, 0, 0), gp_Vec(0, 0, 1)}, true},
        {"120 degree Y", {Degrees(90), Degrees(210), Degrees(330)}, false},
        {"planar cross", {Degrees(0), Degrees(90), Degrees(180), Degrees(270)}, false},
        {"straight run with two arms at right angles",
         {gp_Vec(1, 0, 0), gp_Vec(0, 1, 0), gp_Vec(0, 0, 1), gp_Vec(-1, 0, 0)},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Node(c.directions);
        const std::vector<TopoDS_Shape> before = StartLoftWires();
        tool.BuildRouteEndsAndJunctions(1);
        for (size_t k = 0; k < before.size(); ++k) {
            const TopoDS_Shape& now = VolumeLineTable[int(k)].TrimSectionWires[0];
            EXPECT_EQ(!now.IsSame(before[k]), c.fixedFrame) << "arm " << k;
            EXPECT_EQ(CountOf(now, TopAbs_EDGE), c.fixedFrame ? 1 : 2) << "arm " << k;
        }
        EXPECT_EQ(SewRoute(), 0);
        ASSERT_EQ(RouteShellTable.GetSize(), 1);
        EXPECT_TRUE(tool.CheckShapeValidity(RouteShellTable[0]));
        TopExp_Explorer s(RouteShellTable[0], TopAbs_SHELL);
        ASSERT_TRUE(s.More());
        EXPECT_TRUE(s.Current().Closed());
        // The junction takes a little of the lines' cylinders, never much.
        const double lines = double(c.directions.size()) * kPi * 25 * 60;
        EXPECT_NEAR(EnclosedVolume(RouteShellTable[0]), lines, 0.05 * lines);
    }
}

// A cross of four lines from one node as a user types it, in millimetres to three places, so
// that the axes hold exact zeros and the four ends lie exactly on one point. Whatever order the
// neighbour search lists such tied ends in, every arm joins the route's one shell, closed and
// manifold, holding the cross's volume.
TEST_F(JunctionSurfacesTest, TypedCrossesCloseInEveryOrientation) {
    // Four cylinders of radius 5 and length 60, less a quarter bicylinder (16 r^3 / 3) for
    // each of the four neighbouring pairs.
    const double volume = 4 * kPi * 25 * 60 - 16 * 125.0 / 3;
    const auto typed = [](double v) { return std::round(v * 1e3) / 1e3 + 0.0; };
    enum Plane { XY, XZ, YZ };
    const struct {
        Plane plane;
        double turn;
    } cases[] = {{XY, 0}, {XY, 10}, {XY, 30}, {XY, 45}, {XY, 60},
                 {XZ, 0}, {XZ, 30}, {YZ, 0},  {YZ, 45}};
    for (const auto& c : cases) {
        SCOPED_TRACE("plane " + std::to_string(int(c.plane)) + ", turned " +
                     std::to_string(c.turn));
        Reset();
        for (double a : {0.0, 90.0, 180.0, 270.0}) {
            const double r = (a + c.turn) * kPi / 180.0;
            const double u = typed(60 * std::cos(r)), v = typed(60 * std::sin(r));
            Line(Vec3f(0, 0, 0), c.plane == XY   ? Vec3f(u, v, 0)
                                 : c.plane == XZ ? Vec3f(u, 0, v)
                                                 : Vec3f(0, u, v));
        }
        EXPECT_NEAR(ClosedBodyVolume(), volume, 0.002 * volume);
    }
}

// Tees whose stem leans towards one run arm or the other, typed in millimetres: a stem
// section that ends exactly on the node circle of a run arm must cut that circle once. Each
// closes into one shell holding three cylinders less the stem's overlap with the run,
// 8 r^3 / (3 sin a), the same for a tee and its mirror image.
TEST_F(JunctionSurfacesTest, SkewedTeesCloseWithTheirVolume) {
    for (const double stem : {60.0, 100.0, 120.0, 135.0}) {
        SCOPED_TRACE("stem at " + std::to_string(stem) + " degrees");
        const double a = stem * kPi / 180.0;
        Reset();
        Line(Vec3f(0, 0, 0), Vec3f(60, 0, 0));
        Line(Vec3f(0, 0, 0), Vec3f(-60, 0, 0));
        Line(Vec3f(0, 0, 0),
             Vec3f(std::round(60e3 * std::cos(a)) / 1e3, std::round(60e3 * std::sin(a)) / 1e3, 0));
        const double volume = 3 * kPi * 25 * 60 - 8 * 125 / (3 * std::sin(a));
        EXPECT_NEAR(ClosedBodyVolume(), volume, 0.002 * volume);
    }
}

// Nodes whose run is bent a few degrees from straight, as drawn: the two run arms stop on one
// node circle, so the side arm's strips meet both and the node closes. The bent tee holds
// about the straight tee's volume, the others a little less than their cylinders.
TEST_F(JunctionSurfacesTest, RunsBentAFewDegreesClose) {
    const double cylinder = kPi * 25 * 60;
    const struct {
        std::string name;
        std::vector<Vec3f> arms;  // far ends of lines from the origin
        std::vector<double> sizes;
        double volume, tolerance;
    } cases[] = {
        {"tee bent by 3.3 degrees",
         {Vec3f(60, 0, 0), Vec3f(-59.9, 3.5, 0), Vec3f(0, 60, 0)},
         {5, 5, 5},
         3 * cylinder - 8 * 125 / 3.0,
         0.005},
        {"the same in three sizes",
         {Vec3f(60, 0, 0), Vec3f(-59.9, 3.5, 0), Vec3f(0, 60, 0)},
         {5, 4, 3},
         kPi * (25 + 16 + 9) * 60,
         0.1},
        {"Y bent out of its plane",
         {Vec3f(60, 0, 0), Vec3f(-59.5, -6, 4), Vec3f(-20, 50, 0)},
         {5, 5, 5},
         3 * cylinder,
         0.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        for (size_t k = 0; k < c.arms.size(); ++k) Line(Vec3f(0, 0, 0), c.arms[k], c.sizes[k]);
        EXPECT_NEAR(ClosedBodyVolume(), c.volume, c.tolerance * c.volume);
    }
}

// Nodes the random networks found open, typed to three places: a Y with an arc whose edge
// runs over part of its circle (its tangent at the node is not the circle's first one), a wide
// planar Y whose two closed arms left the centre uncovered, and a planar node whose nearly straight
// pair has a third arm beside it (the pair keeps its own axes, and a sliver stays open between its
// node circles); a Y in space one of whose arms has a boundary curve a single ring sample long
// across the ring's seam (taken for the whole ring, so the arm's gap got no closing arc), four
// arms whose centre plate missed a closing arc too short to constrain it (the filling over the
// centre's own loop closes it), and a planar Y of two arcs, in the generator's own digits, whose
// wide pair leaves two stretches of an arm's section uncovered (the trimming closes the longer,
// the bridge the other), and five arms all to one side of the node, where one arm's curves run
// round its share with only a slit between two ends out along its stub (the trimming mapped the
// slit onto the node circle and closed it there with an arc that touched nothing), and a Y
// with an arc whose three closing arcs lie 2.4 mm off their arms' curve ends, on the node
// circle, and bound the centre's face together (each must stay). Each route is one closed shell that passes the pipe-body check.
TEST_F(JunctionSurfacesTest, NodesTheRandomNetworksLeftOpenClose) {
    struct Arm {
        Vec3f end;
        double size;
        bool arc;
        Vec3f through;  // a point of the arc
    };
    const struct {
        std::string name;
        std::vector<Arm> arms;
    } cases[] = {
        {"Y with an arc out of its plane",
         {{Vec3f(-11.732, -34.611, -28.340), 5.049, false, {}},
          {Vec3f(42.349, 16.566, -2.614), 3.270, false, {}},
          {Vec3f(14.141, -52.886, 16.568), 5.947, true, Vec3f(11.715, -22.173, 17.949)}}},
        {"Y of two arcs whose boundary the welding left open",
         {{Vec3f(6.259, 45.190, -8.469), 8.242, false, {}},
          {Vec3f(-35.513, 17.112, 39.589), 11.276, true, Vec3f(-16.435, -3.200, 26.062)},
          {Vec3f(39.899, -3.982, -36.311), 8.894, true, Vec3f(13.110, -10.717, -24.714)}}},
        {"wide planar Y of three sizes",
         {{Vec3f(-57.702, -53.630, -8.346), 10.557, false, {}},
          {Vec3f(61.745, 21.486, 3.344), 12.248, false, {}},
          {Vec3f(68.452, -17.070, -2.657), 9.839, false, {}}}},
        {"nearly straight pair with an arm beside it",
         {{Vec3f(-27.441, 32.863, 0), 7.686, false, {}},
          {Vec3f(10.529, 61.655, 0), 4.269, false, {}},
          {Vec3f(-25.878, -63.862, 0), 4.587, false, {}},
          {Vec3f(25.800, 42.843, 0), 5.122, false, {}}}},
        {"Y in space with a boundary curve across the ring's seam",
         {{Vec3f(7.347, 50.574, 45.794), 3.468, false, {}},
          {Vec3f(-35.888, -32.121, 3.424), 4.953, false, {}},
          {Vec3f(56.240, -29.166, 15.600), 5.327, false, {}}}},
        {"four arms whose plate missed a short closing arc",
         {{Vec3f(-64.641, 1.510, -28.331), 9.978, false, {}},
          {Vec3f(17.454, -46.171, 27.158), 10.243, true, Vec3f(20.481, -14.432, 20.737)},
          {Vec3f(8.666, 46.493, 5.169), 7.104, false, {}},
          {Vec3f(-46.068, -6.010, 7.319), 11.701, false, {}}}},
        {"planar Y of two arcs leaving two gaps in an arm's section",
         {{Vec3f(-50.850054946401968, 4.5126674902595783, 0), 10.156227144840596, true,
           Vec3f(-24.805613050589429, 9.2360763236328971, 0.98134327297181045)},
          {Vec3f(19.484149912955942, -42.582523967541682, 0), 9.8733326230980438, true,
           Vec3f(16.684119718899144, -18.114845269802316, -8.8174880576239776)},
          {Vec3f(12.965228710678593, -58.678787150228302, 0), 10.378444509056923, false, {}}}},
        {"five arms on one side, one arm's curves closing round its share by themselves",
         {{Vec3f(-40.740627924450003, -28.200041582173679, 30.65535801187945), 6.5604159989749942,
           false, {}},
          {Vec3f(-36.721217337435377, 24.449611221791798, -20.66429226158958), 8.9950739732824943,
           false, {}},
          {Vec3f(-41.758636739050793, 22.68021478904901, 58.376744450554718), 7.5656685344016177,
           false, {}},
          {Vec3f(-55.91804903355181, -2.943354481573639, -33.930206790796355), 5.234662090716049,
           false, {}},
          {Vec3f(-17.76987471688998, -58.701834943494681, -43.087206092356439), 5.7828940574466694,
           false, {}}}},
        {"Y with an arc whose closing arcs lie off its curve ends and meet each other",
         {{Vec3f(27.150632438499617, 22.551133383980659, 24.87649604602143), 8.993780003944325,
           false, {}},
          {Vec3f(36.766381704214538, -8.8732415107828633, 27.246437083083858), 8.4603404985376791,
           true, Vec3f(12.392012096131374, -7.9760495378282759, 20.555051794737174)},
          {Vec3f(46.532100011549311, -52.748731069466317, -18.364875081967675), 9.8008970535276916,
           false, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        for (const Arm& a : c.arms)
            a.arc ? CircleArc(Vec3f(0, 0, 0), a.through, a.end, a.size)
                  : Line(Vec3f(0, 0, 0), a.end, a.size);
        Prepare();
        tool.BuildRouteSectionWires(1);
        tool.BuildRouteEndsAndJunctions(1);
        EXPECT_EQ(SewRoute(), 0);
        ASSERT_EQ(RouteShellTable.GetSize(), 1);
        const pipes_internal::RouteBodyCheck check =
            pipes_internal::CheckRouteBody(1, RouteShellTable[0]);
        EXPECT_EQ(check.freeEdges, 0);
        EXPECT_EQ(check.nonManifoldEdges, 0);
        EXPECT_EQ(check.shells, 1);
        EXPECT_TRUE(check.failure.empty()) << check.failure;
        EXPECT_FALSE(check.VolumeOff())
            << check.volume << " not in " << check.least << " to " << check.most;
        EXPECT_FALSE(check.VolumeDiffersFromPieces())
            << check.volume << " against " << check.piecesVolume;
    }
}

// Every end of the node is handled once the node is built, whatever slots its neighbour list
// uses; the piece is stored on the processed end only, which alone is ready for the sewing. The
// older general form leaves the same marks.
TEST_F(JunctionSurfacesTest, MarksEveryEndHandledAndOnlyTheStoredPieceReady) {
    using Builder = void (CPipeGeometryTool::*)(int, int);
    const struct {
        std::string name;
        Builder build;
    } builders[] = {{"in place", &CPipeGeometryTool::BuildJunctionSurfaces},
                    {"older form", &CPipeGeometryTool::BuildJunctionSectionsAtLineEnd}};
    for (const auto& b : builders) {
        SCOPED_TRACE(b.name);
        Reset();
        Node({gp_Vec(1, 0, 0), gp_Vec(0, 1, 0), Degrees(225)});
        // Gaps between the set slots of line 0's start list.
        int32_t* list = VolumeLineTable[0].NeighbourEnds[0];
        const int32_t first = list[0], second = list[1];
        list[0] = list[1] = -1;
        list[3] = first;
        list[7] = second;
        for (VolumeLines& rec : VolumeLineTable) rec.EndSurfaces[0].Nullify();
        (tool.*b.build)(0, 1);
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            const VolumeLines& rec = VolumeLineTable[k];
            EXPECT_TRUE(rec.EndSurfaceBuilt[0]);
            EXPECT_EQ(rec.StartPieceMeshed, k == 0);
            EXPECT_EQ(rec.EndSurfaces[0].IsNull(), k != 0);
        }
        // The piece holds the strips of all three arms, triangulated.
        const TopoDS_Shape& piece = VolumeLineTable[0].EndSurfaces[0];
        EXPECT_GE(CountOf(piece, TopAbs_FACE), 3);
        for (TopExp_Explorer f(piece, TopAbs_FACE); f.More(); f.Next()) {
            TopLoc_Location at;
            EXPECT_FALSE(BRep_Tool::Triangulation(TopoDS::Face(f.Current()), at).IsNull());
        }
        if (b.build != &CPipeGeometryTool::BuildJunctionSurfaces) continue;
        // With the list as the neighbour pass left it, the route's loop builds the node from
        // line 0 and passes its other ends by.
        list[0] = first, list[1] = second, list[3] = list[7] = -1;
        const TopoDS_Shape stored = piece;
        tool.BuildRouteEndsAndJunctions(1);
        EXPECT_FALSE(VolumeLineTable[0].EndSurfaces[0].IsSame(stored));
        EXPECT_TRUE(VolumeLineTable[1].EndSurfaces[0].IsNull());
        EXPECT_TRUE(VolumeLineTable[2].EndSurfaces[0].IsNull());
    }
}

}  // namespace
}  // namespace geoweave_test
