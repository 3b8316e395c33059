// The compute pipeline and the phase drivers, with recording operators in the seam.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "api/EngineSeam.h"
#include "api/PhaseDrivers.h"
#include "api/Session.h"
#include "engine/Decimation.h"
#include "engine/EngineOptions.h"
#include "engine/SplitPasses.h"
#include "lattix-polish/PolishFixtures.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

using Params = std::vector<std::pair<const char*, const char*>>;
using Calls = std::vector<std::string>;

// Global because the operators are lambdas stored as plain function pointers and cannot capture.
// start() empties it, so each run is compared from its first call.
Calls calls;

// Returns the success value, so that a recording operator lets the pipeline go on to the next
// step.
int record(const char* name) {
    calls.push_back(name);
    return 1;
}

// Operators that only say they ran.
polish::EngineOperators recording_operators() {
    using polish::WorkMesh;
    // Members not assigned below stay null, among them the report operators. A computation gets by
    // without those, whereas a missing tabvo2 makes it fail.
    polish::EngineOperators ops{};
    ops.setvoi = [](WorkMesh*, int) { return record("setvoi"); };
    ops.tabvo2 = [](WorkMesh*, double*) { return record("tabvo2"); };
    ops.rchsub = [](WorkMesh*, int) { return record("rchsub"); };
    ops.ptmult = [](WorkMesh*, int) { return record("ptmult"); };
    ops.delnul = [](WorkMesh*, double) { return record("delnul"); };
    ops.sident = [](WorkMesh*, int) { return record("sident"); };
    ops.norpoi = [](WorkMesh*, int, int) { return record("norpoi"); };
    ops.tgepoi = [](WorkMesh*, int, int) { return record("tgepoi"); };
    ops.noshrk = [](WorkMesh*) { return record("noshrk"); };
    ops.denois = [](WorkMesh*) { return record("denois"); };
    ops.compute_size_map = [](WorkMesh*, int first) {
        // The flag goes into the recorded name, so the expected lists can tell the first size map
        // from its later updates.
        return record(first ? "compute_size_map(1)" : "compute_size_map(0)");
    };
    ops.updqua_a = [](WorkMesh*) { return record("updqua_a"); };
    ops.subdvd = [](WorkMesh*, int) { return record("subdvd"); };
    ops.grist3 = [](WorkMesh*) { return record("grist3"); };
    ops.grist1 = [](WorkMesh*) { return record("grist1"); };
    ops.grist2 = [](WorkMesh*) { return record("grist2"); };
    ops.grist22 = [](WorkMesh*) { return record("grist22"); };
    ops.optra4 = [](WorkMesh*, int) { return record("optra4"); };
    ops.optfem = [](WorkMesh*, int) { return record("optfem"); };
    ops.gristq = [](WorkMesh*, int) { return record("gristq"); };
    return ops;
}

// A session on the unit cube whose seam holds the recording operators, run in a folder of
// its own: debug runs write their log and meshes into the current folder.
class PolishCompute : public SessionTest {
protected:
    // As a member of the fixture it is destroyed after TearDown has run, so the session closes
    // before the folder object goes.
    const WorkFolder folder;

    void SetUp() override {
        SessionTest::SetUp();
        // Must be saved before the next line overwrites the seam. Besides restoring it, the copy
        // gives tests the linked report functions.
        saved = polish::engine_operators;
        polish::engine_operators = recording_operators();
        start();
    }
    void TearDown() override {
        polish::engine_operators = saved;
        SessionTest::TearDown();
    }
    void start() {
        cube = lattix_mesh_new_in_memory(context);
        lattix_mesh_set_vertex_count(cube, 8);
        for (int i = 0; i < 8; ++i) {
            // The bits of i are the coordinates: bit 0 is x, bit 1 is y, bit 2 is z. For i = 5
            // this gives (1, 0, 1), which becomes vertex 6.
            const double p[3] = {double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)};
            lattix_mesh_set_vertex_coordinates(cube, i + 1, p);
        }
        // Two triangles per face, numbered from 1 and wound so that the normals point outwards: 1,
        // 3, 4 lies in z = 0 and its normal points to -z. Keep the winding when editing, since the
        // reports include the enclosed volume.
        const int faces[12][3] = {{1, 3, 4}, {1, 4, 2}, {5, 6, 8}, {5, 8, 7}, {1, 2, 6}, {1, 6, 5},
                                  {3, 7, 8}, {3, 8, 4}, {1, 5, 7}, {1, 7, 3}, {2, 4, 8}, {2, 8, 6}};
        lattix_mesh_set_triangle_count(cube, 12);
        for (int t = 0; t < 12; ++t) lattix_mesh_set_triangle_vertices(cube, t + 1, faces[t]);
        ASSERT_EQ(lattix_polish_set_surface_mesh(session, cube), 0);
        // Drops whatever handing over the input has recorded, so tests see what they trigger
        // themselves.
        calls.clear();
        log.clear();
    }
    // Needed before every further computation in a test, because a session computes once. It
    // leaves the seam as it is: an operator replaced by the test stays replaced until TearDown.
    void restart() {
        close();
        open(0);
        start();
    }
    polish::EngineOperators saved{};
    lattix_mesh_t* cube = nullptr;
};

