// The CAD-surface mesher where the CAD itself is smaller than the wanted size: short edges
// beside long ones and faces narrower than the size grade the edges' vertices down to them, so
// that the triangles whose corners all lie on CAD edges stay well shaped; and a face of no
// area (two edges lying on one another) is reported while the faces beyond its edges stay
// joined.
#include <gtest/gtest.h>

#include <BRepAdaptor_Surface.hxx>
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
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepPrimAPI_MakeWedge.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Solid.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Ax2.hxx>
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

    // Meshes at size 1 with a smallest size of 0.25, tiny edges removed or not.
    int meshAtSmallestSize(lattix_cad_t* cad, TriangleMesh* out, const char* removeTiny = "yes") {
        return meshCad(context_, cad,
                       {{"global_physical_size", "1"},
                        {"physical_size_mode", "global"},
                        {"size_min", "0.25"},
                        {"remove_tiny_edges", removeTiny}},
                       out);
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

// A plane face whose boundary runs from the corner (0, 0) along lines through the points
// given to (1, -1), and back to the corner along the arc of radius 1 about (1, 0), which
// leaves the corner tangentially to a line running down from it and bends away.
TopoDS_Shape faceClosedByCornerArc(const std::vector<gp_Pnt>& through) {
    const gp_Pnt corner(0, 0, 0), arcEnd(1, -1, 0);
    const gp_Circ circle(gp_Ax2(gp_Pnt(1, 0, 0), gp_Dir(0, 0, 1)), 1.0);
    BRepBuilderAPI_MakeWire wire;
    gp_Pnt from = corner;
    for (const gp_Pnt& to : through) {
        wire.Add(BRepBuilderAPI_MakeEdge(from, to).Edge());
        from = to;
    }
    wire.Add(BRepBuilderAPI_MakeEdge(from, arcEnd).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(circle, corner, arcEnd).Edge());
    return BRepBuilderAPI_MakeFace(gp_Pln(corner, gp_Dir(0, 0, 1)), wire.Wire(), true).Face();
}

// A plane face with a cusp: from the corner a line 0.1 long runs down, beside the arc; below
// the line the face widens to the left. Only the triangle of the line and the arc's first
// chord fits in the corner.
TopoDS_Shape faceWithCusp() {
    return faceClosedByCornerArc({{0, -0.1, 0}, {-1, -0.1, 0}, {-1, -1, 0}});
}

// The corner triangle's angle is the one between the line and the arc's first chord, which
// grows with the chord: the arc's first vertex goes about twice the line's length out
// (5.7 degrees) instead of about the line's length (2.5 degrees). The arc's other end is a
// cusp too (the bottom side leaves it tangentially), whose first chord may take up to twice
// the bottom side's first segment.
TEST_F(FacetorFeatures, ArcLeavingAShortLineTangentiallyOpensTheCorner) {
    TriangleMesh m;
    ASSERT_EQ(mesh(faceWithCusp(), 0.5, &m), 0);
    const std::vector<double> angles = m.minAngles();
    EXPECT_GE(*std::min_element(angles.begin(), angles.end()), 5.0);
    // The arc's other vertices stay at their sizes: no side of it is longer than asked.
    for (const auto& e : m.edges) {
        const auto& p = m.points[static_cast<size_t>(e[0])];
        const auto& q = m.points[static_cast<size_t>(e[1])];
        const bool atArcEnd =
            std::hypot(p[0] - 1.0, p[1] + 1.0) < 1e-9 || std::hypot(q[0] - 1.0, q[1] + 1.0) < 1e-9;
        EXPECT_LT(std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]), atArcEnd ? 1.0 : 0.55);
    }
}

// A chamfer strip's end: a line 3 long runs down from the corner beside the arc, closed by
// two lines below. Both edges are longer than the size; with the geometric sizes on, the
// arc's chords are a fraction of the line's segments.
TopoDS_Shape stripEndingInACusp() { return faceClosedByCornerArc({{0, -3, 0}, {1, -3, 0}}); }

