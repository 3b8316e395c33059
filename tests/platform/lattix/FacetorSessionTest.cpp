// The CAD-surface mesher's session: parameters, refusals, fixed edge vertices, required
// points, faces that cannot be meshed, messages, interrupts and threads.
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Ax2.hxx>
#include <memory>
#include <set>
#include <thread>

#include "FacetorOcc.h"
#include "SurfaceFixtures.h"
#include "facetor/CadData.h"

namespace lattix_test {
namespace {

// Each fixture test gets a fresh context whose messages are collected in log_, so a test can check
// what the mesher reported as well as what it returned. A test wraps an OpenCASCADE solid in
// OccCad, then meshes it through meshCad or drives a session itself: set the CAD, set parameters,
// compute, borrow the mesh, give it back, delete the session. What is checked is the status, the
// messages by number, and the mesh by tags, closure and coordinates. The thread test at the end
// stands outside the fixture, since every run there needs a context of its own.
class FacetorSession : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = lattix_context_new();
        // The context keeps the address of log_. That is valid until the context is deleted,
        // because TearDown runs before the fixture's members are destroyed.
        lattix_context_set_message_callback(context_, MessageLog::callback, &log_);
    }
    // Objects local to a test body, such as its OccCad, are already destroyed when this runs, so
    // they go before the context they were made with.
    void TearDown() override { lattix_context_delete(context_); }

    lattix_context_t* context_ = nullptr;
    MessageLog log_;
};

TopoDS_Shape smallBox() { return BRepPrimAPI_MakeBox(10.0, 8.0, 6.0).Shape(); }

TopoDS_Shape plateWithHole() {
    TopoDS_Shape plate = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 40.0, 30.0, 5.0).Shape();
    // The cutter runs from z = -1 to z = 6, one unit past the plate on both sides, so no face of
    // it coincides with the plate's top or bottom, a case that boolean operations handle poorly.
    TopoDS_Shape hole =
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20, 15, -1), gp_Dir(0, 0, 1)), 6.0, 7.0).Shape();
    return BRepAlgoAPI_Cut(plate, hole).Shape();
}

TEST_F(FacetorSession, AcceptsEveryParameterTheDriversSend) {
    // A list of pairs and not a map, since several names come with more than one value. Flags are
    // accepted both as words and as digits, global_physical_size also with an r suffix, and
    // size_min may be negative.
    const std::vector<std::pair<const char*, const char*>> sent = {
        {"max_number_of_threads", "8"},
        {"global_physical_size", "1.000000"},
        {"global_physical_size", "0.02r"},
        {"size_min", "0.100000"},
        {"size_min", "-10.000000"},
        {"physical_size_mode", "none"},
        {"physical_size_mode", "global"},
        {"physical_size_mode", "local"},
        {"geometric_size_mode", "none"},
        {"geometric_size_mode", "global"},
        {"geometric_size_mode", "local"},
        {"gradation", "1.200000"},
        {"process_3d_topology", "yes"},
        {"merge_edges", "no"},
        {"merge_edges", "1"},
        {"remove_tiny_edges", "yes"},
        {"remove_tiny_edgyes", "yes"},
        {"manifold_geometry", "no"},
        {"closed_geometry", "1"},
        {"remove_nano_edges", "0"},
        {"force_bad_surface_element_removal", "1"},
        {"bad_surface_element_aspect_ratio", "100"},
        {"respect_geometry", "1"},
        {"respect_topology", "0"},
        {"create_tag_on_collision", "1"},
        {"CheckWellDefined", "8"},
        {"tags", "respect"},
        {"tags", "ignore"},
        {"debug", "0"},
        {"verbose", "3"},
        {"verb", "10"},
        {"hphy_flag", "2"},
        {"hphydef", "2.500000"},
        {"hphymin", "0.250000"},
        {"hgeo_flag", "1"},
        {"hgeomin", "0.000001"},
        {"topo_curves", "1"},
        {"topo_points", "0"},
        {"topo_project", "1"},
        {"patch_independent", "0"},
        {"angle_meshs", "8.0"},
        {"angle_meshc", "8.0"},
        {"element", "q1.0"},
        {"memory", "250000"},
        {"remove_slivers", "0"}};
    lattix_facetor_session_t* session = lattix_facetor_session_new(context_);
    // All pairs go to the same session, so the repeated names also check that a parameter can be
    // set again.
    for (const auto& [name, value] : sent) {
        EXPECT_EQ(lattix_facetor_set_param(session, name, value), 0) << name << " " << value;
    }
    // Acceptance has to be silent: even a warning would fail here.
    EXPECT_TRUE(log_.messages.empty());
    lattix_facetor_session_delete(session);
}

