// Collapse checks over every sector of a vertex's umbrella: x on a line or the boundary
// moves onto q, and each sector (the triangles between two stopping sides of the ball walk)
// is checked in turn. The new triangles are numbered 1, 2, ... across the sectors.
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

constexpr double COS_20 = 0.939692;
constexpr double COS_1 = 0.999847;

// Whether the ball walk stops at side s of t.
bool stops_walk(const WorkTriangle& t, int s) {
    const std::uint8_t f = t.edge_flags[s];
    return t.adj[s] == 0 || (ball_stops_at_ridges && (f & FLAG_RIDGE)) ||
           (ball_stops_at_lines && (f & FLAG_REFERENCE));
}

// One surviving triangle of a sector: t_k = (x, e1, e2) and e, its vertex on the new edge
// (q, e): the one the walk moves towards.
struct SectorPosition {
    int tk, l, e1, e2, e;
    double p1[3], p2[3];
};

// The collapse of x onto q over the sectors of x, as the open checks see it.
struct OpenCollapse {
    WorkMesh* mesh;
    int t, x, q;
    double px[3], pq[3];
    double gq;             ///< q's cone bound, from t's record
    const WorkNormal* nq;  ///< q's normal in the current sector
    int sector_start, sector_corner;
    int came_side;    ///< the side of the sector's first triangle we came in by
    int forward_end;  ///< last position of the forward fan in the sector's ball
    int sectors_visited = 0;
    bool broken = false;  ///< the sector walk did not end; the checks refuse

    OpenCollapse(WorkMesh* w, int tri, int i, int k) : mesh(w), t(tri) {
        const WorkTriangle& T = w->triangles[t];
        x = T.v[i];
        q = T.v[k];
        internal::point_of(w->vertices[x], px);
        internal::point_of(w->vertices[q], pq);
        nq = &w->normals[T.corner_normal[k]];
        gq = 0.0;
        sector_start = t;
        sector_corner = i;
        came_side = -1;
        forward_end = 1;
    }

    // Collects the current sector's ball; its count (below 2 refuses).
    int collect(VertexBall* ball) {
        const int count = collect_vertex_ball(mesh, sector_start, sector_corner, ball);
        forward_end = 1;
        for (int k = 2; k <= count; ++k) {
            const WorkTriangle& T = mesh->triangles[ball->triangle[k]];
            if (T.adj[prev3(ball->vertex_index[k])] != ball->triangle[k - 1]) break;
            forward_end = k;
        }
        if (sector_start != t && (mesh->vertices[q].flags != 0)) {
            const WorkTriangle& S = mesh->triangles[sector_start];
            const int c = internal::corner_of(S, q);
            if (c >= 0) nq = &mesh->normals[S.corner_normal[c]];
        }
        return count;
    }
    // Moves to the next sector across the stopping side of the sector's first triangle;
    // false at a boundary or back at t.
    bool next_sector() {
        // A fan that never comes back to t (a broken or pinched umbrella) ends here.
        if (++sectors_visited >= BALL_MAX) {
            broken = true;
            return false;
        }
        const WorkTriangle& S = mesh->triangles[sector_start];
        const int sides[2] = {next3(sector_corner), prev3(sector_corner)};
        for (int s : sides) {
            if (s == came_side || !stops_walk(S, s)) continue;
            const int n = S.adj[s];
            if (n == 0 || n == t) return false;
            const int c = internal::corner_of(mesh->triangles[n], x);
            if (c < 0) return false;
            came_side = S.adj_edge[s];
            sector_start = n;
            sector_corner = c;
            return true;
        }
        return false;
    }
    // Position k of the sector's ball; false when its triangle holds q.
    bool position(const VertexBall* ball, int k, SectorPosition* p) const {
        p->tk = ball->triangle[k];
        p->l = ball->vertex_index[k];
        const WorkTriangle& T = mesh->triangles[p->tk];
        p->e1 = T.v[next3(p->l)];
        p->e2 = T.v[prev3(p->l)];
        if (p->e1 == q || p->e2 == q) return false;
        p->e = k <= forward_end ? p->e2 : p->e1;
        internal::point_of(mesh->vertices[p->e1], p->p1);
        internal::point_of(mesh->vertices[p->e2], p->p2);
        return true;
    }
    double cone_bound(int tk, int v, double cap) const {
        const WorkTriangle& T = mesh->triangles[tk];
        return std::min(mesh->normals[T.corner_normal[internal::corner_of(T, v)]].cone, cap) - 1e-6;
    }
    const double* normal_at(int tk, int v) const {
        const WorkTriangle& T = mesh->triangles[tk];
        return mesh->normals[T.corner_normal[internal::corner_of(T, v)]].n;
    }
    // m.N >= bound at q, e1 and e2.
    bool inside_cones(const SectorPosition& p, const double m[3], double cap) const {
        return dot(m, nq->n) >= gq &&
               dot(m, normal_at(p.tk, p.e1)) >= cone_bound(p.tk, p.e1, cap) &&
               dot(m, normal_at(p.tk, p.e2)) >= cone_bound(p.tk, p.e2, cap);
    }
};

