// The size maps on the output mesh: the compute's sizes or metrics, and the proximity maps.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "api/EngineSeam.h"
#include "api/OutputMesh.h"
#include "api/Session.h"
#include "engine/EngineOptions.h"
#include "engine/PointerTable.h"
#include "engine/WorkMesh.h"
#include "lattix-polish/PolishFixtures.h"
#include "lattix/sizemap.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

using Metric = std::array<double, 6>;

std::vector<std::vector<double>> proximity_sizes_seen;
int proximity_runs = 0;

// A surface proximity that records the sizes it starts from, finds a facing line at 0.5
// along y from every vertex but the last, and lowers the sizes to it.
int fake_proximity(polish::WorkMesh* mesh) {
    ++proximity_runs;
    std::vector<double> seen;
    for (int s = 1; s <= mesh->vertex_count; ++s) seen.push_back(mesh->vertices[s].size);
    proximity_sizes_seen.push_back(seen);
    mesh->proximity = static_cast<polish::ProximityRecord*>(
        polish::M_calloc(mesh->vertex_capacity + 1, sizeof(polish::ProximityRecord), "proximity"));
    for (int s = 1; s <= mesh->vertex_count; ++s) {
        const bool found = s < mesh->vertex_count;
        mesh->proximity[s] = {found ? 0.5 : -1.0, 0, found ? 2.0 : 0, 0};
        mesh->vertices[s].size = found ? 0.5 : polish::mesh_stats.bbox_diagonal;
    }
    return 1;
}

// Working mesh: vertices 1..4 of sizes 0.1 .. 0.4 and metrics k * (1, 2, 3, 4, 5, 6); only
// triangle (1, 3, 4) is live, so vertex 2 is not in the output mesh.
class PolishOutputSizemap : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        input = lattix_mesh_new_in_memory(context);
        ASSERT_EQ(lattix_polish_set_surface_mesh(session, input), 0);
        mesh = polish::current_session->params->work_mesh;
        ASSERT_EQ(polish::zaldy1(12, 10, 36, -1, mesh, 2), 1);
        mesh->dimension = 3;
        for (int s = 1; s <= 4; ++s) {
            mesh->vertices[s].x = s;
            mesh->vertices[s].size = 0.1 * s;
        }
        mesh->vertex_count = 4;
        mesh->triangles[1].v[0] = 1, mesh->triangles[1].v[1] = 3, mesh->triangles[1].v[2] = 4;
        mesh->triangle_count = 1;
        polish::mesh_stats.dangling_edge_count = 0;
        polish::mesh_stats.bbox_diagonal = 10.0;
        saved_operators = polish::engine_operators;
        saved_mode = polish::engine_options.mode_bits;
        proximity_runs = 0;
        proximity_sizes_seen.clear();
        out = polish::output_mesh_build(context, mesh, polish::current_session);
        ASSERT_NE(out, nullptr);
        while (polish::routine_depth > 0) polish::routine_stack_pop();
        log.clear();
    }
    void TearDown() override {
        polish::engine_operators = saved_operators;
        polish::engine_options.mode_bits = saved_mode;
        lattix_mesh_delete(out);
        SessionTest::TearDown();
    }
    void make_metrics() {
        mesh->metrics = static_cast<polish::WorkMetric*>(
            polish::M_calloc(mesh->vertex_capacity + 1, sizeof(polish::WorkMetric), "metrics"));
        for (int s = 1; s <= 4; ++s) {
            for (int k = 0; k < 6; ++k) mesh->metrics[s].m[k] = s * (k + 1);
        }
    }
    static std::vector<double> sizes_of(lattix_sizemap_t* map) {
        std::vector<double> sizes;
        double h = 0;
        for (int k = 1; lattix_sizemap_iso_mesh_vertex_get_size(map, k, &h) == 0; ++k) {
            sizes.push_back(h);
        }
        return sizes;
    }
    static Metric metric_of(lattix_sizemap_t* map, int k) {
        Metric m{};
        EXPECT_EQ(lattix_sizemap_aniso_mesh_vertex_get_metric(map, k, m.data()), 0);
        return m;
    }
    static int type_of(lattix_sizemap_t* map) {
        int type = 0;
        lattix_sizemap_get_type(map, &type);
        return type;
    }
    lattix_mesh_t* input = nullptr;
    lattix_mesh_t* out = nullptr;
    polish::WorkMesh* mesh = nullptr;
    polish::EngineOperators saved_operators{};
    int saved_mode = 0;
};

