// The CAD-surface mesher where the CAD itself is smaller than the wanted size: short edges
// beside long ones and faces narrower than the size grade the edges' vertices down to them, so
// that the triangles whose corners all lie on CAD edges stay well shaped; and a face of no
// area (two edges lying on one another) is reported while the faces beyond its edges stay
// joined.
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepLib.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Solid.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FacetorOcc.h"
#include "SurfaceFixtures.h"
#include "facetor/CadData.h"
#include "facetor/Sizing.h"

namespace lattix_test {
namespace {

class FacetorFeatures : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = lattix_context_new();
        lattix_context_set_message_callback(context_, MessageLog::callback, &log_);
    }
    void TearDown() override { lattix_context_delete(context_); }

    int mesh(const TopoDS_Shape& shape, double h, TriangleMesh* out) {
        OccCad cad(context_, shape);
        return meshCad(
            context_, cad.cad(),
            {{"global_physical_size", std::to_string(h)}, {"physical_size_mode", "global"}}, out);
    }

    lattix_context_t* context_ = nullptr;
    MessageLog log_;
};

// A 10 x 10 block with a step `depth` deep halfway up one side: two edges `depth` long
// between edges 5 long meeting them at right angles, and a face `depth` wide between them.
TopoDS_Shape steppedBlock(double depth) {
    BRepBuilderAPI_MakePolygon outline;
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{
             {0, 0}, {10, 0}, {10, 5}, {10 + depth, 5}, {10 + depth, 10}, {0, 10}}) {
        outline.Add(gp_Pnt(x, y, 0));
    }
    outline.Close();
    TopoDS_Face base = BRepBuilderAPI_MakeFace(outline.Wire(), true);
    return BRepPrimAPI_MakePrism(base, gp_Vec(0, 0, 10)).Shape();
}

TopoDS_Shape steppedBlock() { return steppedBlock(0.2); }

// A narrow face asks for one and a half times its width, and a strip (a face of even width)
// no less than a quarter of the size. A feature far below the size (under an eighth of it) or
// held at that floor spreads at 1.5 per unit of distance, so that the many triangles it makes
// stay close to it; a larger one at the plain pace (the gradation's, at least 0.45). Measured
// beside the step, across the block's side from its narrow face.
TEST_F(FacetorFeatures, SmallFeaturesSpreadFasterThanLargerOnes) {
    struct Case {
        double depth, size, growth;
    };
    for (const Case c : {Case{0.1, 0.25, 1.5}, Case{0.2, 0.3, 0.45}}) {
        OccCad cad(context_, steppedBlock(c.depth));
        lattix::facetor::FacetorParameters parameters;
        parameters.globalSize = 1.0;
        parameters.globalSizeRelative = false;
        const lattix::facetor::SizeField sizes(parameters, *cad.cad(), 20.0, {});
        for (const double d : {0.2, 0.4}) {
            EXPECT_NEAR(sizes.onEdge(-1, {10.0, 5.0 - d, 5.0}, 0.0), c.size + c.growth * d, 1e-3)
                << c.depth << " at " << d;
        }
    }
}

// A slab 40 long, 10 deep and `thickness` thick: its sides are strips of even width.
// Along a long edge the sizes stay at what the strip asks all the way, not only at the
// points where the widths were first measured (16 along each edge, 2.5 apart, with the size
// back at the global length between them): one and a half times the width, and no less than
// a quarter of the size for a strip.
TEST_F(FacetorFeatures, NarrowStripsAskOneAndAHalfTheirWidthAllAlongTheirEdges) {
    struct Case {
        double thickness, size;
    };
    for (const Case c : {Case{0.1, 0.25}, Case{0.4, 0.6}}) {
        OccCad cad(context_, BRepPrimAPI_MakeBox(40.0, 10.0, c.thickness).Shape());
        lattix::facetor::FacetorParameters parameters;
        parameters.globalSize = 1.0;
        parameters.globalSizeRelative = false;
        const lattix::facetor::SizeField sizes(parameters, *cad.cad(), 41.0, {});
        double least = 1e300, most = 0.0;
        for (int i = 0; i <= 400; ++i) {
            const double h = sizes.onEdge(-1, {5.0 + 0.075 * i, 0.0, 0.0}, 0.0);
            least = std::min(least, h);
            most = std::max(most, h);
        }
        EXPECT_NEAR(least, c.size, 1e-3) << c.thickness;
        EXPECT_LT(most, 1.8 * c.size) << c.thickness;
    }
}

