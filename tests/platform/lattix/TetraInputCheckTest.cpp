// Surfaces the tetrahedral mesher must refuse, each with the diagnostics it reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "SurfaceFixtures.h"
#include "lattix/tetra.h"

namespace lattix_test {
namespace {

// Runs the boundary step of a fresh session over the surface; returns its status and the
// messages sent.
int meshBoundary(const Surface& surface, MessageLog* log,
                 const std::vector<std::pair<const char*, const char*>>& parameters = {}) {
    lattix_context_t* context = lattix_context_new();
    lattix_context_set_message_callback(context, MessageLog::callback, log);
    SurfaceView view{&surface, {}};
    lattix_mesh_t* mesh = lattix_mesh_new(context);
    view.attach(mesh);
    lattix_tetra_session_t* session = lattix_tetra_session_new(context);
    lattix_tetra_set_surface_mesh(session, mesh);
    for (const auto& [name, value] : parameters) lattix_tetra_set_param(session, name, value);
    int status = lattix_tetra_mesh_boundary(session);
    lattix_mesh_t* out = nullptr;
    if (status < 0) {
        EXPECT_EQ(lattix_tetra_get_mesh(session, &out), -1);
    }
    lattix_tetra_session_delete(session);
    lattix_mesh_delete(mesh);
    lattix_context_delete(context);
    return status;
}

std::set<int> asSet(const std::vector<int>& v) { return {v.begin(), v.end()}; }

const std::array<double, 3> A{0, 0, 0}, B{4, 0, 0}, C{0, 4, 0}, D{0, 0, 4};

TEST(TetraInputChecks, AnOpenSurfaceFailsWithItsFreeEdges) {
    Surface open = box({0, 0, 0}, {1, 1, 1}, 2);
    std::array<int, 3> removed = open.triangles[5];
    open.triangles.erase(open.triangles.begin() + 5);
    MessageLog log;
    EXPECT_EQ(meshBoundary(open, &log), -1);
    std::vector<Received> free = log.withNumber(-1005130);
    ASSERT_EQ(free.size(), 3u);
    std::set<std::set<int>> edges;
    for (const Received& r : free) {
        ASSERT_EQ(r.integers.size(), 2u);
        edges.insert(asSet(r.integers));
    }
    EXPECT_EQ(edges,
              (std::set<std::set<int>>{
                  {removed[0], removed[1]}, {removed[1], removed[2]}, {removed[2], removed[0]}}));
}

TEST(TetraInputChecks, DeprecatedNumbersAndTheErrorLimit) {
    Surface open = box({0, 0, 0}, {1, 1, 1}, 3);
    open.triangles.erase(open.triangles.begin() + 30);
    open.triangles.erase(open.triangles.begin() + 2);
    MessageLog log;
    EXPECT_EQ(
        meshBoundary(open, &log, {{"use_deprecated_errors", "yes"}, {"max_error_count", "4"}}), -1);
    EXPECT_EQ(log.withNumber(-1003107).size(), 4u);
    EXPECT_TRUE(log.withNumber(-1005130).empty());
}

struct CrossingCase {
    const char* name;
    Surface second;         // appended to the tetrahedron A, B, C, D (vertices 1 to 4)
    int number;             // a message expected with this number
    std::set<int> some;     // whose integer data hold these vertices
    std::vector<int> tail;  // and end with these, in this order (may be empty)
};

TEST(TetraInputChecks, SelfIntersectingSurfacesFailWithTheirContacts) {
    const std::array<double, 3> q1{0.5, 0.5, -1}, q2{1.5, 0.5, -1}, q3{1, 1.5, -1};
    const CrossingCase cases[] = {
        // Apex (vertex 8) exactly on the bottom face (1, 3, 2).
        {"vertex on face", tetrahedron(q1, q2, q3, {1, 1, 0}), -1005150, {8}, {1, 3, 2}},
        // Edges from the apex inside through the bottom face.
        {"edge through face", tetrahedron(q1, q2, q3, {1, 1, 1}), -1005120, {8}, {1, 3, 2}},
        // Edge (5, 6) crosses edge (1, 2) at (1, 0, 0); the two solids share only that point.
        {"edge across edge",
         tetrahedron({1, -0.5, 0.5}, {1, 0.5, -0.5}, {0.5, -1, -1}, {1.5, -1, -1}),
         -1005110,
         {1, 2, 5, 6},
         {}},
    };
    for (const CrossingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Surface s = tetrahedron(A, B, C, D);
        s.append(c.second);
        MessageLog log;
        EXPECT_EQ(meshBoundary(s, &log), -1);
        bool found = false;
        for (const Received& r : log.withNumber(c.number)) {
            std::set<int> data = asSet(r.integers);
            bool holds = std::includes(data.begin(), data.end(), c.some.begin(), c.some.end());
            bool ends = c.tail.empty() || (r.integers.size() >= c.tail.size() &&
                                           std::equal(c.tail.begin(), c.tail.end(),
                                                      r.integers.end() - c.tail.size()));
            found = found || (holds && ends);
        }
        EXPECT_TRUE(found);
    }
}

TEST(TetraInputChecks, OverlappingBoxesReportWellFormedContacts) {
    Surface s = box({0, 0, 0}, {1, 1, 1}, 2);
    s.append(box({0.5, 0.25, 0.5}, {1.5, 1.25, 1.5}, 2));
    MessageLog log;
    EXPECT_EQ(meshBoundary(s, &log), -1);
    const std::map<int, size_t> arity = {{-1005150, 4}, {-1005120, 5}, {-1005110, 4}};
    ASSERT_FALSE(log.messages.empty());
    for (const Received& r : log.messages) {
        if (r.number == -1001020) continue;  // the helper's request for a result
        ASSERT_EQ(arity.count(r.number), 1u) << r.number << " " << r.description;
        EXPECT_EQ(r.integers.size(), arity.at(r.number));
        for (int v : r.integers) {
            EXPECT_GE(v, 1);
            EXPECT_LE(v, static_cast<int>(s.points.size()));
        }
    }
}

TEST(TetraInputChecks, FlatTrianglesFailAndRepeatedTrianglesAreSkipped) {
    Surface repeated = box({0, 0, 0}, {1, 1, 1});
    repeated.triangles.push_back(repeated.triangles[3]);
    MessageLog warned;
    EXPECT_EQ(meshBoundary(repeated, &warned), 0);
    ASSERT_EQ(warned.withNumber(1005200).size(), 1u);
    EXPECT_EQ(asSet(warned.withNumber(1005200)[0].integers),
              asSet({repeated.triangles[3].begin(), repeated.triangles[3].end()}));

    Surface flat = box({0, 0, 0}, {1, 1, 1});
    const auto& p = flat.points;
    flat.points.push_back({(p[0][0] + p[1][0]) / 2, (p[0][1] + p[1][1]) / 2,
                           (p[0][2] + p[1][2]) / 2});  // midpoint of vertices 1 and 2
    flat.triangles.push_back({1, 9, 2});
    MessageLog log;
    EXPECT_EQ(meshBoundary(flat, &log), -1);
    std::vector<Received> found = log.withNumber(-1005505);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].integers, (std::vector<int>{13, 1, 9, 2}));
    ASSERT_EQ(found[0].reals.size(), 1u);
    EXPECT_EQ(found[0].reals[0], 0.0);
}

