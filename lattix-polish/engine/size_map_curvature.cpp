// The size-map driver and the curvature sizes: a local quadric fit at vertices and the
// curvature of ridge lines.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/EdgeHash.h"
#include "engine/EngineOptions.h"
#include "engine/MetricAlgebra.h"
#include "engine/SizeMap.h"
#include "engine/SurfaceProximity.h"
#include "engine/Timers.h"
#include "engine/TriangleKernels.h"
#include "engine/VolumeProximity.h"
#include "engine/internal/QuadricFit.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {

// Derives vertex sizes and metrics from the curvature of the surface and of its lines.
// compute_size_map runs the steps in order: proximity, a quadric fit at vertices (radpoi or
// radpoi_a), the lines (radedg_a), then gradation. The steps work on the same vertex and metric
// records, and a sweep raises mesh->stamp to make older vertex marks stale. This index is the
// first triangle still to be treated: 1 means the whole mesh, and after a successful run it stands
// just past the last triangle.
int sizemap_first_triangle = 1;

namespace {

// Side i lies opposite corner i and joins corners next3(i) and prev3(i), so side prev3(i) runs
// from v[i] to v[next3(i)]: for i = 0 that is side 2, from v[0] to v[1].
int next3(int i) { return (i + 1) % 3; }
int prev3(int i) { return (i + 2) % 3; }

// Length factor of a required edge: 1.4143, doubled when quadrangles are made.
double required_length_factor(const WorkMesh* mesh) {
    return (mesh->option_bits & OPT_QUAD_OUTPUT) ? 2.8286 : 1.4143;
}

// Keeps ball_stops_at_lines on for one fit and restores it on every exit.
struct StopAtLines {
    // The initialiser runs before the constructor body, so the old value is read before the body
    // sets 1.
    int saved = ball_stops_at_lines;
    StopAtLines() { ball_stops_at_lines = 1; }
    ~StopAtLines() { ball_stops_at_lines = saved; }
};

using internal::QuadricFit;
using internal::tangent_frame;

// The normal that triangle t uses at its corner i (its own normal when it has none).
double* corner_normal(WorkMesh* mesh, int t, int i) {
    WorkTriangle& T = mesh->triangles[t];
    const int k = T.corner_normal[i];
    return k > 0 ? mesh->normals[k].n : T.normal;
}

// Samples of the ball of P = v[i] of t into fit. False when the ball cannot be walked.
bool sample_ball(WorkMesh* mesh, int t, int i, QuadricFit& fit) {
    VertexBall ball;
    {
        // The inner block ends the guard once the ball is known, so the sampling below runs with
        // the old setting.
        StopAtLines guard;
        if (collect_vertex_ball(mesh, t, i, &ball) < 1) return false;
    }
    const int nk = mesh->triangles[t].corner_normal[i];
    double x[3];
    for (int b = 1; b <= ball.count; ++b) {
        const int bt = ball.triangle[b], j = ball.vertex_index[b];
        const WorkTriangle& T = mesh->triangles[bt];
        double q[3];
        // A ball triangle gives only the ring vertex that follows P, so neighbours do not add the
        // same vertex twice. A closed ball of 6 triangles yields 6 ring points; an open one of 3
        // yields 3 here and the fourth after the loop.
        internal::point_of(mesh->vertices[T.v[next3(j)]], q);
        fit.add(q);
        if (nk > 0) {
            WorkNormal& N = mesh->normals[nk];
            // Keeps the smallest cosine met between this normal and the triangles of the ball, so
            // the value can only fall here.
            N.cone = std::min(N.cone, internal::dot(N.n, T.normal));
        }
        if (curved_edge_point(mesh, bt, j, 0.5, x, nullptr)) fit.add(x);
        const int nb = T.adj[j];
        // The triangle across the side opposite P adds its far vertex, but only over an unflagged
        // side and when the two normals lie within about 1 degree. The absolute value lets normals
        // of opposite sense pass too.
        if (T.edge_flags[j] == 0 && nb > 0 && mesh->triangles[nb].v[0] > 0 &&
            std::fabs(internal::dot(T.normal, mesh->triangles[nb].normal)) > 0.999847) {
            const WorkTriangle& U = mesh->triangles[nb];
            internal::point_of(mesh->vertices[U.v[T.adj_edge[j] % 3]], q);
            fit.add(q);
        }
    }
    const int p = mesh->triangles[t].v[i];
    if (ball.closed) {
        // Only a closed ball marks P as done, which stops wants_fit from taking it again at its
        // other corners. An open ball covers one sector, so P stays available for the others.
        mesh->vertices[p].mark = static_cast<std::int16_t>(mesh->stamp);
    } else {
        const int lt = ball.triangle[ball.count], lj = ball.vertex_index[ball.count];
        double q[3];
        internal::point_of(mesh->vertices[mesh->triangles[lt].v[prev3(lj)]], q);
        fit.add(q);
        if (curved_edge_point(mesh, lt, lj, 0.5, x, nullptr)) fit.add(x);
    }
    return true;
}

// What the corner loop does at one corner: 1 when it should be fitted.
bool wants_fit(const WorkMesh* mesh, int t, int i, bool skip_corners) {
    const WorkTriangle& T = mesh->triangles[t];
    const WorkVertex& P = mesh->vertices[T.v[i]];
    // A flagged vertex is taken only where a sector begins, at a corner whose side v[i] v[i+1] is
    // flagged. With consistent orientation a vertex on two ridge sides is fitted twice, once for
    // each sector.
    if (P.flags != 0 && T.edge_flags[prev3(i)] == 0) return false;  // side v[i] v[i+1]
    if (P.mark == static_cast<std::int16_t>(mesh->stamp)) return false;
    if (skip_corners && (P.flags & VERTEX_CORNER)) return false;
    return true;
}

// Builds the fit at corner i of t; false when no frame can be had or the ball fails.
bool fit_corner(WorkMesh* mesh, int t, int i, QuadricFit& fit) {
    const WorkTriangle& T = mesh->triangles[t];
    internal::point_of(mesh->vertices[T.v[i]], fit.p);
    const double* n = corner_normal(mesh, t, i);
    for (int k = 0; k < 3; ++k) fit.n[k] = n[k];
    double q[3], edge[3];
    internal::point_of(mesh->vertices[T.v[next3(i)]], q);
    for (int k = 0; k < 3; ++k) edge[k] = q[k] - fit.p[k];
    // A corner without a frame counts as not fitted, not as an error: the sweeps go on with the
    // next one.
    if (!tangent_frame(fit.n, edge, fit.t1, fit.t2)) return false;
    return sample_ball(mesh, t, i, fit);
}

// Principal curvatures of the fitted quadric (a, b, c): kbig, ksmall and the root.
void principal(const double s[3], double& kbig, double& ksmall, double& root) {
    const double a = s[0], b = s[1], c = s[2];
    // The results are twice the eigenvalues of the symmetric matrix with a and c on the diagonal
    // and b beside it. For (3, 2, 3) disc is 16 and root 4, giving 10 and 2.
    const double disc = (a - c) * (a - c) + 4 * b * b;
    root = disc > 0.0 ? std::sqrt(disc) : 0.0;
    // Big and small go by sign, not by magnitude: (-3, 0, -1) gives kbig -2 and ksmall -6, which
    // is why radpoi compares absolute values.
    kbig = (a + c) + root;
    ksmall = (a + c) - root;
}

double fit_threshold() {
    // A fit whose flatness is below this is not used for curvature. With a diagonal of 1024 and a
    // tolerance of 0.5 the threshold is 0.0005; above a tolerance of 1 the diagonal decides.
    return std::min(engine_options.tolerance, mesh_stats.bbox_diagonal / 1024.0) * 0.001;
}

// Raises error 504 for the place and routine, or 505 for routine.
int fail(int number, const char* place, const char* routine) {
    message_args.text1 = number == 504 ? place : routine;
    message_args.text2 = routine;
    prierr(KIND_ERROR, number, -1);
    return 0;
}

// A step's result under its own routine name.
template <class F>
int named(const char* name, F step) {
    routine_stack_push(name);
    // Steps leave by a return inside the lambda, so the pop below is reached on failure as well
    // and the name stack stays balanced.
    const int ok = step();
    routine_stack_pop();
    return ok;
}

}  // namespace

