// A compute run through the function interface with the engine's own topology routines:
// the result comes back consistently oriented and cleaned.
#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "api/EngineSeam.h"
#include "engine/EngineOptions.h"
#include "lattix-polish/PolishFixtures.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

// The unit cube, outward oriented; vertex i + 1 at the bits of i.
const int CUBE_FACES[12][3] = {{1, 3, 4}, {1, 4, 2}, {5, 6, 8}, {5, 8, 7}, {1, 2, 6}, {1, 6, 5},
                               {3, 7, 8}, {3, 8, 4}, {1, 5, 7}, {1, 7, 3}, {2, 4, 8}, {2, 8, 6}};

class PolishComputeTopology : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        saved = polish::engine_operators;
        // The linked topology and analysis routines; the operators that are not part of
        // this test only say they succeeded.
        polish::EngineOperators& ops = polish::engine_operators;
        ops.ptmult = [](polish::WorkMesh*, int) { return 1; };
        ops.delnul = [](polish::WorkMesh*, double) { return 1; };
        ops.optra4 = [](polish::WorkMesh*, int) { return 1; };
    }
    void TearDown() override {
        polish::engine_operators = saved;
        SessionTest::TearDown();
    }
    // Gives the session the cube's triangles as listed.
    void set_cube(const std::vector<std::array<int, 3>>& faces) {
        lattix_mesh_t* cube = lattix_mesh_new_in_memory(context);
        lattix_mesh_set_vertex_count(cube, 8);
        for (int i = 0; i < 8; ++i) {
            const double p[3] = {double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)};
            lattix_mesh_set_vertex_coordinates(cube, i + 1, p);
        }
        lattix_mesh_set_triangle_count(cube, static_cast<int>(faces.size()));
        for (std::size_t t = 0; t < faces.size(); ++t) {
            lattix_mesh_set_triangle_vertices(cube, static_cast<int>(t) + 1, faces[t].data());
        }
        ASSERT_EQ(lattix_polish_set_surface_mesh(session, cube), 0);
    }
    // Runs the optimisation-only level and reads the result's triangles: how many, and how
    // many face away from the cube's centre.
    std::pair<int, int> compute_and_count_inward() {
        EXPECT_EQ(lattix_polish_set_param(session, "optimisation", "only"), 0);
        EXPECT_EQ(lattix_polish_compute(session), 0);
        lattix_mesh_t* out = nullptr;
        EXPECT_EQ(lattix_polish_get_mesh(session, &out), 0);
        if (out == nullptr) return {0, 0};
        int count = 0, inward = 0;
        lattix_mesh_get_triangle_count(out, &count);
        for (int t = 1; t <= count; ++t) {
            int v[3];
            lattix_mesh_get_triangle_vertices(out, t, v);
            double p[3][3];
            for (int k = 0; k < 3; ++k) lattix_mesh_get_vertex_coordinates(out, v[k], p[k]);
            double n[3], c[3];
            const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
            const double w[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
            n[0] = u[1] * w[2] - u[2] * w[1];
            n[1] = u[2] * w[0] - u[0] * w[2];
            n[2] = u[0] * w[1] - u[1] * w[0];
            for (int k = 0; k < 3; ++k) c[k] = (p[0][k] + p[1][k] + p[2][k]) / 3.0 - 0.5;
            inward += n[0] * c[0] + n[1] * c[1] + n[2] * c[2] < 0.0;
        }
        EXPECT_EQ(lattix_polish_regain_mesh(session, out), 0);
        return {count, inward};
    }
    polish::EngineOperators saved{};
};

TEST_F(PolishComputeTopology, FacesStoredInsideOutComeBackTurned) {
    std::vector<std::array<int, 3>> faces;
    for (int t = 0; t < 12; ++t) {
        std::array<int, 3> f{CUBE_FACES[t][0], CUBE_FACES[t][1], CUBE_FACES[t][2]};
        if (t >= 8) std::swap(f[1], f[2]);  // the two squares on x = 0 and x = 1
        faces.push_back(f);
    }
    set_cube(faces);
    const auto [count, inward] = compute_and_count_inward();
    EXPECT_EQ(count, 12);
    EXPECT_EQ(inward, 0);
    EXPECT_EQ(polish::mesh_stats.flipped_count, 4);
    EXPECT_EQ(polish::mesh_stats.component_count, 1);
    EXPECT_EQ(polish::mesh_stats.flat_count, 0);
    EXPECT_DOUBLE_EQ(polish::mesh_stats.edge_length_min, 1.0);
}

TEST_F(PolishComputeTopology, RepeatedFaceIsDroppedFromTheResult) {
    std::vector<std::array<int, 3>> faces;
    for (const auto& f : CUBE_FACES) faces.push_back({f[0], f[1], f[2]});
    faces.push_back({CUBE_FACES[4][0], CUBE_FACES[4][2], CUBE_FACES[4][1]});
    set_cube(faces);
    const auto [count, inward] = compute_and_count_inward();
    EXPECT_EQ(count, 12);
    EXPECT_EQ(inward, 0);
    EXPECT_EQ(log.with_number(polish::CATALOGUE_BASE + 2221).size(), 1u);  // 1 FACES DISCARDED
}

}  // namespace
}  // namespace polish_test
