// Relocation of free vertices: optpo1, optpo2 and optlen share one skeleton (candidates,
// local frame, quadric lift, target, trial steps, move) and differ in their target and in
// the tests a trial triangle must pass.
#include <algorithm>
#include <cmath>

#include "engine/EdgeHash.h"
#include "engine/EngineOptions.h"
#include "engine/MetricAlgebra.h"
#include "engine/Relocation.h"
#include "engine/SizeMap.h"
#include "engine/SwapPasses.h"
#include "engine/TriangleHeap.h"
#include "engine/TriangleKernels.h"
#include "engine/internal/RoutineName.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {
namespace {

using internal::cross;
using internal::dot;
using internal::next3;
using internal::normalise;
using internal::point_of;
using internal::prev3;
using internal::sub;

enum class Kind { Equilateral, Bounded, Metric };  // optpo1, optpo2, optlen

constexpr double HALF_SQRT3 = 0.8660254037844386;
constexpr double COS_1_DEGREE = 0.999847;    // neighbours flat enough to feed the fit
constexpr double COS_12_DEGREES = 0.978147;  // a larger turn of the normal is reported
constexpr double FOLD_GAP = 0.034899;        // sin 2 degrees: a triangle folding over

// What one run of a relocation pass works with.
struct Run {
    WorkMesh* mesh;
    Kind kind;
    int first;      // lowest vertex number moved (optpo1, optlen)
    double q;       // quality at or below which a triangle offers its corners
    double bound;   // deviation bound d (optpo2)
    double factor;  // improvement factor of the current pass
    double cos_min;
    double eps;
    std::uint8_t handled8;  // triangle mark "handled in this run"
    std::int16_t handled16;
    std::int16_t stamp16;
    std::uint8_t stamp8;
};

// The local frame at P: tangents t1, t2 and the normal n (unit).
struct Frame {
    double t1[3], t2[3], n[3];
};

// h(x, y) = a x^2 + 2 b xy + c y^2 over the tangent plane; all zero for the plane itself.
struct Quadric {
    double a = 0.0, b = 0.0, c = 0.0;
    bool used = false;
    double height(double x, double y) const { return a * x * x + 2.0 * b * x * y + c * y * y; }
};

// What a trial position gives each ball triangle.
struct Trial {
    double x[3];       // the trial point
    double normal[3];  // trial vertex normal
    double tri_normal[BALL_MAX + 1][3];
    double quality[BALL_MAX + 1];
    double lift[BALL_MAX + 1];  // distance moved off the triangle's plane (optpo2)
};

bool is_live(const WorkTriangle& t) { return t.v[0] > 0; }

const WorkNormal* normal_record(const WorkMesh* mesh, const WorkTriangle& t, int corner) {
    const int r = t.corner_normal[corner];
    return r > 0 && r <= mesh->normal_count ? &mesh->normals[r] : nullptr;
}

// Tangent frame at P from the normal n; the next vertex of the triangle serves when n has
// no usable component. False when no tangent can be had.
bool make_frame(const double n[3], const double p[3], const double next[3], Frame& f) {
    for (int k = 0; k < 3; ++k) f.n[k] = n[k];
    if (std::fabs(n[0]) > 0.01) {
        f.t1[0] = -(n[1] + n[2]) / n[0], f.t1[1] = 1.0, f.t1[2] = 1.0;
    } else if (std::fabs(n[1]) > 0.01) {
        f.t1[0] = 1.0, f.t1[1] = -(n[0] + n[2]) / n[1], f.t1[2] = 1.0;
    } else if (std::fabs(n[2]) > 0.01) {
        f.t1[0] = 1.0, f.t1[1] = 1.0, f.t1[2] = -(n[0] + n[1]) / n[2];
    } else {
        double e[3];
        sub(next, p, e);
        const double h = dot(e, n);
        for (int k = 0; k < 3; ++k) f.t1[k] = e[k] - h * n[k];
        if (dot(f.t1, f.t1) < 1e-10) return false;
    }
    normalise(f.t1);
    cross(n, f.t1, f.t2);
    return true;
}

// Corner points of ball position k: P's two neighbours E1 = v[l+1], E2 = v[l+2].
void ball_ends(const WorkMesh* mesh, const VertexBall& ball, int k, double e1[3], double e2[3]) {
    const WorkTriangle& T = mesh->triangles[ball.triangle[k]];
    const int l = ball.vertex_index[k];
    point_of(mesh->vertices[T.v[next3(l)]], e1);
    point_of(mesh->vertices[T.v[prev3(l)]], e2);
}

// Least-squares quadric through the ring vertices, the curved midpoints of the edges at P
// and the far vertices of flat neighbours across the outer sides.
Quadric fit_quadric(WorkMesh* mesh, const VertexBall& ball, const double p[3], const Frame& f) {
    double a[6] = {0, 0, 0, 0, 0, 0}, rhs[3] = {0, 0, 0};
    int samples = 0;
    auto add = [&](const double x[3]) {
        double r[3];
        sub(x, p, r);
        const double u = dot(r, f.t1), v = dot(r, f.t2), h = dot(r, f.n);
        const double phi[3] = {u * u, 2.0 * u * v, v * v};
        a[0] += phi[0] * phi[0], a[1] += phi[0] * phi[1], a[2] += phi[0] * phi[2];
        a[3] += phi[1] * phi[1], a[4] += phi[1] * phi[2], a[5] += phi[2] * phi[2];
        for (int k = 0; k < 3; ++k) rhs[k] += phi[k] * h;
        ++samples;
    };
    const WorkTriangle* tri = mesh->triangles;
    for (int k = 1; k <= ball.count; ++k) {
        const int t = ball.triangle[k], l = ball.vertex_index[k];
        const WorkTriangle& T = tri[t];
        double x[3];
        point_of(mesh->vertices[T.v[next3(l)]], x);
        add(x);
        if (curved_edge_point(mesh, t, prev3(l), 0.5, x, nullptr)) add(x);
        const int nb = T.adj[l];
        if (T.edge_flags[l] == 0 && nb != 0 &&
            std::fabs(dot(T.normal, tri[nb].normal)) > COS_1_DEGREE) {
            point_of(mesh->vertices[tri[nb].v[T.adj_edge[l]]], x);
            add(x);
        }
    }
    Quadric fit;
    double s[3];
    if (samples < 3 || !sym3_solve(a, rhs, s)) return fit;
    fit.a = s[0], fit.b = s[1], fit.c = s[2];
    fit.used = true;
    return fit;
}

// Target of optpo1 and optpo2: the mean apex of the equilateral triangles on the outer sides,
// on P's side. False when a side is degenerate or P lies on its line.
bool equilateral_target(const WorkMesh* mesh, const VertexBall& ball, const double p[3],
                        double target[3]) {
    target[0] = target[1] = target[2] = 0.0;
    for (int k = 1; k <= ball.count; ++k) {
        double e1[3], e2[3], e[3], w[3];
        ball_ends(mesh, ball, k, e1, e2);
        sub(e2, e1, e);
        sub(p, e1, w);
        const double ee = dot(e, e);
        if (ee <= 0.0) return false;
        const double s = dot(w, e) / ee;
        for (int c = 0; c < 3; ++c) w[c] -= s * e[c];
        const double wl = std::sqrt(dot(w, w));
        if (wl <= 0.0) return false;
        const double h = std::sqrt(ee) * HALF_SQRT3 / wl;
        for (int c = 0; c < 3; ++c) target[c] += 0.5 * (e1[c] + e2[c]) + h * w[c];
    }
    for (int c = 0; c < 3; ++c) target[c] /= ball.count;
    return true;
}

// Target of optlen: the mean of the points at unit metric length from P along its edges.
bool metric_target(const WorkMesh* mesh, const VertexBall& ball, int pv, const double p[3],
                   double target[3]) {
    target[0] = target[1] = target[2] = 0.0;
    for (int k = 1; k <= ball.count; ++k) {
        const WorkTriangle& T = mesh->triangles[ball.triangle[k]];
        const int xv = T.v[next3(ball.vertex_index[k])];
        double x[3];
        point_of(mesh->vertices[xv], x);
        const double l = aniso_edge_length(p, x, mesh->metrics[pv].m, mesh->metrics[xv].m);
        if (!(l >= 1e-6)) return false;
        for (int c = 0; c < 3; ++c) target[c] += p[c] + (x[c] - p[c]) / l;
    }
    for (int c = 0; c < 3; ++c) target[c] /= ball.count;
    return true;
}

// The normal tests every kind shares: the trial triangle's normal n against the trial vertex
// normal (bound nmin) and against the normals of its two other corners.
bool normals_agree(const WorkMesh* mesh, const WorkTriangle& T, int l, const double n[3],
                   const double trial_normal[3], double nmin) {
    if (dot(n, trial_normal) < nmin) return false;
    const double cap = engine_options.geom_approx_cos;
    for (int corner : {next3(l), prev3(l)}) {
        const WorkNormal* r = normal_record(mesh, T, corner);
        if (r != nullptr && dot(n, r->n) < std::min(r->cone, cap) - 1e-6) return false;
    }
    return true;
}

// The edge from the trial point to E1 may not run nearly along the trial normal.
bool edge_not_steep(const double x[3], const double e1[3], const double trial_normal[3]) {
    double e[3];
    sub(e1, x, e);
    if (normalise(e) <= 0.0) return false;
    const double c = std::fabs(dot(trial_normal, e));
    return 2.0 * (1.0 - c) >= engine_options.geom_approx - 1e-6;
}

// The trial triangle may not turn away from its neighbour across the outer side beyond
// the ridge angle (a flagged line side or a boundary is not tested).
bool no_new_ridge(const WorkMesh* mesh, const WorkTriangle& T, int l, const double n[3]) {
    if ((T.edge_flags[l] & FLAG_RIDGE) || T.adj[l] == 0) return true;
    return dot(n, mesh->triangles[T.adj[l]].normal) >= engine_options.cos_ridge_angle;
}

// optpo2: no side of the trial triangle may fold over the neighbour across it.
bool no_fold(const WorkMesh* mesh, const WorkTriangle& T, const double p[3], const double x[3],
             const double n[3]) {
    for (int s = 0; s < 3; ++s) {
        if ((T.edge_flags[s] & FLAG_RIDGE) || T.adj[s] == 0) continue;
        const WorkTriangle& N = mesh->triangles[T.adj[s]];
        double f[3], d_old[3], d_new[3];
        point_of(mesh->vertices[N.v[T.adj_edge[s]]], f);
        sub(f, p, d_old);
        sub(f, x, d_new);
        if (normalise(d_old) <= 0.0 || normalise(d_new) <= 0.0) continue;
        const double c_old = dot(T.normal, d_old), c_new = dot(n, d_new);
        if (c_old * c_new < 0.0 && std::fabs(c_old - c_new) > FOLD_GAP) return false;
    }
    return true;
}

// Measures ball position k with P at the trial point; false when a test fails.
bool trial_triangle_passes(const Run& run, const VertexBall& ball, int k, int pv, const double p[3],
                           double nmin, double required, Trial& trial) {
    const WorkMesh* mesh = run.mesh;
    const WorkTriangle& T = mesh->triangles[ball.triangle[k]];
    const int l = ball.vertex_index[k];
    double e1[3], e2[3], u[3], v[3], c[3];
    ball_ends(mesh, ball, k, e1, e2);
    sub(e1, trial.x, u);
    sub(e2, trial.x, v);
    cross(u, v, c);
    const double twice_area = std::sqrt(dot(c, c));
    if (!(twice_area > 0.0)) return false;
    double* n = trial.tri_normal[k];
    for (int s = 0; s < 3; ++s) n[s] = c[s] / twice_area;
    const bool surface = mesh->dimension == 3;

    if (run.kind != Kind::Metric || surface) {
        if (!normals_agree(mesh, T, l, n, trial.normal, nmin)) return false;
        if (dot(n, T.normal) < run.cos_min) return false;
        if (run.kind == Kind::Metric && dot(n, trial.normal) <= 0.0) return false;
    }
    switch (run.kind) {
        case Kind::Equilateral: {
            if (!edge_not_steep(trial.x, e1, trial.normal)) return false;
            double w[3];
            sub(e2, e1, w);
            const double sum = dot(u, u) + dot(v, v) + dot(w, w);
            trial.quality[k] = twice_area / sum;
            if (trial.quality[k] < required) return false;
            return !surface || no_new_ridge(mesh, T, l, n);
        }
        case Kind::Bounded: {
            double qk = 0.0, nk[3];
            triangle_normal_quality(trial.x, e1, e2, &qk, nk);
            trial.quality[k] = qk;
            if (qk < required) return false;
            double d[3];
            sub(trial.x, p, d);
            trial.lift[k] = std::fabs(dot(d, T.normal));
            if (trial.lift[k] + T.deviation > run.bound) return false;
            return no_fold(mesh, T, p, trial.x, n);
        }
        case Kind::Metric: {
            if (!edge_not_steep(trial.x, e1, trial.normal)) return false;
            double r = 0.0, nk[3];
            const int a = T.v[next3(l)], b = T.v[prev3(l)];
            if (!triangle_metric_inradius(trial.x, e1, e2, mesh->metrics[pv].m, mesh->metrics[a].m,
                                          mesh->metrics[b].m, &r, nk)) {
                return false;
            }
            trial.quality[k] = r;
            if (r < required) return false;
            return mesh->dimension == 2 || no_new_ridge(mesh, T, l, n);
        }
    }
    return false;
}

// Barycentric weights of x in the triangle (a, b, c) after projection on its plane; false
// when x lies outside it (or the triangle is degenerate).
bool barycentric_inside(const double x[3], const double a[3], const double b[3], const double c[3],
                        double w[3]) {
    double u[3], v[3], r[3];
    sub(b, a, u);
    sub(c, a, v);
    sub(x, a, r);
    const double uu = dot(u, u), uv = dot(u, v), vv = dot(v, v), ru = dot(r, u), rv = dot(r, v);
    const double det = uu * vv - uv * uv;
    if (!(det > 0.0)) return false;
    w[1] = (ru * vv - rv * uv) / det;
    w[2] = (rv * uu - ru * uv) / det;
    w[0] = 1.0 - w[1] - w[2];
    const double tol = -1e-9;
    return w[0] >= tol && w[1] >= tol && w[2] >= tol;
}

// The size (and metric for optlen) at the new position of P, interpolated in the first old
// ball triangle that contains it.
void interpolate_size(WorkMesh* mesh, const VertexBall& ball, int pv, const double old_p[3],
                      const double x[3], bool with_metric) {
    for (int k = 1; k <= ball.count; ++k) {
        const WorkTriangle& T = mesh->triangles[ball.triangle[k]];
        const int l = ball.vertex_index[k];
        const int a = T.v[next3(l)], b = T.v[prev3(l)];
        double e1[3], e2[3], w[3];
        ball_ends(mesh, ball, k, e1, e2);
        if (!barycentric_inside(x, old_p, e1, e2, w)) continue;
        WorkVertex* v = mesh->vertices;
        const double h = w[0] * v[pv].size + w[1] * v[a].size + w[2] * v[b].size;
        v[pv].size = std::min(std::max(h, engine_options.min_size), engine_options.max_size);
        if (with_metric && mesh->metrics != nullptr) {
            WorkMetric m = mesh->metrics[pv];
            if (metric_interpolate3(mesh->metrics[pv], mesh->metrics[a], mesh->metrics[b], m, w)) {
                for (int c = 0; c < 6; ++c) mesh->metrics[pv].m[c] = m.m[c];
            }
        }
        return;
    }
}

// Carries out an accepted move of P (vertex pv) to trial.x.
void apply_move(const Run& run, const VertexBall& ball, int pv, const double old_p[3],
                const Trial& trial, const Quadric& fit, const Frame& frame) {
    WorkMesh* mesh = run.mesh;
    WorkVertex& P = mesh->vertices[pv];
    if (engine_options.verbosity < 0 && fit.used) {
        const double c = dot(trial.normal, frame.n);
        if (std::fabs(c) < COS_12_DEGREES) {
            message_args.ints[0] = pv;
            message_args.reals[0] = c;
            prierr(KIND_WARNING, 4011, -1);
        }
    }
    if (run.kind != Kind::Bounded) {
        interpolate_size(mesh, ball, pv, old_p, trial.x, run.kind == Kind::Metric);
    }
    P.x = trial.x[0], P.y = trial.x[1], P.z = trial.x[2];
    P.mark = run.stamp16;

    double cone = 1.0;
    for (int k = 1; k <= ball.count; ++k)
        cone = std::min(cone, dot(trial.normal, trial.tri_normal[k]));
    for (int k = 1; k <= ball.count; ++k) {
        const int t = ball.triangle[k];
        WorkTriangle& T = mesh->triangles[t];
        // P's corners may carry separate records for one smooth normal: all follow.
        const int r = T.corner_normal[ball.vertex_index[k]];
        if (r > 0 && r <= mesh->normal_count) {
            for (int c = 0; c < 3; ++c) mesh->normals[r].n[c] = trial.normal[c];
            mesh->normals[r].cone = cone;
        }
        for (int c = 0; c < 3; ++c) T.normal[c] = trial.tri_normal[k][c];
        T.quality = trial.quality[k];
        if (run.kind == Kind::Bounded) {
            T.deviation += trial.lift[k];
            heap_replace(mesh->triangles, t);
        }
        T.mark = run.stamp8;
        for (int c = 0; c < 3; ++c) mesh->vertices[T.v[c]].mark = run.stamp16;
        if (T.quality <= run.q) swap_list_push(mesh, t);
    }
}

// Tries to move corner k of triangle t; the squared displacement when it moved, else -1.
double relocate(const Run& run, int t, int k) {
    WorkMesh* mesh = run.mesh;
    const WorkTriangle& T = mesh->triangles[t];
    const int pv = T.v[k];
    const WorkNormal* nr = normal_record(mesh, T, k);
    if (nr == nullptr) return -1.0;
    double p[3], next[3];
    point_of(mesh->vertices[pv], p);
    point_of(mesh->vertices[T.v[next3(k)]], next);
    Frame frame;
    if (!make_frame(nr->n, p, next, frame)) return -1.0;
    const double nmin = std::min(nr->cone, engine_options.geom_approx_cos) - 1e-6;

    VertexBall ball;
    if (collect_vertex_ball(mesh, t, k, &ball) < 3 || !ball.closed) return -1.0;

    Quadric fit;
    if (mesh->dimension == 3 && mesh->vertices[pv].fit_ok == 1) {
        fit = fit_quadric(mesh, ball, p, frame);
        if (!fit.used) mesh->vertices[pv].fit_ok = 0;
    }
    double target[3];
    const bool ok = run.kind == Kind::Metric ? metric_target(mesh, ball, pv, p, target)
                                             : equilateral_target(mesh, ball, p, target);
    if (!ok) return -1.0;
    double d[3];
    sub(target, p, d);
    const double u = dot(d, frame.t1), v = dot(d, frame.t2);
    // A target at P up to rounding (a regular ball) asks for no move.
    double e1[3], e2[3], e[3];
    ball_ends(mesh, ball, 1, e1, e2);
    sub(e2, e1, e);
    if (u * u + v * v <= 1e-20 * dot(e, e)) return -1.0;

    double worst = mesh->triangles[ball.triangle[1]].quality;
    for (int j = 2; j <= ball.count; ++j)
        worst = std::min(worst, mesh->triangles[ball.triangle[j]].quality);
    const double ratio = run.kind == Kind::Equilateral ? std::max(1.01, run.factor)
                         : run.kind == Kind::Bounded   ? 1.015
                                                       : run.factor;
    const double required = worst * ratio;

    static Trial trial;  // large; the engine runs on one thread
    for (int step = 5; step >= 1; --step) {
        const double alpha = 0.1 * step, x = alpha * u, y = alpha * v;
        const double h = fit.height(x, y);
        for (int c = 0; c < 3; ++c) {
            trial.x[c] = p[c] + x * frame.t1[c] + y * frame.t2[c] + h * frame.n[c];
            trial.normal[c] = frame.n[c];
        }
        if (fit.used) {
            const double gx = 2.0 * (fit.a * x + fit.b * y), gy = 2.0 * (fit.b * x + fit.c * y);
            for (int c = 0; c < 3; ++c) trial.normal[c] -= gx * frame.t1[c] + gy * frame.t2[c];
            if (normalise(trial.normal) <= 0.0) continue;
        }
        bool passes = true;
        for (int j = 1; j <= ball.count && passes; ++j) {
            passes = trial_triangle_passes(run, ball, j, pv, p, nmin, required, trial);
        }
        if (!passes) continue;
        const double moved2 = internal::distance2(p, trial.x);
        apply_move(run, ball, pv, p, trial, fit, frame);
        return moved2;
    }
    return -1.0;
}

// Empties the swap work list, clearing the listed marks.
void clear_work_list(WorkMesh* mesh) {
    if (triangle_heap.entries != nullptr && triangle_heap.size > 0) return;
    WorkTriangle* tri = mesh->triangles;
    for (int k = 1; k <= mesh->work_list_size; ++k) tri[tri[k].list_entry].state = 0;
    mesh->work_list_size = 0;
}

// What one pass did.
struct PassResult {
    double displacement = 0.0;
    int moved = 0;
    int candidates = 0;
};

PassResult relocation_pass(Run& run) {
    WorkMesh* mesh = run.mesh;
    PassResult res;
    if ((mesh->option_bits & OPT_POINT_SMOOTHING) == 0) return res;
    WorkTriangle* tri = mesh->triangles;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        if (!is_live(tri[t]) || tri[t].mark == run.handled8 || tri[t].quality > run.q) continue;
        tri[t].mark = run.handled8;
        for (int k = 0; k < 3 && is_live(tri[t]); ++k) {
            WorkVertex& P = mesh->vertices[tri[t].v[k]];
            if (P.flags != 0 || P.mark == run.handled16) continue;
            if (run.kind != Kind::Bounded && tri[t].v[k] < run.first) continue;
            P.mark = run.handled16;
            ++res.candidates;
            const double moved2 = relocate(run, t, k);
            if (moved2 < 0.0) continue;
            ++res.moved;
            if (moved2 > run.eps) res.displacement += moved2;
        }
    }
    return res;
}

