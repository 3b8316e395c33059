// Reading the input surface mesh into the working mesh.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "api/InputMesh.h"
#include "api/Session.h"
#include "engine/EngineOptions.h"
#include "engine/PointerTable.h"
#include "engine/WorkMesh.h"
#include "lattix-polish/PolishFixtures.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

using polish::FLAG_REFERENCE;
using polish::FLAG_REQUIRED;
using polish::FLAG_RIDGE;
using polish::VERTEX_DELETED;

// Answers a property from a table (index from 1) and counts the questions.
struct PropertyTable {
    std::vector<int> values;
    // Counts every call, including those for an index outside the table, because it is raised
    // before the range check.
    int asked = 0;
    // Has the form of a mesh property callback. The table arrives through user_data, so it must
    // outlive the reading it is registered for.
    static int answer(int id, int* value, void* user_data) {
        auto* table = static_cast<PropertyTable*>(user_data);
        ++table->asked;
        if (id < 1 || id > static_cast<int>(table->values.size())) return -1;
        *value = table->values[id - 1];
        return 0;
    }
};

// A query that always fails, used in place of the mesh's own answer for triangle vertices.
int failing_vertices(int, int*, void*) { return -1; }

class PolishInmesh : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        input = lattix_mesh_new_in_memory(context);
        ASSERT_NE(input, nullptr);
        // The mesh is handed over while still empty. Tests fill it afterwards, which works because
        // nothing is read from it until read() is called.
        ASSERT_EQ(lattix_polish_set_surface_mesh(session, input), 0);
        mesh = polish::current_session->params->work_mesh;
        // Message arguments, routine names and messages left by the set-up are cleared, since
        // tests compare the exact texts and the exact routine depth.
        polish::message_args = polish::MessageArgs{};
        while (polish::routine_depth > 0) polish::routine_stack_pop();
        log.clear();
    }

    void vertices(const std::vector<std::array<double, 3>>& points) {
        // The count is set before the entries, as in the helpers below, so that each index lies in
        // range when it is filled. Indices start at 1.
        lattix_mesh_set_vertex_count(input, static_cast<int>(points.size()));
        for (std::size_t i = 0; i < points.size(); ++i) {
            lattix_mesh_set_vertex_coordinates(input, static_cast<int>(i) + 1, points[i].data());
        }
    }
    void triangles(const std::vector<std::array<int, 3>>& list) {
        lattix_mesh_set_triangle_count(input, static_cast<int>(list.size()));
        for (std::size_t j = 0; j < list.size(); ++j) {
            lattix_mesh_set_triangle_vertices(input, static_cast<int>(j) + 1, list[j].data());
        }
    }
    void quadrangles(const std::vector<std::array<int, 4>>& list) {
        lattix_mesh_set_quadrangle_count(input, static_cast<int>(list.size()));
        for (std::size_t q = 0; q < list.size(); ++q) {
            lattix_mesh_set_quadrangle_vertices(input, static_cast<int>(q) + 1, list[q].data());
        }
    }
    // Edges with their tags.
    void edges(const std::vector<std::array<int, 3>>& list) {
        lattix_mesh_set_edge_count(input, static_cast<int>(list.size()));
        for (std::size_t e = 0; e < list.size(); ++e) {
            const int id = static_cast<int>(e) + 1;
            // Each entry is {first vertex, second vertex, tag}: the vertex call gets the start of
            // the array and the tag call the address of its third number.
            lattix_mesh_set_edge_vertices(input, id, list[e].data());
            lattix_mesh_set_edge_tag(input, id, &list[e][2]);
        }
    }
    // Calls the reading step directly, without the rest of a computation. Level 2 is the usual
    // case; the subdivision test passes 4 to have the extra vertices read.
    int read(int level = 2) { return polish::inmesh(polish::current_session, mesh, -1, level); }

    // Warnings raised, as their catalogue texts.
    std::string warnings() const {
        std::string all;
        for (const RecordedMessage& m : log.messages) {
            // Warnings have positive numbers above 6000000 and errors the negative ones, so errors
            // are left out. The texts are joined in the order they were raised, which lets a test
            // check that order too.
            if (m.number > 6000000) all += m.text;
        }
        return all;
    }

    lattix_mesh_t* input = nullptr;
    polish::WorkMesh* mesh = nullptr;
};

// A unit square in z = 0 (vertices 1..4) and a skew quadrangle (5..8) whose fourth corner
// lifts out of the plane.
const std::vector<std::array<double, 3>> SQUARE_AND_SKEW = {
    {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}};

