// Metric algebra: inversion, intersection by simultaneous reduction, interpolation,
// gradation, curvature sizes and metrics, and the measures the operators use.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/EngineOptions.h"
#include "engine/MetricAlgebra.h"
#include "engine/MetricEigen.h"
#include "messages/Messages.h"

namespace polish {
namespace {

// The bound is absolute, so it limits the sizes that can be inverted: an isotropic metric of size
// h has determinant h^-6, which drops under 1e-18 once h exceeds about 1000.
constexpr double SINGULAR_DET = 1e-18;
constexpr double HALF_SQRT3 = 0.8660254037844386;

// Full 3x3 matrix (row by row) of a packed symmetric metric.
void unpack(const double m[6], double a[9]) {
    // Packed order is 11, 12, 13, 22, 23, 33, so the diagonal sits at 0, 3 and 5.
    a[0] = m[0], a[1] = m[1], a[2] = m[2];
    a[3] = m[1], a[4] = m[3], a[5] = m[4];
    a[6] = m[2], a[7] = m[4], a[8] = m[5];
}

// The bound is absolute: finish_metric scales the metric first, simred_a passes it as it is.
bool off_diagonal_below(const double m[6], double bound) {
    return std::fabs(m[1]) < bound && std::fabs(m[2]) < bound && std::fabs(m[4]) < bound;
}

double largest_component(const double m[6]) {
    double s = 0.0;
    for (int k = 0; k < 6; ++k) s = std::max(s, std::fabs(m[k]));
    return s;
}

// m = sum of mu_k e_k e_k^T over the three unit vectors e (vector k at 3k).
void compose(const double mu[3], const double e[9], double m[6]) {
    // Components accumulate below, so m starts from zero. The mu are the eigenvalues of m only if
    // the vectors in e are orthonormal.
    for (int k = 0; k < 6; ++k) m[k] = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double* v = e + 3 * k;
        m[0] += mu[k] * v[0] * v[0];
        m[1] += mu[k] * v[0] * v[1];
        m[2] += mu[k] * v[0] * v[2];
        m[3] += mu[k] * v[1] * v[1];
        m[4] += mu[k] * v[1] * v[2];
        m[5] += mu[k] * v[2] * v[2];
    }
}

void print_components(const double m[6]) {
    std::fprintf(stderr, "  %.6f %.6f %.6f\n", m[0], m[1], m[2]);
    std::fprintf(stderr, "%.6f %.6f\n", m[3], m[4]);
    std::fprintf(stderr, "%.6f\n", m[5]);
}

// Steps shared by simred_a and grad_a once a candidate m is composed: scale by its largest
// component, snap a nearly diagonal result to its diagonal, else check that it is positive.
// 1 when m is a metric; 0 after the diagnostics of routine on standard error.
int finish_metric(double m[6], const char* routine, const double mu[3]) {
    const double s = largest_component(m);
    if (s < 1e-10) {
        // A null mu means the call came from simred_a; grad_a passes its own mu, which also
        // selects the form of the diagnostics.
        if (mu == nullptr) {
            message_args.text1 = routine;
            message_args.text2 = "null matrix";
            prierr(KIND_ERROR, 32, -1);
        } else {
            std::fprintf(stderr, "  ## ERR 9200, %s, null matrix.\n", routine);
        }
        return 0;
    }
    // With the largest component at 1, the bounds 5e-6 and -1e-6 below are relative. For a largest
    // component of 4, an off-diagonal 1e-5 becomes 2.5e-6 and is dropped.
    for (int k = 0; k < 6; ++k) m[k] /= s;
    if (off_diagonal_below(m, 5e-6)) {
        m[0] = std::fabs(m[0]) * s;
        m[3] = std::fabs(m[3]) * s;
        m[5] = std::fabs(m[5]) * s;
        m[1] = m[2] = m[4] = 0.0;
        return 1;
    }
    double values[3], vectors[9];
    const int code = sym_metric_eigen(1, m, values, vectors);
    // Restores the magnitude before either return. The printed components are therefore in the
    // caller's units, while the printed Lambda belong to the scaled matrix.
    for (int k = 0; k < 6; ++k) m[k] *= s;
    // Slightly negative eigenvalues pass as rounding, so a return of 1 does not promise strict
    // positivity.
    if (values[0] < -1e-6 || values[1] < -1e-6 || values[2] < -1e-6) {
        std::fprintf(stderr, "  ## ERR 9201, %s, not a metric !\n", routine);
        print_components(m);
        std::fprintf(stderr, "  Lambda %f %f %f\n", values[0], values[1], values[2]);
        if (mu != nullptr) std::fprintf(stderr, "  hh %f %f %f %d\n", mu[0], mu[1], mu[2], code);
        return 0;
    }
    return 1;
}

// Stores metric m into record, or intersects it with what the record holds.
void merge_metric(WorkMetric& record, const double m[6]) {
    // A negative k1 marks a record that holds no metric yet, so there is nothing to intersect
    // with.
    if (record.k1 < 0.0) {
        std::copy(m, m + 6, record.m);
        return;
    }
    // simred_a may fill its output and still fail in finish_metric; the separate buffer keeps
    // record.m intact for the fallback below.
    double out[6];
    if (simred_a(m, record.m, out)) {
        std::copy(out, out + 6, record.m);
    } else {
        for (int k = 0; k < 6; ++k) record.m[k] = (m[k] + record.m[k]) * HALF_SQRT3;
    }
}

}  // namespace

