// Adjacency, orientation, components and edge classes of the working mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "api/EngineSeam.h"
#include "engine/Compaction.h"
#include "engine/EdgeHash.h"
#include "engine/PointerTable.h"
#include "engine/Topology.h"
#include "engine/internal/Vector3.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "lattix-polish/engine/TopologyCheck.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

using polish::FLAG_NON_MANIFOLD;
using polish::FLAG_REFERENCE;
using polish::FLAG_REQUIRED;
using polish::FLAG_RIDGE;

// Callback numbers of the catalogue rows used here.
int warning(int code) { return polish::CATALOGUE_BASE + code; }
// Errors are logged under the negated number and warnings under the positive one, so the sign
// keeps the two kinds apart when a test looks up a message.
int error(int code) { return -(polish::CATALOGUE_BASE + code); }

/// Unit sphere: an octahedron whose faces are cut in four `levels` times, outward oriented.
void sphere_surface(int levels, std::vector<Point>& points, std::vector<Triangle>& triangles) {
    // Triangles refer to vertices by numbers that start at 1, hence the `- 1` wherever points are
    // read. The first four faces meet at vertex 5 (z = 1), the last four at vertex 6 (z = -1).
    points = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    triangles = {{1, 3, 5}, {3, 2, 5}, {2, 4, 5}, {4, 1, 5},
                 {3, 1, 6}, {2, 3, 6}, {4, 2, 6}, {1, 4, 6}};
    for (int level = 0; level < levels; ++level) {
        // The midpoints are shared through this map. Its key is the sorted vertex pair, so the two
        // triangles on an edge get the same new vertex; without that the surface would fall apart
        // into unconnected pieces. It starts empty at each level because the previous level's
        // edges no longer exist.
        std::map<std::pair<int, int>, int> middle;
        auto mid = [&](int a, int b) {
            const std::pair<int, int> key{std::min(a, b), std::max(a, b)};
            auto it = middle.find(key);
            if (it != middle.end()) return it->second;
            Point p;
            // The midpoint of the chord lies inside the sphere, so it is divided by its length to
            // bring it back to radius 1. The length cannot be zero, as no edge joins two opposite
            // points.
            for (int k = 0; k < 3; ++k) p[k] = (points[a - 1][k] + points[b - 1][k]) / 2;
            const double l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            for (double& c : p) c /= l;
            points.push_back(p);
            // Taken after the push, the size is the new point's number counted from 1.
            return middle[key] = static_cast<int>(points.size());
        };
        std::vector<Triangle> finer;
        for (const Triangle& t : triangles) {
            const int ab = mid(t[0], t[1]), bc = mid(t[1], t[2]), ca = mid(t[2], t[0]);
            // The four children keep the parent's cyclic order, so outward faces stay outward. One
            // pass turns 8 faces into 32 and a second makes 128.
            finer.push_back({t[0], ab, ca});
            finer.push_back({ab, t[1], bc});
            finer.push_back({ca, bc, t[2]});
            finer.push_back({ab, bc, ca});
        }
        triangles = finer;
    }
}

/// Möbius strip of n squares around the unit circle, half a turn of twist: the last square
/// closes onto the first with its two long sides exchanged.
void moebius_strip(int n, std::vector<Point>& points, std::vector<Triangle>& triangles) {
    points.clear();
    triangles.clear();
    for (int k = 0; k < n; ++k) {
        // The cross direction turns by a / 2 while the station turns by a. After a full circle it
        // has turned by pi and points the opposite way, which is the half twist.
        const double a = 2 * M_PI * k / n;
        const double d[3] = {std::cos(a / 2) * std::cos(a), std::cos(a / 2) * std::sin(a),
                             std::sin(a / 2)};
        for (int s = -1; s <= 1; s += 2) {
            points.push_back(
                {std::cos(a) + 0.3 * s * d[0], std::sin(a) + 0.3 * s * d[1], 0.3 * s * d[2]});
        }
    }
    // Station k holds vertices 2k + 1 (inner side) and 2k + 2.
    auto id = [&](int k, int s) {
        // Past the last station the strip returns to vertices 1 and 2 with the two sides swapped:
        // for n = 8, id(8, 0) is 2 and id(8, 1) is 1.
        if (k == n) return 2 * 0 + (s == 0 ? 2 : 1);
        return 2 * k + (s == 0 ? 1 : 2);
    };
    for (int k = 0; k < n; ++k) {
        // For n = 8 the first square gives (1, 2, 4) and (1, 4, 3), the last gives (15, 16, 1) and
        // (15, 1, 2). Triangles (1, 2, 4) and (15, 1, 2) both run from 1 to 2, so they disagree
        // across that edge, and turning one of them only moves the conflict elsewhere.
        triangles.push_back({id(k, 0), id(k, 1), id(k + 1, 1)});
        triangles.push_back({id(k, 0), id(k + 1, 1), id(k + 1, 0)});
    }
}