TEST_F(FacetorSession, RefusesUnknownNamesAndBadValuesWithAMessage) {
    lattix_facetor_session_t* session = lattix_facetor_session_new(context_);
    // One letter away from a known name. It must be refused under its own number, apart from the
    // one used for bad values.
    EXPECT_EQ(lattix_facetor_set_param(session, "global_physical_sise", "1.0"), -1);
    EXPECT_TRUE(log_.has(-3001010));
    // Every name here is known and only the value is wrong: a negative or non-numeric size, an
    // unknown mode, a gradation below 1, no threads, a word that is neither yes nor no.
    const std::vector<std::pair<const char*, const char*>> bad = {
        {"global_physical_size", "-1"}, {"global_physical_size", "abc"},
        {"physical_size_mode", "all"},  {"gradation", "0.5"},
        {"max_number_of_threads", "0"}, {"merge_edges", "maybe"}};
    for (const auto& [name, value] : bad) {
        EXPECT_EQ(lattix_facetor_set_param(session, name, value), -1) << name << " " << value;
    }
    // Exactly one message for each refused value, six in all. The misspelt name above must not be
    // counted among them, and the null name is tried only afterwards so that it cannot change the
    // count.
    EXPECT_EQ(log_.withNumber(-3001011).size(), bad.size());
    EXPECT_EQ(lattix_facetor_set_param(session, nullptr, "1"), -1);
    lattix_facetor_session_delete(session);
}

TEST_F(FacetorSession, MissingInputIsAnErrorStatusNeverACrash) {
    lattix_facetor_session_t* session = lattix_facetor_session_new(context_);
    EXPECT_EQ(lattix_facetor_compute_mesh(session), -1);
    EXPECT_EQ(lattix_facetor_data_set_cad(session, nullptr), -1);
    EXPECT_EQ(lattix_facetor_data_set_dcad(session, nullptr), -1);
    lattix_mesh_t* mesh = nullptr;
    EXPECT_EQ(lattix_facetor_data_get_mesh(session, &mesh), -1);
    // A failed request must not hand out a mesh pointer.
    EXPECT_EQ(mesh, nullptr);
    EXPECT_EQ(lattix_facetor_compute_mesh(nullptr), -1);
    EXPECT_EQ(lattix_facetor_session_new(nullptr), nullptr);
    EXPECT_EQ(lattix_cad_new(nullptr), nullptr);
    EXPECT_EQ(lattix_dcad_new(nullptr), nullptr);
    lattix_cad_t* empty = lattix_cad_new(context_);
    // Attaching a CAD description without faces succeeds; it is the computation that refuses it.
    EXPECT_EQ(lattix_facetor_data_set_cad(session, empty), 0);
    EXPECT_EQ(lattix_facetor_compute_mesh(session), -1);
    // The CAD goes before the session it was set on, so deleting the session must not depend on
    // it.
    lattix_cad_delete(empty);
    lattix_facetor_session_delete(session);
}

