// The topology checker itself: it passes sound meshes and names each kind of breakage.
#include <gtest/gtest.h>

#include "engine/EdgeHash.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "lattix-polish/engine/TopologyCheck.h"

namespace polish_test {
namespace {

// Tests topology_check on sound meshes, which must give an empty text, and on meshes damaged in
// one place, which must give the matching message. Each damaged case starts from a fresh build,
// because the breakages write straight into the mesh or the global edge hash. Messages are matched
// by a fragment, so triangle and side numbers may change, but the order of the checks inside
// topology_check matters.
class PolishTopologyCheck : public EngineMeshTest {};

TEST_F(PolishTopologyCheck, SoundMeshesPass) {
    std::vector<Point> p;
    std::vector<Triangle> t;
    cube_surface(2, 1.0, p, t);
    build(p, t);
    EXPECT_EQ(topology_check(mesh), "");
    grid_surface(3, 2, 1.0, p, t);
    build(p, t);
    EXPECT_EQ(topology_check(mesh), "");
    // Three triangles on the edge (1, 2): one cycle of three flagged sides.
    build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}},
          {{1, 2, 3}, {2, 1, 4}, {1, 2, 5}});
    EXPECT_EQ(topology_check(mesh), "");
}

TEST_F(PolishTopologyCheck, BreakagesAreNamed) {
    std::vector<Point> p;
    std::vector<Triangle> t;
    grid_surface(2, 2, 1.0, p, t);
    struct Case {
        const char* name;
        void (*breakage)(polish::WorkMesh*);
        const char* expected;
    };
    const Case cases[] = {
        {"one-sided link",
         [](polish::WorkMesh* m) {
             m->triangles[m->triangles[1].adj[1]].adj[m->triangles[1].adj_edge[1]] = 0;
         },
         "does not name the side back"},
        {"edge missing",
         [](polish::WorkMesh* m) {
             polish::edge_hash_remove(m->triangles[1].v[0], m->triangles[1].v[1]);
         },
         "missing from the hash"},
        {"stale edge", [](polish::WorkMesh*) { polish::edge_hash_insert(1, 9); },
         "of no live triangle"},
        {"deleted vertex",
         [](polish::WorkMesh* m) {
             m->vertices[m->triangles[2].v[0]].flags = polish::VERTEX_DELETED;
         },
         "deleted vertex used"},
        {"wrong side named",
         [](polish::WorkMesh* m) {
             // Adding 1 modulo 3 keeps the side number within 0 to 2, so the range check passes
             // and the comparison of edges has to find the error.
             m->triangles[1].adj_edge[1] =
                 static_cast<std::uint8_t>((m->triangles[1].adj_edge[1] + 1) % 3);
         },
         "neighbour's side is another edge"},
        {"deleted neighbour",
         [](polish::WorkMesh* m) { m->triangles[m->triangles[1].adj[1]].v[0] = 0; },
         "of no live triangle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build(p, t);
        // Several breakages follow side 1 of triangle 1 to its neighbour; on a boundary side they
        // would write to triangle 0 instead.
        ASSERT_NE(mesh->triangles[1].adj[1], 0);
        c.breakage(mesh);
        EXPECT_NE(topology_check(mesh).find(c.expected), std::string::npos) << topology_check(mesh);
    }
}

TEST_F(PolishTopologyCheck, BrokenNonManifoldCycle) {
    build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}},
          {{1, 2, 3}, {2, 1, 4}, {1, 2, 5}});
    polish::WorkTriangle& t1 = mesh->triangles[1];
    const int i = side_of(1, 1, 2);
    // Short-circuit the cycle: triangle 1 names itself.
    t1.adj[i] = 1;
    t1.adj_edge[i] = static_cast<std::uint8_t>(i);
    // The walk is back at its start after one side, while the edge has three, so the count check
    // at the end of the cycle reports it.
    EXPECT_NE(topology_check(mesh).find("non-manifold cycle"), std::string::npos);
}

}  // namespace
}  // namespace polish_test
