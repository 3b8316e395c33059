// The three edge-swap criteria. They only read the mesh, order their tests from the cheapest
// (flags, hash, dot products) to the dearest (metric qualities, arc cosines), divide only by
// lengths already known to be positive, and allocate nothing: they run for every edge of
// every visited triangle in passes repeated many times.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "engine/EdgeHash.h"
#include "engine/EdgeSwap.h"
#include "engine/EngineOptions.h"
#include "engine/MetricAlgebra.h"
#include "engine/TriangleKernels.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {
namespace {

using internal::cross;
using internal::dot;
using internal::next3;
using internal::prev3;
using internal::sub;

constexpr double PI = 3.141592653589793;
constexpr double COS_5_DEGREES = 0.9961946980917455;
constexpr double COS_1_DEGREE = 0.999847;
constexpr double SQRT_HALF = 0.707106781;

// The two triangles of a candidate swap, with the names of the header.
struct SwapQuad {
    WorkMesh* mesh;
    int t, i, t2, j;
    int a, b, c, d;
    double pa[3], pb[3], pc[3], pd[3];
    const WorkNormal* na;
    const WorkNormal* nb;
    const WorkNormal* nc;
    const WorkNormal* nd;
    double qt;  ///< the quality both new triangles must reach

    const WorkTriangle& T() const { return mesh->triangles[t]; }
    const WorkTriangle& T2() const { return mesh->triangles[t2]; }
};

// Trace lines for the triangle named by debug_element, on standard error.
struct Trace {
    bool on;
    void operator()(int line, const char* format, ...) const __attribute__((format(printf, 3, 4))) {
        if (!on) return;
        std::fprintf(stderr, "edge_swap_criteria.cpp:%d: ", line);
        va_list args;
        va_start(args, format);
        std::vfprintf(stderr, format, args);
        va_end(args);
    }
};

// The opening shared by the three criteria; false refuses (warning 1012 for a boundary or
// flagged side).
bool open_quad(WorkMesh* mesh, int t, int i, SwapQuad& s) {
    if ((mesh->option_bits & OPT_SWAPS) == 0) return false;
    const WorkTriangle& T = mesh->triangles[t];
    const int t2 = T.adj[i];
    if (t2 == 0 || mesh->triangles[t2].edge_flags[T.adj_edge[i]] != 0) {
        prierr(KIND_WARNING, 1012, 4);
        return false;
    }
    s.mesh = mesh;
    s.t = t;
    s.i = i;
    s.t2 = t2;
    s.j = T.adj_edge[i];
    const WorkTriangle& U = mesh->triangles[t2];
    s.a = T.v[i];
    s.b = T.v[next3(i)];
    s.c = T.v[prev3(i)];
    s.d = U.v[s.j];
    internal::point_of(mesh->vertices[s.a], s.pa);
    internal::point_of(mesh->vertices[s.b], s.pb);
    internal::point_of(mesh->vertices[s.c], s.pc);
    internal::point_of(mesh->vertices[s.d], s.pd);
    s.na = &mesh->normals[T.corner_normal[i]];
    s.nb = &mesh->normals[T.corner_normal[next3(i)]];
    s.nc = &mesh->normals[T.corner_normal[prev3(i)]];
    s.nd = &mesh->normals[U.corner_normal[s.j]];
    s.qt = 1.01 * std::min(T.quality, U.quality);
    return true;
}

// The geometric gap: how much closer the new diagonal's end normals are to the pair's mean
// normal than the old diagonal's. 0 when qt is not above the quality floor or a sum vanishes;
// computed tells whether the comparison was made (and d1, d2 its two cosines).
double geometric_gap(const SwapQuad& s, bool* computed, double* d1, double* d2) {
    *computed = false;
    if (!(s.qt > engine_options.quality_level_inv)) return 0.0;
    double m[3], p[3], q[3];
    for (int k = 0; k < 3; ++k) {
        m[k] = s.T().normal[k] + s.T2().normal[k];
        p[k] = s.na->n[k] + s.nc->n[k];
        q[k] = s.nb->n[k] + s.nd->n[k];
    }
    const double lm = dot(m, m), lp = dot(p, p), lq = dot(q, q);
    if (lm <= 1e-6 || lp <= 1e-6 || lq <= 1e-6) return 0.0;
    *computed = true;
    *d1 = dot(m, q) / std::sqrt(lm * lq);
    *d2 = dot(m, p) / std::sqrt(lm * lp);
    return *d1 - *d2;
}

// Cosine bound of a corner normal's cone, opened by the gap.
double cone_bound(const WorkNormal* n, double cap, double gap) {
    return std::min(n->cone, cap) - 1e-6 - gap;
}

// Relative length of (x, y) in the size field, folded into (0, 1].
double folded_length(const WorkMesh* mesh, int x, int y) {
    double l;
    if ((engine_options.mode_bits & MODE_ISOTROPIC) || mesh->metrics == nullptr) {
        l = iso_edge_length(mesh->vertices[x], mesh->vertices[y]);
    } else {
        double px[3], py[3];
        internal::point_of(mesh->vertices[x], px);
        internal::point_of(mesh->vertices[y], py);
        l = aniso_edge_length(px, py, mesh->metrics[x].m, mesh->metrics[y].m);
    }
    return l <= 1.0 ? l : 1.0 / l;
}

// Largest |u.n| over the two normals (made unit), over |u|.
double edge_deviation(const double u[3], const double n1[3], const double n2[3]) {
    const double l1 = internal::norm(n1), l2 = internal::norm(n2), lu = internal::norm(u);
    const double e1 = l1 > 0.0 ? std::fabs(dot(u, n1)) / l1 : 0.0;
    const double e2 = l2 > 0.0 ? std::fabs(dot(u, n2)) / l2 : 0.0;
    return std::max(e1, e2) / lu;
}

}  // namespace

