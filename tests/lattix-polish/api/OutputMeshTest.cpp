// The output mesh built from the working mesh, and the view callbacks.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "api/EngineSeam.h"
#include "api/OutputMesh.h"
#include "api/PhaseDrivers.h"
#include "api/Session.h"
#include "engine/EngineOptions.h"
#include "engine/WorkMesh.h"
#include "lattix-polish/PolishFixtures.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

// Working mesh: vertices 1..5; triangle 1 (1, 3, 4) in component 1, slot 2 deleted (its
// vertex 2 is used by nothing else), triangle 3 (3, 5, 4) in component 2. The side (3, 4)
// they share carries tag 7.
class PolishOutputMesh : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        input = lattix_mesh_new_in_memory(context);
        ASSERT_EQ(lattix_polish_set_surface_mesh(session, input), 0);
        mesh = polish::current_session->params->work_mesh;
        // The lines below index the vertex and triangle arrays directly, so they run only once
        // this call has returned 1; otherwise the assertion leaves SetUp here.
        ASSERT_EQ(polish::zaldy1(12, 10, 36, -1, mesh, 2), 1);
        mesh->dimension = 3;
        const double points[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 0}};
        for (int i = 0; i < 5; ++i) {
            polish::WorkVertex& v = mesh->vertices[i + 1];
            v.x = points[i][0], v.y = points[i][1], v.z = points[i][2];
            // Points count from 0 and mesh entries from 1, so point i fills vertex i + 1 and the
            // tags run 11 to 15. Each vertex thus stays recognizable after renumbering.
            v.tag = 10 + i + 1;
        }
        mesh->vertices[4].flags = polish::VERTEX_CORNER | polish::FLAG_REQUIRED;
        mesh->vertex_count = 5;
        set_triangle(1, {1, 3, 4}, 21, 1);
        // A first vertex of 0 marks a slot as deleted, as in slot 2 below. Its tag 22 must
        // therefore not appear in any output.
        set_triangle(2, {0, 2, 3}, 22, 1);
        set_triangle(3, {3, 5, 4}, 23, 2);
        mesh->triangle_count = 3;
        // Side k of a triangle lies opposite its corner k. In (1, 3, 4) side 0 faces vertex 1 and
        // is (3, 4); in (3, 5, 4) side 1 faces vertex 5 and is the same edge. Tag and neighbour
        // are therefore set on both triangles, in different slots.
        mesh->triangles[1].edge_tag[0] = 7;
        mesh->triangles[1].adj[0] = 3;
        mesh->triangles[3].edge_tag[1] = 7;
        mesh->triangles[3].adj[1] = 1;
        polish::mesh_stats.dangling_edge_count = 0;
        while (polish::routine_depth > 0) polish::routine_stack_pop();
        log.clear();
    }
    void set_triangle(int t, std::array<int, 3> v, int tag, int component) {
        polish::WorkTriangle& tri = mesh->triangles[t];
        for (int k = 0; k < 3; ++k) tri.v[k] = v[k];
        tri.tag = tag;
        tri.component = static_cast<std::int16_t>(component);
    }
    // The caller owns the returned mesh and deletes it; the working mesh stays usable for another
    // build.
    lattix_mesh_t* build() {
        return polish::output_mesh_build(context, mesh, polish::current_session);
    }
    // Each row holds the three output vertex numbers followed by the triangle's tag, so one
    // comparison checks numbering, orientation and tags together.
    static std::vector<std::array<int, 4>> triangles_of(lattix_mesh_t* out) {
        int n = 0;
        lattix_mesh_get_triangle_count(out, &n);
        std::vector<std::array<int, 4>> list;
        for (int t = 1; t <= n; ++t) {
            std::array<int, 4> row{};
            lattix_mesh_get_triangle_vertices(out, t, row.data());
            lattix_mesh_get_triangle_tag(out, t, &row[3]);
            list.push_back(row);
        }
        return list;
    }
    lattix_mesh_t* input = nullptr;
    polish::WorkMesh* mesh = nullptr;
};

TEST_F(PolishOutputMesh, DeletedTrianglesCloseTheNumbering) {
    lattix_mesh_t* out = build();
    ASSERT_NE(out, nullptr);
    int n = 0;
    lattix_mesh_get_vertex_count(out, &n);
    EXPECT_EQ(n, 4);  // vertex 2 is not written; 3, 4, 5 move down
    double xyz[3];
    // Output vertex 4 is working vertex 5, at x = 2.
    lattix_mesh_get_vertex_coordinates(out, 4, xyz);
    EXPECT_EQ(xyz[0], 2.0);
    int tag = 0, corner = 0, required = 0;
    // Output vertex 3 is working vertex 4, so tag 14 and both flags must have moved with it.
    lattix_mesh_get_vertex_tag(out, 3, &tag);
    lattix_mesh_get_vertex_corner_property(out, 3, &corner);
    lattix_mesh_get_vertex_required_property(out, 3, &required);
    EXPECT_EQ(tag, 14);
    EXPECT_EQ(corner, 1);
    EXPECT_EQ(required, 1);
    // With 3, 4, 5 becoming 2, 3, 4, triangle (1, 3, 4) turns into (1, 2, 3) and (3, 5, 4) into
    // (2, 4, 3).
    EXPECT_EQ(triangles_of(out), (std::vector<std::array<int, 4>>{{1, 2, 3, 21}, {2, 4, 3, 23}}));
    // The shared tagged side is written once, from the lower-numbered triangle.
    lattix_mesh_get_edge_count(out, &n);
    ASSERT_EQ(n, 1);
    int ends[2];
    lattix_mesh_get_edge_vertices(out, 1, ends);
    lattix_mesh_get_edge_tag(out, 1, &tag);
    EXPECT_EQ(ends[0], 2);
    EXPECT_EQ(ends[1], 3);
    EXPECT_EQ(tag, 7);
    // SetUp emptied the routine stack, so a depth other than 0 would mean the build pushed an
    // entry without popping it.
    EXPECT_EQ(polish::routine_depth, 0);
    lattix_mesh_delete(out);
    // Without a tagged or flagged side no edge is written at all.
    mesh->triangles[1].edge_tag[0] = 0;
    // Each neighbour stores its own copy of the side's tag, so both are cleared.
    mesh->triangles[3].edge_tag[1] = 0;
    out = build();
    lattix_mesh_get_edge_count(out, &n);
    EXPECT_EQ(n, 0);
    lattix_mesh_delete(out);
}

