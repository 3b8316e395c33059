// Healing of loaded shapes: faces of no area dropped, bodies written as loose faces sewn and
// closed into solids, sound shapes and unmendable ones passed through untouched.
#include <gtest/gtest.h>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Line.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gp_Ax3.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Pln.hxx>
#include <gp_Vec2d.hxx>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cad/internal/CadRead.h"
#include "geoweave/ShapeHealing.h"
#include "geoweave/cad/CadModelFixture.h"

namespace {

int Count(const TopoDS_Shape& shape, TopAbs_ShapeEnum kind) {
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(shape, kind, map);
    return map.Extent();
}

// Edges that bound one face side only.
int FreeEdges(const TopoDS_Shape& shape) {
    TopTools_IndexedDataMapOfShapeListOfShape faces;
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, faces);
    int count = 0;
    for (int i = 1; i <= faces.Extent(); ++i) {
        if (!BRep_Tool::Degenerated(TopoDS::Edge(faces.FindKey(i))) && faces(i).Extent() == 1) {
            ++count;
        }
    }
    return count;
}

double Volume(const TopoDS_Shape& shape) {
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props);
    return std::fabs(props.Mass());
}

TopoDS_Shape Cube() { return BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(10, 10, 10)).Shape(); }

// The six faces of the 10 mm cube written apart, as some CAD systems write bodies: no edge
// shared; the top face (z = 10) lifted by `gap`.
std::vector<TopoDS_Shape> LooseFaces(double gap) {
    std::vector<TopoDS_Shape> faces;
    for (TopExp_Explorer f(Cube(), TopAbs_FACE); f.More(); f.Next()) {
        TopoDS_Shape face = BRepBuilderAPI_Copy(f.Current()).Shape();
        Bnd_Box box;
        BRepBndLib::Add(face, box);
        double x0, y0, z0, x1, y1, z1;
        box.Get(x0, y0, z0, x1, y1, z1);
        if (z0 > 9.0 && gap != 0.0) {
            gp_Trsf lift;
            lift.SetTranslation(gp_Vec(0, 0, gap));
            face = BRepBuilderAPI_Transform(face, lift, true).Shape();
        }
        faces.push_back(face);
    }
    return faces;
}

// A face of no area: a strip 10 mm long and 1e-6 mm wide along the cube's top edge at y = 0.
TopoDS_Shape Sliver() {
    BRepBuilderAPI_MakePolygon outline(gp_Pnt(0, 0, 10), gp_Pnt(10, 0, 10), gp_Pnt(10, 1e-6, 10),
                                       gp_Pnt(0, 1e-6, 10), true);
    return BRepBuilderAPI_MakeFace(outline.Wire(), true).Face();
}

// The cube's shell without its last face, in a solid: open, and nothing to mend it with.
TopoDS_Shape OpenSolid() {
    BRep_Builder builder;
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    int count = 0;
    for (TopExp_Explorer f(Cube(), TopAbs_FACE); f.More(); f.Next()) {
        if (++count < 6) builder.Add(shell, f.Current());
    }
    TopoDS_Solid solid;
    builder.MakeSolid(solid);
    builder.Add(solid, shell);
    return solid;
}

// The healed shape holds the cube as one valid closed solid of its six faces.
void ExpectTheClosedCube(const TopoDS_Shape& healed) {
    EXPECT_EQ(Count(healed, TopAbs_SOLID), 1);
    EXPECT_EQ(Count(healed, TopAbs_FACE), 6);
    EXPECT_EQ(FreeEdges(healed), 0);
    EXPECT_TRUE(BRepCheck_Analyzer(healed).IsValid());
    EXPECT_NEAR(Volume(healed), 1000.0, 0.01);
}