int flipa0(WorkMesh* mesh, int t, int i, double m1[3], double m2[3], double* q1, double* q2) {
    SwapQuad s;
    if (!open_quad(mesh, t, i, s)) return 0;
    const Trace trace{t == engine_options.debug_element};
    const double qmin = engine_options.quality_level_inv;
    trace(__LINE__, "v[1]=%d\n", s.T().v[1]);
    // 3. The other diagonal must not be an edge already.
    if (edge_hash_find(s.a, s.d)) return 0;
    // 4. A poor pair is swapped only when flat enough.
    const double c1 = dot(s.T().normal, s.T2().normal);
    const double flat = std::max(COS_5_DEGREES, engine_options.geom_approx_cos);
    trace(__LINE__, "v[2]=%d qt=%g QMIN=%g c1=%g c1-=%g\n", s.T().v[2], s.qt, qmin, c1, c1 - flat);
    if (qmin < s.qt && s.qt < 0.09 && c1 < flat) return 0;
    // 5, 6. Both new triangles at least as good as the target.
    const int ok1 = triangle_normal_quality(s.pa, s.pb, s.pd, q1, m1);
    trace(__LINE__, "v[0]=%d q1=%g\n", s.T().v[0], *q1);
    if (!ok1 || *q1 < s.qt) return 0;
    const int ok2 = triangle_normal_quality(s.pa, s.pd, s.pc, q2, m2);
    trace(__LINE__, "v[0]=%d q2=%g\n", s.T().v[0], *q2);
    if (!ok2 || *q2 < s.qt) return 0;
    // 7. No normal worsening beyond the geometric gap.
    bool computed = false;
    double d1 = 0.0, d2 = 0.0;
    const double gap = geometric_gap(s, &computed, &d1, &d2);
    if (computed)
        trace(__LINE__, "v[0]=%d d1=%g d2=%g migap=%g qt=%g\n", s.T().v[0], d1, d2, gap, s.qt);
    const double c2 = dot(m1, m2);
    trace(__LINE__, "v[0]=%d c2=%g c1-mg=%g\n", s.T().v[0], c2, c1 - gap);
    if (c1 - gap > c2) return 0;
    // 8. Delaunay's test: swap when the angles opposite the old edge sum to pi or more.
    const double* ends[4][2] = {{s.pa, s.pb}, {s.pa, s.pc}, {s.pd, s.pb}, {s.pd, s.pc}};
    double len[4];
    for (int k = 0; k < 4; ++k) {
        len[k] = internal::distance2(ends[k][0], ends[k][1]);
        trace(__LINE__, "v[0]=%d dd=%g\n", s.T().v[0], len[k]);
        if (len[k] == 0.0) return 0;
    }
    double ab[3], ac[3], db[3], dc[3];
    sub(s.pb, s.pa, ab);
    sub(s.pc, s.pa, ac);
    sub(s.pb, s.pd, db);
    sub(s.pc, s.pd, dc);
    // A cosine pushed outside [-1, 1] by rounding gives NaN, and NaN keeps the edge.
    const double alpha = std::acos(dot(ab, ac) / std::sqrt(len[0] * len[1]));
    const double delta = std::acos(dot(db, dc) / std::sqrt(len[2] * len[3]));
    trace(__LINE__, "v[0]=%d dd=%g\n", s.T().v[0], alpha + delta);
    return alpha + delta >= PI ? 1 : 0;
}