// Fixture for the tests that start from a bare mesh: load fills it, tabvo2 builds adjacency and
// measures, and setvoi then orients the triangles and classifies edges. Tests that must tamper
// with the data between the two routines call them directly instead of using prepare.
class PolishTopology : public EngineMeshTest {
protected:
    /// Vertices and triangles as the input reading leaves them: no adjacency, flags,
    /// normals or qualities; every vertex marked unused until a triangle takes it.
    void load(const std::vector<Point>& points, const std::vector<Triangle>& triangles,
              const std::vector<int>& tags = {}) {
        const int nv = static_cast<int>(points.size()), nt = static_cast<int>(triangles.size());
        // The capacities leave eight spare slots beyond the loaded counts, which lets a test
        // append a triangle later. A failing ASSERT here leaves only this helper, not the calling
        // test.
        ASSERT_EQ(polish::zaldy1(nt + 8, nv + 8, 3 * nt + 8, -1, mesh, 2), 1);
        // Slots are numbered from 1 and slot 0 exists as well, so capacity + 1 records are reset.
        // Fields not set below therefore start from their default values.
        std::fill(mesh->vertices, mesh->vertices + mesh->vertex_capacity + 1, polish::WorkVertex{});
        std::fill(mesh->triangles, mesh->triangles + mesh->triangle_capacity + 1,
                  polish::WorkTriangle{});
        mesh->vertex_count = mesh->input_vertex_count = nv;
        mesh->triangle_count = mesh->input_triangle_count = nt;
        for (int k = 1; k <= nv; ++k) {
            polish::WorkVertex& v = mesh->vertices[k];
            v.x = points[k - 1][0];
            v.y = points[k - 1][1];
            v.z = points[k - 1][2];
            v.size = -1.0;
            v.flags = polish::VERTEX_DELETED;
        }
        for (int t = 1; t <= nt; ++t) {
            polish::WorkTriangle& tri = mesh->triangles[t];
            for (int k = 0; k < 3; ++k) tri.v[k] = triangles[t - 1][k];
            // With no tags given, the triangles share tag 1, so no border between tags can arise.
            tri.tag = tags.empty() ? 1 : tags[t - 1];
        }
    }

    /// tabvo2 with the threshold off, then setvoi; both must succeed.
    void prepare() {
        // tabvo2 takes the threshold by pointer and may rewrite it, so it needs a variable. A
        // value of -1 comes back unchanged.
        double off = -1.0;
        ASSERT_EQ(polish::tabvo2(mesh, &off), 1);
        // The structure is checked after each routine, so a failure shows which of the two broke
        // it.
        ASSERT_EQ(topology_check(mesh), "");
        ASSERT_EQ(polish::setvoi(mesh, 1), 1);
        ASSERT_EQ(topology_check(mesh), "");
    }

    // Every adjacency is mutual across the same two vertices, every manifold edge runs the
    // other way in its neighbour, and both sides of an edge carry the same flags.
    void expect_oriented() const {
        const polish::WorkTriangle* tri = mesh->triangles;
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            const polish::WorkTriangle& T = tri[t];
            // A first vertex of zero or less marks a deleted slot, whose other fields mean nothing
            // here.
            if (T.v[0] <= 0) continue;
            for (int i = 0; i < 3; ++i) {
                const int nb = T.adj[i], j = T.adj_edge[i];
                // A zero neighbour is a boundary side. A non-manifold side is shared by more than
                // two triangles, so the one-to-one pairing tested below does not apply to it.
                if (nb == 0 || (T.edge_flags[i] & FLAG_NON_MANIFOLD)) continue;
                SCOPED_TRACE(testing::Message() << "triangle " << t << " side " << i);
                ASSERT_GT(tri[nb].v[0], 0);
                EXPECT_EQ(tri[nb].adj[j], t);
                EXPECT_EQ(tri[nb].adj_edge[j], i);
                EXPECT_EQ(T.edge_flags[i], tri[nb].edge_flags[j]);
                if (T.edge_flags[i] & FLAG_REFERENCE) continue;  // may be a one-sided seam
                // Side i lies opposite corner i and runs from corner i + 1 to corner i + 2, modulo
                // 3. Two triangles that agree in orientation run along their common edge in
                // opposite directions, so this side's start must be the neighbour's end.
                EXPECT_EQ(T.v[(i + 1) % 3], tri[nb].v[(j + 2) % 3]);
                EXPECT_EQ(T.v[(i + 2) % 3], tri[nb].v[(j + 1) % 3]);
            }
        }
    }

    // The geometric unit normal of triangle t from its vertex order.
    Point geometric_normal(int t) const {
        const polish::WorkTriangle& T = mesh->triangles[t];
        double p[3][3], ab[3], ac[3], n[3];
        for (int k = 0; k < 3; ++k) polish::internal::point_of(mesh->vertices[T.v[k]], p[k]);
        polish::internal::sub(p[1], p[0], ab);
        polish::internal::sub(p[2], p[0], ac);
        polish::internal::cross(ab, ac, n);
        polish::internal::normalise(n);
        return {n[0], n[1], n[2]};
    }

    // Counts triangle sides, not edges: an edge between two triangles adds 2 and a boundary edge
    // adds 1. A side counts only if it carries all the bits asked for.
    int sides_with(std::uint8_t bits) const {
        int n = 0;
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            if (mesh->triangles[t].v[0] <= 0) continue;
            for (int i = 0; i < 3; ++i) n += (mesh->triangles[t].edge_flags[i] & bits) == bits;
        }
        return n;
    }
};

