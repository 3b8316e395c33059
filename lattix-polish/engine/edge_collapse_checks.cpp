// Collapse checks on the closed ball of an interior vertex (metric and Hausdorff-like
// phases) and the straightness test of a line through a collapse. Tests on flags, counts,
// hash membership and squared lengths run first, since they are cheap and reject most
// candidates; normals, qualities and deviation estimates come after. Nothing is allocated.
#include <algorithm>
#include <cmath>

#include "api/PhaseDrivers.h"
#include "engine/EdgeCollapse.h"
#include "engine/EngineOptions.h"
#include "engine/TriangleKernels.h"
#include "engine/internal/CollapseCommon.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {
namespace {

using internal::cross;
using internal::distance2;
using internal::dot;
using internal::next3;
using internal::prev3;
using internal::sub;

constexpr double COS_45 = 0.707106;

// The collapse of x = t.v[i] onto q = t.v[i+2] as the checks see it.
struct Collapse {
    WorkMesh* mesh;
    int t, i;
    int x, q, m;
    double px[3], pq[3];
    const WorkNormal* nq;  ///< q's normal record at t's corner
    const WorkNormal* nm;

    Collapse(WorkMesh* w, int tri, int corner) : mesh(w), t(tri), i(corner) {
        const WorkTriangle& T = w->triangles[t];
        x = T.v[i];
        m = T.v[next3(i)];
        q = T.v[prev3(i)];
        internal::point_of(w->vertices[x], px);
        internal::point_of(w->vertices[q], pq);
        nq = &w->normals[T.corner_normal[prev3(i)]];
        nm = &w->normals[T.corner_normal[next3(i)]];
    }
    const WorkTriangle& tri(int k) const { return mesh->triangles[k]; }
    const double* point(int v, double p[3]) const {
        internal::point_of(mesh->vertices[v], p);
        return p;
    }
};

// One surviving ball position: t_k = (x, e1, e2) with its normal records.
struct Position {
    int tk, l, e1, e2;
    double p1[3], p2[3];
    const WorkNormal* n1;
    const WorkNormal* n2;