TEST_F(FacetorSession, LendsTheMeshUntilGivenBack) {
    OccCad cad(context_, smallBox());
    lattix_facetor_session_t* session = lattix_facetor_session_new(context_);
    lattix_facetor_set_cad(session, cad.cad());
    lattix_facetor_set_param(session, "global_physical_size", "2.000000");
    ASSERT_EQ(lattix_facetor_compute_mesh(session), 0);
    lattix_mesh_t* first = nullptr;
    lattix_mesh_t* second = nullptr;
    ASSERT_EQ(lattix_facetor_get_mesh(session, &first), 0);
    ASSERT_EQ(lattix_facetor_data_get_mesh(session, &second), 0);
    EXPECT_EQ(first, second);
    // A new computation would replace the mesh that the caller still holds pointers into, so it is
    // refused until every loan is returned.
    EXPECT_EQ(lattix_facetor_compute_mesh(session), -1) << "recomputing under a lent mesh";
    // Loans are counted. Two gets need two regains, through either spelling of the call, and the
    // third regain finds nothing on loan and returns -1.
    EXPECT_EQ(lattix_facetor_regain_mesh(session, first), 0);
    EXPECT_EQ(lattix_facetor_data_regain_mesh(session, second), 0);
    EXPECT_EQ(lattix_facetor_data_regain_mesh(session, second), -1);
    lattix_facetor_session_delete(session);
}

