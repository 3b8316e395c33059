// Mesher runs as the mesher sees them (parameters and size maps recorded in order), the
// message callback with its progress and failed faces, and the memory tests.
#include <algorithm>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "SurfaceMeshFixture.h"
#include "corvane/SurfaceData.h"
#include "geoweave/FaceWorkBounds.h"
#include "geoweave/FacetorCurvatureAngle.h"
#include "lattix/context.h"
#include "lattix/message.h"
#include "surfacemesh/internal/FcxBodyCad.h"
#include "surfacemesh/internal/FcxBodyMeshing.h"
#include "surfacemesh/internal/FcxMesherRun.h"
#include "trellis/ThreadBudget.h"

using namespace surfacemesh_test;

namespace {

// What the session received, in order: "name=value", or "map:<type>" for a size map.
std::vector<std::string> g_Recorded;
// RecordParam and RecordSizemap take this lock because MeshFcxBodiesInParallel runs mesher
// sessions on several threads at once, and each push changes the shared list. The tests clear and
// read the list without the lock, so they must do that before a run starts or after it has
// returned.
std::mutex g_RecordedMutex;

// Notes the pair, then hands it to the real setter and returns its status, so a recorded run still
// meshes as usual. The lock is released before the forwarding call. Bodies that run side by side
// may mix their entries, so the order can be relied on only within a single run.
int RecordParam(lattix_facetor_session_t* session, const char* name, const char* value) {
    {
        std::lock_guard<std::mutex> lock(g_RecordedMutex);
        g_Recorded.push_back(std::string(name) + "=" + value);
    }
    return lattix_facetor_set_param(session, name, value);
}

// The type number is all that is kept of the map; the map itself goes on to the session, and the
// status comes back unchanged. A test can therefore tell which maps arrived and when, but not what
// sizes they answer.
int RecordSizemap(lattix_facetor_session_t* session, lattix_sizemap_t* map) {
    int type = 0;
    lattix_sizemap_get_type(map, &type);
    {
        std::lock_guard<std::mutex> lock(g_RecordedMutex);
        g_Recorded.push_back("map:" + std::to_string(type));
    }
    return lattix_facetor_data_set_sizemap(session, map);
}

// The described box of 10 x 20 x 30 mm with its size tables at 4 mm and a recorder in place.
struct RecordedRun {
    // The order of the members matters: body is taken from doc, so doc must come first, and as
    // members are destroyed in reverse the host outlives the document and the body.
    HostScope host;
    CComPtr<CForgeDocument> doc = OpenDocument(Box(10, 20, 30));
    CComPtr<IForgeBody> body = Bodies(doc)[0];
    lattix_context_t* context = lattix_context_new();
    lattix_cad_t* cad = nullptr;
    DiscreteCad* dcad = nullptr;
    // One entry for each of the box's 6 faces, 12 edges and 8 vertices, with a factor of 1.2 per
    // face. A box with other counts would need other lengths here.
    std::vector<double> faces = std::vector<double>(6, 4.0), edges = std::vector<double>(12, 4.0),
                        vertices = std::vector<double>(8, 4.0),
                        factors = std::vector<double>(6, 1.2);
    // In force for as long as the RecordedRun lives. A further scope opened inside that time, as
    // the tiny-size test does, takes its place for the runs that follow.
    FcxSessionCallsScope recorder{FcxSessionCalls{RecordParam, RecordSizemap}};

