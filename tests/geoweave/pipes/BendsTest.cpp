// The closest ring samples of two lines, and the revolution of a section.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Lin.hxx>
#include <gp_Trsf.hxx>

#include "PipeBodyFixture.h"
#include "pipes/internal/BendSections.h"

namespace geoweave_test {
namespace {

TEST_F(PipeBodyTest, ClosestRingSamplesLieInsideTheBend) {
    Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0));
    Line(Vec3f(100, 0, 0), Vec3f(100, 100, 0));
    Prepare();
    tool.BuildRouteSectionWires(1);
    struct Case {
        int lineA, lineB, circleA, circleB;
    };
    // Line 0 meets line 1 with its end; selector 1 is a start ring, any other value an end ring.
    for (const Case& c : {Case{0, 1, 2, 1}, Case{1, 0, 1, 0}}) {
        double middle[3] = {0, 0, 0};
        int a = -1, b = -1;
        EXPECT_EQ(
            tool.FindClosestSectionPoints(middle, c.lineA, c.lineB, c.circleA, c.circleB, a, b),
            middle);
        EXPECT_EQ(a / 360, c.circleA == 1 ? 0 : 1);
        EXPECT_EQ(b / 360, c.circleB == 1 ? 0 : 1);
        // Both rings (radius 5.5 about points 5.5 from the corner) touch at the bend's inside.
        EXPECT_LT(gp_Pnt(middle[0], middle[1], middle[2]).Distance(gp_Pnt(94.5, 5.5, 0)), 0.1);
    }
    // Identical circles: the first sample of lineA with its own twin.
    double middle[3];
    int a = -1, b = -1;
    tool.FindClosestSectionPoints(middle, 0, 0, 1, 1, a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
}

TEST_F(PipeBodyTest, RevolvedFaceIsAQuarterTorusEndingTurned) {
    // A disc of radius 2 about (10, 0, 0) in the XZ plane, turned about Z by a quarter.
    const gp_Circ circle(gp_Ax2(gp_Pnt(10, 0, 0), gp_Dir(0, 1, 0)), 2.0);
    const TopoDS_Face disc =
        BRepBuilderAPI_MakeFace(
            BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire())
            .Face();
    TopoDS_Shape swept, last;
    ASSERT_TRUE(tool.RevolveProfile(disc, 0, 0, 0, 0, 0, 5, kPi / 2, swept, last));
    EXPECT_EQ(CountOf(swept, TopAbs_SOLID), 1);
    GProp_GProps volume;
    BRepGProp::VolumeProperties(swept, volume);
    EXPECT_NEAR(std::fabs(volume.Mass()), kPi * 4 * 10 * kPi / 2, 1e-3);
    GProp_GProps area;
    BRepGProp::SurfaceProperties(last, area);
    EXPECT_LT(area.CentreOfMass().Distance(gp_Pnt(0, 10, 0)), 1e-6);
    EXPECT_NEAR(area.Mass(), kPi * 4, 1e-6);
    // A zero axis or no profile: false, and the outputs stay.
    const TopoDS_Shape before = swept;
    EXPECT_FALSE(tool.RevolveProfile(disc, 0, 0, 0, 0, 0, 0, kPi / 2, swept, last));
    EXPECT_FALSE(tool.RevolveProfile(TopoDS_Shape(), 0, 0, 0, 0, 0, 1, kPi / 2, swept, last));
    EXPECT_TRUE(swept.IsSame(before));
}

// Sections made by turning one about a known axis: the turn found from the two sections alone
// is that turn, whether or not the sections are square to it (a curved line tilts its own).
TEST(SectionTurn, FindsTheTurnThatCarriesOneSectionOntoTheOther) {
    const struct {
        const char* name;
        gp_Pnt centre;
        gp_Dir axis;
        double degrees, tiltAlong, tiltAcross;  // tilts of the section normal, radians
    } cases[] = {
        {"square, right angle", gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1), 90, 0, 0},
        {"square, shallow", gp_Pnt(5, -3, 2), gp_Dir(1, 2, 3), 20, 0, 0},
        {"square, tight", gp_Pnt(5, -3, 2), gp_Dir(-1, 0, 1), 160, 0, 0},
        {"tilted along the axis", gp_Pnt(1, 1, 1), gp_Dir(0, 1, 1), 75, 0.3, 0},
        {"tilted across the path", gp_Pnt(-4, 2, 0), gp_Dir(1, -1, 0), 110, 0, 0.25},
        {"tilted both ways", gp_Pnt(0, 7, -1), gp_Dir(2, 1, -1), 45, -0.2, 0.35},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A section 12 from the axis; its normal points away from the turn's sense, tilted.
        const gp_Dir radial = gp_Ax2(c.centre, c.axis).XDirection();
        const gp_Pnt qi = c.centre.Translated(gp_Vec(radial) * 12 + gp_Vec(c.axis) * 3);
        gp_Vec ni = -gp_Vec(c.axis).Crossed(gp_Vec(radial));
        ni.Rotate(gp_Ax1(gp::Origin(), gp_Dir(gp_Vec(radial))), c.tiltAlong);
        ni.Rotate(gp_Ax1(gp::Origin(), c.axis), c.tiltAcross);
        gp_Trsf turn;
        turn.SetRotation(gp_Ax1(c.centre, c.axis), c.degrees * kPi / 180);
        const gp_Pnt qj = qi.Transformed(turn);
        const gp_Vec nj = (-ni).Transformed(turn);
        gp_Pnt centre;
        gp_Dir axis;
        double angle = 0;
        ASSERT_TRUE(pipes_internal::SectionTurn(qi, ni, qj, nj, centre, axis, angle));
        EXPECT_NEAR(angle, c.degrees * kPi / 180, 1e-9);
        EXPECT_TRUE(axis.IsEqual(c.axis, 1e-9));
        EXPECT_LT(gp_Lin(c.centre, c.axis).Distance(centre), 1e-9);
    }
    // Sections continuing each other straight have no turn.
    gp_Pnt centre;
    gp_Dir axis;
    double angle = -1;
    EXPECT_FALSE(pipes_internal::SectionTurn(gp_Pnt(0, 0, 0), gp_Vec(-1, 0, 0), gp_Pnt(10, 0, 0),
                                             gp_Vec(1, 0, 0), centre, axis, angle));
    EXPECT_EQ(angle, -1);
}

}  // namespace
}  // namespace geoweave_test
