// Carrying out an edge collapse: the ball of x is re-hung on q, the two triangles on (x, q)
// disappear and their outer neighbours are glued to the surviving ones. Every check comes
// before the first change, so errors 1014 and 1015 leave the mesh as it was.
#include <algorithm>

#include "engine/EdgeCollapse.h"
#include "engine/EngineOptions.h"
#include "engine/TriangleHeap.h"
#include "engine/TriangleKernels.h"
#include "engine/internal/RoutineName.h"
#include "engine/internal/Topology.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {
namespace {

using internal::next3;
using internal::prev3;

int fail(int number, int first, int second) {
    message_args.ints[0] = first;
    message_args.ints[1] = second;
    prierr(KIND_ERROR, number, -1);
    return 0;
}

bool in_range(int a, int b) {
    return edge_hash.records != nullptr && std::int64_t{a} + b < edge_hash.hash_capacity;
}

// One deleted triangle's outer side and the surviving side that takes it over.
struct Glue {
    int dead, dead_side;  ///< the deleted triangle and its side opposite x
    int keep, keep_side;  ///< the surviving side that takes the outer neighbour
    int back, back_side;  ///< the outer side that names the deleted one (back 0: boundary)
};

bool prepare_glue(const WorkMesh* mesh, Glue* g) {
    const WorkTriangle& D = mesh->triangles[g->dead];
    g->back = 0;
    g->back_side = 0;
    if (D.adj[g->dead_side] == 0) return true;
    return internal::back_reference(mesh, D.adj[g->dead_side], D.adj_edge[g->dead_side], g->dead,
                                    g->dead_side, &g->back, &g->back_side);
}

// The surviving side takes the deleted triangle's outer neighbour, with the OR of both
// sides' flags and the larger tag, and the outer side names it back.
void glue(WorkMesh* mesh, const Glue& g) {
    WorkTriangle* tri = mesh->triangles;
    const WorkTriangle& D = tri[g.dead];
    WorkTriangle& K = tri[g.keep];
    const std::uint8_t flags = K.edge_flags[g.keep_side] | D.edge_flags[g.dead_side];
    const std::int32_t tag = std::max(K.edge_tag[g.keep_side], D.edge_tag[g.dead_side]);
    internal::link(mesh, g.keep, g.keep_side, D.adj[g.dead_side], D.adj_edge[g.dead_side]);
    K.edge_flags[g.keep_side] = flags;
    K.edge_tag[g.keep_side] = tag;
    K.mark = static_cast<std::uint8_t>(mesh->stamp);
    if (g.back != 0) {
        internal::link(mesh, g.back, g.back_side, g.keep, g.keep_side);
        tri[g.back].edge_flags[g.back_side] = flags;
        tri[g.back].edge_tag[g.back_side] = tag;
    }
}

// How much of the workspace a collapse writes back.
enum class Update { Full, QualityOnly };

// The collapse of x = t.v[l] onto q = t.v[l+2] over a closed ball (count >= 3); error 1014
// or 1015 before any change.
int apply_collapse(WorkMesh* mesh, const VertexBall* ball, const CollapseWorkspace* ws,
                   Update update) {
    WorkTriangle* tri = mesh->triangles;
    const int count = ball->count;
    const int t = ball->triangle[1], l = ball->vertex_index[1];
    const int x = tri[t].v[l], q = tri[t].v[prev3(l)];
    if (count < 3) return fail(1014, t, ball->triangle[2]);
    // 1. Checks: every edge of x in the hash, every new edge inside it, both glues possible.
    const int last = ball->triangle[count], last_l = ball->vertex_index[count];
    const int last_e2 = tri[last].v[prev3(last_l)];
    if (!edge_hash_find(x, q) || (last_e2 != 0 && !edge_hash_find(x, last_e2))) {
        return fail(1015, x, q);
    }
    for (int k = 3; k <= count; ++k) {
        const WorkTriangle& T = tri[ball->triangle[k]];
        const int e1 = T.v[next3(ball->vertex_index[k])];
        if (!edge_hash_find(x, e1) || (k > 3 && !in_range(q, e1))) return fail(1015, x, e1);
    }
    const int t2 = ball->triangle[2], l2 = ball->vertex_index[2];
    Glue across_t{t, l, last, next3(last_l), 0, 0};
    Glue across_t2{t2, l2, ball->triangle[3], prev3(ball->vertex_index[3]), 0, 0};
    if (!prepare_glue(mesh, &across_t)) return fail(1014, t, tri[t].adj[l]);
    if (!prepare_glue(mesh, &across_t2)) return fail(1014, t2, tri[t2].adj[l2]);
    // 2. The deleted vertex and triangle; the surviving triangles take q.
    const auto stamp = mesh->stamp;
    const std::int32_t normal_q = tri[t].corner_normal[prev3(l)];
    tri[t].v[0] = 0;
    mesh->vertices[x].flags = VERTEX_DELETED;
    mesh->vertices[x].mark = static_cast<std::int16_t>(stamp);
    mesh->vertices[q].mark = static_cast<std::int16_t>(stamp);
    const bool heap = triangle_heap.entries != nullptr && triangle_heap.size > 0;
    for (int k = 3; k <= count; ++k) {
        const int tk = ball->triangle[k], lk = ball->vertex_index[k];
        WorkTriangle& T = tri[tk];
        const int e1 = T.v[next3(lk)];
        mesh->vertices[e1].mark = static_cast<std::int16_t>(stamp);
        mesh->vertices[T.v[prev3(lk)]].mark = static_cast<std::int16_t>(stamp);
        edge_hash_remove(x, e1);
        T.v[lk] = q;
        T.corner_normal[lk] = normal_q;
        T.quality = ws->quality[k];
        if (update == Update::Full) {
            for (int c = 0; c < 3; ++c) T.normal[c] = ws->normal[k][c];
            T.deviation += ws->deviation[k];
        }
        T.mark = static_cast<std::uint8_t>(stamp);
        if (update == Update::Full) {
            if (heap) heap_replace(tri, tk);
            work_list_push(mesh, tk);
        }
    }
    // 3. The last edges of x go; then the new edges of q come (the freed records serve them).
    if (last_e2 != 0) edge_hash_remove(x, last_e2);
    edge_hash_remove(x, q);
    for (int k = 4; k <= count; ++k) {
        const WorkTriangle& T = tri[ball->triangle[k]];
        if (!edge_hash_insert(q, T.v[next3(ball->vertex_index[k])])) return fail(1015, x, q);
    }
    // 4, 5. The two deleted triangles' outer neighbours meet the surviving ones.
    glue(mesh, across_t);
    tri[t2].v[0] = 0;
    glue(mesh, across_t2);
    return 1;
}

// The number of triangles round t.v[k] (-1 past the ball limit).
int ball_count(const WorkMesh* mesh, int t, int k) {
    VertexBall ball;
    return collect_vertex_ball(mesh, t, k, &ball);
}

}  // namespace

