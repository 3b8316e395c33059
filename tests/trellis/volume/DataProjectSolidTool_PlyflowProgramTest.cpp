/*
 * Checks how a CLXPlyflowParameter record becomes the command line of the Plyflow program, and how
 * the program's result is taken in. Record supplies a filled record that each test passes on or
 * alters in one place, and ValueOf looks up a single option in the argument list. The first two
 * tests only build arguments; the last one runs ExecutePlyflow against a shell script that stands
 * in for the program and copies a prepared mesh to the result path. The tests swap global views
 * and an environment variable, and put them back or clear them afterwards.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "VolumeFixtures.h"
#include "hostview/HostMessages.h"
#include "hostview/RecordingView.h"
#include "lumivex/MainView.h"
#include "mfc/AfxHost.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/LattixTools.h"
#include "trellis/SolidMesh.h"

namespace {

using volume_fixtures::DataFolder;
namespace fs = std::filesystem;

// A record with a distinct value in every field, so that order mistakes show.
CLXPlyflowParameter Record() {
    // The braces give a defined value to a field that is not set below.
    CLXPlyflowParameter p{};
    p.boundaryLayer = true;
    p.boundaryLayerSizeMode = "global";
    p.boundaryLayerNumber = 3;
    p.boundaryLayerNumberMax = 5;
    p.boundaryLayerInitialHeightRelative = false;
    p.boundaryLayerInitialHeight = 0.25;
    p.boundaryLayerProgression = 1.2;
    p.boundaryLayerBlending = 0.5;
    p.boundaryLayerImprinting = false;
    p.boundaryLayerRidgeAngle = 40;
    p.boundaryLayerSmoothing = true;
    p.complexEnforceFaceConformity = false;
    // Choice fields hold a number that stands for an option word: components 1 is written as
    // outside_components, elementGeneration 2 as size_driven, elementTarget 0 as tetra.
    p.components = 1;
    p.elementGeneration = 2;
    p.elementTarget = 0;
    p.gradation = 1.05;
    p.internalPoints = true;
    // Set high so that the cap has something to lower; the option and this field are both compared
    // with GetLattixMaxThreadNum().
    p.maxThreads = 999;
    p.maxEdgeLength = 7;
    p.maxSize = 8;
    p.metric = 1;
    p.metricPropagation = 2;
    p.minEdgeLength = 0.5;
    p.minSize = 0.25;
    p.numberOfSubdomains = 2;
    p.optimisation = true;
    p.optimisationLevel = 1;
    p.parallelStrategy = 1;
    p.splitOverconstrainedEdges = true;
    p.splitOverconstrainedElements = false;
    p.splitOverconstrainedTetrahedra = true;
    p.verbose = 4;
    p.volumeProximityLayers = 6;
    return p;
}

std::string ValueOf(const std::vector<std::string>& a, const std::string& option) {
    // Stops one entry early so that an option in last place is not read past the end. Writing k +
    // 1 also works for an empty list, where size() - 1 would wrap around.
    for (size_t k = 0; k + 1 < a.size(); ++k)
        if (a[k] == option) return a[k + 1];
    return "(absent)";
}

TEST(ExecutePlyflow, WritesTheOptionsInTheRecordsOrderWithTheThreadCountCapped) {
    CLXPlyflowParameter p = Record();
    std::vector<std::string> a;
    // Only a base name goes in: the input gets .mesh appended and the result .Plyflow.mesh.
    ASSERT_TRUE(CDataProjectSolidTool::PlyflowProgramArguments(L"/w/layers3", p, a));
    // Asked for at run time, because the limit can differ from one machine to the next.
    const std::string threads = std::to_string(CLattixTools::GetLattixMaxThreadNum());
    // Options and values alternate in one flat list, and the comparison includes their order. Real
    // numbers carry six decimals (0.25 becomes 0.250000), flags turn into yes or no, and counts
    // stay plain integers. The result path has to remain the fourth argument, because the script
    // in the last test finds it there.
    const std::vector<std::string> expected = {"--in",
                                               "/w/layers3.mesh",
                                               "--out",
                                               "/w/layers3.Plyflow.mesh",
                                               "--boundary_layer",
                                               "yes",
                                               "--boundary_layer_size_mode",
                                               "global",
                                               "--boundary_layer_number",
                                               "3",
                                               "--boundary_layer_number_max",
                                               "5",
                                               "--boundary_layer_initial_height",
                                               "0.250000",
                                               "--boundary_layer_progression",
                                               "1.200000",
                                               "--boundary_layer_blending",
                                               "0.500000",
                                               "--boundary_layer_imprinting",
                                               "no",
                                               "--boundary_layer_ridge_angle",
                                               "40.000000",
                                               "--boundary_layer_smoothing",
                                               "yes",
                                               "--complex_enforce_face_conformity",
                                               "no",
                                               "--components",
                                               "outside_components",
                                               "--element_generation",
                                               "size_driven",
                                               "--element_target",
                                               "tetra",
                                               "--gradation",
                                               "1.050000",
                                               "--internal_points",
                                               "yes",
                                               "--max_number_of_threads",
                                               threads,
                                               "--max_edge_length",
                                               "7.000000",
                                               "--max_size",
                                               "8.000000",
                                               "--metric",
                                               "anisotropic",
                                               "--metric_propagation",
                                               "toward_isotropic",
                                               "--min_edge_length",
                                               "0.500000",
                                               "--min_size",
                                               "0.250000",
                                               "--number_of_subdomains",
                                               "2",
                                               "--optimisation",
                                               "yes",
                                               "--optimisation_level",
                                               "standard",
                                               "--parallel_strategy",
                                               "reproducible_given_max_number_of_threads",
                                               "--split_overconstrained_edges",
                                               "yes",
                                               "--split_overconstrained_elements",
                                               "no",
                                               "--split_overconstrained_tetrahedra",
                                               "yes",
                                               "--verbose",
                                               "4",
                                               "--volume_proximity_layers",
                                               "6"};
    EXPECT_EQ(a, expected);
    // The capped number is also written back, so the caller's record shows the thread count that
    // was requested.
    EXPECT_EQ(p.maxThreads, CLattixTools::GetLattixMaxThreadNum());
}

TEST(ExecutePlyflow, OptionValuesFollowTheirFieldsAndAnOutOfRangeChoiceRefusesTheRun) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*change)(CLXPlyflowParameter&);
        // Null together with value: a refused run has no option to look up.
        const char* option;
        const char* value;  // null: the run is refused
    };
    // A relative height gets an r behind its number. The size mode is matched by exact spelling,
    // so "Global" ends up as local just as "local" does. Without optimisation the level option is
    // left out altogether. A choice number outside its words, such as 3 for the element target or
    // -1 for the metric, refuses the whole run.
    const Case cases[] = {
        {"relative height",
         [](CLXPlyflowParameter& p) {
             p.boundaryLayerInitialHeight = 0.1;
             p.boundaryLayerInitialHeightRelative = true;
         },
         "--boundary_layer_initial_height", "0.100000r"},
        {"no optimisation", [](CLXPlyflowParameter& p) { p.optimisation = false; },
         "--optimisation_level", "(absent)"},
        {"Global", [](CLXPlyflowParameter& p) { p.boundaryLayerSizeMode = "Global"; },
         "--boundary_layer_size_mode", "local"},
        {"local", [](CLXPlyflowParameter& p) { p.boundaryLayerSizeMode = "local"; },
         "--boundary_layer_size_mode", "local"},
        {"element target 3", [](CLXPlyflowParameter& p) { p.elementTarget = 3; }, nullptr, nullptr},
        {"negative metric", [](CLXPlyflowParameter& p) { p.metric = -1; }, nullptr, nullptr},
        {"level 3 without optimisation",
         [](CLXPlyflowParameter& p) {
             // As the level is not written when optimisation is off, its value must not refuse the
             // run either.
             p.optimisation = false;
             p.optimisationLevel = 3;
         },
         "--optimisation", "no"},
    };
    for (const Case& c : cases) {
        // A fresh record per case keeps one change from leaking into the next.
        CLXPlyflowParameter p = Record();
        c.change(p);
        // Made anew in each round, so its count of log lines starts at zero.
        CRecordingView view;
        CView* previousView = m_mainframwindows_view;
        m_mainframwindows_view = &view;
        std::vector<std::string> a;
        const bool ok = CDataProjectSolidTool::PlyflowProgramArguments(L"/w/b", p, a);
        // Restored before the checks: view dies at the end of the round, and the global must not
        // go on pointing to it.
        m_mainframwindows_view = previousView;
        EXPECT_EQ(ok, c.value != nullptr) << c.name;
        // The branch also keeps the null option of a refused case away from ValueOf, whose string
        // parameter cannot be built from null.
        if (c.value != nullptr) {
            EXPECT_EQ(ValueOf(a, c.option), c.value) << c.name;
        } else {
            // A refusal has to be reported, and with exactly one log line.
            EXPECT_EQ(view.Count(hostview::MSG_LOG_LINE), 1) << c.name;
        }
    }
}

TEST(ExecutePlyflow, ReadsTheProgramsVolumeMeshAndRefusesAnUnreadableOne) {
    DataFolder data;
    // A right-handed tetrahedron as the program writes it.
    std::ofstream(data.Path("good.mesh"))
        << "MeshVersionFormatted 2\nDimension 3\nVertices\n4\n0 0 0 1\n1 0 0 1\n0 1 0 1\n"
           "0 0 1 1\nTetrahedra\n1\n1 2 3 4 1\nEnd\n";
    // Announces 9 vertices and then ends, so reading it must fail.
    std::ofstream(data.Path("bad.mesh")) << "MeshVersionFormatted 2\nDimension 3\nVertices\n9\n";
    // The program is looked for under this relative path inside the folder that MOLVEX_KILNBOX
    // names.
    fs::create_directories(data.Path("kilnbox/Win7/v2.13-2"));
    const std::string program = data.Path("kilnbox/Win7/v2.13-2/lattix-plyflow.exe");
    setenv("MOLVEX_KILNBOX", data.Path("kilnbox").c_str(), 1);
    for (const char* result : {"good.mesh", "bad.mesh"}) {
        // $4 is the result file.
        std::ofstream(program) << "#!/bin/sh\ncp '" << data.Path(result) << "' \"$4\"\n";
        // The script needs the execute right. Its stream was a temporary and is already closed,
        // which matters because a file still open for writing cannot be started.
        fs::permissions(program, fs::perms::owner_all);
        CRecordingView view;
        // The host and the main view are two separate globals; both point to the same recorder
        // during the run and are restored right after it.
        CAfxHost* previousHost = AfxSetHost(&view);
        CView* previousView = m_mainframwindows_view;
        m_mainframwindows_view = &view;
        const CString base = CDataProjectSolidTool::GetExecuteName();
        // The script never reads its input, so the text is arbitrary. The file is there to show
        // that it is deleted after the run.
        std::ofstream(base.ToUtf8() + ".mesh") << "surface";
        CLXPlyflowParameter p = Record();
        CSolidDataNew* solid = CDataProjectSolidTool::ExecutePlyflow(base, &p);
        m_mainframwindows_view = previousView;
        AfxSetHost(previousHost);
        const bool good = std::string(result) == "good.mesh";
        EXPECT_EQ(solid != nullptr, good) << result;
        if (solid != nullptr) {
            EXPECT_EQ(solid->m_TetrahedralDataVector->size(), 1u);
            // The returned solid belongs to the caller and has to be released here.
            DeleteSolidDataNew(solid, true);
        }
        // An unreadable result brings up one message box, a good run none.
        EXPECT_EQ(view.Count(CRecordingView::kMessageBox), good ? 0 : 1) << result;
        // Input and result are both removed, whether or not the result could be read.
        EXPECT_FALSE(fs::exists(base.ToUtf8() + ".mesh")) << result;
        EXPECT_FALSE(fs::exists(base.ToUtf8() + ".Plyflow.mesh")) << result;
    }
    // Reached even after a failed check, since EXPECT, unlike ASSERT, does not leave the test.
    unsetenv("MOLVEX_KILNBOX");
}

}  // namespace