    // Starts with an empty list, so whatever an earlier run recorded is gone once a new
    // RecordedRun is built; read the old entries first. The body must be described by the builder
    // that matches the run to follow: parallel for RunFcxBodyMesherParallel, otherwise the serial
    // one.
    explicit RecordedRun(bool parallel = false) {
        g_Recorded.clear();
        CArray<FacetorRestrictPt> none;
        HookFcxMesherCallbacks(context, nullptr);
        const int status =
            parallel ? BuildFcxBodyCadParallel(body, none, none, faces, edges, vertices, 2, 0,
                                               false, 6, 24, 8, context, &cad, &dcad, false)
                     : BuildFcxBodyCad(body, context, &cad, &dcad, nullptr, none, none, faces,
                                       edges, vertices, 4.0, 0.0, false);
        // An ASSERT cannot be used here, as it returns from the function and a constructor does
        // not allow that. A failed build is reported, and the test body still runs.
        EXPECT_EQ(status, 0);
    }
    // The cad was built on the context and so is deleted before it. The recorder, the body and the
    // document are members, and are still there while this runs.
    ~RecordedRun() {
        lattix_cad_delete(cad);
        lattix_context_delete(context);
        lattix_dcad_delete(dcad);
    }
};

// Reads the budget of the calling thread at the moment of the call. Build the expected text on the
// thread that starts the run and under the same ThreadBudgetScope, or the two differ for no fault
// of the run.
std::string Threads() { return "max_number_of_threads=" + std::to_string(GetThreadBudget()); }

// The thread counts the runs recorded since the last clearing, in order.
std::vector<int> RecordedThreads() {
    // The key includes the equals sign, so what follows it is the bare number:
    // "max_number_of_threads=4" gives 4.
    const std::string key = "max_number_of_threads=";
    std::vector<int> counts;
    for (const std::string& entry : g_Recorded)
        if (entry.compare(0, key.size(), key) == 0)
            counts.push_back(std::stoi(entry.substr(key.size())));
    return counts;
}

// Takes the first list by value and extends that copy, so calls can be nested and the constant
// tails stay as they are.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What a serial run sends after "manifold_geometry". The lists are compared whole, so a parameter
// added, dropped or moved in the run has to be changed here in the same place.
const std::vector<std::string> kSerialTail = {"remove_nano_edges=1",
                                              "force_bad_surface_element_removal=1",
                                              "bad_surface_element_aspect_ratio=8",
                                              "respect_geometry=1",
                                              "respect_topology=1",
                                              "create_tag_on_collision=1",
                                              "CheckWellDefined=8",
                                              "tags=respect",
                                              "closed_geometry=yes",
                                              "debug=0",
                                              "verbose=3"};
// The same eleven names as in the serial tail but in another order, and four values differ:
// closed_geometry is no, verbose is 1, the aspect ratio is 100 and tags is ignore.
const std::vector<std::string> kParallelTail = {"closed_geometry=no",
                                                "debug=0",
                                                "verbose=1",
                                                "remove_nano_edges=1",
                                                "force_bad_surface_element_removal=1",
                                                "bad_surface_element_aspect_ratio=100",
                                                "tags=ignore",
                                                "respect_geometry=1",
                                                "respect_topology=1",
                                                "create_tag_on_collision=1",
                                                "CheckWellDefined=8"};

}  // namespace