TEST(ShapeHealing, LooseFacesWithASliverAndASmallGapBecomeOneClosedSolid) {
    // The gap (5e-6 mm) is under the healing tolerance (the diagonal / 1,000,000: 3.3e-5 mm).
    std::vector<TopoDS_Shape> parts = LooseFaces(5e-6);
    parts.push_back(Sliver());
    const TopoDS_Shape edge = BRepBuilderAPI_MakeEdge(gp_Pnt(20, 0, 0), gp_Pnt(30, 0, 0)).Edge();
    parts.push_back(edge);
    const TopoDS_Shape given = cadtest::Compound(parts);
    EXPECT_NEAR(ShapeHealingTolerance(given), 33.2e-6, 0.1e-6);  // the edge widens the box

    ShapeHealingReport report;
    const TopoDS_Shape healed = HealShape(given, &report);
    EXPECT_TRUE(report.kept);
    EXPECT_EQ(report.facesRemoved, 1);
    EXPECT_EQ(report.facesSewn, 6);
    EXPECT_EQ(report.freeEdgesBefore, 28);
    EXPECT_EQ(report.freeEdgesAfter, 0);
    ExpectTheClosedCube(healed);
    // The free edge beside the body is kept.
    bool edgeKept = false;
    for (TopExp_Explorer e(healed, TopAbs_EDGE, TopAbs_FACE); e.More(); e.Next()) {
        edgeKept = edgeKept || e.Current().IsSame(edge);
    }
    EXPECT_TRUE(edgeKept);
}

// Faces outside every shell that already share their edges and close up (as some files hold
// a body) are made a solid, not left as loose faces that no mesher takes for a body.
TEST(ShapeHealing, LooseFacesThatCloseUpBecomeASolid) {
    std::vector<TopoDS_Shape> faces;
    for (TopExp_Explorer f(Cube(), TopAbs_FACE); f.More(); f.Next()) faces.push_back(f.Current());
    ShapeHealingReport report;
    const TopoDS_Shape healed = HealShape(cadtest::Compound(faces), &report);
    EXPECT_TRUE(report.kept);
    EXPECT_EQ(report.freeEdgesBefore, 0);
    ExpectTheClosedCube(healed);
}

TEST(ShapeHealing, AGapBeyondTheToleranceStaysOpenAndInPlace) {
    // 0.01 mm: the faces are sewn where they touch, the lifted top face is not pulled down.
    const TopoDS_Shape given = cadtest::Compound(LooseFaces(1e-2));
    ShapeHealingReport report;
    const TopoDS_Shape healed = HealShape(given, &report);
    EXPECT_TRUE(report.kept);
    EXPECT_EQ(report.freeEdgesBefore, 24);
    EXPECT_EQ(report.freeEdgesAfter, 8);  // the top face's four and the walls' four
    EXPECT_EQ(Count(healed, TopAbs_SOLID), 0);
    EXPECT_EQ(Count(healed, TopAbs_FACE), 6);
    Bnd_Box box;
    BRepBndLib::Add(healed, box);
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    EXPECT_NEAR(z1, 10.01, 1e-6);
}

// Faces near the no-area threshold (twice the area at tolerance x perimeter) and far from it,
// each given loose beside the cube: whether healing takes it out must follow the rule exactly,
// whichever way the face is measured.
struct NarrowFaceCase {
    const char* name;
    double widthFactor;  // the face's width over the width at which it has no area
    bool planar;         // a plane strip; else a strip of a cylinder (curved, arcs for edges)
    bool removed;
};

class ShapeHealingNarrowFace : public ::testing::TestWithParam<NarrowFaceCase> {};

TEST_P(ShapeHealingNarrowFace, IsTakenOutOnlyBelowTheThreshold) {
    const NarrowFaceCase& c = GetParam();
    const double tolerance = ShapeHealingTolerance(Cube());
    // A strip of length L and width w has no area when 2 L w <= tolerance (2 L + 2 w).
    const double length = 8.0;
    const double width = c.widthFactor * tolerance * length / (length - tolerance);
    TopoDS_Face strip;
    if (c.planar) {
        const gp_Pln plane(gp_Ax3(gp_Pnt(1, 1, 5), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0)));
        strip = BRepBuilderAPI_MakeFace(plane, 0.0, length, 0.0, width).Face();
    } else {
        const double radius = 4.0;
        const gp_Cylinder cylinder(gp_Ax3(gp_Pnt(5, 5, 1), gp_Dir(0, 0, 1)), radius);
        strip = BRepBuilderAPI_MakeFace(cylinder, 0.5, 0.5 + width / radius, 0.0, length).Face();
    }
    const TopoDS_Shape given = cadtest::Compound({Cube(), strip});
    ASSERT_DOUBLE_EQ(ShapeHealingTolerance(given), tolerance);

    ShapeHealingReport report;
    const TopoDS_Shape healed = HealShape(given, &report);
    EXPECT_EQ(report.facesRemoved, c.removed ? 1 : 0);
    EXPECT_EQ(Count(healed, TopAbs_FACE), c.removed ? 6 : 7);
}

