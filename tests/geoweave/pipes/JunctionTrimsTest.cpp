// The junction pipeline on its own (trim curves, welding, splitting, closing face, plate
// constraints and plate) and the corner and tee built about the origin with it.
#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <string>
#include <vector>

#include "../../common/HostViewScope.h"
#include "PipeBodyFixture.h"
#include "network/internal/PipeSurfaces.h"
#include "pipes/internal/JunctionPipeline.h"

namespace geoweave_test {
namespace {

using namespace pipes_internal;

const gp_Vec kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

// Arms of radius R along `axes` from the origin, made the way the corner and tee make
// them (a stub out to 2 R, the section a little beyond R), sampled, with their trim curves.
std::vector<JunctionArm> FrameArms(const std::vector<gp_Vec>& axes, double R, ParallelRule rule) {
    std::vector<JunctionArm> arms;
    for (const gp_Vec& u : axes) {
        JunctionArm arm;
        arm.Direction = u;
        arm.NodeCircle = CircleEdge(gp::Origin(), u, R);
        arm.FarCircle = CircleEdge(gp::Origin().Translated(u * (2 * R)), u, R);
        arm.Stub = LoftCircles({arm.NodeCircle, arm.FarCircle});
        arm.StartSection = arm.EndSection =
            BRepBuilderAPI_MakeWire(CircleEdge(gp::Origin().Translated(u * (1.1 * R)), u, R))
                .Wire();
        arms.push_back(std::move(arm));
    }
    SampleArms(arms);
    CollectTrimCurves(arms, R / 100, rule);
    return arms;
}

// The top-level members of a compound by kind.
void CountMembers(const TopoDS_Shape& piece, int& compounds, int& faces) {
    compounds = faces = 0;
    for (TopoDS_Iterator it(piece); it.More(); it.Next()) {
        compounds += it.Value().ShapeType() == TopAbs_COMPOUND;
        faces += it.Value().ShapeType() == TopAbs_FACE;
    }
}

// The area and centre of a face.
GProp_GProps SurfaceOf(const TopoDS_Shape& face) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(face, props);
    return props;
}
gp_Pnt CentreOfFace(const TopoDS_Shape& face) { return SurfaceOf(face).CentreOfMass(); }
double AreaOf(const TopoDS_Shape& face) { return SurfaceOf(face).Mass(); }

double DistanceToShape(const TopoDS_Shape& shape, const gp_Pnt& p) {
    return BRepExtrema_DistShapeShape(shape, BRepBuilderAPI_MakeVertex(p).Vertex()).Value();
}

gp_Pnt EndOf(const TopoDS_Edge& e, bool last) {
    double f = 0.0, l = 0.0;
    const Handle(Geom_Curve) c = BRep_Tool::Curve(e, f, l);
    return c->Value(last ? l : f);
}

TEST(JunctionPipeline, ParallelRulesAboutTheOriginAndAlongTheLines) {
    struct Case {
        ParallelRule rule;
        double degrees;
        bool parallel;
    };
    const Case cases[] = {
        {ParallelRule::FixedFrame, 2.0, true},      {ParallelRule::FixedFrame, 2.5, false},
        {ParallelRule::FixedFrame, 177.9, false},   {ParallelRule::FixedFrame, 178.0, true},
        {ParallelRule::InPlace, 169.9, false},      {ParallelRule::InPlace, 170.0, true},
        {ParallelRule::InPlace, 180.0000031, true}, {ParallelRule::InPlace, 181.0, true},
        {ParallelRule::InPlace, 181.1, false},      {ParallelRule::InPlace, 2.0, false},
        {ParallelRule::None, 180.0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsParallelPair(c.rule, c.degrees), c.parallel)
            << int(c.rule) << " at " << c.degrees;
}

// Collinear arms stop on their own node circles, each naming the other; a crossing arm gets
// the section curves with both.
TEST(JunctionPipeline, CollinearArmsTakeTheirOwnNodeCircles) {
    const std::vector<JunctionArm> arms = FrameArms({kX, -kX, -kY}, 5.0, ParallelRule::InPlace);
    for (int k : {0, 1}) {
        SCOPED_TRACE(k);
        ASSERT_GE(arms[k].TrimCurves.GetSize(), 2);
        EXPECT_TRUE(arms[k].TrimCurves[0].IsSame(arms[k].NodeCircle));
        EXPECT_EQ(arms[k].Partners[0], 1 - k);
        for (int c = 1; c < arms[k].TrimCurves.GetSize(); ++c) EXPECT_EQ(arms[k].Partners[c], 2);
    }
    EXPECT_FALSE(arms[0].TrimCurves[0].IsSame(arms[1].TrimCurves[0]));
    for (int c = 0; c < arms[2].TrimCurves.GetSize(); ++c) EXPECT_NE(arms[2].Partners[c], 2);
}

// Three perpendicular stubs: every arm keeps three quarters of its node circle and closes the
// quarter facing the empty octant with an arc; the three arcs bound one face in that octant.
TEST(JunctionPipeline, ThreePerpendicularStubsCloseWithOneFace) {
    CPipeGeometryTool tool;
    std::vector<JunctionArm> arms = FrameArms({kX, kY, kZ}, 5.0, ParallelRule::FixedFrame);
    const TopoDS_Compound piece = FinishArms(tool, arms, 0.05, true);
    int lofts = 0, faces = 0;
    CountMembers(piece, lofts, faces);
    EXPECT_EQ(lofts, 3);
    ASSERT_EQ(faces, 1);
    for (const JunctionArm& arm : arms) {
        EXPECT_TRUE(arm.Closed);
        EXPECT_FALSE(arm.Loft.IsNull());
    }
    TopoDS_Iterator it(piece);
    while (it.Value().ShapeType() != TopAbs_FACE) it.Next();
    int sides = 0;
    for (TopExp_Explorer e(it.Value(), TopAbs_EDGE); e.More(); e.Next())
        sides += !BRep_Tool::Degenerated(TopoDS::Edge(e.Current()));
    EXPECT_EQ(sides, 3);
    const gp_Pnt c = CentreOfFace(it.Value());
    EXPECT_LT(c.X(), 0.0);
    EXPECT_LT(c.Y(), 0.0);
    EXPECT_LT(c.Z(), 0.0);
    // Without the closing step the same arms give the strips only.
    std::vector<JunctionArm> again = FrameArms({kX, kY, kZ}, 5.0, ParallelRule::FixedFrame);
    CountMembers(FinishArms(tool, again, 0.05, false), lofts, faces);
    EXPECT_EQ(faces, 0);
}

// Ends closer than the tolerance snap to the first one met, ends farther apart stay put; a
// curve that bulges past a semicircle on its end points is rebuilt as two halves.
TEST(JunctionPipeline, WeldsWithinTheToleranceAndSplitsPastHalfACircle) {
    const double t = 0.05;
    for (double gap : {0.9, 1.1}) {
        SCOPED_TRACE(gap);
        BRep_Builder b;
        TopoDS_Compound first, second;
        b.MakeCompound(first);
        b.MakeCompound(second);
        b.Add(first, BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)).Edge());
        b.Add(second, BRepBuilderAPI_MakeEdge(gp_Pnt(0, gap * t, 0), gp_Pnt(0, 9, 0)).Edge());
        const network_internal::RebuiltProfiles r =
            network_internal::WeldAndRebuildProfiles({first, second}, t);
        EXPECT_LT(EndOf(r.edges[0][0], false).Distance(gp::Origin()), 1e-9);
        const double moved = EndOf(r.edges[1][0], false).Distance(gp::Origin());
        if (gap < 1.0)
            EXPECT_LT(moved, 1e-9);
        else
            EXPECT_NEAR(moved, gap * t, 1e-9);
    }
    for (double degrees : {179.0, 181.0}) {
        SCOPED_TRACE(degrees);
        const gp_Circ circle(gp_Ax2(gp::Origin(), gp::DZ()), 5.0);
        BRep_Builder b;
        TopoDS_Compound profile;
        b.MakeCompound(profile);
        b.Add(profile, BRepBuilderAPI_MakeEdge(
                           GC_MakeArcOfCircle(circle, 0.0, degrees * kPi / 180.0, true).Value())
                           .Edge());
        const network_internal::RebuiltProfiles r =
            network_internal::WeldAndRebuildProfiles({profile}, t);
        EXPECT_EQ(r.edges[0].GetSize(), degrees < 180 ? 1 : 2);
        EXPECT_EQ(r.split[0], degrees > 180);
    }
}

