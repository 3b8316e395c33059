// Route section circles: circles, two-arc wires and rings at every line end of a route.
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include "NetworkFixture.h"

namespace geoweave_test {
namespace {

int CountOf(const TopoDS_Shape& shape, TopAbs_ShapeEnum type) {
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(shape, type, map);
    return map.Extent();
}

Vec3f ToV(const gp_Pnt& p) { return Vec3f(p.X(), p.Y(), p.Z()); }

// Every ring point of one end lies on the ring of that centre, radius and normal.
void ExpectRing(const VolumeLines_Vexel& rec, int side, const Vec3f& centre, const Vec3f& normal,
                double radius) {
    for (int k = 0; k < 360; ++k) {
        const VolumnLinesPt3d& p = rec.SectionRingPoints[side * 360 + k];
        const Vec3f d = Vec3f(p.x, p.y, p.z) - centre;
        ASSERT_NEAR(d.length(), radius, 1e-6) << side << " " << k;
        ASSERT_NEAR(d.dot(normal), 0.0, 1e-6) << side << " " << k;
    }
}

TEST_F(NetworkTest, SectionCirclesAtABendAndAtFreeEnds) {
    Line(Vec3f(-50, 0, 0), Vec3f(0, 0, 0), 10, 10);
    Line(Vec3f(0, 0, 0), Vec3f(0, 50, 0), 6, 6);
    Line(Vec3f(500, 0, 0), Vec3f(550, 0, 0));  // another route
    Work();
    ASSERT_TRUE(builder.BuildChannelNodes(true, false));
    builder.LabelLineRoutes();
    builder.BuildRouteSectionWires(1);
    const VolumeLines_Vexel &a = WorkingVolumeLineTable[0], &b = WorkingVolumeLineTable[1];
    EXPECT_TRUE(a.SectionsBuilt && a.StartSectionBuilt && a.EndSectionBuilt);
    EXPECT_FALSE(WorkingVolumeLineTable[2].SectionsBuilt);
    EXPECT_TRUE(WorkingVolumeLineTable[2].EndSectionWires[0].IsNull());
    // Own radii on the circles; the ring takes 1.1 x the largest section at the node.
    EXPECT_EQ(b.TrimSectionCircles[0].Radius(), 6.0);
    EXPECT_EQ(b.EndSectionCircles[0].Radius(), 6.0);
    ExpectRing(a, 0, a.TrimPoints[0], Vec3f(1, 0, 0), 11.0);  // free end: own size
    ExpectRing(a, 1, a.TrimPoints[1], Vec3f(-1, 0, 0), 11.0);
    ExpectRing(b, 0, b.TrimPoints[0], Vec3f(0, 1, 0), 11.0);  // joint: the larger 10
    ExpectRing(b, 1, b.TrimPoints[1], Vec3f(0, -1, 0), 6.6);
    // Normals point into the line; the trim circle is centred on the trim point.
    EXPECT_TRUE(b.EndSectionCircles[0].Axis().Direction().IsEqual(gp_Dir(0, 1, 0), 1e-12));
    EXPECT_TRUE(a.EndSectionCircles[1].Axis().Direction().IsEqual(gp_Dir(-1, 0, 0), 1e-12));
    EXPECT_LT(ToV(a.TrimSectionCircles[1].Location()).distance(Vec3f(-11, 0, 0)), 1e-9);
    // A free end's trim point is its end point: both circles coincide.
    EXPECT_LT(ToV(a.TrimSectionCircles[0].Location()).distance(a.StartPoint), 1e-12);
    for (const VolumeLines_Vexel* rec : {&a, &b})
        for (int side = 0; side < 2; ++side)
            for (const TopoDS_Shape& wire :
                 {rec->EndSectionWires[side], rec->TrimSectionWires[side]}) {
                EXPECT_EQ(CountOf(wire, TopAbs_EDGE), 2);
                EXPECT_EQ(CountOf(wire, TopAbs_VERTEX), 2);
            }
    // A second run gives the same rings.
    const VolumnLinesPt3d first = WorkingVolumeLineTable[1].SectionRingPoints[400];
    builder.BuildRouteSectionWires(1);
    EXPECT_EQ(WorkingVolumeLineTable[1].SectionRingPoints[400].x, first.x);
}

TEST_F(NetworkTest, CurvedLineRingsSitInsideTheCornerTangentLength) {
    Arc(Vec3f(), 100, 0, 90, 5.0);
    Work();
    ASSERT_TRUE(builder.BuildChannelNodes(true, false));
    builder.LabelLineRoutes();
    WorkingVolumeLineTable[0].CornerTangentLengths[0] = 3.0;
    WorkingVolumeLineTable[0].CornerTangentLengths[1] = 4.0;
    builder.BuildRouteSectionWires(1);
    const VolumeLines_Vexel& arc = WorkingVolumeLineTable[0];
    // The arc's curve runs clockwise from (0, 100) to (100, 0): forward tangent +X at its
    // start, -Y at its end.
    ASSERT_LT(arc.StartPoint.distance(Vec3f(0, 100, 0)), 1e-9);
    const Vec3f t0(1, 0, 0), t1(0, -1, 0);
    ExpectRing(arc, 0, arc.StartPoint + t0 * 3.0, t0, 5.5);
    ExpectRing(arc, 1, arc.EndPoint - t1 * 4.0, t1, 5.5);
    // The end circle's normal is the forward tangent, not reversed.
    EXPECT_TRUE(arc.EndSectionCircles[1].Axis().Direction().IsEqual(gp_Dir(0, -1, 0), 1e-9));
}

}  // namespace
}  // namespace geoweave_test
