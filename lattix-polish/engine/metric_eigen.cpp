// Cubic roots by Newton's method with deflation, and eigenvectors of a symmetric 3x3 matrix
// from the cross products of the rows of A - l I.
#include <algorithm>
#include <cmath>

#include "engine/MetricEigen.h"
#include "messages/Messages.h"

namespace polish {
namespace {

constexpr double TOLERANCE = 1e-10;
constexpr double EXACT = 1e-15;

double cubic(const double c[3], double x) { return ((x + c[2]) * x + c[1]) * x + c[0]; }

// A diagnostic of the root finder, through the message layer rather than standard error.
void report(const char* format, double value) {
    msgbuf_begin("src/metrics/newton3", 1);
    msgbuf_append(format, value);
    msgbuf_append("\n");
    msgbuf_send(0);
}

void cross(const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

double norm2(const double* a) { return a[0] * a[0] + a[1] * a[1] + a[2] * a[2]; }

// Scales v to unit length; a zero vector stays zero.
void normalise(double* v) {
    const double n = std::sqrt(norm2(v));
    if (n > 0.0) {
        for (int k = 0; k < 3; ++k) v[k] /= n;
    }
}

// The rows of A - l I.
void shifted_rows(const double a[9], double l, double rows[9]) {
    std::copy(a, a + 9, rows);
    rows[0] -= l;
    rows[4] -= l;
    rows[8] -= l;
}

// The unit null vector of A - l I: the longest of the cross products of its rows.
void null_vector(const double a[9], double l, double* out) {
    double r[9], k1[3], k2[3], k3[3];
    shifted_rows(a, l, r);
    cross(r, r + 6, k1);
    cross(r, r + 3, k2);
    cross(r + 3, r + 6, k3);
    const double n1 = norm2(k1), n2 = norm2(k2), n3 = norm2(k3);
    const double* pick = k3;
    if (n1 > n2 && n1 > n3) {
        pick = k1;
    } else if (n2 >= n1 && n2 > n3) {
        pick = k2;
    }
    std::copy(pick, pick + 3, out);
    normalise(out);
}

}  // namespace

int newton3(const double c[3], double roots[3]) {
    // 1. The derivative 3x^2 + b x + c1 and its discriminant.
    const double b = 2.0 * c[2];
    const double D = b * b - 12.0 * c[1];
    const double threshold = TOLERANCE * b * b;
    // 2. No two distinct extrema: a triple root or none.
    if (D <= threshold) {
        if (std::fabs(D) >= threshold) return 0;
        const double x = -c[2] / 3.0;
        roots[0] = roots[1] = roots[2] = x;
        return std::fabs(cubic(c, x)) > TOLERANCE ? 0 : 3;
    }
    // 3. A double root sits at an extremum.
    const double sqrt_d = std::sqrt(D);
    const double x1 = (-b - sqrt_d) / 6.0;
    const double x2 = (sqrt_d - b) / 6.0;
    const double double_root = std::fabs(cubic(c, x2)) < EXACT   ? x2
                               : std::fabs(cubic(c, x1)) < EXACT ? x1
                                                                 : NAN;
    if (!std::isnan(double_root)) {
        roots[0] = roots[1] = double_root;
        roots[2] = -c[2] - 2.0 * double_root;
        return std::fabs(cubic(c, roots[2])) > TOLERANCE ? 0 : 2;
    }
    // 4. Newton's method from the inflection point.
    double x = -c[2] / 3.0;
    for (int step = 0; step < 50; ++step) {
        const double previous = x;
        x -= cubic(c, x) / ((3.0 * x + b) * x + c[1]);
        if (std::fabs(cubic(c, x)) < EXACT) break;
        if (std::fabs(x - previous) < TOLERANCE * std::fabs(x)) break;
    }
    const double fx = cubic(c, x);
    if (std::fabs(fx) > TOLERANCE) {
        report("  ## ERR 9102, newton3, no root found (fx %E).", fx);
        return 0;
    }
    // 5. Deflation to the quadratic of the other two roots.
    roots[0] = x;
    const double p = x + c[2];
    const double d = p * p - 4.0 * (x * p + c[1]);
    if (!(d > 0.0)) {
        msgbuf_begin("src/metrics/newton3", 2);
        msgbuf_append("  ## ERR 9103, newton3, det = 0.\n");
        msgbuf_send(0);
        return 0;
    }
    roots[1] = (std::sqrt(d) - p) / 2.0;
    roots[2] = (-p - std::sqrt(d)) / 2.0;
    return 1;
}

int sym_metric_eigen(int packed, const double* metric, double values[3], double vectors[9]) {
    double a[9];
    if (packed) {
        const double* m = metric;  // m11, m12, m13, m22, m23, m33
        const double full[9] = {m[0], m[1], m[2], m[1], m[3], m[4], m[2], m[4], m[5]};
        std::copy(full, full + 9, a);
    } else {
        std::copy(metric, metric + 9, a);
    }
    // 1. The diagonal and the axes.
    const double axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(axes, axes + 9, vectors);
    values[0] = a[0];
    values[1] = a[4];
    values[2] = a[8];
    // 2. Negligible or diagonal matrices stand as they are.
    double s = 0.0;
    for (double v : a) s = std::max(s, std::fabs(v));
    if (s < 5e-6) return 1;
    for (double& v : a) v /= s;
    double off = 0.0;
    for (int k : {1, 2, 3, 5, 6, 7}) off = std::max(off, std::fabs(a[k]));
    if (off < 1e-15) return 1;
    // 3. The characteristic cubic.
    const double c[3] = {
        -(a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
          a[2] * (a[3] * a[7] - a[4] * a[6])),
        a[0] * a[4] - a[1] * a[3] + a[0] * a[8] - a[2] * a[6] + a[4] * a[8] - a[5] * a[7],
        -(a[0] + a[4] + a[8])};
    const int found = newton3(c, values);
    if (found < 1) return 0;
    // 4. The eigenvectors.
    if (found == 1) {
        for (int k = 0; k < 3; ++k) null_vector(a, values[k], vectors + 3 * k);
    } else if (found == 2) {
        null_vector(a, values[2], vectors + 6);
        double r[9];
        shifted_rows(a, values[2], r);
        const double* first = norm2(r) > norm2(r + 3) ? r : r + 3;
        std::copy(first, first + 3, vectors);
        normalise(vectors);
        cross(vectors + 6, vectors, vectors + 3);
        normalise(vectors + 3);
    }
    // 5. Back to the input's magnitude.
    for (int k = 0; k < 3; ++k) values[k] *= s;
    return found;
}

}  // namespace polish
