// The closest ring samples of two lines, and the revolution of a section.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <gp_Ax2.hxx>

#include "PipeBodyFixture.h"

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

}  // namespace
}  // namespace geoweave_test
