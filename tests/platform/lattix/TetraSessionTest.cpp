// The tetrahedral mesher driven as the engine drives it: sessions over get-callback meshes,
// the boundary and volume steps, parameters, results and their tags.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "SurfaceFixtures.h"
#include "lattix/tetra.h"
#include "volume/TetraSessionData.h"

namespace lattix_test {
namespace {

namespace volume = lattix::volume;
using Parameters = std::vector<std::pair<std::string, std::string>>;

// One run: a context whose messages are logged, the surface as a get-callback mesh, and a
// session on it. Deleting the context frees mesh and session.
class TetraRun {
public:
    // The surface is moved into the member first and the view then points at that member, not at
    // the parameter. The mesh reads through the view, so surface_ must stay at the same address
    // for as long as the context lives.
    explicit TetraRun(Surface surface, std::vector<std::array<int, 4>> subdomains = {})
        : surface_(std::move(surface)) {
        context_ = lattix_context_new();
        lattix_context_set_message_callback(context_, MessageLog::callback, &log);
        view_.surface = &surface_;
        view_.subdomains = std::move(subdomains);
        mesh_ = lattix_mesh_new(context_);
        view_.attach(mesh_);
        session = lattix_tetra_session_new(context_);
        lattix_tetra_set_surface_mesh(session, mesh_);
    }
    // The destructor body runs before the members are destroyed, so the log, the view and the
    // surface still exist while the context and everything it owns are deleted.
    ~TetraRun() { lattix_context_delete(context_); }
    // A copy would hold a view that points at the other object's surface, and both destructors
    // would delete the same context.
    TetraRun(const TetraRun&) = delete;
    TetraRun& operator=(const TetraRun&) = delete;

    // Stops at the first refused parameter and returns its status. The pairs before it have been
    // applied by then, and one assertion on the return value covers the whole list.
    int set(const Parameters& parameters) {
        for (const auto& [name, value] : parameters) {
            int status = lattix_tetra_set_param(session, name.c_str(), value.c_str());
            if (status != 0) return status;
        }
        return 0;
    }

    /// Reads the result through the getters, checks it and gives it back.
    VolumeReport result() {
        // Getting the mesh can itself start a TetGen run when volume steps are waiting. If it
        // fails, the returned report carries a problem text, so expectValid() stops at its first
        // check instead of comparing a volume of nothing.
        lattix_mesh_t* out = nullptr;
        VolumeReport missing;
        missing.problem = "no result mesh";
        if (lattix_tetra_get_mesh(session, &out) != 0) return missing;
        // The mesh is checked while it is lent and given back straight after. A caller can
        // therefore go on with the next step, which the session refuses while its result is out.
        VolumeReport report = checkVolumeMesh(out, surface_);
        EXPECT_EQ(lattix_tetra_regain_mesh(session, out), 0);
        // No size map was borrowed here, and a null one is accepted with 0. A null mesh given to
        // lattix_tetra_regain_mesh() is refused with -1 instead.
        EXPECT_EQ(lattix_tetra_regain_sizemap(session, nullptr), 0);
        return report;
    }

    const Surface& surface() const { return surface_; }
    /// The surface the session reads, to change behind its back.
    Surface& surfaceRead() { return surface_; }
    lattix_context_t* context() const { return context_; }