int flipa1(WorkMesh* mesh, int t, int i, double m1[3], double m2[3], double* q1, double* q2) {
    SwapQuad s;
    if (!open_quad(mesh, t, i, s)) return 0;
    const Trace trace{t == engine_options.debug_element};
    const int v0 = mesh->triangles[t].v[0];
    const double cap = engine_options.geom_approx_cos;
    trace(__LINE__, "v[0]=%d\n", v0);
    // 3, 4. Flat within the geometric approximation; the new edge not there yet.
    const double c1 = dot(s.T().normal, s.T2().normal);
    trace(__LINE__, "v[0]=%d d1=%g\n", v0, c1);
    if (c1 < cap) return 0;
    if (edge_hash_find(s.a, s.d)) return 0;
    // 5. T1's normal.
    const double ab2 = internal::distance2(s.pa, s.pb), ad2 = internal::distance2(s.pa, s.pd);
    trace(__LINE__, "v[0]=%d d2=%g\n", v0, ad2);
    if (ab2 == 0.0 || ad2 == 0.0) return 0;
    double area1 = 0.0, area2 = 0.0;
    if (!internal::unit_normal(s.pa, s.pb, s.pd, m1, &area1)) return 0;
    trace(__LINE__, "v[0]=%d dd1=%g\n", v0, area1);
    // 6, 7. T1 inside the cones of a, b and d.
    bool computed = false;
    double d1 = 0.0, d2 = 0.0;
    const double gap = geometric_gap(s, &computed, &d1, &d2);
    trace(__LINE__, "v[0]=%d d1=%g d2=%g migap=%g qt=%g\n", v0, d1, d2, gap, s.qt);
    const double ga = cone_bound(s.na, cap, gap), gb = cone_bound(s.nb, cap, gap);
    const double gc = cone_bound(s.nc, cap, gap), gd = cone_bound(s.nd, cap, gap);
    trace(__LINE__, "v[0]=%d n1 .na=%g ga=%g .nb=%g gb=%g .nc=%g gc=%g\n", v0, dot(m1, s.na->n), ga,
          dot(m1, s.nb->n), gb, dot(m1, s.nd->n), gd);
    if (dot(m1, s.na->n) < ga || dot(m1, s.nb->n) < gb || dot(m1, s.nd->n) < gd) return 0;
    // 8, 9. T2's normal, close to T1's.
    const double ac2 = internal::distance2(s.pa, s.pc);
    trace(__LINE__, "v[0]=%d d4=%g\n", v0, ac2);
    if (ac2 == 0.0) return 0;
    if (!internal::unit_normal(s.pa, s.pd, s.pc, m2, &area2)) return 0;
    trace(__LINE__, "v[0]=%d dd2=%g\n", v0, area2);
    if (dot(m1, m2) < cap) return 0;
    // 10. T2 inside the cones of a, d and c.
    trace(__LINE__, "v[0]=%d n2 .na=%g ga=%g .nb=%g gb=%g .nc=%g gc=%g\n", v0, dot(m2, s.na->n), ga,
          dot(m2, s.nd->n), gd, dot(m2, s.nc->n), gc);
    if (dot(m2, s.na->n) < ga || dot(m2, s.nd->n) < gd || dot(m2, s.nc->n) < gc) return 0;
    trace(__LINE__, "v[0]=%d d6=%g\n", v0, dot(m1, m2));
    // 11. The new edge must not leave the tangent planes more than the old one.
    const double bc2 = internal::distance2(s.pb, s.pc);
    if (mesh->dimension == 3 && bc2 > 0.0) {
        double ad[3], bc[3];
        sub(s.pd, s.pa, ad);
        sub(s.pc, s.pb, bc);
        const double dev_new = edge_deviation(ad, s.na->n, s.nd->n);
        const double dev_old = edge_deviation(bc, s.nb->n, s.nc->n);
        trace(__LINE__, "v[0]=%d deva=%g devi=%g\n", v0, dev_new, dev_old);
        if (dev_new > dev_old) return 0;
    }
    // 12, 13. The new edge's size no worse than the old one's (or than 1/sqrt 2).
    const double bd2 = internal::distance2(s.pb, s.pd), cd2 = internal::distance2(s.pc, s.pd);
    if (bd2 == 0.0 || cd2 == 0.0) return 0;
    const double l_new = folded_length(mesh, s.a, s.d), l_old = folded_length(mesh, s.b, s.c);
    trace(__LINE__, "v[0]=%d tailac=%g tailbd=%g\n", v0, l_new, l_old);
    if (l_new < std::min(l_old, SQRT_HALF)) return 0;
    // 14, 15. Both new triangles reach the target quality; m1, m2 stay Euclidean.
    if ((engine_options.mode_bits & MODE_ISOTROPIC) || mesh->metrics == nullptr) {
        *q1 = area1 / (ad2 + ab2 + bd2);
        *q2 = area2 / (ac2 + ad2 + cd2);
    } else {
        const WorkMetric* mt = mesh->metrics;
        double n[3];
        if (!triangle_metric_inradius(s.pa, s.pb, s.pd, mt[s.a].m, mt[s.b].m, mt[s.d].m, q1, n) ||
            !triangle_metric_inradius(s.pa, s.pd, s.pc, mt[s.a].m, mt[s.d].m, mt[s.c].m, q2, n)) {
            return 0;
        }
    }
    trace(__LINE__, "v[0]=%d q1=%g qtarget=%g\n", v0, *q1, s.qt);
    trace(__LINE__, "v[0]=%d q2=%g qtarget=%g\n", v0, *q2, s.qt);
    if (*q1 < s.qt || *q2 < s.qt) return 0;
    trace(__LINE__, "v[0]=%d ti=%d tv=%d\n", v0, s.T().edge_flags[i], s.T2().edge_flags[s.j]);
    return 1;
}

