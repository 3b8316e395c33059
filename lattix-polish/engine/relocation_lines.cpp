// Relocation of vertices along feature lines (opticu) and the parabola through a vertex and
// its two line neighbours.
#include <algorithm>
#include <cmath>

#include "engine/EdgeHash.h"
#include "engine/EngineOptions.h"
#include "engine/Relocation.h"
#include "engine/TriangleKernels.h"
#include "engine/internal/RoutineName.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {
namespace {

using internal::cross;
using internal::dot;
using internal::norm;
using internal::point_of;
using internal::sub;

// Triangles round P on both sides of a line edge; the arrays hold BALL_MAX entries, so a
// ball of more than BALL_MAX - 1 triangles is given up.
struct LineBall {
    int triangle[BALL_MAX + 1];
    int corner[BALL_MAX + 1];  // P's local index there
    int count = 0;
    int first_side = 0;  // triangles 1..first_side lie on the side of the visited triangle
};

int corner_of(const WorkTriangle& t, int v) {
    for (int k = 0; k < 3; ++k)
        if (t.v[k] == v) return k;
    return -1;
}

// Appends the triangles round vertex pv reached from t across side s, one by one across
// unflagged sides, until a flagged side or the boundary. *stop_t and *stop_side name the
// side where the walk stopped. False when the walk comes back to t (a closed fan), meets an
// inconsistent neighbour, or overflows the ball.
bool walk_fan(const WorkMesh* mesh, int pv, int t, int s, LineBall& ball, int* stop_t,
              int* stop_side) {
    const WorkTriangle* tri = mesh->triangles;
    int current = t, side = s;
    for (;;) {
        const WorkTriangle& T = tri[current];
        const int next = T.adj[side];
        if (T.edge_flags[side] != 0 || next == 0) {
            *stop_t = current;
            *stop_side = side;
            return true;
        }
        if (next == t) return false;
        const int k = corner_of(tri[next], pv);
        if (k < 0 || ball.count >= BALL_MAX - 1) return false;
        ball.triangle[++ball.count] = next;
        ball.corner[ball.count] = k;
        const int j = T.adj_edge[side];
        side = (k + 1) % 3 == j ? (k + 2) % 3 : (k + 1) % 3;
        current = next;
    }
}

// The vertex of side s of triangle t that is not pv.
int other_end(const WorkTriangle& t, int s, int pv) {
    const int a = t.v[(s + 1) % 3];
    return a != pv ? a : t.v[(s + 2) % 3];
}

// Whether every ball triangle, with P at x, is valid, of quality at least qmin and keeps its
// normal within its corners' cones and the ridge angle of its old normal. Leaves the new
// normals and qualities.
bool line_trial_passes(const WorkMesh* mesh, const LineBall& ball, const double x[3], double qmin,
                       double normal[][3], double quality[]) {
    const double cap = engine_options.geom_approx_cos;
    for (int k = 1; k <= ball.count; ++k) {
        const WorkTriangle& T = mesh->triangles[ball.triangle[k]];
        double p[3][3];
        for (int c = 0; c < 3; ++c) point_of(mesh->vertices[T.v[c]], p[c]);
        const int l = ball.corner[k];
        for (int c = 0; c < 3; ++c) p[l][c] = x[c];
        if (!triangle_normal_quality(p[0], p[1], p[2], &quality[k], normal[k])) return false;
        if (quality[k] < qmin) return false;
        for (int c : {(l + 1) % 3, (l + 2) % 3}) {
            const int r = T.corner_normal[c];
            if (r <= 0 || r > mesh->normal_count) continue;
            const WorkNormal& N = mesh->normals[r];
            if (dot(normal[k], N.n) < std::min(N.cone, cap) - 1e-6) return false;
        }
        if (dot(normal[k], T.normal) < engine_options.cos_ridge_angle) return false;
    }
    return true;
}

// Tries to slide P = corner e + 1 of t along the line side e. The squared move when P
// moved, -1 when it stays.
double slide_on_line(WorkMesh* mesh, int t, int e, std::uint8_t revisit) {
    WorkTriangle* tri = mesh->triangles;
    const int pi = (e + 1) % 3, pv = tri[t].v[pi], qv = tri[t].v[(e + 2) % 3];

    // 1. The ball: the fan of t up to P's other line edge, then the fan across the line.
    static LineBall ball;  // large; the engine runs on one thread
    ball.count = 1;
    ball.triangle[1] = t;
    ball.corner[1] = pi;
    int stop_t = 0, stop_side = 0;
    if (!walk_fan(mesh, pv, t, (pi + 1) % 3, ball, &stop_t, &stop_side) || ball.count < 2) {
        return -1.0;
    }
    ball.first_side = ball.count;
    const int rv = other_end(tri[stop_t], stop_side, pv);
    double qmin = tri[t].quality;
    if (const int t2 = tri[t].adj[e]; t2 != 0) {
        const int k2 = corner_of(tri[t2], pv);
        if (k2 < 0 || ball.count >= BALL_MAX - 1) return -1.0;
        ball.triangle[++ball.count] = t2;
        ball.corner[ball.count] = k2;
        const int j = tri[t].adj_edge[e];
        const int s2 = (k2 + 1) % 3 == j ? (k2 + 2) % 3 : (k2 + 1) % 3;
        int st = 0, ss = 0;
        if (!walk_fan(mesh, pv, t2, s2, ball, &st, &ss)) return -1.0;
        for (int k = ball.first_side + 1; k <= ball.count; ++k) {
            qmin = std::min(qmin, tri[ball.triangle[k]].quality);
        }
    }
    qmin *= 1.01;

    // 2. The parabola through Q, P and R, and the step towards the middle of Q and R.
    double p[3], q[3], r[3], tangent[3], in_plane[3], coef[2], d[3];
    point_of(mesh->vertices[pv], p);
    point_of(mesh->vertices[qv], q);
    point_of(mesh->vertices[rv], r);
    const bool curved = line_parabola(p, q, r, tangent, in_plane, coef) == 1;
    for (int c = 0; c < 3; ++c) d[c] = 0.5 * (q[c] + r[c]) - p[c];
    if (dot(d, d) <= 0.0) return -1.0;

    // 3. Steps 0.3, then 0.21: a smaller one is not worth a move.
    static double normal[BALL_MAX + 1][3], quality[BALL_MAX + 1];
    for (double alpha = 0.3; alpha >= 0.15; alpha *= 0.7) {
        double x[3];
        if (curved) {
            double step[3];
            for (int c = 0; c < 3; ++c) step[c] = alpha * d[c];
            const double s = dot(tangent, step), h = coef[0] * s * s + coef[1] * s;
            for (int c = 0; c < 3; ++c) x[c] = p[c] + s * tangent[c] + h * in_plane[c];
        } else {
            for (int c = 0; c < 3; ++c) x[c] = p[c] + alpha * d[c];
        }
        if (internal::distance2(p, x) <= 0.0) continue;
        if (!line_trial_passes(mesh, ball, x, qmin, normal, quality)) continue;

        // 4. The move.
        WorkVertex& P = mesh->vertices[pv];
        P.x = x[0], P.y = x[1], P.z = x[2];
        ++P.mark;
        for (int k = 1; k <= ball.count; ++k) {
            WorkTriangle& T = tri[ball.triangle[k]];
            for (int c = 0; c < 3; ++c) T.normal[c] = normal[k][c];
            T.quality = quality[k];
            T.mark = revisit;
        }
        return internal::distance2(p, x);
    }
    return -1.0;
}

}  // namespace