TEST_F(PolishCompute, LevelsChooseTheOperators) {
    // The expected calls are built from three parts: these five, the two for normals and tangents
    // below, and the tail listed with each case. The first two parts are the same at every level,
    // so a change to preprocessing shows up in all rows.
    const Calls prepare = {"tabvo2", "setvoi", "ptmult", "delnul", "sident"};
    const Calls normals = {"norpoi", "tgepoi"};
    struct Case {
        Params set;
        int level;
        Calls after_preprocessing;
    };
    // Switching enrich off negates the level, 1 to -1 and 2 to -2, and drops grist3. A target
    // vertex count puts grist22 in place of both grist3 and grist2 while the level stays 2.
    // Subdivision level 1 has nothing to cut, so its tail is empty although the level is still 4.
    const Case cases[] = {
        {{},
         1,
         {"compute_size_map(1)", "grist3", "compute_size_map(0)", "grist1", "optra4",
          "compute_size_map(0)"}},
        {{{"enrich", "no"}},
         -1,
         {"compute_size_map(1)", "compute_size_map(0)", "grist1", "optra4", "compute_size_map(0)"}},
        {{{"Hausdorff_like", "yes"}}, 2, {"grist3", "grist2"}},
        {{{"Hausdorff_like", "yes"}, {"target_vertex_count", "5"}}, 2, {"grist22"}},
        {{{"Hausdorff_like", "yes"}, {"enrich", "no"}}, -2, {"grist2"}},
        {{{"optimisation", "geometry"}},
         3,
         {"compute_size_map(1)", "grist3", "optra4", "compute_size_map(0)"}},
        {{{"uniform_subdivision", "yes"}, {"uniform_subdivide_level", "3"}},
         4,
         {"subdvd", "tabvo2"}},
        {{{"uniform_subdivision", "yes"}, {"uniform_subdivide_level", "1"}}, 4, {}},
        {{{"optimisation", "check_only"}}, 5, {}},
        {{{"optimisation", "only"}}, 0, {"optra4"}},
    };
    for (const Case& c : cases) {
        // The label uses the last parameter of the row. The empty test comes first because back()
        // must not be called on an empty vector.
        SCOPED_TRACE(c.set.empty() ? "defaults"
                                   : std::string(c.set.back().first) + " " + c.set.back().second);
        restart();
        for (const auto& kv : c.set)
            ASSERT_EQ(lattix_polish_set_param(session, kv.first, kv.second), 0);
        ASSERT_EQ(lattix_polish_compute(session), 0);
        EXPECT_EQ(polish::engine_options.optim_level, c.level);
        Calls expected = prepare;
        expected.insert(expected.end(), normals.begin(), normals.end());
        expected.insert(expected.end(), c.after_preprocessing.begin(), c.after_preprocessing.end());
        EXPECT_EQ(calls, expected);
        // Phase 4 is where a completed computation ends, whatever its level. Depth 0 means that
        // every routine name pushed on the way was popped again.
        EXPECT_EQ(polish::phase, 4);
        EXPECT_EQ(polish::routine_depth, 0);
    }
}