// Solves a symmetric 3 by 3 system by cofactors; a holds the entries 11, 12, 13, 22, 23, 33 in
// that order. With a = (2, 0, 0, 4, 0, 5) and rhs = (2, 8, 15), det is 40 and x = (1, 2, 3). A
// return of 0 leaves x untouched.
int sym3_solve(const double a[6], const double rhs[3], double x[3]) {
    double big = 0.0;
    for (int k = 0; k < 6; ++k) big = std::max(big, std::fabs(a[k]));
    if (big == 0.0) return 0;
    // A component far below the largest is rounding noise of the sums (a symmetric sample
    // set leaves 1e-15-sized cross terms): it counts as 0 rather than refusing the system.
    double m[6];
    for (int k = 0; k < 6; ++k) m[k] = std::fabs(a[k]) < 1e-15 * big ? 0.0 : a[k];
    a = m;
    const double a11 = a[0], a12 = a[1], a13 = a[2], a22 = a[3], a23 = a[4], a33 = a[5];
    const double c11 = a22 * a33 - a23 * a23, c12 = a13 * a23 - a12 * a33,
                 c13 = a12 * a23 - a13 * a22, c22 = a11 * a33 - a13 * a13,
                 c23 = a12 * a13 - a11 * a23, c33 = a11 * a22 - a12 * a12;
    const double det = a11 * c11 + a12 * c12 + a13 * c13;
    // Only an exact zero is refused; the callers screen weak fits by flatness and sample count
    // before they solve.
    if (det == 0.0) return 0;
    x[0] = (c11 * rhs[0] + c12 * rhs[1] + c13 * rhs[2]) / det;
    x[1] = (c12 * rhs[0] + c22 * rhs[1] + c23 * rhs[2]) / det;
    x[2] = (c13 * rhs[0] + c23 * rhs[1] + c33 * rhs[2]) / det;
    return 1;
}