    MessageLog log;
    lattix_tetra_session_t* session = nullptr;

private:
    Surface surface_;
    SurfaceView view_;
    lattix_context_t* context_ = nullptr;
    lattix_mesh_t* mesh_ = nullptr;
};

// Expects a valid mesh of the surface's volume.
void expectValid(const VolumeReport& report, const Surface& surface) {
    // ASSERT_EQ leaves only this helper, not the test that called it, and keeps the comparisons
    // below from running on a failed report. The volume tolerance is relative: a box of volume 4.5
    // may be off by 4.5e-9.
    ASSERT_EQ(report.problem, "");
    EXPECT_GT(report.tetrahedra, 0);
    EXPECT_NEAR(report.volume, surface.enclosedVolume(), 1e-9 * surface.enclosedVolume());
}

struct SurfaceCase {
    const char* name;
    Surface surface;
};

// The parameter is an index into closedSurfaces(), so a failing case is named through SCOPED_TRACE
// rather than by its number.
class TetraMeshesClosedSurfaces : public ::testing::TestWithParam<int> {};

// The list is built anew on each call and each test takes one entry by index. The fine box
// measures 3 by 1 by 1.5 and has a corner at a negative coordinate, so nothing may depend on a
// unit box at the origin.
std::vector<SurfaceCase> closedSurfaces() {
    return {{"cube", box({0, 0, 0}, {1, 1, 1})},
            {"fine box", box({-1, 0, 2}, {2, 1, 3.5}, 6)},
            {"sphere", sphere(10.0, 4)}};
}

TEST_P(TetraMeshesClosedSurfaces, EngineSequenceGivesAValidMesh) {
    SurfaceCase c = closedSurfaces()[GetParam()];
    SCOPED_TRACE(c.name);
    TetraRun run(c.surface);
    // The parameters go in before the boundary step, because that step already works with them:
    // the components setting, for example, is fixed for its result at that moment.
    ASSERT_EQ(run.set({{"verbose", "10"},
                       {"components", "outside_components"},
                       {"optimisation_level", "strong"},
                       {"gradation", "1.050000"},
                       {"centralpoint", "yes"},
                       {"pthreads_mode", "safe"},
                       {"max_number_of_threads", "8"},
                       {"boundary_regeneration", "safe"}}),
              0);
    ASSERT_EQ(lattix_tetra_mesh_boundary(run.session), 0);
    ASSERT_EQ(lattix_tetra_insert_volume_vertices(run.session), 0);
    ASSERT_EQ(lattix_tetra_optimise_volume_regular(run.session), 0);
    VolumeReport report = run.result();
    expectValid(report, run.surface());
    // A valid mesh is not enough: neither message number may have been logged on the way. -1001500
    // is the one a failing helper sends.
    EXPECT_EQ(run.log.withNumber(-1).size() + run.log.withNumber(-1001500).size(), 0u);
}

// Range(0, 3) gives the indices 0, 1 and 2. It must match the length of closedSurfaces(): an added
// surface is not run until the upper bound grows, and a removed one would make the test index past
// the end.
INSTANTIATE_TEST_SUITE_P(Surfaces, TetraMeshesClosedSurfaces, ::testing::Range(0, 3));

TEST(TetraSession, VolumeVertexInsertionFillsTheSphere) {
    TetraRun run(sphere(10.0, 4));
    ASSERT_EQ(lattix_tetra_mesh_boundary(run.session), 0);
    // result() gives the mesh back before it returns. Without that, the insertion on the next line
    // would be refused because the boundary mesh was still lent.
    VolumeReport boundaryOnly = run.result();
    ASSERT_EQ(lattix_tetra_insert_volume_vertices(run.session), 0);
    VolumeReport filled = run.result();
    expectValid(filled, run.surface());
    EXPECT_GT(filled.vertices, boundaryOnly.vertices + 100);
    EXPECT_GT(filled.tetrahedra, boundaryOnly.tetrahedra);
}

TEST(TetraSession, EveryOptimisationStepAndComputeKeepTheBoundary) {
    TetraRun steps(box({0, 0, 0}, {2, 1, 1}, 5));
    ASSERT_EQ(steps.set({{"optimisation_level", "light"}}), 0);
    ASSERT_EQ(lattix_tetra_mesh_boundary(steps.session), 0);
    ASSERT_EQ(lattix_tetra_insert_volume_vertices(steps.session), 0);
    ASSERT_EQ(lattix_tetra_optimise_volume_regular(steps.session), 0);
    ASSERT_EQ(lattix_tetra_optimise_volume_overconstrained(steps.session), 0);
    ASSERT_EQ(lattix_tetra_optimise_volume_sliver(steps.session), 0);
    expectValid(steps.result(), steps.surface());

    // The second session takes the single compute call instead of separate steps, so both ways of
    // reaching a volume mesh are held to the same check.
    TetraRun compute(sphere(3.0, 3));
    ASSERT_EQ(lattix_tetra_compute_mesh(compute.session), 0);
    expectValid(compute.result(), compute.surface());
}

// The volume steps only record what they ask: the volume is meshed once, with every step's
// switches together, when the result is first needed, and not again while nothing changes.
TEST(TetraSession, AllStepsMeshTheVolumeOnceWhenTheResultIsFirstNeeded) {
    TetraRun steps(sphere(10.0, 3));
    ASSERT_EQ(lattix_tetra_mesh_boundary(steps.session), 0);
    // tetgenRuns counts the TetGen starts of the session over its whole life. The boundary step
    // makes the first one at once, and reading its result does not add another.
    EXPECT_EQ(steps.session->tetgenRuns, 1);
    VolumeReport boundaryOnly = steps.result();
    EXPECT_EQ(steps.session->tetgenRuns, 1);
    ASSERT_EQ(lattix_tetra_insert_volume_vertices(steps.session), 0);
    ASSERT_EQ(lattix_tetra_optimise_volume_regular(steps.session), 0);
    ASSERT_EQ(lattix_tetra_optimise_volume_overconstrained(steps.session), 0);
    ASSERT_EQ(lattix_tetra_optimise_volume_sliver(steps.session), 0);
    // Four volume steps have returned 0 and the count is still 1. The call to result() below does
    // the work and brings it to 2.
    EXPECT_EQ(steps.session->tetgenRuns, 1);
    VolumeReport filled = steps.result();
    expectValid(filled, steps.surface());
    EXPECT_GT(filled.vertices, boundaryOnly.vertices + 20);
    EXPECT_EQ(steps.session->tetgenRuns, 2);
    // This step is already among those the finished mesh was made with, so nothing is left to do
    // and the count stays at 2.
    ASSERT_EQ(lattix_tetra_optimise_volume_regular(steps.session), 0);  // asked already
    EXPECT_EQ(steps.result().vertices, filled.vertices);
    EXPECT_EQ(steps.session->tetgenRuns, 2);

    TetraRun compute(sphere(10.0, 3));
    ASSERT_EQ(lattix_tetra_compute_mesh(compute.session), 0);
    // The compute call does not wait for the result to be asked for: both the boundary run and the
    // volume run have happened by the time it returns.
    EXPECT_EQ(compute.session->tetgenRuns, 2);
    expectValid(compute.result(), compute.surface());
    EXPECT_EQ(compute.session->tetgenRuns, 2);

    // The count goes on from 2 and is not reset: the new boundary step makes it 3 and the volume
    // run, once the result is read, makes it 4.
    ASSERT_EQ(lattix_tetra_mesh_boundary(compute.session), 0);  // starts over
    ASSERT_EQ(lattix_tetra_insert_volume_vertices(compute.session), 0);
    // A null surface is refused and changes nothing. The insertion recorded just before still
    // applies, as the vertex count below shows.
    ASSERT_EQ(lattix_tetra_set_surface_mesh(compute.session, nullptr), -1);
    EXPECT_GT(compute.result().vertices, boundaryOnly.vertices + 20);
    EXPECT_EQ(compute.session->tetgenRuns, 4);
}

// The first volume run goes on in the boundary step's helper, which held the boundary mesh
// alone; a later run recovers the boundary again and gives what one run of all its steps does.
TEST(TetraSession, ALaterVolumeRunGivesWhatOneRunOfAllItsStepsGives) {
    TetraRun twice(sphere(10.0, 3));
    ASSERT_EQ(lattix_tetra_mesh_boundary(twice.session), 0);
    ASSERT_EQ(lattix_tetra_insert_volume_vertices(twice.session), 0);
    expectValid(twice.result(), twice.surface());
    // Asking for a step the finished mesh lacks makes it out of date. The next read starts a third
    // run, after one for the boundary and one for the insertion, and that run covers both volume
    // steps.
    ASSERT_EQ(lattix_tetra_optimise_volume_sliver(twice.session), 0);
    const VolumeReport second = twice.result();
    expectValid(second, twice.surface());
    EXPECT_EQ(twice.session->tetgenRuns, 3);

    // The reference session records both steps before its result is read, so a single volume run
    // carries them together. Equal counts and volume show that the history of reads does not
    // influence the mesh.
    TetraRun once(sphere(10.0, 3));
    ASSERT_EQ(lattix_tetra_mesh_boundary(once.session), 0);
    ASSERT_EQ(lattix_tetra_insert_volume_vertices(once.session), 0);
    ASSERT_EQ(lattix_tetra_optimise_volume_sliver(once.session), 0);
    const VolumeReport all = once.result();
    EXPECT_GT(second.vertices, 0);
    EXPECT_EQ(second.vertices, all.vertices);
    EXPECT_EQ(second.tetrahedra, all.tetrahedra);
    EXPECT_DOUBLE_EQ(second.volume, all.volume);
}

TEST(TetraSession, ResultTrianglesAreTheInputTrianglesInOrder) {
    Surface cube = box({0, 0, 0}, {1, 1, 1}, 3);
    cube.tags.assign(cube.triangles.size(), 0);
    // Tags run from 1 to 6 and start over: triangles 0 to 5 get 1 to 6, and triangle 6 gets 1
    // again. Neighbours in the list always differ, so a result shifted by one place fails the tag
    // check.
    for (size_t t = 0; t < cube.tags.size(); ++t) cube.tags[t] = static_cast<int>(t % 6) + 1;
    TetraRun run(cube);
    ASSERT_EQ(lattix_tetra_compute_mesh(run.session), 0);
    lattix_mesh_t* out = nullptr;
    ASSERT_EQ(lattix_tetra_get_mesh(run.session, &out), 0);
    int count = 0;
    ASSERT_EQ(lattix_mesh_get_triangle_count(out, &count), 0);
    ASSERT_EQ(count, static_cast<int>(cube.triangles.size()));
    // The interface counts triangles from 1 while the vector starts at 0, hence t - 1 below. The
    // corners must match position by position, so a triangle that was merely rotated would fail
    // too.
    for (int t = 1; t <= count; ++t) {
        std::array<int, 3> v;
        int tag = 0;
        ASSERT_EQ(lattix_mesh_get_triangle_vertices(out, t, v.data()), 0);
        ASSERT_EQ(lattix_mesh_get_triangle_tag(out, t, &tag), 0);
        EXPECT_EQ(v, cube.triangles[t - 1]);
        EXPECT_EQ(tag, cube.tags[t - 1]);
    }
    // Starts at -1 so that a call which leaves the output untouched cannot pass for a count of
    // zero.
    int others = -1;
    lattix_mesh_get_pyramid_count(out, &others);
    EXPECT_EQ(others, 0);
    EXPECT_EQ(lattix_tetra_regain_mesh(run.session, out), 0);
}

TEST(TetraSession, UnusedInputVerticesKeepTheirNumbersAndStayOutOfTheMesh) {
    Surface cube = box({0, 0, 0}, {1, 1, 1}, 2);
    // Vertex numbers start at 1, so the first point added below gets the old size plus one. With
    // 26 points, for example, the two extra points would be 27 and 28, that is stray and stray +
    // 1.
    const int stray = static_cast<int>(cube.points.size()) + 1;
    cube.points.push_back({0.5, 0.5, 0.5});  // inside, used by no triangle
    cube.points.push_back({0.25, 0.25, 0});  // on a face, used by no triangle
    TetraRun run(cube);
    ASSERT_EQ(lattix_tetra_compute_mesh(run.session), 0);
    lattix_mesh_t* out = nullptr;
    ASSERT_EQ(lattix_tetra_get_mesh(run.session, &out), 0);
    EXPECT_EQ(checkVolumeMesh(out, cube).problem, "");
    int count = 0;
    lattix_mesh_get_tetrahedron_count(out, &count);
    for (int k = 1; k <= count; ++k) {
        int v[4];
        lattix_mesh_get_tetrahedron_vertices(out, k, v);
        // Both extra points lie where a mesher could easily have used them, so their absence from
        // every tetrahedron shows that they were left out on purpose.
        for (int x : v) EXPECT_TRUE(x != stray && x != stray + 1);
    }
    lattix_tetra_regain_mesh(run.session, out);
}

TEST(TetraSession, TheResultIsLentUntilGivenBackAsOftenAsLent) {
    TetraRun run(box({0, 0, 0}, {1, 1, 1}, 2));
    lattix_mesh_t* first = nullptr;
    lattix_mesh_t* second = nullptr;
    EXPECT_EQ(lattix_tetra_get_mesh(run.session, &first), -1);        // nothing meshed yet
    EXPECT_EQ(lattix_tetra_insert_volume_vertices(run.session), -1);  // boundary first
    ASSERT_EQ(lattix_tetra_mesh_boundary(run.session), 0);
    // Each successful get adds one loan of the same mesh. Two loans need two returns, a third
    // return is refused, and only after the second does the session accept a step that changes the
    // mesh.
    ASSERT_EQ(lattix_tetra_get_mesh(run.session, &first), 0);
    ASSERT_EQ(lattix_tetra_get_mesh(run.session, &second), 0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(lattix_tetra_insert_volume_vertices(run.session), -1);  // would change a lent mesh
    EXPECT_EQ(lattix_tetra_regain_mesh(run.session, nullptr), -1);
    EXPECT_EQ(lattix_tetra_regain_mesh(run.session, first), 0);
    EXPECT_EQ(lattix_tetra_regain_mesh(run.session, second), 0);
    EXPECT_EQ(lattix_tetra_regain_mesh(run.session, first), -1);
    EXPECT_EQ(lattix_tetra_insert_volume_vertices(run.session), 0);
    // Five calls above returned -1, but exactly three messages carry this number. A change in
    // which refusals are reported this way shows up here.
    EXPECT_EQ(run.log.withNumber(-1001020).size(), 3u);

    // A pointer the session never lent, passed as a size map. It is not null, so it must be
    // refused, unlike the null that result() passes. The context frees the mesh itself.
    lattix_mesh_t* foreign = lattix_mesh_new(run.context());
    EXPECT_EQ(
        lattix_tetra_regain_sizemap(run.session, reinterpret_cast<lattix_sizemap_t*>(foreign)), -1);
    EXPECT_EQ(lattix_tetra_set_surface_mesh(run.session, nullptr), -1);
    EXPECT_EQ(lattix_tetra_session_new(nullptr), nullptr);
}

TEST(TetraSession, DeletingTheContextFreesSessionAndLentMesh) {
    lattix_context_t* context = lattix_context_new();
    Surface cube = box({0, 0, 0}, {1, 1, 1});
    // The view and the cube are locals that outlive the explicit context deletion at the end, so
    // the mesh callbacks have valid data behind them for as long as the mesh exists.
    SurfaceView view{&cube, {}};
    lattix_mesh_t* mesh = lattix_mesh_new(context);
    view.attach(mesh);
    lattix_tetra_session_t* session = lattix_tetra_session_new(context);
    ASSERT_EQ(lattix_tetra_set_surface_mesh(session, mesh), 0);
    ASSERT_EQ(lattix_tetra_mesh_boundary(session), 0);
    lattix_mesh_t* out = nullptr;
    ASSERT_EQ(lattix_tetra_get_mesh(session, &out), 0);
    lattix_context_delete(context);  // leak checking shows that nothing stays behind
}

struct ParameterCase {
    const char* name;
    const char* value;
};

TEST(TetraParameters, EveryValueTheEngineSendsIsAccepted) {
    const ParameterCase accepted[] = {{"verbose", "10"},
                                      {"verbose", "0"},
                                      {"components", "all"},
                                      {"components", "outside_components"},
                                      {"component", "1"},
                                      {"component", "0"},
                                      {"optimisation_level", "light"},
                                      {"optimisation_level", "medium"},
                                      {"optimisation_level", "standard"},
                                      {"optimisation_level", "strong"},
                                      {"gradation", "1.050000"},
                                      {"gradation", "1.05"},
                                      {"gradation", "2.500000"},
                                      {"centralpoint", "yes"},
                                      {"centralpoint", "no"},
                                      {"pthreads_mode", "safe"},
                                      {"pthreads_mode", "aggressive"},
                                      {"pthreads_mode", "none"},
                                      {"max_number_of_threads", "8"},
                                      {"max_number_of_threads", "1"},
                                      {"use_volume_proximity", "yes"},
                                      {"volume_proximity_layers", "2"},
                                      {"boundary_regeneration", "safe"},
                                      {"use_deprecated_errors", "yes"},
                                      {"max_error_count", "200"},
                                      {"time_limit", "0"},
                                      {"time_limit", "3600"}};
    // One session takes the whole list in turn. Names that occur more than once therefore also
    // show that a parameter can be set again with another value.
    TetraRun run(box({0, 0, 0}, {1, 1, 1}));
    for (const ParameterCase& p : accepted) {
        EXPECT_EQ(lattix_tetra_set_param(run.session, p.name, p.value), 0)
            << p.name << " " << p.value;
    }
    // Accepting a value is silent, even after the verbose level has been raised to 10 by the first
    // entry.
    EXPECT_TRUE(run.log.messages.empty());
}

TEST(TetraParameters, UnknownNamesAndBadValuesFailWithAMessage) {
    struct Bad {
        const char* name;
        const char* value;
        int number;
    };
    // Two numbers tell the failures apart: -1001010 for a name that is not known and -1001011 for
    // a known name with an unusable value. "Verbose" belongs to the first kind because names are
    // case-sensitive, and "1.05x" to the second because the whole text must be a number.
    const Bad refused[] = {{"no_such_parameter", "1", -1001010},
                           {"Verbose", "1", -1001010},
                           {"verbose", "-1", -1001011},
                           {"verbose", "ten", -1001011},
                           {"components", "some", -1001011},
                           {"component", "2", -1001011},
                           {"optimisation_level", "extreme", -1001011},
                           {"gradation", "0.5", -1001011},
                           {"gradation", "abc", -1001011},
                           {"gradation", "inf", -1001011},
                           {"gradation", "1.05x", -1001011},
                           {"centralpoint", "maybe", -1001011},
                           {"pthreads_mode", "fast", -1001011},
                           {"max_number_of_threads", "0", -1001011},
                           {"max_number_of_threads", "", -1001011},
                           {"boundary_regeneration", "fast", -1001011},
                           {"max_error_count", "0", -1001011},
                           {"time_limit", "-1", -1001011},
                           {"time_limit", "nan", -1001011}};
    for (const Bad& b : refused) {
        // Every case gets a fresh session and log, so the count of one message below belongs to
        // this call alone.
        TetraRun run(box({0, 0, 0}, {1, 1, 1}));
        EXPECT_EQ(lattix_tetra_set_param(run.session, b.name, b.value), -1) << b.name;
        ASSERT_EQ(run.log.messages.size(), 1u) << b.name;
        EXPECT_EQ(run.log.messages[0].number, b.number) << b.name;
        EXPECT_NE(run.log.messages[0].description.find(b.name), std::string::npos);
    }
    TetraRun run(box({0, 0, 0}, {1, 1, 1}));
    EXPECT_EQ(lattix_tetra_set_param(run.session, nullptr, "1"), -1);
    EXPECT_EQ(lattix_tetra_set_param(nullptr, "verbose", "1"), -1);
}

TEST(TetraMessages, VerboseRunsReportTheirStepsAndSessionCallbacksOverrideTheContext) {
    TetraRun quiet(box({0, 0, 0}, {1, 1, 1}));
    ASSERT_EQ(lattix_tetra_mesh_boundary(quiet.session), 0);
    EXPECT_TRUE(quiet.log.messages.empty());

    TetraRun verbose(box({0, 0, 0}, {1, 1, 1}));
    ASSERT_EQ(verbose.set({{"verbose", "1"}}), 0);
    MessageLog own;
    // The session's own callback replaces that of the context and does not add to it: the
    // context's log stays empty while the boundary step reports to the other one.
    ASSERT_EQ(lattix_tetra_set_message_callback(verbose.session, MessageLog::callback, &own), 0);
    ASSERT_EQ(lattix_tetra_mesh_boundary(verbose.session), 0);
    EXPECT_TRUE(verbose.log.messages.empty());
    EXPECT_TRUE(own.has(1001001));
    EXPECT_TRUE(own.has(1003500));
    // Passing null sends messages to the context's callback again. It also ends the session's use
    // of own, which is destroyed before verbose because it was declared later.
    ASSERT_EQ(lattix_tetra_set_message_callback(verbose.session, nullptr, nullptr), 0);
    ASSERT_EQ(lattix_tetra_insert_volume_vertices(verbose.session), 0);
    EXPECT_TRUE(verbose.log.has(1001001));
}

// Interrupt callback that asks to stop from its n-th call on.
struct StopAfter {
    // The count goes up with every call and is never reset, so once the limit is reached each
    // later call asks to stop as well. The limit can be moved while the callback is installed.
    int calls = 0;
    int limit = 0;
    // The count is raised before it is compared: a limit of 1 stops at the very first call, a
    // limit of 1000 at the thousandth. The return value stays 0, since the wish to stop travels
    // only through the output argument.
    static int callback(int* stop, void* self) {
        auto* s = static_cast<StopAfter*>(self);
        *stop = ++s->calls >= s->limit ? 1 : 0;
        return 0;
    }
};

TEST(TetraMessages, TheInterruptCallbackStopsARun) {
    TetraRun run(box({0, 0, 0}, {1, 1, 1}, 2));
    StopAfter stopNow{0, 1};
    lattix_context_set_interrupt_callback(run.context(), StopAfter::callback, &stopNow);
    EXPECT_EQ(lattix_tetra_mesh_boundary(run.session), LATTIX_TETRA_STATUS_INTERRUPTED);
    EXPECT_TRUE(run.log.has(-1001200));
    lattix_mesh_t* out = nullptr;
    EXPECT_EQ(lattix_tetra_get_mesh(run.session, &out), -1);

    StopAfter stopLater{0, 1000};
    lattix_context_set_interrupt_callback(run.context(), StopAfter::callback, &stopLater);
    ASSERT_EQ(lattix_tetra_mesh_boundary(run.session), 0);
    // Sets the limit just past the calls made so far, whatever their number. If the boundary step
    // had asked 7 times, the limit becomes 8 and the first question of the next step stops it.
    stopLater.limit = stopLater.calls + 1;
    EXPECT_EQ(lattix_tetra_insert_volume_vertices(run.session), LATTIX_TETRA_STATUS_INTERRUPTED);
    // The callback would still ask to stop at this point, yet reading the finished boundary mesh
    // must succeed.
    expectValid(run.result(), run.surface());  // the boundary mesh is still there
}

TEST(TetraRegions, CavitiesAreLeftOutUnlessAllComponentsAreAsked) {
    Surface solid = box({0, 0, 0}, {3, 3, 3}, 2);
    // The inner box is turned inside out so that its normals, like those of the outer box, point
    // away from the solid. The material between them has volume 27 - 1 = 26.
    Surface cavity = box({1, 1, 1}, {2, 2, 2}).reversed();  // normals into the cavity
    solid.tags.assign(solid.triangles.size(), 1);
    cavity.tags.assign(cavity.triangles.size(), 2);
    solid.append(cavity);

    TetraRun outside(solid);
    ASSERT_EQ(lattix_tetra_compute_mesh(outside.session), 0);
    VolumeReport hollow = outside.result();
    ASSERT_EQ(hollow.problem, "");
    EXPECT_NEAR(hollow.volume, 26.0, 1e-9 * 26);
    // With the cavity left out, no tetrahedron may carry its tag 2.
    for (int tag : hollow.tags) EXPECT_EQ(tag, 1);

    TetraRun all(solid);
    ASSERT_EQ(all.set({{"components", "all"}}), 0);
    ASSERT_EQ(lattix_tetra_compute_mesh(all.session), 0);
    VolumeReport full = all.result();
    ASSERT_EQ(full.problem, "");
    EXPECT_NEAR(full.volume, 27.0, 1e-9 * 27);
    // With all components asked for, the cavity is meshed too: the volume is the full 27, and its
    // tetrahedra take tag 2 from the inner box's triangles. The sum below rules out any third tag.
    EXPECT_GT(std::count(full.tags.begin(), full.tags.end(), 2), 0);
    EXPECT_EQ(std::count(full.tags.begin(), full.tags.end(), 1) +
                  std::count(full.tags.begin(), full.tags.end(), 2),
              static_cast<long>(full.tags.size()));
}

// The boundary step's result is made when first asked for, yet as the step's parameters
// said: a later change of the components does not reach it.
TEST(TetraRegions, TheBoundaryResultKeepsTheComponentsOfItsStep) {
    Surface solid = box({0, 0, 0}, {3, 3, 3}, 2);
    solid.append(box({1, 1, 1}, {2, 2, 2}).reversed());
    TetraRun run(solid);
    ASSERT_EQ(lattix_tetra_mesh_boundary(run.session), 0);
    // The change falls between the step and the first reading of its result. If the result
    // followed the new value, the volume would be 27 instead of 26.
    ASSERT_EQ(run.set({{"components", "all"}}), 0);
    VolumeReport hollow = run.result();
    ASSERT_EQ(hollow.problem, "");
    EXPECT_NEAR(hollow.volume, 26.0, 1e-9 * 26);
}

TEST(TetraRegions, TagsComeFromSubdomainsTrianglesOrRegionNumbers) {
    // Two separate boxes with no tags and no subdomains leave the region numbers as the only
    // source of tags, so the first block expects exactly 1 and 2. The blocks after it add triangle
    // tags and then seeds.
    Surface two = box({0, 0, 0}, {1, 1, 1});
    two.append(box({2, 0, 0}, {3, 1, 1}));
    {
        TetraRun untagged(two);  // two regions numbered in order of their first tetrahedron
        ASSERT_EQ(lattix_tetra_mesh_boundary(untagged.session), 0);
        VolumeReport r = untagged.result();
        ASSERT_EQ(r.problem, "");
        EXPECT_EQ(std::set<int>(r.tags.begin(), r.tags.end()), (std::set<int>{1, 2}));
    }
    two.tags.assign(two.triangles.size(), 3);
    // A box without subdivision has 12 triangles, so the first box keeps tag 3 and all triangles
    // after it get 5.
    std::fill(two.tags.begin() + 12, two.tags.end(), 5);
    {
        TetraRun tagged(two);
        ASSERT_EQ(lattix_tetra_mesh_boundary(tagged.session), 0);
        lattix_mesh_t* out = nullptr;
        ASSERT_EQ(lattix_tetra_get_mesh(tagged.session, &out), 0);
        int count = 0;
        lattix_mesh_get_tetrahedron_count(out, &count);
        for (int k = 1; k <= count; ++k) {
            int v[4], tag = 0;
            lattix_mesh_get_tetrahedron_vertices(out, k, v);
            lattix_mesh_get_tetrahedron_tag(out, k, &tag);
            // The boxes share no vertex, so the first vertex of a tetrahedron is enough to tell
            // which box it lies in.
            EXPECT_EQ(tag, v[0] <= 8 ? 3 : 5);  // the first box's vertices are 1..8
        }
        lattix_tetra_regain_mesh(tagged.session, out);
    }
    // Seed triangle 13 is the first of the second box: its back side is that box's inside.
    TetraRun seeded(two, {{42, LATTIX_SUBDOMAIN_SEED_TRIANGLE, 13, -1},
                          {77, LATTIX_SUBDOMAIN_SEED_TRIANGLE, 1, 1}});
    // The seed with 42 takes the second box and overrides its triangle tag 5. The seed with 77
    // looks to the other side of triangle 1, which is outside the solid, so it marks nothing and
    // the first box keeps tag 3.
    ASSERT_EQ(lattix_tetra_mesh_boundary(seeded.session), 0);
    VolumeReport r = seeded.result();
    ASSERT_EQ(r.problem, "");
    EXPECT_EQ(std::set<int>(r.tags.begin(), r.tags.end()), (std::set<int>{3, 42}));
}

TEST(TetraRegions, TwoDomainsSharingAFaceKeepTheirOwnTags) {
    // Two unit boxes side by side with welded vertices; each lists the shared face, so its
    // two triangles come twice (once per box, turned the other way).
    Surface both = box({0, 0, 0}, {1, 1, 1});
    both.tags.assign(both.triangles.size(), 1);
    Surface right = box({1, 0, 0}, {2, 1, 1});
    right.tags.assign(right.triangles.size(), 2);
    // Maps each vertex of the right box to its number in the combined surface, both counted from
    // 1. Four of its 8 corners lie on the shared face and reuse existing numbers, and the other
    // four become 9 to 12.
    std::vector<int> number;
    for (const auto& p : right.points) {
        // Exact comparison of the coordinates is enough, because the shared corners consist of the
        // values 0 and 1, which floating point holds without error.
        auto same = std::find(both.points.begin(), both.points.end(), p);
        if (same != both.points.end()) {
            number.push_back(static_cast<int>(same - both.points.begin()) + 1);
        } else {
            both.points.push_back(p);
            // The size is read after the point has been added, which gives its number counted from
            // 1. Read before, it would name the preceding vertex.
            number.push_back(static_cast<int>(both.points.size()));
        }
    }
    for (auto t : right.triangles)
        both.triangles.push_back({number[t[0] - 1], number[t[1] - 1], number[t[2] - 1]});
    // Tags run parallel to the triangles, so they are added in the same order as the triangles
    // above.
    both.tags.insert(both.tags.end(), right.tags.begin(), right.tags.end());

    TetraRun run(both);
    ASSERT_EQ(lattix_tetra_compute_mesh(run.session), 0);
    EXPECT_EQ(run.log.withNumber(1005200).size(), 2u);  // the repeated shared triangles
    VolumeReport r = run.result();
    ASSERT_EQ(r.problem, "");
    // Each unit box contributes 1. A shared face lost as a boundary would still give 2, which is
    // why the tag counts below are needed to show that the two domains stayed apart.
    EXPECT_NEAR(r.volume, 2.0, 2e-9);
    EXPECT_GT(std::count(r.tags.begin(), r.tags.end(), 1), 0);
    EXPECT_GT(std::count(r.tags.begin(), r.tags.end(), 2), 0);
}

// Sessions on several threads mesh at once, each in its own helper, and give exactly the
// meshes they give one after the other.
TEST(TetraSession, ConcurrentSessionsGiveTheirSerialResults) {
    // Even indices give boxes of length 1 and 3, odd ones spheres of radius 3 and 5. All four
    // differ in volume, so a result that ended up with the wrong session cannot pass.
    auto surface = [](size_t i) {
        return i % 2 == 0 ? box({0, 0, 0}, {1.0 + static_cast<double>(i), 1, 1}, 3)
                          : sphere(2.0 + static_cast<double>(i), 3);
    };
    // Builds the whole run, with its own context, inside the calling thread and destroys it there.
    // Only the report leaves the function, so the threads share no session.
    auto mesh = [&](size_t i) {
        TetraRun run(surface(i));
        return lattix_tetra_compute_mesh(run.session) == 0 ? run.result()
                                                           : VolumeReport{"failed", 0, 0, 0, {}};
    };
    // Both vectors have their full size before any thread starts. Each thread writes its own
    // element and nothing is reallocated, so no lock is needed.
    std::vector<VolumeReport> serial(4), concurrent(4);
    for (size_t i = 0; i < serial.size(); ++i) serial[i] = mesh(i);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < concurrent.size(); ++i) {
        // The index is captured by value. Captured by reference, it would change under the threads
        // as the loop goes on.
        threads.emplace_back([&, i] { concurrent[i] = mesh(i); });
    }
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < serial.size(); ++i) {
        SCOPED_TRACE(i);
        expectValid(concurrent[i], surface(i));
        EXPECT_EQ(concurrent[i].vertices, serial[i].vertices);
        EXPECT_EQ(concurrent[i].tetrahedra, serial[i].tetrahedra);
        // The volumes are compared exactly and not within a tolerance, so even a different order
        // of summation would be noticed.
        EXPECT_EQ(concurrent[i].volume, serial[i].volume);
    }
}

// The processes this one started that still exist, running or ended and not yet reaped.
std::vector<int> childProcesses() {
    std::vector<int> children;
    // With an error code the iterator reports trouble instead of throwing, and the loop then ends
    // with the children found so far.
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // Only the entries of /proc whose names consist of digits are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process can end between the listing and this read. The line then stays empty, no
        // closing parenthesis is found and the entry is skipped.
        std::ifstream in(entry->path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // "pid (name) state parent ...": the name may hold spaces and parentheses.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        // Reading starts after the last closing parenthesis. For "42 (a) b) S 7" it leaves " S 7",
        // which gives state S and parent 7, where cutting at the first one would take "b" for the
        // state.
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        int parent = 0;
        if (rest >> state >> parent && parent == getpid()) children.push_back(std::stoi(name));
    }
    return children;
}

// Repeated triangles (as given or turned over) are left out: the mesh is the one of the
// surface without them, and TetGen, started over every triangle before the checks, was
// started again without the repeats.
TEST(TetraSession, RepeatedTrianglesAreLeftOutOfTheMesh) {
    const Surface clean = box({0, 0, 0}, {1, 1, 1}, 2);
    Surface repeated = clean;
    // Triangle 3 is repeated as it stands and triangle 7 with its last two corners swapped, which
    // turns it over. Both kinds must be recognised as repeats.
    const std::array<int, 3> turned = clean.triangles[7];
    repeated.triangles.push_back(clean.triangles[3]);
    repeated.triangles.push_back({turned[0], turned[2], turned[1]});
    TetraRun expected(clean), run(repeated);
    ASSERT_EQ(lattix_tetra_compute_mesh(expected.session), 0);
    ASSERT_EQ(lattix_tetra_mesh_boundary(run.session), 0);
    // Without repeats a boundary step takes one run. The second one here is the restart after the
    // two triangles were dropped, and the log holds one message for each of them.
    EXPECT_EQ(run.session->tetgenRuns, 2);
    EXPECT_EQ(run.log.withNumber(1005200).size(), 2u);
    ASSERT_EQ(lattix_tetra_insert_volume_vertices(run.session), 0);
    const VolumeReport mesh = run.result(), wanted = expected.result();
    expectValid(mesh, repeated);
    EXPECT_EQ(mesh.vertices, wanted.vertices);
    EXPECT_EQ(mesh.tetrahedra, wanted.tetrahedra);
    EXPECT_EQ(mesh.volume, wanted.volume);
    EXPECT_EQ(expected.session->tetgenRuns, 2);  // one boundary start on a clean surface
}

// TetGen starts before the surface is checked: a surface the checks refuse (or a run
// interrupted meanwhile) leaves no helper behind, and the step fails as it always did.
TEST(TetraSession, ARefusedSurfaceLeavesNoHelperRunning) {
    Surface open = box({0, 0, 0}, {1, 1, 1}, 2);
    // Taking out one triangle leaves a hole, so the surface no longer encloses anything.
    open.triangles.erase(open.triangles.begin() + 5);
    Surface pinched = box({0, 0, 0}, {1, 1, 1});
    pinched.triangles.push_back({1, 1, 2});
    Surface flat = box({0, 0, 0}, {1, 1, 1});
    // The ninth point is the midpoint of the first two, so the triangle 1, 9, 2 has three
    // different vertices but no area. It reaches the same message as the triangle that names a
    // vertex twice.
    flat.points.push_back({(flat.points[0][0] + flat.points[1][0]) / 2,
                           (flat.points[0][1] + flat.points[1][1]) / 2,
                           (flat.points[0][2] + flat.points[1][2]) / 2});
    flat.triangles.push_back({1, 9, 2});
    Surface collapsed = box({0, 0, 0}, {10, 10, 10});
    // Moves the first corner onto the one already at (10, 10, 10). The triangles still name two
    // different vertices, so only their coordinates show the fault.
    collapsed.points[0] = {10, 10, 10};
    Surface pierced = box({0, 0, 0}, {10, 10, 10});
    // The corner now lies above the side at z = 10, so the triangles that join it to lower corners
    // pass through that side.
    pierced.points[0] = {5, 5, 15};
    struct Case {
        const char* name;
        Surface surface;
        int status;
        // A surface that cuts itself can be refused with any of several numbers, so one of the
        // list is enough. The other cases name exactly one.
        std::vector<int> messages;  // the refusal sends one of these
        bool interrupted = false;
    } cases[] = {
        {"open", open, -1, {-1005130}},
        {"triangle with a repeated vertex", pinched, -1, {-1005505}},
        {"flat triangle", flat, -1, {-1005505}},
        {"two vertices at one place", collapsed, -1, {-1001030}},
        {"cuts itself", pierced, -1, {-1005150, -1005120, -1005110}},
        {"interrupted",
         box({0, 0, 0}, {1, 1, 1}),
         LATTIX_TETRA_STATUS_INTERRUPTED,
         {-1001200},
         true},
    };
    // Starts from a known state: a child left over from elsewhere in the process would otherwise
    // be blamed on the first case.
    ASSERT_EQ(childProcesses(), std::vector<int>{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TetraRun run(c.surface);
        StopAfter stopNow{0, 1};
        if (c.interrupted)
            lattix_context_set_interrupt_callback(run.context(), StopAfter::callback, &stopNow);
        EXPECT_EQ(lattix_tetra_mesh_boundary(run.session), c.status);
        EXPECT_TRUE(std::any_of(c.messages.begin(), c.messages.end(),
                                [&run](int number) { return run.log.has(number); }));
        // The refusal must be reported for what it is. Stopping the helper that had already
        // started may not appear as a helper failure.
        EXPECT_TRUE(run.log.withNumber(-1001500).empty());
        // Ended processes that were not reaped are listed too, so an empty list means the helper
        // was both stopped and waited for.
        EXPECT_EQ(childProcesses(), std::vector<int>{});
        lattix_mesh_t* out = nullptr;
        EXPECT_EQ(lattix_tetra_get_mesh(run.session, &out), -1);
    }
}

struct HelperFailure {
    const char* name;
    volume::HelperFault fault;
    int code;  // the integer datum of message -1001500
};

// TetGen aborts the process on some internal assertions: it runs in a helper program, and
// whatever ends the helper becomes an error of the step, with the session as it was before
// and the next surface meshed as usual.
TEST(TetraSession, AHelperThatDiesOrHangsFailsTheStepAndChangesNothing) {
    // The code tells how the helper failed: 13 when it died, 14 when it ran out of time and 15
    // when its answer could not be used. Abort and crash share 13, and both kinds of bad answer
    // share 15.
    const HelperFailure failures[] = {
        {"abort", volume::HelperFault::Abort, 13},
        {"crash", volume::HelperFault::Crash, 13},
        {"malformed answer", volume::HelperFault::Garbage, 15},
        {"face marked with no triangle", volume::HelperFault::WrongMarker, 15},
        {"hang past the time limit", volume::HelperFault::Hang, 14},
    };
    for (const HelperFailure& f : failures) {
        SCOPED_TRACE(f.name);
        TetraRun run(box({0, 0, 0}, {1, 1, 1}, 2));
        // A good boundary mesh comes first, so that each failure below has something it could
        // damage.
        ASSERT_EQ(lattix_tetra_mesh_boundary(run.session), 0);
        const VolumeReport boundary = run.result();
        expectValid(boundary, run.surface());

        // The boundary step fails and keeps the earlier mesh. (Only the hang has a time limit,
        // so that a slow machine cannot turn another fault into a time-out.)
        ASSERT_EQ(run.set({{"time_limit", f.fault == volume::HelperFault::Hang ? "1" : "0"}}), 0);
        // The fault is set directly in the session's data and stays in force for every helper
        // until it is cleared near the end of the loop.
        run.session->helperFault = f.fault;
        EXPECT_EQ(lattix_tetra_mesh_boundary(run.session), -1);
        std::vector<Received> failed = run.log.withNumber(-1001500);
        ASSERT_FALSE(failed.empty());
        EXPECT_EQ(failed.back().integers, std::vector<int>{f.code});
        EXPECT_NE(failed.back().description.find("the tetrahedral mesher failed"),
                  std::string::npos);
        EXPECT_EQ(run.result().tetrahedra, boundary.tetrahedra);

        // So does the volume run, when the result is asked for.
        ASSERT_EQ(lattix_tetra_insert_volume_vertices(run.session), 0);
        lattix_mesh_t* out = nullptr;
        EXPECT_EQ(lattix_tetra_get_mesh(run.session, &out), -1);
        // Measured against the earlier count, the failed volume run adds exactly one message.
        EXPECT_EQ(run.log.withNumber(-1001500).size(), failed.size() + 1);
        // The fault is still set, so this read succeeds only because the failed step is no longer
        // waiting: the session falls back to the boundary mesh and does not try again.
        EXPECT_EQ(run.result().vertices, boundary.vertices);

        // And a compute call leaves the boundary mesh too.
        EXPECT_EQ(lattix_tetra_compute_mesh(run.session), -1);
        EXPECT_EQ(run.result().vertices, boundary.vertices);

        // The host goes on: the session meshes again, and so does the next surface.
        run.session->helperFault = volume::HelperFault::None;
        // Lifts the one-second limit of the hang case, which a slow machine could otherwise exceed
        // in the healthy run that follows.
        ASSERT_EQ(run.set({{"time_limit", "0"}}), 0);
        ASSERT_EQ(lattix_tetra_compute_mesh(run.session), 0);
        expectValid(run.result(), run.surface());
        TetraRun next(sphere(5.0, 3));
        ASSERT_EQ(lattix_tetra_compute_mesh(next.session), 0);
        expectValid(next.result(), next.surface());
    }
}

// While the volume run goes on in the boundary step's helper, the step's unbuilt mesh waits in
// a temporary file (or in memory when none can be made): a run that fails leaves it as the
// result all the same, whether or not it was built before, without another TetGen run.
TEST(TetraSession, AVolumeRunThatFailsInTheBoundaryHelperLeavesTheBoundaryMesh) {
    struct Case {
        const char* name;
        bool builtBefore;
        const char* temporaryFolder;  // TMPDIR
    };
    const Case cases[] = {
        {"set aside in a file", false, nullptr},
        {"no temporary folder", false, "/nonexistent-temporary-folder"},
        {"built before", true, nullptr},
    };
    // TMPDIR as it was, whatever ends the test.
    struct TemporaryFolder {
        // Records whether the variable was set at all, which decides between setenv and unsetenv
        // later. Its text is copied into the next member, because setenv can make the pointer
        // returned by getenv stale.
        const char* saved = std::getenv("TMPDIR");
        const std::string kept = saved != nullptr ? saved : "";
        ~TemporaryFolder() {
            if (saved != nullptr) {
                setenv("TMPDIR", kept.c_str(), 1);
            } else {
                unsetenv("TMPDIR");
            }
        }
    } restored;
    // The reference is meshed before any case touches TMPDIR and without a fault, and each case
    // must give back this same mesh.
    TetraRun reference(box({0, 0, 0}, {1, 1, 1}, 2));
    ASSERT_EQ(lattix_tetra_mesh_boundary(reference.session), 0);
    const VolumeReport boundary = reference.result();
    expectValid(boundary, reference.surface());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.temporaryFolder != nullptr) {
            setenv("TMPDIR", c.temporaryFolder, 1);
        } else if (restored.saved != nullptr) {
            // Puts the original folder back for a case that names none. Otherwise the third case
            // would still run with the folder set by the second.
            setenv("TMPDIR", restored.kept.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        TetraRun run(box({0, 0, 0}, {1, 1, 1}, 2));
        ASSERT_EQ(lattix_tetra_mesh_boundary(run.session), 0);
        // Reading the result here builds the boundary mesh before the volume run starts. The other
        // two cases leave it unbuilt until that run has failed.
        if (c.builtBefore) {
            EXPECT_EQ(run.result().tags, boundary.tags);
        }
        // Set only after the boundary step has succeeded, so that the helper fails while it goes
        // on with the volume.
        run.session->helperFault = volume::HelperFault::Crash;  // in the volume run only
        ASSERT_EQ(lattix_tetra_insert_volume_vertices(run.session), 0);
        lattix_mesh_t* out = nullptr;
        EXPECT_EQ(lattix_tetra_get_mesh(run.session, &out), -1);
        const std::vector<Received> failed = run.log.withNumber(-1001500);
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].integers, std::vector<int>{13});
        run.session->helperFault = volume::HelperFault::None;

        // The count is taken after the failure, so the comparison below shows that the boundary
        // mesh came from what was kept and not from meshing it again.
        const int runs = run.session->tetgenRuns;
        const VolumeReport again = run.result();
        expectValid(again, run.surface());
        EXPECT_EQ(again.vertices, boundary.vertices);
        EXPECT_EQ(again.tetrahedra, boundary.tetrahedra);
        EXPECT_EQ(again.tags, boundary.tags);
        EXPECT_EQ(run.session->tetgenRuns, runs);
        // The next volume run recovers the boundary in a new helper and goes on.
        ASSERT_EQ(lattix_tetra_insert_volume_vertices(run.session), 0);
        const VolumeReport filled = run.result();
        expectValid(filled, run.surface());
        EXPECT_GT(filled.vertices, boundary.vertices);
    }
}