    Position(const Collapse& c, const VertexBall* ball, int k)
        : tk(ball->triangle[k]), l(ball->vertex_index[k]) {
        const WorkTriangle& T = c.tri(tk);
        e1 = T.v[next3(l)];
        e2 = T.v[prev3(l)];
        c.point(e1, p1);
        c.point(e2, p2);
        n1 = &c.mesh->normals[T.corner_normal[next3(l)]];
        n2 = &c.mesh->normals[T.corner_normal[prev3(l)]];
    }
};

// Whether any triangle across side s of t (all of them round a non-manifold edge) has y
// opposite that side.
bool opposite_across(const WorkMesh* mesh, int t, int s, int y) {
    int u = mesh->triangles[t].adj[s], e = mesh->triangles[t].adj_edge[s];
    for (int steps = 0; u != 0 && u != t && steps <= mesh->triangle_count; ++steps) {
        const WorkTriangle& U = mesh->triangles[u];
        if (U.v[e] == y) return true;
        if ((U.edge_flags[e] & FLAG_NON_MANIFOLD) == 0) break;
        const int next = U.adj[e];
        e = U.adj_edge[e];
        u = next;
    }
    return false;
}

// Steps shared by the closed-ball checks: the ball, the three-triangle test and the flag
// rules. An inconsistent ball reports 4012 (and makes x a corner when asked).
bool closed_ball_opening(const Collapse& c, VertexBall* ball, bool corner_when_inconsistent) {
    const int count = collect_vertex_ball(c.mesh, c.t, c.i, ball);
    if (count < 1) return false;
    if (!ball->closed || count < 3) {
        message_args.ints[0] = c.x;
        prierr(KIND_WARNING, 4012, 4);
        if (corner_when_inconsistent) c.mesh->vertices[c.x].flags |= VERTEX_CORNER;
        return false;
    }
    if (count == 3) {
        // Three triangles round x become one: it must not repeat a triangle across its sides.
        const WorkTriangle& T2 = c.tri(ball->triangle[2]);
        int y = 0;
        for (int k = 0; k < 3; ++k) {
            if (T2.v[k] != c.x && T2.v[k] != c.q) y = T2.v[k];
        }
        for (int k = 1; k <= 3; ++k) {
            if (opposite_across(c.mesh, ball->triangle[k], ball->vertex_index[k], y)) return false;
        }
    }
    const std::uint8_t edge = c.tri(c.t).edge_flags[next3(c.i)];
    const WorkVertex& vx = c.mesh->vertices[c.x];
    if (edge & FLAG_REQUIRED) return false;
    if (!internal::vertex_may_move(vx, c.mesh->vertices[c.q])) return false;
    if (edge == 0 && vx.flags != 0) return false;
    if ((edge & FLAG_REFERENCE) && !ridge_collapse_check(c.mesh, c.t, c.i, prev3(c.i)))
        return false;
    return true;
}

double lowest_quality(const WorkMesh* mesh, const VertexBall* ball) {
    double q = mesh->triangles[ball->triangle[1]].quality;
    for (int k = 2; k <= ball->count; ++k)
        q = std::min(q, mesh->triangles[ball->triangle[k]].quality);
    return q;
}

// The new triangle's normal must not turn past the ridge angle from t's neighbour across
// side s (unless that side is a ridge).
bool keeps_neighbour(const WorkMesh* mesh, int t, int s, const double n[3]) {
    const WorkTriangle& T = mesh->triangles[t];
    if (T.adj[s] == 0 || (T.edge_flags[s] & FLAG_RIDGE)) return true;
    return dot(n, mesh->triangles[T.adj[s]].normal) >= engine_options.cos_ridge_angle;
}

// The far end of the first flagged side met turning round v from side *s of triangle *t
// (a side holding v), or at a boundary; 0 when the turn comes back to the start. *t and *s
// are left at the stopping side.
int turn_to_line(const WorkMesh* mesh, int v, int* t, int* s) {
    const int t0 = *t, s0 = *s;
    for (int steps = 0; steps <= 2 * BALL_MAX; ++steps) {
        const WorkTriangle& T = mesh->triangles[*t];
        if (T.edge_flags[*s] != 0 || T.adj[*s] == 0) {
            const int a = T.v[next3(*s)];
            return a == v ? T.v[prev3(*s)] : a;
        }
        const int n = T.adj[*s], e = T.adj_edge[*s];
        const int lv = internal::corner_of(mesh->triangles[n], v);
        if (lv < 0) return 0;
        *t = n;
        *s = e == next3(lv) ? prev3(lv) : next3(lv);
        if (*t == t0 && *s == s0) return 0;
    }
    return 0;
}

// Unit vector from p to r; false for a zero length.
bool direction(const WorkMesh* mesh, int p, int r, double u[3]) {
    double a[3], b[3];
    internal::point_of(mesh->vertices[p], a);
    internal::point_of(mesh->vertices[r], b);
    sub(b, a, u);
    return internal::normalise(u) > 0.0;
}

// The Hausdorff-like estimate of how far the surface moves when t_k = (x, e1, e2) becomes
// (q, e1, e2): the distance of q from t_k's plane, stretched when q's foot falls outside
// t_k. Results carried from one position to the next.
struct DeviationEstimate {
    double d2 = 0.0, d0 = 0.0;  ///< the last two-outside and all-inside estimates
};

// Steps 1-5 of the estimate for ball position k (workspace index n) with new normal mk;
// positions first..count survive. Adds to ws->deviation[n] (and may raise a neighbour's);
// false refuses.
bool estimate_deviation(const Collapse& c, const Position& p, int k, int n, int first, int count,
                        const double mk[3], double band, CollapseWorkspace* ws,
                        DeviationEstimate* est) {
    const WorkTriangle& T = c.tri(p.tk);
    const double* nk = T.normal;
    double u[3];
    sub(c.pq, p.p1, u);
    const double h = dot(u, nk);
    double qp[3];
    for (int a = 0; a < 3; ++a) qp[a] = c.pq[a] - h * nk[a];
    double r1[3], r2[3], rx[3], w[3];
    sub(p.p1, qp, r1);
    sub(p.p2, qp, r2);
    sub(c.px, qp, rx);
    double beta[3];
    cross(r1, r2, w);
    beta[0] = dot(nk, w);
    cross(r2, rx, w);
    beta[1] = dot(nk, w);
    cross(rx, r1, w);
    beta[2] = dot(nk, w);
    const double sum = beta[0] + beta[1] + beta[2];
    if (sum == 0.0) return false;
    double d = h, f = 0.0;
    int negative = 0, remembered_at = 0, nb = 0;
    const double* point = nullptr;
    for (int b = 0; b < 3; ++b) {
        beta[b] /= sum;
        if (!(beta[b] < 0.0)) continue;
        d = h / (1.0 - beta[b]);
        f = 1.0 / (1.0 - beta[b]);
        ++negative;
        if (b == 1 && k < count) {
            nb = T.adj[next3(p.l)];
            remembered_at = n + 1;
            point = p.p1;
        } else if (b == 2 && k > first) {
            nb = T.adj[prev3(p.l)];
            remembered_at = n - 1;
            point = p.p2;
        }
    }
    ws->deviation[n] = std::max(ws->deviation[n], std::fabs(d));
    if (std::fabs(d) + T.deviation > band) return false;
    if (negative == 2) {
        double xe[3];
        sub(c.px, p.p1, xe);
        est->d2 = std::fabs(dot(xe, mk));
    } else if (negative == 0) {
        est->d0 = std::fabs(d);
    } else if (negative == 1 && nb != 0 && point != nullptr) {
        double v[3];
        for (int a = 0; a < 3; ++a) v[a] = (point[a] - c.px[a]) - f * (c.pq[a] - point[a]);
        const double raised = std::fabs(dot(v, c.tri(nb).normal));
        ws->deviation[remembered_at] = std::max(ws->deviation[remembered_at], raised);
    }
    return true;
}

// Every surviving position's increment raised to the smaller recorded estimate, and the
// band kept.
bool raise_and_bound(const WorkMesh* mesh, const VertexBall* ball, int first, int n0, double band,
                     const DeviationEstimate& est, CollapseWorkspace* ws) {
    const double floor = std::min(est.d2, est.d0);
    for (int k = first, n = n0; k <= ball->count; ++k, ++n) {
        ws->deviation[n] = std::max(ws->deviation[n], floor);
        if (ws->deviation[n] + mesh->triangles[ball->triangle[k]].deviation > band) return false;
    }
    return true;
}

// The side test: a vertex across a side of t_k must not change sides of the surface.
bool keeps_sides(const Collapse& c, const Position& p, const double mk[3]) {
    const WorkTriangle& T = c.tri(p.tk);
    for (int s = 0; s < 3; ++s) {
        if (T.adj[s] == 0 || (T.edge_flags[s] & FLAG_RIDGE)) continue;
        double po[3], a[3], b[3];
        c.point(c.tri(T.adj[s]).v[T.adj_edge[s]], po);
        sub(po, c.px, a);
        sub(po, c.pq, b);
        const double la = internal::norm(a), lb = internal::norm(b);
        if (la == 0.0 || lb == 0.0) continue;
        const double s_old = dot(T.normal, a) / la, s_new = dot(mk, b) / lb;
        if (s_old * s_new < 0.0 && std::fabs(s_old - s_new) > 0.034899) return false;
    }
    return true;
}

}  // namespace

