// Vertex tangents along ridge, reference and required lines.
#include <cmath>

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

// The next special side at vertex p when turning round p from triangle t across side `side`
// (a side of t at p) and on across sides that are not special. Its far end and flags, or
// false when the turn comes back to t or leaves the surface first.
bool next_special_side(const WorkMesh* mesh, int p, int t, int side, int* far_end,
                       std::uint8_t* bits) {
    int cur = t;
    for (int steps = 0; steps <= BALL_MAX; ++steps) {
        const WorkTriangle& T = mesh->triangles[cur];
        if (T.edge_flags[side] != 0) {
            const int a = T.v[next3(side)], b = T.v[prev3(side)];
            *far_end = a == p ? b : a;
            *bits = T.edge_flags[side];
            return true;
        }
        const int next = T.adj[side];
        if (next == 0 || next == t) return false;
        // In the neighbour, the other side at p.
        const WorkTriangle& U = mesh->triangles[next];
        const int e = T.adj_edge[side];
        const int other_end = U.v[next3(e)] == p ? next3(e) : prev3(e);
        side = other_end == next3(e) ? prev3(e) : next3(e);
        cur = next;
    }
    return false;
}

// Appends a tangent record for vertex p; its number, or 0 when the array cannot grow.
int new_tangent(WorkMesh* mesh, int p) {
    if (mesh->tangent_count > mesh->tangent_capacity - 3 && zaldy3(mesh, 2) == 0) return 0;
    const int k = ++mesh->tangent_count;
    mesh->vertices[p].tangent = k;
    return k;
}

// The tangent at end p (of side i of t, the other end q) of the line that continues at p
// to far end r: e points along the line away from p's side, back = -e on the other side.
struct EndTangent {
    WorkMesh* mesh;
    int t, i, correct;
    int* modified;

    // Returns 0 when the tangent array cannot grow, else 1.
    int at(int p, int q, int start_side, int corner, const double e[3], double sign) {
        const WorkTriangle& T = mesh->triangles[t];
        int r = 0;
        std::uint8_t bits = 0;
        if (!next_special_side(mesh, p, t, start_side, &r, &bits)) return 1;
        const std::uint8_t own = T.edge_flags[i];
        if ((bits & FLAG_RIDGE) && (own & FLAG_REFERENCE) && !(own & FLAG_RIDGE)) return 1;
        if (r == p) return 1;
        const int k = new_tangent(mesh, p);
        if (k == 0) return 0;
        double* tg = mesh->tangents[k].t;
        const WorkVertex& P = mesh->vertices[p];
        if (r == q) {
            // The line ends at p: the side's direction in the tangent plane.
            const double* n = mesh->normals[T.corner_normal[corner]].n;
            const double en = dot(e, n);
            for (int c = 0; c < 3; ++c) tg[c] = e[c] - en * n[c];
        } else {
            double d[3];
            internal::edge_vector(P, mesh->vertices[r], d);
            internal::normalise(d);
            for (int c = 0; c < 3; ++c) tg[c] = sign * e[c] - d[c];
        }
        if (internal::normalise(tg) == 0.0) return 1;
        // A tangent pointing out of the triangle is turned onto its side to the third vertex.
        double ext[3];
        internal::cross(e, tg, ext);
        if (correct == 1 && dot(ext, T.normal) > 0.0) {
            double g[3];
            internal::edge_vector(P, mesh->vertices[T.v[i]], g);
            internal::normalise(g);
            const bool turn = sign > 0 ? dot(g, e) > dot(tg, e) : dot(tg, e) > dot(g, e);
            if (turn) {
                for (int c = 0; c < 3; ++c) tg[c] = g[c];
                ++*modified;
            }
        }
        return 1;
    }
};

}  // namespace

int tgepoi(WorkMesh* mesh, int, int correct) {
    routine_stack_push("tgepoi");
    // 1.
    for (int p = 1; p <= mesh->vertex_count; ++p) mesh->vertices[p].tangent = 0;
    int modified = 0;
    // 2.
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        for (int i = 0; i < 3; ++i) {
            const WorkTriangle& T = mesh->triangles[t];
            if (T.v[0] <= 0 || T.edge_flags[i] == 0) continue;
            const int a = T.v[next3(i)], b = T.v[prev3(i)];
            const WorkVertex& A = mesh->vertices[a];
            const WorkVertex& B = mesh->vertices[b];
            if ((A.flags & VERTEX_CORNER) && (B.flags & VERTEX_CORNER)) continue;
            double e[3];
            internal::edge_vector(A, B, e);
            if (internal::normalise(e) == 0.0) continue;
            EndTangent end{mesh, t, i, correct, &modified};
            int ok = 1;
            if (A.tangent == 0) ok = end.at(a, b, prev3(i), next3(i), e, 1.0);
            if (ok && mesh->vertices[b].tangent == 0)
                ok = end.at(b, a, next3(i), prev3(i), e, -1.0);
            if (!ok) {
                routine_stack_pop();
                return 0;
            }
        }
    }
    // 3.
    if (modified > 0 && engine_options.verbosity < 0) {
        message_args.ints[0] = modified;
        prierr(KIND_WARNING, 4016, -1);
    }
    routine_stack_pop();
    return 1;
}

}  // namespace polish