TEST_F(PolishOutputSizemap, TheComputesSizesOrMetricsInOutputOrder) {
    lattix_sizemap_t* map = polish::output_sizemap_build(out, mesh, polish::current_session);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(type_of(map), LATTIX_SIZEMAP_ISO_MESH_VERTEX);
    lattix_mesh_t* parent = nullptr;
    lattix_sizemap_get_parent_mesh(map, &parent);
    EXPECT_EQ(parent, out);
    const std::vector<double> expected = {0.1, 0.1 * 3, 0.1 * 4};  // vertex 2 is skipped
    EXPECT_EQ(sizes_of(map), expected);
    lattix_sizemap_delete(map);

    polish::engine_options.mode_bits &= ~polish::MODE_ISOTROPIC;
    // Anisotropic mode without metrics has nothing to give.
    EXPECT_EQ(polish::output_sizemap_build(out, mesh, polish::current_session), nullptr);
    make_metrics();
    map = polish::output_sizemap_build(out, mesh, polish::current_session);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(type_of(map), LATTIX_SIZEMAP_ANISO_MESH_VERTEX);
    // Output vertex 2 is working vertex 3; third and fourth values exchanged for the core.
    EXPECT_EQ(metric_of(map, 2), (Metric{3, 6, 12, 9, 15, 18}));
    lattix_sizemap_delete(map);
    EXPECT_EQ(polish::output_sizemap_build(nullptr, mesh, polish::current_session), nullptr);
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(PolishOutputSizemap, ProximityOnDemandLeavesTheComputesSizes) {
    // Without the surface proximity the maps are refused by name and the sizes kept.
    polish::engine_operators.apply_surface_proximity = nullptr;
    EXPECT_EQ(polish::output_prox_sizemap_build(out, mesh, polish::current_session), nullptr);
    EXPECT_EQ(log.texts(-6007000), "ABNORMAL EXIT (apply_surface_proximity).\n");
    EXPECT_EQ(mesh->vertices[2].size, 0.2);

    polish::engine_operators.apply_surface_proximity = fake_proximity;
    lattix_sizemap_t* iso = polish::output_prox_sizemap_build(out, mesh, polish::current_session);
    ASSERT_NE(iso, nullptr);
    EXPECT_EQ(type_of(iso), LATTIX_SIZEMAP_ISO_MESH_VERTEX);
    ASSERT_EQ(proximity_sizes_seen.size(), 1u);
    EXPECT_EQ(proximity_sizes_seen[0], (std::vector<double>{-1, -1, -1, -1}));
    EXPECT_EQ(sizes_of(iso), (std::vector<double>{0.5, 0.5, 10.0}));
    lattix_sizemap_delete(iso);
    // Taken back: the output size map asked next still has the compute's sizes.
    EXPECT_EQ(mesh->proximity, nullptr);
    lattix_sizemap_t* sizes = polish::output_sizemap_build(out, mesh, polish::current_session);
    ASSERT_NE(sizes, nullptr);
    EXPECT_EQ(sizes_of(sizes), (std::vector<double>{0.1, 0.1 * 3, 0.1 * 4}));
    lattix_sizemap_delete(sizes);

    // The anisotropic map computes its own: size 0.5 along y, the diagonal across it; the
    // vertex where nothing was found is isotropic at the diagonal.
    lattix_sizemap_t* aniso =
        polish::output_prox_sizemap_aniso_build(out, mesh, polish::current_session);
    ASSERT_NE(aniso, nullptr);
    EXPECT_EQ(proximity_runs, 2);
    EXPECT_EQ(type_of(aniso), LATTIX_SIZEMAP_ANISO_MESH_VERTEX);
    const double across = 1.0 / 100;
    const Metric along_y = metric_of(aniso, 1);
    const Metric expected_y = {across, 0, 4.0, 0, 0, across};
    const Metric expected_iso = {across, 0, across, 0, 0, across};
    const Metric none = metric_of(aniso, 3);
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(along_y[k], expected_y[k], 1e-12) << k;
        EXPECT_NEAR(none[k], expected_iso[k], 1e-12) << k;
    }
    lattix_sizemap_delete(aniso);
}