// A plane face tapering from 1 wide to 0.05 over 10: a wedge, not a strip, so its sizes
// follow its width down to the plain floor (a sixteenth of the size) instead of being held
// at a strip's quarter and one and a half times its width. Measured on its long straight
// side where the width is about 0.11.
TEST_F(FacetorFeatures, TaperingFaceKeepsSizesThatFollowItsWidth) {
    BRepBuilderAPI_MakePolygon outline;
    for (const auto& [x, y] :
         std::vector<std::pair<double, double>>{{0, 0}, {10, 0}, {10, 1}, {0, 0.05}}) {
        outline.Add(gp_Pnt(x, y, 0));
    }
    outline.Close();
    OccCad cad(context_, BRepBuilderAPI_MakeFace(outline.Wire(), true).Face());
    lattix::facetor::FacetorParameters parameters;
    parameters.globalSize = 1.0;
    parameters.globalSizeRelative = false;
    const lattix::facetor::SizeField sizes(parameters, *cad.cad(), 10.0, {});
    // The first place where the long side's width is measured, 10 / 16 from the narrow end.
    const double x = 0.625, width = (0.05 + 0.095 * x) / std::hypot(1.0, 0.095);
    EXPECT_NEAR(sizes.onEdge(-1, {x, 0.0, 0.0}, 0.0), width, 2e-3);
}

struct FeatureCase {
    const char* name;
    TopoDS_Shape (*shape)();
    double smallestAngle;  // degrees, at least (it was 11 with even spacing)
};

void PrintTo(const FeatureCase& c, std::ostream* out) { *out << c.name; }

class FacetorFeatureCases : public FacetorFeatures,
                            public ::testing::WithParamInterface<FeatureCase> {};

TEST_P(FacetorFeatureCases, TrianglesOnShortEdgesAndNarrowFacesKeepTheirAngles) {
    TriangleMesh m;
    ASSERT_EQ(mesh(GetParam().shape(), 1.0, &m), 0);
    EXPECT_EQ(m.closedProblem(), "");
    const std::vector<double> angles = m.minAngles();
    EXPECT_GE(*std::min_element(angles.begin(), angles.end()), GetParam().smallestAngle);
    // Away from the features the size is the one asked for: the refinement stays local.
    const std::vector<double> sides = m.sideLengths();
    EXPECT_GT(*std::max_element(sides.begin(), sides.end()), 0.8);
}

INSTANTIATE_TEST_SUITE_P(
    Features, FacetorFeatureCases,
    ::testing::Values(FeatureCase{"ShortStepBesideLongEdges", steppedBlock, 25.0},
                      FeatureCase{"SlabThinnerThanTheSize",
                                  [] { return BRepPrimAPI_MakeBox(10.0, 10.0, 0.2).Shape(); },
                                  25.0}),
    [](const ::testing::TestParamInfo<FeatureCase>& info) { return info.param.name; });

// A plane face with a cusp: from the corner (0, 0) a line 0.1 long runs down, and an arc of
// radius 1 leaves the corner tangentially to it, bending away; below the line the face widens
// to the left. Only the triangle of the line and the arc's first chord fits in the corner.
TopoDS_Shape faceWithCusp() {
    const gp_Pnt corner(0, 0, 0), lineEnd(0, -0.1, 0), left(-1, -0.1, 0), bottomLeft(-1, -1, 0),
        arcEnd(1, -1, 0);
    const gp_Circ circle(gp_Ax2(gp_Pnt(1, 0, 0), gp_Dir(0, 0, 1)), 1.0);
    BRepBuilderAPI_MakeWire wire;
    wire.Add(BRepBuilderAPI_MakeEdge(corner, lineEnd).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(lineEnd, left).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(left, bottomLeft).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(bottomLeft, arcEnd).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(circle, corner, arcEnd).Edge());
    return BRepBuilderAPI_MakeFace(gp_Pln(corner, gp_Dir(0, 0, 1)), wire.Wire(), true).Face();
}

// The corner triangle's angle is the one between the line and the arc's first chord, which
// grows with the chord: the arc's first vertex goes about twice the line's length out
// (5.7 degrees) instead of about the line's length (2.5 degrees).
TEST_F(FacetorFeatures, ArcLeavingAShortLineTangentiallyOpensTheCorner) {
    TriangleMesh m;
    ASSERT_EQ(mesh(faceWithCusp(), 0.5, &m), 0);
    const std::vector<double> angles = m.minAngles();
    EXPECT_GE(*std::min_element(angles.begin(), angles.end()), 5.0);
    // The arc's other vertices stay at their sizes: no side of it is longer than asked.
    for (const auto& e : m.edges) {
        const auto& p = m.points[static_cast<size_t>(e[0])];
        const auto& q = m.points[static_cast<size_t>(e[1])];
        EXPECT_LT(std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]), 0.55);
    }
}