INSTANTIATE_TEST_SUITE_P(AroundTheThreshold, ShapeHealingNarrowFace,
                         ::testing::Values(NarrowFaceCase{"PlaneJustBelow", 0.9, true, true},
                                           NarrowFaceCase{"PlaneJustAbove", 1.1, true, false},
                                           NarrowFaceCase{"PlaneFourTimesAbove", 4.5, true, false},
                                           NarrowFaceCase{"PlaneWide", 1e5, true, false},
                                           NarrowFaceCase{"CylinderJustBelow", 0.9, false, true},
                                           NarrowFaceCase{"CylinderJustAbove", 1.1, false, false},
                                           NarrowFaceCase{"CylinderWide", 1e5, false, false}),
                         [](const ::testing::TestParamInfo<NarrowFaceCase>& info) {
                             return std::string(info.param.name);
                         });

struct UnchangedCase {
    const char* name;
    TopoDS_Shape (*make)();
};

class ShapeHealingUnchanged : public ::testing::TestWithParam<UnchangedCase> {};

TEST_P(ShapeHealingUnchanged, ComesBackAsItWas) {
    const TopoDS_Shape given = GetParam().make();
    ShapeHealingReport report;
    const TopoDS_Shape healed = HealShape(given, &report);
    EXPECT_FALSE(report.kept);
    EXPECT_EQ(report.facesRemoved, 0);
    EXPECT_TRUE(healed.IsEqual(given));
    EXPECT_TRUE(RepairLoadedShape(given).IsEqual(given));
}

INSTANTIATE_TEST_SUITE_P(
    SoundOrUnmendable, ShapeHealingUnchanged,
    ::testing::Values(
        UnchangedCase{"Solid", Cube},
        // Two solids that touch along a face are two bodies: not sewn into one.
        UnchangedCase{"TouchingSolidsAndAWire",
                      [] {
                          BRepBuilderAPI_MakePolygon wire(gp_Pnt(0, 0, 20), gp_Pnt(5, 0, 20),
                                                          gp_Pnt(5, 5, 20), true);
                          return cadtest::Compound(
                              {Cube(),
                               BRepPrimAPI_MakeBox(gp_Pnt(10, 0, 0), gp_Pnt(20, 10, 10)).Shape(),
                               wire.Wire()});
                      }},
        // An open body that sewing cannot close, with no face of no area.
        UnchangedCase{"OpenSolid", OpenSolid},
        // A lone face: sewing it closes nothing.
        UnchangedCase{"LooseFace", [] { return cadtest::Compound({cadtest::PeriodicFace()}); }},
        UnchangedCase{"Null", [] { return TopoDS_Shape(); }}),
    [](const ::testing::TestParamInfo<UnchangedCase>& info) {
        return std::string(info.param.name);
    });

// A cylinder of radius 5 and height 10 whose bottom circle's p-curve on the side face is moved
// by `du` along the angle, its edge given `tolerance`: the circle is where it was in space but
// the side face's wire no longer closes in its parameter plane.
TopoDS_Shape CylinderWithShiftedPCurve(double du, double tolerance) {
    const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(5.0, 10.0).Shape();
    for (TopExp_Explorer f(cylinder, TopAbs_FACE); f.More(); f.Next()) {
        const TopoDS_Face& side = TopoDS::Face(f.Current());
        if (BRep_Tool::Surface(side)->DynamicType() != STANDARD_TYPE(Geom_CylindricalSurface))
            continue;
        for (TopExp_Explorer e(side, TopAbs_EDGE); e.More(); e.Next()) {
            const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
            if (BRep_Tool::IsClosed(edge, side)) continue;  // the seam
            double first, last;
            const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, side, first, last);
            if (pcurve->Value(first).Y() > 1.0) continue;  // the top circle
            const Handle(Geom2d_Curve) moved = Handle(Geom2d_Curve)::DownCast(pcurve->Copy());
            moved->Translate(gp_Vec2d(du, 0.0));
            BRep_Builder().UpdateEdge(edge, moved, side, tolerance);
            return cylinder;
        }
    }
    ADD_FAILURE() << "no bottom circle";
    return cylinder;
}