// The corner and the tee built about the origin: three strips (and, for the corner, the face
// between them), and for every arm a section circle sized to that arm, just past the node
// radius on its axis, whatever end code the arm has.
TEST(JunctionPipeline, CornerAndTeeInTheirFrame) {
    struct Case {
        std::string name;
        bool corner;
        double radii[3];
        int ends[3];
        gp_Vec axes[3];
    };
    const Case cases[] = {
        {"corner", true, {5, 5, 5}, {1, 1, 1}, {kX, kY, kZ}},
        {"corner, ends at line ends", true, {5, 5, 5}, {2, 1, 2}, {kX, kY, kZ}},
        {"tee with a thinner stem", false, {5, 5, 4}, {1, 2, 1}, {kX, -kX, -kY}},
    };
    CPipeGeometryTool tool;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TopoDS_Shape s[3];
        const TopoDS_Shape piece =
            c.corner ? tool.BuildCornerJunction(5, c.radii[0], c.radii[1], c.radii[2], c.ends[0],
                                                c.ends[1], c.ends[2], 0.05, s[0], s[1], s[2])
                     : tool.BuildTeeJunction(5, c.radii[0], c.radii[1], c.radii[2], c.ends[0],
                                             c.ends[1], c.ends[2], 0.05, s[0], s[1], s[2]);
        int lofts = 0, faces = 0;
        CountMembers(piece, lofts, faces);
        EXPECT_EQ(lofts, 3);
        EXPECT_EQ(faces, c.corner ? 1 : 0);
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(s[k].ShapeType(), TopAbs_WIRE);
            const gp_Circ circle = CircleOf(s[k]);
            EXPECT_NEAR(circle.Radius(), c.radii[k], 1e-9);
            EXPECT_LT(circle.Location().Distance(gp::Origin().Translated(c.axes[k] * 5.5)), 1e-9);
            EXPECT_TRUE(circle.Axis().Direction().IsParallel(gp_Dir(c.axes[k]), 1e-9));
        }
    }
}