// Two unit squares on one another (the two sides of a flat pillow) whose bottom sides are two
// edges lying on one another between the same corners, with a face of no area between them.
TopoDS_Shape pillowWithFlatSeam() {
    const gp_Pnt corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    TopoDS_Vertex v[4];
    for (int i = 0; i < 4; ++i) v[i] = BRepBuilderAPI_MakeVertex(corners[i]);
    TopoDS_Edge sides[4];
    for (int i = 1; i < 4; ++i) sides[i] = BRepBuilderAPI_MakeEdge(v[i], v[(i + 1) % 4]);
    const TopoDS_Edge bottom1 = BRepBuilderAPI_MakeEdge(v[0], v[1]);
    const TopoDS_Edge bottom2 = BRepBuilderAPI_MakeEdge(v[0], v[1]);
    const gp_Pln plane(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
    auto face = [&](const TopoDS_Edge& bottom) {
        BRepBuilderAPI_MakeWire wire(bottom, sides[1], sides[2], sides[3]);
        return BRepBuilderAPI_MakeFace(plane, wire.Wire(), true).Face();
    };
    TopoDS_Face top = face(bottom1);
    TopoDS_Face under = TopoDS::Face(face(bottom2).Reversed());
    BRepBuilderAPI_MakeWire flatWire(bottom1, TopoDS::Edge(bottom2.Reversed()));
    TopoDS_Face flat = BRepBuilderAPI_MakeFace(plane, flatWire.Wire(), true).Face();
    TopoDS_Compound all;
    BRep_Builder builder;
    builder.MakeCompound(all);
    for (const TopoDS_Shape& f : {TopoDS_Shape(top), TopoDS_Shape(flat), TopoDS_Shape(under)}) {
        builder.Add(all, f);
    }
    return all;
}

TEST_F(FacetorFeatures, FaceOfNoAreaIsReportedAndTheFacesBeyondItStayJoined) {
    TriangleMesh m;
    ASSERT_EQ(mesh(pillowWithFlatSeam(), 0.1, &m), 1);
    const auto reports = log_.withNumber(3008001);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].integers, std::vector<int>{2});
    EXPECT_EQ(reports[0].description.rfind("it has no area", 0), 0u) << reports[0].description;
    EXPECT_EQ(std::set<int>(m.triangleTags.begin(), m.triangleTags.end()), (std::set<int>{1, 3}));
    // The two edges lying on one another became one: the pillow is closed along them.
    EXPECT_EQ(m.closedProblem(), "");
    // and the result lists that edge's segments once.
    std::set<std::pair<int, int>> segments;
    for (const auto& e : m.edges) {
        EXPECT_TRUE(segments.insert(std::minmax(e[0], e[1])).second) << e[0] << "-" << e[1];
    }
}

// A block `length` long over the profile (y, z), which has one side 0.01 long: the face along
// it is 0.01 wide and `length` long, and each end face has a side 0.01 long.
TopoDS_Shape blockOverProfile(const std::vector<std::pair<double, double>>& profile,
                              double length) {
    BRepBuilderAPI_MakePolygon outline;
    for (const auto& [y, z] : profile) outline.Add(gp_Pnt(0, y, z));
    outline.Close();
    TopoDS_Face end = BRepBuilderAPI_MakeFace(outline.Wire(), true);
    return BRepPrimAPI_MakePrism(end, gp_Vec(length, 0, 0)).Shape();
}