TEST_F(PolishInmesh, QuadranglesAreCutAlongTheBetterDiagonal) {
    vertices(SQUARE_AND_SKEW);
    quadrangles({{1, 2, 3, 4}, {5, 6, 7, 8}});
    // Only the second quadrangle is tagged, and both of its halves must carry the 12.
    const int tag = 12;
    lattix_mesh_set_quadrangle_tag(input, 2, &tag);
    ASSERT_EQ(read(), 0);
    EXPECT_EQ(mesh->input_triangle_count, 4);
    EXPECT_EQ(mesh->input_vertex_count, 8);
    struct Half {
        int v[3];
        int state;
        int tag;
    };
    // The square ties (s1 = s2 = 1): cut along b-d. The skew one: s1 = 0.577 > s2 = 0.5.
    const Half expected[] = {
        {{1, 2, 4}, 2, 0}, {{2, 3, 4}, 4, 0}, {{5, 6, 7}, 1, 12}, {{5, 7, 8}, 3, 12}};
    for (int k = 0; k < 4; ++k) {
        // The halves follow each other in quadrangle order from triangle 1. The state tells the
        // cut and the half: 2 and 4 for the cut between the second and fourth corners, 1 and 3 for
        // the one between the first and third.
        const polish::WorkTriangle& t = mesh->triangles[k + 1];
        SCOPED_TRACE(k + 1);
        EXPECT_EQ(t.v[0], expected[k].v[0]);
        EXPECT_EQ(t.v[1], expected[k].v[1]);
        EXPECT_EQ(t.v[2], expected[k].v[2]);
        EXPECT_EQ(t.state, expected[k].state);
        EXPECT_EQ(t.tag, expected[k].tag);
    }
    // Capacities of a small input: the floors.
    EXPECT_EQ(mesh->triangle_capacity, 100000);
    EXPECT_EQ(mesh->vertex_capacity, 50000);
    EXPECT_EQ(mesh->normal_capacity, 75000);
    EXPECT_EQ(mesh->tangent_capacity, 10000);
    EXPECT_EQ(mesh->normal_reserve, 12);
    // A reading that succeeds takes its own routine name off the stack again.
    EXPECT_EQ(polish::routine_depth, 0);
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(PolishInmesh, InvalidIndicesAreDiscardedWithWarnings) {
    // Eight vertices exist, so the indices 0, 99, 77 and 55 used below are all out of range, at
    // both ends.
    vertices(SQUARE_AND_SKEW);
    triangles({{1, 2, 3}, {1, 0, 2}, {1, 2, 99}, {2, 3, 4}});
    quadrangles({{5, 6, 7, 77}, {5, 6, 7, 8}});
    edges({{1, 55, 0}, {1, 2, 0}});
    ASSERT_EQ(read(), 0);
    // The order is triangles, quadrangles, edges and then the total. That total of 3 is two
    // triangles and one quadrangle; the discarded edge is not a face and is not counted.
    EXPECT_EQ(warnings(),
              "TRIANGLE 2 DISCARDED.\nTRIANGLE 3 DISCARDED.\nQUADRANGLE 1 DISCARDED\n"
              "INVALID EDGE 1 DISCARDED\n3 FACES DISCARDED\n");
    EXPECT_EQ(log.with_number(6002220).size(), 2u);  // 16
    EXPECT_EQ(log.with_number(6002211).size(), 1u);  // 20
    EXPECT_EQ(log.with_number(6002240).size(), 1u);  // 21
    EXPECT_EQ(log.with_number(6002221).size(), 1u);  // 18
    // Discarded triangles keep their slots; the discarded quadrangle makes none.
    EXPECT_EQ(mesh->input_triangle_count, 6);
    for (int j : {2, 3}) {
        EXPECT_EQ(mesh->triangles[j].v[0], 0);
        EXPECT_EQ(mesh->triangles[j].v[2], 0);
    }
    // Slot 5 is the first after the listed triangles and holds a half of quadrangle 2, because
    // quadrangle 1 took no slot.
    EXPECT_EQ(mesh->triangles[5].v[0], 5);
    // Edges keep their slots like triangles: the invalid one stays as entry 1 with null vertices,
    // so the valid one is still entry 2.
    EXPECT_EQ(mesh->edge_count, 2);
    EXPECT_EQ(mesh->edges[1].v[0], 0);
    EXPECT_EQ(mesh->edges[2].v[1], 2);
    // The valid elements alone still reach all eight vertices: 1 to 4 by the triangles and 5 to 8
    // by the second quadrangle.
    EXPECT_EQ(polish::mesh_stats.unused_vertex_count, 0);
}

TEST_F(PolishInmesh, EdgesCarryTheirFlagsAndMixedTagsMakeVerticesRequired) {
    vertices(
        {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {0, 2, 0}});
    triangles({{1, 2, 5}, {2, 3, 6}, {3, 4, 7}, {5, 6, 8}});
    // 5 then 7 meet at 2; 7 twice at 3; a tag beyond 16 bits twice at 6.
    edges({{1, 2, 5}, {2, 3, 7}, {3, 4, 7}, {5, 6, 70000}, {6, 7, 70000}, {7, 8, 0}});
    // The ridge property comes from a callback and the required property from a stored value, so
    // both ways of giving an edge property are covered. Each marks only edge 6.
    PropertyTable ridge{{0, 0, 0, 0, 0, 1}};
    lattix_mesh_set_get_edge_ridge_property(input, PropertyTable::answer, &ridge);
    const int yes = 1;
    lattix_mesh_set_edge_required_property(input, 6, &yes);
    ASSERT_EQ(read(), 0);
    // Vertices 1, 4 and 5 end a single edge and vertex 3 joins two edges of equal tag, so these
    // stay free. Vertex 2 joins tags 5 and 7.
    auto required = [&](int v) { return (mesh->vertices[v].flags & FLAG_REQUIRED) != 0; };
    EXPECT_FALSE(required(1));
    EXPECT_TRUE(required(2));
    EXPECT_FALSE(required(3));
    EXPECT_FALSE(required(4));
    EXPECT_FALSE(required(5));
    EXPECT_TRUE(required(6));
    EXPECT_TRUE(required(7));  // the required edge
    EXPECT_TRUE(required(8));
    EXPECT_EQ(mesh->edges[1].flags, FLAG_REFERENCE);
    // The edge itself keeps the whole tag, although the equal tags at vertex 6 did not count as
    // equal there.
    EXPECT_EQ(mesh->edges[4].tag, 70000);
    // Edge 6 has tag 0 and so no reference flag, while edge 1 above has that flag from its tag
    // alone.
    EXPECT_EQ(mesh->edges[6].flags, FLAG_RIDGE | FLAG_REQUIRED);
    EXPECT_EQ(mesh->edges[6].tag, 0);
}

TEST_F(PolishInmesh, IgnoredReferencesDropElementAndEdgeTagsOnly) {
    vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    triangles({{1, 2, 3}, {2, 4, 3}});
    // Tags 5 and 7 meet at vertex 2, which would make it required if they were kept; the last
    // check shows that this does not happen.
    edges({{1, 2, 5}, {2, 4, 7}});
    const int tag = 9;
    lattix_mesh_set_triangle_tag(input, 1, &tag);
    lattix_mesh_set_vertex_tag(input, 2, &tag);
    polish::engine_options.ignore_references = 1;
    ASSERT_EQ(read(), 0);
    EXPECT_EQ(mesh->triangles[1].tag, 0);
    EXPECT_EQ(mesh->edges[1].tag, 0);
    EXPECT_EQ(mesh->edges[1].flags, 0);
    // The vertex's own tag is read all the same: the option concerns only the tags of elements and
    // edges.
    EXPECT_EQ(mesh->vertices[2].tag, 9);
    EXPECT_EQ(mesh->vertices[2].flags & FLAG_REQUIRED, 0);
}

TEST_F(PolishInmesh, RequiredElementsAddTheirSidesAndAreAskedOnce) {
    vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}, {3, 0, 0}});
    // There are seven vertices, so the 9 makes triangle 3 invalid. Its table entry says required,
    // yet it must neither be asked about nor add sides.
    triangles({{1, 2, 3}, {2, 4, 3}, {1, 9, 3}});
    quadrangles({{2, 5, 6, 4}, {5, 7, 6, 6}});
    edges({{1, 3, 4}});
    PropertyTable required_triangles{{0, 1, 1}};
    PropertyTable required_quads{{1, 0}};
    lattix_mesh_set_get_triangle_required_property(input, PropertyTable::answer,
                                                   &required_triangles);
    lattix_mesh_set_get_quadrangle_required_property(input, PropertyTable::answer, &required_quads);
    ASSERT_EQ(read(), 0);
    // Only valid elements are asked, each once (triangle 3 is discarded).
    EXPECT_EQ(required_triangles.asked, 2);
    EXPECT_EQ(required_quads.asked, 2);
    // One edge from the input, three sides of triangle 2 and four sides of quadrangle 1. The cut
    // inside the quadrangle adds none.
    ASSERT_EQ(mesh->edge_count, 1 + 3 + 4);
    // Sides follow the corner order of each element, triangles first. The side between 2 and 4
    // belongs to both and appears twice, once in each direction, so equal edges are not merged at
    // this stage.
    const std::array<int, 2> sides[] = {{2, 4}, {4, 3}, {3, 2}, {2, 5}, {5, 6}, {6, 4}, {4, 2}};
    for (int k = 0; k < 7; ++k) {
        // Entry 1 is the input edge, so the added sides start at entry 2.
        const polish::WorkEdge& e = mesh->edges[2 + k];
        SCOPED_TRACE(k);
        EXPECT_EQ(e.v[0], sides[k][0]);
        EXPECT_EQ(e.v[1], sides[k][1]);
        EXPECT_EQ(e.flags, FLAG_REQUIRED);
        EXPECT_EQ(e.tag, 0);
    }
    for (int v : {2, 3, 4, 5, 6}) EXPECT_NE(mesh->vertices[v].flags & FLAG_REQUIRED, 0) << v;
    // Vertex 1 lies only on a triangle that is not required and on the plain input edge, and
    // vertex 7 only on the second quadrangle, which the table answers with 0.
    EXPECT_EQ(mesh->vertices[1].flags & FLAG_REQUIRED, 0);
    EXPECT_EQ(mesh->vertices[7].flags & FLAG_REQUIRED, 0);
}

