// Ridge detection and the classification of vertices into corners, required and regular.
#include "engine/EdgeHash.h"
#include "engine/EngineOptions.h"
#include "engine/SurfaceIdentification.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {
namespace {

using internal::dot;
using internal::next3;
using internal::prev3;

constexpr std::int16_t MARK_UNSET = -1;
constexpr std::uint8_t LINE_BITS = FLAG_REFERENCE | FLAG_RIDGE | FLAG_NON_MANIFOLD;
constexpr std::uint8_t COPIED_BITS = LINE_BITS | FLAG_REQUIRED;

// Side i of a triangle cut from an input quadrangle along its diagonal.
bool is_quad_diagonal(const WorkTriangle& t, int i) {
    switch (t.state) {
        case 1:
        case 4:
            return i == 1;
        case 2:
            return i == 0;
        case 3:
            return i == 2;
        default:
            return false;
    }
}

// Number of triangles on side i of t: t and every other one along the adj cycle.
int triangles_on_side(const WorkMesh* mesh, int t, int i) {
    int m = 1, cur = t, side = i;
    while (m <= BALL_MAX) {
        const WorkTriangle& T = mesh->triangles[cur];
        const int next = T.adj[side];
        if (next == 0 || next == t) break;
        side = T.adj_edge[side];
        cur = next;
        ++m;
    }
    return m;
}

// 3.1 Ridge by dihedral angle on side i of t.
void test_ridge(WorkMesh* mesh, int t, int i, int mode) {
    WorkTriangle& T = mesh->triangles[t];
    if (T.edge_flags[i] & FLAG_RIDGE) return;
    if (is_quad_diagonal(T, i)) return;
    if (mode == SIDENT_REFERENCE_EDGES && !(T.edge_flags[i] & FLAG_REFERENCE)) return;
    const int n = T.adj[i];
    if (n == 0) return;
    const double d = dot(T.normal, mesh->triangles[n].normal);
    if (engine_options.cos_max_ridge_angle <= d && d < engine_options.cos_ridge_angle) {
        T.edge_flags[i] |= FLAG_RIDGE;
        mesh->triangles[n].edge_flags[T.adj_edge[i]] |= FLAG_RIDGE;
    }
}

// 3.2 What a special side tells its two end vertices.
void note_special_side(WorkMesh* mesh, int t, int i) {
    const WorkTriangle& T = mesh->triangles[t];
    const std::uint8_t bits = T.edge_flags[i];
    WorkVertex& a = mesh->vertices[T.v[next3(i)]];
    WorkVertex& b = mesh->vertices[T.v[prev3(i)]];
    a.flags |= bits & COPIED_BITS;
    b.flags |= bits & COPIED_BITS;
    // In the start triangle the special side runs from the vertex to its next vertex.
    if (a.ball_triangle == 0) a.ball_triangle = t;
    if (T.adj[i] != 0 && b.ball_triangle == 0) b.ball_triangle = T.adj[i];
    const int m = triangles_on_side(mesh, t, i);
    for (WorkVertex* p : {&a, &b}) {
        if (p->mark == MARK_UNSET) {
            p->mark = static_cast<std::int16_t>(m);
            p->written = static_cast<std::uint8_t>(m);
        } else if (p->mark != m) {
            p->flags |= VERTEX_CORNER;
        }
    }
}

// Two directions out of P along special sides, each with the far end it leads to.
struct Slots {
    double u[3] = {0, 0, 0}, v[3] = {0, 0, 0};
    int u_end = 0, v_end = 0;

