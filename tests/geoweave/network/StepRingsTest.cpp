// Step rings between pipe radii and the triangulation of pipe pieces.
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <cmath>
#include <gp_Pln.hxx>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "facade/internal/VolumeLines.h"
#include "gtest/gtest.h"

namespace {

double Area(const TopoDS_Shape& s) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(s, props);
    return props.Mass();
}

int CountFaces(const TopoDS_Shape& s) {
    int n = 0;
    for (TopExp_Explorer f(s, TopAbs_FACE); f.More(); f.Next()) ++n;
    return n;
}

// Largest distance of the shape's vertices and edge samples from the plane.
double DistanceFromPlane(const TopoDS_Shape& s, const gp_Pln& plane) {
    double worst = 0.0;
    for (TopExp_Explorer e(s, TopAbs_EDGE); e.More(); e.Next()) {
        double f = 0.0, l = 0.0;
        const Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(e.Current()), f, l);
        if (c.IsNull()) continue;
        for (int i = 0; i <= 10; ++i)
            worst = std::max(worst, plane.Distance(c->Value(f + i * (l - f) / 10)));
    }
    return worst;
}

// Largest and smallest distance of the wire's edge samples from `centre`.
void RadiusRange(const TopoDS_Shape& wire, const gp_Pnt& centre, double& lo, double& hi) {
    lo = 1e9;
    hi = 0.0;
    for (TopExp_Explorer e(wire, TopAbs_EDGE); e.More(); e.Next()) {
        double f = 0.0, l = 0.0;
        const Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(e.Current()), f, l);
        for (int i = 0; i <= 20; ++i) {
            const double d = c->Value(f + i * (l - f) / 20).Distance(centre);
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
    }
}

TEST(BuildStepRingBySplit, PlanarRingWithInnerWire) {
    PipeMeshBuilder builder;
    const gp_Pnt centre(1, 2, 3);
    const gp_Vec normal(0, 1, 1);
    const StepRing ring = builder.BuildStepRingBySplit(centre, normal, 6.0, 4.0);
    ASSERT_GE(CountFaces(ring.Ring), 1);
    EXPECT_NEAR(Area(ring.Ring), M_PI * (36.0 - 16.0), 1e-3);
    EXPECT_LT(DistanceFromPlane(ring.Ring, gp_Pln(centre, gp_Dir(normal))), 1e-6);
    ASSERT_FALSE(ring.InnerWire.IsNull());
    double lo = 0.0, hi = 0.0;
    RadiusRange(ring.InnerWire, centre, lo, hi);
    EXPECT_NEAR(lo, 4.0, 1e-4);
    EXPECT_NEAR(hi, 4.0, 1e-4);
}

