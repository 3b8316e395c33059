// The runner footprint on a flat gate patch: the polyline matched to the ring, its sense, its
// resampling at the mean edge length, its corners, and the failures that leave the ring alone.
#include <BRepBuilderAPI_MakeFace.hxx>
#include <TopoDS_Face.hxx>
#include <cmath>
#include <gp_Pln.hxx>
#include <vector>

#include "../../common/SurfaceFixtures.h"
#include "RingMeshFixture.h"
#include "channelmesh/internal/GeometryHelpers.h"
#include "corvane/SurfaceData.h"
#include "gtest/gtest.h"
#include "runner/internal/GateOverlapSteps.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"

using namespace runner_internal;

namespace {

constexpr double kCorner = 2.3561944500000003;

// The square [-h, h]^2 of the plane z = 0 as one planar face.
TopoDS_Shape FlatPatch(double h = 15.0) {
    return BRepBuilderAPI_MakeFace(gp_Pln(gp::Origin(), gp::DZ()), -h, h, -h, h).Face();
}

GateNode FlatGate(double radius = 5.0) {
    GateNode gate;
    gate.Axis = Vec3f(0.0, 0.0, 1.0);
    gate.FaceNormal = Vec3f(0.0, 0.0, -1.0);
    gate.Radius = gate.RingRadius = radius;
    return gate;
}

// k points on the circle of radius r at height z, counter-clockwise seen from +z unless
// `clockwise`.
std::vector<Vec3f> Ring(int k, double r, double z, bool clockwise = false) {
    std::vector<Vec3f> ring;
    for (int j = 0; j < k; ++j) {
        const double a = (clockwise ? -1.0 : 1.0) * 6.283185307179586 * j / k;
        ring.emplace_back(r * std::cos(a), r * std::sin(a), z);
    }
    return ring;
}

// A mesher that hands back a copy of `mesh` whatever it is asked.
PieceMesherRun Returning(CSurfaceData* mesh) {
    return [mesh](const TopoDS_Shape&, bool) { return m_DataSurfaceTool.Copy_Without_Relationship(mesh); };
}

bool Near(const Vec3f& a, const Vec3f& b, double eps = 1e-9) { return (a - b).length() <= eps; }

}  // namespace

TEST(TraceRunnerFootprint, RealMeshMatchesTheRingInItsSense) {
    // A hexagonal tube around the gate, its points a little above the patch; a ring listed
    // against the loop's sense comes out mirrored.
    for (const bool clockwise : {false, true}) {
        SCOPED_TRACE(clockwise ? "clockwise ring" : "counter-clockwise ring");
        GateNode gate = FlatGate();
        std::vector<Vec3f> ring = Ring(6, 5.0, 1.0, clockwise);
        const std::vector<Vec3f> before = ring;
        std::vector<int> map;
        std::vector<Vec3f> footprint{{9, 9, 9}};
        int count = 6;
        ASSERT_TRUE(TraceRunnerFootprint(FlatPatch(), map, ring, footprint, &gate, &count));
        ASSERT_EQ(map.size(), 6u);
        EXPECT_EQ(map[0], 0);
        ASSERT_GE(footprint.size(), 12u);  // every gap gets at least one point
        for (size_t j = 0; j < 6; ++j) {
            // Each ring point went onto the patch and is the polyline point it is matched to.
            EXPECT_NEAR(ring[j].z, 0.0, 1e-7) << j;
            EXPECT_NEAR(ring[j].x, before[j].x, 1e-6) << j;
            EXPECT_NEAR(ring[j].y, before[j].y, 1e-6) << j;
            EXPECT_TRUE(Near(ring[j], footprint[static_cast<size_t>(map[j])])) << j;
            if (j > 0) {
                EXPECT_GT(map[j], map[j - 1]) << "the polyline runs in the ring's sense";
            }
        }
    }
}