int flipa2(WorkMesh* mesh, int t, int i, double m1[3], double m2[3], double* q1, double* q2,
           double* hd1, double* hd2, double band, double cone_cap) {
    SwapQuad s;
    if (!open_quad(mesh, t, i, s)) return 0;
    const Trace trace{t == engine_options.debug_element};
    const int v0 = mesh->triangles[t].v[0];
    trace(__LINE__, "v[0]=%d ti=%d tv=%d\n", v0, s.T().edge_flags[i], s.T2().edge_flags[s.j]);
    // 3. Nearly coplanar, unless one of the pair is poor.
    const double c1 = dot(s.T().normal, s.T2().normal);
    trace(__LINE__, "v[0]=%d ang1=%g\n", v0, c1);
    if (s.T().quality > 0.01 && s.T2().quality > 0.01 && c1 < COS_1_DEGREE) return 0;
    if (edge_hash_find(s.a, s.d)) return 0;
    trace(__LINE__, "v[0]=%d\n", v0);
    // 5. T1's normal.
    const double ab2 = internal::distance2(s.pa, s.pb), ad2 = internal::distance2(s.pa, s.pd);
    trace(__LINE__, "v[0]=%d d1=%g\n", v0, ab2);
    trace(__LINE__, "v[0]=%d d2=%g\n", v0, ad2);
    if (ab2 == 0.0 || ad2 == 0.0) return 0;
    double area1 = 0.0, area2 = 0.0;
    if (!internal::unit_normal(s.pa, s.pb, s.pd, m1, &area1)) return 0;
    trace(__LINE__, "v[0]=%d dd1=%g\n", v0, area1);
    // 6, 7. Cones capped by the caller's bound, without the gap.
    const double ga = cone_bound(s.na, cone_cap, 0.0), gb = cone_bound(s.nb, cone_cap, 0.0);
    const double gc = cone_bound(s.nc, cone_cap, 0.0), gd = cone_bound(s.nd, cone_cap, 0.0);
    trace(__LINE__, "v[0]=%d n1 .na=%g ga=%g .nb=%g gb=%g .nc=%g gc=%g\n", v0, dot(m1, s.na->n), ga,
          dot(m1, s.nb->n), gb, dot(m1, s.nd->n), gd);
    if (dot(m1, s.na->n) < ga || dot(m1, s.nb->n) < gb || dot(m1, s.nd->n) < gd) return 0;
    // 8, 9. T2's normal; the new pair within 1 degree.
    const double ac2 = internal::distance2(s.pa, s.pc);
    trace(__LINE__, "v[0]=%d d4=%g\n", v0, ac2);
    if (ac2 == 0.0) return 0;
    if (!internal::unit_normal(s.pa, s.pd, s.pc, m2, &area2)) return 0;
    trace(__LINE__, "v[0]=%d dd2=%g\n", v0, area2);
    if (dot(m1, m2) < COS_1_DEGREE) return 0;
    // 10. b's distance from T2 adds to t2's deviation.
    double ab[3], dc[3];
    sub(s.pb, s.pa, ab);
    *hd2 = std::fabs(dot(m2, ab));
    trace(__LINE__, "v[0]=%d hd2=%g dish=%g lbande=%g\n", v0, *hd2, s.T2().deviation, band);
    if (s.T2().deviation + *hd2 > band) return 0;
    // 11. T2 inside the cones of a, d and c.
    trace(__LINE__, "v[0]=%d n2 .na=%g ga=%g .nb=%g gb=%g .nc=%g gc=%g\n", v0, dot(m2, s.na->n), ga,
          dot(m2, s.nd->n), gd, dot(m2, s.nc->n), gc);
    if (dot(m2, s.na->n) < ga || dot(m2, s.nd->n) < gd || dot(m2, s.nc->n) < gc) return 0;
    // 12-14. Qualities, and c's distance from T1 added to t's deviation.
    const double bd2 = internal::distance2(s.pb, s.pd), cd2 = internal::distance2(s.pc, s.pd);
    *q1 = area1 / (ab2 + ad2 + bd2);
    trace(__LINE__, "v[0]=%d q1=%g qtarget=%g\n", v0, *q1, s.qt);
    if (*q1 < s.qt) return 0;
    sub(s.pc, s.pd, dc);
    *hd1 = std::fabs(dot(m1, dc));
    trace(__LINE__, "v[0]=%d hd1=%g dish=%g lbande=%g\n", v0, *hd1, s.T2().deviation, band);
    if (s.T().deviation + *hd1 > band) return 0;
    *q2 = area2 / (ac2 + ad2 + cd2);
    trace(__LINE__, "v[0]=%d q2=%g qtarget=%g\n", v0, *q2, s.qt);
    return *q2 >= s.qt ? 1 : 0;
}

}  // namespace polish
