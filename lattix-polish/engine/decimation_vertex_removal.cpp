// The collapse of a vertex along an edge, on both sides of it (vertices on lines), and the
// removal of a vertex of valence three. Both check everything before the first change, so
// that an error leaves the mesh as it was.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Decimation.h"
#include "engine/EngineOptions.h"
#include "engine/TriangleHeap.h"
#include "engine/TriangleKernels.h"
#include "engine/internal/Topology.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {
namespace {

using internal::corner_of;
using internal::next3;
using internal::prev3;

// Raises error number under the name of routine (pushed only for the error, as the callers
// of the collapse expect) and answers 0.
int fail(const char* routine, int number, int first, int second) {
    if (routine != nullptr) routine_stack_push(routine);
    message_args.ints[0] = first;
    message_args.ints[1] = second;
    prierr(KIND_ERROR, number, -1);
    if (routine != nullptr) routine_stack_pop();
    return 0;
}

bool key_in_range(int a, int b) {
    return edge_hash.records != nullptr && std::int64_t{a} + b < edge_hash.hash_capacity;
}

// The whole umbrella of t.v[k], across flagged sides too (the line A lies on included).
int full_ball(const WorkMesh* mesh, int t, int k, VertexBall* ball) {
    const int stops_ridges = ball_stops_at_ridges, stops_lines = ball_stops_at_lines;
    ball_stops_at_ridges = 0;
    ball_stops_at_lines = 0;
    const int count = collect_vertex_ball(mesh, t, k, ball);
    ball_stops_at_ridges = stops_ridges;
    ball_stops_at_lines = stops_lines;
    return count;
}

// A deleted triangle's two outer sides, at A (side opposite B) and at B (side opposite A),
// and the triangles across them (0: boundary).
struct Seam {
    int dead;
    int side_a, side_b;
    int out_a, out_a_side;
    int out_b, out_b_side;
};

// False when an outer side is non-manifold, does not name the deleted triangle back, or both
// outer sides lie on one triangle (the collapse would fold it onto itself).
bool prepare_seam(const WorkMesh* mesh, int dead, int A, int B, Seam* s) {
    const WorkTriangle* tri = mesh->triangles;
    const WorkTriangle& D = tri[dead];
    s->dead = dead;
    s->side_a = corner_of(D, B);
    s->side_b = corner_of(D, A);
    s->out_a = D.adj[s->side_a];
    s->out_a_side = D.adj_edge[s->side_a];
    s->out_b = D.adj[s->side_b];
    s->out_b_side = D.adj_edge[s->side_b];
    for (int side : {s->side_a, s->side_b}) {
        if (D.edge_flags[side] & FLAG_NON_MANIFOLD) return false;
    }
    auto names_back = [&](int out, int out_side, int side) {
        return out == 0 || (tri[out].adj[out_side] == dead && tri[out].adj_edge[out_side] == side);
    };
    return names_back(s->out_a, s->out_a_side, s->side_a) &&
           names_back(s->out_b, s->out_b_side, s->side_b) &&
           (s->out_a == 0 || s->out_a != s->out_b);
}

// The two outer sides of the deleted triangle become neighbours: both take the OR of the
// flags and the larger tag, and are marked for the next pass.
void close_seam(WorkMesh* mesh, const Seam& s) {
    WorkTriangle* tri = mesh->triangles;
    const WorkTriangle& D = tri[s.dead];
    const std::uint8_t flags = D.edge_flags[s.side_a] | D.edge_flags[s.side_b];
    const std::int32_t tag = std::max(D.edge_tag[s.side_a], D.edge_tag[s.side_b]);
    const auto stamp = static_cast<std::uint8_t>(mesh->stamp);
    auto side_takes = [&](int u, int us, int n, int ns) {
        if (u == 0) return;
        internal::link(mesh, u, us, n, ns);
        tri[u].edge_flags[us] = flags;
        tri[u].edge_tag[us] = tag;
        tri[u].mark = stamp;
    };
    side_takes(s.out_a, s.out_a_side, s.out_b, s.out_b_side);
    side_takes(s.out_b, s.out_b_side, s.out_a, s.out_a_side);
}

}  // namespace

