// Reading the input size map into the working mesh.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "api/InputMesh.h"
#include "api/InputSizemap.h"
#include "api/Session.h"
#include "engine/EngineOptions.h"
#include "engine/WorkMesh.h"
#include "lattix-polish/PolishFixtures.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

// A session whose working mesh holds a read square of two triangles (four vertices).
class PolishInbbf : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        input = lattix_mesh_new_in_memory(context);
        // The corners run around the square, and both triangles below share the diagonal from
        // vertex 1 to vertex 3.
        const double points[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        lattix_mesh_set_vertex_count(input, 4);
        for (int i = 0; i < 4; ++i) lattix_mesh_set_vertex_coordinates(input, i + 1, points[i]);
        const int t1[3] = {1, 2, 3}, t2[3] = {1, 3, 4};
        lattix_mesh_set_triangle_count(input, 2);
        lattix_mesh_set_triangle_vertices(input, 1, t1);
        lattix_mesh_set_triangle_vertices(input, 2, t2);
        ASSERT_EQ(lattix_polish_set_surface_mesh(session, input), 0);
        mesh = polish::current_session->params->work_mesh;
        // The surface has to be read first, because inbbf stores the sizes in the vertices that
        // inmesh creates.
        ASSERT_EQ(polish::inmesh(polish::current_session, mesh, -1, 2), 0);
        // inbbf compares the map with vertex_count, which is set by hand here since the tests call
        // the reading steps one by one. The routine stack and the log are then emptied so that the
        // tests see only what inbbf leaves.
        mesh->vertex_count = mesh->input_vertex_count;
        while (polish::routine_depth > 0) polish::routine_stack_pop();
        log.clear();
    }
    // Puts the map straight into the session's parameters, without the interface function. The map
    // still belongs to the test, which deletes it after its checks.
    int read(lattix_sizemap_t* map) {
        polish::current_session->params->input_sizemap = map;
        return polish::inbbf(polish::current_session, mesh);
    }
    lattix_mesh_t* input = nullptr;
    polish::WorkMesh* mesh = nullptr;
};

TEST_F(PolishInbbf, IsotropicSizesHaveAFloor) {
    lattix_sizemap_t* map = lattix_sizemap_new_in_memory(input, 4);
    // Zero and negative sizes are the cases of interest: both must come out as 1e-6, while 0.5 and
    // 2.0 pass unchanged.
    const double sizes[4] = {0.5, 0.0, -3.0, 2.0};
    for (int i = 0; i < 4; ++i) lattix_sizemap_iso_mesh_vertex_set_size(map, i + 1, &sizes[i]);
    ASSERT_EQ(read(map), 0);
    EXPECT_EQ(mesh->vertices[1].size, 0.5);
    EXPECT_EQ(mesh->vertices[2].size, 1e-6);
    EXPECT_EQ(mesh->vertices[3].size, 1e-6);
    EXPECT_EQ(mesh->vertices[4].size, 2.0);
    EXPECT_EQ(mesh->sizemap_vertex_count, 4);
    EXPECT_EQ(mesh->metrics, nullptr);
    // A map of plain sizes sets the isotropic bit and leaves the metric array unallocated; the
    // metric test below expects the opposite of both.
    EXPECT_NE(polish::engine_options.mode_bits & polish::MODE_ISOTROPIC, 0);
    EXPECT_EQ(polish::routine_depth, 0);
    lattix_sizemap_delete(map);
}

TEST_F(PolishInbbf, MetricsAreReorderedAndSizedByTheirLargestEigenvalue) {
    lattix_sizemap_t* map = lattix_sizemap_new_in_memory(input, 8);
    // Core order xx, xy, yy, xz, yz, zz.
    const double metrics[4][6] = {{4, 0, 1, 0, 0, 1},
                                  {1, 0.5, 2, 0.25, 0.125, 3},
                                  {2.5, 1.5, 2.5, 0, 0, 1},
                                  {1, 0, 1, 0, 0, 1}};
    for (int i = 0; i < 4; ++i) lattix_sizemap_aniso_mesh_vertex_set_metric(map, i + 1, metrics[i]);
    ASSERT_EQ(read(map), 0);
    ASSERT_NE(mesh->metrics, nullptr);
    // Vertex 2 has six different components, so any wrong exchange shows. The order differs in the
    // middle: yy = 2 moves from place 2 to place 3, and xz = 0.25 from place 3 to place 2.
    const polish::WorkMetric& m2 = mesh->metrics[2];
    const double internal[6] = {1, 0.5, 0.25, 2, 0.125, 3};  // m11, m12, m13, m22, m23, m33
    for (int k = 0; k < 6; ++k) EXPECT_EQ(m2.m[k], internal[k]) << k;
    EXPECT_EQ(m2.k1, 3.4028234663852886e38);
    // The size is one over the root of the largest eigenvalue, here 1 / sqrt(4). Vertex 3 has the
    // block (2.5, 1.5; 1.5, 2.5), whose eigenvalues 2.5 + 1.5 and 2.5 - 1.5 are 4 and 1 again, so
    // a reader that looked only at the diagonal would fail there.
    EXPECT_EQ(mesh->vertices[1].size, 0.5);          // eigenvalues 4, 1, 1
    EXPECT_NEAR(mesh->vertices[3].size, 0.5, 1e-9);  // eigenvalues 4, 1, 1 turned
    EXPECT_EQ(mesh->vertices[4].size, 1.0);
    EXPECT_EQ(polish::engine_options.mode_bits & polish::MODE_ISOTROPIC, 0);
    lattix_sizemap_delete(map);
}

