// Small working meshes for the engine's tests.
#include "lattix-polish/engine/EngineMeshes.h"

#include <algorithm>
#include <cmath>

#include "api/Session.h"
#include "engine/EdgeHash.h"
#include "engine/EngineOptions.h"
#include "engine/TriangleKernels.h"
#include "messages/Messages.h"

namespace polish_test {

// Builds small triangle meshes in code and loads them into the session's work mesh. The surface
// functions clear and fill plain lists of points and 1-based triangles, which build copies into
// the mesh before it derives adjacency, ridge bits, normals and qualities. build_patch runs build
// first and then adds corner normals, sizes and ridge vertices, because build resets the records
// these live in. The helpers for normals and sides work on the mesh as it stands, so they need a
// finished build.
void cube_surface(int n, double size, std::vector<Point>& points,
                  std::vector<Triangle>& triangles) {
    points.clear();
    triangles.clear();
    // Each face is a grid on its own; shared points are merged by coordinates.
    auto index_of = [&](const Point& p) {
        for (std::size_t k = 0; k < points.size(); ++k) {
            // The tolerance absorbs rounding: a shared corner may be computed as n * h on one face
            // and as size on the next. It is absolute, so it suits cubes with sides of about 1.
            // The scan over all points is quadratic, which is fine for small n. With n = 2 the
            // merge leaves 26 points for 48 triangles.
            if (std::fabs(points[k][0] - p[0]) + std::fabs(points[k][1] - p[1]) +
                    std::fabs(points[k][2] - p[2]) <
                1e-12) {
                return static_cast<int>(k) + 1;
            }
        }
        points.push_back(p);
        return static_cast<int>(points.size());
    };
    const double h = size / n;
    // axis of the face normal, side (0 or 1), and two in-plane axes making u x v outward.
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            int ua = (axis + 1) % 3, va = (axis + 2) % 3;
            // Axes (axis, ua, va) in cyclic order give u x v along +axis, which points outward on
            // side 1. Side 0 needs the opposite direction, hence the swap.
            if (side == 0) std::swap(ua, va);
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) {
                    int id[4];
                    const int di[4] = {0, 1, 1, 0}, dj[4] = {0, 0, 1, 1};
                    for (int c = 0; c < 4; ++c) {
                        Point p{};
                        p[axis] = side * size;
                        p[ua] = (i + di[c]) * h;
                        p[va] = (j + dj[c]) * h;
                        id[c] = index_of(p);
                    }
                    // The corners run round the square, so both triangles share the diagonal from
                    // id[0] to id[2] and keep the same orientation.
                    triangles.push_back({id[0], id[1], id[2]});
                    triangles.push_back({id[0], id[2], id[3]});
                }
            }
        }
    }
}

// Angle a runs round the main axis and b round the tube. The result has m * n points and 2 * m * n
// triangles. Both m and n must be at least 3, or different sides would join the same two vertices.
void torus_surface(int m, int n, double r_major, double r_minor, std::vector<Point>& points,
                   std::vector<Triangle>& triangles) {
    points.clear();
    triangles.clear();
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < n; ++j) {
            const double a = 2 * M_PI * i / m, b = 2 * M_PI * j / n;
            const double r = r_major + r_minor * std::cos(b);
            points.push_back({r * std::cos(a), r * std::sin(a), r_minor * std::sin(b)});
        }
    }
    // The modulo closes the surface in both directions. With m = 4 and n = 3, id(3, 2) is 12 and
    // id(4, 3) wraps to 1.
    auto id = [&](int i, int j) { return (i % m) * n + (j % n) + 1; };
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < n; ++j) {
            triangles.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
            triangles.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
        }
    }
}

void grid_surface(int nx, int ny, double h, std::vector<Point>& points,
                  std::vector<Triangle>& triangles) {
    points.clear();
    triangles.clear();
    for (int j = 0; j <= ny; ++j) {
        for (int i = 0; i <= nx; ++i) points.push_back({i * h, j * h, 0.0});
    }
    // Points are stored row by row with nx + 1 in each row. With nx = 4, id(0, 1) is 6, the first
    // point of the second row.
    auto id = [&](int i, int j) { return j * (nx + 1) + i + 1; };
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            triangles.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
            triangles.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
        }
    }
}

void EngineMeshTest::SetUp() {
    SessionTest::SetUp();
    // The base set-up has to come first, since current_session is read here.
    mesh = polish::current_session->params->work_mesh;
    options = &polish::engine_options;
    // options points at the global record, so tests change the engine's own settings. This copy is
    // what TearDown puts back.
    saved_options = polish::engine_options;
    polish::message_args = polish::MessageArgs{};
    polish::ball_stops_at_ridges = 1;
    polish::ball_stops_at_lines = 0;
}

void EngineMeshTest::TearDown() {
    polish::engine_options = saved_options;
    SessionTest::TearDown();
}

