// Triangle cuts at edge points, and the cut of an edge with both its triangles. Each kernel
// checks its room first, works in place, appends new triangles at the end of the array and
// allocates nothing beyond the growth of the normal records.
#include <algorithm>
#include <cmath>

#include "engine/EdgeHash.h"
#include "engine/EdgeSplit.h"
#include "engine/EngineOptions.h"
#include "engine/TriangleKernels.h"
#include "engine/internal/RoutineName.h"
#include "engine/internal/Topology.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {
namespace {

using internal::dot;
using internal::next3;
using internal::prev3;

// Labels of a cut's corners: the old corners a, b, c and the new points m0, m1, m2.
enum Label { A, B, C, M0, M1, M2 };

// One triangle of a cut: its corners in t's slot order (relative to i) and which of its
// sides (relative) are new interior sides.
struct Piece {
    Label corner[3];
    bool interior[3];
};

constexpr Piece ONE_POINT[] = {{{A, B, M0}, {false, true, false}},
                               {{A, M0, C}, {false, false, true}}};
constexpr Piece TWO_POINTS[] = {{{A, M2, M1}, {true, false, false}},
                                {{M2, B, M1}, {true, true, false}},
                                {{M1, B, C}, {false, false, true}}};
constexpr Piece THREE_POINTS[] = {{{A, M2, M1}, {true, false, false}},
                                  {{M2, B, M0}, {false, true, false}},
                                  {{M1, M0, C}, {false, false, true}},
                                  {{M2, M0, M1}, {true, true, true}}};

int no_room(const char* what) {
    message_args.is_error = 1;
    message_args.number = 4002;
    message_args.text1 = what;
    return 0;
}

// Normal and quality of triangle t from its vertices (shape quality or metric in-radius);
// false when degenerate.
bool measure(WorkMesh* mesh, int t, bool metric) {
    WorkTriangle& T = mesh->triangles[t];
    double p[3][3];
    for (int k = 0; k < 3; ++k) internal::point_of(mesh->vertices[T.v[k]], p[k]);
    if (metric) {
        const WorkMetric* mt = mesh->metrics;
        return triangle_metric_inradius(p[0], p[1], p[2], mt[T.v[0]].m, mt[T.v[1]].m, mt[T.v[2]].m,
                                        &T.quality, T.normal) != 0;
    }
    return triangle_normal_quality(p[0], p[1], p[2], &T.quality, T.normal) != 0;
}

void warn_poor_shape(int t, int v) {
    message_args.ints[0] = t;
    message_args.ints[1] = v;
    prierr(KIND_WARNING, 4006, -1);
}

// Grows the normal records until `needed` more fit; false (4002 pending) when they cannot.
bool room_for_normals(WorkMesh* mesh, int needed) {
    while (mesh->normal_count + needed > mesh->normal_capacity) {
        if (!zaldy3(mesh, 1)) return false;
    }
    return true;
}

// Cuts t (corners relative to i) into the pieces; new_vertex and new_normal by t's sides.
int cut(WorkMesh* mesh, int t, int i, const int new_vertex[3], const int new_normal[3],
        const Piece* pieces, int count, bool metric, int warn_vertex) {
    const internal::RoutineName routine("split_triangle");
    // 1. Room for the triangles and the normal records, before any change.
    if (mesh->triangle_count + count - 1 > mesh->triangle_capacity) return no_room("TRIANGLE");
    const WorkTriangle old = mesh->triangles[t];
    int label_vertex[6] = {old.v[i], old.v[next3(i)], old.v[prev3(i)], 0, 0, 0};
    bool used[6] = {false, false, false, false, false, false};
    for (int p = 0; p < count; ++p) {
        for (Label l : pieces[p].corner) used[l] = true;
    }
    int missing = 0;
    for (int e = 0; e < 3; ++e) {
        const int side = (i + e) % 3;  // m_e lies on side i + e
        label_vertex[M0 + e] = new_vertex[side];
        if (used[M0 + e] && new_normal[side] == 0) ++missing;
    }
    if (!room_for_normals(mesh, missing)) return no_room("POINT GEOM");
    // 2, 3. The pieces, copies of t in its slot order; interior sides unflagged and untagged.
    WorkTriangle& T = mesh->triangles[t];
    T.mark = static_cast<std::uint8_t>(mesh->stamp);
    T.deviation = 0.0;
    const WorkTriangle base = T;
    int made[4] = {t, 0, 0, 0};
    bool degenerate = false;
    for (int p = 0; p < count; ++p) {
        const int u = p == 0 ? t : ++mesh->triangle_count;
        made[p] = u;
        WorkTriangle& U = mesh->triangles[u];
        U = base;
        for (int r = 0; r < 3; ++r) {
            const int slot = (i + r) % 3;
            U.v[slot] = label_vertex[pieces[p].corner[r]];
            if (pieces[p].interior[r]) {
                U.edge_flags[slot] = 0;
                U.edge_tag[slot] = 0;
            }
        }
        // 4. Normal and quality.
        if (!measure(mesh, u, metric)) degenerate = true;
    }
    if (degenerate) warn_poor_shape(t, warn_vertex);
    // 5, 6. One normal record per new point, its cone lowered against the pieces using it.
    for (int e = 0; e < 3; ++e) {
        const int side = (i + e) % 3, point = label_vertex[M0 + e];
        if (!used[M0 + e]) continue;
        int record = new_normal[side];
        if (record == 0) {
            record = ++mesh->normal_count;
            WorkNormal& N = mesh->normals[record];
            N = WorkNormal{};
            N.cone = 1.0;
            const int r1 = old.corner_normal[next3(side)], r2 = old.corner_normal[prev3(side)];
            if (r1 != 0 && r2 != 0) {
                for (int k = 0; k < 3; ++k) {
                    N.n[k] = 0.5 * (mesh->normals[r1].n[k] + mesh->normals[r2].n[k]);
                }
            } else {
                for (int p = 0; p < count; ++p) {
                    const WorkTriangle& U = mesh->triangles[made[p]];
                    if (internal::corner_of(U, point) < 0) continue;
                    for (int k = 0; k < 3; ++k) N.n[k] += U.normal[k];
                }
            }
            internal::normalise(N.n);
        }
        WorkNormal& N = mesh->normals[record];
        for (int p = 0; p < count; ++p) {
            WorkTriangle& U = mesh->triangles[made[p]];
            for (int k = 0; k < 3; ++k) {
                if (U.v[k] != point) continue;
                U.corner_normal[k] = record;
                N.cone = std::min(N.cone, dot(N.n, U.normal));
            }
        }
    }
    return 1;
}

}  // namespace