// Meshes the surface in one call; the status, and the checked result when there is one.
int computeMesh(const Surface& surface, MessageLog* log, VolumeReport* report) {
    lattix_context_t* context = lattix_context_new();
    lattix_context_set_message_callback(context, MessageLog::callback, log);
    SurfaceView view{&surface, {}};
    lattix_mesh_t* mesh = lattix_mesh_new(context);
    view.attach(mesh);
    lattix_tetra_session_t* session = lattix_tetra_session_new(context);
    lattix_tetra_set_surface_mesh(session, mesh);
    const int status = lattix_tetra_compute_mesh(session);
    lattix_mesh_t* out = nullptr;
    if (status >= 0 && lattix_tetra_get_mesh(session, &out) == 0) {
        *report = checkVolumeMesh(out, surface);
        lattix_tetra_regain_mesh(session, out);
    }
    lattix_tetra_session_delete(session);
    lattix_mesh_delete(mesh);
    lattix_context_delete(context);
    return status;
}

// The 10 mm cube with its corner at the origin (vertex 1) moved.
Surface cubeWithCorner(std::array<double, 3> corner) {
    Surface s = box({0, 0, 0}, {10, 10, 10});
    s.points[0] = corner;
    return s;
}

// Geometry that crashes TetGen or makes it loop for ever is refused before it runs, with
// one message that names the fault and the vertices concerned.
TEST(TetraInputChecks, GeometryBeyondTheMesherIsRefusedWithItsReason) {
    Surface squashed = sphere(10, 2);
    for (auto& p : squashed.points) p[2] *= 1e-12;
    Surface farAway = sphere(10, 2);
    for (auto& p : farAway.points) p = {p[0], p[1], p[2] * 2e-6 + 3e9};
    struct Case {
        const char* name;
        Surface surface;
        const char* says;
    } cases[] = {
        {"coordinate beyond single precision", cubeWithCorner({0, 0, -1e39}),
         "beyond single precision's range"},
        {"corner moved onto the opposite corner", cubeWithCorner({10, 10, 10}),
         "vertices 1 and 7 are at one place"},
        // TetGen crashes on this one (it meshes the corner moved to 5e8).
        {"corner moved 1e9 away", cubeWithCorner({1e9, 1e9, 1e9}), "apart: nearer than"},
        {"sphere squashed flat", squashed, "apart: nearer than"},
        {"squashed sphere far from the origin", farAway, "apart: nearer than"},
        // Long edges only, but the fourth vertex 1e-8 above the base.
        {"flat tetrahedron", tetrahedron(A, B, C, {1, 1, 1e-8}), "encloses almost no volume"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageLog log;
        EXPECT_EQ(meshBoundary(c.surface, &log), -1);
        const std::vector<Received> refused = log.withNumber(-1001030);
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_NE(refused[0].description.find(c.says), std::string::npos) << refused[0].description;
        EXPECT_FALSE(refused[0].integers.empty());
        EXPECT_FALSE(log.has(-1001500));  // TetGen never ran
    }
}

// The limits refuse nothing a part of ordinary proportions has: a thin plate, a part with
// its triangles oriented both ways, and two parts far apart at the largest span allowed.
TEST(TetraInputChecks, OrdinaryProportionsPassTheGeometryLimits) {
    Surface mixed = box({0, 0, 0}, {1, 1, 1}, 2);
    for (size_t t = 0; t < mixed.triangles.size(); t += 3)
        std::swap(mixed.triangles[t][1], mixed.triangles[t][2]);
    Surface apart = cubeWithCorner({0, 0, 0});
    apart.append(box({5e8, 0, 0}, {5e8 + 10, 10, 10}));
    struct Case {
        const char* name;
        Surface surface;
    } cases[] = {
        {"plate 1000 x 1000 x 0.01", box({0, 0, 0}, {1000, 1000, 0.01})},
        {"orientation mixed", mixed},
        {"cubes 5e8 apart", apart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageLog log;
        VolumeReport report;
        EXPECT_EQ(computeMesh(c.surface, &log, &report), 0);
        EXPECT_EQ(report.problem, "");
        EXPECT_FALSE(log.has(-1001030));
    }
}

// A cube's corner pushed along the diagonal: inside the cube it makes a dent; past the
// opposite corner the surface is still embedded but turned inside out (negative enclosed
// volume), which bounds a region as well as any: both are meshed, to the region's volume.
// Pushed onto the opposite corner two vertices meet; pushed up through the top face the
// surface cuts itself.
TEST(TetraInputChecks, CubeWithACornerPushedThrough) {
    struct Case {
        const char* name;
        std::array<double, 3> corner;
        int status;
        int message;  // expected when refused
    } cases[] = {
        {"dent", {5, 5, 5}, 0, 0},
        {"past the opposite corner", {15, 15, 15}, 0, 0},
        {"far past it", {30, 30, 30}, 0, 0},
        {"onto the opposite corner", {10, 10, 10}, -1, -1001030},
        {"through the top face", {5, 5, 15}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Surface cube = cubeWithCorner(c.corner);
        MessageLog log;
        VolumeReport report;
        ASSERT_EQ(computeMesh(cube, &log, &report), c.status);
        if (c.status == 0) {
            EXPECT_EQ(report.problem, "");
            const double enclosed = std::fabs(cube.enclosedVolume());
            EXPECT_NEAR(report.volume, enclosed, 1e-9 * enclosed);
        } else if (c.message != 0) {
            EXPECT_TRUE(log.has(c.message));
        } else {  // reported as the surface's own contacts
            EXPECT_TRUE(log.has(-1005150) || log.has(-1005120) || log.has(-1005110));
        }
    }
    EXPECT_LT(cubeWithCorner({15, 15, 15}).enclosedVolume(), 0.0);
}

// A vertex in the middle of a flat face moved within the face's plane: inside its ring of
// neighbours the face stays valid; past the ring its triangles fold over their coplanar
// neighbours (overlaps across shared edges and at shared vertices), which is refused.
TEST(TetraInputChecks, FoldsWithinAFlatFaceAreFound) {
    const Surface plain = box({0, 0, 0}, {1, 1, 1}, 2);
    const auto centre =
        std::find(plain.points.begin(), plain.points.end(), std::array<double, 3>{0.5, 0.5, 0});
    ASSERT_NE(centre, plain.points.end());
    const size_t at = static_cast<size_t>(centre - plain.points.begin());
    struct Case {
        const char* name;
        std::array<double, 3> moved;
        int status;
    } cases[] = {
        {"within the ring", {0.6, 0.55, 0}, 0},
        {"past one side", {1.3, 0.5, 0}, -1},
        {"past a corner", {1.2, 1.1, 0}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface s = plain;
        s.points[at] = c.moved;
        MessageLog log;
        EXPECT_EQ(meshBoundary(s, &log), c.status);
        const bool contact = log.has(-1005150) || log.has(-1005120) || log.has(-1005110);
        EXPECT_EQ(contact, c.status != 0);
    }
}

TEST(TetraInputChecks, UnreadableInputFails) {
    Surface bad = box({0, 0, 0}, {1, 1, 1});
    bad.triangles[0][1] = 99;  // no such vertex
    MessageLog log;
    EXPECT_EQ(meshBoundary(bad, &log), -1);
    EXPECT_TRUE(log.has(-1001030));

    Surface empty;
    MessageLog none;
    EXPECT_EQ(meshBoundary(empty, &none), -1);
    EXPECT_TRUE(none.has(-1001030));
}

}  // namespace
}  // namespace lattix_test