TEST(BuildSectionStepAnnulus, TwoHalvesSharingTwoRadialEdges) {
    PipeMeshBuilder builder;
    double R = 6.0, r = 4.0;
    const gp_Pnt p(0, 0, 5);
    const TopoDS_Shape annulus = builder.BuildSectionStepAnnulus(p, gp_Vec(0, 0, 2), R, r);
    ASSERT_EQ(CountFaces(annulus), 2);
    EXPECT_NEAR(Area(annulus), M_PI * (36.0 - 16.0), 1e-3);
    EXPECT_LT(DistanceFromPlane(annulus, gp_Pln(p, gp::DZ())), 1e-9);
    // Exactly two edges are shared by both faces: the radial segments, of length R - r.
    TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
    TopExp::MapShapesAndAncestors(annulus, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
    int shared = 0;
    for (int i = 1; i <= edgeFaces.Extent(); ++i) {
        if (edgeFaces(i).Extent() != 2) continue;
        ++shared;
        GProp_GProps props;
        BRepGProp::LinearProperties(edgeFaces.FindKey(i), props);
        EXPECT_NEAR(props.Mass(), 2.0, 1e-6);
    }
    EXPECT_EQ(shared, 2);
}

TEST(TriangulateShapeFaces, DeflectionFromTheDiagonal) {
    // A box whose diagonal is 30 mm: 10 x 20 x 20.
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(10.0, 20.0, 20.0).Shape();
    EXPECT_NEAR(TriangulateShapeFaces(box), 0.01, 1e-4);  // box gap adds a little
    for (TopExp_Explorer f(box, TopAbs_FACE); f.More(); f.Next()) {
        TopLoc_Location loc;
        EXPECT_FALSE(BRep_Tool::Triangulation(TopoDS::Face(f.Current()), loc).IsNull());
    }
    EXPECT_EQ(TriangulateShapeFaces(TopoDS_Shape()), 0.0);
}

// Two straight lines on the z axis meeting at the origin: line 0 (radius 4) from (0,0,-20)
// trimmed at z = -3, line 1 (radius 6) from the origin to (0,0,20) with a cap-like end surface
// at its start.
class StepRingJoint : public ::testing::Test {
protected:
    void SetUp() override {
        WorkingVolumeLineTable.RemoveAll();
        ChannelNodeTable.RemoveAll();
        VolumeLines_Vexel thin, thick;
        thin.StartPoint = Vec3f(0, 0, -20);
        thin.EndPoint = Vec3f(0, 0, 0);
        thin.SectionSize[0] = thin.SectionSize[1] = 4.0;
        thin.EndTrimmed[1] = true;
        thin.TrimPoints[1] = Vec3f(0, 0, -3);
        thin.EndNodeIndex[1] = 0;
        thick.StartPoint = Vec3f(0, 0, 0);
        thick.EndPoint = Vec3f(0, 0, 20);
        thick.SectionSize[0] = thick.SectionSize[1] = 6.0;
        thick.EndNodeIndex[0] = 0;
        thick.EndSurfaces[0] =
            BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 3), gp::DZ()), -6, 6, -6, 6).Face();
        WorkingVolumeLineTable.Add(thin);
        WorkingVolumeLineTable.Add(thick);
        ChannelNodeTable.Add(ChannelNode());
    }
    void TearDown() override {
        WorkingVolumeLineTable.RemoveAll();
        ChannelNodeTable.RemoveAll();
    }
};

TEST_F(StepRingJoint, OwnEndRingAtTheThinnerLinesTrimPoint) {
    PipeMeshBuilder builder;
    builder.SewStepRingAtOwnEnd(0, 2, 1, 1);  // line 0 end 2 (its end) is the thinner
    const VolumeLines_Vexel& thin = WorkingVolumeLineTable[0];
    EXPECT_TRUE(thin.EndSurfaceBuilt[1]);
    ASSERT_FALSE(thin.TrimSectionWires[1].IsNull());
    double lo = 0.0, hi = 0.0;
    RadiusRange(thin.TrimSectionWires[1], gp_Pnt(0, 0, -3), lo, hi);
    EXPECT_NEAR(lo, 4.0, 1e-4);
    EXPECT_NEAR(hi, 4.0, 1e-4);
    EXPECT_NEAR(Area(thin.EndSurfaces[1]), M_PI * 20.0, 1e-3);  // the ring alone (no surface yet)
    EXPECT_TRUE(ChannelNodeTable[0].ConnectorShape.IsSame(thin.EndSurfaces[1]));
}

TEST_F(StepRingJoint, NeighbourEndRingSewnIntoTheCallingEnd) {
    PipeMeshBuilder builder;
    builder.SewStepRingAtNeighbourEnd(1, 1, 0, 2);  // the thick line calls; line 0 is thinner
    const VolumeLines_Vexel& thick = WorkingVolumeLineTable[1];
    EXPECT_FALSE(thick.EndSurfaceBuilt[0]);
    // The ring (at z = -3) and the calling end's face, sewn into one shape.
    EXPECT_NEAR(Area(thick.EndSurfaces[0]), M_PI * 20.0 + 144.0, 1e-3);
    ASSERT_FALSE(WorkingVolumeLineTable[0].TrimSectionWires[1].IsNull());
    EXPECT_TRUE(ChannelNodeTable[0].ConnectorShape.IsSame(thick.EndSurfaces[0]));
}

}  // namespace