int radpoi(WorkMesh* mesh) {
    // A run that starts past triangle 1 does no vertex fits in the isotropic case; radedg_a still
    // treats the new triangles.
    if (sizemap_first_triangle != 1) return 1;
    const EngineOptions& o = engine_options;
    if (mesh->dimension == 2) {
        for (int p = 1; p <= mesh->vertex_count; ++p)
            if (mesh->vertices[p].size < 0.0) mesh->vertices[p].size = o.max_size;
        return 1;
    }
    return named("radpoi", [&] {
        if (o.verbosity < -4) primsg(1015, 0);
        const double thr = fit_threshold();
        ++mesh->stamp;
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            if (mesh->triangles[t].v[0] <= 0) continue;
            for (int i = 0; i < 3; ++i) {
                const int p = mesh->triangles[t].v[i];
                WorkVertex& P = mesh->vertices[p];
                // A negative size means unset. This stands before wants_fit so that the vertices
                // refused there get a starting size as well.
                if (P.size < 0.0) P.size = o.max_size;
                if (!wants_fit(mesh, t, i, true)) continue;
                QuadricFit fit;
                double s[3];
                // The tests stop at the first failure, so the solve for 3 unknowns is tried only
                // with at least 3 samples. A vertex that fails keeps its size.
                if (!fit_corner(mesh, t, i, fit) || fit.flatness < thr || fit.samples < 3 ||
                    !sym3_solve(fit.a, fit.rhs, s))
                    continue;
                P.fit_ok = 1;
                double kbig, ksmall, root;
                principal(s, kbig, ksmall, root);
                curvature_size(P, std::max(std::fabs(kbig), std::fabs(ksmall)));
                if (o.debug_element == t || o.debug_element == p) {
                    std::fprintf(stderr,
                                 "%s:%d: a %d b %d k1 %g k2 %g sum %g dd %g mx0 %g mx2 %g mx1 %g",
                                 "src/metrics/radpoi", 307, p, mesh->triangles[t].v[next3(i)], kbig,
                                 ksmall, 2 * (s[0] + s[2]), root, fit.flatness, s[2], s[1]);
                }
            }
        }
        return 1;
    });
}

namespace {

// Planar anisotropic map: max_size across the plane, the input's in-plane part kept.
void planar_metrics(WorkMesh* mesh) {
    // A diagonal metric entry is one over the size squared: max_size 2 gives 0.25.
    const double m33 = 1.0 / (engine_options.max_size * engine_options.max_size);
    for (int p = 1; p <= mesh->vertex_count; ++p) {
        WorkMetric& r = mesh->metrics[p];
        // Without an input size map the in-plane part is set to max_size too; with one, entries 0,
        // 1 and 3 stay as given.
        if (mesh->sizemap_vertex_count == 0) {
            r.m[0] = r.m[3] = r.m[5] = m33;
            r.m[1] = 0.0;
        }
        r.m[2] = r.m[4] = 0.0;
        r.m[5] = m33;
        r.k1 = r.k2 = 0.0;
    }
}

// Metric at corner i of t from the fit, or of curvature 0 when there is none.
int corner_metric(WorkMesh* mesh, int t, int i, double thr) {
    const int p = mesh->triangles[t].v[i];
    WorkVertex& P = mesh->vertices[p];
    WorkMetric& record = mesh->metrics[p];
    QuadricFit fit;
    // Without a fit the record is left as it is and the sweep goes on; only curvature_metric can
    // make this method return 0.
    if (!fit_corner(mesh, t, i, fit)) return 1;
    double s[3];
    if (fit.flatness < thr || fit.samples < 3 || !sym3_solve(fit.a, fit.rhs, s))
        return curvature_metric(P, record, 0.0, 0.0, fit.t1, fit.t2);
    P.fit_ok = 1;
    double kbig, ksmall, root;
    principal(s, kbig, ksmall, root);
    const double a = s[0], b = s[1], c = s[2];
    double d1[3], d2[3];
    // b is the divisor in the angle below, so a very small one takes the tangent frame as it
    // stands.
    if (std::fabs(b) > 1e-10) {
        const double theta = std::atan(-((a - c) + std::sqrt((a - c) * (a - c) + b * b)) / b);
        const double ct = std::cos(theta), st = std::sin(theta);
        for (int k = 0; k < 3; ++k) {
            d1[k] = ct * fit.t2[k] - st * fit.t1[k];
            d2[k] = ct * fit.t1[k] + st * fit.t2[k];
        }
    } else {
        for (int k = 0; k < 3; ++k) d1[k] = fit.t1[k], d2[k] = fit.t2[k];
    }
    return curvature_metric(P, record, kbig, ksmall, d1, d2);
}

}  // namespace

