// The CAD-surface mesher over Open CASCADE solids and faces: closed conformal meshes, the
// right orientation, sizes and shapes.
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <gp_Ax2.hxx>
#include <map>
#include <set>
#include <string>

#include "FacetorOcc.h"
#include "SurfaceFixtures.h"
#include "facetor/CadData.h"

namespace lattix_test {
namespace {

class FacetorMesh : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = lattix_context_new();
        lattix_context_set_message_callback(context_, MessageLog::callback, &log_);
    }
    void TearDown() override { lattix_context_delete(context_); }

    // Meshes shape at global size h and returns the status.
    int mesh(const TopoDS_Shape& shape, double h, TriangleMesh* out,
             std::vector<std::pair<std::string, std::string>> extra = {}) {
        OccCad cad(context_, shape);
        std::vector<std::pair<std::string, std::string>> parameters = {
            {"global_physical_size", std::to_string(h)}, {"physical_size_mode", "global"}};
        parameters.insert(parameters.end(), extra.begin(), extra.end());
        return meshCad(context_, cad.cad(), parameters, out);
    }

    // Meshes cad with the given edge discretisations at global size h.
    TriangleMesh meshWithDcad(OccCad& cad, lattix_dcad_t* dcad, double h) {
        lattix_facetor_session_t* session = lattix_facetor_session_new(context_);
        TriangleMesh m;
        EXPECT_EQ(lattix_facetor_data_set_cad(session, cad.cad()), 0);
        EXPECT_EQ(lattix_facetor_data_set_dcad(session, dcad), 0);
        lattix_facetor_set_param(session, "global_physical_size", std::to_string(h).c_str());
        lattix_facetor_set_param(session, "physical_size_mode", "global");
        lattix_mesh_t* mesh = nullptr;
        if (lattix_facetor_compute_mesh(session) == 0 &&
            lattix_facetor_data_get_mesh(session, &mesh) == 0) {
            m = TriangleMesh::read(mesh);
            lattix_facetor_data_regain_mesh(session, mesh);
        } else {
            ADD_FAILURE() << "the facetor session failed";
        }
        lattix_facetor_session_delete(session);
        return m;
    }

    lattix_context_t* context_ = nullptr;
    MessageLog log_;
};

// Fixes edge e's discretisation to its points at the curve parameters ts, with the given
// property bits.
template <class Edge>
void fixEdgeAt(lattix_dcad_t* dcad, Edge& e, std::initializer_list<double> ts, int property = 1) {
    lattix_dcad_edge_discretization_t* d = nullptr;
    ASSERT_EQ(lattix_dcad_get_edge_discretization(dcad, &e, &d), 0);
    ASSERT_EQ(lattix_dcad_edge_discretization_set_vertex_count(d, static_cast<int>(ts.size())), 0);
    int i = 1;
    for (double t : ts) {
        std::array<double, 3> p{};
        e.curve3d(t, p.data(), e.curve3dData);
        ASSERT_EQ(
            lattix_dcad_edge_discretization_set_vertex_coordinates(d, i++, t, nullptr, p.data()),
            0);
    }
    lattix_dcad_edge_discretization_set_property(d, property);
}

// Each distinct edge of cad: discretised by divide(e) where special(e), else fixed at its two
// ends alone. Returns the number of distinct edges.
template <class Special, class Divide>
size_t fixEdges(OccCad& cad, lattix_dcad_t* dcad, Special&& special, Divide&& divide) {
    std::set<int> given;
    for (int f = 1; f <= cad.faceCount(); ++f) {
        for (const auto& e : cad.face(f)->edges) {
            if (!given.insert(e->id).second) continue;
            if (special(*e))
                divide(*e);
            else
                fixEdgeAt(dcad, *e, {e->tmin, e->tmax});
        }
    }
    return given.size();
}

// Expects m closed, of the given volume, and no angle below least (degrees).
void expectClosedWithAngles(const TriangleMesh& m, double volume, double least) {
    EXPECT_EQ(m.closedProblem(), "");
    EXPECT_NEAR(m.volume(), volume, 1e-6);
    const std::vector<double> angles = m.minAngles();
    ASSERT_FALSE(angles.empty());
    EXPECT_GE(*std::min_element(angles.begin(), angles.end()), least);
}

TopoDS_Shape plateWithHole() {
    TopoDS_Shape plate = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 40.0, 30.0, 5.0).Shape();
    TopoDS_Shape hole =
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20, 15, -1), gp_Dir(0, 0, 1)), 6.0, 7.0).Shape();
    return BRepAlgoAPI_Cut(plate, hole).Shape();
}