TEST_F(PolishCompute, LengthRatiosFollowTheOutputOfEachComputation) {
    // A quadrangle result wants edges twice as long; the next computation starts afresh.
    struct Case {
        bool quads;
        double long_ratio, short_ratio;
    };
    // The order of the rows matters: the triangle run comes second to show that the doubled ratios
    // of the quadrangle run do not remain in the globals.
    const Case cases[] = {{true, 2.8286, 1.4142}, {false, 1.4143, 0.7071}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quads ? "quadrangles" : "triangles");
        restart();
        // The bit is set directly in the working mesh, after restart() has handed over the input
        // and before the computation reads it.
        if (c.quads)
            polish::current_session->params->work_mesh->option_bits |= polish::OPT_QUAD_OUTPUT;
        ASSERT_EQ(lattix_polish_compute(session), 0);
        // Exact comparison is sound here even if the ratios are doubled by arithmetic, since
        // multiplying by 2 is exact in binary floating point: twice 1.4143 is 2.8286.
        EXPECT_EQ(polish::split_state.long_edge_ratio, c.long_ratio);
        EXPECT_EQ(polish::short_edge_ratio, c.short_ratio);
        // The metric code has its own copies of both ratios, and these must agree with the ones
        // used for splitting.
        EXPECT_EQ(polish::metric_edge_long, c.long_ratio);
        EXPECT_EQ(polish::metric_edge_short, c.short_ratio);
    }
}