int radpoi_a(WorkMesh* mesh, int first) {
    EngineOptions& o = engine_options;
    if (mesh->dimension == 2) {
        planar_metrics(mesh);
        return 1;
    }
    return named("radpoi_a", [&] {
        if (o.verbosity < -4) primsg(1015, 0);
        // These stay for the rest of the run: later steps measure against them.
        if (o.max_size < 0.0) o.max_size = 1.4 * mesh_stats.bbox_diagonal;
        if (o.min_size > o.max_size) o.min_size = o.max_size;
        const double thr = fit_threshold();
        ++mesh->stamp;
        for (int t = std::max(first, 1); t <= mesh->triangle_count; ++t) {
            if (mesh->triangles[t].v[0] <= 0) continue;
            for (int i = 0; i < 3; ++i) {
                const int p = mesh->triangles[t].v[i];
                WorkVertex& P = mesh->vertices[p];
                if (P.size < 0.0) P.size = o.max_size;
                if (!wants_fit(mesh, t, i, false)) continue;
                if (P.flags & VERTEX_CORNER) {
                    const double* n = corner_normal(mesh, t, i);
                    double t1[3], t2[3], q[3], e[3], x[3];
                    internal::point_of(mesh->vertices[mesh->triangles[t].v[next3(i)]], q);
                    internal::point_of(P, x);
                    internal::sub(q, x, e);
                    // A corner gets a metric of curvature 0 instead of a fit. A missing frame
                    // merely skips it, while a refused metric ends the sweep with 0.
                    if (tangent_frame(n, e, t1, t2) &&
                        !curvature_metric(P, mesh->metrics[p], 0.0, 0.0, t1, t2))
                        return 0;
                    continue;
                }
                if (!corner_metric(mesh, t, i, thr)) return 0;
            }
        }
        return 1;
    });
}