// Each case builds a new RecordedRun, so the list holds that case's entries alone. The expected
// list is put together from a common head, the case's own middle part, a common rest and the
// serial tail.
TEST(FcxMesherRun, SerialRunsSendTheirParametersAndMapsInOrder) {
    struct Case {
        const char* name;
        int physical, geometric;
        bool flag, constraints;
        std::vector<std::string> middle;  // from the maps to "manifold_geometry"
    };
    const std::vector<std::string> rest = {"gradation=1.200000", "process_3d_topology=yes",
                                           "merge_edges=yes", "remove_tiny_edges=yes",
                                           "manifold_geometry=yes"};
    // Maps 1, 2, 3 and 5 go out in the two cases with physical mode 2 and geometric mode 0; with
    // geometric mode 1 none of them is sent, although the physical mode is still local. Map 6
    // follows the size constraint, not the physical mode: it is there in both cases that have one.
    // Mode 3 sends no physical_size_mode at all.
    const std::vector<Case> cases = {
        {"plain local",
         2,
         0,
         false,
         false,
         {"map:1", "map:2", "map:3", "map:5", "physical_size_mode=local",
          "geometric_size_mode=none"}},
        {"local with flag and constraints",
         2,
         0,
         true,
         true,
         {"map:1", "map:2", "map:3", "map:5", "map:6", "physical_size_mode=local",
          "geometric_size_mode=local"}},
        {"local, geometric global",
         2,
         1,
         false,
         false,
         {"physical_size_mode=local", "geometric_size_mode=global"}},
        {"global",
         1,
         0,
         false,
         true,
         {"map:6", "physical_size_mode=global", "geometric_size_mode=local"}},
        {"mode 3", 3, 0, false, false, {"geometric_size_mode=local"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedRun run;
        FcxMesherRunParameters record;
        record.PhysicalSizeMode = c.physical;
        record.GeometricSizeMode = c.geometric;
        record.SizeModeFlag = c.flag;
        record.GlobalSize = 4.0;
        record.MinSize = 10.0;  // the body size
        record.SmallestLocalSize = 5.0;
        record.MinSizeRatio = 0.2;
        // A single constraint is enough to bring in map 6; without one the list stays empty and no
        // such map is expected.
        if (c.constraints) record.Constraints.SphereSizeConstraint.push_back({2, 3, 5, 5, 5});
        CSurfaceData object;
        CSurfaceData* result = nullptr;
        const int status =
            RunFcxBodyMesher(&object, &result, false, run.context, run.cad, run.dcad, run.faces,
                             run.edges, run.vertices, run.factors, record);
        EXPECT_EQ(status, 0);
        // The record is written to as well as read: the body size of 10 times the ratio of 0.2
        // gives 2.0, which replaces MinSize and is the value sent as "size_min". A record used for
        // a second run needs its MinSize set again.
        EXPECT_DOUBLE_EQ(record.MinSize, 2.0);
        const std::vector<std::string> expected = Concat(
            Concat(
                Concat({Threads(), "global_physical_size=4.000000", "size_min=2.000000"}, c.middle),
                rest),
            kSerialTail);
        EXPECT_EQ(g_Recorded, expected);
        // The result belongs to the caller, who deletes it below. The check has to stop the test
        // on null, as the next line reads through the pointer.
        ASSERT_NE(result, nullptr);
        EXPECT_GT(result->m_FaceArray.size(), 0u);
        delete result;
    }
}

// Runs the variant that takes plain values in place of a record, with no object; the last argument
// is the flag under test. A count of exactly 1 rules out both a missing entry and one sent twice,
// and its place in the list is left to the test above.
TEST(FcxMesherRun, NonManifoldFlagSendsManifoldGeometryNo) {
    for (const bool nonManifold : {false, true}) {
        SCOPED_TRACE(nonManifold ? "non-manifold" : "manifold");
        RecordedRun run;
        CSurfaceData* result = nullptr;
        RunFcxBodyMesherWithValues(nullptr, &result, false, run.context, run.cad, run.dcad,
                                   run.faces, run.edges, run.vertices, run.factors, 1, 0, 4.0, 1.2,
                                   10.0, 5.0, -1.0, false, nonManifold);
        const std::string expected =
            std::string("manifold_geometry=") + (nonManifold ? "no" : "yes");
        EXPECT_EQ(std::count(g_Recorded.begin(), g_Recorded.end(), expected), 1);
        delete result;
    }
}

// This is one body meshed by the parallel variant, so its entries come in a fixed order and can be
// compared whole. Ahead of the tail it differs from a plain local serial run in sending no map 1
// and in "merge_edges=no".
TEST(FcxMesherRun, ParallelRunSendsItsOwnTail) {
    RecordedRun run(true);
    CSurfaceData* result = nullptr;
    const int status = RunFcxBodyMesherParallel(
        &result, run.context, run.cad, run.dcad, MakeFcxSizeTable(run.faces),
        MakeFcxSizeTable(run.edges), MakeFcxSizeTable({}), 2, 0, 4.0, 1.2, 10.0, 5.0, 0.2, false);
    EXPECT_EQ(status, 0);
    const std::vector<std::string> expected =
        Concat({Threads(), "global_physical_size=4.000000", "size_min=2.000000", "map:2", "map:3",
                "map:5", "physical_size_mode=local", "geometric_size_mode=none",
                "gradation=1.200000", "process_3d_topology=yes", "merge_edges=no",
                "remove_tiny_edges=yes", "manifold_geometry=yes"},
               kParallelTail);
    EXPECT_EQ(g_Recorded, expected);
    ASSERT_NE(result, nullptr);
    delete result;
}

// A host's bound on an element's turn reaches the serial and the parallel runs as the mesher's
// surface and curve angles, with the chordal deviation of a chord that turns so far (20
// degrees: 0.349 rad, squared over 8), and the face-factor maps answer it. Without one nothing
// is sent and the maps answer the mesher's own 8 degrees.
TEST(FcxMesherRun, AHostsCurvatureAngleReachesEveryRunAndItsFaceFactorMaps) {
    // Keeps the entries that begin with one of the two prefixes; "angle_mesh" covers both
    // angle_meshs and angle_meshc. Other parameters are dropped, so the two kinds of run can share
    // one expected list.
    const auto sentAngles = [] {
        std::vector<std::string> sent;
        for (const std::string& entry : g_Recorded)
            if (entry.rfind("angle_mesh", 0) == 0 || entry.rfind("chordal_error", 0) == 0)
                sent.push_back(entry);
        return sent;
    };
    // 20 degrees are 0.34907 rad; squared that is 0.12185, and an eighth of it is 0.015231, at the
    // six decimals the run sends.
    const std::vector<std::string> twenty = {"angle_meshs=20.000000", "angle_meshc=20.000000",
                                             "chordal_error=0.015231"};
    for (const double degrees : {0.0, 20.0}) {
        SCOPED_TRACE(degrees);
        // Opened before the runs and closed at the end of each pass, so the angle holds for both
        // runs and for the map callbacks called directly below.
        const FcxCurvatureAngleScope scope(degrees);
        const std::vector<std::string> expected =
            degrees > 0.0 ? twenty : std::vector<std::string>{};
        {
            RecordedRun run;
            CSurfaceData* result = nullptr;
            // This run has its geometric mode at 1, while the parallel one below has 0 with its
            // last flag set. The angles are expected from both, so they do not hang on one
            // geometric mode.
            RunFcxBodyMesherWithValues(nullptr, &result, false, run.context, run.cad, run.dcad,
                                       run.faces, run.edges, run.vertices, run.factors, 1, 1, 4.0,
                                       1.2, 10.0, 5.0, -1.0, false, false);
            EXPECT_EQ(sentAngles(), expected);
            delete result;
        }
        {
            RecordedRun run(true);
            CSurfaceData* result = nullptr;
            RunFcxBodyMesherParallel(&result, run.context, run.cad, run.dcad,
                                     MakeFcxSizeTable(run.faces), MakeFcxSizeTable(run.edges),
                                     MakeFcxSizeTable({}), 2, 0, 4.0, 1.2, 10.0, 5.0, 0.2, true);
            EXPECT_EQ(sentAngles(), expected);
            delete result;
        }
        const double angle = degrees > 0.0 ? degrees : 8.0;
        const std::vector<double> sizes = {1.5};
        FcxSizeTable table = MakeFcxSizeTable(sizes);
        double value = 2.5;
        // Starts at -1, a value that is not expected in any place, so an output the callback
        // leaves unwritten shows up in the comparison.
        double out[4] = {-1, -1, -1, -1};
        // Face 1 reads the first entry of the table, 1.5, which comes back third, after the angle;
        // the second and fourth outputs are 0.
        FcxFaceSizeFactorMapCallback(1, &out[0], &out[1], &out[2], &out[3], &table);
        EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{angle, 0, 1.5, 0}));
        // The last argument here is a plain double, not a size table. The two callbacks read it
        // differently, so they cannot be exchanged without changing what is passed.
        FcxConstantFaceFactorMapCallback(1, &out[0], &out[1], &out[2], &out[3], &value);
        EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{angle, 0, 2.5, 0}));
    }
    // The last scope has ended, so no angle may be left behind for the tests that follow.
    EXPECT_EQ(FcxCurvatureAngleScope::Degrees(), 0.0);
}