// Callers that go through the operator table must reach these very functions, so the addresses
// themselves are compared.
TEST_F(PolishTopology, TheSeamLinksTheTopologyRoutines) {
    EXPECT_EQ(polish::engine_operators.setvoi, &polish::setvoi);
    EXPECT_EQ(polish::engine_operators.tabvo2, &polish::tabvo2);
    EXPECT_EQ(polish::engine_operators.rchsub, &polish::rchsub);
    EXPECT_EQ(polish::engine_operators.moteur_taspoi, &polish::moteur_taspoi);
}

TEST_F(PolishTopology, ConsistentSphereIsLeftAsItIs) {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    sphere_surface(2, points, triangles);
    load(points, triangles);
    const std::vector<Triangle> before = triangles;
    prepare();
    // The streamed front() is evaluated only when the expectation fails, that is when at least one
    // message exists, so an empty log is never dereferenced.
    EXPECT_TRUE(log.messages.empty()) << log.messages.front().text;
    EXPECT_EQ(polish::mesh_stats.component_count, 1);
    EXPECT_EQ(polish::mesh_stats.flipped_count, 0);
    EXPECT_EQ(polish::mesh_stats.manifold_flag, 1);
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        const polish::WorkTriangle& T = mesh->triangles[t];
        // The comparison is corner by corner, so even a harmless rotation of a triangle's vertices
        // would count as a change.
        EXPECT_EQ((Triangle{T.v[0], T.v[1], T.v[2]}), before[t - 1]);
        EXPECT_EQ(T.edge_flags[0] | T.edge_flags[1] | T.edge_flags[2], 0) << t;
        EXPECT_EQ(T.component, 1);
    }
    for (int v = 1; v <= mesh->vertex_count; ++v) {
        EXPECT_EQ(mesh->vertices[v].flags, 0) << v;
        EXPECT_EQ(mesh->vertices[v].ball_triangle, 0) << v;
    }
    expect_oriented();
}

TEST_F(PolishTopology, HalfFlippedSphereIsTurnedBack) {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    sphere_surface(2, points, triangles);
    // The lower half is stored inside out; triangle 1, the walk's seed, is in the upper half.
    int stored_inside_out = 0;
    for (Triangle& t : triangles) {
        // The octahedron's equator stays a chain of edges through the subdivision, so no triangle
        // crosses z = 0 and the sum is never zero. This turns 64 of the 128 triangles.
        const double z = points[t[0] - 1][2] + points[t[1] - 1][2] + points[t[2] - 1][2];
        if (z < 0.0) {
            std::swap(t[1], t[2]);
            ++stored_inside_out;
        }
    }
    // The walk keeps the orientation of its seed. If triangle 1 were inside out, the upper half
    // would be turned instead and the outward test below would fail.
    ASSERT_GT(points[triangles[0][0] - 1][2] + points[triangles[0][1] - 1][2] +
                  points[triangles[0][2] - 1][2],
              0.0);
    load(points, triangles);
    prepare();
    EXPECT_TRUE(log.messages.empty()) << log.messages.front().text;
    EXPECT_EQ(polish::mesh_stats.flipped_count, stored_inside_out);
    EXPECT_EQ(polish::mesh_stats.component_count, 1);
    EXPECT_EQ(sides_with(FLAG_REFERENCE), 0);
    expect_oriented();
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        // Outward by the vertex order, and the stored normal turned with it.
        const polish::WorkTriangle& T = mesh->triangles[t];
        const Point n = geometric_normal(t);
        const polish::WorkVertex& a = mesh->vertices[T.v[0]];
        // The sphere is centred at the origin, so a corner's position also serves as the outward
        // direction there; a positive dot product means an outward face.
        EXPECT_GT(n[0] * a.x + n[1] * a.y + n[2] * a.z, 0.0) << t;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(T.normal[k], n[k], 1e-12) << t;
    }
}