int radedg_a(WorkMesh* mesh) {
    const bool iso = (engine_options.mode_bits & MODE_ISOTROPIC) != 0;
    const double factor = required_length_factor(mesh);
    return named("radedg_a", [&] {
        if (engine_options.verbosity < -4 && sizemap_first_triangle == 1) primsg(1016, 0);
        ++mesh->stamp;
        for (int t = std::max(sizemap_first_triangle, 1); t <= mesh->triangle_count; ++t) {
            const WorkTriangle& T = mesh->triangles[t];
            if (T.v[0] <= 0) continue;
            for (int i = 0; i < 3; ++i) {
                const int p = T.v[i];
                WorkVertex& P = mesh->vertices[p];
                if (P.flags == 0) continue;
                const WorkVertex& Q = mesh->vertices[T.v[next3(i)]];
                const double e1[3] = {Q.x - P.x, Q.y - P.y, Q.z - P.z};
                const double l1 = internal::dot(e1, e1);
                if (l1 < 1e-10) continue;
                // The side from P to Q decides the case: a required side sets the size from its
                // length, another flagged side measures the bend of the line at P, and a free side
                // ending at a corner caps the size.
                const int f = T.edge_flags[prev3(i)];
                if (f & FLAG_REQUIRED) {
                    // The size is assigned, not taken as a minimum, so it replaces an earlier one.
                    // Length 2 gives 2.8286, or 5.6572 with quadrangle output.
                    P.size = std::sqrt(l1) * factor;
                } else if (f != 0) {
                    if (P.flags & VERTEX_CORNER) continue;
                    VertexBall ball;
                    {
                        StopAtLines guard;
                        // With the ball stopped at lines, an open fan runs from side PQ to the
                        // next line side at P, whose far end is R below. A closed ball has no such
                        // end.
                        if (collect_vertex_ball(mesh, t, i, &ball) < 1 || ball.closed) continue;
                    }
                    const WorkTriangle& L = mesh->triangles[ball.triangle[ball.count]];
                    const WorkVertex& R = mesh->vertices[L.v[prev3(ball.vertex_index[ball.count])]];
                    const double e2[3] = {R.x - P.x, R.y - P.y, R.z - P.z};
                    double tt[3] = {e1[0] - e2[0], e1[1] - e2[1], e1[2] - e2[2]}, bb[3], ww[3];
                    const double lt = internal::dot(tt, tt);
                    if (lt < 1e-10) continue;
                    internal::cross(e1, e2, bb);
                    const double lb = internal::dot(bb, bb);
                    if (lb < 1e-10) continue;  // a straight line
                    for (int k = 0; k < 3; ++k) tt[k] /= std::sqrt(lt), bb[k] /= std::sqrt(lb);
                    internal::cross(tt, bb, ww);
                    // Curvature of the circle that touches direction tt at P and passes through Q.
                    // For e1 = (1, 1, 0) and e2 = (-1, 1, 0), tt is (1, 0, 0), ww is (0, -1, 0)
                    // and l1 is 2, so k1 = 2 / 2 = 1, as on a unit circle.
                    const double k1 = std::fabs(2 * internal::dot(ww, e1)) / l1;
                    const double l2 = internal::dot(e2, e2);
                    if (l2 < 1e-10) continue;
                    const double k2 = std::fabs(2 * internal::dot(ww, e2)) / l2;
                    if (!iso) {
                        if (!curvature_metric(P, mesh->metrics[p], k1, k2, tt, ww)) return 0;
                    } else {
                        curvature_size(P, k1);
                        curvature_size(P, k2);
                    }
                } else if (Q.flags & VERTEX_CORNER) {
                    const double h = 0.5 * std::sqrt(l1) * factor;
                    // For a side of length 2 the cap is 1.4143 without quadrangle output. It only
                    // lowers the size, but the metric is rebuilt from the size in either case.
                    if (P.size > h) P.size = h;
                    if (!iso && !metric_from_size(mesh->metrics[p], P.size)) return 0;
                }
            }
        }
        return 1;
    });
}

int compute_size_map(WorkMesh* mesh, int reset) {
    const EngineOptions& o = engine_options;
    routine_stack_push("compute_size_map");
    timer_start(T_METRIC);
    // The argument is worked out before the call, so fail reports while this routine's name is
    // still on the stack.
    const auto done = [](int result) {
        timer_stop(T_METRIC);
        routine_stack_pop();
        return result;
    };
    // 1.
    if (reset == 1 || sizemap_first_triangle < 1) sizemap_first_triangle = 1;
    if (mesh->metrics == nullptr && !zaldy3(mesh, 3)) return done(0);
    // 2. Proximity lowers sizes before the curvature bounds them.
    if (sizemap_first_triangle == 1) {
        if (o.near2d_layers >= 0) apply_surface_proximity(mesh);
        if (sizemap_first_triangle == 1 && o.near3d_layers >= 0) apply_volume_proximity(mesh);
    }
    const bool iso = (o.mode_bits & MODE_ISOTROPIC) != 0;
    if (!o.size_wo_geom) {
        // 3. and 4.
        if (iso ? !radpoi(mesh) : !radpoi_a(mesh, sizemap_first_triangle))
            return done(fail(504, "AT A VERTEX", iso ? "radpoi" : "radpoi_a"));
        if (!radedg_a(mesh)) return done(fail(504, "ALONG A RIDGE", "radedg_a"));
        // Gradation sweeps the whole mesh, so it runs only after a full build. cutmet follows
        // sizcor because it bounds the graded sizes.
        if (sizemap_first_triangle == 1) {
            if (!iso) {
                if (!sizcor_a(mesh, 0)) return done(fail(505, nullptr, "sizcor_a"));
            } else {
                if (!sizcor(mesh, 1)) return done(fail(505, nullptr, "sizcor"));
                if (!cutmet(mesh, 1)) return done(fail(505, nullptr, "cutmet"));
            }
        }
    }
    // 5.
    sizemap_first_triangle = mesh->triangle_count + 1;
    return done(1);
}

}  // namespace polish
