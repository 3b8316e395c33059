// Sizes of the CAD-surface mesher: size maps on CAD entities, the size-map creator with its
// gradation, and curvature-driven sizes.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_Hyperbola.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <cmath>
#include <vector>

#include "FacetorOcc.h"
#include "SurfaceFixtures.h"
#include "facetor/CadData.h"
#include "facetor/Sizing.h"

namespace lattix_test {
namespace {

class FacetorSizing : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = lattix_context_new();
        lattix_context_set_message_callback(context_, MessageLog::callback, &log_);
    }
    void TearDown() override { lattix_context_delete(context_); }

    lattix_context_t* context_ = nullptr;
    MessageLog log_;
};

// Sides of the triangles of face tag, with the distance of their middles from p.
std::vector<std::pair<double, double>> sidesAround(const TriangleMesh& m,
                                                   const std::array<double, 3>& p, int tag = 0) {
    std::vector<std::pair<double, double>> out;
    for (size_t t = 0; t < m.triangles.size(); ++t) {
        if (tag != 0 && m.triangleTags[t] != tag) continue;
        for (int i = 0; i < 3; ++i) {
            const auto& a = m.points[m.triangles[t][i]];
            const auto& b = m.points[m.triangles[t][(i + 1) % 3]];
            double mid[3] = {(a[0] + b[0]) / 2 - p[0], (a[1] + b[1]) / 2 - p[1],
                             (a[2] + b[2]) / 2 - p[2]};
            out.emplace_back(std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]),
                             std::hypot(mid[0], mid[1], mid[2]));
        }
    }
    return out;
}

TEST_F(FacetorSizing, PointConstraintRefinesAroundThePointWithTheGradation) {
    OccCad cad(context_, BRepPrimAPI_MakeBox(20.0, 20.0, 20.0).Shape());
    double low[3] = {0, 0, 0}, high[3] = {20, 20, 20};
    lattix_sizemap_creator_t* creator = lattix_sizemap_creator_new(context_, 1, low, high);
    ASSERT_NE(creator, nullptr);
    const double h = 3.0, g = 1.2, s = 0.3;
    const std::array<double, 3> p = {10.0, 10.0, 0.0};  // middle of the bottom face
    EXPECT_EQ(lattix_sizemap_creator_add_constraint_default(creator, h), 0);
    EXPECT_EQ(lattix_sizemap_creator_add_constraint_default_gradation(creator, g), 0);
    EXPECT_EQ(lattix_sizemap_creator_add_constraint_on_point(creator, p.data(), s), 0);
    lattix_sizemap_t* map = lattix_sizemap_creator_generate_sizemap(creator);
    lattix_sizemap_creator_delete(creator);
    ASSERT_NE(map, nullptr);
    TriangleMesh m;
    ASSERT_EQ(
        meshCad(context_, cad.cad(),
                {{"global_physical_size", "3.000000"}, {"physical_size_mode", "local"}}, &m, {map}),
        0);
    lattix_sizemap_delete(map);
    EXPECT_EQ(m.closedProblem(), "");
    int near = 0;
    for (const auto& [length, d] : sidesAround(m, p)) {
        double wanted = std::min(h, s + (g - 1.0) * d);
        EXPECT_LE(length, 1.6 * wanted + 0.05) << "side at distance " << d;
        if (d < 1.0) ++near;
    }
    EXPECT_GE(near, 20);
}

struct MapCase {
    const char* name;
    int type;
    double expectedLongest;  // longest side on face 1 (at most)
};

int vertexSizes(int id, double* size, void*) {
    *size = id == 1 ? 0.4 : 3.0;
    return 0;
}
int edgeSizes(int id, double, double* size, void*) {
    *size = id == 1 ? 0.5 : 3.0;
    return 0;
}
int faceSizes(int id, const double*, double* size, void*) {
    *size = id == 1 ? 0.8 : 3.0;
    return 0;
}
int faceGeometry(int id, double* angle, double* chordal, double* minSize, double* maxSize, void*) {
    *angle = 8.0;
    *chordal = 0.0;
    *minSize = 0.0;
    *maxSize = id == 1 ? 0.8 : 0.0;
    return 0;
}

class FacetorSizeMaps : public FacetorSizing, public ::testing::WithParamInterface<MapCase> {};