// A B-spline edge through three points, and a square face, for hand-made plate inputs.
TopoDS_Edge SplineEdge(double y) {
    TColgp_Array1OfPnt p(1, 4);
    for (int i = 1; i <= 4; ++i) p.SetValue(i, gp_Pnt(i, y, 0.1 * i * i));
    const Handle(Geom_BSplineCurve) c = GeomAPI_PointsToBSpline(p).Curve();
    return BRepBuilderAPI_MakeEdge(c).Edge();
}
TopoDS_Shape Strip(int faces, double z) {
    BRep_Builder b;
    TopoDS_Compound strip;
    b.MakeCompound(strip);
    for (int f = 0; f < faces; ++f)
        b.Add(strip, BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakePolygon(gp_Pnt(f, 0, z),
                                                                        gp_Pnt(f + 1, 0, z),
                                                                        gp_Pnt(f + 1, 1, z), true)
                                                 .Wire())
                         .Face());
    return strip;
}

// Only closed arms give constraints, taken in arm order: each contributes the last edge it
// rebuilt on its strip's last face and, when its arc was split, the other half on the last face
// of the neighbouring strip.
TEST(JunctionPipeline, PlateConstraintsFollowTheClosedArms) {
    std::vector<JunctionArm> arms(3);
    arms[0].Closed = true;
    const auto add = [](JunctionArm& arm, double y) {
        TopoDS_Edge e = SplineEdge(y);
        arm.Rebuilt.Add(e);
    };
    add(arms[0], 0), add(arms[0], 1);
    arms[0].LastStrip = Strip(2, 0);
    add(arms[1], 2);  // open: no constraint
    arms[1].LastStrip = Strip(1, 1);
    arms[2].Closed = arms[2].SplitLast = true;
    for (double y : {3, 4, 5}) add(arms[2], y);
    arms[2].LastStrip = Strip(3, 2);
    arms[2].NextToLastStrip = Strip(2, 3);
    const std::vector<PlateConstraint> c = PlateConstraints(arms);
    ASSERT_EQ(c.size(), 3u);
    const TopoDS_Edge expected[3] = {arms[0].Rebuilt[1], arms[2].Rebuilt[2], arms[2].Rebuilt[1]};
    const double faceHeight[3] = {0, 2, 3};
    const double faceStart[3] = {1, 2, 1};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(c[i].Edge.IsSame(expected[i]));
        EXPECT_FALSE(c[i].Curve.IsNull());
        const gp_Pnt centre = CentreOfFace(c[i].Face);
        EXPECT_NEAR(centre.Z(), faceHeight[i], 1e-9);
        EXPECT_GT(centre.X(), faceStart[i]);  // the strip's last face
    }
    EXPECT_TRUE(BuildCentrePlate({}).IsNull());
}