struct OpenWireCase {
    const char* name;
    double du, tolerance;
};

class ShapeHealingOpenWire : public ::testing::TestWithParam<OpenWireCase> {};

// A closed solid refused by the shape check for one face's wire is read whole, not cut down.
TEST_P(ShapeHealingOpenWire, IsClosedAndTheSolidKeptWhole) {
    const TopoDS_Shape given = CylinderWithShiftedPCurve(GetParam().du, GetParam().tolerance);
    ASSERT_FALSE(BRepCheck_Analyzer(given).IsValid());
    int mended = 0;
    const TopoDS_Shape closed = CloseFaceWires(given, &mended);
    EXPECT_EQ(mended, 1);
    EXPECT_TRUE(BRepCheck_Analyzer(closed).IsValid());
    const TopoDS_Shape read = RepairLoadedShape(given);
    EXPECT_TRUE(BRepCheck_Analyzer(read).IsValid());
    EXPECT_EQ(Count(read, TopAbs_SOLID), 1);
    EXPECT_EQ(Count(read, TopAbs_FACE), 3);
    EXPECT_EQ(FreeEdges(read), 0);
    EXPECT_NEAR(Volume(read), M_PI * 25.0 * 10.0, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    AsSomeWritersLeaveThem, ShapeHealingOpenWire,
    ::testing::Values(
        // The p-curve a whole period away: the same circle in space.
        OpenWireCase{"ShiftedByAPeriod", 2.0 * M_PI, 1e-7},
        // Its ends short of the seam's by a few vertex tolerances, within the edge's.
        OpenWireCase{"EndsShortOfTheCorner", 2e-6, 1e-4}),
    [](const ::testing::TestParamInfo<OpenWireCase>& info) {
        return std::string(info.param.name);
    });

// Outside parts (a component library's, installed for the larger runs) whose one solid has a
// face whose p-curves stop short of a corner on a torus: read as that one solid, check passed.
TEST(ShapeHealing, ComponentSolidsWithAnOpenWireAreReadWhole) {
    const char* const parts[] = {
        "/usr/share/kicad/3dmodels/Inductor_THT.3dshapes/"
        "L_Axial_L14.5mm_D5.8mm_P5.08mm_Vertical_Fastron_HBCC.step",
        "/usr/share/kicad/3dmodels/Inductor_THT.3dshapes/"
        "L_Axial_L9.5mm_D4.0mm_P12.70mm_Horizontal_Fastron_SMCC.step",
        "/usr/share/kicad/3dmodels/Potentiometer_THT.3dshapes/"
        "Potentiometer_Bourns_3299P_Horizontal.step"};
    int found = 0;
    for (const char* part : parts) {
        if (FILE* f = std::fopen(part, "rb")) {
            std::fclose(f);
        } else {
            continue;
        }
        ++found;
        SCOPED_TRACE(part);
        const cad_internal::CadShapeRead read =
            cad_internal::ReadCadShape(cad_internal::CadFileKind::kStep, part);
        ASSERT_TRUE(read.read);
        EXPECT_EQ(read.checkStatus, 0);
        EXPECT_TRUE(read.validPieces.empty());
        EXPECT_EQ(Count(read.shape, TopAbs_SOLID), 1);
        EXPECT_EQ(FreeEdges(read.shape), 0);
    }
    if (found == 0) GTEST_SKIP() << "the component library is not installed";
}

TEST(ShapeHealing, ASoundShapeComesBackFromTheWireMendAsItWas) {
    const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(5.0, 10.0).Shape();
    int mended = -1;
    EXPECT_TRUE(CloseFaceWires(cylinder, &mended).IsEqual(cylinder));
    EXPECT_EQ(mended, 0);
}

// A T of two blocks as some writers give it: the block A = [0,3] x [0,1] x [0,1] with the
// block B = [1,2] x [-1,0] x [0,1 + lift] on its front. A's front face (y = 0) is written as one
// face whose wire runs out along B's top edge and back along A's top edge: a bridge of no
// width (of `lift` when B's top is lifted) between the two parts of the face on either side of
// B. Every edge bounds two faces, so the body passes for closed.
// A solid of planar faces built by hand, each loop of vertex numbers running counter-clockwise
// seen from outside (an inner loop clockwise); an edge is made once per pair of vertices and
// `twin`, so that two edges may join the same two vertices.
class PlanarSolid {
public:
    explicit PlanarSolid(const std::vector<gp_Pnt>& points) : p_(points) {
        for (const gp_Pnt& point : p_) v_.push_back(BRepBuilderAPI_MakeVertex(point).Vertex());
        builder_.MakeShell(shell_);
    }
    // A face on the plane through the first loop's first vertex, facing `outward`: the first
    // loop its outer wire, the others holes. A step (i, twin) runs from vertex i to the loop's
    // next vertex along that pair's edge `twin`.
    void Face(const std::vector<std::vector<std::pair<int, int>>>& loops, const gp_Dir& outward) {
        std::vector<TopoDS_Wire> wires;
        for (const std::vector<std::pair<int, int>>& loop : loops) {
            TopoDS_Wire wire;
            builder_.MakeWire(wire);
            for (size_t i = 0; i < loop.size(); ++i) {
                builder_.Add(
                    wire, Edge(loop[i].first, loop[(i + 1) % loop.size()].first, loop[i].second));
            }
            wire.Closed(true);
            wires.push_back(wire);
        }
        BRepBuilderAPI_MakeFace make(gp_Pln(p_[loops[0][0].first], outward), wires[0], true);
        for (size_t w = 1; w < wires.size(); ++w) make.Add(wires[w]);
        builder_.Add(shell_, make.Face());
    }
    // A face of one loop, no twin edges.
    void Face(const std::vector<int>& loop, const gp_Dir& outward) {
        std::vector<std::pair<int, int>> steps;
        for (int i : loop) steps.emplace_back(i, 0);
        Face(std::vector<std::vector<std::pair<int, int>>>{steps}, outward);
    }
    TopoDS_Shape Solid() {
        shell_.Closed(true);
        TopoDS_Solid solid;
        builder_.MakeSolid(solid);
        builder_.Add(solid, shell_);
        return solid;
    }

private:
    TopoDS_Edge Edge(int a, int b, int twin) {
        const std::tuple<int, int, int> key(std::min(a, b), std::max(a, b), twin);
        if (!edges_.count(key)) {
            // Built by hand: the edge maker refuses ends closer than the confusion distance.
            const int lo = std::min(a, b), hi = std::max(a, b);
            TopoDS_Edge e;
            builder_.MakeEdge(e, new Geom_Line(p_[lo], gp_Dir(p_[hi].XYZ() - p_[lo].XYZ())),
                              Precision::Confusion());
            builder_.Add(e, v_[lo].Oriented(TopAbs_FORWARD));
            builder_.Add(e, v_[hi].Oriented(TopAbs_REVERSED));
            builder_.Range(e, 0.0, p_[lo].Distance(p_[hi]));
            edges_[key] = e;
        }
        TopoDS_Edge e = edges_[key];
        if (a > b) e.Reverse();
        return e;
    }
    std::vector<gp_Pnt> p_;
    std::vector<TopoDS_Vertex> v_;
    std::map<std::tuple<int, int, int>, TopoDS_Edge> edges_;
    BRep_Builder builder_;
    TopoDS_Shell shell_;
};

TopoDS_Shape BridgedTee(double lift) {
    const double top = 1.0 + lift;
    // A's corners 0-7, B's 8-15.
    PlanarSolid solid({{0, 0, 0},
                       {3, 0, 0},
                       {3, 1, 0},
                       {0, 1, 0},
                       {0, 0, 1},
                       {3, 0, 1},
                       {3, 1, 1},
                       {0, 1, 1},
                       {1, -1, 0},
                       {2, -1, 0},
                       {2, 0, 0},
                       {1, 0, 0},
                       {1, -1, top},
                       {2, -1, top},
                       {2, 0, top},
                       {1, 0, top}});
    const gp_Dir x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    solid.Face({4, 5, 6, 7}, z);
    solid.Face({12, 13, 14, 15}, z);
    solid.Face({0, 3, 2, 1, 10, 11}, -z);
    solid.Face({8, 11, 10, 9}, -z);
    solid.Face({3, 7, 6, 2}, y);
    solid.Face({0, 4, 7, 3}, -x);
    solid.Face({1, 2, 6, 5}, x);
    solid.Face({8, 9, 13, 12}, -y);
    solid.Face({8, 12, 15, 11}, -x);
    solid.Face({9, 10, 14, 13}, x);
    solid.Face({0, 11, 15, 14, 10, 1, 5, 4}, -y);  // 15 -> 14 and 5 -> 4 run along each other
    return solid.Solid();
}

// The faces of shape that lie in the plane y = 0.
std::vector<TopoDS_Shape> FrontFaces(const TopoDS_Shape& shape) {
    std::vector<TopoDS_Shape> front;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
        Bnd_Box box;
        BRepBndLib::Add(f.Current(), box);
        double x0, y0, z0, x1, y1, z1;
        box.Get(x0, y0, z0, x1, y1, z1);
        if (std::fabs(y0) < 1e-3 && std::fabs(y1) < 1e-3) front.push_back(f.Current());
    }
    return front;
}