// A B-spline patch trimmed to a parameter rectangle with a round hole cut through it.
TopoDS_Shape trimmedBSplineFace() {
    TColgp_Array2OfPnt poles(1, 4, 1, 4);
    for (int i = 1; i <= 4; ++i) {
        for (int j = 1; j <= 4; ++j) {
            poles(i, j) = gp_Pnt(10.0 * i, 10.0 * j, 3.0 * std::sin(i + 0.7 * j));
        }
    }
    TColStd_Array1OfReal knots(1, 2);
    knots(1) = 0.0;
    knots(2) = 1.0;
    TColStd_Array1OfInteger mults(1, 2);
    mults(1) = 4;
    mults(2) = 4;
    Handle(Geom_BSplineSurface) surface =
        new Geom_BSplineSurface(poles, knots, knots, mults, mults, 3, 3);
    TopoDS_Shape face = BRepBuilderAPI_MakeFace(surface, 0.1, 0.9, 0.05, 0.95, 1e-7).Shape();
    TopoDS_Shape hole =
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(25, 25, -20), gp_Dir(0, 0, 1)), 5.0, 40.0).Shape();
    return BRepAlgoAPI_Cut(face, hole).Shape();
}

struct SolidCase {
    const char* name;
    std::function<TopoDS_Shape()> make;
    double size;
    double volume;  // exact volume of the solid
    bool convex;    // normals can be checked against the centre
    std::array<double, 3> centre;
};

class FacetorSolids : public FacetorMesh, public ::testing::WithParamInterface<SolidCase> {};

TEST_P(FacetorSolids, MeshesToAClosedOutwardConformalSurface) {
    const SolidCase& c = GetParam();
    TriangleMesh m;
    ASSERT_EQ(mesh(c.make(), c.size, &m), 0) << c.name;
    EXPECT_EQ(m.closedProblem(), "") << c.name;
    EXPECT_NEAR(m.volume(), c.volume, 0.03 * c.volume) << c.name;
    EXPECT_FALSE(log_.has(3008001));
    if (c.convex) {
        for (size_t t = 0; t < m.triangles.size(); ++t) {
            auto n = m.normal(t);
            const auto& p = m.points[m.triangles[t][0]];
            double out = n[0] * (p[0] - c.centre[0]) + n[1] * (p[1] - c.centre[1]) +
                         n[2] * (p[2] - c.centre[2]);
            ASSERT_GT(out, 0.0) << c.name << " triangle " << t << " turns inwards";
        }
    }
    // Each mesh edge along a CAD edge is a side of two triangles of two faces (seams: one).
    std::map<std::pair<int, int>, std::set<int>> sideFaces;
    for (size_t t = 0; t < m.triangles.size(); ++t) {
        for (int i = 0; i < 3; ++i) {
            int a = m.triangles[t][i], b = m.triangles[t][(i + 1) % 3];
            sideFaces[{std::min(a, b), std::max(a, b)}].insert(m.triangleTags[t]);
        }
    }
    ASSERT_FALSE(m.edges.empty());
    for (const auto& e : m.edges) {
        auto found = sideFaces.find({std::min(e[0], e[1]), std::max(e[0], e[1])});
        ASSERT_NE(found, sideFaces.end()) << c.name << ": a CAD edge segment is no side";
    }
}

const double kPi = M_PI;