// Each run's mesher is handed its thread count from the job's budget, never the machine's
// cores: a body run alone the whole budget; bodies run side by side their worker's share,
// so that the shares together never pass the budget. Of the three boxes the first has 76 %
// of the area: it runs on that part of the budget (at least 1, leaving at least 1), and the
// two others share what is left, side by side. Which worker takes which of the two depends
// on which comes free first (one may take both), so each of them may run on either share.
TEST(FcxMesherRun, TheMesherTakesItsThreadsFromTheJobsBudget) {
    // With 76 % for the largest box: 7 threads give 5.32, so 5, and the two left go one to each
    // small body. 12 give 9.12, so 9, and the three left split into 2 and 1, hence either share.
    // 16 give 12.16, so 12, and leave 2 and 2. Of 2 threads the box would come to 1.52, but one
    // has to stay for the others, so it runs on 1.
    const struct {
        unsigned int budget;
        int largest;
        std::set<int> others;  // the shares a small body may run on
    } cases[] = {{1, 1, {1}},  {2, 1, {1}},     {3, 2, {1}},  {5, 4, {1}},
                 {7, 5, {1}}, {12, 9, {1, 2}}, {16, 12, {2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE("a budget of " + std::to_string(c.budget));
        const ThreadBudgetScope budget(c.budget);
        {
            RecordedRun run;
            CSurfaceData* result = nullptr;
            RunFcxBodyMesherWithValues(nullptr, &result, false, run.context, run.cad, run.dcad,
                                       run.faces, run.edges, run.vertices, run.factors, 1, 0, 4.0,
                                       1.2, 10.0, 5.0, -1.0, false, false);
            delete result;
            // One run sends its thread count once, so the list must be exactly this one entry,
            // equal to the whole budget.
            EXPECT_EQ(RecordedThreads(), std::vector<int>{static_cast<int>(c.budget)});
        }
        HostScope host;
        CComPtr<CForgeDocument> doc = OpenDocument(ThreeBoxes());
        std::vector<CComPtr<IForgeBody>> bodies = Bodies(doc);
        ASSERT_EQ(bodies.size(), 3u);
        // Keys are the bodies' positions from 1. The table holds bare pointers and has no destroy
        // functions, so destroying it releases no body; the bodies vector has to keep them alive
        // through the run.
        GHashTable* table = g_hash_table_new(g_direct_hash, g_direct_equal);
        for (size_t i = 0; i < bodies.size(); ++i)
            g_hash_table_insert(table, GINT_TO_POINTER(static_cast<int>(i) + 1), bodies[i].p());
        // The recorder of the block above went with its RecordedRun, so this part needs its own,
        // and the list has to be cleared or that run's count would be taken for a fourth body.
        FcxSessionCallsScope recorder{FcxSessionCalls{RecordParam, RecordSizemap}};
        g_Recorded.clear();
        FcxParallelRunValues values;
        values.PhysicalSizeMode = 2;
        values.GlobalSize = values.BodySize = 3.0;
        CSurfaceData* combined = nullptr;
        MeshFcxBodiesInParallel(&combined, table, nullptr, nullptr, std::vector<double>(16, 3.0),
                                std::vector<double>(40, 3.0), values);
        g_hash_table_destroy(table);
        EXPECT_NE(combined, nullptr);
        delete combined;
        std::vector<int> shares = RecordedThreads();
        // Bodies side by side record their counts in any order. Sorted, the largest share is last
        // and the two small bodies' shares come first.
        std::sort(shares.begin(), shares.end());
        // Stops the test here if a body was skipped or meshed twice, as the checks below read
        // fixed positions.
        ASSERT_EQ(shares.size(), 3u);
        EXPECT_EQ(shares.back(), c.largest);
        EXPECT_TRUE(c.others.count(shares[0]) && c.others.count(shares[1]))
            << shares[0] << " and " << shares[1];
        // The calling thread has its whole budget again.
        EXPECT_EQ(GetThreadBudget(), c.budget);
    }
}

TEST(FcxMesherRun, MinimumSizesAndTinySizesReachTheMesher) {
    RecordedRun run;
    FcxMesherRunParameters record;  // ratio -1: no minimum size
    record.PhysicalSizeMode = 1;
    record.GlobalSize = 4.0;
    record.MinSize = 10.0;
    CSurfaceData* result = nullptr;
    RunFcxBodyMesher(nullptr, &result, false, run.context, run.cad, run.dcad, run.faces, run.edges,
                     run.vertices, run.factors, record);
    // Entry 0 is the thread count, 1 the global size and 2 the minimum size. With at() a list that
    // is too short fails with an exception instead of being read past its end.
    EXPECT_EQ(g_Recorded.at(2), "size_min=0.000000");
    EXPECT_EQ(record.MinSize, 0.0);
    delete result;
    result = nullptr;

    // A size below 5e-7 keeps its value instead of becoming "0.000000"; the run is not done
    // with null objects.
    RecordedRun tiny;
    // Building tiny has emptied the list, so the first run's entries cannot hide a send from the
    // refused run. MinSize must be given again because the run above wrote 0.0 into the record.
    record.GlobalSize = 4e-7;
    record.MinSizeRatio = 0.5;
    record.MinSize = 4e-7;
    record.SmallestLocalSize = 1.0;
    // Refused before a single parameter is sent. The record's MinSize is left alone too: the next
    // run still gets 2e-07 from 4e-7 times 0.5, where a second scaling would have made it 1e-07.
    EXPECT_EQ(RunFcxBodyMesher(nullptr, &result, false, tiny.context, nullptr, nullptr, tiny.faces,
                               tiny.edges, tiny.vertices, tiny.factors, record),
              -1);
    EXPECT_TRUE(g_Recorded.empty());
    // Meshing at 4e-7 mm would never end: this recorder keeps the texts from the mesher,
    // which meshes at its own default size.
    FcxSessionCallsScope textsOnly(
        FcxSessionCalls{[](lattix_facetor_session_t*, const char* name, const char* value) {
                            // Reports success without passing the value on. There is no lock
                            // because one run on its own uses this recorder; maps are still
                            // recorded and handed over.
                            g_Recorded.push_back(std::string(name) + "=" + value);
                            return 0;
                        },
                        RecordSizemap});
    EXPECT_EQ(RunFcxBodyMesher(nullptr, &result, false, tiny.context, tiny.cad, tiny.dcad,
                               tiny.faces, tiny.edges, tiny.vertices, tiny.factors, record),
              0);
    // With six fixed decimals this size would be written as "0.000000", that is, as no size; the
    // short form keeps the value.
    EXPECT_EQ(g_Recorded.at(1), "global_physical_size=4e-07");
    EXPECT_EQ(g_Recorded.at(2), "size_min=2e-07");
    ASSERT_NE(result, nullptr);
    delete result;
    result = nullptr;
}

TEST(FcxMesherMessages, ProgressFailedFacesAndLog) {
    HostScope host;
    lattix_context_t* context = lattix_context_new();
    FILE* log = OpenFcxMesherLog();
    ASSERT_NE(log, nullptr);
    // Sends one text the way the mesher would. The callback must return 0 and does not take the
    // message over, so it is deleted here.
    const auto send = [&](const char* text) {
        lattix_message_t* message = lattix_message_new(context, 0, text, nullptr);
        EXPECT_EQ(FcxMesherMessageCallback(message, log), 0);
        lattix_message_delete(message);
    };
    // The progress and the list of failed faces are globals shared with other tests, so the
    // progress is saved and put back, and the list is emptied before and after.
    const int savedProgress = GeometryProgressPercent;
    FailedFaceIdList.RemoveAll();
    // The hundreds are kept and the message's percentage fills in the rest: from 230, "40%" gives
    // 240.
    GeometryProgressPercent = 230;
    send("progress : 40%");
    EXPECT_EQ(GeometryProgressPercent, 240);
    // 20% would mean 220, which is less than the 240 already shown; progress does not go back.
    send("progress : 20%");
    EXPECT_EQ(GeometryProgressPercent, 240);
    // The number is found with other text before and after it, so 45% gives 245.
    send("%%progress : 45% done");
    EXPECT_EQ(GeometryProgressPercent, 245);
    send("Face 7 cannot be meshed");
    send("surface mesher: Face 12 cannot be meshed (bad parameters)");
    // A failure that names no face still counts as one and is listed as face 0. The lone percent
    // sign after it adds no entry.
    send("cannot be meshed");
    send("%");
    ASSERT_EQ(FailedFaceIdList.GetSize(), 3);
    EXPECT_EQ(FailedFaceIdList[0], 7);
    EXPECT_EQ(FailedFaceIdList[1], 12);
    EXPECT_EQ(FailedFaceIdList[2], 0);
    // Closed before it is read, so that everything still buffered has reached the file.
    CloseFcxMesherLog(log);
    std::ifstream in(host.LogPath());
    std::stringstream text;
    text << in.rdbuf();
    // Found at position 0, so the first message opens the log and nothing stands before it.
    EXPECT_EQ(text.str().rfind("Facetor message : progress : 40%", 0), 0u);
    EXPECT_NE(text.str().find("Facetor message : Face 7 cannot be meshed"), std::string::npos);
    FailedFaceIdList.RemoveAll();
    GeometryProgressPercent = savedProgress;
    lattix_context_delete(context);

    // Starts at a value other than 0 to show that the callback itself writes the 0 and does not
    // merely leave the variable alone.
    int interrupt = 5;
    EXPECT_EQ(FcxInterruptCallback(&interrupt, nullptr), 0);
    EXPECT_EQ(interrupt, 0);
}

// Of a body run's messages, the faces that reached a work bound are kept for the host with the
// run's object and what stopped them (a face left out, or one kept less improved); other
// failures and messages are not.
TEST(FcxMesherMessages, FacesAtTheirWorkBoundAreKeptForTheHost) {
    // The kept bounds outlive a run, so the list is emptied first, and again at the end for later
    // tests.
    ClearFaceWorkBounds();
    FcxRecordedMessages record;
    // The code alone does not decide: the second and third items share 3008001, and the one whose
    // text speaks of a work bound is kept. The last two name a face or its number as well, but no
    // bound.
    record.items = {
        {3008006,
         "The improvement of Face 4 reached its work bound: its mesh is kept, less improved"},
        {3008001, "its refinement reached its work bound of 20000 points: Face 7 cannot be meshed"},
        {3008001, "its surface or p-curves cannot be evaluated: Face 9 cannot be meshed"},
        {3008002, "error for patch: face id is 7"},
        {3008005, "The required point with id : 3 does not lie inside face 4 and is left out"},
    };
    RecordFaceWorkBounds(nullptr, 2, record);
    const std::vector<FaceWorkBound> bounds = FaceWorkBounds();
    ASSERT_EQ(bounds.size(), 2u);
    EXPECT_EQ(bounds[0].object, 2);
    EXPECT_EQ(bounds[0].face, 4);
    EXPECT_FALSE(bounds[0].leftOut);
    // The face number moves into its own field and the text is reworded without it. For the face
    // left out below, the reason before the colon is kept, with its 20000 points, and the ending
    // changes to say that the face is left out.
    EXPECT_EQ(bounds[0].what,
              "its improvement reached its work bound; its mesh is kept, less improved");
    EXPECT_EQ(bounds[1].object, 2);
    EXPECT_EQ(bounds[1].face, 7);
    EXPECT_TRUE(bounds[1].leftOut);
    EXPECT_EQ(bounds[1].what,
              "its refinement reached its work bound of 20000 points; the face is left out");
    ClearFaceWorkBounds();
    EXPECT_TRUE(FaceWorkBounds().empty());
}

// True means that memory would not suffice. A total of exactly 100000 still passes, and a negative
// one, as a sum past the integer range can give, counts as short.
TEST(FcxMemory, LimitsAndHostAreasInMillimetres) {
    EXPECT_FALSE(CheckFacetorMemory(100000, 0));   // the first bound is exclusive
    EXPECT_TRUE(CheckFacetorMemory(10000001, 0));  // short at once
    EXPECT_TRUE(CheckFacetorMemory(0, -1));        // an overflowed total
    // The faces measure 200, 300 and 600 mm^2, two of each. An equilateral triangle of side 0.001
    // has about 4.3e-7 mm^2, so 600 mm^2 need some 1.4e9 of them. The same face taken in square
    // metres, 0.0006, would come to about 1400 and pass, which is how a mix-up of units would
    // show.
    auto doc = OpenDocument(Box(10, 20, 30));
    CComPtr<IForgeBody> body = Bodies(doc)[0];
    EXPECT_FALSE(CheckFcxBodyMemory(body, 1.0, true));
    // 600 mm^2 in triangles of 0.001 mm: over 10^9 of them on the largest face.
    EXPECT_TRUE(CheckFcxBodyMemory(body, 0.001, false));
    // A null body is not reported as short of memory, even at the size that fails for the box.
    EXPECT_FALSE(CheckFcxBodyMemory(nullptr, 0.001, false));
}