double lowest_quality(const WorkMesh* mesh, const VertexBall* ball) {
    double q = mesh->triangles[ball->triangle[1]].quality;
    for (int k = 2; k <= ball->count; ++k)
        q = std::min(q, mesh->triangles[ball->triangle[k]].quality);
    return q;
}

// The first steps of the open checks: x live and free to move.
bool opening(const OpenCollapse& c) {
    const WorkVertex& vx = c.mesh->vertices[c.x];
    return (vx.flags & VERTEX_DELETED) == 0 && internal::vertex_may_move(vx, c.mesh->vertices[c.q]);
}

int sign(double v) { return std::fabs(v) < 1e-10 ? 0 : (v > 0.0 ? 1 : -1); }

// The band part of the open Hausdorff check on a long new edge: the estimate of the closed
// check (added to the increment) and the turn against the neighbour across the edge
// opposite x.
bool band_long_edge(const OpenCollapse& c, const SectorPosition& p, const double m[3], double band,
                    double cap, double* increment, double* d2, double* d0) {
    const WorkTriangle& T = c.mesh->triangles[p.tk];
    const double* nk = T.normal;
    double u[3], qp[3], r1[3], r2[3], rx[3], w[3], beta[3];
    sub(c.pq, p.p1, u);
    const double h = dot(u, nk);
    for (int a = 0; a < 3; ++a) qp[a] = c.pq[a] - h * nk[a];
    sub(p.p1, qp, r1);
    sub(p.p2, qp, r2);
    sub(c.px, qp, rx);
    cross(r1, r2, w);
    beta[0] = dot(nk, w);
    cross(r2, rx, w);
    beta[1] = dot(nk, w);
    cross(rx, r1, w);
    beta[2] = dot(nk, w);
    const double sum = beta[0] + beta[1] + beta[2];
    if (sum == 0.0) return false;
    double d = h;
    int negative = 0;
    for (double& b : beta) {
        b /= sum;
        if (b < 0.0) {
            d = h / (1.0 - b);
            ++negative;
        }
    }
    *increment += std::fabs(d);
    if (*increment + T.deviation > band) return false;
    if (negative == 2) {
        double xe[3];
        sub(c.px, p.p1, xe);
        *d2 = std::fabs(dot(xe, m));
    } else if (negative == 0) {
        *d0 = std::fabs(d);
    }
    const int nb = T.adj[p.l];
    if (nb == 0 || (T.edge_flags[p.l] & FLAG_RIDGE)) return true;
    const double* nn = c.mesh->triangles[nb].normal;
    const double c_old = dot(nk, nn);
    const double g = engine_options.geom_approx;
    if (dot(m, nn) < std::max(cap, std::min(1.0 - 2.0 * g, c_old)) - 1e-6) return false;
    if (std::fabs(c_old) < COS_1) {
        double e12[3], a[3], b[3];
        sub(p.p2, p.p1, e12);
        cross(nn, nk, a);
        cross(nn, m, b);
        if (sign(dot(a, e12)) != sign(dot(b, e12))) return false;
    }
    return true;
}

}  // namespace

int collapse_check_metric_open(WorkMesh* mesh, int t, int i, int k, double L,
                               CollapseWorkspace* ws) {
    OpenCollapse c(mesh, t, i, k);
    if (!opening(c)) return 0;
    VertexBall ball;
    if (c.collect(&ball) < 2) return 0;
    if (ball.closed) {
        message_args.ints[0] = c.x;
        prierr(KIND_WARNING, 4012, 4);
        return 0;
    }
    const double cap = engine_options.geom_approx_cos;
    c.gq = std::min(c.nq->cone, cap) - 1e-6;
    const double hmax2 = internal::metric_max_length2();
    const bool iso = (engine_options.mode_bits & MODE_ISOTROPIC) || mesh->metrics == nullptr;
    int n = 0;
    for (bool more = true; more; more = c.next_sector()) {
        if (c.sector_start != t && c.collect(&ball) < 2) return 0;
        const double q_floor = engine_constants.split_ratio * lowest_quality(mesh, &ball);
        for (int pos = 2; pos <= ball.count; ++pos) {
            SectorPosition p;
            if (!c.position(&ball, pos, &p)) return 0;
            if (edge_hash_find(c.q, p.e)) return 0;
            if (++n > BALL_MAX - 1) return 0;
            const double l1 = distance2(c.pq, p.p1), l2 = distance2(c.pq, p.p2);
            if (l1 == 0.0 || l1 > hmax2 || l2 == 0.0) return 0;
            const double lambda = internal::relative_length(mesh, c.q, p.e);
            if (lambda < 1.01 * L || lambda > metric_edge_long) return 0;
            double* m = ws->normal[n];
            double area = 0.0;
            if (!internal::unit_normal(c.pq, p.p1, p.p2, m, &area)) return 0;
            if (!c.inside_cones(p, m, cap)) return 0;
            double quality = 0.0;
            if (iso) {
                const double l12 = distance2(p.p1, p.p2);
                if (l12 == 0.0) return 0;
                quality = area / (l1 + l2 + l12);
            } else {
                double nn[3];
                const WorkMetric* mt = mesh->metrics;
                if (!triangle_metric_inradius(p.p1, p.p2, c.pq, mt[p.e1].m, mt[p.e2].m, mt[c.q].m,
                                              &quality, nn)) {
                    return 0;
                }
            }
            if (quality < q_floor) return 0;
            ws->quality[n] = quality;
            ws->deviation[n] = 0.0;
            const WorkTriangle& T = mesh->triangles[p.tk];
            if (T.adj[p.l] != 0 && (T.edge_flags[p.l] & FLAG_RIDGE) == 0 &&
                dot(m, mesh->triangles[T.adj[p.l]].normal) < engine_options.cos_ridge_angle) {
                return 0;
            }
        }
    }
    return c.broken ? 0 : 1;
}

