// Uniform subdivision, sand-paper smoothing and quadratic triangles through the function
// interface, on a cube.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "api/EngineSeam.h"
#include "engine/Smoothing.h"
#include "lattix-polish/PolishFixtures.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

constexpr double SIZE = 10.0;

// These live outside the fixture because the seam holds plain function pointers: a lambda stored
// there cannot capture, so it can reach only variables like these.
int noshrk_calls = 0, denois_calls = 0;

class PolishComputeSubdivision : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        saved = polish::engine_operators;
        // A linked ptmult is kept; the replacement just reports success with 1 so that the
        // pipeline can go on.
        if (polish::engine_operators.ptmult == nullptr) {
            polish::engine_operators.ptmult = [](polish::WorkMesh*, int) { return 1; };
        }
        std::vector<Point> points;
        std::vector<Triangle> triangles;
        cube_surface(2, SIZE, points, triangles);
        // The counts are kept so that the tests can state their expectations relative to the input
        // instead of repeating numbers.
        input_vertices = static_cast<int>(points.size());
        input_triangles = static_cast<int>(triangles.size());
        cube = lattix_mesh_new_in_memory(context);
        lattix_mesh_set_vertex_count(cube, input_vertices);
        for (int v = 0; v < input_vertices; ++v) {
            lattix_mesh_set_vertex_coordinates(cube, v + 1, points[v].data());
        }
        lattix_mesh_set_triangle_count(cube, input_triangles);
        for (int t = 0; t < input_triangles; ++t) {
            lattix_mesh_set_triangle_vertices(cube, t + 1, triangles[t].data());
        }
    }
    void TearDown() override {
        // The result goes back while its session still exists; the base class's TearDown comes
        // last. out is null when a test obtained no mesh or has already returned it.
        if (out != nullptr) lattix_polish_regain_mesh(session, out);
        lattix_mesh_delete(cube);
        polish::engine_operators = saved;
        SessionTest::TearDown();
    }
    // A new session for the next run on the same input.
    void fresh() {
        if (out != nullptr) lattix_polish_regain_mesh(session, out);
        // Cleared because TearDown and the next fresh() return whatever out points to, and this
        // mesh has just been given back.
        out = nullptr;
        lattix_polish_session_delete(session);
        session = lattix_polish_session_new(context);
        ASSERT_NE(session, nullptr);
    }
    // Runs the whole sequence on the current session: input, parameters in the order given,
    // computation, result. A session accepts one computation, so a second run() needs fresh()
    // first. The result is left in out, where off_cube() and TearDown() find it.
    void run(const std::vector<std::pair<const char*, const char*>>& params) {
        ASSERT_EQ(lattix_polish_set_surface_mesh(session, cube), 0);
        for (const auto& p : params)
            ASSERT_EQ(lattix_polish_set_param(session, p.first, p.second), 0);
        ASSERT_EQ(lattix_polish_compute(session), 0);
        ASSERT_EQ(lattix_polish_get_mesh(session, &out), 0);
        ASSERT_NE(out, nullptr);
    }
    // Largest distance of an output vertex from the cube's surface.
    double off_cube() {
        int n = 0;
        lattix_mesh_get_vertex_count(out, &n);
        double worst = 0.0;
        for (int v = 1; v <= n; ++v) {
            double p[3];
            lattix_mesh_get_vertex_coordinates(out, v, p);
            // For each vertex this becomes the distance to the nearest of the six face planes, and
            // worst keeps the largest over all vertices. A vertex at (5, 5, 9.5) counts 0.5. SIZE
            // is a sufficient start value, since no point of the cube is more than SIZE / 2 from a
            // face plane.
            double inside = SIZE;
            for (double c : p) inside = std::min({inside, std::fabs(c), std::fabs(SIZE - c)});
            worst = std::max(worst, inside);
        }
        return worst;
    }

    polish::EngineOperators saved{};
    lattix_mesh_t* cube = nullptr;
    lattix_mesh_t* out = nullptr;
    int input_vertices = 0, input_triangles = 0;
};

TEST_F(PolishComputeSubdivision, UniformSubdivisionMultipliesTheTriangles) {
    struct Case {
        const char* level;
        int factor;
    };
    // A level cuts each triangle side into that many pieces, which makes level * level triangles:
    // 2 gives 4 and 3 gives 9. The faces are flat, so the new vertices must lie on the cube too.
    for (const Case c : {Case{"2", 4}, Case{"3", 9}}) {
        SCOPED_TRACE(c.level);
        fresh();
        run({{"uniform_subdivision", "yes"}, {"uniform_subdivide_level", c.level}});
        int triangles = 0;
        lattix_mesh_get_triangle_count(out, &triangles);
        EXPECT_EQ(triangles, c.factor * input_triangles);
        EXPECT_LT(off_cube(), 1e-9);
    }
}

