// Section circles, wires and rings at the ends of a route's lines.
#include <BRep_Tool.hxx>
#include <TopoDS_Vertex.hxx>

#include "PipeBodyFixture.h"
#include "common/HostViewScope.h"

namespace geoweave_test {
namespace {

// The largest deviation of a ring's samples from radius r about `centre`, in the plane
// perpendicular to `axis`.
double RingDeviation(const VolumeLines& rec, int side, const gp_Pnt& centre, const gp_Dir& axis,
                     double r) {
    double worst = 0.0;
    for (int k = 0; k < 360; ++k) {
        // The samples of both ends lie in one flat array, 360 per end, so the ring of side 1
        // starts at index 360.
        const VolumnLinesPt3d& q = rec.SectionRingPoints[side * 360 + k];
        const gp_Vec v(centre, gp_Pnt(q.x, q.y, q.z));
        // The distance from the axis plane is measured separately because the radius hardly shows
        // it: a sample 0.01 out of the plane on a ring of 5.5 changes the magnitude by only about
        // 0.000009.
        worst = std::max({worst, std::fabs(v.Magnitude() - r), std::fabs(v.Dot(gp_Vec(axis)))});
    }
    return worst;
}

TEST_F(PipeBodyTest, FreeLineGetsBothSectionsAtItsEnds) {
    Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 5.0);
    Prepare();
    tool.BuildRouteSectionWires(1);
    const VolumeLines& rec = VolumeLineTable[0];
    const gp_Pnt ends[2] = {gp_Pnt(0, 0, 0), gp_Pnt(100, 0, 0)};
    // The section axis at a free end points into the line, so the two ends have opposite
    // directions.
    const gp_Dir axes[2] = {gp_Dir(1, 0, 0), gp_Dir(-1, 0, 0)};
    for (int side = 0; side < 2; ++side) {
        for (const gp_Circ& c : {rec.TrimSectionCircles[side], rec.EndSectionCircles[side]}) {
            EXPECT_LT(c.Location().Distance(ends[side]), 1e-12) << side;
            EXPECT_TRUE(c.Axis().Direction().IsEqual(axes[side], 1e-12)) << side;
            EXPECT_DOUBLE_EQ(c.Radius(), 5.0);
        }
        for (const TopoDS_Shape& wire : {rec.TrimSectionWires[side], rec.EndSectionWires[side]}) {
            // The circle is made of two arcs, which gives the wire two joints to check below.
            EXPECT_EQ(CountOf(wire, TopAbs_EDGE), 2);
            EXPECT_TRUE(BRep_Tool::IsClosed(wire));
            // The joints lie at the centre plus and minus the radius along the frame's X.
            const gp_Vec x(rec.TrimSectionCircles[side].XAxis().Direction());
            // The explorer reaches a vertex once through each arc that uses it, so joints repeat;
            // this is harmless, as each visit is checked on its own.
            for (TopExp_Explorer v(wire, TopAbs_VERTEX); v.More(); v.Next()) {
                const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(v.Current()));
                EXPECT_LT(std::min(p.Distance(ends[side].Translated(5 * x)),
                                   p.Distance(ends[side].Translated(-5 * x))),
                          1e-9);
            }
        }
        // The ring is a tenth wider than the pipe: 1.1 * 5 = 5.5.
        EXPECT_LT(RingDeviation(rec, side, ends[side], axes[side], 5.5), 1e-6) << side;
    }
    EXPECT_TRUE(rec.SectionsBuilt && rec.StartSectionBuilt && rec.EndSectionBuilt);
}

TEST_F(PipeBodyTest, PlainJointSharesOneSection) {
    Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0), 5.0);
    Line(Vec3f(100, 0, 0), Vec3f(200, 0, 0), 5.0);
    Prepare();
    tool.BuildRouteSectionWires(1);
    const VolumeLines &a = VolumeLineTable[0], &b = VolumeLineTable[1];
    // IsSame compares the underlying shape and its location, so an equal circle built separately
    // would fail here.
    EXPECT_TRUE(b.TrimSectionWires[0].IsSame(a.TrimSectionWires[1]));
    EXPECT_TRUE(b.EndSectionWires[0].IsSame(a.EndSectionWires[1]));
    // With a tolerance of 0 the shared section has a single axis direction, so unlike at free ends
    // it cannot point into both lines.
    EXPECT_TRUE(b.TrimSectionCircles[0].Axis().Direction().IsEqual(
        a.TrimSectionCircles[1].Axis().Direction(), 0));
    for (int k = 0; k < 360; ++k)
        EXPECT_EQ(b.SectionRingPoints[k].y, a.SectionRingPoints[360 + k].y) << k;
    // The two ends of one line still differ, so the matches above do not come from one wire used
    // everywhere.
    EXPECT_FALSE(b.TrimSectionWires[0].IsSame(b.TrimSectionWires[1]));
}

TEST_F(PipeBodyTest, JunctionRingsTakeTheLargestSizeAboutTheirOwnCentre) {
    const double sizes[3] = {4, 6, 5};
    const Vec3f far[3] = {Vec3f(100, 0, 0), Vec3f(0, 100, 0), Vec3f(-100, 0, 0)};
    for (int k = 0; k < 3; ++k) Line(Vec3f(), far[k], sizes[k]);
    Prepare();
    tool.BuildRouteSectionWires(1);
    for (int k = 0; k < 3; ++k) {
        const VolumeLines& rec = VolumeLineTable[k];
        const gp_Dir axis(far[k].x, far[k].y, far[k].z);
        // All three rings use the largest size, 1.1 * 6 = 6.6, while the section circles below
        // keep each line's own radius.
        EXPECT_LT(RingDeviation(rec, 0, P(rec.TrimPoints[0]), axis, 6.6), 1e-6) << k;
        EXPECT_GT(rec.TrimPoints[0].length(), 1.0) << k;  // set back from the node
        EXPECT_DOUBLE_EQ(rec.TrimSectionCircles[0].Radius(), sizes[k]);
        for (int o = 0; o < 3; ++o) {
            if (o == k) continue;
            // Unlike the plain joint, a junction gives each line a start wire of its own.
            EXPECT_FALSE(rec.TrimSectionWires[0].IsSame(VolumeLineTable[o].TrimSectionWires[0]));
        }
    }
}

TEST_F(PipeBodyTest, EndWithoutADirectionGetsNoSection) {
    HostViewScope host;
    Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0));
    Prepare();
    tool.BuildRouteSectionWires(1);
    // Wires must exist before the line is collapsed; otherwise the null checks below would pass
    // without showing that a rebuild clears old ones.
    ASSERT_FALSE(VolumeLineTable[0].TrimSectionWires[0].IsNull());
    // Coincident end points leave no direction to take a section axis from.
    VolumeLineTable[0].EndPoint = VolumeLineTable[0].StartPoint;
    tool.BuildRouteSectionWires(1);
    for (int side = 0; side < 2; ++side) {
        EXPECT_TRUE(VolumeLineTable[0].TrimSectionWires[side].IsNull());
        EXPECT_TRUE(VolumeLineTable[0].EndSectionWires[side].IsNull());
    }
    // The host view is in place before the first build, so the count covers both builds.
    EXPECT_EQ(host.view.Count(hostview::MSG_LOG_LINE), 2);
}

}  // namespace
}  // namespace geoweave_test
