#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LattixSpy.h"
#include "VolumeFixtures.h"
#include "hostview/RecordingView.h"
#include "lumivex/MainView.h"
#include "mfc/AfxHost.h"
#include "trellis/LattixTools.h"
#include "trellis/SolidMesh.h"

namespace {

using namespace volume_fixtures;
using Texts = std::vector<std::pair<std::string, std::string>>;

std::string Processors() {
    const unsigned n = std::thread::hardware_concurrency();
    return std::to_string(n ? n : 1);
}

std::string LastError() {
    std::string text;
    CLattixTools::GetLastLattixError(&text);
    return text;
}

// A record with every choice at its first value, optimisation on at level 1.
CLXPlyflowParameter Record() {
    CLXPlyflowParameter p{};
    p.boundaryLayer = true;
    p.boundaryLayerSizeMode = "local";
    p.boundaryLayerNumber = p.boundaryLayerNumberMax = 2;
    p.boundaryLayerInitialHeight = 0.03;
    p.boundaryLayerProgression = 1.2;
    p.gradation = 1.05;
    p.maxThreads = 1000;
    p.optimisation = true;
    p.optimisationLevel = 1;
    return p;
}

// The 25 parameters the record above sends, in the mesher's order.
Texts TwentyFive() {
    return {{"boundary_layer_imprinting", "no"},
            {"boundary_layer_ridge_angle", "0.000000"},
            {"boundary_layer_smoothing", "no"},
            {"complex_enforce_face_conformity", "no"},
            {"components", "all"},
            {"element_generation", "regular"},
            {"element_target", "tetra"},
            {"gradation", "1.050000"},
            {"internal_points", "no"},
            {"max_number_of_threads", Processors()},
            {"max_edge_length", "0.000000"},
            {"max_size", "0.000000"},
            {"metric", "isotropic"},
            {"metric_propagation", "in_all_directions"},
            {"min_edge_length", "0.000000"},
            {"min_size", "0.000000"},
            {"number_of_subdomains", "0"},
            {"optimisation", "yes"},
            {"optimisation_level", "standard"},
            {"parallel_strategy", "reproducible"},
            {"split_overconstrained_edges", "no"},
            {"split_overconstrained_elements", "no"},
            {"split_overconstrained_tetrahedra", "no"},
            {"verbose", "0"},
            {"volume_proximity_layers", "0"}};
}

// SetPlyflowParameter on a fresh session and specification: what was sent, the calls made.
struct Sending {
    Texts sent;
    std::vector<std::string> calls;
    int status = -1;
    int32_t maxThreads = 0;
};

Sending Send(CLXPlyflowParameter p) {
    lattix_context_t* context = lattix_context_new();
    lattix_cell_session_t* session = lattix_plyflow_session_new(context);
    lattix_cell_size_specification_t* specification = lattix_cell_size_specification_new(context);
    Sending s;
    {
        lattix_spy::Recording recording;
        s.status = CLattixTools::SetPlyflowParameter(session, specification, p);
        s.sent = recording.parameters;
        s.calls = recording.calls;
    }
    s.maxThreads = p.maxThreads;
    lattix_context_delete(context);
    return s;
}

TEST(SetPlyflowParameter, ConstraintsOnlyInLocalModeThenTheParametersInOrder) {
    const std::vector<FaceLayerConstraint> two = {{4, true, 0.5, 1.1, 0.0, 2, 0},
                                                  {2, false, 0.25, 1.3, 0.0, 3, 1}};
    struct Case {
        const char* mode;
        std::vector<FaceLayerConstraint> constraints;
        Texts constraintTexts;
    };
    const Case cases[] = {
        {"local", {}, {}},
        {"local", two, {{"constraint", "0.5 1.1 0 2 0 1 4"}, {"constraint", "0.25 1.3 0 3 1 0 2"}}},
        {"Local", two, {}},
        {"global", two, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.constraints.size()));
        CLXPlyflowParameter p = Record();
        p.boundaryLayerSizeMode = c.mode;
        p.faceLayerConstraints = c.constraints;
        const Sending s = Send(p);
        Texts expected = c.constraintTexts;
        const Texts rest = TwentyFive();
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(s.sent, expected);
        EXPECT_EQ(s.status, 0);
        EXPECT_EQ(std::to_string(s.maxThreads), Processors());
        const auto given =
            std::find(s.calls.begin(), s.calls.end(), "lattix_cell_session_set_size_specification");
        EXPECT_EQ(given != s.calls.end(), !c.constraintTexts.empty());
        if (given != s.calls.end()) {
            EXPECT_EQ(given - s.calls.begin(), long(c.constraintTexts.size()));
        }
    }
}

