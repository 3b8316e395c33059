// The output mesh of a quadrangle result, and quadrangle adjacency through the edge hash.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "api/OutputMesh.h"
#include "api/Session.h"
#include "engine/EdgeHash.h"
#include "engine/EngineOptions.h"
#include "engine/PointerTable.h"
#include "engine/WorkMesh.h"
#include "lattix-polish/PolishFixtures.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

using Quad = std::array<int, 4>;

// Working mesh: vertices 1..7, vertex 3 used only by the deleted quadrangle slot 2.
// Quadrangle 1 (1, 2, 5, 4) in component 1 and quadrangle 3 (2, 6, 7, 5) in component 3
// share the side (2, 5): side 1 of the first, side 3 (corners 3 and 0) of the second, tagged
// 9 on both. A leftover triangle stays in the working mesh.
class PolishQuadOutput : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        input = lattix_mesh_new_in_memory(context);
        ASSERT_EQ(lattix_polish_set_surface_mesh(session, input), 0);
        mesh = polish::current_session->params->work_mesh;
        ASSERT_EQ(polish::zaldy1(12, 10, 36, -1, mesh, 2), 1);
        mesh->quads =
            static_cast<polish::WorkQuad*>(polish::M_calloc(8, sizeof(polish::WorkQuad), "quads"));
        ASSERT_NE(mesh->quads, nullptr);
        mesh->dimension = 3;
        mesh->option_bits |= polish::OPT_QUAD_OUTPUT;
        const double points[7][2] = {{0, 0}, {1, 0}, {9, 9}, {0, 1}, {1, 1}, {2, 0}, {2, 1}};
        for (int i = 0; i < 7; ++i) {
            polish::WorkVertex& v = mesh->vertices[i + 1];
            v.x = points[i][0], v.y = points[i][1];
            v.tag = 10 + i + 1;
        }
        mesh->vertex_count = 7;
        set_quad(1, {1, 2, 5, 4}, 31, 1);
        set_quad(2, {0, 3, 1, 2}, 32, 1);
        set_quad(3, {2, 6, 7, 5}, 33, 3);
        mesh->quad_count = 3;
        mesh->quads[1].edge_tag[1] = 9;
        mesh->quads[1].adj[1] = 3;
        mesh->quads[3].edge_tag[3] = 9;
        mesh->quads[3].adj[3] = 1;
        mesh->triangles[1].v[0] = 1, mesh->triangles[1].v[1] = 2, mesh->triangles[1].v[2] = 4;
        mesh->triangle_count = 1;
        polish::mesh_stats.dangling_edge_count = 0;
        while (polish::routine_depth > 0) polish::routine_stack_pop();
        log.clear();
    }
    void set_quad(int n, Quad v, int tag, int component) {
        polish::WorkQuad& q = mesh->quads[n];
        for (int k = 0; k < 4; ++k) q.v[k] = v[k];
        q.tag = tag;
        q.component = static_cast<std::int16_t>(component);
    }
    lattix_mesh_t* build() {
        return polish::output_mesh_build(context, mesh, polish::current_session);
    }
    // Output quadrangles as (v1, v2, v3, v4, tag).
    static std::vector<std::array<int, 5>> quads_of(lattix_mesh_t* out) {
        int n = 0;
        lattix_mesh_get_quadrangle_count(out, &n);
        std::vector<std::array<int, 5>> list;
        for (int q = 1; q <= n; ++q) {
            std::array<int, 5> row{};
            lattix_mesh_get_quadrangle_vertices(out, q, row.data());
            lattix_mesh_get_quadrangle_tag(out, q, &row[4]);
            list.push_back(row);
        }
        return list;
    }
    lattix_mesh_t* input = nullptr;
    polish::WorkMesh* mesh = nullptr;
};

TEST_F(PolishQuadOutput, DeletedQuadranglesCloseTheNumberingAndNoTriangleIsWritten) {
    lattix_mesh_t* out = build();
    ASSERT_NE(out, nullptr);
    int n = -1;
    lattix_mesh_get_vertex_count(out, &n);
    EXPECT_EQ(n, 6);  // vertex 3 is dropped; 4..7 move down
    double xyz[3];
    lattix_mesh_get_vertex_coordinates(out, 3, xyz);
    EXPECT_EQ(xyz[1], 1.0);
    int tag = 0;
    lattix_mesh_get_vertex_tag(out, 6, &tag);
    EXPECT_EQ(tag, 17);
    EXPECT_EQ(quads_of(out), (std::vector<std::array<int, 5>>{{1, 2, 4, 3, 31}, {2, 5, 6, 4, 33}}));
    lattix_mesh_get_triangle_count(out, &n);
    EXPECT_EQ(n, 0);
    // The shared tagged side is written once, from quadrangle 1 (its side 1: corners 1, 2).
    lattix_mesh_get_edge_count(out, &n);
    ASSERT_EQ(n, 1);
    int ends[2];
    lattix_mesh_get_edge_vertices(out, 1, ends);
    lattix_mesh_get_edge_tag(out, 1, &tag);
    EXPECT_EQ(ends[0], 2);
    EXPECT_EQ(ends[1], 4);
    EXPECT_EQ(tag, 9);
    EXPECT_EQ(polish::routine_depth, 0);
    lattix_mesh_delete(out);
    // The closing side (corners 3 and 0) is side 3: flagged there alone, it is written as
    // the edge from corner 3 to corner 0.
    mesh->quads[1].edge_tag[1] = 0;
    mesh->quads[3].edge_tag[3] = 0;
    mesh->quads[1].edge_flags[3] = polish::FLAG_RIDGE;
    out = build();
    lattix_mesh_get_edge_count(out, &n);
    ASSERT_EQ(n, 1);
    int ridge = 0;
    lattix_mesh_get_edge_vertices(out, 1, ends);
    lattix_mesh_get_edge_ridge_property(out, 1, &ridge);
    EXPECT_EQ(ends[0], 3);
    EXPECT_EQ(ends[1], 1);
    EXPECT_EQ(ridge, 1);
    lattix_mesh_delete(out);
}