int line_parabola(const double o[3], const double p[3], const double q[3], double t[3], double w[3],
                  double coef[2]) {
    for (int c = 0; c < 3; ++c) t[c] = w[c] = 0.0;
    coef[0] = coef[1] = 0.0;
    double pq[3], po[3], qo[3], n[3];
    sub(q, p, pq);
    const double length = norm(pq);
    if (length <= 0.0) return 0;
    for (int c = 0; c < 3; ++c) t[c] = pq[c] / length;
    sub(p, o, po);
    sub(q, o, qo);
    cross(po, qo, n);
    const double nl = norm(n);
    // Relative bounds: the fit must not depend on the model's unit.
    if (nl <= 1e-12 * norm(po) * norm(qo)) return 2;
    for (int c = 0; c < 3; ++c) n[c] /= nl;
    double in_plane[3];
    cross(n, t, in_plane);
    const double a = dot(t, qo), b = dot(t, po), yq = dot(in_plane, qo), yp = dot(in_plane, po);
    const double den = (b - a) * a * b;
    if (std::fabs(den) < 1e-12 * length * length * length) return 2;
    for (int c = 0; c < 3; ++c) w[c] = in_plane[c];
    coef[0] = (a * yp - b * yq) / den;
    coef[1] = -(a * a * yp - b * b * yq) / den;
    return 1;
}

int opticu(WorkMesh* mesh) {
    internal::RoutineName routine("opticu");
    const std::uint32_t S = ++mesh->stamp;
    const auto revisit = static_cast<std::uint8_t>(S), handled = static_cast<std::uint8_t>(S + 1);
    WorkTriangle* tri = mesh->triangles;
    // The 8-bit stamps wrap: every triangle starts the call unvisited.
    for (int t = 1; t <= mesh->triangle_count; ++t) tri[t].mark = revisit;
    const double threshold = engine_options.tolerance * 1e-6;
    int moves_total = 0;
    double residual_total = 0.0, r1 = 0.0;
    for (int sweep = 0; sweep < 5; ++sweep) {
        int moves = 0, candidates = 0;
        double residual = 0.0;
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            if ((mesh->option_bits & OPT_POINT_SMOOTHING) == 0) break;
            if (tri[t].v[0] <= 0 || tri[t].mark == handled) continue;
            tri[t].mark = handled;
            for (int e = 0; e < 3; ++e) {
                const std::uint8_t flags = tri[t].edge_flags[e];
                if (flags == 0 || (flags & FLAG_REQUIRED)) continue;
                const WorkVertex& P = mesh->vertices[tri[t].v[(e + 1) % 3]];
                if (P.flags & (VERTEX_CORNER | FLAG_REQUIRED)) continue;
                ++candidates;
                const double moved2 = slide_on_line(mesh, t, e, revisit);
                if (moved2 < 0.0) continue;
                if (moved2 > threshold) residual += moved2;
                ++moves;
                break;
            }
        }
        moves_total += moves;
        residual_total += residual;
        if (sweep == 1) {
            r1 = residual;
        } else if (0.01 * r1 > residual || 0.01 * candidates > moves) {
            break;
        }
        if (moves == 0) break;
    }
    if (moves_total >= 1 && engine_options.verbosity < -4) {
        message_args.ints[0] = moves_total;
        message_args.reals[0] = residual_total;
        primsg(4008, 0);
    }
    return moves_total;
}

}  // namespace polish