TEST_P(FacetorSizeMaps, LowerTheSizesOfTheirEntities) {
    OccCad cad(context_, BRepPrimAPI_MakeBox(10.0, 10.0, 10.0).Shape());
    const MapCase& c = GetParam();
    // Size maps keep their callbacks under the generic type; each type has its own.
    auto generic = [](auto function) {
        return reinterpret_cast<lattix_sizemap_value_callback_t>(
            reinterpret_cast<void (*)()>(function));
    };
    lattix_sizemap_value_callback_t cb = c.type == 1   ? generic(vertexSizes)
                                         : c.type == 2 ? generic(edgeSizes)
                                         : c.type == 3 ? generic(faceSizes)
                                                       : generic(faceGeometry);
    lattix_sizemap_t* map = lattix_sizemap_new(cad.cad(), c.type, cb, nullptr);
    ASSERT_NE(map, nullptr);
    TriangleMesh m;
    ASSERT_EQ(meshCad(context_, cad.cad(),
                      {{"global_physical_size", "3.000000"},
                       {"physical_size_mode", "local"},
                       {"geometric_size_mode", c.type == 5 ? "local" : "none"}},
                      &m, {map}),
              0);
    lattix_sizemap_delete(map);
    EXPECT_EQ(m.closedProblem(), "");
    auto lengths = m.sideLengths(c.type == 1 ? 0 : 1);
    ASSERT_FALSE(lengths.empty());
    if (c.type == 1) {
        // Small sides at vertex 1, the global size far away.
        EXPECT_LT(*std::min_element(lengths.begin(), lengths.end()), 0.7);
        EXPECT_GT(*std::max_element(lengths.begin(), lengths.end()), 2.0);
    } else if (c.type == 2) {
        for (size_t e = 0; e < m.edges.size(); ++e) {
            if (m.edgeTags[e] != 1) continue;
            const auto& a = m.points[m.edges[e][0]];
            const auto& b = m.points[m.edges[e][1]];
            EXPECT_LE(std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]), c.expectedLongest);
        }
    } else {
        EXPECT_LE(*std::max_element(lengths.begin(), lengths.end()), c.expectedLongest);
    }
    auto others = m.sideLengths(2);
    EXPECT_GT(*std::max_element(others.begin(), others.end()), 2.0);
}

