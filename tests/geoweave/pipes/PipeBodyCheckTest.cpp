// The pipe body check: the volume of a piece closed over its sections, the sampled union of a
// junction's stubs, and every piece of routes built as the request builds them.
#include <BRepAdaptor_Surface.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRep_Tool.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <algorithm>
#include <array>
#include <gp_Ax2.hxx>
#include <vector>

#include "PipeBodyFixture.h"
#include "network/internal/NetworkGeometry.h"
#include "pipes/internal/PipeBodyCheck.h"

namespace geoweave_test {
namespace {

using pipes_internal::BodyPiece;
using pipes_internal::RouteBodyCheck;

// The lateral face of a cylinder of `radius` and `height` along Z, `angle` radians round.
TopoDS_Shape CylinderWall(double radius, double height, double angle) {
    const TopoDS_Shape solid =
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp::Origin(), gp::DZ()), radius, height, angle).Shape();
    for (TopExp_Explorer f(solid, TopAbs_FACE); f.More(); f.Next())
        if (BRepAdaptor_Surface(TopoDS::Face(f.Current())).GetType() == GeomAbs_Cylinder)
            return f.Current();
    return TopoDS_Shape();
}

// A tube's wall closes with a disc over each end; a quarter torus with a disc over each of its
// sections. A half tube's open edge is one loop that is not flat: no volume.
TEST(PipeBodyCheck, APieceIsMeasuredWithDiscsOverItsOpenSections) {
    // A tube swept from a section wire, as a line's pipe is lofted between two.
    const TopoDS_Shape tube =
        BRepPrimAPI_MakePrism(
            network_internal::TwoArcWire(gp_Circ(gp_Ax2(gp::Origin(), gp::DZ()), 5)),
            gp_Vec(0, 0, 40))
            .Shape();
    EXPECT_NEAR(pipes_internal::ClosedPieceVolume(tube), kPi * 25 * 40, 1e-4 * kPi * 25 * 40);
    CPipeGeometryTool tool;
    const TopoDS_Wire circle =
        network_internal::TwoArcWire(gp_Circ(gp_Ax2(gp_Pnt(10, 0, 0), gp::DY()), 4));
    TopoDS_Shape swept, last;
    ASSERT_TRUE(tool.RevolveProfile(circle, 0, 0, 0, 0, 0, 1, kPi / 2, swept, last));
    const double pappus = kPi * 16 * 10 * kPi / 2;
    EXPECT_NEAR(pipes_internal::ClosedPieceVolume(swept), pappus, 1e-4 * pappus);
    EXPECT_EQ(pipes_internal::ClosedPieceVolume(CylinderWall(5, 40, kPi)), -1);
}

// The union of stubs from one node against closed forms: one stub, two in a straight line,
// two at right angles (their overlap is a quarter of the two cylinders' Steinmetz solid,
// 16 R^3 / 3), and a stub of no length beside another.
TEST(PipeBodyCheck, TheStubUnionMatchesClosedForms) {
    const double R = 5, L = 20;
    const struct {
        const char* name;
        std::vector<Vec3f> directions;
        std::vector<double> lengths, radii;
        double volume;
    } cases[] = {
        {"one", {Vec3f(1, 0, 0)}, {L}, {R}, kPi * R * R * L},
        {"straight", {Vec3f(1, 0, 0), Vec3f(-1, 0, 0)}, {L, L}, {R, R}, 2 * kPi * R * R * L},
        {"right angle",
         {Vec3f(1, 0, 0), Vec3f(0, 1, 0)},
         {L, L},
         {R, R},
         2 * kPi * R * R * L - 4 * R * R * R / 3},
        {"no length", {Vec3f(1, 0, 0), Vec3f(0, 1, 0)}, {L, 0}, {R, R}, kPi * R * R * L},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(
            pipes_internal::StubUnionVolume(Vec3f(3, -2, 7), c.directions, c.lengths, c.radii),
            c.volume, 0.01 * c.volume);
    }
}