TEST_F(PolishQuadOutput, SavedComponentSelectsAndNegativeTagsByComponent) {
    struct Case {
        int save_component;
        int vertices;
        std::vector<std::array<int, 5>> quads;
    };
    const Case cases[] = {
        {0, 6, {{1, 2, 4, 3, 31}, {2, 5, 6, 4, 33}}},
        {3, 4, {{1, 3, 4, 2, 33}}},
        {-1, 6, {{1, 2, 4, 3, 1}, {2, 5, 6, 4, 3}}},  // all, component numbers as tags
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.save_component);
        mesh->save_component = c.save_component;
        lattix_mesh_t* out = build();
        ASSERT_NE(out, nullptr);
        int n = -1;
        lattix_mesh_get_vertex_count(out, &n);
        EXPECT_EQ(n, c.vertices);
        EXPECT_EQ(quads_of(out), c.quads);
        lattix_mesh_delete(out);
    }
}

TEST_F(PolishQuadOutput, ExtendedOutputNormals) {
    mesh->option_bits |= polish::OPT_EXTENDED_FILE;
    mesh->vertices[5].flags = polish::VERTEX_CORNER;
    mesh->normal_count = 2;
    mesh->normals[1].n[2] = 1.0;
    mesh->normals[2].n[0] = 1.0;
    for (int j = 0; j < 4; ++j) mesh->quads[1].corner_normal[j] = 1;
    for (int j = 0; j < 4; ++j) mesh->quads[3].corner_normal[j] = 2;
    lattix_mesh_t* out = build();
    ASSERT_NE(out, nullptr);
    double n[3];
    // Regular vertices: the normal of their first quadrangle corner.
    lattix_mesh_get_vertex_normal_coordinates(out, 2, n);
    EXPECT_EQ(n[2], 1.0);
    lattix_mesh_get_vertex_normal_coordinates(out, 5, n);
    EXPECT_EQ(n[0], 1.0);
    // Vertex 5 (output 4) is a corner: no vertex normal, one per quadrangle corner.
    lattix_mesh_get_vertex_normal_coordinates(out, 4, n);
    EXPECT_EQ(n[0] + n[1] + n[2], 0.0);
    lattix_mesh_get_quadrangle_vertex_normal_coordinates(out, 1, 3, n);
    EXPECT_EQ(n[2], 1.0);
    lattix_mesh_get_quadrangle_vertex_normal_coordinates(out, 2, 4, n);
    EXPECT_EQ(n[0], 1.0);
    lattix_mesh_get_quadrangle_vertex_normal_coordinates(out, 2, 1, n);
    EXPECT_EQ(n[0], 0.0);  // a regular corner keeps the zero corner normal
    lattix_mesh_delete(out);
}

TEST_F(PolishQuadOutput, AdjacencyPairsQuadranglesAndCyclesANonManifoldSide) {
    ASSERT_EQ(polish::zaldy2(mesh->vertex_capacity), 1);
    auto enter = [&](int n) {
        const polish::WorkQuad& q = mesh->quads[n];
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(polish::edge_hash_insert_adjacent_quad(mesh, q.v[i], q.v[(i + 1) % 4], n, i),
                      1);
        }
    };
    for (int n = 1; n <= 3; ++n) mesh->quads[n].adj[0] = mesh->quads[n].adj[3] = 0;
    mesh->quads[1].adj[1] = mesh->quads[3].adj[3] = 0;
    set_quad(2, {5, 2, 3, 4}, 32, 1);  // a third quadrangle on side (2, 5)
    enter(1);
    enter(3);
    const polish::WorkQuad* q = mesh->quads;
    EXPECT_EQ(q[1].adj[1], 3);
    EXPECT_EQ(q[1].adj_edge[1], 3);
    EXPECT_EQ(q[3].adj[3], 1);
    EXPECT_EQ(q[3].adj_edge[3], 1);
    EXPECT_EQ(q[1].adj[0], 0);
    EXPECT_EQ(q[1].edge_flags[1], 0);
    enter(2);
    // 1 -> 2 -> 3 -> 1 through adj and adj_edge, every side flagged non-manifold.
    EXPECT_EQ(q[1].adj[1], 2);
    EXPECT_EQ(q[1].adj_edge[1], 0);
    EXPECT_EQ(q[2].adj[0], 3);
    EXPECT_EQ(q[2].adj_edge[0], 3);
    EXPECT_EQ(q[3].adj[3], 1);
    for (auto [n, i] : {std::array<int, 2>{1, 1}, {2, 0}, {3, 3}}) {
        EXPECT_EQ(q[n].edge_flags[i], polish::FLAG_NON_MANIFOLD) << n;
    }
    // A key outside the table leaves error 1015 pending.
    EXPECT_EQ(polish::edge_hash_insert_adjacent_quad(mesh, 1 << 20, 1, 1, 0), 0);
    EXPECT_EQ(polish::message_args.number, 1015);
}

}  // namespace
}  // namespace polish_test