INSTANTIATE_TEST_SUITE_P(
    Shapes, FacetorSolids,
    ::testing::Values(
        SolidCase{"box",
                  [] { return BRepPrimAPI_MakeBox(10.0, 20.0, 30.0).Shape(); },
                  2.0,
                  6000.0,
                  true,
                  {5, 10, 15}},
        SolidCase{"cylinder",
                  [] { return BRepPrimAPI_MakeCylinder(5.0, 12.0).Shape(); },
                  1.0,
                  kPi * 25 * 12,
                  true,
                  {0, 0, 6}},
        SolidCase{"sphere",
                  [] { return BRepPrimAPI_MakeSphere(8.0).Shape(); },
                  1.0,
                  4.0 / 3.0 * kPi * 512,
                  true,
                  {0, 0, 0}},
        SolidCase{"torus",
                  [] { return BRepPrimAPI_MakeTorus(10.0, 3.0).Shape(); },
                  1.0,
                  2 * kPi* kPi * 10 * 9,
                  false,
                  {0, 0, 0}},
        SolidCase{
            "plate with hole", plateWithHole, 2.0, 40 * 30 * 5 - kPi * 36 * 5, false, {0, 0, 0}}),
    [](const auto& info) {
        std::string n = info.param.name;
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

struct PeriodCase {
    const char* name;
    bool seamOnly;  // else every use of the lateral face moves
    double periods;
};

class FacetorPeriods : public FacetorMesh, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(FacetorPeriods, PCurvesInAnotherPeriodAreMovedIntoTheFaceRange) {
    const PeriodCase& c = GetParam();
    OccCad cad(context_, BRepPrimAPI_MakeCylinder(5.0, 12.0).Shape());
    // The lateral face is the periodic one; its seam is the edge it uses twice.
    lattix_cad_face_t* lateral = nullptr;
    for (int f = 1; f <= cad.faceCount(); ++f) {
        if (cad.face(f)->periodic[0]) lateral = cad.face(f);
    }
    ASSERT_NE(lateral, nullptr);
    std::map<int, int> usesOnLateral;
    for (const auto& e : lateral->edges) ++usesOnLateral[e->id];
    int moved = 0;
    for (const auto& e : lateral->edges) {
        if (c.seamOnly && usesOnLateral[e->id] != 2) continue;
        cad.shiftPCurve(e.get(), c.periods * lateral->period[0], 0.0);
        ++moved;
    }
    ASSERT_GE(moved, 2);
    const double middle[2] = {
        0.5 * (lateral->uRange[0] + lateral->uRange[1]) + c.periods * lateral->period[0], 6.0};
    lattix_cad_point_set_tag(lattix_cad_point_new(lateral, 100, middle), 77);
    TriangleMesh m;
    ASSERT_EQ(meshCad(context_, cad.cad(), {{"global_physical_size", "1.0"}}, &m), 0) << c.name;
    EXPECT_EQ(m.closedProblem(), "") << c.name;
    EXPECT_NEAR(m.volume(), kPi * 25 * 12, 0.03 * kPi * 25 * 12) << c.name;
    EXPECT_EQ(std::count(m.vertexTags.begin(), m.vertexTags.end(), 77), 1) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Shifts, FacetorPeriods,
                         ::testing::Values(PeriodCase{"seam_up", true, 1.0},
                                           PeriodCase{"seam_down_twice", true, -2.0},
                                           PeriodCase{"face_up", false, 1.0},
                                           PeriodCase{"face_down", false, -1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sizes along CAD edges: finer on the edge with the id kept here.
int finerOnOneEdge(int id, double, double* size, void* fineId) {
    *size = id == *static_cast<int*>(fineId) ? 0.25 : 1.0;
    return 0;
}

// Meshes cad at size 1 with edge fine at a quarter of it (see finerOnOneEdge) into *m; the
// compute's status.
int meshFinerOnOneEdge(lattix_context_t* context, OccCad& cad, int fine, TriangleMesh* m) {
    lattix_facetor_session_t* session = lattix_facetor_session_new(context);
    lattix_facetor_data_set_cad(session, cad.cad());
    lattix_facetor_set_param(session, "global_physical_size", "1.0");
    lattix_facetor_set_param(session, "physical_size_mode", "local");
    lattix_facetor_data_set_sizemap_iso_cad_edge(session, finerOnOneEdge, &fine);
    const int status = lattix_facetor_compute_mesh(session);
    lattix_mesh_t* mesh = nullptr;
    if (status == 0 && lattix_facetor_data_get_mesh(session, &mesh) == 0) {
        *m = TriangleMesh::read(mesh);
        lattix_facetor_data_regain_mesh(session, mesh);
    }
    lattix_facetor_session_delete(session);
    return status;
}

struct PoleCase {
    const char* name;
    std::function<TopoDS_Shape()> make;
    std::array<double, 3> inside;  // a point inside the (convex) solid
};

class FacetorPoles : public FacetorMesh, public ::testing::WithParamInterface<PoleCase> {};

TEST_P(FacetorPoles, NeighboursAtDifferentDistancesFromThePoleDoNotFoldIt) {
    // Half solids of revolution: the curved face is bounded by two meridians (edges 2 and 4)
    // that meet at its poles. A finer meridian brings its first vertex nearer each pole than
    // the other's.
    const PoleCase& c = GetParam();
    const TopoDS_Shape shape = c.make();
    for (int fine : {2, 4}) {
        OccCad cad(context_, shape);
        TriangleMesh m;
        ASSERT_EQ(meshFinerOnOneEdge(context_, cad, fine, &m), 0) << c.name << " edge " << fine;
        EXPECT_EQ(m.closedProblem(), "") << c.name << " edge " << fine;
        int inward = 0;
        for (size_t t = 0; t < m.triangles.size(); ++t) {
            auto n = m.normal(t);
            const auto& p = m.points[m.triangles[t][0]];
            double out = 0.0;
            for (int k = 0; k < 3; ++k) out += n[k] * (p[k] - c.inside[k]);
            if (out <= 0.0) ++inward;
        }
        EXPECT_EQ(inward, 0) << c.name << " edge " << fine;
    }
}

INSTANTIATE_TEST_SUITE_P(
    HalfSolids, FacetorPoles,
    ::testing::Values(
        PoleCase{"half_ball", [] { return BRepPrimAPI_MakeSphere(8.0, kPi).Shape(); }, {0, 3, 0}},
        PoleCase{"half_cone",
                 [] { return BRepPrimAPI_MakeCone(5.0, 0.0, 10.0, kPi).Shape(); },
                 {0, 1.5, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

// One edge of a block sized four times finer than the rest: the edges that meet it at its
// corners grade their division from its segments. Divided at the coarse size from the corner
// on, each face's corner triangle had a side of each kind, and the improvement could lift the
// worst no higher than 29 degrees; graded, they keep 35.
TEST_F(FacetorMesh, EdgesGradeFromAFinelyDividedEdgeAtTheirCorners) {
    const TopoDS_Shape block = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 6.0, 4.0, 3.0).Shape();
    OccCad cad(context_, block);
    int fine = -1;
    for (int f = 1; f <= cad.faceCount(); ++f) {
        for (const auto& e : cad.face(f)->edges) {
            double a[3], b[3];
            e->curve3d(e->tmin, a, e->curve3dData);
            e->curve3d(e->tmax, b, e->curve3dData);
            // Along x at y = 0, z = 3.
            if (a[1] == 0.0 && b[1] == 0.0 && a[2] == 3.0 && b[2] == 3.0) fine = e->id;
        }
    }
    ASSERT_GE(fine, 0);
    TriangleMesh m;
    ASSERT_EQ(meshFinerOnOneEdge(context_, cad, fine, &m), 0);
    expectClosedWithAngles(m, 6.0 * 4.0 * 3.0, 33.0);
}

// A side of a box face whose p-curve is moved into the face and along itself crosses the
// neighbouring sides in the parameter space: that face fails with the reason (the crossings
// are no places of its edges), the others mesh, and no triangle takes a stray vertex.
TEST_F(FacetorMesh, AFaceWhoseSidesCrossInItsParameterSpaceFailsWithTheReason) {
    OccCad cad(context_, BRepPrimAPI_MakeBox(10.0, 10.0, 10.0).Shape());
    lattix_cad_face_t* face = cad.face(1);
    ASSERT_EQ(face->edges.size(), 4u);
    auto at = [](const lattix_cad_edge_t* use, double share) {
        double uv[2] = {0.0, 0.0};
        use->pcurve(use->tmin + share * (use->tmax - use->tmin), uv, nullptr, nullptr,
                    use->pcurveData);
        return std::array<double, 2>{uv[0], uv[1]};
    };
    lattix_cad_edge_t* moved = face->edges[0].get();
    const auto start = at(moved, 0.0), end = at(moved, 1.0), middle = at(moved, 0.5);
    const auto across = at(face->edges[2].get(), 0.5);
    // Halfway to the opposite side, and a third of its length on past one neighbour.
    cad.shiftPCurve(moved, 0.5 * (across[0] - middle[0]) + 0.3 * (end[0] - start[0]),
                    0.5 * (across[1] - middle[1]) + 0.3 * (end[1] - start[1]));
    TriangleMesh m;
    ASSERT_EQ(meshCad(context_, cad.cad(), {{"global_physical_size", "2.0"}}, &m), 1);
    const auto reports = log_.withNumber(3008001);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].integers, std::vector<int>{1});
    EXPECT_EQ(reports[0].description,
              "its boundary crosses itself in the parameter space: Face 1 cannot be meshed");
    EXPECT_EQ(std::set<int>(m.triangleTags.begin(), m.triangleTags.end()),
              (std::set<int>{2, 3, 4, 5, 6}));
    // Every vertex lies on the box: none stands in for a crossing somewhere else.
    for (const auto& p : m.points) {
        double outside = 0.0;
        for (double x : p) outside = std::max({outside, -x, x - 10.0});
        double inside = 10.0;
        for (double x : p) inside = std::min({inside, x, 10.0 - x});
        EXPECT_NEAR(outside + inside, 0.0, 1e-9) << p[0] << " " << p[1] << " " << p[2];
    }
}

TEST_F(FacetorMesh, TrimmedBSplineFaceMeshesToAnOpenSurfaceBoundedByItsEdges) {
    TriangleMesh m;
    ASSERT_EQ(mesh(trimmedBSplineFace(), 2.0, &m), 0);
    ASSERT_FALSE(m.triangles.empty());
    std::map<std::pair<int, int>, int> sides;
    for (const auto& t : m.triangles) {
        for (int i = 0; i < 3; ++i) {
            int a = t[i], b = t[(i + 1) % 3];
            ++sides[{std::min(a, b), std::max(a, b)}];
        }
    }
    std::set<std::pair<int, int>> cadSegments;
    for (const auto& e : m.edges) cadSegments.insert({std::min(e[0], e[1]), std::max(e[0], e[1])});
    for (const auto& [side, count] : sides) {
        ASSERT_LE(count, 2);
        if (count == 1) {
            EXPECT_EQ(cadSegments.count(side), 1u) << "open side off the CAD edges";
        }
    }
}

struct SizeCase {
    const char* name;
    std::function<TopoDS_Shape()> make;
    int face;  // the face whose sides are measured
};

class FacetorSizes : public FacetorMesh, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(FacetorSizes, GlobalSizeHoldsForMostEdges) {
    const double h = 1.5;
    TriangleMesh m;
    ASSERT_EQ(mesh(GetParam().make(), h, &m), 0);
    auto lengths = m.sideLengths(GetParam().face);
    EXPECT_GE(shareWithin(lengths, h / std::sqrt(2.0), h * std::sqrt(2.0)), 0.9);
}

INSTANTIATE_TEST_SUITE_P(
    Surfaces, FacetorSizes,
    ::testing::Values(
        SizeCase{"plane", [] { return BRepPrimAPI_MakeBox(20.0, 20.0, 20.0).Shape(); }, 1},
        SizeCase{"cylinder", [] { return BRepPrimAPI_MakeCylinder(6.0, 15.0).Shape(); }, 1},
        SizeCase{"sphere", [] { return BRepPrimAPI_MakeSphere(8.0).Shape(); }, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The sides of face tag as a share of h: those within [1/sqrt 2, sqrt 2], and the count of
// triangles against that of equilateral triangles of side h over the face's area.
struct SizeFit {
    double inRange = 0.0;
    double density = 0.0;
};

SizeFit sizeFit(const TriangleMesh& m, int tag, double h) {
    double area = 0.0;
    size_t count = 0;
    for (size_t t = 0; t < m.triangles.size(); ++t) {
        if (m.triangleTags[t] != tag) continue;
        const auto& a = m.points[static_cast<size_t>(m.triangles[t][0])];
        const auto& b = m.points[static_cast<size_t>(m.triangles[t][1])];
        const auto& c = m.points[static_cast<size_t>(m.triangles[t][2])];
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        area += 0.5 * std::hypot(u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                 u[0] * v[1] - u[1] * v[0]);
        ++count;
    }
    SizeFit fit;
    fit.inRange = shareWithin(m.sideLengths(tag), h / std::sqrt(2.0), h * std::sqrt(2.0));
    fit.density = static_cast<double>(count) / (area / (std::sqrt(3.0) / 4.0 * h * h));
    return fit;
}

// Where nothing asks for less, the faces are as coarse as asked: nearly every side within
// [h / sqrt 2, h * sqrt 2] (refinement alone leaves one in twenty to thirty shorter), and
// hardly more triangles than equilateral ones of side h would take. The wide plane's
// interior grows from settled triangles, which keeps it within a tenth of that count
// (circumcentres alone give about 1.17 times it).
TEST_F(FacetorMesh, PlainFacesAreNoFinerThanAsked) {
    const double h = 1.0;
    const struct {
        const char* name;
        TopoDS_Shape shape;
        int face;
        double mostDensity;
    } cases[] = {{"plane", BRepPrimAPI_MakeBox(20.0, 20.0, 20.0).Shape(), 1, 1.1},
                 {"cylinder", BRepPrimAPI_MakeCylinder(6.0, 15.0).Shape(), 1, 1.2}};
    for (const auto& c : cases) {
        TriangleMesh m;
        ASSERT_EQ(mesh(c.shape, h, &m), 0) << c.name;
        const SizeFit fit = sizeFit(m, c.face, h);
        EXPECT_GE(fit.inRange, 0.97) << c.name;
        EXPECT_LE(fit.density, c.mostDensity) << c.name;
        EXPECT_GE(fit.density, 0.9) << c.name << ": coarser than asked";
    }
}

// The interior grows from settled triangles only where one chart of the parameters holds
// over the whole face: flat faces, and faces whose fundamental form is the same all over (a
// cylinder, which the chart unrolls). There it leaves hardly a side outside [h / sqrt 2,
// h * sqrt 2] and about 1.08 times the equilateral count (circumcentres alone: 0.967 of the
// cylinder's sides in range, 1.17 times the count). Where the form changes (a sphere), a
// chart taken at one place misjudges the next, and the front would leave one side in eight
// short (0.871 in range against 0.929 with circumcentres alone).
TEST_F(FacetorMesh, TheFrontGrowsOnlyWhereOneChartUnrollsTheFace) {
    const double h = 1.0;
    const struct {
        const char* name;
        TopoDS_Shape shape;
        int face;
        double leastInRange;
        double mostDensity;
    } cases[] = {{"plane", BRepPrimAPI_MakeBox(20.0, 20.0, 20.0).Shape(), 1, 0.99, 1.1},
                 {"cylinder", BRepPrimAPI_MakeCylinder(20.0, 15.0).Shape(), 1, 0.98, 1.12},
                 {"sphere", BRepPrimAPI_MakeSphere(8.0).Shape(), 1, 0.9, 1.35}};
    for (const auto& c : cases) {
        TriangleMesh m;
        ASSERT_EQ(mesh(c.shape, h, &m), 0) << c.name;
        const SizeFit fit = sizeFit(m, c.face, h);
        EXPECT_GE(fit.inRange, c.leastInRange) << c.name;
        EXPECT_LE(fit.density, c.mostDensity) << c.name;
    }
}

TEST_F(FacetorMesh, TrianglesAreWellShapedAtModerateSize) {
    std::vector<std::function<TopoDS_Shape()>> shapes = {
        [] { return BRepPrimAPI_MakeBox(10.0, 20.0, 30.0).Shape(); },
        [] { return BRepPrimAPI_MakeCylinder(5.0, 12.0).Shape(); },
        [] { return BRepPrimAPI_MakeSphere(8.0).Shape(); }};
    for (size_t s = 0; s < shapes.size(); ++s) {
        TriangleMesh m;
        ASSERT_EQ(mesh(shapes[s](), 1.0, &m), 0);
        EXPECT_GE(shareWithin(m.minAngles(), 20.0, 180.0), 0.99) << "shape " << s;
    }
}

// FNV-1a over the bytes of the mesh's points and triangles: equal only when every bit is.
std::string fingerprint(const TriangleMesh& m) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t k = 0; k < size; ++k) h = (h ^ bytes[k]) * 1099511628211ull;
    };
    mix(m.points.data(), m.points.size() * sizeof(m.points[0]));
    mix(m.triangles.data(), m.triangles.size() * sizeof(m.triangles[0]));
    char text[40];
    std::snprintf(text, sizeof text, "%zu %016llx", m.triangles.size(),
                  static_cast<unsigned long long>(h));
    return text;
}

// Faster bookkeeping of the refinement must leave the meshes as they were, to the bit: those
// below are what it gave before a triangle's wanted length was kept with its corners (since
// taken again once the wanted lengths grade from short boundary segments). Sizes that vary
// across the faces (the curvature of a B-spline patch, the features of holes) make a length
// kept past a change of its triangle's corners show.
TEST_F(FacetorMesh, TheRefinementIsTheSameToTheBit) {
    const struct {
        const char* name;
        std::function<TopoDS_Shape()> make;
        double size;
        const char* expected;
    } cases[] = {
        {"B-spline face with a hole", trimmedBSplineFace, 2.0, "468 249f374ab3f04725"},
        {"plate with a hole", plateWithHole, 2.5, "1948 5b15d46a7a0e08b0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TriangleMesh m;
        ASSERT_EQ(mesh(c.make(), c.size, &m, {{"geometric_size_mode", "global"}}), 0);
        EXPECT_EQ(fingerprint(m), c.expected);
    }
}

// The parameters of xyz on a planar face, from the surface's values at three places.
std::array<double, 2> planeUv(lattix_cad_face_t* face, const std::array<double, 3>& xyz) {
    double o[3], pu[3], pv[3];
    const double at0[2] = {0, 0}, atU[2] = {1, 0}, atV[2] = {0, 1};
    face->surface(at0, o, nullptr, nullptr, nullptr, nullptr, nullptr, face->surfaceData);
    face->surface(atU, pu, nullptr, nullptr, nullptr, nullptr, nullptr, face->surfaceData);
    face->surface(atV, pv, nullptr, nullptr, nullptr, nullptr, nullptr, face->surfaceData);
    double a[3], b[3], d[3];
    for (int k = 0; k < 3; ++k) a[k] = pu[k] - o[k], b[k] = pv[k] - o[k], d[k] = xyz[k] - o[k];
    auto dot = [](const double* x, const double* y) {
        return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
    };
    const double aa = dot(a, a), ab = dot(a, b), bb = dot(b, b), ad = dot(a, d), bd = dot(b, d);
    const double det = aa * bb - ab * ab;
    return {(ad * bb - bd * ab) / det, (bd * aa - ad * ab) / det};
}

// Fixed edge discretisations far coarser than the size (here each edge in two segments), and
// the contact outline of a smaller body as required points on the larger face: rows of
// points closer than the size and nearly in line with each other and with an edge.
// Refinement in front of such segments and rows used to run away (tens of times the
// triangles the sizes ask for).
TEST_F(FacetorMesh, CoarseFixedEdgesAndCloseRequiredRowsMeshNearTheSizes) {
    const double h = 2.0;
    TopoDS_Shape block = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 40.0, 40.0, 10.0).Shape();
    OccCad cad(context_, block);
    lattix_dcad_t* dcad = lattix_dcad_new(cad.cad());
    std::set<int> fixedEdges;
    lattix_cad_face_t* top = nullptr;
    for (int f = 1; f <= cad.faceCount(); ++f) {
        lattix_cad_face_t* face = cad.face(f);
        for (const auto& e : face->edges) {
            if (!fixedEdges.insert(e->id).second) continue;
            fixEdgeAt(dcad, *e, {e->tmin, 0.5 * (e->tmin + e->tmax), e->tmax});
        }
        const double mid[2] = {0.5, 0.5};
        double p[3], n[3];
        face->surface(mid, p, nullptr, nullptr, nullptr, nullptr, nullptr, face->surfaceData);
        const double uv[2] = {0.0, 0.0};
        face->surface(uv, n, nullptr, nullptr, nullptr, nullptr, nullptr, face->surfaceData);
        if (std::fabs(p[2] - 10.0) < 1e-9 && std::fabs(n[2] - 10.0) < 1e-9) top = face;
    }
    ASSERT_NE(top, nullptr);
    // Required points on the top: a row 0.3 from the edge y = 0 at 0.7 apart, the outline of
    // a 20 x 20 body at 1.0 apart, and its inside at the size.
    std::vector<std::array<double, 3>> points;
    for (double x = 1.0; x < 39.0; x += 0.7) points.push_back({x, 0.3, 10.0});
    for (double s = 0.0; s < 20.0; s += 1.0) {
        points.push_back({10.0 + s, 10.0, 10.0});
        points.push_back({30.0, 10.0 + s, 10.0});
        points.push_back({30.0 - s, 30.0, 10.0});
        points.push_back({10.0, 30.0 - s, 10.0});
    }
    for (double x = 12.0; x < 29.0; x += h)
        for (double y = 12.0; y < 29.0; y += h) points.push_back({x, y, 10.0});
    for (size_t i = 0; i < points.size(); ++i) {
        const auto uv = planeUv(top, points[i]);
        lattix_cad_point_t* point =
            lattix_cad_point_new(top, 1000 + static_cast<int>(i), uv.data());
        ASSERT_NE(point, nullptr);
        lattix_cad_point_set_tag(point, 1000 + static_cast<int>(i));
    }
    TriangleMesh m = meshWithDcad(cad, dcad, h);
    lattix_dcad_delete(dcad);

    EXPECT_EQ(m.closedProblem(), "");
    EXPECT_NEAR(m.volume(), 40.0 * 40.0 * 10.0, 1e-6);
    // Every required point is a vertex, where it was asked for.
    std::map<int, std::array<double, 3>> tagged;
    for (size_t i = 0; i < m.points.size(); ++i)
        if (m.vertexTags[i] >= 1000) tagged[m.vertexTags[i] - 1000] = m.points[i];
    ASSERT_EQ(tagged.size(), points.size());
    for (const auto& [i, p] : tagged) {
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], points[static_cast<size_t>(i)][k], 1e-9);
    }
    // The edges keep their given points: two segments each.
    EXPECT_EQ(m.edges.size(), 2 * fixedEdges.size());
    // Near the triangles that the sizes ask for (area over that of a triangle of side h).
    const double estimate = (2 * 40.0 * 40.0 + 4 * 40.0 * 10.0) / (std::sqrt(3.0) / 4 * h * h);
    EXPECT_LT(static_cast<double>(m.triangles.size()), 2.0 * estimate);
}

// An edge discretised far finer in one place than the face's size (a short CAD edge, a
// contact with a finer body): the triangles must grade from the short segment. Refined to the
// face's size right up to it, the whole fan over it met at one apex with the angle of the
// segment's length seen from a size away, and no move of that apex could open them all.
TEST_F(FacetorMesh, TrianglesGradeFromASegmentFarShorterThanTheSize) {
    const double h = 4.0;
    const struct {
        const char* name;
        double at;      // where along the 40 mm edge the short segment starts
        double short_;  // its length
    } cases[] = {
        {"a tenth of the size", 20.0, 0.4},
        {"a fifth of the size", 20.0, 0.8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TopoDS_Shape block = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 40.0, 40.0, 10.0).Shape();
        OccCad cad(context_, block);
        lattix_dcad_t* dcad = lattix_dcad_new(cad.cad());
        const auto ends = [](const auto& e, double* a, double* b) {
            e.curve3d(e.tmin, a, e.curve3dData);
            e.curve3d(e.tmax, b, e.curve3dData);
        };
        const auto topFront = [&](const auto& e) {
            double a[3], b[3];
            ends(e, a, b);
            return a[1] == 0.0 && b[1] == 0.0 && a[2] == 10.0 && b[2] == 10.0;
        };
        // Along x at y = 0 on the top: the size's spacing with one short segment.
        const auto divide = [&](auto& e) {
            double a[3], b[3];
            ends(e, a, b);
            const double scale = (e.tmax - e.tmin) / 40.0;
            const bool forward = a[0] < b[0];
            std::vector<double> xs;
            for (double x = 0.0; x < 40.0 - 1e-9; x += h) {
                if (x > c.at - 1e-9 && x < c.at + c.short_ + 1e-9) continue;
                xs.push_back(x);
            }
            xs.push_back(40.0);
            xs.push_back(c.at);
            xs.push_back(c.at + c.short_);
            std::sort(xs.begin(), xs.end());
            xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
            lattix_dcad_edge_discretization_t* d = nullptr;
            ASSERT_EQ(lattix_dcad_get_edge_discretization(dcad, &e, &d), 0);
            ASSERT_EQ(
                lattix_dcad_edge_discretization_set_vertex_count(d, static_cast<int>(xs.size())),
                0);
            for (size_t i = 0; i < xs.size(); ++i) {
                const double x = forward ? xs[i] : xs[xs.size() - 1 - i];
                const double t = e.tmin + (forward ? x - a[0] : a[0] - x) * scale;
                double p[3];
                e.curve3d(t, p, e.curve3dData);
                ASSERT_EQ(lattix_dcad_edge_discretization_set_vertex_coordinates(
                              d, static_cast<int>(i) + 1, t, nullptr, p),
                          0);
            }
            lattix_dcad_edge_discretization_set_property(d, 1);
        };
        fixEdges(cad, dcad, topFront, divide);
        TriangleMesh m = meshWithDcad(cad, dcad, h);
        lattix_dcad_delete(dcad);
        expectClosedWithAngles(m, 40.0 * 40.0 * 10.0, 25.0);
    }
}

// An edge divided well finer than the size (a side that a finer neighbour divides) next to
// edges at the size: the row of vertices the refinement puts in front of its segments, one
// per segment, is what keeps the triangles there open, and the improvement must not thin it
// out again (collapsed, its vertices leave one apex over two segments).
TEST_F(FacetorMesh, TheRowInFrontOfAFinelyDividedEdgeKeepsItsAngles) {
    const double h = 12.0;
    TopoDS_Shape block = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 60.0, 20.0, 20.0).Shape();
    OccCad cad(context_, block);
    lattix_dcad_t* dcad = lattix_dcad_new(cad.cad());
    // The upright edge at x = 0, y = 0, in four segments of 5 mm.
    const auto upright = [](const auto& e) {
        double mid[3];
        e.curve3d(0.5 * (e.tmin + e.tmax), mid, e.curve3dData);
        return mid[0] == 0.0 && mid[1] == 0.0;
    };
    const auto divide = [&](auto& e) {
        const double step = (e.tmax - e.tmin) / 4.0;
        fixEdgeAt(dcad, e, {e.tmin, e.tmin + step, e.tmin + 2 * step, e.tmin + 3 * step, e.tmax});
    };
    fixEdges(cad, dcad, upright, divide);
    TriangleMesh m = meshWithDcad(cad, dcad, h);
    lattix_dcad_delete(dcad);
    expectClosedWithAngles(m, 60.0 * 20.0 * 20.0, 38.0);
}

// The group pass of touching bodies hands every edge without points as its two ends alone:
// that fixes the ends only, and the mesher divides the edge at its size.
TEST_F(FacetorMesh, AnEdgeGivenItsTwoEndsAloneIsDividedAtTheSize) {
    const double h = 2.0;
    TopoDS_Shape block = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 40.0, 40.0, 10.0).Shape();
    OccCad cad(context_, block);
    lattix_dcad_t* dcad = lattix_dcad_new(cad.cad());
    const size_t given = fixEdges(
        cad, dcad, [](const auto&) { return false; }, [](auto&) {});
    TriangleMesh m = meshWithDcad(cad, dcad, h);
    lattix_dcad_delete(dcad);

    EXPECT_EQ(m.closedProblem(), "");
    ASSERT_GT(m.edges.size(), given);
    for (const auto& e : m.edges) {
        const auto& a = m.points[static_cast<size_t>(e[0])];
        const auto& b = m.points[static_cast<size_t>(e[1])];
        EXPECT_LE(std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]), 1.5 * h);
    }
}