// Turning a triangle exchanges two corners, so whatever is stored per corner or per side has to
// move with them. Deriving the values from vertex numbers lets the test verify this without
// knowing which two corners were exchanged.
TEST_F(PolishTopology, TurnedTriangleKeepsCornerAndSideData) {
    // Square 1 2 3 4 cut along 1-3; the second triangle is stored inside out.
    load({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 4, 3}});
    // Triangle t owns entries 3 * t to 3 * t + 2 and triangles count from 1, hence room for
    // capacity + 1 triples.
    mesh->subdivision_vertices = static_cast<std::int32_t*>(
        polish::M_calloc(3 * (mesh->triangle_capacity + 1), sizeof(std::int32_t), "test"));
    ASSERT_NE(mesh->subdivision_vertices, nullptr);
    // Corner data named after the corner's vertex, side data after the side's two ends
    // (extra vertex e on the side from corner e to corner e + 1).
    auto side_name = [](int a, int b) { return 10 * std::min(a, b) + std::max(a, b); };
    for (int t = 1; t <= 2; ++t) {
        polish::WorkTriangle& T = mesh->triangles[t];
        for (int k = 0; k < 3; ++k) {
            T.corner_normal[k] = 100 + T.v[k];
            mesh->subdivision_vertices[3 * t + k] = side_name(T.v[k], T.v[(k + 1) % 3]);
            // Triangle 2 = (1, 4, 3) gets corner values 101, 104, 103, extra vertices 14, 34, 13
            // and edge tags 34, 13, 14. The edge tags are shifted because side k faces corner k.
            // Both triangles name their common side 13, so setvoi finds no conflicting tags there.
            T.edge_tag[k] = side_name(T.v[(k + 1) % 3], T.v[(k + 2) % 3]);
        }
    }
    double off = -1.0;
    ASSERT_EQ(polish::tabvo2(mesh, &off), 1);
    // Side 1-4 belongs to triangle 2 alone, so the flag has no opposite side to be reconciled with
    // and tests just the move.
    mesh->triangles[2].edge_flags[side_of(2, 1, 4)] = FLAG_REQUIRED;
    ASSERT_EQ(polish::setvoi(mesh, 1), 1);
    EXPECT_EQ(polish::mesh_stats.flipped_count, 1);
    expect_oriented();
    const polish::WorkTriangle& T = mesh->triangles[2];
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(T.corner_normal[k], 100 + T.v[k]);
        EXPECT_EQ(mesh->subdivision_vertices[6 + k], side_name(T.v[k], T.v[(k + 1) % 3]));
        EXPECT_EQ(T.edge_tag[k], side_name(T.v[(k + 1) % 3], T.v[(k + 2) % 3]));
    }
    EXPECT_TRUE(T.edge_flags[side_of(2, 1, 4)] & FLAG_REQUIRED);
    // As stored, (1, 4, 3) faces down with normal z = -1; +1 shows that the normal was reversed
    // along with the vertices.
    EXPECT_EQ(T.normal[2], 1.0);
    polish::M_free(mesh->subdivision_vertices);
    mesh->subdivision_vertices = nullptr;
}

TEST_F(PolishTopology, MoebiusStripWarnsOnceAndGetsARidge) {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    moebius_strip(8, points, triangles);
    load(points, triangles);
    prepare();
    EXPECT_EQ(log.with_number(warning(5350)).size(), 1u);
    // rfind with start position 0 can match only at the beginning, so this tests the prefix and
    // leaves the rest of the text open.
    EXPECT_EQ(log.texts(warning(5350)).rfind("ORIENTATION PROBLEM, ", 0), 0u);
    // The one seam where the sides cannot agree is a ridge on both of its sides.
    EXPECT_EQ(sides_with(FLAG_REFERENCE), 2);
    // The 16 triangles have 48 sides. Eight diagonals and eight cross edges use up 32 of them,
    // which leaves 16 on the boundary.
    EXPECT_EQ(sides_with(FLAG_RIDGE), 2 * 8);  // the single boundary loop
    EXPECT_EQ(polish::mesh_stats.component_count, 1);
    expect_oriented();
}

TEST_F(PolishTopology, ThreeTrianglesOnOneEdgeMakeItNonManifold) {
    // Edge 1-2 carries three fins.
    load({{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, -1, 0}, {0.5, 0, 1}},
         {{1, 2, 3}, {2, 1, 4}, {1, 2, 5}});
    prepare();
    EXPECT_TRUE(log.messages.empty()) << log.messages.front().text;
    for (int t = 1; t <= 3; ++t) {
        const polish::WorkTriangle& T = mesh->triangles[t];
        const int i = side_of(t, 1, 2);
        EXPECT_EQ(T.edge_flags[i], FLAG_NON_MANIFOLD | FLAG_RIDGE) << t;
        EXPECT_EQ(T.component, t);  // the walk does not cross it
    }
    // Since the walk stops at the shared edge, each fin becomes a component of its own, numbered
    // in slot order. The vertices at its ends carry the ridge flag but not the non-manifold one.
    EXPECT_EQ(polish::mesh_stats.component_count, 3);
    EXPECT_EQ(polish::mesh_stats.manifold_flag, 0);
    EXPECT_EQ(mesh->vertices[1].flags, FLAG_RIDGE);
    EXPECT_EQ(mesh->vertices[2].flags, FLAG_RIDGE);
}