class ShapeHealingBridge : public ::testing::TestWithParam<double> {};

TEST_P(ShapeHealingBridge, IsTakenOutAndTheFacesBesideItShareOneEdge) {
    const double lift = GetParam();
    const TopoDS_Shape tee = BridgedTee(lift);
    ASSERT_EQ(FreeEdges(tee), 0);
    ASSERT_EQ(FrontFaces(tee).size(), 1u);

    const TopoDS_Shape repaired = RepairLoadedShape(tee);
    EXPECT_EQ(Count(repaired, TopAbs_SOLID), 1);
    EXPECT_TRUE(BRepCheck_Analyzer(repaired).IsValid());
    EXPECT_NEAR(Volume(repaired), 4.0, 1e-6);
    // The front is the two squares beside B, and each edge bounds exactly two faces: the one
    // along B's top is shared by A's and B's top faces.
    const std::vector<TopoDS_Shape> front = FrontFaces(repaired);
    ASSERT_EQ(front.size(), 2u);
    for (const TopoDS_Shape& f : front) {
        GProp_GProps props;
        BRepGProp::SurfaceProperties(f, props);
        EXPECT_NEAR(props.Mass(), 1.0, 1e-5);
    }
    TopTools_IndexedDataMapOfShapeListOfShape faces;
    TopExp::MapShapesAndAncestors(repaired, TopAbs_EDGE, TopAbs_FACE, faces);
    for (int i = 1; i <= faces.Extent(); ++i) EXPECT_EQ(faces(i).Extent(), 2) << "edge " << i;
}