// The corner triangle takes the line's first segment and the arc's first chord, whose angle
// at the corner is half the arc's turn along it: the arc's first vertex goes out to open it
// (about 22 degrees) instead of staying one bend-held chord away (4 degrees and a sliver).
TEST_F(FacetorFeatures, ArcLeavingALongLineTangentiallyOpensTheCorner) {
    TriangleMesh m;
    OccCad cad(context_, stripEndingInACusp());
    ASSERT_EQ(meshCad(context_, cad.cad(),
                      {{"global_physical_size", "0.5"},
                       {"physical_size_mode", "global"},
                       {"geometric_size_mode", "global"}},
                      &m),
              0);
    const std::vector<double> angles = m.minAngles();
    EXPECT_GE(*std::min_element(angles.begin(), angles.end()), 15.0);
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
        // Two narrow faces side by side in one plane, sharing a long edge: all three long
        // edges become one.
        {"two steps side by side",
         {{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 5.01}, {5, 5.02}, {0, 5.02}},
         {5, 5.01},
         501.0},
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
            ASSERT_LE(meshAtSmallestSize(cad.cad(), &m, removeTiny), 1);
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
    ASSERT_LE(meshAtSmallestSize(cad.cad(), &m), 1);
    EXPECT_EQ(m.closedProblem(), "");
    EXPECT_NEAR(m.volume(), 500.0, 1e-3);
    const std::vector<double> angles = m.minAngles();
    EXPECT_GT(*std::min_element(angles.begin(), angles.end()), 20.0);
    // One vertex where the hole was, and none else within a tenth of the size of it.
    size_t near = 0;
    for (const auto& p : m.points) near += std::hypot(p[0] - 5.0, p[1] - 5.0, p[2] - 5.0) < 0.1;
    EXPECT_EQ(near, 1u);
}

// A 10 x 10 x 5 block with a square hole 2 wide from z = 1 up, its mouth chamfered from a
// square 2 + 2 gap wide at z = 4 to the top: a flat ring `gap` wide at z = 4 between the
// chamfer's foot and the hole's wall, as in a pin socket's lead-in.
TopoDS_Shape blockWithChamferedHole(double gap) {
    const TopoDS_Shape block = BRepPrimAPI_MakeBox(10.0, 10.0, 5.0).Shape();
    const TopoDS_Shape hole = BRepPrimAPI_MakeBox(gp_Pnt(4, 4, 1), 2.0, 2.0, 5.0).Shape();
    // A frustum standing on z = 4 (the wedge's y runs up), 1.5 high, its sides at 45 degrees.
    const double side = 2.0 + 2.0 * gap;
    const gp_Ax2 frame(gp_Pnt(5 - side / 2, 5 + side / 2, 4), gp_Dir(0, -1, 0), gp_Dir(1, 0, 0));
    const TopoDS_Shape chamfer =
        BRepPrimAPI_MakeWedge(frame, side, 1.5, side, -1.5, -1.5, side + 1.5, side + 1.5).Shape();
    return BRepAlgoAPI_Cut(BRepAlgoAPI_Cut(block, hole).Shape(), chamfer).Shape();
}