// The block over the profile sewn from plane polygons, the side along profile segment `cut`
// (from profile point cut to cut + 1) cut across into `pieces` faces of equal length: the
// sides beside it then have a chain of `pieces` edges along it, broken where its pieces meet
// them, as a body's edge is broken along a row of leads.
TopoDS_Shape blockWithCutSide(const std::vector<std::pair<double, double>>& profile, double length,
                              size_t cut, int pieces) {
    const size_t n = profile.size();
    auto at = [&](size_t k, double x) {
        return gp_Pnt(x, profile[k % n].first, profile[k % n].second);
    };
    // The places along the block's length where profile point k has a vertex.
    auto stops = [&](size_t k) {
        std::vector<double> x{0.0};
        if (k % n == cut || k % n == (cut + 1) % n)
            for (int i = 1; i < pieces; ++i) x.push_back(length * i / pieces);
        x.push_back(length);
        return x;
    };
    std::vector<std::vector<gp_Pnt>> polygons;
    for (double x : {0.0, length}) {
        std::vector<gp_Pnt> end;
        for (size_t k = 0; k < n; ++k) end.push_back(at(k, x));
        polygons.push_back(end);
    }
    for (size_t k = 0; k < n; ++k) {
        if (k == cut) {
            for (int i = 0; i < pieces; ++i) {
                const double x0 = length * i / pieces, x1 = length * (i + 1) / pieces;
                polygons.push_back({at(k, x0), at(k, x1), at(k + 1, x1), at(k + 1, x0)});
            }
            continue;
        }
        std::vector<gp_Pnt> side;
        for (double x : stops(k)) side.push_back(at(k, x));
        const std::vector<double> back = stops(k + 1);
        for (auto x = back.rbegin(); x != back.rend(); ++x) side.push_back(at(k + 1, *x));
        polygons.push_back(side);
    }
    BRepBuilderAPI_Sewing sewing(1e-7);
    for (const std::vector<gp_Pnt>& polygon : polygons) {
        BRepBuilderAPI_MakePolygon outline;
        for (const gp_Pnt& p : polygon) outline.Add(p);
        outline.Close();
        sewing.Add(BRepBuilderAPI_MakeFace(outline.Wire(), true).Face());
    }
    sewing.Perform();
    TopoDS_Solid solid = BRepBuilderAPI_MakeSolid(TopoDS::Shell(sewing.SewedShape()));
    BRepLib::OrientClosedSolid(solid);
    return solid;
}

struct NarrowFaceCase {
    const char* name;
    std::vector<std::pair<double, double>> profile;
    std::array<double, 2> narrowSide;  // (y, z) of the middle of the narrow face
    double volume;
    double length = 10.0;  // of the block, and so of the narrow face
    int cut = -1;          // the profile segment whose side is cut across (-1: none)
    int pieces = 1;        // into so many faces
};

// With tiny edges removed, a face far narrower than the smallest size is closed up: its two
// long sides become one, the faces beyond meet there, and no sliver is made along it; without,
// the narrow face is meshed as it is, with slivers.
TEST_F(FacetorFeatures, FaceNarrowerThanTheSmallestSizeIsClosedUpWhenTinyEdgesGo) {
    const NarrowFaceCase cases[] = {
        // The top steps up halfway across (the ends' corner at the foot of the step is reflex).
        {"step", {{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 5.01}, {0, 5.01}}, {5, 5.005}, 500.5},
        // One top edge is chamfered.
        {"chamfer", {{0, 0}, {10, 0}, {10, 4.99}, {9.99, 5}, {0, 5}}, {9.995, 4.995}, 500.0},
        // A short step: the narrow face is shorter than five times the tiny length (0.05)
        // but nearly forty times longer than it is wide, a hairline still.
        {"short step",
         {{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 5.004}, {0, 5.004}},
         {5, 5.002},
         7.503,
         0.15},
        // The step's foot cut across into three faces: one long side of the narrow face is
        // one edge, the other a chain of three between the vertices where they meet it.
        {"step beside a cut foot",
         {{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 5.01}, {0, 5.01}},
         {5, 5.005},
         500.5,
         10.0,
         2,
         3}};
    for (const NarrowFaceCase& c : cases) {
        std::map<std::string, double> smallest;
        for (const char* removeTiny : {"yes", "no"}) {
            SCOPED_TRACE(std::string(c.name) + ", remove_tiny_edges " + removeTiny);
            OccCad cad(context_, c.cut < 0
                                     ? blockOverProfile(c.profile, c.length)
                                     : blockWithCutSide(c.profile, c.length,
                                                        static_cast<size_t>(c.cut), c.pieces));
            TriangleMesh m;
            ASSERT_LE(meshCad(context_, cad.cad(),
                              {{"global_physical_size", "1"},
                               {"physical_size_mode", "global"},
                               {"size_min", "0.25"},
                               {"remove_tiny_edges", removeTiny}},
                              &m),
                      1);
            EXPECT_EQ(m.closedProblem(), "");
            EXPECT_NEAR(m.volume(), c.volume, 0.1);
            size_t onNarrowFace = 0;
            for (const auto& t : m.triangles) {
                std::array<double, 3> centre{};
                for (int v : t)
                    for (int k = 0; k < 3; ++k)
                        centre[k] += m.points[static_cast<size_t>(v)][k] / 3;
                onNarrowFace +=
                    std::hypot(centre[1] - c.narrowSide[0], centre[2] - c.narrowSide[1]) < 0.006;
            }
            EXPECT_EQ(onNarrowFace == 0, std::string(removeTiny) == "yes") << onNarrowFace;
            const std::vector<double> angles = m.minAngles();
            smallest[removeTiny] = *std::min_element(angles.begin(), angles.end());
        }
        EXPECT_GT(smallest["yes"], 3.0) << c.name;
        EXPECT_LT(smallest["no"], 3.0) << c.name;
    }
}