TEST_F(FacetorSession, CornersAndRequiredPointsAreTaggedVertices) {
    OccCad cad(context_, smallBox());
    // The middle of face 1 (a rectangle): the mean of its corners in its parameters.
    double uv[2] = {0.0, 0.0};
    // Each of the four edges adds a quarter of the place where it starts, so the sum is an average
    // of corners and stays within the rectangle.
    for (const auto& e : cad.face(1)->edges) {
        double corner[2] = {0.0, 0.0};
        e->pcurve(e->tmin, corner, nullptr, nullptr, e->pcurveData);
        uv[0] += corner[0] / 4;
        uv[1] += corner[1] / 4;
    }
    lattix_cad_point_t* point = lattix_cad_point_new(cad.face(1), 100, uv);
    ASSERT_NE(point, nullptr);
    // 77 lies outside the corner tags 1 to 8, so the required point cannot be mistaken for a
    // corner below.
    lattix_cad_point_set_tag(point, 77);
    double xyz[3] = {0, 0, 0};
    lattix_cad_face_t* face = cad.face(1);
    // The expected place comes from the same surface callback that the CAD description gives the
    // mesher. That is why the coordinates can be compared to within a few units in the last place
    // instead of a geometric tolerance.
    ASSERT_EQ(
        face->surface(uv, xyz, nullptr, nullptr, nullptr, nullptr, nullptr, face->surfaceData), 0);
    TriangleMesh m;
    ASSERT_EQ(meshCad(context_, cad.cad(), {{"global_physical_size", "2.000000"}}, &m), 0);
    EXPECT_EQ(m.closedProblem(), "");
    int tagged = 0;
    std::set<int> cornerTags;
    for (size_t i = 0; i < m.points.size(); ++i) {
        if (m.vertexTags[i] == 77) {
            ++tagged;
            EXPECT_DOUBLE_EQ(m.points[i][0], xyz[0]);
            EXPECT_DOUBLE_EQ(m.points[i][1], xyz[1]);
            EXPECT_DOUBLE_EQ(m.points[i][2], xyz[2]);
        } else if (m.vertexTags[i] != 0) {
            // Vertices that stand for no CAD point carry tag 0, so what is collected here should
            // be the box's corners and nothing else.
            cornerTags.insert(m.vertexTags[i]);
        }
    }
    EXPECT_EQ(tagged, 1);
    EXPECT_EQ(cornerTags, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(FacetorSession, ARequiredPointOutsideItsFaceIsReportedAndLeftOut) {
    OccCad cad(context_, smallBox());
    // Face 1 is a rectangle: its middle is inside, a place beyond a corner is not.
    double low[2] = {1e300, 1e300}, high[2] = {-1e300, -1e300};
    // Starting from limits of 1e300 the wrong way round, the first corner replaces them all, and
    // the loop ends with the face's extent in its parameters.
    for (const auto& e : cad.face(1)->edges) {
        double corner[2] = {0.0, 0.0};
        e->pcurve(e->tmin, corner, nullptr, nullptr, e->pcurveData);
        for (int k = 0; k < 2; ++k) {
            low[k] = std::min(low[k], corner[k]);
            high[k] = std::max(high[k], corner[k]);
        }
    }
    const double inside[2] = {0.5 * (low[0] + high[0]), 0.5 * (low[1] + high[1])};
    // Past the upper corner in both parameters: a face spanning 0 to 8 and 0 to 6 would give (16,
    // 7), with the inside point at (4, 3).
    const double outside[2] = {high[0] + (high[0] - low[0]), high[1] + 1.0};
    lattix_cad_point_set_tag(lattix_cad_point_new(cad.face(1), 100, inside), 77);
    lattix_cad_point_set_tag(lattix_cad_point_new(cad.face(1), 101, outside), 78);
    TriangleMesh m;
    // The lost point lowers the status to a warning, yet the mesh is still delivered and closed.
    ASSERT_EQ(meshCad(context_, cad.cad(), {{"global_physical_size", "2.000000"}}, &m),
              LATTIX_FACETOR_STATUS_WARNINGS);
    EXPECT_EQ(m.closedProblem(), "");
    auto lost = log_.withNumber(3008005);
    ASSERT_EQ(lost.size(), 1u);
    // The message names the point by the identifier it was created with, 101, and then the face.
    // The tag 78 does not appear in it.
    EXPECT_EQ(lost[0].integers, (std::vector<int>{101, 1}));
    EXPECT_EQ(std::count(m.vertexTags.begin(), m.vertexTags.end(), 77), 1);
    EXPECT_EQ(std::count(m.vertexTags.begin(), m.vertexTags.end(), 78), 0);
    // Dropping a point must not be reported as a face that failed.
    EXPECT_TRUE(log_.withNumber(3008001).empty());
}

TEST_F(FacetorSession, GivenEdgeVerticesAreUsedExactlyAndSurviveTheCadAndContext) {
    // A context of its own instead of context_, because this test deletes it midway and TearDown
    // would delete the fixture's a second time.
    lattix_context_t* context = lattix_context_new();
    // Held by pointer so that it can be destroyed before the end of the scope, ahead of the
    // context.
    auto cad = std::make_unique<OccCad>(context, smallBox());
    lattix_dcad_t* dcad = lattix_dcad_new(cad->cad());
    lattix_cad_edge_t* edge = cad->uses(1).front();
    lattix_dcad_edge_discretization_t* d = nullptr;
    ASSERT_EQ(lattix_dcad_get_edge_discretization(dcad, edge, &d), 0);
    // Deliberately uneven: on a straight edge of length 10 the segments measure 0.5, 2.5 and 7,
    // which a regular division at size 1 would not produce.
    const std::vector<double> ts = {edge->tmin, edge->tmin + 0.05 * (edge->tmax - edge->tmin),
                                    edge->tmin + 0.3 * (edge->tmax - edge->tmin), edge->tmax};
    // The count includes both ends of the edge, and vertices are numbered from 1, hence i + 1 in
    // the loop.
    ASSERT_EQ(lattix_dcad_edge_discretization_set_vertex_count(d, static_cast<int>(ts.size())), 0);
    std::vector<std::array<double, 3>> given;
    for (size_t i = 0; i < ts.size(); ++i) {
        std::array<double, 3> p{};
        edge->curve3d(ts[i], p.data(), edge->curve3dData);
        given.push_back(p);
        ASSERT_EQ(lattix_dcad_edge_discretization_set_vertex_coordinates(d, static_cast<int>(i + 1),
                                                                         ts[i], nullptr, p.data()),
                  0);
    }
    lattix_dcad_edge_discretization_set_property(d, 1);
    lattix_facetor_session_t* session = lattix_facetor_session_new(context);
    // Only the discrete CAD is given to the session, which reaches the geometry through it.
    ASSERT_EQ(lattix_facetor_data_set_dcad(session, dcad), 0);
    lattix_facetor_set_param(session, "global_physical_size", "1.000000");
    ASSERT_EQ(lattix_facetor_compute_mesh(session), 0);
    lattix_mesh_t* mesh = nullptr;
    ASSERT_EQ(lattix_facetor_data_get_mesh(session, &mesh), 0);
    // Read while the mesh is on loan. The checks below use m after the mesh has been given back,
    // so m holds its own copy.
    TriangleMesh m = TriangleMesh::read(mesh);
    lattix_facetor_data_regain_mesh(session, mesh);
    EXPECT_EQ(m.closedProblem(), "");
    std::vector<std::array<double, 3>> onEdge;
    // One entry per mesh edge with this tag, so the total counts segments: four given vertices
    // make three, and any vertex the mesher added would raise it.
    for (size_t e = 0; e < m.edges.size(); ++e) {
        if (m.edgeTags[e] == edge->tag) onEdge.push_back(m.points[m.edges[e][1]]);
    }
    EXPECT_EQ(onEdge.size(), ts.size() - 1);
    for (const auto& p : given) {
        bool found = false;
        // Compared without tolerance: the coordinates handed in must reach the mesh unchanged, the
        // two ends included.
        for (const auto& q : m.points) found = found || q == p;
        EXPECT_TRUE(found);
    }
    // The engine's order of deletion: CAD description, context, then the discrete CAD.
    cad.reset();
    lattix_context_delete(context);
    // By now the CAD it was made from and the context are both gone, so this deletion must not
    // reach into either.
    lattix_dcad_delete(dcad);
}

TEST_F(FacetorSession, AFaceThatCannotBeEvaluatedIsReportedAndTheRestMeshes) {
    OccCad cad(context_, smallBox());
    // Has to come before meshing: from here on, evaluating face 3 fails.
    cad.breakFace(3);
    TriangleMesh m;
    ASSERT_EQ(meshCad(context_, cad.cad(), {{"global_physical_size", "2.000000"}}, &m), 1);
    auto failed = log_.withNumber(3008001);
    ASSERT_EQ(failed.size(), 1u);
    ASSERT_FALSE(failed[0].integers.empty());
    EXPECT_EQ(failed[0].integers[0], 3);
    const std::string ending = "Face 3 cannot be meshed";
    const std::string& text = failed[0].description;
    ASSERT_GE(text.size(), ending.size());
    // Only the end of the text is fixed, because the reason for the failure comes before it and is
    // checked separately.
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
    EXPECT_NE(text.find("cannot be evaluated"), std::string::npos) << text;
    std::set<int> tags(m.triangleTags.begin(), m.triangleTags.end());
    EXPECT_EQ(tags, (std::set<int>{1, 2, 4, 5, 6}));
}

// The faces of a box but its top meshed; the top (face 6), whose refinement cannot finish
// within its work bound, named once with its tag and the bound, and no triangle of it.
void expectTopLeftOutAtItsBound(const MessageLog& log, const TriangleMesh& m) {
    const auto failed = log.withNumber(3008001);
    ASSERT_EQ(failed.size(), 1u);
    ASSERT_FALSE(failed[0].integers.empty());
    EXPECT_EQ(failed[0].integers[0], 6);
    // The search stops short of the number, so the bound itself can change without breaking the
    // tests.
    EXPECT_NE(failed[0].description.find("its refinement reached its work bound of"),
              std::string::npos)
        << failed[0].description;
    EXPECT_NE(failed[0].description.find("Face 6 cannot be meshed"), std::string::npos);
    std::set<int> tags(m.triangleTags.begin(), m.triangleTags.end());
    EXPECT_EQ(tags, (std::set<int>{1, 2, 3, 4, 5}));
}

// Sizes a thousand times finer in a small disc of the top face than anywhere its first
// triangulation samples them ask for far more points than that triangulation promised: the
// refinement ends at its bound, and the face is named and left out, not meshed coarser than
// asked.
TEST_F(FacetorSession, AFaceWhoseRefinementCannotFinishIsNamedAndLeftOut) {
    OccCad cad(context_, smallBox());
    double low[3] = {0, 0, 0}, high[3] = {10, 8, 6};
    lattix_sizemap_creator_t* creator = lattix_sizemap_creator_new(context_, 1, low, high);
    ASSERT_NE(creator, nullptr);
    // On the top face and more than 0.8 from each of its sides, so the sphere touches no other
    // face. Filling a disc of radius 0.8 at size 0.004 takes about 290,000 triangles, where the
    // whole face at size 2 needs about 46.
    const double hot[3] = {7.3, 2.6, 6.0};
    EXPECT_EQ(lattix_sizemap_creator_add_constraint_default(creator, 2.0), 0);
    // A gradation this steep lets the size return to 2 almost at once. With growth s + (g - 1)d,
    // as the sizing tests expect, 0.004 + 999d reaches 2 at d = 0.002, so samples elsewhere on the
    // face notice nothing.
    EXPECT_EQ(lattix_sizemap_creator_add_constraint_default_gradation(creator, 1000.0), 0);
    EXPECT_EQ(lattix_sizemap_creator_add_constraint_on_sphere(creator, hot, 0.8, 0.004), 0);
    lattix_sizemap_t* map = lattix_sizemap_creator_generate_sizemap(creator);
    // The generated map no longer needs its creator, but must itself last until meshing is over.
    lattix_sizemap_creator_delete(creator);
    ASSERT_NE(map, nullptr);
    TriangleMesh m;
    ASSERT_EQ(meshCad(context_, cad.cad(), {{"global_physical_size", "2.000000"}}, &m, {map}), 1);
    lattix_sizemap_delete(map);
    expectTopLeftOutAtItsBound(log_, m);
}

// Edges a hundred times finer than their faces.
int fineEdges(int, double, double* size, void*) {
    *size = 0.05;
    return 0;
}

// A cylinder whose circles are divided a hundred times finer than its faces' size. The discs
// grade from their rims and settle; the side, between two such rims closer than the size, is
// a field of slivers that no improvement settles. Its improvement stops at the bound, the face
// is named, and its triangles are kept: the body still closes with its volume (the side,
// coarse between its rims, loses up to 1 % of it to its chords).
TEST_F(FacetorSession, FacesWhoseImprovementCannotSettleAreNamedAndKeepAValidMesh) {
    // The circles are 31.4 long, so at size 0.05 each is cut into some 628 segments, while the
    // rims stand 4 apart under a face size of 5.
    OccCad cad(context_, BRepPrimAPI_MakeCylinder(5.0, 4.0).Shape());
    auto edges =
        reinterpret_cast<lattix_sizemap_value_callback_t>(reinterpret_cast<void (*)()>(fineEdges));
    // The type, 2, must match the callback's real signature: the pointer is stored under a generic
    // type and has to be called as what it was.
    lattix_sizemap_t* map = lattix_sizemap_new(cad.cad(), 2, edges, nullptr);
    ASSERT_NE(map, nullptr);
    TriangleMesh m;
    ASSERT_EQ(
        meshCad(context_, cad.cad(),
                {{"global_physical_size", "5.000000"}, {"physical_size_mode", "local"}}, &m, {map}),
        1);
    lattix_sizemap_delete(map);
    // No face may count as failed here; stopping the improvement has a message number of its own.
    EXPECT_FALSE(log_.has(3008001));
    std::set<int> named;
    for (const Received& r : log_.withNumber(3008006)) {
        ASSERT_EQ(r.integers.size(), 1u);
        named.insert(r.integers[0]);
        EXPECT_EQ(r.description, "The improvement of Face " + std::to_string(r.integers[0]) +
                                     " reached its work bound: its mesh is kept, less improved");
    }
    EXPECT_EQ(named, (std::set<int>{1})) << "the side";
    std::set<int> tags(m.triangleTags.begin(), m.triangleTags.end());
    EXPECT_EQ(tags, (std::set<int>{1, 2, 3}));
    EXPECT_EQ(m.closedProblem(), "");
    // Polygons of about 628 sides lose less than 0.002 % of the discs' area, so nearly all of the
    // allowance, 3.14 out of 314.16, is left to the side.
    EXPECT_NEAR(m.volume(), M_PI * 25.0 * 4.0, 0.01 * M_PI * 25.0 * 4.0);
}

TEST_F(FacetorSession, ReportsWhereVerticesLieOnTheCad) {
    OccCad cad(context_, smallBox());
    lattix_facetor_session_t* session = lattix_facetor_session_new(context_);
    lattix_facetor_data_set_cad(session, cad.cad());
    lattix_facetor_set_param(session, "global_physical_size", "2.000000");
    ASSERT_EQ(lattix_facetor_compute_mesh(session), 0);
    lattix_mesh_t* mesh = nullptr;
    ASSERT_EQ(lattix_facetor_data_get_mesh(session, &mesh), 0);
    TriangleMesh m = TriangleMesh::read(mesh);
    lattix_facetor_data_regain_mesh(session, mesh);
    int corners = 0, inner = 0;
    // The location calls number vertices from 1, while the arrays of m start at 0, hence v - 1
    // below.
    for (int v = 1; v <= static_cast<int>(m.points.size()); ++v) {
        // Starting at -1 exposes a call that reports success without writing its count, most of
        // all for wires, where 0 is the right answer.
        int onEdges = -1, onFaces = -1, onWires = -1, wireUid = 0;
        double t = 0;
        ASSERT_EQ(lattix_facetor_get_vertex_location_on_edge_count(session, v, &onEdges), 0);
        // A CAD description has no wires: no vertex lies on one.
        ASSERT_EQ(lattix_facetor_get_vertex_location_on_wire_count(session, v, &onWires), 0);
        EXPECT_EQ(onWires, 0);
        EXPECT_EQ(lattix_facetor_get_vertex_location_on_wire(session, v, 1, &wireUid, &t), -1);
        ASSERT_EQ(lattix_facetor_get_vertex_location_on_face_count(session, v, &onFaces), 0);
        if (m.vertexTags[v - 1] != 0) {
            ++corners;
            // At each corner of a box three edges and three faces meet.
            EXPECT_EQ(onEdges, 3);
            EXPECT_EQ(onFaces, 3);
        } else if (onEdges == 0) {
            ++inner;
            ASSERT_EQ(onFaces, 1);
            int uid = 0;
            double u = 0, w = 0;
            ASSERT_EQ(lattix_facetor_get_vertex_location_on_face(session, v, 1, &uid, &u, &w), 0);
            lattix_cad_face_t* face = cad.face(uid);
            double uv[2] = {u, w}, xyz[3] = {0, 0, 0};
            face->surface(uv, xyz, nullptr, nullptr, nullptr, nullptr, nullptr, face->surfaceData);
            // The reported parameters, put back through the face's surface, must return to the
            // mesh vertex.
            EXPECT_NEAR(xyz[0], m.points[v - 1][0], 1e-9);
            EXPECT_NEAR(xyz[1], m.points[v - 1][1], 1e-9);
            EXPECT_NEAR(xyz[2], m.points[v - 1][2], 1e-9);
        }
    }
    EXPECT_EQ(corners, 8);
    // Makes sure that the branch for vertices inside a face was actually taken.
    EXPECT_GT(inner, 0);
    int count = 0;
    // Valid vertex numbers run from 1 to the number of points, so 0 and one past the last are
    // refused.
    EXPECT_EQ(lattix_facetor_get_vertex_location_on_edge_count(session, 0, &count), -1);
    EXPECT_EQ(lattix_facetor_get_vertex_location_on_wire_count(session, 0, &count), -1);
    EXPECT_EQ(lattix_facetor_get_vertex_location_on_wire_count(
                  session, static_cast<int>(m.points.size()) + 1, &count),
              -1);
    EXPECT_EQ(lattix_facetor_get_vertex_location_on_wire_count(nullptr, 1, &count), -1);
    lattix_facetor_session_delete(session);
}

TEST_F(FacetorSession, ProgressRisesFromZeroToHundred) {
    OccCad cad(context_, plateWithHole());
    TriangleMesh m;
    ASSERT_EQ(meshCad(context_, cad.cad(), {{"global_physical_size", "3.000000"}}, &m), 0);
    std::vector<int> values;
    // Other texts may share number 0, so only those starting with the prefix count. The prefix is
    // 11 characters long, and "progress : 40" therefore yields 40.
    for (const Received& r : log_.withNumber(0)) {
        if (r.description.rfind("progress : ", 0) == 0) {
            values.push_back(std::stoi(r.description.substr(11)));
        }
    }
    ASSERT_GE(values.size(), 3u);
    EXPECT_EQ(values.front(), 0);
    EXPECT_EQ(values.back(), 100);
    // Equal neighbours are allowed; only a step backwards fails.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}

// The request to stop travels through status; the return value stays 0.
int stopAtOnce(int* status, void*) {
    *status = 1;
    return 0;
}

TEST_F(FacetorSession, AnInterruptStopsWithFailureAndNoMesh) {
    OccCad cad(context_, plateWithHole());
    lattix_context_set_interrupt_callback(context_, stopAtOnce, nullptr);
    lattix_facetor_session_t* session = lattix_facetor_session_new(context_);
    lattix_facetor_data_set_cad(session, cad.cad());
    EXPECT_EQ(lattix_facetor_compute_mesh(session), LATTIX_FACETOR_STATUS_INTERRUPTED);
    EXPECT_TRUE(log_.has(-3001200));
    lattix_mesh_t* mesh = nullptr;
    // An interrupted computation leaves no partial mesh to borrow.
    EXPECT_EQ(lattix_facetor_data_get_mesh(session, &mesh), -1);
    lattix_facetor_session_delete(session);
}

// The plate meshed on its own context with the given number of threads.
TriangleMesh meshPlate(int threads) {
    // Nothing is shared between calls, which lets the test below run several of them at once.
    lattix_context_t* context = lattix_context_new();
    TriangleMesh m;
    {
        // The inner block ends the CAD's life before its context is deleted, while m, declared
        // outside, is returned.
        OccCad cad(context, plateWithHole());
        meshCad(context, cad.cad(),
                {{"global_physical_size", "1.500000"},
                 {"max_number_of_threads", std::to_string(threads)}},
                &m);
    }
    lattix_context_delete(context);
    return m;
}

TEST(FacetorThreads, ThreadsAndParallelSessionsGiveTheSerialMesh) {
    TriangleMesh serial = meshPlate(1);
    // Without this, the comparisons below would also hold between empty meshes.
    ASSERT_FALSE(serial.triangles.empty());
    TriangleMesh threaded = meshPlate(4);
    // Exact equality, order included: dividing the work among threads may change neither a
    // coordinate nor the numbering of points and triangles.
    EXPECT_EQ(threaded.points, serial.points);
    EXPECT_EQ(threaded.triangles, serial.triangles);
    std::vector<TriangleMesh> parallel(3);
    std::vector<std::thread> workers;
    // The vector already has its final size, so the captured references stay valid, and each
    // thread writes only to its own element.
    for (auto& slot : parallel) workers.emplace_back([&slot] { slot = meshPlate(2); });
    // Every worker must have finished before its result is read.
    for (auto& w : workers) w.join();
    for (const auto& m : parallel) {
        EXPECT_EQ(m.points, serial.points);
        EXPECT_EQ(m.triangles, serial.triangles);
    }
}

}  // namespace
}  // namespace lattix_test