// Squared length u^T M u. With an isotropic metric of size 0.5 (diagonal 4), a unit vector gives
// 4, that is length 2. The result can be negative if m is not positive.
double metric_length2(const double m[6], const double u[3]) {
    return m[0] * u[0] * u[0] + m[3] * u[1] * u[1] + m[5] * u[2] * u[2] +
           2.0 * (m[1] * u[0] * u[1] + m[2] * u[0] * u[2] + m[4] * u[1] * u[2]);
}

// Cofactors over the determinant. On 0, out is untouched. It must not overlap m, whose components
// are still read after out[0] to out[2] are written.
int sym_metric_inverse(const double m[6], double out[6]) {
    if (largest_component(m) == 0.0) return 0;
    const double c11 = m[3] * m[5] - m[4] * m[4];
    const double c12 = m[2] * m[4] - m[1] * m[5];
    const double c13 = m[1] * m[4] - m[2] * m[3];
    const double det = m[0] * c11 + m[1] * c12 + m[2] * c13;
    if (std::fabs(det) < SINGULAR_DET) return 0;
    const double inv = 1.0 / det;
    out[0] = c11 * inv;
    out[1] = c12 * inv;
    out[2] = c13 * inv;
    out[3] = (m[0] * m[5] - m[2] * m[2]) * inv;
    out[4] = (m[1] * m[2] - m[0] * m[4]) * inv;
    out[5] = (m[0] * m[3] - m[1] * m[1]) * inv;
    return 1;
}

// General inverse with no symmetry assumed, as simred_a needs for its eigenvector matrix. The same
// rules on failure and overlap hold as for sym_metric_inverse.
int matrix3_inverse(const double a[9], double out[9]) {
    bool all_zero = true;
    for (int k = 0; k < 9; ++k) all_zero = all_zero && a[k] == 0.0;
    if (all_zero) return 0;
    const double c00 = a[4] * a[8] - a[5] * a[7];
    const double c01 = a[5] * a[6] - a[3] * a[8];
    const double c02 = a[3] * a[7] - a[4] * a[6];
    const double det = a[0] * c00 + a[1] * c01 + a[2] * c02;
    if (std::fabs(det) < SINGULAR_DET) return 0;
    const double inv = 1.0 / det;
    out[0] = c00 * inv;
    out[1] = (a[2] * a[7] - a[1] * a[8]) * inv;
    out[2] = (a[1] * a[5] - a[2] * a[4]) * inv;
    out[3] = c01 * inv;
    out[4] = (a[0] * a[8] - a[2] * a[6]) * inv;
    out[5] = (a[2] * a[3] - a[0] * a[5]) * inv;
    out[6] = c02 * inv;
    out[7] = (a[1] * a[6] - a[0] * a[7]) * inv;
    out[8] = (a[0] * a[4] - a[1] * a[3]) * inv;
    return 1;
}