void EngineMeshTest::build(const std::vector<Point>& points,
                           const std::vector<Triangle>& triangles) {
    const int nv = static_cast<int>(points.size()), nt = static_cast<int>(triangles.size());
    // The request leaves eight spare records over what the mesh needs. The 3 * nt term matches the
    // one normal per corner that corner_normals_from_triangles appends.
    ASSERT_EQ(polish::zaldy1(nt + 8, nv + 8, 3 * nt + 8, -1, mesh, 2), 1);
    // A second build in one test starts from empty arrays and an empty edge hash.
    std::fill(mesh->vertices, mesh->vertices + mesh->vertex_capacity + 1, polish::WorkVertex{});
    std::fill(mesh->triangles, mesh->triangles + mesh->triangle_capacity + 1,
              polish::WorkTriangle{});
    mesh->normal_count = 0;
    mesh->tangent_count = 0;
    if (polish::edge_hash.records == nullptr) {
        ASSERT_EQ(polish::zaldy2(mesh->vertex_capacity), 1);
    }
    // A reset that returns 0 is followed by zaldy2(0) and another try. The eleventh refusal fails
    // the test instead of looping on.
    for (int grow = 0; polish::edge_hash_reset(mesh->vertex_capacity) == 0; ++grow) {
        ASSERT_LT(grow, 10);
        ASSERT_EQ(polish::zaldy2(0), 1);
    }
    mesh->vertex_count = nv;
    mesh->triangle_count = nt;
    for (int k = 1; k <= nv; ++k) {
        polish::WorkVertex& v = mesh->vertices[k];
        v.x = points[k - 1][0];
        v.y = points[k - 1][1];
        v.z = points[k - 1][2];
        // Placeholder size; build_patch replaces it with 1.0.
        v.size = -1.0;
    }
    for (int t = 1; t <= nt; ++t) {
        polish::WorkTriangle& tri = mesh->triangles[t];
        for (int k = 0; k < 3; ++k) tri.v[k] = triangles[t - 1][k];
        for (int i = 0; i < 3; ++i) {
            // Side i lies opposite corner i and joins the two other corners, the same numbering
            // side_of uses. All three corners must be stored before the first insertion.
            ASSERT_EQ(polish::edge_hash_insert_adjacent(mesh, tri.v[(i + 1) % 3],
                                                        tri.v[(i + 2) % 3], t, i),
                      1);
        }
    }
    // This needs a second loop: a side whose adj is still 0 during the insertions may get its
    // neighbour from a later triangle. Only now does 0 mean a boundary.
    for (int t = 1; t <= nt; ++t) {
        polish::WorkTriangle& tri = mesh->triangles[t];
        for (int i = 0; i < 3; ++i) {
            if (tri.adj[i] == 0 || (tri.edge_flags[i] & polish::FLAG_NON_MANIFOLD)) {
                tri.edge_flags[i] |= polish::FLAG_RIDGE;
            }
        }
        double p[3][3];
        for (int k = 0; k < 3; ++k) {
            const polish::WorkVertex& v = mesh->vertices[tri.v[k]];
            p[k][0] = v.x, p[k][1] = v.y, p[k][2] = v.z;
        }
        double q = 0.0;
        polish::triangle_normal_quality(p[0], p[1], p[2], &q, tri.normal);
        tri.quality = q;
    }
}

void EngineMeshTest::build_patch(const std::vector<Point>& points,
                                 const std::vector<Triangle>& triangles) {
    build(points, triangles);
    // Reads the triangle normals that build has just computed, and appends from record 1 because
    // build set normal_count to 0.
    corner_normals_from_triangles();
    mesh->dimension = 3;
    mesh->option_bits = polish::OPT_DEFAULTS;
    for (int v = 1; v <= mesh->vertex_count; ++v) {
        mesh->vertices[v].size = 1.0;
        mesh->vertices[v].fit_ok = 1;
    }
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        const polish::WorkTriangle& T = mesh->triangles[t];
        for (int i = 0; i < 3; ++i) {
            if (T.adj[i] != 0) continue;
            // build marks only the boundary sides; here both end vertices of each such side get
            // the bit as well.
            mesh->vertices[T.v[(i + 1) % 3]].flags |= polish::FLAG_RIDGE;
            mesh->vertices[T.v[(i + 2) % 3]].flags |= polish::FLAG_RIDGE;
        }
    }
}

void EngineMeshTest::corner_normals_from_triangles() {
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        polish::WorkTriangle& tri = mesh->triangles[t];
        const Point n{tri.normal[0], tri.normal[1], tri.normal[2]};
        // Corners share no records, even in a flat mesh, so nt triangles append 3 * nt normals.
        for (int k = 0; k < 3; ++k) tri.corner_normal[k] = add_normal(n);
    }
}

int EngineMeshTest::add_normal(const Point& n) {
    if (mesh->normal_count + 1 > mesh->normal_capacity) {
        // EXPECT_EQ is used because a fatal assertion cannot return from a function that yields an
        // int.
        EXPECT_EQ(polish::zaldy3(mesh, 1), 1);
    }
    // Numbers start at 1. The record is looked up only after the growth step, so it refers to the
    // current array.
    const int k = ++mesh->normal_count;
    polish::WorkNormal& record = mesh->normals[k];
    for (int c = 0; c < 3; ++c) record.n[c] = n[c];
    record.cone = 1.0;
    return k;
}

int EngineMeshTest::side_of(int t, int a, int b) const {
    const polish::WorkTriangle& tri = mesh->triangles[t];
    for (int i = 0; i < 3; ++i) {
        const int p = tri.v[(i + 1) % 3], q = tri.v[(i + 2) % 3];
        // The order of a and b does not matter. For a triangle {4, 7, 9}, vertices 9 and 7 give
        // side 0 and vertices 9 and 4 give side 1.
        if ((p == a && q == b) || (p == b && q == a)) return i;
    }
    return -1;
}

void EngineMeshTest::flag_edge(int a, int b, std::uint8_t bits) {
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        const int i = side_of(t, a, b);
        // Bits already set stay set, and a pair that no triangle joins changes nothing.
        if (i >= 0) mesh->triangles[t].edge_flags[i] |= bits;
    }
}

}  // namespace polish_test