int work_list_push(WorkMesh* mesh, int t) {
    WorkTriangle* tri = mesh->triangles;
    if (tri[t].state != 0 || mesh->work_list_size >= mesh->vertex_capacity) return 0;
    if (triangle_heap.entries != nullptr && triangle_heap.size > 0) return 0;
    tri[++mesh->work_list_size].list_entry = t;
    tri[t].state = 1;
    return 1;
}

int collapse_vertex(WorkMesh* mesh, const VertexBall* ball, const CollapseWorkspace* ws) {
    const internal::RoutineName routine("collapse_vertex");
    return apply_collapse(mesh, ball, ws, Update::Full);
}

int collapse_degenerate(WorkMesh* mesh, int t, int i) {
    const internal::RoutineName routine("collapse_degenerate");
    WorkTriangle* tri = mesh->triangles;
    const WorkVertex* v = mesh->vertices;
    const int ic = prev3(i), ib = next3(i);
    const int a = tri[t].v[i], b = tri[t].v[ib], c = tri[t].v[ic];
    // 1. Vertex and line rules.
    if ((v[c].flags & (VERTEX_CORNER | FLAG_REQUIRED)) || v[c].flags > v[b].flags) return 0;
    if (tri[t].edge_flags[ic] == 0 && v[b].flags != 0) return 0;
    if ((tri[t].edge_flags[i] & FLAG_REFERENCE) && !ridge_collapse_check(mesh, t, ic, ib)) return 0;
    // 2-4. A closed ball of more than three triangles.
    VertexBall ball;
    const int count = collect_vertex_ball(mesh, t, ic, &ball);
    if (count < 2 || !ball.closed) return 0;
    if (count == 2) {
        message_args.ints[0] = c;
        prierr(KIND_WARNING, 4012, 4);
        return 0;
    }
    if (count == 3) return 0;
    double qmin = tri[t].quality;
    for (int k = 1; k <= count; ++k) qmin = std::min(qmin, tri[ball.triangle[k]].quality);
    const double floor =
        std::max(mesh_stats.min_shape_quality, engine_constants.split_ratio * qmin);
    // 5. Neither a nor the vertex across side i may be left with a ball of three.
    if (v[a].flags == 0 && ball_count(mesh, t, i) == 3) return 0;
    if (const int t2 = tri[t].adj[i]) {
        const int j = tri[t].adj_edge[i];
        if (v[tri[t2].v[j]].flags == 0 && ball_count(mesh, t2, j) == 3) return 0;
    }
    // 6. Every surviving triangle stays good and turns little.
    CollapseWorkspace work;
    CollapseWorkspace* ws = &work;
    int ok = 1;
    for (int k = 3; k <= count && ok; ++k) {
        const WorkTriangle& T = tri[ball.triangle[k]];
        const int l = ball.vertex_index[k];
        const int e1 = T.v[next3(l)], e2 = T.v[prev3(l)];
        if (k > 3 && edge_hash_find(b, e1)) ok = 0;
        double p1[3], p2[3], pb[3], n[3], quality = 0.0;
        internal::point_of(v[e1], p1);
        internal::point_of(v[e2], p2);
        internal::point_of(v[b], pb);
        if (!ok || !triangle_normal_quality(p1, p2, pb, &quality, n) || quality < floor ||
            internal::dot(n, T.normal) < 0.707106) {
            ok = 0;
            break;
        }
        const int nb = T.adj[l];
        if (nb != 0 && (T.edge_flags[l] & FLAG_RIDGE) == 0 &&
            internal::dot(n, tri[nb].normal) < 0.707106) {
            ok = 0;
        }
        ws->quality[k] = quality;
    }
    // 7. Apply: the normals stay as they were.
    return ok ? apply_collapse(mesh, &ball, ws, Update::QualityOnly) : 0;
}

}  // namespace polish