int split_triangle_1(WorkMesh* mesh, int t, int i, const int new_vertex[3],
                     const int new_normal[3]) {
    return cut(mesh, t, i, new_vertex, new_normal, ONE_POINT, 2, false, mesh->triangles[t].v[i]);
}
int split_triangle_2(WorkMesh* mesh, int t, int i, const int new_vertex[3],
                     const int new_normal[3]) {
    return cut(mesh, t, i, new_vertex, new_normal, TWO_POINTS, 3, false, mesh->triangles[t].v[i]);
}
int split_triangle_3(WorkMesh* mesh, int t, const int new_vertex[3], const int new_normal[3]) {
    return cut(mesh, t, 0, new_vertex, new_normal, THREE_POINTS, 4, false, mesh->triangles[t].v[0]);
}
int split_triangle_1_a(WorkMesh* mesh, int t, int i, const int new_vertex[3],
                       const int new_normal[3]) {
    return cut(mesh, t, i, new_vertex, new_normal, ONE_POINT, 2, true, mesh->triangles[t].v[i]);
}
int split_triangle_2_a(WorkMesh* mesh, int t, int i, const int new_vertex[3],
                       const int new_normal[3]) {
    return cut(mesh, t, i, new_vertex, new_normal, TWO_POINTS, 3, true, mesh->triangles[t].v[i]);
}
int split_triangle_3_a(WorkMesh* mesh, int t, const int new_vertex[3], const int new_normal[3]) {
    return cut(mesh, t, 0, new_vertex, new_normal, THREE_POINTS, 4, true, mesh->triangles[t].v[0]);
}