// Keeps the stricter metric in each common direction. m1 must be invertible, m2 need not be. A 0
// from finish_metric leaves a rejected candidate in out, so use out only on 1.
int simred_a(const double m1[6], const double m2[6], double out[6]) {
    // 1. Two diagonal metrics intersect componentwise.
    if (off_diagonal_below(m1, 1e-6) && off_diagonal_below(m2, 1e-6)) {
        // A larger component means a smaller size: diagonals (4, 1, 1) and (1, 9, 1) give (4, 9,
        // 1), sizes 1/2, 1/3 and 1.
        out[0] = std::max(m1[0], m2[0]);
        out[3] = std::max(m1[3], m2[3]);
        out[5] = std::max(m1[5], m2[5]);
        out[1] = out[2] = out[4] = 0.0;
        return 1;
    }
    // 2. N = M1^-1 M2, whose eigenvectors reduce both metrics at once.
    double inv1[6], a[9], b[9], n[9];
    if (!sym_metric_inverse(m1, inv1)) return 0;
    unpack(inv1, a);
    unpack(m2, b);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            n[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
        }
    }
    // 3. Decompose N.
    double values[3], e[9];
    // The product of two symmetric matrices is in general not symmetric, so N is passed as nine
    // full components (packed = 0).
    const int code = sym_metric_eigen(0, n, values, e);
    if (code == 0) return 0;
    // A multiple of the identity may also come back as a "diagonal" matrix with code 1.
    const double spread =
        std::max({std::fabs(values[0] - values[1]), std::fabs(values[1] - values[2]),
                  std::fabs(values[0] - values[2])});
    if (code == 3 || spread <= 1e-12 * std::fabs(values[0])) {
        // M2 = lambda M1: the larger of the two bounds both (the reduction has no basis).
        const double lambda = values[0];
        // If M2 = 4 M1, lambda is 4 and M2 is returned; if M2 = M1 / 4, M1 is.
        std::copy(lambda >= 1.0 ? m2 : m1, (lambda >= 1.0 ? m2 : m1) + 6, out);
        return 1;
    }
    // 4. out = Q^T diag(mu) Q with Q the inverse of the eigenvector matrix P.
    double p[9], q[9];
    for (int k = 0; k < 3; ++k) {
        // Eigenvectors are stored as rows of e but must be the columns of P.
        for (int r = 0; r < 3; ++r) p[3 * r + k] = e[3 * k + r];
    }
    // The eigenvectors of N are in general not orthogonal to each other, so the transpose of P
    // cannot stand in for its inverse.
    if (!matrix3_inverse(p, q)) return 0;
    double mu[3];
    for (int k = 0; k < 3; ++k) {
        mu[k] = std::max(metric_length2(m1, e + 3 * k), metric_length2(m2, e + 3 * k));
    }
    // out_ij = sum_k q_ki mu_k q_kj
    const int index[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    for (int c = 0; c < 6; ++c) {
        const int i = index[c][0], j = index[c][1];
        out[c] = 0.0;
        for (int k = 0; k < 3; ++k) out[c] += q[3 * k + i] * mu[k] * q[3 * k + j];
    }
    // 5.-7. Scale, snap or check.
    return finish_metric(out, "simred_a", nullptr);
}

// Blends the inverses, so squared sizes vary linearly: halfway between sizes 1 and 2 the inverse
// is 2.5, a size of about 1.58. t = 0 gives a, t = 1 gives b. Only out.m is written, and only on
// success, so out may be a or b.
int metric_interpolate(const WorkMetric& a, const WorkMetric& b, WorkMetric& out, double t) {
    double ia[6], ib[6], sum[6], m[6];
    if (!sym_metric_inverse(a.m, ia) || !sym_metric_inverse(b.m, ib)) return 0;
    for (int k = 0; k < 6; ++k) sum[k] = (1.0 - t) * ia[k] + t * ib[k];
    if (!sym_metric_inverse(sum, m)) return 0;
    std::copy(m, m + 6, out.m);
    return 1;
}