    // Puts the direction of far end q into U (first position) or V, or the other slot when
    // both already hold the same end.
    void store(bool first, int q, const double d[3]) {
        bool to_u = first;
        if (u_end != 0 && v_end != 0 && u_end == v_end) to_u = !to_u;
        double* s = to_u ? u : v;
        for (int k = 0; k < 3; ++k) s[k] = d[k];
        (to_u ? u_end : v_end) = q;
    }
    // The cosine between the two directions; false when one has no length.
    bool cosine(double* c) const {
        const double uu = dot(u, u), vv = dot(v, v);
        if (uu * vv == 0.0) return false;
        *c = dot(u, v) / std::sqrt(uu * vv);
        return true;
    }
};

// Visits the two sides at P of every ball triangle, first position (P to its next vertex)
// before second; visit(first, far end, side flags) returns false to stop.
template <class Visit>
void for_each_side_at(const WorkMesh* mesh, const VertexBall& ball, Visit visit) {
    for (int k = 1; k <= ball.count; ++k) {
        const WorkTriangle& T = mesh->triangles[ball.triangle[k]];
        const int j = ball.vertex_index[k];
        if (!visit(true, T.v[next3(j)], T.edge_flags[prev3(j)])) return;
        if (!visit(false, T.v[prev3(j)], T.edge_flags[next3(j)])) return;
    }
}

// 5.3-5.5 How the ridge and reference lines pass through the regular vertex p.
void classify_by_lines(WorkMesh* mesh, int p, int mode) {
    WorkVertex& P = mesh->vertices[p];
    const int t = P.ball_triangle;
    if (t <= 0 || mesh->triangles[t].v[0] <= 0) return;
    int j = 0;
    while (j < 3 && mesh->triangles[t].v[j] != p) ++j;
    if (j == 3) return;
    VertexBall ball;
    if (collect_vertex_ball(mesh, t, j, &ball) <= 0) return;
    const double cos_ridge = engine_options.cos_ridge_angle;
    auto direction = [&](int q, double d[3]) { internal::edge_vector(P, mesh->vertices[q], d); };

    Slots slots;
    int ridges = 0;
    for_each_side_at(mesh, ball, [&](bool first, int q, std::uint8_t bits) {
        if (!(bits & (FLAG_RIDGE | FLAG_NON_MANIFOLD))) return true;
        double d[3];
        direction(q, d);
        slots.store(first, q, d);
        return ++ridges < 3;
    });
    double c = 0.0;
    if (ridges == 1 || ridges == 3) P.flags |= VERTEX_CORNER;
    // The ridge line turns at P by more than the ridge angle.
    if (ridges >= 2 && mode != SIDENT_TOPOLOGY_ONLY && slots.cosine(&c) && c > -cos_ridge) {
        P.flags |= VERTEX_CORNER;
    }

    int lines = 0;
    for_each_side_at(mesh, ball, [&](bool first, int q, std::uint8_t bits) {
        if (!(bits & FLAG_REFERENCE)) return true;
        if (lines < 2) {
            double d[3];
            direction(q, d);
            for (int k = 0; k < 3; ++k) (first ? slots.u : slots.v)[k] = d[k];
        }
        return ++lines < 3;
    });
    if (lines == 1) P.flags |= FLAG_REQUIRED;
    if (lines >= 2 && mode != SIDENT_TOPOLOGY_ONLY && slots.cosine(&c) && -cos_ridge < c &&
        c < 1.0) {
        P.flags |= VERTEX_CORNER;
    }
}

}  // namespace

int sident(WorkMesh* mesh, int mode) {
    routine_stack_push("sident");
    ++mesh->stamp;
    // 1.
    if (engine_options.verbosity < -4 && mode == SIDENT_ALL_EDGES) primsg(1012, 0);
    // 2. Scratch: start triangle, multiplicity count and first multiplicity.
    for (int p = 1; p <= mesh->vertex_count; ++p) {
        WorkVertex& P = mesh->vertices[p];
        P.ball_triangle = 0;
        P.mark = MARK_UNSET;
        P.written = 1;
    }
    // 3. Ridges, and the special sides at every vertex.
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        if (mesh->triangles[t].v[0] <= 0) continue;
        for (int i = 0; i < 3; ++i) {
            if (mode != SIDENT_TOPOLOGY_ONLY) test_ridge(mesh, t, i, mode);
            if (mesh->triangles[t].edge_flags[i] != 0) note_special_side(mesh, t, i);
        }
    }
    // 4. Each line side seen from each of its triangles lowers the count: two sides of the
    // same multiplicity m leave -m, a single side 0.
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        const WorkTriangle& T = mesh->triangles[t];
        if (T.v[0] <= 0) continue;
        for (int i = 0; i < 3; ++i) {
            if (!(T.edge_flags[i] & LINE_BITS)) continue;
            --mesh->vertices[T.v[next3(i)]].mark;
            --mesh->vertices[T.v[prev3(i)]].mark;
        }
    }
    // 5. Classification.
    for (int p = 1; p <= mesh->vertex_count; ++p) {
        WorkVertex& P = mesh->vertices[p];
        if (!(P.flags & VERTEX_DELETED)) {
            if (P.mark == 0) {
                P.flags |= FLAG_REQUIRED;
            } else if (P.mark != -static_cast<int>(P.written)) {
                P.flags |= VERTEX_CORNER;
            }
            if (!(P.flags & VERTEX_CORNER)) classify_by_lines(mesh, p, mode);
        }
        P.mark = 0;
        P.written = 0;
    }
    routine_stack_pop();
    return 1;
}

}  // namespace polish