int coledg(WorkMesh* mesh, int t, int a, int b, CollapseWorkspace* /*ws*/) {
    WorkTriangle* tri = mesh->triangles;
    WorkVertex* v = mesh->vertices;
    const int A = tri[t].v[a], B = tri[t].v[b];
    const int c = 3 - a - b;  // side c of t is (A, B)
    // 1. The umbrella of A and the one or two triangles on (A, B).
    VertexBall ball;
    const int count = full_ball(mesh, t, a, &ball);
    if (count < 2) return 0;
    if (tri[t].edge_flags[c] & FLAG_NON_MANIFOLD) return 0;
    const int t2 = tri[t].adj[c];
    std::vector<int> others;  // ball positions of the triangles that stay
    int pos2 = 0;
    for (int k = 1; k <= count; ++k) {
        const WorkTriangle& T = tri[ball.triangle[k]];
        const int l = ball.vertex_index[k];
        if ((T.edge_flags[next3(l)] | T.edge_flags[prev3(l)]) & FLAG_NON_MANIFOLD) return 0;
        if (ball.triangle[k] == t) continue;
        if (ball.triangle[k] == t2) {
            pos2 = k;
            continue;
        }
        others.push_back(k);
    }
    if (t2 != 0 && pos2 == 0) return 0;  // (A, B) is not inside A's umbrella
    // 2. The edges of A, the new edges of B, the geometry of the moved triangles.
    const int x1 = tri[t].v[c];
    const int x2 = t2 != 0 ? tri[t2].v[3 - corner_of(tri[t2], A) - corner_of(tri[t2], B)] : 0;
    std::vector<int> ring;  // the neighbours of A
    for (int k = 1; k <= count; ++k) {
        const WorkTriangle& T = tri[ball.triangle[k]];
        const int l = ball.vertex_index[k];
        for (int z : {T.v[next3(l)], T.v[prev3(l)]}) {
            if (std::find(ring.begin(), ring.end(), z) == ring.end()) ring.push_back(z);
        }
    }
    for (int z : ring) {
        if (!edge_hash_find(A, z)) return fail("coledg", 1015, A, z);
        if (z == B || z == x1 || z == x2) continue;
        if (!key_in_range(B, z)) return fail("coledg", 1015, B, z);
        if (edge_hash_find(B, z)) return fail("coledg", 1014, B, z);
    }
    Seam seams[2];
    int seam_count = 0;
    for (int dead : {t, t2}) {
        if (dead == 0) continue;
        if (!prepare_seam(mesh, dead, A, B, &seams[seam_count])) {
            return fail("coledg", 1014, dead, tri[dead].adj[corner_of(tri[dead], B)]);
        }
        const Seam& s = seams[seam_count];
        for (int out : {s.out_a, s.out_b}) {
            if (out != 0 && (out == t || out == t2)) return 0;  // A of valence two
        }
        ++seam_count;
    }
    struct Moved {
        int triangle, corner, normal_record;
        double normal[3], quality, deviation;
    };
    std::vector<Moved> moved;
    // B's corner normal on each side of the line: the arc that leaves t across its side at A
    // lies on t's side of B.
    const int normal_t = tri[t].corner_normal[b];
    const int normal_t2 = t2 != 0 ? tri[t2].corner_normal[corner_of(tri[t2], B)] : normal_t;
    const bool forward_from_t = count >= 2 && ball.triangle[2] == tri[t].adj[corner_of(tri[t], B)];
    double pa[3];
    internal::point_of(v[A], pa);
    for (int k : others) {
        const int tk = ball.triangle[k], l = ball.vertex_index[k];
        const WorkTriangle& T = tri[tk];
        double p[3][3];
        for (int m = 0; m < 3; ++m) internal::point_of(v[m == l ? B : T.v[m]], p[m]);
        Moved mv{tk, l, normal_t, {0, 0, 0}, 0.0, 0.0};
        if (!triangle_normal_quality(p[0], p[1], p[2], &mv.quality, mv.normal)) return 0;
        const bool on_t_side = pos2 == 0 || (forward_from_t ? k < pos2 : k > pos2);
        mv.normal_record = on_t_side ? normal_t : normal_t2;
        double d[3];
        internal::sub(pa, p[l], d);
        mv.deviation = std::fabs(internal::dot(d, mv.normal));
        moved.push_back(mv);
    }
    // 3. The changes: nothing below can fail except the insertion of a new edge, for which
    // the removals of A's edges have just freed records.
    const auto stamp = mesh->stamp;
    const bool heap = triangle_heap.entries != nullptr && triangle_heap.size > 0;
    for (int z : ring) {
        v[z].mark = static_cast<std::int16_t>(stamp);
        edge_hash_remove(A, z);
    }
    for (int z : ring) {
        if (z == B || z == x1 || z == x2) continue;
        if (!edge_hash_insert(B, z)) return fail("coledg", 1015, B, z);
    }
    for (const Moved& mv : moved) {
        WorkTriangle& T = tri[mv.triangle];
        T.v[mv.corner] = B;
        T.corner_normal[mv.corner] = mv.normal_record;
        for (int m = 0; m < 3; ++m) T.normal[m] = mv.normal[m];
        T.quality = mv.quality;
        T.deviation += mv.deviation;
        T.mark = static_cast<std::uint8_t>(stamp);
        if (heap) heap_replace(tri, mv.triangle);
        work_list_push(mesh, mv.triangle);
    }
    for (int s = 0; s < seam_count; ++s) {
        close_seam(mesh, seams[s]);
        tri[seams[s].dead].v[0] = 0;
    }
    v[A].flags = VERTEX_DELETED;
    v[A].mark = static_cast<std::int16_t>(stamp);
    v[B].mark = static_cast<std::int16_t>(stamp);
    return 1;
}