// Same blend of inverses for three metrics. The weights must sum to 1, or three equal metrics
// would not give themselves back.
int metric_interpolate3(const WorkMetric& a, const WorkMetric& b, const WorkMetric& c,
                        WorkMetric& out, const double w[3]) {
    double ia[6], ib[6], ic[6], sum[6], m[6];
    if (!sym_metric_inverse(a.m, ia) || !sym_metric_inverse(b.m, ib) ||
        !sym_metric_inverse(c.m, ic)) {
        return 0;
    }
    for (int k = 0; k < 6; ++k) sum[k] = w[0] * ia[k] + w[1] * ib[k] + w[2] * ic[k];
    if (!sym_metric_inverse(sum, m)) return 0;
    std::copy(m, m + 6, out.m);
    return 1;
}

// A return of 0 means either no change or failure. In the failure after compose, m is already
// overwritten, which is why gradate_metric works on a copy.
int grad_a(double m[6], double d, const double n[6]) {
    // 1. The directions of N, or of M when N is isotropic or cannot be decomposed.
    double values[3], e[9];
    int code = sym_metric_eigen(1, n, values, e);
    if (code == 0 || code == 3) {
        code = sym_metric_eigen(1, m, values, e);
        if (code == 0) return 0;
    }
    // 2. Each direction of N's size grown by d.
    double mu[3];
    bool changed = false;
    for (int k = 0; k < 3; ++k) {
        const double mk = metric_length2(m, e + 3 * k);
        const double nk = metric_length2(n, e + 3 * k);
        const double root = std::sqrt(std::max(nk, 0.0)) * d + 1.0;
        // In terms of sizes this is h + d: for nk = 4 (size 0.5) and d = 0.5, root is 2 and gk is
        // 1, a size of 1.
        const double gk = nk / (root * root);
        // The 1 % margin on the squared value ignores changes of about half a percent in size.
        mu[k] = gk > 1.01 * mk ? gk : mk;
        changed = changed || gk > 1.01 * mk;
    }
    // Leaves before compose, because rebuilding M from its lengths along N's directions would lose
    // its cross terms.
    if (!changed) return 0;
    compose(mu, e, m);
    return finish_metric(m, "grad_a", mu);
}

void gradate_metric(double m[6], double d, const double n[6]) {
    double copy[6];
    std::copy(m, m + 6, copy);
    if (grad_a(copy, d, n) == 1) std::copy(copy, copy + 6, m);
}

double curvature_size(WorkVertex& vertex, double k) {
    const EngineOptions& o = engine_options;
    const double tol = o.tolerance;
    const double g = o.geom_approx;
    // Chord of a unit circle whose sagitta is g: g = 0.2 gives 2 * sqrt(0.36) = 1.2. Dividing by
    // ak scales it to the radius 1/ak.
    const double c = 2.0 * std::sqrt((2.0 - g) * g);
    const double ak = std::fabs(k);
    double h = o.max_size;
    // Skips nearly flat curvature, which would divide by almost zero, and a tolerance larger than
    // the radius.
    if (tol > 0.0 && ak > 1e-10 && tol * ak <= 1.0) {
        // The chord whose sagitta on a circle of radius 1/|k| is the tolerance.
        h = std::min(h, 2.0 * std::sqrt((2.0 - tol * ak) * tol * ak) / ak);
    }
    if (g > 0.0 && h * ak > c) h = std::min(h, c / ak);
    // max_size is applied last and so wins if the two limits cross.
    h = std::min(std::max(h, o.min_size), o.max_size);
    if (vertex.size < 0.0 || vertex.size > h) vertex.size = h;
    return h;
}