INSTANTIATE_TEST_SUITE_P(Types, FacetorSizeMaps,
                         ::testing::Values(MapCase{"vertex", 1, 0.0}, MapCase{"edge", 2, 0.55},
                                           MapCase{"face", 3, 1.25},
                                           MapCase{"face_geometry", 5, 1.25}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FacetorSizing, SizeMapsAndCreatorsRefuseWhatTheyCannotServe) {
    OccCad cad(context_, BRepPrimAPI_MakeBox(10.0, 10.0, 10.0).Shape());
    lattix_facetor_session_t* session = lattix_facetor_session_new(context_);
    auto generic = reinterpret_cast<lattix_sizemap_value_callback_t>(
        reinterpret_cast<void (*)()>(faceGeometry));
    lattix_sizemap_t* onSession = lattix_sizemap_new(session, 5, generic, nullptr);
    EXPECT_NE(onSession, nullptr);
    EXPECT_EQ(lattix_facetor_set_sizemap(session, onSession), 0);
    EXPECT_EQ(lattix_sizemap_new(cad.cad(), 4, generic, nullptr), nullptr);
    EXPECT_EQ(lattix_sizemap_new(cad.cad(), 3, nullptr, nullptr), nullptr);
    EXPECT_EQ(lattix_facetor_data_set_sizemap(session, nullptr), -1);
    double corner[3] = {0, 0, 0};
    EXPECT_EQ(lattix_sizemap_creator_new(context_, 2, corner, corner), nullptr);
    EXPECT_EQ(lattix_sizemap_creator_new(nullptr, 1, corner, corner), nullptr);
    lattix_sizemap_creator_t* creator = lattix_sizemap_creator_new(context_, 1, corner, corner);
    EXPECT_EQ(lattix_sizemap_creator_generate_sizemap(creator), nullptr) << "no default size";
    EXPECT_EQ(lattix_sizemap_creator_add_constraint_default(creator, -1.0), -1);
    EXPECT_EQ(lattix_sizemap_creator_add_constraint_default_gradation(creator, 0.9), -1);
    EXPECT_EQ(lattix_sizemap_creator_add_constraint_on_sphere(creator, corner, 1.0, 0.0), -1);
    EXPECT_EQ(lattix_sizemap_creator_add_constraint_on_point(creator, nullptr, 1.0), -1);
    lattix_sizemap_creator_delete(creator);
    lattix_sizemap_delete(onSession);
    lattix_facetor_session_delete(session);
}

TEST_F(FacetorSizing, OlderFaceSizeCallbackLowersTheFaceSize) {
    OccCad cad(context_, BRepPrimAPI_MakeBox(10.0, 10.0, 10.0).Shape());
    lattix_facetor_session_t* session = lattix_facetor_session_new(context_);
    lattix_facetor_data_set_cad(session, cad.cad());
    lattix_facetor_set_param(session, "hphy_flag", "2");
    lattix_facetor_set_param(session, "hphydef", "3.000000");
    ASSERT_EQ(lattix_facetor_data_set_sizemap_iso_cad_face(session, faceSizes, nullptr), 0);
    ASSERT_EQ(lattix_facetor_compute_mesh(session), 0);
    lattix_mesh_t* mesh = nullptr;
    ASSERT_EQ(lattix_facetor_data_get_mesh(session, &mesh), 0);
    TriangleMesh m = TriangleMesh::read(mesh);
    lattix_facetor_data_regain_mesh(session, mesh);
    lattix_facetor_session_delete(session);
    auto face1 = m.sideLengths(1);
    auto face2 = m.sideLengths(2);
    EXPECT_LE(*std::max_element(face1.begin(), face1.end()), 1.25);
    EXPECT_GT(*std::max_element(face2.begin(), face2.end()), 2.0);
}

// Largest distance from a triangle's centroid to the cylinder of radius r around the z axis,
// over the triangles of the lateral face (face 1).
double chordalDeviation(const TriangleMesh& m, double r) {
    double worst = 0.0;
    for (size_t k = 0; k < m.triangles.size(); ++k) {
        if (m.triangleTags[k] != 1) continue;
        const auto& t = m.triangles[k];
        const auto& a = m.points[t[0]];
        const auto& b = m.points[t[1]];
        const auto& c = m.points[t[2]];
        auto radial = [](double x, double y) { return std::hypot(x, y); };
        bool lateral = std::fabs(radial(a[0], a[1]) - r) < 1e-9 &&
                       std::fabs(radial(b[0], b[1]) - r) < 1e-9 &&
                       std::fabs(radial(c[0], c[1]) - r) < 1e-9;
        if (!lateral) continue;
        worst = std::max(worst, r - radial((a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3));
    }
    return worst;
}

TEST_F(FacetorSizing, GeometricModeKeepsTheChordalDeviationWithinItsBound) {
    const double r = 1.0;
    OccCad cad(context_, BRepPrimAPI_MakeCylinder(r, 10.0).Shape());
    TriangleMesh coarse, fine;
    ASSERT_EQ(meshCad(context_, cad.cad(), {{"global_physical_size", "4.000000"}}, &coarse), 0);
    ASSERT_EQ(meshCad(context_, cad.cad(),
                      {{"global_physical_size", "4.000000"},
                       {"geometric_size_mode", "global"},
                       {"chordal_error", "0.01"}},
                      &fine),
              0);
    EXPECT_EQ(fine.closedProblem(), "");
    EXPECT_GT(chordalDeviation(coarse, r), 0.05 * r);
    EXPECT_LE(chordalDeviation(fine, r), 0.01 * r);
}

// A 10 mm cube with one edge rounded by a fillet of radius r, far below the smallest size the
// parts are meshed at below: the bend limit holds the fillet's sides to its radius, and the
// plane faces beside it must grow from there, not jump to their own sizes at once.
TopoDS_Shape filletedCube(double r) {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(10.0, 10.0, 10.0).Shape();
    BRepFilletAPI_MakeFillet fillet(box);
    fillet.Add(r, TopoDS::Edge(TopExp_Explorer(box, TopAbs_EDGE).Current()));
    return fillet.Shape();
}

TEST_F(FacetorSizing, FacesBesideASmallFilletGrowFromItsSides) {
    OccCad cad(context_, filletedCube(0.15));
    TriangleMesh m;
    ASSERT_EQ(meshCad(context_, cad.cad(),
                      {{"global_physical_size", "2.000000"},
                       {"size_min", "0.5"},
                       {"geometric_size_mode", "global"},
                       {"gradation", "1.2"}},
                      &m),
              0);
    EXPECT_EQ(m.closedProblem(), "");
    const std::vector<double> angles = m.minAngles();
    // Needles of a few degrees along the fillet's edges when the plane faces took the
    // smallest size right at them.
    EXPECT_GE(*std::min_element(angles.begin(), angles.end()), 20.0);
}

// A bilinear patch whose sides leave the corner (1, 0) within 1e-4 radians of one another:
// a spline folded into a point there, as some exporters leave one. Its curvature computed
// at that corner is rounding noise (up to 1e9 per mm), and the bend limit, taken at face
// value, had the edges beside it cut into segments of 1e-9 mm by the hundred thousand.
TopoDS_Shape foldedPatch() {
    TColgp_Array2OfPnt poles(1, 2, 1, 2);
    poles(1, 1) = gp_Pnt(0.0, 0.0, 0.0);
    poles(2, 1) = gp_Pnt(10.0, 0.0, 0.0);
    poles(1, 2) = gp_Pnt(0.0, 10.0, 5.0);
    poles(2, 2) = gp_Pnt(20.0, 0.0, 0.001);
    return BRepBuilderAPI_MakeFace(new Geom_BezierSurface(poles), 1e-7).Shape();
}

TEST_F(FacetorSizing, AFoldedSplineCornerAsksForNoEdgesFarBelowTheSizes) {
    OccCad cad(context_, foldedPatch());
    TriangleMesh m;
    ASSERT_LE(meshCad(context_, cad.cad(),
                      {{"global_physical_size", "2.000000"},
                       {"size_min", "0.5"},
                       {"geometric_size_mode", "global"}},
                      &m),
              1);
    // About 60 triangles at the sizes; the collapse made thousands.
    EXPECT_GT(m.triangles.size(), 20u);
    EXPECT_LT(m.triangles.size(), 400u);
    const std::vector<double> sides = m.sideLengths();
    EXPECT_GE(*std::min_element(sides.begin(), sides.end()), 0.01);
}

// A surface with the same derivatives everywhere (the place is the plane of su and sv).
struct Derivatives {
    std::array<double, 3> su, sv, suu;
};
int constantDerivatives(const double uv[2], double xyz[3], double du[3], double dv[3], double* duu,
                        double* duv, double* dvv, void* data) {
    const auto& d = *static_cast<const Derivatives*>(data);
    for (int i = 0; i < 3; ++i) {
        xyz[i] = uv[0] * d.su[i] + uv[1] * d.sv[i];
        if (du != nullptr) du[i] = d.su[i];
        if (dv != nullptr) dv[i] = d.sv[i];
        if (duu != nullptr) duu[i] = d.suu[i];
        if (duv != nullptr) duv[i] = 0.0;
        if (dvv != nullptr) dvv[i] = 0.0;
    }
    return 0;
}

// What the size field asks at 2 mm (smallest 0.5, geometric criteria on) where the surface's
// curvature is noise or tighter than any mesh can follow: at the corner of a spline folded
// into a point (derivatives 1e-4 radians apart; the curvature computed there is 1e8 per mm),
// nothing; on a bend of radius 1 nm, a fiftieth of the least feature size.
TEST_F(FacetorSizing, NoCurvatureAsksForLessThanAFiftiethOfTheLeastSize) {
    struct Case {
        const char* name;
        Derivatives surface;
        double curvature;  // what the size field reads
        double size;
    };
    const Case cases[] = {
        {"folded corner", {{1, 0, 0}, {1, 0, 1e-4}, {0, 1, 0}}, 0.0, 2.0},
        {"nanometre bend", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1e6}}, 1e6, 0.01},
    };
    lattix::facetor::FacetorParameters parameters;
    parameters.globalSize = 2.0;
    parameters.globalSizeRelative = false;
    parameters.sizeMin = 0.5;
    parameters.geometricMode = lattix::facetor::SizeMode::Global;
    lattix_cad_t cad;
    const lattix::facetor::SizeField sizes(parameters, cad, 20.0, {});
    for (const Case& c : cases) {
        lattix_cad_face_t face;
        face.surface = constantDerivatives;
        face.surfaceData = const_cast<Derivatives*>(&c.surface);
        const lattix::facetor::Vec2 uv{0.5, 0.5};
        lattix::facetor::Vec3 xyz{};
        ASSERT_TRUE(lattix::facetor::evalPoint(&face, uv, &xyz)) << c.name;
        double k = -1.0;
        ASSERT_TRUE(lattix::facetor::evalCurvature(&face, uv, &k)) << c.name;
        EXPECT_NEAR(k, c.curvature, 1e-9 * c.curvature) << c.name;
        EXPECT_DOUBLE_EQ(sizes.onFace(&face, uv, xyz), c.size) << c.name;
        EXPECT_DOUBLE_EQ(sizes.onEdge(1, xyz, k), c.size) << c.name;
    }
}

