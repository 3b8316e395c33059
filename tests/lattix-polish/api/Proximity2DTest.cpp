// The proximity interface lattix_proximity2D_*: parameters, the optimiser run it configures,
// its getters and its life on a context.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "api/Near2DSession.h"
#include "lattix-polish/PolishFixtures.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "lattix-polish/proximity2d.h"
#include "lattix/context.h"
#include "lattix/mesh.h"

namespace polish_test {
namespace {

// Builds an in-memory mesh that the caller must delete. Each count is set before the entries it
// covers, and entries are numbered from 1, so points[0] becomes vertex 1. Triangle corners are
// passed on unchanged, so they must already be vertex numbers counted from 1.
lattix_mesh_t* mesh_of(lattix_context_t* context, const std::vector<Point>& points,
                       const std::vector<Triangle>& triangles) {
    lattix_mesh_t* m = lattix_mesh_new_in_memory(context);
    lattix_mesh_set_vertex_count(m, static_cast<int>(points.size()));
    for (std::size_t v = 0; v < points.size(); ++v)
        lattix_mesh_set_vertex_coordinates(m, static_cast<int>(v) + 1, points[v].data());
    lattix_mesh_set_triangle_count(m, static_cast<int>(triangles.size()));
    for (std::size_t t = 0; t < triangles.size(); ++t)
        lattix_mesh_set_triangle_vertices(m, static_cast<int>(t) + 1, triangles[t].data());
    return m;
}

// A flat strip 100 long (x) and 10 wide (y): its two long sides face each other 10 apart.
void strip(std::vector<Point>& points, std::vector<Triangle>& triangles) {
    // 40 cells of 2.5 give the length of 100, 4 cells of 2.5 the width of 10.
    grid_surface(40, 4, 2.5, points, triangles);
}

// Gives each test a context that records its messages in log and a proximity session on that
// context. The input mesh stays null until set_strip is called; points and triangles then keep the
// arrays it was built from, so that a test can walk the vertices.
class Proximity2D : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp is also called by hand inside a test, where the messages of the previous case
        // would otherwise be counted again.
        log.clear();
        context = lattix_context_new();
        lattix_context_set_message_callback(context, MessageLog::callback, &log);
        session = lattix_proximity2D_session_new(context);
        ASSERT_NE(session, nullptr);
    }
    void TearDown() override {
        // The session goes first and the context last: a context deletes the sessions still
        // attached to it, so the opposite order would delete this session twice.
        lattix_proximity2D_session_delete(session);
        lattix_mesh_delete(input);
        lattix_context_delete(context);
    }
    // To be called once per test, as the session refuses a second mesh. A failed ASSERT here
    // leaves only this helper, not the test that called it.
    void set_strip() {
        strip(points, triangles);
        input = mesh_of(context, points, triangles);
        ASSERT_EQ(lattix_proximity2D_set_surface_mesh(session, input), 0);
    }
    // Goes through session at each call, so it follows the session that SetUp made last.
    const Near2DData& data() const { return *session->data; }

    MessageLog log;
    lattix_context_t* context = nullptr;
    lattix_proximity2D_session_t* session = nullptr;
    lattix_mesh_t* input = nullptr;
    std::vector<Point> points;
    std::vector<Triangle> triangles;
};