// A choice outside its list fails the setter before anything is sent.
TEST(SetPlyflowParameter, AChoiceOutsideItsListFailsTheSetter) {
    const std::vector<std::pair<const char*, void (*)(CLXPlyflowParameter&)>> cases = {
        {"components", [](CLXPlyflowParameter& p) { p.components = 2; }},
        {"elementTarget", [](CLXPlyflowParameter& p) { p.elementTarget = 3; }},
        {"metricPropagation", [](CLXPlyflowParameter& p) { p.metricPropagation = -1; }},
        {"optimisationLevel", [](CLXPlyflowParameter& p) { p.optimisationLevel = 3; }},
        {"parallelStrategy", [](CLXPlyflowParameter& p) { p.parallelStrategy = 9; }},
    };
    for (const auto& [field, spoil] : cases) {
        SCOPED_TRACE(field);
        CLXPlyflowParameter p = Record();
        spoil(p);
        const Sending s = Send(p);
        EXPECT_NE(s.status, 0);
        EXPECT_TRUE(s.sent.empty());
    }
}

// In process: two layers on every face of a quadrangle box (its faces carry tag 1), one
// constraint on that tag; a run with a spoilt choice gives null.
TEST(TransformTriQuadrangleToPlyflow, LayersFollowTheFaceConstraint) {
    SurfacePtr box = QuadBox(4, 1.0);
    CLXPlyflowParameter p = Record();
    p.faceLayerConstraints = {{1, false, 0.03, 1.2, 0.0, 2, 0}};
    lattix_spy::Recording recording;
    SolidPtr solid(CLattixTools::TransformTriQuadrangleToPlyflow(box.get(), p));
    ASSERT_NE(solid, nullptr) << LastError();
    EXPECT_EQ(solid->m_HexahedralDataVector->size(), 2u * 96u);
    EXPECT_EQ(solid->m_PyramidDataVector->size(), 96u);
    const std::vector<double> volumes = CellVolumes(*solid);
    EXPECT_GT(*std::min_element(volumes.begin(), volumes.end()), 0.0);
    EXPECT_NEAR(std::accumulate(volumes.begin(), volumes.end(), 0.0), 1.0, 1e-4);
    const std::vector<std::string> released = {
        "lattix_cell_size_specification_delete", "lattix_cell_session_regain_mesh",
        "lattix_cell_session_delete", "lattix_mesh_delete", "lattix_context_delete"};
    ASSERT_GE(recording.calls.size(), released.size());
    EXPECT_EQ(std::vector<std::string>(recording.calls.end() - long(released.size()),
                                       recording.calls.end()),
              released);

    p.metric = 4;
    EXPECT_EQ(CLattixTools::TransformTriQuadrangleToPlyflow(box.get(), p), nullptr);
}

// The program form over a triangle cube: the program's layers come back as prisms around
// tetrahedra, nothing waits on the host, and the cube keeps its words.
TEST(TransformTriQuadrangleToPlyflow_Execute, TheProgramMeshesTheSurface) {
    const char* kept = getenv("MOLVEX_KILNBOX");
    const std::string saved = kept != nullptr ? kept : "";
    unsetenv("MOLVEX_KILNBOX");
    SurfacePtr cube = Box(Vec3f(0, 0, 0), Vec3f(10, 10, 10));
    for (CVertexData* v : cube->m_VertexArray) v->m_AttachData = 5;
    CLXPlyflowParameter p = Record();
    p.boundaryLayerInitialHeight = 0.5;
    // The cell counts go to the log: the host is asked nothing.
    CRecordingView view;
    CAfxHost* previousHost = AfxSetHost(&view);
    CView* previousView = m_mainframwindows_view;
    m_mainframwindows_view = &view;
    SolidPtr solid(CLattixTools::TransformTriQuadrangleToPlyflow_Execute(cube.get(), p));
    m_mainframwindows_view = previousView;
    AfxSetHost(previousHost);
    if (kept != nullptr) setenv("MOLVEX_KILNBOX", saved.c_str(), 1);
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(view.Count(CRecordingView::kMessageBox), 0);
    EXPECT_EQ(solid->m_PrismDataVector->size(), 24u);
    EXPECT_GT(solid->m_TetrahedralDataVector->size(), 0u);
    const std::vector<double> volumes = CellVolumes(*solid);
    EXPECT_GT(*std::min_element(volumes.begin(), volumes.end()), 0.0);
    EXPECT_NEAR(std::accumulate(volumes.begin(), volumes.end(), 0.0), 1000.0, 1e-2);
    for (CVertexData* v : cube->m_VertexArray) EXPECT_EQ(v->m_AttachData, 5);
}

}  // namespace
