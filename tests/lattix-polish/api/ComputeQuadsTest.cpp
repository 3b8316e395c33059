// Quadrangles only through the function interface: a closed cube surface is remeshed and
// comes back as a closed quadrangle surface on the cube.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "api/EngineSeam.h"
#include "api/Session.h"
#include "engine/QuadConversion.h"
#include "lattix-polish/PolishFixtures.h"
#include "lattix-polish/engine/EngineMeshes.h"

namespace polish_test {
namespace {

constexpr double SIDE = 10.0;

// Distance from p to the surface of the cube [0, SIDE]^3 (p inside or on it).
double off_cube(const double p[3]) {
    // Takes the smallest of six distances, one to each face plane: a point on a face gives 0 and
    // the centre (5, 5, 5) gives 5. HUGE_VAL makes the first coordinate replace the start value.
    double d = HUGE_VAL;
    for (int c = 0; c < 3; ++c) d = std::min({d, std::fabs(p[c]), std::fabs(SIDE - p[c])});
    return d;
}

// Functions are compared by address. The second check is fatal because the rest of the test calls
// through that pointer.
TEST(PolishQuadSeam, QuadQualityAndConversionAreLinked) {
    EXPECT_EQ(polish::engine_operators.gristq, &polish::gristq);
    ASSERT_EQ(polish::engine_operators.quad_quality, &polish::quad_quality);
    const double a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, c[3] = {2, 2, 0}, d[3] = {0, 2, 0};
    double q = 0.0, n[3];
    // A square of side 2 in the plane z = 0 must give quality 1 and a normal of unit length, so
    // n[2] is 1 although the area is 4.
    EXPECT_EQ(polish::engine_operators.quad_quality(a, b, c, d, &q, n), 1);
    EXPECT_DOUBLE_EQ(q, 1.0);
    EXPECT_DOUBLE_EQ(n[2], 1.0);
    // Three corners on one line: degenerate.
    const double e[3] = {1, 0, 0};
    // e is the midpoint of a and b, so a, e and b are collinear. The call must return 0 and also
    // overwrite q, which still holds 1 from the square.
    EXPECT_EQ(polish::engine_operators.quad_quality(a, e, b, c, &q, n), 0);
    EXPECT_EQ(q, 0.0);
}

class PolishComputeQuads : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        saved = polish::engine_operators;
        // The remeshing and multiple points are not part of this test: the cube comes to the
        // conversion as it is.
        if (polish::engine_operators.grist1 == nullptr) {
            // Used when no remesher is linked. Returning 1 tells the pipeline that the step
            // succeeded; 0 would end the computation with an error.
            polish::engine_operators.grist1 = [](polish::WorkMesh*) { return 1; };
        }
        if (polish::engine_operators.ptmult == nullptr) {
            polish::engine_operators.ptmult = [](polish::WorkMesh*, int) { return 1; };
        }
    }
    void TearDown() override {
        // engine_operators is global, so the replacements made in SetUp would otherwise stay in
        // place for the tests that follow in the same program.
        polish::engine_operators = saved;
        SessionTest::TearDown();
    }
    polish::EngineOperators saved{};
    std::string dump() const {
        std::string all;
        for (const RecordedMessage& m : log.messages) all += m.text + "\n";
        return all;
    }
};

