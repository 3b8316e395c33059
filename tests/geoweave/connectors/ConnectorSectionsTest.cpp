// End-plane section, cylinder loft and the near-shape point filters.
#include <BRepAdaptor_Curve.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <cmath>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "connectors/internal/ConnectorShapes.h"
#include "gtest/gtest.h"

namespace {

// The expected area is 2 * pi * 2 * 10, about 125.66, for the wall alone. End caps would add 2 *
// pi * 4, about 25.13, so the loft has to be an open tube.
TEST(MakeCylinderLoftBetweenPoints, LateralSurfaceOfTheCylinder) {
    double r = 2.0;
    const TopoDS_Shape loft = MakeCylinderLoftBetweenPoints(gp_Pnt(1, 1, 1), gp_Pnt(1, 1, 11), &r);
    GProp_GProps props;
    BRepGProp::SurfaceProperties(loft, props);
    EXPECT_NEAR(props.Mass(), 2.0 * M_PI * 2.0 * 10.0, 1e-3);
}

// The two directions have lengths 1 and 5 on purpose: the bisecting plane x + y = 0 contains the
// sum of their unit vectors, (-1, 1, 0), whereas the raw sum (-1, 5, 0) would tilt it.
TEST(CutShapeWithEndPlane, RightAngleGivesEllipseInTheBisectingPlane) {
    // A unit pipe along x through the node at the origin; the second pipe leaves along y.
    double r = 1.0;
    // The pipe runs 3 past the node on both sides, so the slanted section, which spans x from -1
    // to 1, is not clipped by its ends.
    const TopoDS_Shape pipe = MakeCylinderLoftBetweenPoints(gp_Pnt(-3, 0, 0), gp_Pnt(3, 0, 0), &r);
    PipeMeshBuilder builder;
    const TopoDS_Shape cut =
        builder.CutShapeWithEndPlane(gp_Pnt(0, 0, 0), gp_Vec(-1, 0, 0), gp_Vec(0, 5, 0), &r, pipe);
    ASSERT_FALSE(cut.IsNull());
    double farthest = 0.0, nearest = 1e9;
    int samples = 0;
    for (TopExp_Explorer e(cut, TopAbs_EDGE); e.More(); e.Next()) {
        const BRepAdaptor_Curve curve(TopoDS::Edge(e.Current()));
        for (int i = 0; i <= 20; ++i) {
            const gp_Pnt p = curve.Value(curve.FirstParameter() +
                                         i * (curve.LastParameter() - curve.FirstParameter()) / 20);
            EXPECT_NEAR(p.X() + p.Y(), 0.0, 1e-4);                  // the 45 degree plane
            EXPECT_NEAR(p.Y() * p.Y() + p.Z() * p.Z(), 1.0, 1e-4);  // on the pipe
            // On the section x = -y and y² + z² = 1, so the squared distance to the origin is 1 +
            // y²: it runs from 1 at y = 0 to 2 at y = ±1.
            farthest = std::max(farthest, p.Distance(gp::Origin()));
            nearest = std::min(nearest, p.Distance(gp::Origin()));
            ++samples;
        }
    }
    // A result without edges would skip the loop and its checks, so it has to fail here.
    ASSERT_GT(samples, 0);
    EXPECT_NEAR(farthest, std::sqrt(2.0), 1e-3);  // semi-major axis
    EXPECT_NEAR(nearest, 1.0, 1e-3);              // semi-minor axis
}

TEST(CutShapeWithEndPlane, InputWithoutBisectingPlaneIsRefused) {
    double r = 1.0, zero = 0.0;
    const TopoDS_Shape pipe = MakeCylinderLoftBetweenPoints(gp_Pnt(-3, 0, 0), gp_Pnt(3, 0, 0), &r);
    PipeMeshBuilder builder;
    struct Case {
        const char* name;
        gp_Vec d1, d2;
        double* radius;
    };
    // Each case spoils one input while the pipe stays valid. Opposite unit directions sum to zero
    // and equal ones differ by zero, whatever their lengths; a null radius pointer is tried
    // separately from a pointer to 0.
    const Case cases[] = {
        {"anti-parallel", gp_Vec(1, 0, 0), gp_Vec(-2, 0, 0), &r},
        {"parallel", gp_Vec(1, 0, 0), gp_Vec(3, 0, 0), &r},
        {"zero direction", gp_Vec(0, 0, 0), gp_Vec(0, 1, 0), &r},
        {"zero radius", gp_Vec(1, 0, 0), gp_Vec(0, 1, 0), &zero},
        {"no radius", gp_Vec(1, 0, 0), gp_Vec(0, 1, 0), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(
            builder.CutShapeWithEndPlane(gp::Origin(), c.d1, c.d2, c.radius, pipe).IsNull());
    }
}

TEST(KeepPointsNearShape, KeepsInputOrderWithinTolerance) {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(10.0, 10.0, 10.0).Shape();
    const std::vector<gp_Pnt> points = {gp_Pnt(5, 5, 10.5), gp_Pnt(5, 5, 10.0), gp_Pnt(5, 5, 12),
                                        gp_Pnt(0, 0, 0)};
    PipeMeshBuilder builder;
    // The indices descend so that sorting them would show. Point 2 lies 2 above the box and is
    // dropped; point 3 is a corner, at distance 0.
    std::vector<int> indices = {3, 2, 1, 0};
    builder.KeepPointIndicesNearShape(indices, points, box, 0.5);  // 0.5 exactly: kept
    EXPECT_EQ(indices, (std::vector<int>{3, 1, 0}));
    std::vector<int> none;
    builder.KeepPointIndicesNearShape(none, points, box, 0.5);
    EXPECT_TRUE(none.empty());

    // With the remaining coordinates at zero, record 0 is 10 above the box and goes, record 1 lies
    // on an edge, and record 2 is 0.1 below, inside the 0.2 tolerance.
    std::vector<ConnectorRestrictPoint> records(3);
    EXPECT_EQ(records[0].State, -1);
    records[0].Point[2] = 20.0;
    records[1].Point[0] = 5.0;
    records[1].EdgeNumber = 7;
    records[2].Point[2] = -0.1;
    builder.KeepPointRecordsNearShape(records, box, 0.2);
    ASSERT_EQ(records.size(), 2u);
    // The survivors move up one place with their fields intact; EdgeNumber 7 identifies the former
    // record 1.
    EXPECT_EQ(records[0].EdgeNumber, 7);
    EXPECT_EQ(records[1].Point[2], -0.1);
}

}  // namespace
