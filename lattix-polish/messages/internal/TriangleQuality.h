// The triangle quality Q of the quality reports and its histogram bins.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/MetricAlgebra.h"
#include "engine/WorkMesh.h"

namespace polish {
namespace internal {

/// Q at or above this is reported as a surface too small (warning 4007).
constexpr double QUALITY_LIMIT = 1.7e11;

/// What measuring one triangle gave.
struct TriangleMeasure {
    enum Result { MEASURED, SKIPPED, SMALL_INRADIUS, TOO_SMALL } result;
    double q;         ///< Q, from 1 (equilateral) up
    double a, b, c;   ///< side lengths |p1 - p0|, |p2 - p0|, |p2 - p1|
    double area;      ///< Heron's area
    double heron;     ///< (s - a)(s - b)(s - c)
    double inradius;  ///< 0 when the product or the area is 0
};

/// Measures triangle t; metric: side lengths in the mean metric of its vertices; absolute:
/// Heron's product taken by its absolute value.
inline TriangleMeasure measure_triangle(const WorkMesh* mesh, int t, bool metric, bool absolute) {
    const WorkTriangle& T = mesh->triangles[t];
    double p[3][3];
    for (int k = 0; k < 3; ++k) {
        const WorkVertex& v = mesh->vertices[T.v[k]];
        p[k][0] = v.x, p[k][1] = v.y, p[k][2] = v.z;
    }
    const double e[3][3] = {{p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]},
                            {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]},
                            {p[2][0] - p[1][0], p[2][1] - p[1][1], p[2][2] - p[1][2]}};
    double m[6] = {1, 0, 0, 1, 0, 1};
    if (metric) {
        for (int k = 0; k < 6; ++k) {
            m[k] = (mesh->metrics[T.v[0]].m[k] + mesh->metrics[T.v[1]].m[k] +
                    mesh->metrics[T.v[2]].m[k]) /
                   3.0;
        }
    }
    double l[3];
    for (int k = 0; k < 3; ++k) {
        const double l2 = metric ? metric_length2(m, e[k])
                                 : e[k][0] * e[k][0] + e[k][1] * e[k][1] + e[k][2] * e[k][2];
        l[k] = l2 > 0.0 ? std::sqrt(l2) : 0.0;
    }
    TriangleMeasure r{TriangleMeasure::SKIPPED, 0.0, l[0], l[1], l[2], 0.0, 0.0, 0.0};
    const double s = (l[0] + l[1] + l[2]) / 2.0;
    if (s == 0.0) return r;
    r.heron = (s - l[0]) * (s - l[1]) * (s - l[2]);
    double product = s * r.heron;
    if (absolute) product = std::fabs(product);
    r.result = TriangleMeasure::SMALL_INRADIUS;
    if (product <= 0.0) return r;
    r.area = std::sqrt(product);
    if (r.area == 0.0) return r;
    r.inradius = r.area / s;
    if (!(r.inradius > 1e-8)) return r;
    r.q = std::max(1.0, (std::sqrt(3.0) / 6.0) * std::max({l[0], l[1], l[2]}) / r.inradius);
    r.result = r.q >= QUALITY_LIMIT ? TriangleMeasure::TOO_SMALL : TriangleMeasure::MEASURED;
    return r;
}

/// Histogram of measured qualities: linear[k] for k <= Q < k + 1 (Q < 10), decades[k] for
/// 10^k <= Q < 10^(k+1) up to decade_count - 1, decades[0] the number measured.
template <int DECADES>
struct QualityBins {
    int linear[10] = {};
    int decades[DECADES] = {};
    void add(double q) {
        ++decades[0];
        if (q < 10.0) {
            ++linear[static_cast<int>(q)];
        } else {
            ++decades[std::min(static_cast<int>(std::log10(q)), DECADES - 1)];
        }
    }
};

}  // namespace internal
}  // namespace polish