int remove_valence3(WorkMesh* mesh, int t, int p, const VertexBall* ball, double bound) {
    WorkTriangle* tri = mesh->triangles;
    WorkVertex* v = mesh->vertices;
    if (ball->count != 3 || !ball->closed) return 0;
    const int P = tri[t].v[p], Q = tri[t].v[next3(p)], R = tri[t].v[prev3(p)];
    int t2 = 0, t3 = 0;
    for (int k = 1; k <= 3; ++k) {
        const int u = ball->triangle[k];
        if (u == t) continue;
        (t2 == 0 ? t2 : t3) = u;
    }
    if (t2 == 0 || t3 == 0) return 0;
    int S = 0;
    for (int z : tri[t2].v) {
        if (z != P && z != Q && z != R) S = z;
    }
    if (S == 0) return 0;
    // 1, 2. The new triangle (S, Q, R) in t's orientation.
    double ps[3], pq[3], pr[3], pp[3], n[3], q = 0.0;
    internal::point_of(v[S], ps);
    internal::point_of(v[Q], pq);
    internal::point_of(v[R], pr);
    internal::point_of(v[P], pp);
    if (!triangle_normal_quality(ps, pq, pr, &q, n)) return 0;
    const double worst = std::min({tri[t].quality, tri[t2].quality, tri[t3].quality});
    if (q < worst * engine_constants.split_ratio) return 0;
    double d[3];
    internal::sub(pq, pp, d);
    const double dist = std::fabs(internal::dot(d, n));
    if (dist + tri[t].deviation > bound) return 0;
    // 3. Checks: P's edges in the hash, the outer sides of t2 and t3 named back.
    for (int z : {Q, R, S}) {
        if (!edge_hash_find(P, z)) return fail(nullptr, 1013, P, t);
    }
    struct Outer {
        int from, from_side;  ///< the deleted triangle's outer side
        int out, out_side;    ///< its neighbour
        int back, back_side;  ///< the side that names it
        int keep_side;        ///< the side of t that takes it over
    } outer[2];
    int m = 0;
    for (int u : {t2, t3}) {
        const WorkTriangle& U = tri[u];
        const int pu = corner_of(U, P);
        Outer& o = outer[m++];
        o.from = u;
        o.from_side = pu;
        o.out = U.adj[pu];
        o.out_side = U.adj_edge[pu];
        o.back = o.back_side = 0;
        // Side next3(p) of the new t joins R and S; side prev3(p) joins S and Q.
        o.keep_side = corner_of(U, R) >= 0 ? next3(p) : prev3(p);
        if (o.out != 0 &&
            !internal::back_reference(mesh, o.out, o.out_side, u, pu, &o.back, &o.back_side)) {
            return fail(nullptr, 1014, u, o.out);
        }
    }
    // 4. The changes.
    const auto stamp = mesh->stamp;
    v[P].flags = VERTEX_DELETED;
    for (int z : {Q, R, S}) {
        v[z].mark = static_cast<std::int16_t>(stamp);
        edge_hash_remove(P, z);
    }
    WorkTriangle& T = tri[t];
    T.v[p] = S;
    T.corner_normal[p] = tri[t2].corner_normal[corner_of(tri[t2], S)];
    for (const Outer& o : outer) {
        const WorkTriangle& U = tri[o.from];
        internal::link(mesh, t, o.keep_side, o.out, o.out_side);
        T.edge_flags[o.keep_side] = U.edge_flags[o.from_side];
        T.edge_tag[o.keep_side] = U.edge_tag[o.from_side];
        if (o.back != 0) internal::link(mesh, o.back, o.back_side, t, o.keep_side);
    }
    tri[t2].v[0] = 0;
    tri[t3].v[0] = 0;
    T.deviation += dist;
    T.quality = q;
    for (int k = 0; k < 3; ++k) T.normal[k] = n[k];
    T.mark = static_cast<std::uint8_t>(stamp);
    if (triangle_heap.entries != nullptr && triangle_heap.size > 0) heap_replace(tri, t);
    return 1;
}

}  // namespace polish