TEST_F(PolishInbbf, MinimalSizeRaisesMetricSizes) {
    lattix_sizemap_t* map = lattix_sizemap_new_in_memory(input, 8);
    const double metric[6] = {4, 0, 1, 0, 0, 1};
    for (int i = 1; i <= 4; ++i) lattix_sizemap_aniso_mesh_vertex_set_metric(map, i, metric);
    // The metric alone would give 1 / sqrt(4) = 0.5, which is below this limit and is raised to
    // it.
    polish::engine_options.min_size = 0.8;
    ASSERT_EQ(read(map), 0);
    EXPECT_EQ(mesh->vertices[1].size, 0.8);
    lattix_sizemap_delete(map);
}

TEST_F(PolishInbbf, RefusedMaps) {
    // A metric without a positive eigenvalue has no size.
    lattix_sizemap_t* zero = lattix_sizemap_new_in_memory(input, 8);
    const double unit[6] = {1, 0, 1, 0, 0, 1};
    // Vertex 3 is left out, so its metric is the one the reader must refuse. Vertices 1 and 2 come
    // before it and are already stored by then.
    for (int i : {1, 2, 4}) lattix_sizemap_aniso_mesh_vertex_set_metric(zero, i, unit);
    EXPECT_EQ(read(zero), -1);
    EXPECT_EQ(log.texts(-6002270), "At vertex 3, sizemap is not a metric tensor.\n");
    EXPECT_EQ(mesh->vertices[2].size, 1.0);  // what was read before stays
    lattix_sizemap_delete(zero);

    // A map on another mesh, even one of the same size.
    log.clear();
    lattix_mesh_t* other = lattix_mesh_new_in_memory(context);
    // The vertex count equals that of the input, so only the mesh's identity can be the reason for
    // the refusal.
    lattix_mesh_set_vertex_count(other, 4);
    lattix_sizemap_t* elsewhere = lattix_sizemap_new_in_memory(other, 4);
    EXPECT_EQ(read(elsewhere), -1);
    EXPECT_EQ(log.texts(-6002200), "sizemap parent mesh : NOT VALID\n");
    lattix_sizemap_delete(elsewhere);
    lattix_mesh_delete(other);

    // A map whose parent mesh is gone cannot be asked for it.
    log.clear();
    lattix_mesh_t* gone = lattix_mesh_new_in_memory(context);
    lattix_sizemap_t* orphan = lattix_sizemap_new_in_memory(gone, 4);
    lattix_mesh_delete(gone);
    EXPECT_EQ(read(orphan), -1);
    EXPECT_EQ(log.texts(-6002570), "LX-Polish: unable to get parent mesh type\n");
    // 2570 / 100 = 25, the same rule as for the other error numbers.
    EXPECT_EQ(polish::exe_status, 25);
    lattix_sizemap_delete(orphan);
}

TEST_F(PolishInbbf, VertexCountsAgainstTheWorkingMesh) {
    lattix_sizemap_t* map = lattix_sizemap_new_in_memory(input, 4);
    const double h = 0.25;
    for (int i = 1; i <= 4; ++i) lattix_sizemap_iso_mesh_vertex_set_size(map, i, &h);
    // More mesh vertices than the map has: refused with both counts.
    mesh->vertex_count = 5;
    EXPECT_EQ(read(map), -1);
    EXPECT_EQ(log.texts(-6002120),
              "INCORRECT INPUT DATA\n  ##    TOO FEW VERTICES IN BB FILE    : 4\n"
              "  ##    EXACT VALUE FOR SURFACE MESH IS: 5\n  ## **********\n\n");
    // Fewer: a warning, and only the first values are read.
    while (polish::routine_depth > 0) polish::routine_stack_pop();
    log.clear();
    mesh->vertex_count = 3;
    // A mark that no reading of this map would leave, as its sizes are all 0.25: if it is still
    // there afterwards, vertex 4 was not written.
    mesh->vertices[4].size = -1.0;
    EXPECT_EQ(read(map), 0);
    // The same number is negative when the mismatch is an error and positive when it is only a
    // warning.
    EXPECT_EQ(log.with_number(6002120).size(), 1u);
    EXPECT_EQ(mesh->vertices[3].size, 0.25);
    EXPECT_EQ(mesh->vertices[4].size, -1.0);
    // This is the map's own count, not the three values that were used.
    EXPECT_EQ(mesh->sizemap_vertex_count, 4);
    log.clear();
    // The counts still differ, but with this option the mismatch is accepted without a warning.
    polish::engine_options.size_wo_geom = 1;
    EXPECT_EQ(read(map), 0);
    EXPECT_TRUE(log.messages.empty());
    lattix_sizemap_delete(map);
}

}  // namespace
}  // namespace polish_test