TEST_F(PolishTopology, TagBordersAndConflictingSides) {
    // Square 1 2 3 4 cut along 1-3: triangle 1 = (1, 2, 3), triangle 2 = (1, 3, 4).
    struct Case {
        const char* name;
        int mode_bits;
        int tag2;
        int edge_tag1;                // on triangle 1's side 1-3
        std::uint8_t flags1, flags2;  // the two sides of 1-3 before
        std::uint8_t expected;        // both sides after
        int expected_tag;             // both sides after
        std::uint8_t vertex_bits;     // on vertices 1 and 3 after
        bool warned;                  // 1002
    };
    // When just one side of 1-3 has data, both sides end up with it. When both have flags and they
    // differ, the result is their union plus FLAG_REQUIRED. The warning depends on differing
    // flags: a lone edge tag is copied across silently, while a lone flag is copied with a
    // warning.
    const Case cases[] = {
        {"same tag", 6, 1, 0, 0, 0, 0, 0, 0, false},
        {"tags differ", 6, 2, 0, 0, 0, FLAG_REFERENCE, 0, FLAG_REFERENCE, false},
        {"reference lines required", 6 | 8, 2, 0, 0, 0, FLAG_RIDGE, 0, FLAG_RIDGE, false},
        {"edge tag on one side", 6, 1, 7, 0, 0, FLAG_REFERENCE, 7, FLAG_REFERENCE, false},
        {"flag on one side", 6, 1, 0, FLAG_REQUIRED, 0, FLAG_REQUIRED, 0, 0, true},
        {"two different flags", 6, 1, 0, FLAG_REFERENCE, FLAG_RIDGE,
         FLAG_REFERENCE | FLAG_RIDGE | FLAG_REQUIRED, 0, FLAG_REQUIRED, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh mesh, so flags and tags from the case before cannot leak in. The
        // options are set after SetUp and before the engine runs.
        TearDown();
        SetUp();
        log.clear();
        options->mode_bits = c.mode_bits;
        load({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 3, 4}}, {1, c.tag2});
        double off = -1.0;
        ASSERT_EQ(polish::tabvo2(mesh, &off), 1);
        // The same edge has a different side number in each triangle: side 1 in (1, 2, 3),
        // opposite vertex 2, and side 2 in (1, 3, 4), opposite vertex 4.
        const int i1 = side_of(1, 1, 3), i2 = side_of(2, 1, 3);
        mesh->triangles[1].edge_tag[i1] = c.edge_tag1;
        mesh->triangles[1].edge_flags[i1] = c.flags1;
        mesh->triangles[2].edge_flags[i2] = c.flags2;
        ASSERT_EQ(polish::setvoi(mesh, 1), 1);
        EXPECT_EQ(mesh->triangles[1].edge_flags[i1], c.expected);
        EXPECT_EQ(mesh->triangles[2].edge_flags[i2], c.expected);
        EXPECT_EQ(mesh->triangles[1].edge_tag[i1], c.expected_tag);
        EXPECT_EQ(mesh->triangles[2].edge_tag[i2], c.expected_tag);
        for (int v : {1, 3}) {
            // Vertices 1 and 3 also lie on the square's boundary, whose sides are ridges. The
            // ridge bit would be there whatever happened to the diagonal, so it is masked out on
            // both sides of the comparison.
            EXPECT_EQ(mesh->vertices[v].flags & ~FLAG_RIDGE, c.vertex_bits & ~FLAG_RIDGE) << v;
        }
        EXPECT_EQ(log.with_number(warning(2341)).size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(log.texts(warning(2341)), "INCONSISTENT TAGS ON EDGE VERTICES (1, 3)\n");
        }
    }
}

TEST_F(PolishTopology, BrokenAdjacencyIsError1010) {
    const int depth = polish::routine_depth;  // every routine pops its name
    load({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 3, 4}});
    double off = -1.0;
    ASSERT_EQ(polish::tabvo2(mesh, &off), 1);
    // Triangle 2 forgets triangle 1 while triangle 1 still names it.
    mesh->triangles[2].adj[side_of(2, 1, 3)] = 0;
    EXPECT_EQ(polish::setvoi(mesh, 1), 0);
    EXPECT_EQ(log.texts(error(5260)), "ADJACENCY PROBLEM THRU EDGE VERTICES (1, 3)\n");
    // The error return must unwind the routine-name stack just as a successful return does.
    EXPECT_EQ(polish::routine_depth, depth);
}

TEST_F(PolishTopology, RepeatedAndDegenerateTrianglesAreDeleted) {
    // A strip of two squares, then a copy of triangle 2 turned the other way and a triangle
    // with a repeated vertex.
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    grid_surface(2, 1, 1.0, points, triangles);
    // The same three vertices with two swapped: a repeat has to be recognised whatever its vertex
    // order.
    const Triangle copy{triangles[1][0], triangles[1][2], triangles[1][1]};
    triangles.push_back(copy);
    triangles.push_back({2, 5, 2});
    load(points, triangles);
    prepare();
    EXPECT_EQ(log.texts(warning(5241)),
              "PROBLEM ON EDGE (" + std::to_string(copy[1]) + ", " + std::to_string(copy[2]) +
                  "): FACE 5 DISCARDED.\nPROBLEM ON EDGE (2, 2): FACE 6 DISCARDED.\n");
    EXPECT_EQ(log.texts(warning(2221)), "2 FACES DISCARDED\n");
    EXPECT_EQ(mesh->triangles[5].v[0], 0);
    EXPECT_EQ(mesh->triangles[6].v[0], 0);
    // The survivors form the strip again, no side pointing at a deleted slot.
    expect_oriented();
    // Had the copy stayed, triangle 2's inner edges would have carried three triangles. The six
    // ridge sides are the outline of the 2 by 1 strip, 2 + 2 + 1 + 1.
    EXPECT_EQ(sides_with(FLAG_NON_MANIFOLD), 0);
    EXPECT_EQ(sides_with(FLAG_RIDGE), 6);
}