// A caller that asks for an edge whole (its two ends with the whole bit) gets one segment; an
// edge whose ends are one vertex (a full circle) cannot be one segment: the request is
// reported and the edge divided at its size. The mesh is closed either way.
TEST_F(FacetorMesh, AnEdgeGivenItsTwoEndsAsItsWholeDivisionStaysOneSegment) {
    const double h = 2.0;
    struct Case {
        const char* name;
        TopoDS_Shape shape;
        double volume;
        size_t whole;    // edges left as one segment
        size_t refused;  // edges whose ends are one vertex
    } cases[] = {
        {"box", BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 40.0, 40.0, 10.0).Shape(), 16000.0, 12, 0},
        {"cylinder", BRepPrimAPI_MakeCylinder(6.0, 10.0).Shape(), M_PI * 36.0 * 10.0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_.messages.clear();
        OccCad cad(context_, c.shape);
        lattix_dcad_t* dcad = lattix_dcad_new(cad.cad());
        std::set<int> given;
        for (int f = 1; f <= cad.faceCount(); ++f) {
            for (const auto& e : cad.face(f)->edges) {
                if (!given.insert(e->id).second) continue;
                fixEdgeAt(dcad, *e, {e->tmin, e->tmax},
                          1 | LATTIX_DCAD_EDGE_DISCRETIZATION_PROPERTY_WHOLE);
            }
        }
        TriangleMesh m = meshWithDcad(cad, dcad, h);
        lattix_dcad_delete(dcad);

        EXPECT_EQ(m.closedProblem(), "");
        EXPECT_NEAR(m.volume(), c.volume, 0.03 * c.volume);
        // Each edge's segments, by the edge's tag.
        std::map<int, size_t> segments;
        for (size_t k = 0; k < m.edges.size(); ++k) ++segments[m.edgeTags[k]];
        size_t whole = 0;
        for (const auto& [tag, count] : segments) whole += count == 1 ? 1 : 0;
        EXPECT_EQ(whole, c.whole);
        EXPECT_EQ(segments.size(), given.size());
        EXPECT_EQ(log_.withNumber(3008004).size(), c.refused);
    }
}

}  // namespace
}  // namespace lattix_test