// The surface is read again after the volume run (the session drops its copy while TetGen
// works): one changed meanwhile fails the run, and the session asks for a new boundary step
// rather than give a mesh of another surface.
TEST(TetraSession, ASurfaceChangedBeforeTheVolumeRunFailsItAndAsksForANewBoundaryStep) {
    TetraRun run(box({0, 0, 0}, {1, 1, 1}, 2));
    ASSERT_EQ(lattix_tetra_mesh_boundary(run.session), 0);
    // Doubles the height through the surface that the callbacks read, without telling the session.
    // Vertex and triangle counts stay the same and only the coordinates differ, so comparing sizes
    // would not reveal the change.
    for (auto& point : run.surfaceRead().points) point[2] *= 2.0;
    // Still returns 0, because the step is only recorded. The changed surface comes to light when
    // the result is asked for.
    ASSERT_EQ(lattix_tetra_insert_volume_vertices(run.session), 0);
    lattix_mesh_t* out = nullptr;
    EXPECT_EQ(lattix_tetra_get_mesh(run.session, &out), -1);
    const std::vector<Received> failed = run.log.withNumber(-1001500);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].integers, std::vector<int>{17});
    EXPECT_NE(failed[0].description.find("the surface mesh changed"), std::string::npos);
    // Unlike after a failed helper, there is no falling back to the boundary mesh, since it
    // belongs to the old surface. Further volume steps are refused until a new boundary step has
    // been made.
    EXPECT_EQ(lattix_tetra_get_mesh(run.session, &out), -1);  // no result
    EXPECT_EQ(lattix_tetra_insert_volume_vertices(run.session), -1);

    ASSERT_EQ(lattix_tetra_mesh_boundary(run.session), 0);
    ASSERT_EQ(lattix_tetra_insert_volume_vertices(run.session), 0);
    // The expected volume comes from the changed surface, so it is now 2 and not 1.
    expectValid(run.result(), run.surface());
}

