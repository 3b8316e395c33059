// Pipe lofts of a route's lines and their triangulation.
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Poly_Triangulation.hxx>
#include <TopoDS_Edge.hxx>

#include "PipeBodyFixture.h"
#include "common/HostViewScope.h"
#include "network/internal/NetworkGeometry.h"

namespace geoweave_test {
namespace {

double DistanceToShape(const gp_Pnt& p, const TopoDS_Shape& shape) {
    BRepExtrema_DistShapeShape d(BRepBuilderAPI_MakeVertex(p).Vertex(), shape);
    return d.Value();
}

int NodeCount(const TopoDS_Shape& shape) {
    int nodes = 0;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
        TopLoc_Location where;
        const Handle(Poly_Triangulation) mesh =
            BRep_Tool::Triangulation(TopoDS::Face(f.Current()), where);
        if (!mesh.IsNull()) nodes += mesh->NbNodes();
    }
    return nodes;
}

class LoftTest : public PipeBodyTest {
protected:
    /// A quarter-circle-like curve of radius 50 from (0, 0, 0) to (50, 50, 0), sizes 5 and 9,
    /// with its sections.
    void Bend(int divide) {
        Curve(Vec3f(0, 0, 0), Vec3f(50 - 50 / std::sqrt(2.0), 50 / std::sqrt(2.0), 0),
              Vec3f(50, 50, 0));
        VolumeLineTable[0].SectionSize[1] = 9.0;
        VolumeLineTable[0].DivideNum = divide;
        Prepare();
        tool.BuildRouteSectionWires(1);
    }
    /// The centre curve's point at the fraction t of its parameter range.
    static gp_Pnt CentreAt(double t) {
        double f = 0, l = 0;
        return network_internal::LineCurve(0, f, l)->Value(f + (l - f) * t);
    }
};

TEST_F(LoftTest, CurvedLinesAreLoftedThroughInterpolatedCircles) {
    Bend(4);
    tool.LoftRoutePipeSegments(1);
    const VolumeLines& rec = VolumeLineTable[0];
    ASSERT_TRUE(rec.LoftBuilt);
    for (int k = 1; k < 4; ++k)
        EXPECT_NEAR(DistanceToShape(CentreAt(k / 4.0), rec.LoftShape), 5 + k, 0.05) << k;
    // Every face carries its triangulation.
    for (TopExp_Explorer f(rec.LoftShape, TopAbs_FACE); f.More(); f.Next()) {
        TopLoc_Location where;
        EXPECT_FALSE(BRep_Tool::Triangulation(TopoDS::Face(f.Current()), where).IsNull());
    }
}

TEST_F(LoftTest, ASetBackCurveIsLoftedThroughCirclesOfItsTrimmedStretchOnly) {
    // The curve meets a line at a right angle at its end, so that end is set back along it.
    Curve(Vec3f(0, 0, 0), Vec3f(50 - 50 / std::sqrt(2.0), 50 / std::sqrt(2.0), 0),
          Vec3f(50, 50, 0));
    Line(Vec3f(50, 50, 0), Vec3f(50, 150, 0));
    VolumeLineTable[0].DivideNum = 4;
    Prepare();
    const VolumeLines& rec = VolumeLineTable[0];
    ASSERT_TRUE(rec.EndTrimmed[1]);
    tool.BuildRouteSectionWires(1);
    tool.LoftRoutePipeSegments(1);
    ASSERT_TRUE(rec.LoftBuilt);
    double f = 0, l = 0;
    const Handle(Geom_Curve) curve = network_internal::LineCurve(0, f, l);
    const double u0 = f, u1 = rec.TrimParameters[1];
    for (int k = 1; k < 4; ++k)
        EXPECT_NEAR(DistanceToShape(curve->Value(u0 + (u1 - u0) * k / 4), rec.LoftShape), 5, 0.01)
            << k;
}

TEST_F(LoftTest, DivideNumbersBelowTwoLoftBetweenTheEndWiresOnly) {
    for (const int divide : {1, 0, -2}) {
        Reset();
        HostViewScope host;
        Bend(divide);
        tool.LoftRoutePipeSegments(1);
        ASSERT_TRUE(VolumeLineTable[0].LoftBuilt) << divide;
        // Without circles between, the tube cuts the bend short of its centre curve.
        EXPECT_GT(std::fabs(DistanceToShape(CentreAt(0.5), VolumeLineTable[0].LoftShape) - 7), 1.0)
            << divide;
        EXPECT_EQ(host.view.Count(hostview::MSG_LOG_LINE), divide < 1 ? 1 : 0) << divide;
    }
}

TEST_F(LoftTest, LinesThatCannotBeLoftedKeepTheirOldLoft) {
    const TopoDS_Shape old = BRepPrimAPI_MakeBox(1, 1, 1).Shape();
    enum Fault { kDegenerated, kNoWire, kNegativeRadius };
    for (const Fault fault : {kDegenerated, kNoWire, kNegativeRadius}) {
        Reset();
        HostViewScope host;
        Bend(4);
        Line(Vec3f(50, 50, 0), Vec3f(50, 150, 0));  // the route goes on
        Prepare();
        tool.BuildRouteSectionWires(1);
        VolumeLines& rec = VolumeLineTable[0];
        rec.LoftShape = old;
        if (fault == kDegenerated)
            BRep_Builder().Degenerated(TopoDS::Edge(VolumeLineEdgeMap(1)), Standard_True);
        if (fault == kNoWire) rec.TrimSectionWires[1].Nullify();
        if (fault == kNegativeRadius) rec.SectionSize[0] = -20;  // the first circle's radius < 0
        tool.LoftRoutePipeSegments(1);
        EXPECT_FALSE(rec.LoftBuilt) << fault;
        EXPECT_TRUE(rec.LoftShape.IsSame(old)) << fault;
        EXPECT_TRUE(VolumeLineTable[1].LoftBuilt) << fault;
        EXPECT_EQ(host.view.Count(hostview::MSG_LOG_LINE), fault == kNegativeRadius ? 1 : 0)
            << fault;
    }
}

TEST_F(LoftTest, LoftsAreMeshedAtAThousandthOfTheirDiagonal) {
    // A tube of radius 60 and length l: its box diagonal is sqrt(l^2 + 8 * 60^2) = 250. Wide
    // enough for the chord height, not the angle, to set the mesh.
    const double length = std::sqrt(250.0 * 250.0 - 8 * 3600.0);
    Line(Vec3f(0, 0, 0), Vec3f(length, 0, 0), 60.0);
    Line(Vec3f(0, 500, 0), Vec3f(10, 500, 0));
    Prepare();
    tool.BuildRouteSectionWires(1);
    tool.LoftRoutePipeSegments(1);
    const VolumeLines& rec = VolumeLineTable[0];
    ASSERT_TRUE(rec.LoftBuilt);
    EXPECT_FALSE(VolumeLineTable[1].LoftBuilt);  // another route
    // The same nodes as a fresh mesh of a copy at its diagonal / 1000 (a third of that gives
    // more).
    const TopoDS_Shape copy =
        BRepBuilderAPI_Copy(rec.LoftShape, Standard_True, Standard_False).Shape();
    BRepTools::Clean(copy);
    ASSERT_EQ(NodeCount(copy), 0);
    Bnd_Box box;
    BRepBndLib::Add(copy, box, Standard_True);
    const double deflection = std::sqrt(box.SquareExtent()) / 1000;
    EXPECT_NEAR(deflection, 0.25, 1e-3);
    for (TopExp_Explorer f(copy, TopAbs_FACE); f.More(); f.Next())
        BRepMesh_IncrementalMesh(f.Current(), deflection, Standard_False, 0.5, Standard_False);
    EXPECT_EQ(NodeCount(rec.LoftShape), NodeCount(copy));
    EXPECT_GT(NodeCount(copy), 0);
}

TEST_F(LoftTest, SecondFormStartsOnTheSectionWireAtAPresetEnd) {
    struct Case {
        int preset;
        double startX, endX;  // where the loft of line 1 begins and ends
    };
    for (const Case& c : {Case{0, 105.5, 194.5}, Case{1, 100, 194.5}, Case{2, 105.5, 200}}) {
        Reset();
        // Line 1 is set back at both ends by right-angle bends.
        Line(Vec3f(100, -100, 0), Vec3f(100, 0, 0));
        Line(Vec3f(100, 0, 0), Vec3f(200, 0, 0));
        Line(Vec3f(200, 0, 0), Vec3f(200, 100, 0));
        Prepare();
        tool.BuildRouteSectionWires(1);
        VolumeLineTable[1].PresetPieceEnd = static_cast<uint8_t>(c.preset);
        tool.LoftRoutePipeSegments2(1);
        Bnd_Box box;
        BRepBndLib::Add(VolumeLineTable[1].LoftShape, box, Standard_False);
        double x0, y0, z0, x1, y1, z1;
        box.Get(x0, y0, z0, x1, y1, z1);
        EXPECT_NEAR(x0, c.startX, 1e-3) << c.preset;
        EXPECT_NEAR(x1, c.endX, 1e-3) << c.preset;
    }
}

}  // namespace
}  // namespace geoweave_test