// A 10 x 10 x 5 block with a square hole `side` wide and 1 deep in the middle of its top.
TopoDS_Shape blockWithPinHole(double side) {
    const TopoDS_Shape block = BRepPrimAPI_MakeBox(10.0, 10.0, 5.0).Shape();
    const TopoDS_Shape hole =
        BRepPrimAPI_MakeBox(gp_Pnt(5.0 - side / 2, 5.0 - side / 2, 4.0), side, side, 1.0).Shape();
    return BRepAlgoAPI_Cut(block, hole).Shape();
}

// With tiny edges removed, a hole far narrower than the smallest size closes up: its walls
// close into one edge and its mouth into one vertex of the top face, which is meshed as if
// whole around that vertex, not as a ring of slivers about a hole that then vanishes.
TEST_F(FacetorFeatures, PinHoleNarrowerThanTheSmallestSizeBecomesOneVertexOfItsFace) {
    OccCad cad(context_, blockWithPinHole(0.002));
    TriangleMesh m;
    ASSERT_LE(meshCad(context_, cad.cad(),
                      {{"global_physical_size", "1"},
                       {"physical_size_mode", "global"},
                       {"size_min", "0.25"},
                       {"remove_tiny_edges", "yes"}},
                      &m),
              1);
    EXPECT_EQ(m.closedProblem(), "");
    EXPECT_NEAR(m.volume(), 500.0, 1e-3);
    const std::vector<double> angles = m.minAngles();
    EXPECT_GT(*std::min_element(angles.begin(), angles.end()), 20.0);
    // One vertex where the hole was, and none else within a tenth of the size of it.
    size_t near = 0;
    for (const auto& p : m.points) near += std::hypot(p[0] - 5.0, p[1] - 5.0, p[2] - 5.0) < 0.1;
    EXPECT_EQ(near, 1u);
}

// A plane wedge 10 long whose sides leave the tip (0, 0) at +-`half` degrees, the upper one
// split `first` from the tip: that short edge asks for its length at the tip.
TopoDS_Shape wedgeWithShortEdgeAtTip(double half, double first) {
    const double t = std::tan(half * M_PI / 180.0);
    const gp_Pnt tip(0, 0, 0), split(first, first * t, 0), upper(10, 10 * t, 0),
        lower(10, -10 * t, 0);
    BRepBuilderAPI_MakeWire wire;
    wire.Add(BRepBuilderAPI_MakeEdge(tip, split).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(split, upper).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(upper, lower).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(lower, tip).Edge());
    return BRepBuilderAPI_MakeFace(gp_Pln(tip, gp_Dir(0, 0, 1)), wire.Wire(), true).Face();
}

// The triangles across a sharp wedge have about its angle times their distance from the tip
// over their length: the sizes along its sides grow from the tip's at the plain pace, though
// a feature far below the size spreads faster elsewhere, so no triangle is flatter than the
// wedge itself (spread at the fast pace, the sizes made them 0.7 to 0.9 of its angle).
TEST_F(FacetorFeatures, SizesAlongASharpWedgeGrowFromItsTipAtThePlainPace) {
    for (const double half : {1.0, 2.0, 4.0}) {
        TriangleMesh m;
        ASSERT_EQ(mesh(wedgeWithShortEdgeAtTip(half, 0.1), 1.0, &m), 0) << half;
        const std::vector<double> angles = m.minAngles();
        // The wedge's own angle is 2 * half, at the tip.
        EXPECT_GE(*std::min_element(angles.begin(), angles.end()), 0.95 * 2.0 * half) << half;
    }
}

}  // namespace
}  // namespace lattix_test