TEST(TraceRunnerFootprint, GapsAreFilledAtTheMeanEdgeLength) {
    // Loop of the 4 x 4 grid square of side 4 (mean edge (2 + sqrt 2) / 3): a gap of one edge
    // (below the mean) gets its midpoint, a gap of 3 (2.6 means) two points, a side of 4 (3.5
    // means) three.
    fixtures::SurfacePtr grid = fixtures::Grid(4, 1.0, 0.0, -2.0, -2.0);
    GateNode gate = FlatGate(2.0);
    std::vector<Vec3f> ring{{-2, -2, 0}, {-1, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}};
    std::vector<int> map;
    std::vector<Vec3f> footprint;
    int count = 5;
    ASSERT_TRUE(TraceRunnerFootprint(FlatPatch(), map, ring, footprint, &gate, &count,
                                     Returning(grid.get())));
    EXPECT_EQ(map, (std::vector<int>{0, 2, 5, 9, 13}));
    ASSERT_EQ(footprint.size(), 17u);
    EXPECT_TRUE(Near(footprint[1], Vec3f(-1.5, -2, 0)));
    EXPECT_TRUE(Near(footprint[3], Vec3f(0, -2, 0)));
    EXPECT_TRUE(Near(footprint[4], Vec3f(1, -2, 0)));
    for (int j = 1; j <= 3; ++j) EXPECT_TRUE(Near(footprint[9 + j], Vec3f(2 - j, 2, 0))) << j;
    EXPECT_TRUE(Near(footprint[16], Vec3f(-2, -1, 0)));
}

TEST(TraceRunnerFootprint, AVertexTurningExactlyThreeQuartersIsACorner) {
    // Loop p0 (origin), p1, p2, p3 with the angle at p0 between p3 and p1 tuned to the limit
    // (a corner, kept) or one step above it (a plain vertex, dropped). The ring is p1 p2 p3.
    double theta = kCorner;
    auto angleAt = [](double t) {
        Vec3f u(std::cos(t), std::sin(t), 0.0);
        u.normalize();
        return channelmesh_internal::AngleBetweenVectors(u, Vec3f(1, 0, 0));
    };
    for (int step = 0; step < 100000 && angleAt(theta) != kCorner; ++step)
        theta = std::nextafter(theta, angleAt(theta) < kCorner ? 4.0 : 0.0);
    ASSERT_EQ(angleAt(theta), kCorner);
    double above = theta;
    while (angleAt(above) <= kCorner) above = std::nextafter(above, 4.0);
    const struct {
        const char* name;
        double theta;
        bool kept;
    } cases[] = {{"at the limit", theta, true}, {"just above", above, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec3f p3(10 * std::cos(c.theta), 10 * std::sin(c.theta), 0);
        fixtures::SurfacePtr quad = fixtures::MakeSurface(
            {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, p3, {3, 4, 0}},
            {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}});
        GateNode gate = FlatGate(5.0);
        gate.GatePoint = Vec3f(3, 4, 0);
        std::vector<Vec3f> ring{{10, 0, 0}, {10, 10, 0}, p3};
        std::vector<int> map;
        std::vector<Vec3f> footprint;
        int count = 3;
        ASSERT_TRUE(TraceRunnerFootprint(FlatPatch(), map, ring, footprint, &gate, &count,
                                         Returning(quad.get())));
        bool found = false;
        for (const Vec3f& p : footprint) found = found || Near(p, Vec3f(0, 0, 0));
        EXPECT_EQ(found, c.kept);
    }
}

TEST(TraceRunnerFootprint, FailuresLeaveTheRingPointsUnchanged) {
    fixtures::SurfacePtr grid = fixtures::Grid(4, 1.0, 0.0, -2.0, -2.0);
    const struct {
        const char* name;
        std::vector<Vec3f> ring;
        int count;
        TopoDS_Shape patch;
        bool mesh;
    } cases[] = {
        {"no ring points", {}, 0, FlatPatch(), true},
        {"tube beside the patch (the cut leaves a piece empty)", Ring(6, 5.0, 0.0), 6,
         BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(100, 0, 0), gp::DZ()), -5, 5, -5, 5).Face(), true},
        {"no piece mesh", Ring(6, 5.0, 1.0), 6, FlatPatch(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GateNode gate = FlatGate();
        std::vector<Vec3f> ring = c.ring;
        std::vector<int> map{7};
        std::vector<Vec3f> footprint{{1, 2, 3}};
        int count = c.count;
        const PieceMesherRun mesher =
            c.mesh ? Returning(grid.get())
                   : PieceMesherRun([](const TopoDS_Shape&, bool) { return nullptr; });
        EXPECT_FALSE(TraceRunnerFootprint(c.patch, map, ring, footprint, &gate, &count, mesher));
        ASSERT_EQ(ring.size(), c.ring.size());
        for (size_t j = 0; j < ring.size(); ++j) EXPECT_TRUE(Near(ring[j], c.ring[j])) << j;
        EXPECT_EQ(map, std::vector<int>{7});
        EXPECT_EQ(footprint.size(), 1u);
    }
}