// The distance from p to the triangle abc.
double pointTriangleDistance(const std::array<double, 3>& p, const std::array<double, 3>& a,
                             const std::array<double, 3>& b, const std::array<double, 3>& c) {
    using V = std::array<double, 3>;
    auto sub = [](const V& x, const V& y) { return V{x[0] - y[0], x[1] - y[1], x[2] - y[2]}; };
    auto dot = [](const V& x, const V& y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    auto cross = [](const V& x, const V& y) {
        return V{x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
    };
    auto toSegment = [&](const V& x, const V& y) {
        const V d = sub(y, x);
        const double t = std::clamp(dot(sub(p, x), d) / dot(d, d), 0.0, 1.0);
        const V q = sub(p, V{x[0] + t * d[0], x[1] + t * d[1], x[2] + t * d[2]});
        return std::sqrt(dot(q, q));
    };
    double best = std::min({toSegment(a, b), toSegment(b, c), toSegment(c, a)});
    const V n = cross(sub(b, a), sub(c, a));
    const double nn = dot(n, n);
    if (nn > 0.0 && dot(cross(sub(b, a), sub(p, a)), n) >= 0 &&
        dot(cross(sub(c, b), sub(p, b)), n) >= 0 && dot(cross(sub(a, c), sub(p, c)), n) >= 0)
        best = std::min(best, std::fabs(dot(sub(p, a), n)) / std::sqrt(nn));
    return best;
}

// The vertices that lie within reach of a triangle they are not a corner of.
size_t foreignVerticesWithin(const TriangleMesh& m, double reach) {
    std::set<size_t> found;
    for (const auto& t : m.triangles) {
        std::array<double, 3> low{}, high{};
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min({m.points[t[0]][k], m.points[t[1]][k], m.points[t[2]][k]}) - reach;
            high[k] = std::max({m.points[t[0]][k], m.points[t[1]][k], m.points[t[2]][k]}) + reach;
        }
        for (size_t v = 0; v < m.points.size(); ++v) {
            const auto& p = m.points[v];
            if (p[0] < low[0] || p[0] > high[0] || p[1] < low[1] || p[1] > high[1] ||
                p[2] < low[2] || p[2] > high[2] ||
                std::find(t.begin(), t.end(), static_cast<int>(v)) != t.end())
                continue;
            if (pointTriangleDistance(p, m.points[t[0]], m.points[t[1]], m.points[t[2]]) < reach)
                found.insert(v);
        }
    }
    return found.size();
}

// With tiny edges removed, a ring narrower than the smallest size closes up though none of its
// edges is tiny: its two loops' corners merge, so the chamfer meets the hole's wall along one
// line. Left open, the rows of vertices on either side of it lie a micrometre from triangles
// across it, which the body check counts as cuts. A ring wider than the tiny length is meshed.
TEST_F(FacetorFeatures, RingNarrowerThanTheSmallestSizeClosesUpBetweenAChamferAndAHole) {
    const struct {
        double gap;
        bool closesUp;
    } cases[] = {{0.0008, true}, {0.001, true}, {0.004, true}, {0.1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("gap " + std::to_string(c.gap));
        log_ = MessageLog{};
        OccCad cad(context_, blockWithChamferedHole(c.gap));
        TriangleMesh m;
        ASSERT_LE(meshAtSmallestSize(cad.cad(), &m), 1);
        EXPECT_EQ(m.closedProblem(), "");
        const double a = 1.0 + c.gap;  // half the chamfer's foot
        EXPECT_NEAR(m.volume(), 500.0 - 12.0 - (4 * a * a + 4 * a + 4.0 / 3), 0.01);
        const auto noArea = log_.withNumber(3008001);
        EXPECT_EQ(noArea.size(), c.closesUp ? 1u : 0u);
        if (c.closesUp) {
            EXPECT_EQ(foreignVerticesWithin(m, 0.05), 0u);
        }
    }
}

// A 10 x 10 x 10 block with its corner at (10, 10, 10) cut off `depth` along each of the three
// edges: a triangular face of sides depth * sqrt(2) among three large faces.
TopoDS_Shape blockWithCutCorner(double depth) {
    const TopoDS_Shape block = BRepPrimAPI_MakeBox(10.0, 10.0, 10.0).Shape();
    // A unit box standing on the cutting plane x + y + z = 30 - depth, over the corner.
    const gp_Dir normal(1, 1, 1), across(1, -1, 0);
    const gp_Ax2 frame(gp_Pnt(10 - depth / 3, 10 - depth / 3, 10 - depth / 3), normal, across);
    const gp_Vec half = 0.5 * (gp_Vec(frame.XDirection()) + gp_Vec(frame.YDirection()));
    const gp_Ax2 corner(frame.Location().Translated(-half), normal, across);
    return BRepAlgoAPI_Cut(block, BRepPrimAPI_MakeBox(corner, 1.0, 1.0, 1.0).Shape()).Shape();
}

// With tiny edges removed, the edges of a corner cut off micrometres deep close up though no
// face is narrow: the three large faces meet at one vertex. Kept, its corners lie micrometres
// apart and every triangle around one passes within the body check's reach of the others. A
// cut deeper than a fifth of the tiny length stays a face of its own.
TEST_F(FacetorFeatures, EdgesFarShorterThanTheTinyLengthCloseUpWhereverTheyLie) {
    const struct {
        double depth;
        bool closesUp;
    } cases[] = {{0.0005, true}, {0.006, true}, {0.03, false}, {0.1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.depth));
        OccCad cad(context_, blockWithCutCorner(c.depth));
        TriangleMesh m;
        ASSERT_LE(meshAtSmallestSize(cad.cad(), &m), 1);
        EXPECT_EQ(m.closedProblem(), "");
        EXPECT_NEAR(m.volume(), 1000.0 - std::pow(c.depth, 3) / 6, 1e-3);
        EXPECT_EQ(foreignVerticesWithin(m, 0.001), 0u);
        size_t nearCorner = 0;
        for (const auto& p : m.points)
            nearCorner += std::hypot(p[0] - 10.0, p[1] - 10.0, p[2] - 10.0) <= c.depth;
        EXPECT_EQ(nearCorner, c.closesUp ? 1u : 3u);
    }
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

// A prism `length` long along z over a closed profile in the plane z = 0 made of the edges
// given.
TopoDS_Shape prismOver(const std::vector<TopoDS_Edge>& profile, double length) {
    BRepBuilderAPI_MakeWire wire;
    for (const TopoDS_Edge& e : profile) wire.Add(e);
    TopoDS_Face base = BRepBuilderAPI_MakeFace(wire.Wire(), true);
    return BRepPrimAPI_MakePrism(base, gp_Vec(0, 0, length)).Shape();
}

// A bar 2 x 2 and 10 long with one long edge rounded by a fillet of radius r: a quarter
// cylinder about 1.57 r wide between two planes.
TopoDS_Shape filletedBar(double r) {
    const gp_Pnt a(0, 0, 0), b(2, 0, 0), c(2, 2 - r, 0), d(2 - r, 2, 0), e(0, 2, 0);
    const gp_Circ arc(gp_Ax2(gp_Pnt(2 - r, 2 - r, 0), gp_Dir(0, 0, 1)), r);
    return prismOver({BRepBuilderAPI_MakeEdge(a, b), BRepBuilderAPI_MakeEdge(b, c),
                      BRepBuilderAPI_MakeEdge(arc, c, d), BRepBuilderAPI_MakeEdge(d, e),
                      BRepBuilderAPI_MakeEdge(e, a)},
                     10.0);
}

// A bar of radius r, 5 long, whose side is `pieces` cylindrical faces of equal turn over
// `sweep` radians of its circle, and a plane closing it where the sweep is short of a full turn.
TopoDS_Shape roundBar(double r, int pieces, double sweep) {
    const gp_Circ circle(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), r);
    const auto at = [&](double a) { return gp_Pnt(r * std::cos(a), r * std::sin(a), 0); };
    std::vector<TopoDS_Edge> profile;
    for (int i = 0; i < pieces; ++i) {
        profile.push_back(
            BRepBuilderAPI_MakeEdge(circle, at(sweep * i / pieces), at(sweep * (i + 1) / pieces)));
    }
    if (sweep < 2.0 * M_PI) profile.push_back(BRepBuilderAPI_MakeEdge(at(sweep), at(0.0)));
    return prismOver(profile, 5.0);
}

// A funnel 0.7 high, from radius 0.05 to radius 0.88 (its side at 50 degrees from its axis:
// its normals lie within 80 degrees of one another), whose side is `pieces` cones of equal turn
// over `sweep` radians around its axis, and a plane closing it where the sweep is short of a
// full turn.
TopoDS_Shape funnel(int pieces, double sweep) {
    const double low = 0.05, high = 0.88, height = 0.7;
    const gp_Ax1 axis(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
    const auto at = [](double radius, double a, double z) {
        return gp_Pnt(radius * std::cos(a), radius * std::sin(a), z);
    };
    const gp_Circ lowCircle(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), low);
    const gp_Circ highCircle(gp_Ax2(gp_Pnt(0, 0, height), gp_Dir(0, 0, 1)), high);
    BRepBuilderAPI_Sewing sewing(1e-6);
    BRepBuilderAPI_MakeWire bottom, top;
    for (int i = 0; i < pieces; ++i) {
        const double a = sweep * i / pieces, b = sweep * (i + 1) / pieces;
        const TopoDS_Edge side = BRepBuilderAPI_MakeEdge(at(low, a, 0), at(high, a, height));
        sewing.Add(BRepPrimAPI_MakeRevol(side, axis, b - a).Shape());
        bottom.Add(BRepBuilderAPI_MakeEdge(lowCircle, a, b).Edge());
        top.Add(BRepBuilderAPI_MakeEdge(highCircle, a, b).Edge());
    }
    if (sweep < 2.0 * M_PI) {
        bottom.Add(BRepBuilderAPI_MakeEdge(at(low, sweep, 0), at(low, 0, 0)).Edge());
        top.Add(BRepBuilderAPI_MakeEdge(at(high, sweep, height), at(high, 0, height)).Edge());
        BRepBuilderAPI_MakePolygon cut(at(low, 0, 0), at(high, 0, height), at(high, sweep, height),
                                       at(low, sweep, 0), true);
        sewing.Add(BRepBuilderAPI_MakeFace(cut.Wire(), true).Face());
    }
    sewing.Add(BRepBuilderAPI_MakeFace(bottom.Wire(), true).Face());
    sewing.Add(BRepBuilderAPI_MakeFace(top.Wire(), true).Face());
    sewing.Perform();
    BRepBuilderAPI_MakeSolid solid(
        TopoDS::Shell(TopExp_Explorer(sewing.SewedShape(), TopAbs_SHELL).Current()));
    return solid.Shape();
}

// The tags (exploration order) of shape's curved faces.
std::set<int> curvedTags(const TopoDS_Shape& shape) {
    std::set<int> tags;
    int tag = 0;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
        ++tag;
        if (BRepAdaptor_Surface(TopoDS::Face(it.Current())).GetType() != GeomAbs_Plane)
            tags.insert(tag);
    }
    return tags;
}