int ridge_collapse_check(WorkMesh* mesh, int t, int i, int k) {
    const WorkTriangle& T = mesh->triangles[t];
    const int x = T.v[i], p = T.v[k];
    const double cos_ridge = engine_options.cos_ridge_angle;
    const bool p_corner = (mesh->vertices[p].flags & VERTEX_CORNER) != 0;
    // 1. p's other line edge, starting across t's side that holds p but not x (side i).
    double u[3] = {0.0, 0.0, 0.0};
    if (!p_corner) {
        int wt = t, ws = i;
        const int p1 = turn_to_line(mesh, p, &wt, &ws);
        if (p1 != x && (p1 == 0 || !direction(mesh, p, p1, u))) return 0;
    }
    // 2. x's other line edge (x, r), starting across t's side that holds x but not p.
    int lt = t, ls = k;
    const int r = turn_to_line(mesh, x, &lt, &ls);
    if (r == 0) return 0;
    if (mesh->vertices[r].flags & VERTEX_CORNER) return 1;
    // 3. The new line edge (p, r) continues p's other line edge within the ridge angle.
    double w[3];
    if (!direction(mesh, p, r, w)) return 0;
    if (!p_corner && dot(u, w) > -cos_ridge) return 0;
    // 4. ... and r's next line edge (r, s) continues it.
    const WorkTriangle& L = mesh->triangles[lt];
    const int lr = internal::corner_of(L, r);
    if (lr < 0) return 0;
    int ss = ls == next3(lr) ? prev3(lr) : next3(lr);
    const int s = turn_to_line(mesh, r, &lt, &ss);
    double z[3];
    if (s == 0 || !direction(mesh, r, s, z)) return 0;
    return std::fabs(dot(z, w)) > std::max(cos_ridge, 1.0 - 2.0 * engine_options.geom_approx) ? 1
                                                                                              : 0;
}