int follow_up_swaps(Run& run, double b) {
    switch (run.kind) {
        case Kind::Equilateral:
            return list_swaps_flipa2(run.mesh, engine_options.tolerance, b);
        case Kind::Bounded:
            return list_swaps_flipa2(run.mesh, run.bound, b);
        case Kind::Metric:
            return list_swaps_flipa1(run.mesh, 0);
    }
    return 0;
}

int run_passes(WorkMesh* mesh, Kind kind, int first, double q, double d, double b, int* swaps) {
    const char* name = kind == Kind::Equilateral ? "optpo1"
                       : kind == Kind::Bounded   ? "optpo2"
                                                 : "optlen";
    internal::RoutineName routine(name);
    int swapped_total = 0;
    const std::uint32_t S = ++mesh->stamp;
    Run run{mesh,
            kind,
            first,
            q,
            d,
            1.0,
            1.0 - 2.0 * engine_options.geom_approx,
            engine_options.tolerance * 1e-6,
            static_cast<std::uint8_t>(S + 1),
            static_cast<std::int16_t>(S + 1),
            static_cast<std::int16_t>(S),
            static_cast<std::uint8_t>(S)};
    // The 8-bit triangle stamps wrap: every triangle starts the run unhandled.
    for (int t = 1; t <= mesh->triangle_count; ++t) mesh->triangles[t].mark = run.stamp8;
    if (kind == Kind::Metric && mesh->metrics == nullptr) {
        message_args.reals[0] = 0.0;
        if (swaps != nullptr) *swaps = 0;
        return 0;
    }

    const int max_passes = kind == Kind::Equilateral ? 6 : kind == Kind::Bounded ? 3 : 4;
    double first_displacement = 0.0, total_displacement = 0.0;
    int moved_total = 0;
    for (int pass = 1; pass <= max_passes; ++pass) {
        run.factor = kind == Kind::Equilateral ? 0.95 * std::pow(1.02, pass)
                     : kind == Kind::Metric    ? 0.98 * std::pow(1.02, pass)
                                               : 1.0;
        clear_work_list(mesh);
        const PassResult res = relocation_pass(run);
        const int swapped = follow_up_swaps(run, b);
        swapped_total += swapped;
        moved_total += res.moved;
        total_displacement += res.displacement;
        if (pass == 1) first_displacement = res.displacement;
        if (engine_options.verbosity < -4) {
            message_args.ints[0] = res.moved;
            message_args.ints[1] = swapped;
            message_args.reals[0] = res.displacement;
            message_args.reals[1] = first_displacement;
            message_args.reals[2] = res.candidates;
            primsg(kind == Kind::Equilateral ? 4030 : 4003, 0);
        }
        if (pass > 1 &&
            (res.displacement < 0.01 * first_displacement || res.moved < 0.01 * res.candidates)) {
            break;
        }
        if (res.moved == 0 && (kind != Kind::Equilateral || swapped == 0)) break;
    }
    if (swaps != nullptr) *swaps = swapped_total;
    message_args.reals[0] = total_displacement;
    return moved_total;
}

}  // namespace

int optpo1(WorkMesh* mesh, int first, double q, double b, int* swaps) {
    return run_passes(mesh, Kind::Equilateral, first, q, 0.0, b, swaps);
}

int optlen(WorkMesh* mesh, int first, double q, double b, int* swaps) {
    return run_passes(mesh, Kind::Metric, first, q, 0.0, b, swaps);
}

int optpo2(WorkMesh* mesh, double q, double d, double b, int* swaps) {
    return run_passes(mesh, Kind::Bounded, 1, q, d, b, swaps);
}

}  // namespace polish