TEST_F(PolishInmesh, NormalsBoxAndUnusedVertices) {
    vertices({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {5, 5, 5}, {-1, 0, 1}});
    triangles({{1, 2, 3}, {1, 3, 5}});
    // The lengths are 2 and 5, so the first two must be scaled to (0, 0, 1) and (0, 0.6, 0.8). The
    // square of 1e-200 is below the range of a double and becomes 0.
    const double up[3] = {0, 0, 2}, tilted[3] = {0, 3, 4}, tiny[3] = {1e-200, 0, 0};
    lattix_mesh_set_vertex_normal_coordinates(input, 1, up);
    lattix_mesh_set_triangle_vertex_normal_coordinates(input, 1, 1, tilted);  // not asked
    lattix_mesh_set_triangle_vertex_normal_coordinates(input, 1, 2, tilted);
    lattix_mesh_set_triangle_vertex_normal_coordinates(input, 2, 3, tiny);
    ASSERT_EQ(read(), 0);
    // One normal for vertex 1, one for corner 2 of triangle 1 and one for corner 3 of triangle 2.
    // A normal given at the vertex takes precedence over one given at a corner there.
    EXPECT_EQ(mesh->normal_count, 3);
    EXPECT_EQ(mesh->normals[1].n[2], 1.0);
    EXPECT_EQ(mesh->normals[1].cone, 1.0);
    EXPECT_NEAR(mesh->normals[2].n[1], 0.6, 1e-15);
    EXPECT_NEAR(mesh->normals[2].n[2], 0.8, 1e-15);
    // A normal too small to square is kept as given and counted as null.
    EXPECT_EQ(mesh->normals[3].n[0], 1e-200);
    EXPECT_EQ(polish::mesh_stats.null_normal_count, 1);
    const polish::WorkTriangle& t1 = mesh->triangles[1];
    // Corners hold indices into the normals, with 0 for none. Triangle 2 also starts at vertex 1
    // and shares normal 1 instead of having a copy.
    EXPECT_EQ(t1.corner_normal[0], 1);
    EXPECT_EQ(t1.corner_normal[1], 2);
    EXPECT_EQ(t1.corner_normal[2], 0);
    EXPECT_EQ(mesh->triangles[2].corner_normal[0], 1);
    EXPECT_EQ(mesh->triangles[2].corner_normal[2], 3);
    // Vertex 4 is used by no element.
    EXPECT_EQ(mesh->vertices[4].flags, VERTEX_DELETED);
    EXPECT_EQ(mesh->vertices[1].flags, 0);
    EXPECT_EQ(mesh->vertices[1].fit_ok, 1);
    EXPECT_EQ(mesh->vertices[1].size, -1.0);
    EXPECT_EQ(polish::mesh_stats.unused_vertex_count, 1);
    // Vertex 4 is unused but still counts for the box: without it the largest y would be 2, not 5.
    // The box is then 6 by 5 by 5, which gives the diagonal below.
    EXPECT_EQ(polish::mesh_stats.bbox_min[0], -1.0);
    EXPECT_EQ(polish::mesh_stats.bbox_max[1], 5.0);
    EXPECT_DOUBLE_EQ(polish::mesh_stats.bbox_diagonal, std::sqrt(36.0 + 25.0 + 25.0));
    EXPECT_EQ(mesh->dimension, 3);
}