namespace {

// The metric check's length test of a new edge of relative length lambda, L the collapsed
// edge's: too short against the edge that goes, or too long for it to pay.
bool new_edge_length_refused(double lambda, double L) {
    return lambda < 1.01 * L || (lambda > metric_edge_long && lambda * L > 1.0);
}

// The vertex across side s of t, or 0 where no single triangle lies there.
int across(const WorkMesh* mesh, const WorkTriangle& T, int s) {
    if (T.adj[s] == 0 || (T.edge_flags[s] & FLAG_NON_MANIFOLD)) return 0;
    return mesh->triangles[T.adj[s]].v[T.adj_edge[s]];
}

// Whether the metric check is sure to refuse x = t.v[i] onto q = t.v[i+2] from what the
// neighbours of the two deleted triangles show. Every vertex of x's ring but q is a corner of
// a surviving triangle, so q must stay within the longest length of m, of the other deleted
// triangle's far corner D, of E across x's side from m and of F across x's side from D; E
// and F lie strictly between m and D, so (q, E) and (q, F) are new edges and must pass the
// length test too. Most edges offered in the metric phase fail here, and this spares them
// the walk round x.
bool new_edge_refused(const WorkMesh* mesh, int t, int i, double L) {
    const WorkTriangle& T = mesh->triangles[t];
    const int x = T.v[i], q = T.v[prev3(i)], m = T.v[next3(i)];
    const int d = across(mesh, T, next3(i));  // across (q, x)
    if (d == 0 || d == m || d == q || d == x) return false;
    const double hmax2 = internal::metric_max_length2();
    double pq[3], p[3];
    internal::point_of(mesh->vertices[q], pq);
    const auto too_far = [&](int v) {
        internal::point_of(mesh->vertices[v], p);
        return distance2(pq, p) >= hmax2;
    };
    if (too_far(m) || too_far(d)) return true;
    const auto refused = [&](int e) {
        if (e == 0 || e == d || e == q || e == x || e == m) return false;
        return too_far(e) || new_edge_length_refused(internal::relative_length(mesh, e, q), L);
    };
    if (refused(across(mesh, T, prev3(i)))) return true;  // across (x, m)
    const WorkTriangle& T2 = mesh->triangles[T.adj[next3(i)]];
    const int j = T.adj_edge[next3(i)];
    const int at_q = T2.v[next3(j)] == q ? next3(j) : prev3(j);
    return T2.v[at_q] == q && refused(across(mesh, T2, at_q));  // across (x, D)
}

}  // namespace

int collapse_check_metric(WorkMesh* mesh, int t, int i, double L, VertexBall* ball,
                          CollapseWorkspace* ws) {
    if (new_edge_refused(mesh, t, i, L)) return 0;
    const Collapse c(mesh, t, i);
    // 1-3. Ball and flags.
    if (!closed_ball_opening(c, ball, false)) return 0;
    const int count = ball->count;
    // 4. Lengths of every surviving triangle first: they refuse most collapses and need
    // neither normals nor the hash.
    const double hmax2 = internal::metric_max_length2();
    for (int k = 3; k <= count; ++k) {
        const WorkTriangle& T = c.tri(ball->triangle[k]);
        const int l = ball->vertex_index[k], e1 = T.v[next3(l)];
        double p1[3], p2[3];
        const double l1 = distance2(c.pq, c.point(e1, p1));
        if (l1 == 0.0 || l1 >= hmax2 || distance2(c.pq, c.point(T.v[prev3(l)], p2)) >= hmax2)
            return 0;
        if (k > 3 && new_edge_length_refused(internal::relative_length(mesh, e1, c.q), L)) return 0;
    }
    // 5. Thresholds.
    const double cap = engine_options.geom_approx_cos;
    const double q_floor = engine_constants.split_ratio * lowest_quality(mesh, ball);
    const double gq = std::min(c.nq->cone, cap) - 1e-6;
    const double c_qm = std::min(COS_45, dot(c.nq->n, c.nm->n));
    const bool iso = (engine_options.mode_bits & MODE_ISOTROPIC) || mesh->metrics == nullptr;
    // 6. Every surviving triangle.
    for (int k = 3; k <= count; ++k) {
        const Position p(c, ball, k);
        if (k > 3 && edge_hash_find(c.q, p.e1)) return 0;
        const double l1 = distance2(c.pq, p.p1), l2 = distance2(c.pq, p.p2);
        double* mk = ws->normal[k];
        double area = 0.0;
        if (!internal::unit_normal(c.pq, p.p1, p.p2, mk, &area)) return 0;
        ws->deviation[k] = 0.0;
        if (dot(mk, c.tri(p.tk).normal) < COS_45) return 0;
        if (count > 3) {
            const double g1 = std::min(p.n1->cone, cap) - 1e-6,
                         g2 = std::min(p.n2->cone, cap) - 1e-6;
            if (dot(mk, c.nq->n) < gq || dot(mk, p.n1->n) < g1 || dot(mk, p.n2->n) < g2) return 0;
        }
        const double qe1 = dot(c.nq->n, p.n1->n);
        if (qe1 < std::min(COS_45, dot(p.n1->n, c.nm->n)) || qe1 < c_qm) return 0;
        if (mesh->dimension == 3) {
            double d[3];
            sub(p.p1, c.pq, d);
            internal::normalise(d);
            const double steep = std::max(std::fabs(dot(d, c.nq->n)), std::fabs(dot(d, p.n1->n)));
            if (1.0 - steep < engine_options.geom_approx_sin) return 0;
        }
        double quality = 0.0;
        if (iso) {
            const double l12 = distance2(p.p1, p.p2);
            if (l12 == 0.0) return 0;
            quality = area / (l2 + l1 + l12);
        } else {
            double n[3];
            const WorkMetric* mt = mesh->metrics;
            if (!triangle_metric_inradius(p.p1, p.p2, c.pq, mt[p.e1].m, mt[p.e2].m, mt[c.q].m,
                                          &quality, n)) {
                return 0;
            }
        }
        ws->quality[k] = quality;
        if (quality < q_floor) return 0;
        if (!keeps_neighbour(mesh, p.tk, p.l, mk)) return 0;
    }
    if (mesh->dimension == 2) return 1;
    // 7. The neighbours of the two triangles that disappear.
    const int t2 = ball->triangle[2];
    if (!keeps_neighbour(mesh, t, i, ws->normal[count])) return 0;
    if (!keeps_neighbour(mesh, t2, ball->vertex_index[2], ws->normal[3])) return 0;
    return 1;
}