TEST(TetraSession, AMissingHelperProgramIsReportedByName) {
    const char* saved = std::getenv("MOLVEX_KILNBOX");
    // The text is copied before setenv replaces the value, since the pointer from getenv may not
    // survive that call.
    const std::string kept = saved != nullptr ? saved : "";
    setenv("MOLVEX_KILNBOX", "/nonexistent-kilnbox", 1);
    TetraRun run(box({0, 0, 0}, {1, 1, 1}));
    EXPECT_EQ(lattix_tetra_mesh_boundary(run.session), -1);
    std::vector<Received> failed = run.log.withNumber(-1001500);
    ASSERT_EQ(failed.size(), 1u);  // not tried a second time
    // Code 16 sets a helper that could not be started apart from one that started and then failed.
    // The message names the full path that was tried, made from the folder in the variable and the
    // program's name.
    EXPECT_EQ(failed[0].integers, std::vector<int>{16});
    EXPECT_NE(failed[0].description.find("/nonexistent-kilnbox/lattix-tetgen"), std::string::npos);
    if (saved != nullptr) {
        setenv("MOLVEX_KILNBOX", kept.c_str(), 1);
    } else {
        unsetenv("MOLVEX_KILNBOX");
    }
}

TEST(TetraSession, BeforeBoundaryIntegrityGivesTheConvexHull) {
    TetraRun run(box({0, 0, 0}, {2, 2, 2}));
    ASSERT_EQ(lattix_tetra_mesh_before_boundary_integrity(run.session), 0);
    lattix_mesh_t* out = nullptr;
    ASSERT_EQ(lattix_tetra_get_mesh(run.session, &out), 0);
    int count = 0;
    ASSERT_EQ(lattix_mesh_get_tetrahedron_count(out, &count), 0);
    EXPECT_GT(count, 0);
    int vertices = 0;
    lattix_mesh_get_vertex_count(out, &vertices);
    // A box is its own convex hull, so its 8 corners are all the vertices the mesh needs and none
    // may have been added.
    EXPECT_EQ(vertices, 8);
    lattix_tetra_regain_mesh(run.session, out);
    // This result can be read and lent like any other, but it does not count as a boundary mesh,
    // so a volume step cannot build on it.
    EXPECT_EQ(lattix_tetra_insert_volume_vertices(run.session), -1);  // no boundary mesh
}

}  // namespace
}  // namespace lattix_test