TEST_F(PolishCompute, ReportsAtTheirPhasesAndVerbosities) {
    // Each text opens one report; they must come in this order.
    const std::string quality = "  -- SURFACE MESH QUALITY   12\n";
    // The leading blanks are part of the match. They keep this text from being found inside the
    // "NEW APPARENT VOLUME" line, just as the dashes keep the first quality title apart from the
    // "RESULTING" one.
    const std::string volume = "     APPARENT VOLUME     ";
    const std::string information = "  -- SURFACE MESH INFORMATION\n";
    const std::string gap = "  -- GEOMETRIC APPROXIMATION";
    const std::string lengths = "  -- RESULTING EDGE LENGTHS";
    const std::string result = "  -- RESULTING SURFACE MESH QUALITY   12\n";
    const std::string new_volume = "     NEW APPARENT VOLUME ";
    const std::string counts = "     TOTAL NUMBER OF VERTICES           8\n";
    struct Case {
        Params set;
        std::vector<std::string> reports;
    };
    // Repeated entries are deliberate: with debug the gap report appears twice and the edge
    // lengths three times, and the position of each one is checked. Verbosity 0 must produce no
    // report at all.
    const Case cases[] = {
        {{}, {quality, volume, result, new_volume, counts}},
        {{{"verbose", "5"}, {"debug", "yes"}},
         {quality, volume, information, gap, lengths, gap, quality, lengths, lengths, result,
          new_volume, counts}},
        {{{"verbose", "0"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set.empty() ? "defaults" : c.set.front().second);
        restart();
        for (const auto& kv : c.set)
            ASSERT_EQ(lattix_polish_set_param(session, kv.first, kv.second), 0);
        // The recording operators leave these six null, so the linked functions are put back from
        // the saved copy. The mesh operators go on recording and the cube stays unchanged.
        polish::engine_operators.quality_report = saved.quality_report;
        polish::engine_operators.counts_report = saved.counts_report;
        polish::engine_operators.balance_reports = saved.balance_reports;
        polish::engine_operators.length_report = saved.length_report;
        polish::engine_operators.gap_report = saved.gap_report;
        polish::engine_operators.apparent_volume = saved.apparent_volume;
        ASSERT_EQ(lattix_polish_compute(session), 0);
        std::vector<std::string> seen;
        const std::string all_reports[] = {quality, volume, information, gap,
                                           lengths, result, new_volume,  counts};
        // Messages are scanned in logged order, so seen follows the run. If one message held
        // several titles, they would be added in the order of all_reports.
        for (const RecordedMessage& m : log.with_number(0)) {
            for (const std::string& r : all_reports) {
                if (m.text.find(r) != std::string::npos) seen.push_back(r);
            }
        }
        EXPECT_EQ(seen, c.reports);
        // The resulting quality stays in every triangle: the cube's halves of squares.
        if (!c.reports.empty()) {
            const polish::WorkMesh* mesh = polish::current_session->params->work_mesh;
            for (int t = 1; t <= mesh->triangle_count; ++t) {
                // The expected value is about 1.3938. It equals longest side times perimeter over
                // area, divided by the same product for an equilateral triangle: sqrt(2) * (2 +
                // sqrt(2)) / 0.5 = 9.657 over 4 * sqrt(3) = 6.928. Lower is better on that scale,
                // with 1 for the equilateral triangle.
                EXPECT_NEAR(mesh->triangles[t].quality, (1 + std::sqrt(2.0)) / std::sqrt(3.0),
                            1e-12);
            }
        }
    }
}

TEST_F(PolishCompute, SandPaperSmoothsInsteadOfRemeshing) {
    ASSERT_EQ(lattix_polish_set_param(session, "sand_paper", "yes"), 0);
    ASSERT_EQ(lattix_polish_compute(session), 0);
    // By default smoothing replaces more than the remeshing: delnul, the normals and tangents, and
    // the final optra4 are absent as well.
    EXPECT_EQ(calls, (Calls{"tabvo2", "setvoi", "ptmult", "sident", "noshrk"}));
    restart();
    ASSERT_EQ(lattix_polish_set_param(session, "sand_paper", "yes"), 0);
    ASSERT_EQ(lattix_polish_set_param(session, "optimisation", "only"), 0);
    ASSERT_EQ(lattix_polish_compute(session), 0);
    // With optimisation only, denois takes the place of noshrk, and delnul and optra4 are back.
    // The normals and tangents are still left out.
    EXPECT_EQ(calls, (Calls{"tabvo2", "setvoi", "ptmult", "delnul", "sident", "denois", "optra4"}));
}

TEST_F(PolishCompute, OneComputePerSessionWithProgress) {
    ASSERT_EQ(lattix_polish_compute(session), 0);
    const std::vector<RecordedMessage> progress = log.with_number(polish::PROGRESS_NUMBER);
    // Fatal, because front() and back() need a message to refer to, and at least two so that start
    // and end are separate reports.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.front().text, "Progress : 0.00%\n");
    EXPECT_EQ(progress.back().text, "Progress : 100.00%\n");
    log.clear();
    calls.clear();
    // The second call is turned away before any work: no message, no operator call, and the phase
    // stays at 4. The reason is left in last_status, with the same value that the drivers set when
    // called in the wrong phase.
    EXPECT_EQ(lattix_polish_compute(session), -1);
    EXPECT_TRUE(log.messages.empty());
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(polish::current_session->last_status, -7000);
    EXPECT_EQ(polish::phase, 4);
    // The result is still handed out: the cube as read (the recording operators change
    // nothing).
    lattix_mesh_t* out = nullptr;
    ASSERT_EQ(lattix_polish_get_mesh(session, &out), 0);
    int vertices = 0, triangles = 0;
    lattix_mesh_get_vertex_count(out, &vertices);
    lattix_mesh_get_triangle_count(out, &triangles);
    EXPECT_EQ(vertices, 8);
    EXPECT_EQ(triangles, 12);
    EXPECT_EQ(lattix_polish_regain_mesh(session, out), 0);
    // Even verbose: no progress at all.
    restart();
    ASSERT_EQ(lattix_polish_set_param(session, "verbose", "4"), 0);
    ASSERT_EQ(lattix_polish_compute(session), 0);
    EXPECT_TRUE(log.with_number(polish::PROGRESS_NUMBER).empty());
}

TEST_F(PolishCompute, RefusalsAndFailures) {
    // No input mesh: refused without a message.
    close();
    // start() is left out on purpose, so this session has no input mesh.
    open(0);
    log.clear();
    EXPECT_EQ(lattix_polish_compute(session), -1);
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(lattix_polish_compute(nullptr), -1);
    // A failing check stops before any phase.
    restart();
    // The parameter itself is accepted; it is the check at the start of the computation that
    // rejects it. The phase therefore stays 0 and no result can be fetched.
    ASSERT_EQ(lattix_polish_set_param(session, "tags", "ignore"), 0);
    EXPECT_EQ(lattix_polish_compute(session), -1);
    EXPECT_EQ(lattix_polish_get_EXE_status(), 48);
    EXPECT_EQ(polish::phase, 0);
    EXPECT_TRUE(calls.empty());
    lattix_mesh_t* out = nullptr;
    EXPECT_EQ(lattix_polish_get_mesh(session, &out), -1);
    // An operator that fails is named by error 505 and ends the run.
    restart();
    // Replaced after restart() and left in place, which is why this case comes last. The run stops
    // during preprocessing: the phase remains 1, but the routine names have been popped.
    polish::engine_operators.delnul = [](polish::WorkMesh*, double) { return 0; };
    EXPECT_EQ(lattix_polish_compute(session), -1);
    EXPECT_EQ(log.texts(-6007000), "ABNORMAL EXIT (delnul).\n");
    EXPECT_EQ(polish::phase, 1);
    EXPECT_EQ(polish::routine_depth, 0);
}

TEST_F(PolishCompute, MissingOperatorsFailByName) {
    // With every pointer null, the error names the first operator the pipeline needs, tabvo2,
    // which also heads the call lists above.
    polish::engine_operators = polish::EngineOperators{};
    EXPECT_EQ(lattix_polish_compute(session), -1);
    EXPECT_EQ(log.texts(-6007000), "ABNORMAL EXIT (tabvo2).\n");
    EXPECT_EQ(polish::exe_status, 70);
    // The session still ends cleanly and a new one can be made.
    lattix_polish_session_delete(session);
    // Stored in the fixture's own member, so that TearDown closes the new session instead of the
    // deleted one.
    session = lattix_polish_session_new(context);
    ASSERT_NE(session, nullptr);
}

TEST_F(PolishCompute, DriversRefuseTheWrongPhase) {
    // The phase is forced back to 0 and the drivers are called directly, without the compute
    // function around them. Each must refuse by its return value alone, without logging anything.
    polish::phase = 0;
    EXPECT_EQ(polish::preprocess_pipeline(0), -1);
    EXPECT_EQ(polish::current_session->last_status, -7000);
    EXPECT_EQ(polish::grist4(), -1);
    EXPECT_EQ(polish::optimise_pipeline(), -1);
    EXPECT_TRUE(log.messages.empty());
}

}  // namespace
}  // namespace polish_test