TEST_F(PolishOutputSizemap, ProximityMetrics) {
    mesh->proximity = static_cast<polish::ProximityRecord*>(
        polish::M_calloc(mesh->vertex_capacity + 1, sizeof(polish::ProximityRecord), "proximity"));
    struct Case {
        polish::ProximityRecord record;
        Metric metric;  // core order m11, m12, m22, m13, m23, m33
    };
    const double D = 1.0 / 100;
    const Case cases[] = {
        {{0.5, 3, 0, 0}, {4.0, 0, D, 0, 0, D}},  // along x: 1/h^2, 1/D^2, 1/D^2
        {{0.5, 0, 0, 0}, {D, 0, D, 0, 0, D}},    // no direction: the diagonal everywhere
        {{1e-9, 0, 0, 7}, {D, 0, D, 0, 0, D}},   // no distance: the diagonal along z too
        {{0.5, 1, 1, 0}, {(4.0 + D) / 2, (4.0 - D) / 2, (4.0 + D) / 2, 0, 0, D}},
    };
    for (const Case& c : cases) {
        mesh->proximity[3] = c.record;
        lattix_sizemap_t* map =
            polish::output_prox_sizemap_aniso_build(out, mesh, polish::current_session);
        ASSERT_NE(map, nullptr);
        const Metric m = metric_of(map, 2);
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(m[k], c.metric[k], 1e-12) << k;
        lattix_sizemap_delete(map);
    }
}

TEST_F(PolishOutputSizemap, GettersBuildOnceAndCountReferences) {
    PolishParams* p = polish::current_session->params;
    lattix_sizemap_t* map = nullptr;
    EXPECT_EQ(lattix_polish_get_sizemap(session, &map), -1);  // no output mesh held
    p->output_mesh = out;
    lattix_sizemap_t* again = nullptr;
    ASSERT_EQ(lattix_polish_get_sizemap(session, &map), 0);
    ASSERT_EQ(lattix_polish_get_sizemap(session, &again), 0);
    EXPECT_EQ(map, again);
    EXPECT_EQ(p->output_sizemap_refs, 2u);
    EXPECT_EQ(sizes_of(map).size(), 3u);
    // A proximity map that cannot be built is refused, and asked again later.
    polish::engine_operators.apply_surface_proximity = nullptr;
    EXPECT_EQ(lattix_polish_get_proximity_sizemap(session, &again), -1);
    EXPECT_EQ(p->proximity_sizemap, nullptr);
    polish::engine_operators.apply_surface_proximity = fake_proximity;
    ASSERT_EQ(lattix_polish_get_proximity_sizemap(session, &again), 0);
    EXPECT_EQ(p->proximity_sizemap_refs, 1u);
    EXPECT_EQ(lattix_polish_regain_sizemap(session, again), 0);
    EXPECT_EQ(p->proximity_sizemap, nullptr);
    EXPECT_EQ(lattix_polish_regain_sizemap(session, map), 0);
    EXPECT_EQ(p->output_sizemap, map);
    EXPECT_EQ(lattix_polish_regain_sizemap(session, map), 0);
    EXPECT_EQ(p->output_sizemap, nullptr);
    p->output_mesh = nullptr;
}

}  // namespace
}  // namespace polish_test