int curvature_metric(WorkVertex& vertex, WorkMetric& record, double k1, double k2,
                     const double d1[3], const double d2[3]) {
    const double hmax = engine_options.max_size;
    // Both calls also lower vertex.size, before the gradation below adjusts h1 and h2.
    double h1 = curvature_size(vertex, k1);
    double h2 = curvature_size(vertex, k2);
    double h3 = hmax;
    double g = engine_options.gradation;
    if (g > 0.0) {
        // Makes g a ratio of at least 1, so 0.8 acts as 1.25.
        if (g < 1.0) g = 1.0 / g;
        // h1 is cut first and h2 then uses the new h1. With g = 1.5, hmax = 10, h1 = 1 and h2 =
        // 0.1, h1 becomes 0.15, h2 stays 0.1 and h3 becomes 0.15.
        h1 = std::min({g * hmax, g * h2, h1});
        h2 = std::min({g * hmax, g * h1, h2});
        h3 = std::min({g * h2, g * h1, hmax});
    }
    // The third direction is unit length only if d1 and d2 are orthogonal unit vectors, which
    // compose relies on.
    const double n[3] = {d1[1] * d2[2] - d1[2] * d2[1], d1[2] * d2[0] - d1[0] * d2[2],
                         d1[0] * d2[1] - d1[1] * d2[0]};
    const double e[9] = {d1[0], d1[1], d1[2], d2[0], d2[1], d2[2], n[0], n[1], n[2]};
    const double mu[3] = {1.0 / (h1 * h1), 1.0 / (h2 * h2), 1.0 / (h3 * h3)};
    double m[6];
    compose(mu, e, m);
    merge_metric(record, m);
    // Must follow merge_metric, which reads the old k1 to tell whether the record is empty.
    record.k1 = k1;
    record.k2 = k2;
    return 1;
}

// Size h along x and y, and the maximum size along z. h must not be zero.
int metric_from_size(WorkMetric& record, double h) {
    const double hmax = engine_options.max_size;
    const double m[6] = {1.0 / (h * h), 0.0, 0.0, 1.0 / (h * h), 0.0, 1.0 / (hmax * hmax)};
    merge_metric(record, m);
    // Here k1 and k2 hold the size, not curvatures; a positive h also marks the record as filled
    // for the next merge.
    record.k1 = record.k2 = h;
    return 1;
}

double aniso_edge_length(const double p0[3], const double p1[3], const double m0[6],
                         const double m1[6]) {
    const double e[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const double s0 = metric_length2(m0, e), s1 = metric_length2(m1, e);
    // The floor keeps a zero-length edge from giving 0 / 0 below and a negative square from
    // reaching sqrt.
    const double l0 = s0 <= 1e-10 ? 1e-10 : std::sqrt(s0);
    const double l1 = s1 <= 1e-10 ? 1e-10 : std::sqrt(s1);
    // Simpson's rule with the harmonic mean as middle value, which suits a size varying linearly
    // along the edge: lengths 1 and 2 give about 1.389, where the exact integral is 1.386.
    return (l0 + l1 + 8.0 * l0 * l1 / (l0 + l1)) / 6.0;
}

double iso_edge_length(const WorkVertex& a, const WorkVertex& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Same rule as aniso_edge_length, with the mean of the two sizes at the middle. Both sizes
    // must be positive, so unset negative ones must be filled first.
    return length * ((1.0 / a.size + 1.0 / b.size + 8.0 / (a.size + b.size)) / 6.0);
}

// The parameter t runs from b (0) to a (1), and w receives the vector from p to the closest point.
// For a = (0,0,0), b = (4,0,0), p = (1,3,0), t is 12/16 = 0.75, w is (0,-3,0) and the distance 3.
double segment_distance(const double p[3], const double a[3], const double b[3], double w[3]) {
    const double ba[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double bp[3] = {b[0] - p[0], b[1] - p[1], b[2] - p[2]};
    const double len2 = ba[0] * ba[0] + ba[1] * ba[1] + ba[2] * ba[2];
    // A segment no longer than about 1e-3 is treated as the point b.
    double t = len2 > 1e-6 ? (bp[0] * ba[0] + bp[1] * ba[1] + bp[2] * ba[2]) / len2 : 0.0;
    t = t > 0.0 ? std::min(t, 1.0) : 0.0;
    for (int k = 0; k < 3; ++k) w[k] = bp[k] - t * ba[k];
    return std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
}

// Cosine between the directions b to a and d to c. Squared lengths are floored at 1e-6, so a zero
// vector gives 0 instead of a division by zero, and very short ones give a value nearer 0 than the
// true cosine.
double direction_cosine(const double a[3], const double b[3], const double c[3],
                        const double d[3]) {
    const double u[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    const double v[3] = {c[0] - d[0], c[1] - d[1], c[2] - d[2]};
    const double uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
    const double vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    return (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) /
           (std::sqrt(std::max(uu, 1e-6)) * std::sqrt(std::max(vv, 1e-6)));
}

}  // namespace polish