int collapse_check_band_open(WorkMesh* mesh, int t, int i, int k, double band, double cone_cap,
                             CollapseWorkspace* ws) {
    OpenCollapse c(mesh, t, i, k);
    if (!opening(c)) return 0;
    VertexBall ball;
    if (c.collect(&ball) < 2 || ball.closed) return 0;
    c.gq = std::min(c.nq->cone, cone_cap) - 1e-6;
    const double hmax2 = internal::max_length2();
    int n = 0;
    for (bool more = true; more; more = c.next_sector()) {
        if (c.sector_start != t && c.collect(&ball) < 2) return 0;
        if (n + ball.count > BALL_MAX) return 0;
        const double q_floor = engine_constants.split_ratio * lowest_quality(mesh, &ball);
        const int first = n + 1;
        double d2 = 0.0, d0 = 0.0;
        for (int pos = 2; pos <= ball.count; ++pos) {
            SectorPosition p;
            if (!c.position(&ball, pos, &p)) return 0;
            if (edge_hash_find(c.q, p.e)) return 0;
            const double l1 = distance2(c.pq, p.p1), l2 = distance2(c.pq, p.p2);
            if (l1 == 0.0 || l1 > hmax2 || l2 == 0.0) return 0;
            ++n;
            const WorkTriangle& T = mesh->triangles[p.tk];
            ws->deviation[n] = 0.0;
            if (pos == ball.count) {
                // The sector's end: x's distance to the new line edge (q, e).
                double pe[3], w[3];
                internal::point_of(mesh->vertices[p.e], pe);
                const double dist = std::max(segment_distance(c.px, c.pq, pe, w), T.deviation);
                if (dist > band) return 0;
                ws->deviation[n] = dist;
            }
            double* m = ws->normal[n];
            double area = 0.0;
            if (!internal::unit_normal(c.pq, p.p1, p.p2, m, &area)) return 0;
            if (dot(m, T.normal) < COS_20) return 0;
            const double l12 = distance2(p.p1, p.p2);
            if (l12 == 0.0) return 0;
            ws->quality[n] = area / (l1 + l2 + l12);
            if (l1 >= band * band) {
                if (ws->quality[n] < q_floor || !c.inside_cones(p, m, cone_cap)) return 0;
                if (!band_long_edge(c, p, m, band, cone_cap, &ws->deviation[n], &d2, &d0)) return 0;
            }
        }
        const double floor = std::min(d2, d0);
        for (int s = first, pos = 2; s <= n; ++s, ++pos) {
            ws->deviation[s] = std::max(ws->deviation[s], floor);
            if (ws->deviation[s] + mesh->triangles[ball.triangle[pos]].deviation > band) return 0;
        }
    }
    return c.broken ? 0 : 1;
}

int collapse_check_needle(WorkMesh* mesh, int t, int i, int k, CollapseWorkspace* ws) {
    OpenCollapse c(mesh, t, i, k);
    if (!internal::vertex_may_move(mesh->vertices[c.x], mesh->vertices[c.q])) return 0;
    VertexBall ball;
    int n = 0;
    for (bool more = true; more; more = c.next_sector()) {
        if (c.collect(&ball) < 2) return 0;
        const double q_floor = engine_constants.split_ratio * lowest_quality(mesh, &ball);
        for (int pos = 2; pos <= ball.count; ++pos) {
            SectorPosition p;
            // The triangles on (x, q) vanish with the collapse.
            if (!c.position(&ball, pos, &p)) continue;
            if (edge_hash_find(c.q, p.e)) return 0;
            if (++n > BALL_MAX - 1) return 0;
            double quality = 0.0;
            double* m = ws->normal[n];
            if (!triangle_normal_quality(p.p1, p.p2, c.pq, &quality, m) || quality < q_floor)
                return 0;
            if (dot(m, mesh->triangles[p.tk].normal) < 0.0) return 0;
            ws->quality[n] = quality;
            ws->deviation[n] = 0.0;
        }
        if (ball.closed) break;
    }
    return c.broken ? 0 : 1;
}

}  // namespace polish