// Places on a grid of 9 x 9 over the box of a face's edge uses in its parameters (the curved
// faces here fill their box).
std::vector<lattix::facetor::Vec2> gridOver(const lattix_cad_face_t& face) {
    double low[2] = {1e300, 1e300}, high[2] = {-1e300, -1e300};
    for (const auto& e : face.edges) {
        for (const double t : {e->tmin, 0.5 * (e->tmin + e->tmax), e->tmax}) {
            lattix::facetor::Vec2 uv{};
            EXPECT_TRUE(lattix::facetor::evalPCurve(e.get(), t, &uv));
            for (int d = 0; d < 2; ++d) {
                low[d] = std::min(low[d], uv[d]);
                high[d] = std::max(high[d], uv[d]);
            }
        }
    }
    std::vector<lattix::facetor::Vec2> grid;
    for (int i = 1; i < 10; ++i) {
        for (int j = 1; j < 10; ++j) {
            grid.push_back(
                {low[0] + (high[0] - low[0]) * i / 10, low[1] + (high[1] - low[1]) * j / 10});
        }
    }
    return grid;
}

struct TurnCase {
    const char* name;
    TopoDS_Shape shape;
    double r;
    bool fillet;
};

// A fillet between two planes and the pieces of rods, bars and a funnel, all narrower than the
// size.
std::vector<TurnCase> turnCases() {
    return {
        {"fillet between two planes", filletedBar(0.2), 0.2, true},
        {"rod of two half cylinders", roundBar(0.2, 2, 2.0 * M_PI), 0.2, false},
        {"rod of four quarter cylinders", roundBar(0.2, 4, 2.0 * M_PI), 0.2, false},
        {"half-round bar of two quarter cylinders", roundBar(0.2, 2, M_PI), 0.2, false},
        {"funnel of four quarter cones", funnel(4, 2.0 * M_PI), 0.0, false},
        {"half funnel, one cone", funnel(1, M_PI), 0.0, false},
    };
}