TEST_F(PolishTopology, MeasuresOfThePreparedMesh) {
    // A 3-4-5 right triangle, a flat one along the x axis and an unused far vertex.
    const std::vector<Point> points = {{0, 0, 0}, {3, 0, 0}, {0, 4, 0},
                                       {6, 0, 0}, {9, 0, 0}, {100, 100, 100}};
    // 12 is the length of the cross product of the legs, 3 * 4, and 50 the sum of the squared
    // sides, 9 + 16 + 25. The quality is about 0.179.
    const double right_quality = 12.0 / (1.34 * 50.0);
    struct Case {
        const char* name;
        int mode_bits;
        double gradation;
        double threshold;
        double expected_threshold;
        int bad;
    };
    // The flat triangle has quality 0 and counts as bad in each case. The right one, at about
    // 0.179, joins it when the threshold left by tabvo2 is 0.2, but not at 0.1 / 1.3, about 0.077,
    // nor with the threshold off.
    const Case cases[] = {
        {"off", 6, 1.3, -1.0, -1.0, 1},
        {"isotropic", 6, 1.3, 0.2, 0.2, 2},
        {"anisotropic without metric", 2, 1.3, 0.2, 0.1 / 1.3, 1},
        {"anisotropic, gradation below 1", 2, 0.5, 0.8, 0.2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        log.clear();
        options->mode_bits = c.mode_bits;
        options->gradation = c.gradation;
        load(points, {{1, 2, 3}, {2, 4, 5}});
        double threshold = c.threshold;
        ASSERT_EQ(polish::tabvo2(mesh, &threshold), 1);
        EXPECT_NEAR(threshold, c.expected_threshold, 1e-15);
        const polish::MeshStatistics& s = polish::mesh_stats;
        EXPECT_EQ(s.bad_count, c.bad);
        EXPECT_EQ(s.flat_count, 1);
        EXPECT_EQ(s.min_shape_quality, 0.0);
        EXPECT_DOUBLE_EQ(s.edge_length_min, 3.0);
        EXPECT_DOUBLE_EQ(s.edge_length_max, 6.0);
        EXPECT_EQ((Point{s.bbox_min[0], s.bbox_min[1], s.bbox_min[2]}), (Point{0, 0, 0}));
        // The box stops at (9, 4, 0) because vertex 6 belongs to no triangle; including it would
        // stretch the box to 100. The diagonal is then the root of 81 + 16.
        EXPECT_EQ((Point{s.bbox_max[0], s.bbox_max[1], s.bbox_max[2]}), (Point{9, 4, 0}));
        EXPECT_DOUBLE_EQ(s.bbox_diagonal, std::sqrt(97.0));
        const polish::WorkTriangle& right = mesh->triangles[1];
        EXPECT_DOUBLE_EQ(right.quality, right_quality);
        EXPECT_EQ((Point{right.normal[0], right.normal[1], right.normal[2]}), (Point{0, 0, 1}));
        EXPECT_EQ(mesh->triangles[2].quality, 0.0);
        EXPECT_TRUE(mesh->vertices[6].flags & polish::VERTEX_DELETED);
        for (int v = 1; v <= 5; ++v) EXPECT_FALSE(mesh->vertices[v].flags & polish::VERTEX_DELETED);
    }
    // A loud session is told the quality level the threshold stands for.
    options->verbosity = 5;
    options->mode_bits = 6;
    log.clear();
    double threshold = 0.25;
    // This reuses the mesh left by the last case. With mode_bits back at 6 the threshold stays
    // 0.25, and the printed 1.155 equals sqrt(3) / 6 divided by 0.25.
    ASSERT_EQ(polish::tabvo2(mesh, &threshold), 1);
    EXPECT_EQ(log.texts(0), "     Quality level: 1.155\n");
}

TEST_F(PolishTopology, DefaultSizesFromTheDiagonal) {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    cube_surface(1, 10.0, points, triangles);
    const double d = std::sqrt(300.0);
    struct Case {
        const char* name;
        int mode_bits;
        double tolerance, min_size, max_size;
        double expected_tolerance, expected_min, expected_max;
        bool overridden;  // warning 418
    };
    // d is about 17.32. A size of -2 counts as unset. In "min capped by max" the default minimum,
    // 0.087, exceeds the maximum 0.05, so half the maximum is used. In "max below twice min" 5 is
    // less than 2 * 3 and is raised to 6, yet two equal sizes are left alone. In "relative" the
    // given numbers are thousandths of d.
    const Case cases[] = {
        {"all unset", 6, -2, -2, -2, 0.001 * d, 0.005 * d, d, false},
        {"no tolerance asked", 4, 0.5, -2, -2, d, 0.005 * d, d, false},
        {"given", 6, 0.5, 1, 4, 0.5, 1, 4, false},
        {"min capped by max", 6, -2, -2, 0.05, 0.001 * d, 0.025, 0.05, false},
        {"max below twice min", 6, -2, 3, 5, 0.001 * d, 3, 6, true},
        {"equal sizes kept", 6, -2, 0.5, 0.5, 0.001 * d, 0.5, 0.5, false},
        {"relative", 7, 1, 5, 100, 0.001 * d, 0.005 * d, 0.1 * d, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        log.clear();
        options->mode_bits = c.mode_bits;
        options->tolerance = c.tolerance;
        options->min_size = c.min_size;
        options->max_size = c.max_size;
        load(points, triangles);
        // The second run is the one the subdivision level makes: nothing changes again.
        for (int run = 0; run < 2; ++run) {
            // The results are written back into the options, so the second call reads its own
            // output. In the relative case, scaling again would shrink the minimum size from 0.087
            // to about 0.0015.
            double off = -1.0;
            ASSERT_EQ(polish::tabvo2(mesh, &off), 1);
            EXPECT_NEAR(options->tolerance, c.expected_tolerance, 1e-12) << run;
            EXPECT_NEAR(options->min_size, c.expected_min, 1e-12) << run;
            EXPECT_NEAR(options->max_size, c.expected_max, 1e-12) << run;
        }
        // One warning for two runs: after the first, the maximum is 6, exactly twice the minimum,
        // and nothing is left to override.
        EXPECT_EQ(log.with_number(warning(4201)).size(), c.overridden ? 1u : 0u);
        if (c.overridden) {
            EXPECT_EQ(log.texts(warning(4201)), "OVERRIDING parameter maxsize value 5 by 6\n");
        }
    }
}

TEST_F(PolishTopology, InputEdgesAreAttachedOrDangling) {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    grid_surface(2, 1, 1.0, points, triangles);  // vertices 1 2 3 / 4 5 6
    auto set_edges = [&](const std::vector<polish::WorkEdge>& edges) {
        // The list comes from M_calloc because the engine releases it itself once its edges are
        // attached. Records start at slot 1, hence the extra element.
        mesh->edges = static_cast<polish::WorkEdge*>(
            polish::M_calloc(edges.size() + 1, sizeof(polish::WorkEdge), "edges"));
        std::copy(edges.begin(), edges.end(), mesh->edges + 1);
        mesh->edge_count = static_cast<int>(edges.size());
    };

    // Interior edge 2-5 and boundary edge 1-2 are held by triangles: attached, list freed.
    load(points, triangles);
    set_edges({{{2, 5}, 9, FLAG_REQUIRED}, {{1, 2}, 4, FLAG_REFERENCE}});
    prepare();
    EXPECT_TRUE(log.messages.empty()) << log.messages.front().text;
    EXPECT_EQ(mesh->edges, nullptr);
    EXPECT_EQ(mesh->edge_count, 0);
    EXPECT_EQ(polish::mesh_stats.dangling_edge_count, 0);
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        for (const auto& [a, b, tag, bits] :
             {std::make_tuple(2, 5, 9, FLAG_REQUIRED), std::make_tuple(1, 2, 4, FLAG_REFERENCE)}) {
            // side_of gives a negative number when the triangle does not have this edge. Edge 2-5
            // is found in two triangles and 1-2 in one, and each of those sides must hold the tag
            // and flag.
            const int i = side_of(t, a, b);
            if (i < 0) continue;
            EXPECT_EQ(mesh->triangles[t].edge_tag[i], tag);
            EXPECT_TRUE(mesh->triangles[t].edge_flags[i] & bits);
        }
    }
    expect_oriented();

    // Vertices 1 and 6 are not joined: the record stays and is reported.
    TearDown();
    SetUp();
    log.clear();
    load(points, triangles);
    // One record can be attached and the other cannot. The list then survives as a whole: the
    // dangling record keeps its slot and the attached one is emptied by a zero first vertex.
    set_edges({{{1, 6}, 3, FLAG_REQUIRED}, {{2, 5}, 9, 0}});
    double off = -1.0;
    ASSERT_EQ(polish::tabvo2(mesh, &off), 1);
    EXPECT_EQ(log.texts(warning(2242)), "DANGLING EDGE 1 6\n");
    EXPECT_EQ(log.texts(warning(2241)), "1 DANGLING EDGE(S) FOUND\n");
    ASSERT_NE(mesh->edges, nullptr);
    EXPECT_EQ(polish::mesh_stats.dangling_edge_count, 1);
    EXPECT_EQ(mesh->edges[1].v[0], 1);
    EXPECT_EQ(mesh->edges[1].v[1], 6);
    EXPECT_EQ(mesh->edges[2].v[0], 0);  // attached, cleared
}

TEST_F(PolishTopology, UpdtopRebuildsTheAdjacencyAndKeepsTheClasses) {
    const int depth = polish::routine_depth;  // every routine pops its name
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    grid_surface(3, 2, 1.0, points, triangles);
    load(points, triangles);
    prepare();
    flag_edge(6, 7, FLAG_REQUIRED);
    // Copied by value before the adjacency is wiped, so the rebuilt links can be compared with the
    // ones prepare left.
    std::vector<polish::WorkTriangle> before(mesh->triangles + 1,
                                             mesh->triangles + 1 + mesh->triangle_count);
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        // Only the neighbour numbers are cleared. The edge flags stay in place, and updtop must
        // restore the links without resetting them, including the one just put on edge 6-7.
        std::fill(mesh->triangles[t].adj, mesh->triangles[t].adj + 3, 0);
    }
    ASSERT_EQ(polish::updtop(mesh), 1);
    EXPECT_EQ(topology_check(mesh), "");
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        const polish::WorkTriangle& T = mesh->triangles[t];
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(T.adj[i], before[t - 1].adj[i]);
            EXPECT_EQ(T.adj_edge[i], before[t - 1].adj_edge[i]);
            EXPECT_EQ(T.edge_flags[i], before[t - 1].edge_flags[i]);
        }
    }

    // A repeated triangle is refused.
    const int copy = ++mesh->triangle_count;
    mesh->triangles[copy] = mesh->triangles[3];
    log.clear();
    // Unlike tabvo2, which discards a repeated triangle and carries on, updtop gives up and
    // returns 0, though both log the same warning number.
    EXPECT_EQ(polish::updtop(mesh), 0);
    EXPECT_EQ(log.with_number(warning(5241)).size(), 1u);
    EXPECT_EQ(polish::routine_depth, depth);
}