// The bridge's two edges on one line, and 5e-7 apart (as a writer left them on a 19 mm part).
INSTANTIATE_TEST_SUITE_P(Lifts, ShapeHealingBridge, ::testing::Values(0.0, 5e-7));

// A block [0,3] x [0,2] x [0,1] with a pocket 0.5 deep in its top: a triangle P B A at the
// top narrowing to half its size at the floor, its apex P on the front edge. As some writers
// give it, the top's outer wire and the pocket's wire do not share the apex but run from P to
// Q and back along two edges `gap` long, one shared with the front face, one with a pocket
// wall. Every edge bounds two faces, so the body passes for closed, and a step across the
// front edge at the apex leads straight into the pocket.
TopoDS_Shape PinchedPocket(double gap) {
    const double q = 1.5 + gap, third = 1.0 / 3.0, fiveSixths = 5.0 / 6.0;
    // The block's corners 0-7; P 8, Q 9, B 10, A 11, the floor X 12 (under P), B' 13, A' 14.
    PlanarSolid solid({{0, 0, 0},
                       {3, 0, 0},
                       {3, 2, 0},
                       {0, 2, 0},
                       {0, 0, 1},
                       {3, 0, 1},
                       {3, 2, 1},
                       {0, 2, 1},
                       {1.5, 0, 1},
                       {q, 0, 1},
                       {1, 1, 1},
                       {2, 1, 1},
                       {1.5, third, 0.5},
                       {1.25, fiveSixths, 0.5},
                       {1.75, fiveSixths, 0.5}});
    const gp_Dir x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    solid.Face({0, 3, 2, 1}, -z);
    solid.Face({3, 7, 6, 2}, y);
    solid.Face({0, 4, 7, 3}, -x);
    solid.Face({1, 2, 6, 5}, x);
    solid.Face({0, 1, 5, 9, 8, 4}, -y);
    // The top: P -> Q along edge 0 on the outside, Q -> P along edge 1 round the pocket.
    solid.Face(
        {{{4, 0}, {8, 0}, {9, 0}, {5, 0}, {6, 0}, {7, 0}}, {{8, 0}, {10, 0}, {11, 0}, {9, 1}}}, z);
    solid.Face({{{8, 1}, {9, 0}, {12, 0}, {13, 0}, {10, 0}}}, gp_Dir(3, 1.5, 1));
    solid.Face({9, 11, 14, 12}, gp_Dir(-3, 1.5, 1));
    solid.Face({11, 10, 13, 14}, gp_Dir(0, -3, 1));
    solid.Face({12, 14, 13}, z);
    return solid.Solid();
}

