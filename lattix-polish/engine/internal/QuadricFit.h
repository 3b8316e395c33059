// The local quadric fit of a surface at a vertex: samples of the neighbourhood in a tangent
// frame (t1, t2, N) at P, summed into the least-squares system of
// h = a u^2 + 2 b u w + c w^2 (basis u^2, 2uw, w^2), solved by sym3_solve.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/internal/Vector3.h"

namespace polish {
namespace internal {

struct QuadricFit {
    double p[3], t1[3], t2[3], n[3];
    double a[6] = {0, 0, 0, 0, 0, 0}, rhs[3] = {0, 0, 0};
    double flatness = 0.0;  ///< largest h^2, relative to the sample's distance when under 1
    double height2 = 0.0;   ///< largest h^2
    int samples = 0;

    void add(const double q[3]) {
        const double d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
        const double u = dot(d, t1), w = dot(d, t2), h = dot(d, n);
        const double uu = u * u, ww = w * w, uw = u * w;
        a[0] += uu * uu, a[1] += 2 * uu * uw, a[2] += uu * ww;
        a[3] += 4 * uu * ww, a[4] += 2 * uw * ww, a[5] += ww * ww;
        rhs[0] += uu * h, rhs[1] += 2 * uw * h, rhs[2] += ww * h;
        const double d2 = dot(d, d);
        flatness = std::max(flatness, (d2 > 1e-6 && d2 < 1.0) ? h * h / d2 : h * h);
        height2 = std::max(height2, h * h);
        ++samples;
    }
};

// Tangent frame across the unit normal n; edge (from P to a neighbour) serves when n has no
// usable component. False when no frame can be had.
inline bool tangent_frame(const double n[3], const double edge[3], double t1[3], double t2[3]) {
    if (std::fabs(n[0]) > 1e-6) {
        t1[0] = -(n[2] + n[1]) / n[0], t1[1] = 1, t1[2] = 1;
    } else if (std::fabs(n[1]) > 1e-6) {
        t1[0] = 1, t1[1] = -(n[0] + n[2]) / n[1], t1[2] = 1;
    } else if (std::fabs(n[2]) > 1e-6) {
        t1[0] = 1, t1[1] = 1, t1[2] = -(n[0] + n[1]) / n[2];
    } else {
        const double along = dot(edge, n);
        for (int k = 0; k < 3; ++k) t1[k] = edge[k] - along * n[k];
    }
    const double len = std::sqrt(dot(t1, t1));
    if (len <= 0.0) return false;
    for (int k = 0; k < 3; ++k) t1[k] /= len;
    cross(n, t1, t2);
    return true;
}

}  // namespace internal
}  // namespace polish