int collapse_check_band(WorkMesh* mesh, int t, int i, double band, double cone_cap,
                        VertexBall* ball, CollapseWorkspace* ws) {
    const Collapse c(mesh, t, i);
    if (!closed_ball_opening(c, ball, true)) return 0;
    const int count = ball->count;
    const double hmax2 = internal::max_length2();
    if (distance2(c.px, c.pq) > hmax2) return 0;
    for (int k = 4; k <= count; ++k) {
        const WorkTriangle& T = c.tri(ball->triangle[k]);
        if (edge_hash_find(c.q, T.v[next3(ball->vertex_index[k])])) return 0;
    }
    const double q_floor = engine_constants.split_ratio * lowest_quality(mesh, ball);
    const double gq = std::min(c.nq->cone, cone_cap) - 1e-6;
    const double c_qm = std::min(COS_45, dot(c.nq->n, c.nm->n));
    DeviationEstimate est;
    for (int k = 3; k <= count; ++k) ws->deviation[k] = 0.0;
    for (int k = 3; k <= count; ++k) {
        const Position p(c, ball, k);
        const double l1 = distance2(c.pq, p.p1), l2 = distance2(c.pq, p.p2);
        if (l1 == 0.0 || l2 == 0.0 || l1 > hmax2 || l2 > hmax2) return 0;
        double* mk = ws->normal[k];
        double area = 0.0;
        if (!internal::unit_normal(c.pq, p.p1, p.p2, mk, &area)) return 0;
        if (count > 3) {
            const double g1 = std::min(p.n1->cone, cone_cap) - 1e-6;
            const double g2 = std::min(p.n2->cone, cone_cap) - 1e-6;
            if (dot(mk, c.nq->n) < gq || dot(mk, p.n1->n) < g1 || dot(mk, p.n2->n) < g2) return 0;
        }
        const double qe1 = dot(c.nq->n, p.n1->n);
        if (qe1 < std::min(COS_45, dot(p.n1->n, c.nm->n)) || qe1 < c_qm) return 0;
        const double l12 = distance2(p.p1, p.p2);
        if (l12 == 0.0) return 0;
        ws->quality[k] = area / (l2 + l1 + l12);
        if (ws->quality[k] < q_floor) return 0;
        if (!estimate_deviation(c, p, k, k, 3, count, mk, band, ws, &est)) return 0;
        if (!keeps_sides(c, p, mk)) return 0;
    }
    return raise_and_bound(mesh, ball, 3, 3, band, est, ws) ? 1 : 0;
}

}  // namespace polish
