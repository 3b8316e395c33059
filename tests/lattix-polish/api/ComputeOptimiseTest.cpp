// The optimisation-only level through the function interface with the engine's own final
// pass: a torus whose vertices were shaken along the surface comes back better shaped, with
// the same number of triangles and its vertices still on the torus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "api/EngineSeam.h"
#include "engine/FinalPass.h"
#include "lattix-polish/PolishFixtures.h"

namespace polish_test {
namespace {

constexpr double R_MAJOR = 3.0, R_MINOR = 1.0;
constexpr int M = 60, N = 20;

// Distance from p to the torus.
double off_torus(const double p[3]) {
    const double ring = std::hypot(p[0], p[1]) - R_MAJOR;
    return std::fabs(std::hypot(ring, p[2]) - R_MINOR);
}

struct Quality {
    double worst = 1.0, mean = 0.0;
};

// The smallest and the mean shape quality (twice the area over the sum of the squared
// sides) of the triangles of mesh.
Quality shape_quality(lattix_mesh_t* mesh) {
    int count = 0;
    lattix_mesh_get_triangle_count(mesh, &count);
    Quality q;
    for (int t = 1; t <= count; ++t) {
        int v[3];
        double p[3][3];
        lattix_mesh_get_triangle_vertices(mesh, t, v);
        for (int k = 0; k < 3; ++k) lattix_mesh_get_vertex_coordinates(mesh, v[k], p[k]);
        double e[3][3], sum = 0.0;
        for (int k = 0; k < 3; ++k) {
            for (int c = 0; c < 3; ++c) e[k][c] = p[(k + 1) % 3][c] - p[k][c];
            sum += e[k][0] * e[k][0] + e[k][1] * e[k][1] + e[k][2] * e[k][2];
        }
        const double n[3] = {e[0][1] * e[1][2] - e[0][2] * e[1][1],
                             e[0][2] * e[1][0] - e[0][0] * e[1][2],
                             e[0][0] * e[1][1] - e[0][1] * e[1][0]};
        const double qt = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / sum;
        q.worst = std::min(q.worst, qt);
        q.mean += qt / count;
    }
    return q;
}

class PolishComputeOptimise : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        saved = polish::engine_operators;
        // Multiple points are not part of this test.
        if (polish::engine_operators.ptmult == nullptr) {
            polish::engine_operators.ptmult = [](polish::WorkMesh*, int) { return 1; };
        }
    }
    void TearDown() override {
        polish::engine_operators = saved;
        SessionTest::TearDown();
    }
    polish::EngineOperators saved{};
};

TEST_F(PolishComputeOptimise, FinalPassImprovesAShakenTorus) {
    ASSERT_EQ(polish::engine_operators.optra4, &polish::optra4);
    lattix_mesh_t* torus = lattix_mesh_new_in_memory(context);
    lattix_mesh_set_vertex_count(torus, M * N);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> shake(-0.25, 0.25);
    for (int i = 0; i < M; ++i) {
        for (int j = 0; j < N; ++j) {
            const double a = 2 * M_PI * (i + shake(random)) / M;
            const double b = 2 * M_PI * (j + shake(random)) / N;
            const double r = R_MAJOR + R_MINOR * std::cos(b);
            const double p[3] = {r * std::cos(a), r * std::sin(a), R_MINOR * std::sin(b)};
            lattix_mesh_set_vertex_coordinates(torus, i * N + j + 1, p);
        }
    }
    auto id = [](int i, int j) { return (i % M) * N + (j % N) + 1; };
    lattix_mesh_set_triangle_count(torus, 2 * M * N);
    int t = 0;
    for (int i = 0; i < M; ++i) {
        for (int j = 0; j < N; ++j) {
            const int f1[3] = {id(i, j), id(i + 1, j), id(i + 1, j + 1)};
            const int f2[3] = {id(i, j), id(i + 1, j + 1), id(i, j + 1)};
            lattix_mesh_set_triangle_vertices(torus, ++t, f1);
            lattix_mesh_set_triangle_vertices(torus, ++t, f2);
        }
    }
    const Quality before = shape_quality(torus);
    ASSERT_EQ(lattix_polish_set_surface_mesh(session, torus), 0);
    ASSERT_EQ(lattix_polish_set_param(session, "optimisation", "only"), 0);
    ASSERT_EQ(lattix_polish_compute(session), 0);

    lattix_mesh_t* out = nullptr;
    ASSERT_EQ(lattix_polish_get_mesh(session, &out), 0);
    ASSERT_NE(out, nullptr);
    int vertices = 0, triangles = 0;
    lattix_mesh_get_vertex_count(out, &vertices);
    lattix_mesh_get_triangle_count(out, &triangles);
    EXPECT_EQ(vertices, M * N);
    EXPECT_EQ(triangles, 2 * M * N);
    double worst_distance = 0.0;
    for (int v = 1; v <= vertices; ++v) {
        double p[3];
        lattix_mesh_get_vertex_coordinates(out, v, p);
        worst_distance = std::max(worst_distance, off_torus(p));
    }
    EXPECT_LT(worst_distance, 0.01 * R_MINOR);
    const Quality after = shape_quality(out);
    // Vertices whose triangles already stray beyond the geometric approximation stay, so the
    // worst triangle need not improve; none gets worse and the mean rises.
    EXPECT_GE(after.worst, before.worst);
    EXPECT_GT(after.mean, before.mean + 0.01);
    EXPECT_EQ(lattix_polish_regain_mesh(session, out), 0);
    lattix_mesh_delete(torus);
}

}  // namespace
}  // namespace polish_test