// The plate over the three closing arcs of a corner meets each arc and lies in the empty
// octant, as the filled face does.
TEST(JunctionPipeline, PlateSpansTheClosingArcs) {
    CPipeGeometryTool tool;
    std::vector<JunctionArm> arms = FrameArms({kX, kY, kZ}, 5.0, ParallelRule::FixedFrame);
    const TopoDS_Compound piece = FinishArms(tool, arms, 0.05, true);
    TopoDS_Shape filled;
    for (TopoDS_Iterator it(piece); it.More(); it.Next())
        if (it.Value().ShapeType() == TopAbs_FACE) filled = it.Value();
    ASSERT_FALSE(filled.IsNull());
    const std::vector<PlateConstraint> constraints = PlateConstraints(arms);
    ASSERT_EQ(constraints.size(), 3u);
    const TopoDS_Face plate = BuildCentrePlate(constraints);
    ASSERT_FALSE(plate.IsNull());
    EXPECT_EQ(CountOf(plate, TopAbs_EDGE), 3);
    const gp_Pnt c = CentreOfFace(plate);
    EXPECT_LT(c.X(), 0.0);
    EXPECT_LT(c.Y(), 0.0);
    EXPECT_LT(c.Z(), 0.0);
    // The inside of the arcs, not the rest of the plate's surface.
    EXPECT_NEAR(AreaOf(plate), AreaOf(filled), 0.1 * AreaOf(filled));
    for (const PlateConstraint& k : constraints) {
        const gp_Pnt middle = BRepAdaptor_Curve(k.Edge).Value(
            0.5 * (k.Curve->FirstParameter() + k.Curve->LastParameter()));
        EXPECT_LT(DistanceToShape(plate, middle), 0.01);
    }
}

// With exactly three closed arms no plate is tried; with any other count of closed arms it is,
// and a plate that cannot be made leaves the hole open with the node named in the log.
TEST(JunctionPipeline, ACentreWithoutPlateIsReported) {
    struct Case {
        int closed, arms;
        bool reported;
    };
    for (const Case& c : {Case{0, 4, false}, Case{3, 3, false}, Case{2, 3, true}, Case{1, 3, true},
                          Case{4, 4, true}}) {
        SCOPED_TRACE(std::to_string(c.closed) + " of " + std::to_string(c.arms));
        HostViewScope scope;
        std::vector<JunctionArm> arms(c.arms);
        for (int k = 0; k < c.closed; ++k) arms[k].Closed = true;  // arcs without strips
        BRep_Builder b;
        TopoDS_Compound piece;
        b.MakeCompound(piece);
        AddCentrePlate(piece, arms, 3, 2);
        EXPECT_EQ(CountOf(piece, TopAbs_FACE), 0);
        int reports = 0;
        for (const auto& m : scope.view.Messages()) {
            if (m.message != hostview::MSG_LOG_LINE) continue;
            const std::string text = m.text.ToUtf8();
            reports += text.rfind("Junction at volume line 3 end: ", 0) == 0 &&
                       text.find("hole") != std::string::npos;
        }
        EXPECT_EQ(reports, c.reported ? 1 : 0);
    }
}

}  // namespace
}  // namespace geoweave_test