// A level whose triangles cannot have 32-bit numbers is refused before anything is sized by
// it, by name or through the legacy parameters; the largest usable level reaches the sizing
// and runs out of room there.
TEST_F(PolishComputeSubdivision, UnusableSubdivisionLevelsAreRefused) {
    struct Case {
        const char* key;
        const char* value;
        int set_status;  // of lattix_polish_set_param
        int error;       // the message number then raised
    };
    // The limit is the square of the level: 46341 * 46341 = 2147488281 exceeds the largest signed
    // 32-bit number, 2147483647, while 46340 * 46340 = 2147395600 still fits. Status -1 means that
    // the set call itself refuses the value. With status 0 the failure comes from the computation,
    // and error 0 marks the rows whose message is looked for on stderr instead of in the log.
    const Case cases[] = {
        {"uniform_subdivide_level", "2000000000", -1, -6004200},
        {"uniform_subdivide_level", "100000", -1, -6004200},
        {"uniform_subdivide_level", "46341", -1, -6004200},
        {"data_parameters", "subdiv=2000000000", 0, 0},
        {"data_parameters", "subdiv=nan", 0, 0},
        {"uniform_subdivide_level", "46340", 0, -6003020},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        fresh();
        // Emptied for each row, since the texts below are compared as a whole and a message from
        // an earlier row would spoil the match.
        log.clear();
        ASSERT_EQ(lattix_polish_set_surface_mesh(session, cube), 0);
        ASSERT_EQ(lattix_polish_set_param(session, "uniform_subdivision", "yes"), 0);
        ASSERT_EQ(lattix_polish_set_param(session, c.key, c.value), c.set_status);
        if (c.set_status != 0) {
            // The message carries the error number and its system text, so the expected string is
            // built with strerror rather than written out.
            EXPECT_EQ(log.texts(c.error),
                      std::string("polish_set_param: uniform_subdivide_level invalid value '") +
                          c.value + "' (errno=" + std::to_string(ERANGE) + ": " +
                          std::strerror(ERANGE) + ")\n");
            EXPECT_EQ(lattix_polish_get_EXE_status(), 42);
            continue;
        }
        // Both captures must be ended in the same pass, because googletest allows one capture of a
        // stream at a time and the next row starts new ones. The stdout text is dropped.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(lattix_polish_compute(session), -1);
        testing::internal::GetCapturedStdout();
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.error != 0) {
            EXPECT_EQ(log.texts(c.error), "LX-Polish: unable to allocate surface memory\n");
        } else {
            // The legacy parser's usage error, which names the refused value.
            EXPECT_EQ(lattix_polish_get_EXE_status(), 40);
            // substr(7) cuts off "subdiv=", so the text looked for names "2000000000" or "nan".
            EXPECT_NE(said.find("Value '" + std::string(c.value).substr(7) +
                                "' is incorrect for parameter name 'subdiv'"),
                      std::string::npos)
                << said;
        }
        // A failed computation leaves the names of the routines it left on the stack.
        while (polish::routine_depth > 0) polish::routine_stack_pop();
    }
}

TEST_F(PolishComputeSubdivision, QuadraticOutputHasAMidVertexOnEveryEdge) {
    run({{"element_order", "quadratic"}, {"optimisation", "only"}});
    int triangles = 0, vertices = 0;
    lattix_mesh_get_triangle_count(out, &triangles);
    lattix_mesh_get_vertex_count(out, &vertices);
    ASSERT_EQ(triangles, input_triangles);
    // Every edge of the closed surface belongs to two triangles, so there are 3T / 2 edges; 12
    // triangles, for example, have 18. The original vertices stay, because this optimisation level
    // changes no counts here.
    EXPECT_EQ(vertices, input_vertices + 3 * input_triangles / 2);  // one per edge
    for (int t = 1; t <= triangles; ++t) {
        int v[3], kind = 0, extra[3];
        lattix_mesh_get_triangle_vertices(out, t, v);
        ASSERT_EQ(lattix_mesh_get_triangle_extra_vertices(out, t, &kind, extra), 0);
        ASSERT_EQ(kind, 2003);
        // Extra vertex e belongs to the edge from corner e to the next corner, and edge 2 runs
        // from corner 2 back to corner 0. The input is flat, so the extra vertex must be the plain
        // midpoint.
        for (int e = 0; e < 3; ++e) {
            double a[3], b[3], m[3];
            lattix_mesh_get_vertex_coordinates(out, v[e], a);
            lattix_mesh_get_vertex_coordinates(out, v[(e + 1) % 3], b);
            lattix_mesh_get_vertex_coordinates(out, extra[e], m);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[c], (a[c] + b[c]) / 2, 1e-9);
        }
    }
}