TEST_F(PolishOutputMesh, OneComponentOrComponentsAsTags) {
    // Keeping component 2 alone leaves triangle (3, 5, 4). Its vertices 3, 4, 5 become 1, 2, 3 in
    // working order, not in corner order, which gives (1, 3, 2).
    mesh->save_component = 2;
    lattix_mesh_t* out = build();
    ASSERT_NE(out, nullptr);
    int n = 0;
    lattix_mesh_get_vertex_count(out, &n);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(triangles_of(out), (std::vector<std::array<int, 4>>{{1, 3, 2, 23}}));
    lattix_mesh_delete(out);
    // With -1 both components are written, and the component numbers 1 and 2 replace the triangle
    // tags 21 and 23.
    mesh->save_component = -1;
    out = build();
    EXPECT_EQ(triangles_of(out), (std::vector<std::array<int, 4>>{{1, 2, 3, 1}, {2, 4, 3, 2}}));
    lattix_mesh_delete(out);
}

TEST_F(PolishOutputMesh, ExtendedOutputNormals) {
    mesh->option_bits |= polish::OPT_EXTENDED_FILE;
    mesh->normal_count = 2;
    mesh->normals[1].n[2] = 1.0;
    mesh->normals[2].n[0] = 1.0;
    // Corners refer to normals by a number counted from 1: triangle 1 uses the one along z,
    // triangle 3 the one along x.
    for (int j = 0; j < 3; ++j) mesh->triangles[1].corner_normal[j] = 1;
    for (int j = 0; j < 3; ++j) mesh->triangles[3].corner_normal[j] = 2;
    // A second output of the same mesh writes the same normals: the first one's marks on
    // them do not stay.
    for (int build_number : {1, 2}) {
        SCOPED_TRACE(build_number);
        lattix_mesh_t* out = build();
        ASSERT_NE(out, nullptr);
        double n[3];
        lattix_mesh_get_vertex_normal_coordinates(out, 1, n);
        EXPECT_EQ(n[2], 1.0);  // a regular vertex: its first corner's normal
        // Output vertex 4 is working vertex 5, which only triangle 3 uses, so its normal is along
        // x.
        lattix_mesh_get_vertex_normal_coordinates(out, 4, n);
        EXPECT_EQ(n[0], 1.0);
        // Vertex 4 is a corner: no vertex normal, one per triangle corner.
        lattix_mesh_get_vertex_normal_coordinates(out, 3, n);
        // The previous call left (1, 0, 0) in n, so a zero sum shows that the getter overwrote it.
        EXPECT_EQ(n[0] + n[1] + n[2], 0.0);
        // Output triangle 2 is working triangle 3, and its third corner is the corner vertex.
        lattix_mesh_get_triangle_vertex_normal_coordinates(out, 2, 3, n);
        EXPECT_EQ(n[0], 1.0);
        lattix_mesh_delete(out);
    }
}

TEST_F(PolishOutputMesh, ViewCallbacks) {
    int count = 0, v[3] = {0, 0, 0}, value = 0;
    EXPECT_EQ(polish::workmesh_get_triangle_count(&count, mesh), 0);
    // The deleted slot is counted here, unlike in the output mesh, so valid triangle numbers are 1
    // to 3.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(polish::workmesh_get_triangle_vertices(0, v, mesh), -1);
    EXPECT_EQ(polish::workmesh_get_triangle_vertices(4, v, mesh), -1);
    ASSERT_EQ(polish::workmesh_get_triangle_vertices(2, v, mesh), 0);  // the replacement: 1
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[2], 4);
    // Once triangle 1 is gone the replacement is searched again.
    mesh->triangles[1].v[0] = 0;
    ASSERT_EQ(polish::workmesh_get_triangle_vertices(2, v, mesh), 0);
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(polish::workmesh_get_vertex_required(4, &value, mesh), 0);
    // A required vertex answers 8 here, while the output mesh reports 1, so code reading this
    // callback must test for nonzero.
    EXPECT_EQ(value, 8);
    EXPECT_EQ(polish::workmesh_get_vertex_corner(4, &value, mesh), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(polish::workmesh_get_vertex_tag(6, &value, mesh), -1);
    EXPECT_EQ(polish::workmesh_get_triangle_tag(3, &value, mesh), 0);
    EXPECT_EQ(value, 23);
    // A core mesh over the view reads the working mesh in place.
    lattix_mesh_t* view = lattix_mesh_new(context);
    // The mesh pointer registered with each callback comes back as its last argument. The view
    // keeps working numbers, so vertex 5 is still vertex 5.
    lattix_mesh_set_get_vertex_count(view, polish::workmesh_get_vertex_count, mesh);
    lattix_mesh_set_get_vertex_coordinates(view, polish::workmesh_get_vertex_coordinates, mesh);
    double xyz[3];
    ASSERT_EQ(lattix_mesh_get_vertex_coordinates(view, 5, xyz), 0);
    EXPECT_EQ(xyz[1], 2.0);
    lattix_mesh_delete(view);
}

}  // namespace
}  // namespace polish_test