class ShapeHealingPinch : public ::testing::TestWithParam<double> {};

// The two short edges go and P and Q become one vertex that the top's two wires share, so
// that the pocket stays a hole; the body stays one closed valid solid of the same volume.
TEST_P(ShapeHealingPinch, ShortEdgesBetweenTwoWiresBecomeOneVertex) {
    const TopoDS_Shape pocket = PinchedPocket(GetParam());
    ASSERT_EQ(FreeEdges(pocket), 0);
    ASSERT_TRUE(BRepCheck_Analyzer(pocket).IsValid());

    const TopoDS_Shape repaired = RepairLoadedShape(pocket);
    EXPECT_EQ(Count(repaired, TopAbs_SOLID), 1);
    EXPECT_EQ(Count(repaired, TopAbs_FACE), 10);
    EXPECT_EQ(Count(repaired, TopAbs_EDGE), Count(pocket, TopAbs_EDGE) - 2);
    EXPECT_EQ(Count(repaired, TopAbs_VERTEX), Count(pocket, TopAbs_VERTEX) - 1);
    EXPECT_EQ(FreeEdges(repaired), 0);
    EXPECT_TRUE(BRepCheck_Analyzer(repaired).IsValid());
    EXPECT_NEAR(Volume(repaired), 6.0 - 0.875 / 6.0, 1e-6);  // less the pocket's frustum
    // The top keeps its hole: two wires, 5 and 3 edges, meeting at one vertex.
    for (TopExp_Explorer f(repaired, TopAbs_FACE); f.More(); f.Next()) {
        if (Count(f.Current(), TopAbs_WIRE) != 2) continue;
        std::vector<TopoDS_Shape> wires;
        for (TopExp_Explorer w(f.Current(), TopAbs_WIRE); w.More(); w.Next())
            wires.push_back(w.Current());
        EXPECT_EQ(Count(wires[0], TopAbs_EDGE) + Count(wires[1], TopAbs_EDGE), 8);
        TopTools_IndexedMapOfShape first;
        TopExp::MapShapes(wires[0], TopAbs_VERTEX, first);
        int shared = 0;
        for (TopExp_Explorer v(wires[1], TopAbs_VERTEX); v.More(); v.Next())
            shared += first.Contains(v.Current()) ? 1 : 0;
        EXPECT_GT(shared, 0);
        GProp_GProps props;
        BRepGProp::SurfaceProperties(f.Current(), props);
        EXPECT_NEAR(props.Mass(), 5.5, 1e-6);
    }
    int mended = -1;
    MergeShortEdgePairs(pocket, &mended);
    EXPECT_EQ(mended, 1);
}

// A gap as a writer left it on a 5 mm part, and one nearer the vertices' tolerance (1e-7).
INSTANTIATE_TEST_SUITE_P(Gaps, ShapeHealingPinch, ::testing::Values(5.6e-8, 8e-8));

TEST(ShapeHealing, FacesWithoutABridgeComeBackAsTheyWere) {
    const TopoDS_Shape shapes[] = {Cube(), BRepPrimAPI_MakeCylinder(5.0, 10.0).Shape()};
    for (const TopoDS_Shape& shape : shapes) {
        int mended = -1;
        EXPECT_TRUE(RemoveWireBridges(shape, &mended).IsEqual(shape));
        EXPECT_EQ(mended, 0);
        EXPECT_TRUE(MergeShortEdgePairs(shape, &mended).IsEqual(shape));
        EXPECT_EQ(mended, 0);
    }
}

}  // namespace