TEST_F(PolishComputeQuads, FullQuadComputeGivesAClosedQuadrangleSurface) {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    cube_surface(4, SIDE, points, triangles);
    lattix_mesh_t* cube = lattix_mesh_new_in_memory(context);
    lattix_mesh_set_vertex_count(cube, static_cast<int>(points.size()));
    // Mesh numbering starts at 1 while the vectors start at 0, hence the + 1 for vertices and
    // triangles.
    for (size_t v = 0; v < points.size(); ++v)
        lattix_mesh_set_vertex_coordinates(cube, static_cast<int>(v + 1), points[v].data());
    lattix_mesh_set_triangle_count(cube, static_cast<int>(triangles.size()));
    for (size_t t = 0; t < triangles.size(); ++t)
        lattix_mesh_set_triangle_vertices(cube, static_cast<int>(t + 1), triangles[t].data());
    ASSERT_EQ(lattix_polish_set_surface_mesh(session, cube), 0);
    ASSERT_EQ(lattix_polish_set_param(session, "element_generation", "full_quad"), 0);
    ASSERT_EQ(lattix_polish_set_param(session, "min_size", "2"), 0);
    ASSERT_EQ(lattix_polish_set_param(session, "max_size", "2"), 0);
    ASSERT_EQ(lattix_polish_compute(session), 0) << dump();

    lattix_mesh_t* out = nullptr;
    ASSERT_EQ(lattix_polish_get_mesh(session, &out), 0);
    ASSERT_NE(out, nullptr);
    // Starting at -1 makes the later comparison with 0 fail if the getter writes nothing.
    int vertices = 0, triangle_count = -1, quads = 0;
    lattix_mesh_get_vertex_count(out, &vertices);
    lattix_mesh_get_triangle_count(out, &triangle_count);
    lattix_mesh_get_quadrangle_count(out, &quads);
    EXPECT_EQ(triangle_count, 0);
    // Without remeshing every square of the cube pairs and is cut into four.
    EXPECT_EQ(quads, 6 * 16 * 4);
    // In a closed quadrangle surface there are two sides per quadrangle, so V - 2F + F = 2 and V =
    // F + 2. Here F = 384 and V = 386.
    EXPECT_EQ(vertices, 6 * 8 * 8 + 2);
    EXPECT_EQ(quads, polish::current_session->params->work_mesh->quad_count);
    // Slot 0 stays unused because vertices are numbered from 1; the count below therefore starts
    // at begin() + 1.
    std::vector<int> used(size_t(vertices) + 1, 0);
    std::map<std::pair<int, int>, int> sides;  // oriented side -> uses
    double worst = 1.0;
    for (int q = 1; q <= quads; ++q) {
        int v[4];
        double p[4][3];
        lattix_mesh_get_quadrangle_vertices(out, q, v);
        for (int k = 0; k < 4; ++k) {
            // The range checks are fatal because v[k] indexes used straight afterwards.
            ASSERT_GE(v[k], 1);
            ASSERT_LE(v[k], vertices);
            used[size_t(v[k])] = 1;
            lattix_mesh_get_vertex_coordinates(out, v[k], p[k]);
            // The key keeps the direction, so two neighbours that agree in orientation enter their
            // common side as (a, b) and (b, a), two separate keys with one use each.
            ++sides[{v[k], v[(k + 1) % 4]}];
        }
        double quality = 0.0, n[3];
        EXPECT_EQ(polish::quad_quality(p[0], p[1], p[2], p[3], &quality, n), 1) << q;
        worst = std::min(worst, quality);
    }
    EXPECT_GT(worst, 0.2);
    EXPECT_EQ(std::count(used.begin() + 1, used.end(), 1), vertices);
    // Closed and consistently oriented: every side once each way; Euler characteristic 2.
    for (const auto& s : sides) {
        EXPECT_EQ(s.second, 1);
        EXPECT_EQ(sides.count({s.first.second, s.first.first}), 1u);
    }
    // Both directions of a side are in the map, so its size is halved: 1536 / 2 = 768, and 386 -
    // 768 + 384 = 2.
    EXPECT_EQ(vertices - static_cast<int>(sides.size()) / 2 + quads, 2);
    double worst_distance = 0.0;
    for (int v = 1; v <= vertices; ++v) {
        double p[3];
        lattix_mesh_get_vertex_coordinates(out, v, p);
        worst_distance = std::max(worst_distance, off_cube(p));
    }
    EXPECT_LT(worst_distance, 1e-9);
    EXPECT_EQ(lattix_polish_regain_mesh(session, out), 0);
}

}  // namespace
}  // namespace polish_test
