// Junction surfaces: right-angle tees and corners built in their frame and placed, the general
// construction of other nodes, step rings of thinner ends, and routes sewn through them.
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <vector>

#include "PipeSurfaceFixture.h"

namespace geoweave_test {
namespace {

struct Arm {
    Vec3f to;
    double size;
};

class JunctionTest : public PipeSurfaceTest {
protected:
    /// Lines from the origin to each arm's point, sized as given.
    void Star(const std::vector<Arm>& arms) {
        for (const Arm& a : arms) Line(Vec3f(0, 0, 0), a.to, a.size, a.size);
        Prepare();
    }
    /// The centre of the circle of a one-edge or two-arc section wire.
    static gp_Pnt WireCentre(const TopoDS_Shape& wire) {
        TopExp_Explorer e(wire, TopAbs_EDGE);
        return BRepAdaptor_Curve(TopoDS::Edge(e.Current())).Circle().Location();
    }
};

// Right-angle nodes: each end's trim wire is replaced by the construction's section circle,
// 1.1 R along its own direction, which shows the placement (+X along the first run end, -Y
// along the branch; the corner's axes along a right-handed triple of its ends).
TEST_F(JunctionTest, RightAngleNodesArePlacedOnTheirEnds) {
    const struct {
        const char* name;
        std::vector<Arm> arms;
        int pieces;  // transition lofts, patch, annuli
    } cases[] = {
        {"tee", {{Vec3f(-100, 0, 0), 5}, {Vec3f(100, 0, 0), 5}, {Vec3f(0, 100, 0), 5}}, 3},
        {"branch first", {{Vec3f(0, 0, 100), 5}, {Vec3f(100, 0, 0), 5}, {Vec3f(-100, 0, 0), 5}}, 3},
        {"corner", {{Vec3f(100, 0, 0), 5}, {Vec3f(0, 100, 0), 5}, {Vec3f(0, 0, 100), 5}}, 4},
        {"left-handed corner",
         {{Vec3f(100, 0, 0), 5}, {Vec3f(0, 0, 100), 5}, {Vec3f(0, 100, 0), 5}},
         4},
        {"thin branch", {{Vec3f(-100, 0, 0), 5}, {Vec3f(100, 0, 0), 5}, {Vec3f(0, 100, 0), 3}}, 4},
    };
    for (const auto& c : cases) {
        ResetVolumeLines();
        Star(c.arms);
        builder.BuildRouteSectionWires(1);
        builder.BuildJunctionSurface(0, 1);
        const TopoDS_Shape& piece = WorkingVolumeLineTable[0].EndSurfaces[0];
        ASSERT_FALSE(piece.IsNull()) << c.name;
        EXPECT_EQ(Children(piece), c.pieces) << c.name;
        EXPECT_TRUE(
            ChannelNodeTable[WorkingVolumeLineTable[0].EndNodeIndex[0]].ConnectorShape.IsSame(
                piece));
        for (int k = 0; k < 3; ++k) {
            const VolumeLines_Vexel& rec = WorkingVolumeLineTable[k];
            EXPECT_TRUE(rec.EndSurfaceBuilt[0]) << c.name << k;
            if (k > 0) {
                EXPECT_TRUE(rec.EndSurfaces[0].IsNull()) << c.name << k;
            }
            const gp_Vec d(gp_Vec(rec.EndPoint.x, rec.EndPoint.y, rec.EndPoint.z).Normalized());
            EXPECT_LT(WireCentre(rec.TrimSectionWires[0]).Distance(gp_Pnt(d.XYZ() * 5.5)), 1e-6)
                << c.name << " end " << k;
            double lo = 0, hi = 0;
            RadiusRange(rec.TrimSectionWires[0], WireCentre(rec.TrimSectionWires[0]), lo, hi);
            EXPECT_NEAR(hi, c.arms[k].size, 1e-6) << c.name << k;
        }
    }
}

// Other nodes take the general construction; every route through them closes.
TEST_F(JunctionTest, GeneralNodesCloseTheirRoutes) {
    const double s = std::sqrt(3.0) / 2.0;
    const struct {
        const char* name;
        std::vector<Arm> arms;
        int annuli;
    } cases[] = {
        {"Y",
         {{Vec3f(100, 0, 0), 5}, {Vec3f(-50, 100 * s, 0), 5}, {Vec3f(-50, -100 * s, 0), 5}},
         0},
        {"cross",
         {{Vec3f(100, 0, 0), 5},
          {Vec3f(0, 100, 0), 5},
          {Vec3f(-100, 0, 0), 5},
          {Vec3f(0, -100, 0), 5}},
         0},
        {"Y with a thin end",
         {{Vec3f(100, 0, 0), 5}, {Vec3f(-50, 100 * s, 0), 5}, {Vec3f(-50, -100 * s, 0), 4}},
         1},
    };
    for (const auto& c : cases) {
        ResetVolumeLines();
        RouteShellTable.RemoveAll();
        host.view.Clear();
        Star(c.arms);
        EXPECT_EQ(SurfaceRoute(1), 0) << c.name;
        const TopoDS_Shape& piece = WorkingVolumeLineTable[0].EndSurfaces[0];
        ASSERT_FALSE(piece.IsNull()) << c.name;
        EXPECT_TRUE(Triangulated(piece));
        int planar = 0;
        for (TopoDS_Iterator it(piece); it.More(); it.Next()) {
            TopExp_Explorer f(it.Value(), TopAbs_FACE);
            if (f.More() &&
                BRepAdaptor_Surface(TopoDS::Face(f.Current())).GetType() == GeomAbs_Plane)
                ++planar;
        }
        EXPECT_EQ(planar, c.annuli) << c.name;
        EXPECT_EQ(LogLines("without a patch"), 0) << c.name;
    }
}

}  // namespace
}  // namespace geoweave_test