namespace {

int topology_error(int number, int first, int second) {
    message_args.ints[0] = first;
    message_args.ints[1] = second;
    prierr(KIND_ERROR, number, -1);
    return -1;
}

// Copies triangle t to a new slot; its number.
int copy_triangle(WorkMesh* mesh, int t) {
    const int u = ++mesh->triangle_count;
    mesh->triangles[u] = mesh->triangles[t];
    return u;
}

// Side s of t and side r of u name each other.
void pair(WorkMesh* mesh, int t, int s, int u, int r) {
    internal::link(mesh, t, s, u, r);
    internal::link(mesh, u, r, t, s);
}

void clear_side(WorkTriangle& T, int s) {
    T.edge_flags[s] = 0;
    T.edge_tag[s] = 0;
}

int edge_pair(WorkMesh* mesh, int t, int i, bool metric) {
    const internal::RoutineName routine("split_edge_pair");
    WorkTriangle* tri = mesh->triangles;
    const int i1 = next3(i), i2 = prev3(i);
    const int a = tri[t].v[i], b = tri[t].v[i1], c = tri[t].v[i2];
    const int m = mesh->vertex_count, N = mesh->normal_count;
    const int t2 = tri[t].adj[i];
    const int j = tri[t].adj_edge[i], j1 = next3(j), j2 = prev3(j);
    // 1. Checks before any change: room, a consistent manifold pair, hashed side, outer links.
    if (mesh->triangle_count + (t2 != 0 ? 2 : 1) > mesh->triangle_capacity)
        return no_room("TRIANGLE");
    if (tri[t].edge_flags[i] & FLAG_NON_MANIFOLD) return topology_error(1014, t, t2);
    if (t2 != 0 && (tri[t2].adj[j] != t || tri[t2].adj_edge[j] != i || tri[t2].v[j1] != c ||
                    tri[t2].v[j2] != b)) {
        return topology_error(1014, t, t2);
    }
    if (!edge_hash_find(b, c)) return topology_error(1015, b, c);
    int back = 0, back_side = 0, back2 = 0, back2_side = 0;
    if (tri[t].adj[i1] != 0 && !internal::back_reference(mesh, tri[t].adj[i1], tri[t].adj_edge[i1],
                                                         t, i1, &back, &back_side)) {
        return topology_error(1014, t, tri[t].adj[i1]);
    }
    if (t2 != 0 && tri[t2].adj[j2] != 0 &&
        !internal::back_reference(mesh, tri[t2].adj[j2], tri[t2].adj_edge[j2], t2, j2, &back2,
                                  &back2_side)) {
        return topology_error(1014, t2, tri[t2].adj[j2]);
    }
    // 2. t = (a, b, m), T = (a, m, c).
    const int T = copy_triangle(mesh, t);
    tri[t].v[i2] = m;
    tri[t].corner_normal[i2] = N;
    tri[T].v[i1] = m;
    tri[T].corner_normal[i1] = N;
    clear_side(tri[t], i1);
    clear_side(tri[T], i2);
    const bool t_ok = measure(mesh, t, metric), T_ok = measure(mesh, T, metric);
    if (!t_ok || !T_ok) warn_poor_shape(t, a);
    // 3. The hash: (b, c) gives way to (b, m), (c, m), (a, m).
    edge_hash_remove(b, c);
    edge_hash_insert(b, m);
    edge_hash_insert(c, m);
    edge_hash_insert(a, m);
    // 4. T takes t's outer side (c, a); (a, m) is shared by t and T.
    if (back != 0) internal::link(mesh, back, back_side, T, i1);
    pair(mesh, t, i1, T, i2);
    if (t2 == 0) return 1;
    // 6. t2 = (d, m, b), T2 = (d, c, m).
    const int d = tri[t2].v[j];
    const int T2 = copy_triangle(mesh, t2);
    tri[t2].v[j1] = m;
    tri[t2].corner_normal[j1] = N;
    tri[T2].v[j2] = m;
    tri[T2].corner_normal[j2] = N;
    clear_side(tri[t2], j2);
    clear_side(tri[T2], j1);
    const bool t2_ok = measure(mesh, t2, metric), T2_ok = measure(mesh, T2, metric);
    if (!t2_ok || !T2_ok) warn_poor_shape(t2, d);
    edge_hash_insert(d, m);
    if (back2 != 0) internal::link(mesh, back2, back2_side, T2, j2);
    pair(mesh, t2, j2, T2, j1);
    pair(mesh, T, i, T2, j);
    pair(mesh, t, i, t2, j);
    return 1;
}

}  // namespace

int split_edge_pair(WorkMesh* mesh, int t, int i) { return edge_pair(mesh, t, i, false); }
int split_edge_pair_a(WorkMesh* mesh, int t, int i) { return edge_pair(mesh, t, i, true); }

}  // namespace polish