TEST_F(PolishInmesh, UniformSubdivisionRecordsEdgeVertices) {
    vertices({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 0}});
    triangles({{1, 2, 3}, {2, 7, 3}, {1, 2, 3}});
    // Vertices 4, 5 and 6 are the middles of the sides of triangle 1. In the second list only 50
    // is out of range, since there are seven vertices.
    const int good[3] = {4, 5, 6}, bad[3] = {4, 50, 6};
    lattix_mesh_set_triangle_extra_vertices(input, 1, 3, good);
    lattix_mesh_set_triangle_extra_vertices(input, 3, 3, bad);
    ASSERT_EQ(read(4), 0);
    ASSERT_NE(mesh->subdivision_kinds, nullptr);
    EXPECT_EQ(mesh->subdivision_kinds[1], 2003);
    // Each triangle has three places and triangle j starts at 3 * j, so triangle 1 uses 3 to 5.
    EXPECT_EQ(mesh->subdivision_vertices[3], 4);
    EXPECT_EQ(mesh->subdivision_vertices[4], 5);
    EXPECT_EQ(mesh->subdivision_vertices[5], 6);
    EXPECT_EQ(mesh->subdivision_kinds[2], 0);
    // The corners of triangle 3 are valid; the bad extra vertex alone is enough to discard it.
    EXPECT_EQ(mesh->triangles[3].v[0], 0);
    EXPECT_EQ(warnings(), "TRIANGLE 3 DISCARDED.\n1 FACES DISCARDED\n");
}