TEST_F(PolishTopology, ComponentReportKeepsTheTenLargest) {
    const int depth = polish::routine_depth;  // every routine pops its name
    // Twelve fans, each its own component, of these sizes (in slot order).
    const std::vector<int> sizes = {3, 12, 1, 7, 7, 5, 9, 2, 11, 4, 6, 10};
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    for (std::size_t f = 0; f < sizes.size(); ++f) {
        const int centre = static_cast<int>(points.size()) + 1;
        points.push_back({10.0 * f, 0, 0});
        // A fan of n triangles needs n + 1 rim points. The largest covers 12 * 0.2 = 2.4 radians,
        // so no fan closes on itself, and centres 10 apart keep fans of radius 1 separate.
        for (int k = 0; k <= sizes[f]; ++k) {
            const double a = 0.2 * k;
            points.push_back({10.0 * f + std::cos(a), std::sin(a), 0});
        }
        for (int k = 0; k < sizes[f]; ++k)
            triangles.push_back({centre, centre + 1 + k, centre + 2 + k});
    }
    load(points, triangles);
    prepare();
    ASSERT_EQ(polish::mesh_stats.component_count, 12);
    // A deleted triangle takes no running number.
    mesh->triangles[1].v[0] = 0;
    log.clear();
    EXPECT_EQ(polish::rchsub(mesh, 1), 1);

    std::vector<int> first(sizes.size());  // running number of each fan's first triangle
    int running = 0;
    for (std::size_t f = 0; f < sizes.size(); ++f) {
        // The reported seed counts live triangles, not slots. The first fan keeps two, so the
        // second fan starts at number 3 although its first triangle sits in slot 4.
        first[f] = f == 0 ? 1 : running + 1;
        running += f == 0 ? sizes[f] - 1 : sizes[f];
    }
    std::string expected = "\n  -- SUB-DOMAINS IDENTIFICATION, 12\n";
    // Sizes fall from the top and equal sizes go by component number, so 4 comes before 5. The
    // same rule gives the last of the ten places to component 1 rather than 8; component 3, with
    // one triangle, is also dropped. The heading still counts 12.
    const std::vector<std::pair<int, int>> order = {{12, 2}, {11, 9}, {10, 12}, {9, 7},  {7, 4},
                                                    {7, 5},  {6, 11}, {5, 6},   {4, 10}, {2, 1}};
    for (const auto& [size, number] : order) {
        expected += "     THERE ARE " + std::to_string(size) + " TRIANGLES IN SUB-DOMAIN " +
                    std::to_string(number) + "   (SEED: " + std::to_string(first[number - 1]) +
                    ")\n";
    }
    EXPECT_EQ(log.texts(0), expected);
    EXPECT_TRUE(log.with_number(warning(5560)).empty());

    // A component number that no triangle carries.
    polish::mesh_stats.component_count = 13;
    log.clear();
    // A component without triangles is worth a warning but does not make the report fail: the
    // result is still 1.
    EXPECT_EQ(polish::rchsub(mesh, 1), 1);
    EXPECT_EQ(log.texts(warning(5560)), "NO ROOT FOR COMPONENT 13\n");
    EXPECT_EQ(polish::routine_depth, depth);
}

}  // namespace
}  // namespace polish_test