// Sets one parameter per fresh session and compares the status, the message number and the value
// then stored. A shortened key such as 'g' or 'max' is accepted, while 'metric' is refused as
// unknown although it shares its first letter with max_size and min_size.
TEST_F(Proximity2D, KeysAreKnownByTheirFirstLetters) {
    struct Case {
        const char* key;
        const char* value;
        int status;
        int message;  // number of the one message sent, 0 for none
        // Checked for refused values too, where it tells that the initial value is still there.
        std::function<bool(const Near2DData&)> holds;
    };
    // A number is read up to the first character that does not fit: '1.3;' gives 1.3 and '12abc'
    // gives 12. With no digits at all, as in 'abc', or with 99999999999, too large for a 32-bit
    // int, the call fails and the field keeps its 0. The ridge angle of -5 is different: it is
    // stored with status 0, and a message is sent as well.
    const Case cases[] = {
        {"g", "1.2", 0, 0, [](const Near2DData& d) { return d.gradation == 1.2; }},
        {"gradation", "1.3;", 0, 0, [](const Near2DData& d) { return d.gradation == 1.3; }},
        {"max", "40", 0, 0, [](const Near2DData& d) { return d.max_size == 40; }},
        {"minsize", "0.5", 0, 0, [](const Near2DData& d) { return d.min_size == 0.5; }},
        {"metric", "1", -1, -99000314, [](const Near2DData&) { return true; }},
        {"nb_layers", "3 ", 0, 0, [](const Near2DData& d) { return d.nb_layers == 3; }},
        {"nb_layers", "-1", -1, -99000321, [](const Near2DData& d) { return d.nb_layers == 1; }},
        {"ridge_angle", "-5", 0, 99000223, [](const Near2DData& d) { return d.ridge_angle == -5; }},
        {"verbose", "12abc", 0, 0, [](const Near2DData& d) { return d.verbose == 12; }},
        {"verbose", "abc", -1, -99000321, [](const Near2DData& d) { return d.verbose == 0; }},
        {"debug", "99999999999", -1, -99000321, [](const Near2DData& d) { return d.debug == 0; }},
        {"accelerator", "T", 0, 0, [](const Near2DData& d) { return d.accelerator == 'T'; }},
        {"x", "1", -1, -99000314, [](const Near2DData&) { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = '" + c.value + "'");
        // SetUp renews the context and the session but not input, so this pair can be run by hand
        // only while no mesh has been set.
        TearDown();
        SetUp();
        EXPECT_EQ(lattix_proximity2D_set_param(session, c.key, c.value), c.status);
        EXPECT_TRUE(c.holds(data()));
        // Stops the test on a wrong count, because messages[0] is read just below.
        ASSERT_EQ(log.messages.size(), c.message != 0 ? 1u : 0u) << log.messages[0].text;
        if (c.message != 0) {
            EXPECT_EQ(log.messages[0].number, c.message);
        }
    }
    TearDown();
    SetUp();
    lattix_proximity2D_set_param(session, "verbose", "abc");
    // The error number and its wording are taken from the platform at run time, so the expected
    // text holds wherever the test is built.
    EXPECT_EQ(log.texts(-99000321),
              std::string("Near2D: verbose ('verbose') invalid value 'abc' (errno=") +
                  std::to_string(EINVAL) + ": " + std::strerror(EINVAL) + ")\n");
    EXPECT_EQ(lattix_proximity2D_set_param(nullptr, "g", "1"), -1);
    EXPECT_EQ(lattix_proximity2D_set_param(session, nullptr, "1"), -1);
}

TEST_F(Proximity2D, TheOptimiserRunIsACheckWithTheSurfaceProximityOn) {
    using Params = std::vector<std::pair<std::string, std::string>>;
    // Turns the list into pairs of strings so that one comparison covers keys, values and their
    // order.
    auto params_of = [](const Near2DData& d) {
        Params out;
        for (const polish::InnerParam& p : polish::near2d_inner_params(d))
            out.emplace_back(p.key, p.value);
        return out;
    };
    Near2DData d;
    polish::near2d_data_init(&d);
    // With no max_size set, this diagonal is handed on as the max_size of the run, hence the
    // '100.5' below.
    d.bbox_diagonal = 100.5;
    // Unset fields show in two ways: min_size and ridge_angle have no entry at all, while
    // compute_ridges is present as 'no'. The one gradation is passed twice, for the sizes in
    // general and for the surface proximity.
    const Params defaults = {{"remove_bad_input_surface_elements", "no"},
                             {"enrich", "no"},
                             {"optimisation", "check_only"},
                             {"use_surface_proximity", "yes"},
                             {"max_size", "100.5"},
                             {"compute_ridges", "no"},
                             {"gradation", "1.05"},
                             {"surface_proximity_gradation", "1.05"},
                             {"surface_proximity_layers", "1"}};
    EXPECT_EQ(params_of(d), defaults);

    // Now min_size and ridge_angle get entries, 30 replaces the diagonal as max_size, and the
    // ridge angle alone turns compute_ridges to 'yes'.
    d.min_size = 0.25;
    d.max_size = 30;
    d.ridge_angle = 40;
    d.nb_layers = 3;
    const Params set = {{"remove_bad_input_surface_elements", "no"},
                        {"enrich", "no"},
                        {"optimisation", "check_only"},
                        {"use_surface_proximity", "yes"},
                        {"min_size", "0.25"},
                        {"max_size", "30"},
                        {"compute_ridges", "yes"},
                        {"ridge_angle", "40"},
                        {"gradation", "1.05"},
                        {"surface_proximity_gradation", "1.05"},
                        {"surface_proximity_layers", "3"}};
    EXPECT_EQ(params_of(d), set);
}

TEST_F(Proximity2D, SizesAreTheWidthBetweenFacingSides) {
    set_strip();
    ASSERT_EQ(lattix_proximity2D_compute(session), 0);
    // About 100.5, the size expected where no facing side limits it, since max_size is left unset.
    const double diagonal = std::sqrt(100.0 * 100.0 + 10.0 * 10.0);
    for (int i = 1; i <= static_cast<int>(points.size()); ++i) {
        SCOPED_TRACE(i);
        const Point& p = points[i - 1];
        // The corners face the short sides as well: the long sides are looked at away from them.
        const bool on_long_side = (p[1] == 0.0 || p[1] == 10.0) && p[0] >= 10 && p[0] <= 90;
        // Drops the long-side vertices less than 10 from an end: x = 7.5 is skipped, x = 10 is
        // kept. Vertices of the short sides between the corners are not dropped and are checked
        // like the interior ones.
        if ((p[1] == 0.0 || p[1] == 10.0) && !on_long_side) continue;
        double h = 0, m[6];
        ASSERT_EQ(lattix_proximity2D_get_vertex_size(session, i, &h), 0);
        ASSERT_EQ(lattix_proximity2D_get_vertex_metric(session, i, m), 0);
        if (!on_long_side) {
            // One percent allows about 99.5 to 101.5, which also takes in 100, the distance
            // between the two short sides.
            EXPECT_NEAR(h, diagonal, 0.01 * diagonal);
            continue;
        }
        EXPECT_NEAR(h, 10.0, 0.1);
        // m11 m12 m22 m13 m23 m33: the width across the strip, the diagonal along it.
        EXPECT_NEAR(1 / std::sqrt(m[2]), 10.0, 0.1);
        // A diagonal entry of the metric is 1 / h², so a width of 10 gives 0.01 in m22 and the
        // diagonal gives about 0.000099 in m11.
        EXPECT_NEAR(1 / std::sqrt(m[0]), diagonal, 0.01 * diagonal);
    }
    double h;
    // Vertices are numbered from 1 to points.size(), so this is the first number out of range.
    EXPECT_EQ(lattix_proximity2D_get_vertex_size(session, static_cast<int>(points.size()) + 1, &h),
              -1);
}

TEST_F(Proximity2D, RefusalsKeepWhatWasThere) {
    double h, m[6];
    EXPECT_EQ(lattix_proximity2D_get_vertex_size(session, 1, &h), -1);
    EXPECT_EQ(log.texts(-99000349), "Near2D: proximity2D not computed yet\n");
    EXPECT_EQ(lattix_proximity2D_get_vertex_metric(session, 1, m), -1);
    EXPECT_EQ(lattix_proximity2D_compute(session), -1);  // no mesh

    set_strip();
    // A second mesh is refused and the first one stays in place. The refused mesh still belongs to
    // the test, which deletes it itself.
    lattix_mesh_t* other = mesh_of(context, points, triangles);
    EXPECT_EQ(lattix_proximity2D_set_surface_mesh(session, other), -1);
    EXPECT_EQ(data().input_mesh, input);
    lattix_mesh_delete(other);

    // While another optimiser session lives, the run cannot be made.
    lattix_polish_session_t* busy = lattix_polish_session_new(context);
    ASSERT_NE(busy, nullptr);
    EXPECT_EQ(lattix_proximity2D_compute(session), -1);
    EXPECT_EQ(log.texts(-99000488), "Near2D: unable to create Polish session\n");
    lattix_polish_session_delete(busy);

    // The cast gives the null a session type, from which auto* can be deduced.
    for (auto* null_session : {static_cast<lattix_proximity2D_session_t*>(nullptr)}) {
        EXPECT_EQ(lattix_proximity2D_compute(null_session), -1);
        EXPECT_EQ(lattix_proximity2D_get_vertex_size(null_session, 1, &h), -1);
        EXPECT_EQ(lattix_proximity2D_get_vertex_metric(null_session, 1, m), -1);
        EXPECT_EQ(lattix_proximity2D_set_surface_mesh(null_session, input), -1);
        EXPECT_EQ(lattix_proximity2D_set_message_callback(null_session, nullptr, nullptr), -1);
    }
}

// The first compute leaves its optimiser session alive inside the proximity session, so a second
// one meets the same refusal as with a foreign optimiser session.
TEST_F(Proximity2D, ASecondComputeKeepsTheFirstResults) {
    set_strip();
    ASSERT_EQ(lattix_proximity2D_compute(session), 0);
    double first;
    ASSERT_EQ(lattix_proximity2D_get_vertex_size(session, 1, &first), 0);
    log.clear();
    EXPECT_EQ(lattix_proximity2D_compute(session), -1);
    EXPECT_EQ(log.texts(-99000488), "Near2D: unable to create Polish session\n");
    double again;
    ASSERT_EQ(lattix_proximity2D_get_vertex_size(session, 1, &again), 0);
    // Exact equality is meant: the stored size is read back, not computed anew.
    EXPECT_EQ(again, first);
    // The first run is still held, for the teardown to free once.
    EXPECT_NE(data().inner_session, nullptr);
}

TEST_F(Proximity2D, TheContextDeletesASessionStillAttached) {
    set_strip();
    ASSERT_EQ(lattix_proximity2D_compute(session), 0);
    // The context tears down the optimiser run and the proximity session, each once (ASan).
    lattix_mesh_delete(input);
    // TearDown still runs after this body and hands all three pointers to the delete functions, so
    // they must be null or the objects would be deleted twice.
    input = nullptr;
    lattix_context_delete(context);
    context = nullptr;
    session = nullptr;
}

}  // namespace
}  // namespace polish_test