namespace polish_test {
namespace {

TEST_F(PolishCompute, DumpsWriteTheInputAndTheResult) {
    ASSERT_EQ(lattix_polish_set_param(session, "dump", "yes"), 0);
    ASSERT_EQ(lattix_polish_set_param(session, "min_size", "2%"), 0);
    ASSERT_EQ(lattix_polish_set_param(session, "debug", "yes"), 0);
    ASSERT_EQ(lattix_polish_compute(session), 0);
    // The percentage is turned into a fraction, 2% to 0.02, and marked as relative.
    EXPECT_NE(log.texts(0).find("LX-Polish: [debug] min_size == 0.02 (relative)\n"),
              std::string::npos);
    // The files are read back in a context of their own, so the check rests on what was written
    // and not on meshes the session still holds. Their relative names resolve in the test's work
    // folder.
    lattix_context_t* reader = lattix_context_new();
    for (const char* name : {"LX-Polish-debug-skin.mesh", "LX-Polish-debug-result.mesh"}) {
        lattix_mesh_t* read = lattix_mesh_new_read_mesh(reader, name);
        ASSERT_NE(read, nullptr) << name;
        int triangles = 0;
        lattix_mesh_get_triangle_count(read, &triangles);
        EXPECT_EQ(triangles, 12) << name;
    }
    lattix_context_delete(reader);
    FILE* sol = std::fopen("LX-Polish-debug-result.sol", "r");
    EXPECT_NE(sol, nullptr);
    if (sol != nullptr) std::fclose(sol);
    EXPECT_NE(log.texts(0).find("LX-Polish: [dump] dumping resulting sizemap\n"),
              std::string::npos);
    // The getters hand out the mesh and the size map the dump built, counted once.
    lattix_sizemap_t* dumped = polish::current_session->params->output_sizemap;
    ASSERT_NE(dumped, nullptr);
    // The dump builds the size map without counting itself as a user, so the count is still 0
    // before the first getter call.
    EXPECT_EQ(polish::current_session->params->output_sizemap_refs, 0u);
    lattix_sizemap_t* map = nullptr;
    ASSERT_EQ(lattix_polish_get_sizemap(session, &map), 0);
    EXPECT_EQ(map, dumped);
    EXPECT_EQ(lattix_polish_regain_sizemap(session, map), 0);
    // Read before the getter is called, so that the comparison shows the getter reusing this mesh
    // and not building another. Fetching it raises the count to 1.
    lattix_mesh_t* built = polish::current_session->params->output_mesh;
    lattix_mesh_t* out = nullptr;
    ASSERT_EQ(lattix_polish_get_mesh(session, &out), 0);
    EXPECT_EQ(out, built);
    EXPECT_EQ(polish::current_session->params->output_mesh_refs, 1u);
    EXPECT_EQ(lattix_polish_regain_mesh(session, out), 0);
}

}  // namespace
}  // namespace polish_test