// One branch of a hyperbola of semi-axes 1 and b (a tip of radius b^2 at (1, 0), flanks leaving
// it at an angle of 2 atan b) out to x = cosh 3, drawn 5 mm along z: with b small, a fold whose
// flanks lie almost on one another, bent tightly only across a strip about as wide as the tip's
// radius.
TopoDS_Shape foldedSheet(double b) {
    Handle(Geom_Hyperbola) branch =
        new Geom_Hyperbola(gp_Ax2(gp::Origin(), gp::DZ(), gp::DX()), 1.0, b);
    Handle(Geom_SurfaceOfLinearExtrusion) sheet =
        new Geom_SurfaceOfLinearExtrusion(branch, gp::DZ());
    return BRepBuilderAPI_MakeFace(sheet, -3.0, 3.0, 0.0, 5.0, 1e-7).Shape();
}

// What a fold's tip asks for at 2 mm (smallest 0.5): a tip of radius 1, whose bend spans more
// than the smallest size, asks for that size; tips of radius 0.04 and 0.0009, far narrower than
// it, ask for nothing (the thread of a bottle folds its flanks so, and the bend limit took the
// tip's radius: a face took thousands of needles along the fold and reached its work bound).
TEST_F(FacetorSizing, ABendNarrowerThanTheSizeItAsksForDrivesNoSize) {
    struct Case {
        double b;
        double size;  // at the tip
    };
    const Case cases[] = {{1.0, 0.5}, {0.2, 2.0}, {0.03, 2.0}};
    lattix::facetor::FacetorParameters parameters;
    parameters.globalSize = 2.0;
    parameters.globalSizeRelative = false;
    parameters.sizeMin = 0.5;
    parameters.geometricMode = lattix::facetor::SizeMode::Global;
    for (const Case& c : cases) {
        OccCad cad(context_, foldedSheet(c.b));
        ASSERT_EQ(cad.faceCount(), 1);
        const lattix::facetor::SizeField sizes(parameters, *cad.cad(), 20.0, {});
        const lattix::facetor::Vec2 tip{0.0, 2.5};
        lattix::facetor::Vec3 xyz{};
        ASSERT_TRUE(lattix::facetor::evalPoint(cad.face(1), tip, &xyz)) << c.b;
        double k = 0.0;
        ASSERT_TRUE(lattix::facetor::evalCurvature(cad.face(1), tip, &k)) << c.b;
        EXPECT_NEAR(1.0 / k, c.b * c.b, 1e-9) << c.b;
        EXPECT_NEAR(sizes.onFace(cad.face(1), tip, xyz), c.size, 1e-9) << c.b;
    }
    // Meshed whole, the narrow fold takes sides near the sizes (about 200 triangles); at the
    // tip's radius its refinement reached the work bound and the face was left out.
    OccCad cad(context_, foldedSheet(0.03));
    TriangleMesh m;
    ASSERT_EQ(meshCad(context_, cad.cad(),
                      {{"global_physical_size", "2.000000"},
                       {"size_min", "0.5"},
                       {"geometric_size_mode", "global"}},
                      &m),
              0);
    EXPECT_GT(m.triangles.size(), 50u);
    EXPECT_LT(m.triangles.size(), 1000u);
    const std::vector<double> sides = m.sideLengths();
    EXPECT_GE(*std::min_element(sides.begin(), sides.end()), 0.1);
}

}  // namespace
}  // namespace lattix_test