class PipeBodyCheckRoutes : public PipeBodyTest {
protected:
    /// Builds route 1 of the lines made so far as the request does and checks its body.
    RouteBodyCheck BuildAndCheck() {
        Prepare();
        tool.BuildRouteSectionWires(1);
        tool.BuildRouteEndsAndJunctions(1);
        tool.LoftRoutePipeSegments(1);
        tool.SewRouteFaces(1);
        EXPECT_EQ(RouteShellTable.GetSize(), 1);
        return pipes_internal::CheckRouteBody(1, RouteShellTable[0]);
    }
};

// Routes that close: every piece holds what its lines call for, and the body what its pieces
// hold. The step at a straight joint once tapered the thin line's loft to the thick size.
TEST_F(PipeBodyCheckRoutes, EveryPieceOfASoundRouteHoldsItsVolume) {
    const double a = 2 * kPi / 180;
    const struct {
        const char* name;
        std::vector<std::array<double, 7>> lines;  // ends and size
        int elbows, junctions;
    } cases[] = {
        {"bend of two sizes", {{0, 0, 0, 60, 0, 0, 5}, {60, 0, 0, 60, 60, 0, 2.5}}, 1, 0},
        {"step at a straight joint",
         {{0, 0, 0, 60, 0, 0, 5}, {60, 0, 0, 60 + 60 * std::cos(a), 60 * std::sin(a), 0, 2.5}},
         0,
         0},
        {"Y of two sizes",
         {{0, 0, 0, 60, 0, 0, 5},
          {0, 0, 0, -30, 51.96152422706632, 0, 4},
          {0, 0, 0, -30, -51.96152422706632, 0, 5}},
         0,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        for (const auto& l : c.lines) Line(Vec3f(l[0], l[1], l[2]), Vec3f(l[3], l[4], l[5]), l[6]);
        const RouteBodyCheck check = BuildAndCheck();
        EXPECT_EQ(check.freeEdges, 0);
        EXPECT_EQ(check.nonManifoldEdges, 0);
        EXPECT_EQ(check.shells, 1);
        int elbows = 0, junctions = 0;
        for (const BodyPiece& p : check.pieces) {
            EXPECT_FALSE(p.Off()) << "kind " << p.kind << " line " << p.line << ": " << p.volume
                                  << " not in " << p.least << " to " << p.most;
            elbows += p.kind == BodyPiece::Elbow;
            junctions += p.kind == BodyPiece::Junction;
        }
        EXPECT_EQ(elbows, c.elbows);
        EXPECT_EQ(junctions, c.junctions);
        EXPECT_EQ(check.WorstPiece(), -1);
        EXPECT_FALSE(check.VolumeDiffersFromPieces()) << check.volume << " " << check.piecesVolume;
    }
}

// A loft that does not hold its line's sizes is the piece the check names, and a body missing
// a piece holds less than its pieces.
TEST_F(PipeBodyCheckRoutes, APieceOffItsVolumeIsNamed) {
    Line(Vec3f(0, 0, 0), Vec3f(60, 0, 0), 5);
    Line(Vec3f(60, 0, 0), Vec3f(60, 60, 0), 5);
    Line(Vec3f(60, 60, 0), Vec3f(0, 60, 0), 5);
    RouteBodyCheck check = BuildAndCheck();
    ASSERT_EQ(check.WorstPiece(), -1);
    // Line 2's pipe as if lofted for a radius of 4.
    VolumeLineTable[2].SectionSize[0] = VolumeLineTable[2].SectionSize[1] = 4;
    check = pipes_internal::CheckRouteBody(1, RouteShellTable[0]);
    ASSERT_GE(check.WorstPiece(), 0);
    const BodyPiece& worst = check.pieces[size_t(check.WorstPiece())];
    EXPECT_EQ(worst.kind, BodyPiece::Loft);
    EXPECT_EQ(worst.line, 2);
    EXPECT_GT(worst.volume, worst.most);
    // The body without line 0's loft: the sewing keeps each face's surface.
    VolumeLineTable[2].SectionSize[0] = VolumeLineTable[2].SectionSize[1] = 5;
    std::vector<Handle(Geom_Surface)> loft;
    for (TopExp_Explorer f(VolumeLineTable[0].LoftShape, TopAbs_FACE); f.More(); f.Next())
        loft.push_back(BRep_Tool::Surface(TopoDS::Face(f.Current())));
    TopoDS_Compound body;
    TopoDS_Builder builder;
    builder.MakeCompound(body);
    int left = 0;
    for (TopExp_Explorer f(RouteShellTable[0], TopAbs_FACE); f.More(); f.Next()) {
        const Handle(Geom_Surface) surface = BRep_Tool::Surface(TopoDS::Face(f.Current()));
        if (std::find(loft.begin(), loft.end(), surface) != loft.end()) continue;
        builder.Add(body, f.Current());
        ++left;
    }
    ASSERT_LT(left, CountOf(RouteShellTable[0], TopAbs_FACE));
    check = pipes_internal::CheckRouteBody(1, body);
    EXPECT_GT(check.freeEdges, 0);
    EXPECT_TRUE(check.VolumeDiffersFromPieces()) << check.volume << " " << check.piecesVolume;
}

// The body without one bend's or junction's faces: its free edges lie where that piece met the
// lofts, on both, and the check lays them on the piece that is missing, so that the job names
// its node rather than whichever node lies nearest the first edge.
TEST_F(PipeBodyCheckRoutes, FreeEdgesAreLaidOnTheNodePieceTheyBound) {
    const struct {
        const char* name;
        std::vector<std::array<double, 7>> lines;  // ends and size
        int line, side;                            // whose end piece is left out
        BodyPiece::Kind kind;
        Vec3f node;
    } cases[] = {
        {"the second bend of a U",
         {{0, 0, 0, 60, 0, 0, 5}, {60, 0, 0, 60, 60, 0, 5}, {60, 60, 0, 0, 60, 0, 5}},
         1,
         1,
         BodyPiece::Elbow,
         Vec3f(60, 60, 0)},
        {"a Y's junction",
         {{0, 0, 0, 60, 0, 0, 5},
          {0, 0, 0, -30, 51.96152422706632, 0, 4},
          {0, 0, 0, -30, -51.96152422706632, 0, 5}},
         0,
         0,
         BodyPiece::Junction,
         Vec3f(0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        for (const auto& l : c.lines) Line(Vec3f(l[0], l[1], l[2]), Vec3f(l[3], l[4], l[5]), l[6]);
        ASSERT_EQ(BuildAndCheck().freeEdges, 0);
        std::vector<Handle(Geom_Surface)> piece;
        for (TopExp_Explorer f(VolumeLineTable[c.line].EndSurfaces[c.side], TopAbs_FACE); f.More();
             f.Next())
            piece.push_back(BRep_Tool::Surface(TopoDS::Face(f.Current())));
        ASSERT_FALSE(piece.empty());
        TopoDS_Compound body;
        TopoDS_Builder builder;
        builder.MakeCompound(body);
        for (TopExp_Explorer f(RouteShellTable[0], TopAbs_FACE); f.More(); f.Next())
            if (std::find(piece.begin(), piece.end(),
                          BRep_Tool::Surface(TopoDS::Face(f.Current()))) == piece.end())
                builder.Add(body, f.Current());
        const RouteBodyCheck check = pipes_internal::CheckRouteBody(1, body);
        ASSERT_GT(check.freeEdges, 0);
        ASSERT_GE(check.faultPiece, 0);
        const BodyPiece& at = check.pieces[size_t(check.faultPiece)];
        EXPECT_EQ(at.kind, c.kind);
        EXPECT_LT(at.node.distance(c.node), 1e-6);
    }
}

}  // namespace
}  // namespace geoweave_test