// Where a narrow face is curved (the size below the global one), a fillet or blend (it turns
// by a quarter turn in all, between two planes) asks for a quarter of its circle, one triangle
// across it; a face that turns further, itself (half cylinders) or with the curved faces it
// continues smoothly into (quarters of a tube or a half-round bar: each alone turns by a
// quarter; quarters of a funnel, whose normals all lie within a quarter turn; half a funnel,
// whose end arcs turn by a half), for its radius: a
// quarter turn there would leave the tube square, and span a half tube with its diameter. Sizes
// times curvature over a grid on each curved face: their most where the size is below the global
// one.
TEST_F(FacetorFeatures, OnlyNarrowFilletsAskForAQuarterTurnAcross) {
    for (const TurnCase& c : turnCases()) {
        SCOPED_TRACE(c.name);
        const std::set<int> curved = curvedTags(c.shape);
        ASSERT_FALSE(curved.empty());
        OccCad cad(context_, c.shape);
        lattix::facetor::FacetorParameters parameters;
        parameters.globalSize = 1.0;
        parameters.globalSizeRelative = false;
        const lattix::facetor::SizeField sizes(parameters, *cad.cad(), 10.0, {});
        for (const auto& face : cad.cad()->faces) {
            if (curved.count(face->tag) == 0) continue;
            double most = 0.0;
            for (const lattix::facetor::Vec2& uv : gridOver(*face)) {
                lattix::facetor::Vec3 xyz{};
                double k = 0.0;
                ASSERT_TRUE(lattix::facetor::evalPoint(face.get(), uv, &xyz));
                ASSERT_TRUE(lattix::facetor::evalCurvature(face.get(), uv, &k));
                const double h = sizes.onFace(face.get(), uv, xyz);
                if (h < 0.999) most = std::max(most, h * k);
            }
            EXPECT_NEAR(most, c.fillet ? 0.5 * M_PI : 1.0, 0.01) << "face " << face->tag;
        }
    }
}

