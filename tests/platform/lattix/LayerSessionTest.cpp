#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "SurfaceFixtures.h"
#include "lattix/cell.h"
#include "lattix/hybrid.h"
#include "layers/LayerGeometry.h"

namespace {

using lattix_test::MessageLog;
using lattix_test::Surface;
using lattix_test::SurfaceView;
namespace layers = lattix::layers;

// A hybrid session over a surface; the mesh it lends is read and given back by the caller.
struct Hybrid {
    explicit Hybrid(const Surface& s) : surface(s) {
        lattix_context_set_message_callback(context, MessageLog::callback, &log);
        view.surface = &surface;
        view.attach(mesh);
        lattix_hybrid_set_surface_mesh(session, mesh);
    }
    ~Hybrid() { lattix_context_delete(context); }
    int set(const char* name, const char* value) {
        return lattix_hybrid_set_param(session, name, value);
    }

    Surface surface;
    MessageLog log;
    lattix_context_t* context = lattix_context_new();
    lattix_mesh_t* mesh = lattix_mesh_new(context);
    SurfaceView view;
    lattix_hybrid_session_t* session = lattix_hybrid_session_new(context);
};

// The result's points and cells (from 0), every cell checked positive at every corner.
struct Cells {
    layers::Points points;
    std::vector<std::array<int, 6>> prisms;
    int tetrahedra = 0;
    int turned = 0;
};

Cells Read(lattix_hybrid_session_t* session) {
    Cells c;
    lattix_mesh_t* mesh = nullptr;
    if (lattix_hybrid_get_mesh(session, &mesh) != 0) return c;
    int n = 0, prisms = 0;
    lattix_mesh_get_vertex_count(mesh, &n);
    for (int i = 1; i <= n; ++i) {
        layers::V3 p;
        lattix_mesh_get_vertex_coordinates(mesh, i, p.data());
        c.points.push_back(p);
    }
    lattix_mesh_get_prism_count(mesh, &prisms);
    for (int k = 1; k <= prisms; ++k) {
        std::array<int, 6> v;
        lattix_mesh_get_prism_vertices(mesh, k, v.data());
        for (int& x : v) --x;
        c.prisms.push_back(v);
        c.turned += layers::prismPositive(c.points, v) ? 0 : 1;
    }
    lattix_mesh_get_tetrahedron_count(mesh, &c.tetrahedra);
    for (int k = 1; k <= c.tetrahedra; ++k) {
        std::array<int, 4> v;
        lattix_mesh_get_tetrahedron_vertices(mesh, k, v.data());
        for (int& x : v) --x;
        c.turned += layers::tetrahedronPositive(c.points, v) ? 0 : 1;
    }
    lattix_hybrid_regain_mesh(session, mesh);
    return c;
}

// A slab 1 thick: three layers from 0.2 (0.728 in all) on both walls cannot fit.
Surface Slab() { return lattix_test::box({0, 0, 0}, {10, 10, 1}, 4); }

TEST(HybridSession, CollidingLayersStopOrAreLowered) {
    {
        Hybrid h(Slab());
        h.set("boundary_layer_global_initial_height", "0.2");
        h.set("collision_mode", "stop");
        EXPECT_NE(lattix_hybrid_compute_mesh(h.session), 0);
        EXPECT_TRUE(h.log.has(-1002300));
    }
    Hybrid h(Slab());
    h.set("boundary_layer_global_initial_height", "0.2");
    ASSERT_EQ(lattix_hybrid_compute_mesh(h.session), 0);
    const Cells c = Read(h.session);
    ASSERT_EQ(c.prisms.size(), 3u * h.surface.triangles.size());
    EXPECT_EQ(c.turned, 0);
    EXPECT_GT(c.tetrahedra, 0);
    // The last layer from either wall stays on its side of the middle.
    for (const auto& p : c.prisms) {
        const double from = c.points[size_t(p[0])][2], to = c.points[size_t(p[3])][2];
        if (from < 0.5) {
            EXPECT_LT(to, 0.5);
        } else if (from > 0.5) {
            EXPECT_GT(to, 0.5);
        }
    }
}

// The input vertices are the result's first, unmoved; layers only with "extrusion_only".
TEST(HybridSession, InputVerticesStayAndLayersAreRightHanded) {
    Hybrid h(lattix_test::box({0, 0, 0}, {2, 3, 4}, 2).reversed());
    h.set("element_generation", "extrusion_only");
    h.set("number_of_boundary_layers", "2");
    ASSERT_EQ(lattix_hybrid_compute_mesh(h.session), 0);
    const Cells c = Read(h.session);
    EXPECT_EQ(c.prisms.size(), 2 * h.surface.triangles.size());
    EXPECT_EQ(c.tetrahedra, 0);
    EXPECT_EQ(c.turned, 0);
    for (size_t i = 0; i < h.surface.points.size(); ++i)
        EXPECT_EQ(c.points[i], h.surface.points[i]);
}

TEST(HybridSession, RefusalsNameWhatIsWrong) {
    struct Case {
        const char* name;
        const char* value;
        int number;
    };
    const Case cases[] = {
        {"number_of_layers", "3", -1001010},
        {"number_of_boundary_layers", "0", -1001011},
        {"boundary_layer_global_initial_height", "-1", -1001011},
        {"collision_mode", "ignore", -1001011},
        {"element_generation", "prisms", -1001011},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hybrid h(Slab());
        EXPECT_NE(h.set(c.name, c.value), 0);
        ASSERT_TRUE(h.log.has(c.number));
        EXPECT_NE(h.log.withNumber(c.number)[0].description.find(c.name), std::string::npos);
    }
    Hybrid h(Slab());
    EXPECT_EQ(h.set("element_generation", "hexa_dominant"), 0);
    EXPECT_TRUE(h.log.has(1002400));
    Surface open = Slab();
    open.triangles.pop_back();
    Hybrid o(open);
    EXPECT_NE(lattix_hybrid_compute_mesh(o.session), 0);
    ASSERT_TRUE(o.log.has(-1002210));
    EXPECT_EQ(o.log.withNumber(-1002210)[0].integers.size(), 2u);
}

// A tag's own height applies only when the size mode is exactly "local".
TEST(HybridSession, TagHeightsOnlyInLocalMode) {
    Surface slab = lattix_test::box({0, 0, 0}, {10, 10, 4}, 2);
    slab.tags.assign(slab.triangles.size(), 1);
    for (size_t t = 0; t < slab.triangles.size(); ++t) {
        bool top = true;
        for (int v : slab.triangles[t]) top = top && slab.points[size_t(v - 1)][2] == 4;
        if (top) slab.tags[t] = 2;
    }
    for (const auto& [mode, height] :
         {std::pair<const char*, double>{"local", 0.3}, {"Local", 0.1}, {"global", 0.1}}) {
        SCOPED_TRACE(mode);
        Hybrid h(slab);
        h.set("boundary_layer_size_mode", mode);
        h.set("number_of_boundary_layers", "1");
        h.set("element_generation", "extrusion_only");
        ASSERT_EQ(lattix_hybrid_set_initial_height_on_surface_tag(h.session, 2, 0.3), 0);
        ASSERT_EQ(lattix_hybrid_compute_mesh(h.session), 0);
        const Cells c = Read(h.session);
        double below = 0;
        for (const auto& p : c.points)
            if (p[0] == 5 && p[1] == 5 && p[2] < 4 && p[2] > 2) below = std::max(below, p[2]);
        EXPECT_NEAR(4 - below, height, 1e-9);
    }
}

// A face constraint sets its tag's first height; the other faces keep the default.
TEST(CellSession, AConstraintGivesItsTagsFacesTheirHeight) {
    Surface slab = lattix_test::box({0, 0, 0}, {10, 10, 4}, 2);
    slab.tags.assign(slab.triangles.size(), 1);
    for (size_t t = 0; t < slab.triangles.size(); ++t) {
        bool top = true;
        for (int v : slab.triangles[t]) top = top && slab.points[size_t(v - 1)][2] == 4;
        if (top) slab.tags[t] = 2;
    }
    MessageLog log;
    lattix_context_t* context = lattix_context_new();
    lattix_context_set_message_callback(context, MessageLog::callback, &log);
    lattix_mesh_t* mesh = lattix_mesh_new(context);
    SurfaceView view{&slab, {}};
    view.attach(mesh);
    lattix_cell_session_t* session = lattix_plyflow_session_new(context);
    lattix_cell_size_specification_t* spec = lattix_cell_size_specification_new(context);
    EXPECT_NE(lattix_cell_size_specification_add_boundary_layer_geometric_constraint_on_face_tag(
                  spec, 0.5, 0.5, 0, 1, 0, 0, 2),
              0);
    EXPECT_TRUE(log.has(-1001011));
    ASSERT_EQ(lattix_cell_size_specification_add_boundary_layer_geometric_constraint_on_face_tag(
                  spec, 0.3, 1.0, 0, 1, 0, 0, 2),
              0);
    ASSERT_EQ(lattix_cell_session_set_input_mesh(session, mesh), 0);
    ASSERT_EQ(lattix_cell_session_set_size_specification(session, spec), 0);
    ASSERT_EQ(lattix_cell_session_compute_mesh(session), 0);
    lattix_mesh_t* result = nullptr;
    ASSERT_EQ(lattix_cell_session_get_mesh(session, &result), 0);
    // The middle of the top side (a vertex of the 2 x 2 split) drops by the tag's height.
    int n = 0;
    lattix_mesh_get_vertex_count(result, &n);
    double below = 0;
    for (int i = 1; i <= n; ++i) {
        double p[3];
        lattix_mesh_get_vertex_coordinates(result, i, p);
        if (p[0] == 5 && p[1] == 5 && p[2] < 4 && p[2] > 2) below = std::max(below, p[2]);
    }
    EXPECT_NEAR(4 - below, 0.3, 1e-9);
    lattix_cell_session_regain_mesh(session, result);
    lattix_context_delete(context);
}

}  // namespace