TEST_F(PolishInmesh, FailuresAndEmptyInputs) {
    struct Case {
        const char* what;
        std::vector<std::array<double, 3>> points;
        std::vector<std::array<int, 3>> triangles;
        bool failing_query;
        int result, code;
        const char* text;
        int depth;  // a failing query keeps the routine name on the stack
    };
    const Case cases[] = {
        {"no vertex",
         {},
         {{1, 2, 3}},
         false,
         -1,
         2110,
         "LX-Polish: unable to find surface vertices\n",
         0},
        {"no element",
         {{0, 0, 0}},
         {},
         false,
         -1,
         2120,
         "LX-Polish: unable to find surface elements\n",
         0},
        {"failing query",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
         {{1, 2, 3}},
         true,
         -1,
         2520,
         "LX-Polish: unable to get surface triangle vertices\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a new session, as the one before ended in an error. The input and the
        // working mesh are then fetched again, because the fixture's pointers belong to the
        // earlier session.
        close();
        open(0);
        input = lattix_mesh_new_in_memory(context);
        ASSERT_EQ(lattix_polish_set_surface_mesh(session, input), 0);
        mesh = polish::current_session->params->work_mesh;
        while (polish::routine_depth > 0) polish::routine_stack_pop();
        vertices(c.points);
        triangles(c.triangles);
        // Replaced only after the triangles are filled in, so the mesh still reports one triangle
        // and the failure comes when its vertices are asked for.
        if (c.failing_query)
            lattix_mesh_set_get_triangle_vertices(input, failing_vertices, nullptr);
        log.clear();
        EXPECT_EQ(read(), c.result);
        ASSERT_EQ(log.messages.size(), 1u);
        // One code gives all the values: 2110 appears as message -6002110, exit code 2110, status
        // 2110 / 100 = 21 and last status -2110.
        EXPECT_EQ(log.messages[0].number, -(6000000 + c.code));
        EXPECT_EQ(log.messages[0].text, c.text);
        EXPECT_EQ(polish::exit_code, c.code);
        EXPECT_EQ(polish::exe_status, c.code / 100);
        EXPECT_EQ(polish::current_session->last_status, -c.code);
        EXPECT_EQ(polish::routine_depth, c.depth);
    }
}

TEST_F(PolishInmesh, ArraysThatCannotBeHadFailTheReading) {
    vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    triangles({{1, 2, 3}});
    // A named object, so that it lives until after read(); the pointer table has to be full at the
    // moment the reading asks for its arrays.
    const FullPointerTable table;
    ASSERT_TRUE(table.full());
    // The capture keeps the allocation failure's output off the test's error stream; its text is
    // dropped and not checked.
    testing::internal::CaptureStderr();
    // Running out of arrays has its own result, -5, apart from the -1 for unusable input.
    EXPECT_EQ(read(), -5);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.texts(-6003020), "LX-Polish: unable to allocate surface memory\n");
    EXPECT_EQ(polish::routine_depth, 1);  // ZALDY1's name stays; inmesh pops its own
}

}  // namespace
}  // namespace polish_test