// Meshed, the fillet takes one triangle across: held to its radius it took 202 triangles, two
// across and 50 along, three times the rest of the bar's density; its triangles keep their
// angles. The rods stay closed (their halves share no diameter). Sides across the bend are
// measured in the profile's plane.
TEST_F(FacetorFeatures, NarrowFilletTakesOneTriangleAcrossAndRodsStayClosed) {
    for (const TurnCase& c : turnCases()) {
        SCOPED_TRACE(c.name);
        const std::set<int> curved = curvedTags(c.shape);
        TriangleMesh m;
        ASSERT_EQ(mesh(c.shape, 1.0, &m), 0);
        EXPECT_EQ(m.closedProblem(), "");
        if (!c.fillet) continue;
        double across = 0.0;
        long count = 0;
        for (size_t t = 0; t < m.triangles.size(); ++t) {
            if (curved.count(m.triangleTags[t]) == 0) continue;
            ++count;
            for (int i = 0; i < 3; ++i) {
                const auto& a = m.points[m.triangles[t][i]];
                const auto& b = m.points[m.triangles[t][(i + 1) % 3]];
                across = std::max(across, std::hypot(a[0] - b[0], a[1] - b[1]));
            }
        }
        EXPECT_GT(across, 1.3 * c.r);  // the chord of a quarter turn is 1.41 r
        EXPECT_LE(count, 150);
        const std::vector<double> angles = m.minAngles();
        EXPECT_GE(*std::min_element(angles.begin(), angles.end()), 25.0);
    }
}

}  // namespace
}  // namespace lattix_test