TEST_F(PolishComputeSubdivision, SandPaperSmoothingKeepsTheCube) {
    // With optimisation only the denoising runs, otherwise the smoothing without shrinkage;
    // a cube's vertices lie on ridges, corners and flat faces, so neither moves them off it.
    polish::engine_operators.noshrk = [](polish::WorkMesh* m) {
        ++noshrk_calls;
        return polish::noshrk(m);
    };
    polish::engine_operators.denois = [](polish::WorkMesh* m) {
        ++denois_calls;
        return polish::denois(m);
    };
    struct Case {
        const char* optimisation;
        int noshrk, denois;
    };
    for (const Case c : {Case{"only", 0, 1}, Case{"yes", 1, 0}}) {
        SCOPED_TRACE(c.optimisation);
        fresh();
        // The counters outlive a run, so they are reset before each one; otherwise the second row
        // would include the calls of the first.
        noshrk_calls = denois_calls = 0;
        run({{"sand_paper", "yes"}, {"optimisation", c.optimisation}});
        EXPECT_EQ(noshrk_calls, c.noshrk);
        EXPECT_EQ(denois_calls, c.denois);
        EXPECT_LT(off_cube(), 1e-9);
    }
}

TEST_F(PolishComputeSubdivision, SubdivisionOfQuadraticInputPassesThroughItsEdgeNodes) {
    // One cube (12 triangles): every face diagonal gets an edge node raised 0.5 off its face,
    // every cube edge a node at its middle.
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    cube_surface(1, SIZE, points, triangles);
    lattix_mesh_t* curved = lattix_mesh_new_in_memory(context);
    // The corners come first and keep their numbers, so the triangles stay valid when the edge
    // nodes are appended.
    std::vector<Point> nodes = points;
    // Each triangle adds nodes of its own, so an edge shared by two triangles has two nodes at the
    // same position: 8 + 3 * 12 = 44 input vertices.
    std::vector<std::array<int, 3>> extra(triangles.size());
    std::vector<Point> raised;
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const Point& a = points[triangles[t][0] - 1];
        const Point& b = points[triangles[t][1] - 1];
        const Point& c = points[triangles[t][2] - 1];
        // Outward normal of the face: the axis on which all three corners agree.
        int axis = 0;
        while (!(a[axis] == b[axis] && b[axis] == c[axis])) ++axis;
        // The shared coordinate is either 0 or SIZE, so its sign is enough: -1 on the faces at 0,
        // +1 on the faces at SIZE.
        const double out_dir = a[axis] > 0.0 ? 1.0 : -1.0;
        for (int e = 0; e < 3; ++e) {
            const Point& p = points[triangles[t][e] - 1];
            const Point& q = points[triangles[t][(e + 1) % 3] - 1];
            Point m{(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2};
            int differ = 0;
            // The ends of a cube edge differ in one coordinate, those of a face diagonal in two.
            // The diagonal from (0, 0, 10) to (10, 10, 10) has its midpoint (5, 5, 10) raised to
            // (5, 5, 10.5). Both triangles of the face raise it the same way, so their nodes still
            // coincide.
            for (int k = 0; k < 3; ++k) differ += p[k] != q[k];
            if (differ == 2) {
                m[axis] += 0.5 * out_dir;
                raised.push_back(m);
            }
            nodes.push_back(m);
            // Read after push_back, the size is the number of the new node, counted from 1.
            extra[t][e] = static_cast<int>(nodes.size());
        }
    }
    lattix_mesh_set_vertex_count(curved, static_cast<int>(nodes.size()));
    for (std::size_t v = 0; v < nodes.size(); ++v) {
        lattix_mesh_set_vertex_coordinates(curved, static_cast<int>(v) + 1, nodes[v].data());
    }
    lattix_mesh_set_triangle_count(curved, static_cast<int>(triangles.size()));
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        lattix_mesh_set_triangle_vertices(curved, static_cast<int>(t) + 1, triangles[t].data());
        lattix_mesh_set_triangle_extra_vertices(curved, static_cast<int>(t) + 1, 3,
                                                extra[t].data());
    }
    ASSERT_EQ(lattix_polish_set_surface_mesh(session, curved), 0);
    // No level is set here, and the factor of 4 checked below is that of level 2.
    ASSERT_EQ(lattix_polish_set_param(session, "uniform_subdivision", "yes"), 0);
    ASSERT_EQ(lattix_polish_compute(session), 0);
    ASSERT_EQ(lattix_polish_get_mesh(session, &out), 0);
    int count = 0;
    lattix_mesh_get_triangle_count(out, &count);
    EXPECT_EQ(count, 4 * 12);
    lattix_mesh_get_vertex_count(out, &count);
    // 8 corners and one vertex for each of the 18 edges: the coinciding nodes of neighbouring
    // triangles must come out as one vertex.
    EXPECT_EQ(count, 8 + 18);
    for (const Point& m : raised) {
        // The raised nodes are looked up by position, so the test does not depend on how the
        // output is numbered. count still holds the number of vertices here.
        double nearest = 1e30;
        for (int v = 1; v <= count; ++v) {
            double p[3];
            lattix_mesh_get_vertex_coordinates(out, v, p);
            nearest = std::min(nearest, std::hypot(p[0] - m[0], p[1] - m[1], p[2] - m[2]));
        }
        EXPECT_LT(nearest, 1e-9);
    }
    lattix_polish_regain_mesh(session, out);
    // Cleared so that TearDown does not return the same mesh a second time.
    out = nullptr;
    lattix_mesh_delete(curved);
}

}  // namespace
}  // namespace polish_test
