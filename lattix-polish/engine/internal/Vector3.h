// Small 3-vector helpers shared by the engine's geometric kernels.
#pragma once

#include <cmath>

#include "engine/WorkMesh.h"

namespace polish {
namespace internal {

inline void point_of(const WorkVertex& v, double p[3]) {
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
}
inline double dot(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline void sub(const double a[3], const double b[3], double out[3]) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}
inline void cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
inline double norm(const double a[3]) { return std::sqrt(dot(a, a)); }
/// Divides a by its length when that is positive; returns the length.
inline double normalise(double a[3]) {
    const double l = norm(a);
    if (l > 0.0) {
        a[0] /= l;
        a[1] /= l;
        a[2] /= l;
    }
    return l;
}
/// Vector from vertex a to vertex b.
inline void edge_vector(const WorkVertex& a, const WorkVertex& b, double out[3]) {
    out[0] = b.x - a.x;
    out[1] = b.y - a.y;
    out[2] = b.z - a.z;
}

inline double distance2(const double p[3], const double q[3]) {
    double u[3];
    sub(q, p, u);
    return dot(u, u);
}

/// Unit normal of (p, q, r) from (q - p) x (r - p) and its length (twice the area); false
/// when zero.
inline bool unit_normal(const double p[3], const double q[3], const double r[3], double m[3],
                        double* twice_area) {
    double u[3], v[3];
    sub(q, p, u);
    sub(r, p, v);
    cross(u, v, m);
    const double l2 = dot(m, m);
    if (!(l2 > 0.0)) return false;
    *twice_area = std::sqrt(l2);
    for (int k = 0; k < 3; ++k) m[k] /= *twice_area;
    return true;
}

/// Local corner numbers after and before corner i.
inline int next3(int i) { return i == 2 ? 0 : i + 1; }
inline int prev3(int i) { return i == 0 ? 2 : i - 1; }

}  // namespace internal
}  // namespace polish
