// The point on the curved edge that a triangle side's end normals (or, on a line, its end
// tangents) describe: a cubic Bezier curve through the side's ends.
#include <cmath>

#include "engine/EngineOptions.h"
#include "engine/TriangleKernels.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {
namespace {

using internal::cross;
using internal::dot;
using internal::norm;
using internal::normalise;

// An end normal closer than this cosine to the side is refused (about 20 degrees).
constexpr double TANGENT_COSINE = 0.939692;
constexpr double COS_70_DEGREES = 0.3420201433256688;

// Refusal with warning number, reporting cosine and the side's ends when shown.
int refuse(int number, double cosine, int p0, int p1, bool shown) {
    if (shown) {
        message_args.reals[0] = cosine;
        message_args.ints[0] = p0;
        message_args.ints[1] = p1;
        prierr(KIND_WARNING, number, -1);
    }
    return 0;
}

// The tangent of vertex p turned along u (a copy: the stored one is left as it is); false
// when p has none.
bool tangent_along(const WorkMesh* mesh, int p, const double u[3], double out[3]) {
    const int k = mesh->vertices[p].tangent;
    if (k <= 0) return false;
    const double* t = mesh->tangents[k].t;
    const double sign = dot(t, u) < 0.0 ? -1.0 : 1.0;
    for (int c = 0; c < 3; ++c) out[c] = sign * t[c];
    return true;
}

}  // namespace

int curved_edge_point(WorkMesh* mesh, int t, int i, double s, double x[3], double v[3]) {
    const WorkTriangle& tri = mesh->triangles[t];
    const int i0 = internal::next3(i), i1 = internal::prev3(i);
    const int p0 = tri.v[i0], p1 = tri.v[i1];
    const bool debug_warnings = engine_options.verbosity < -5;
    double P0[3], P1[3], u[3];
    internal::point_of(mesh->vertices[p0], P0);
    internal::point_of(mesh->vertices[p1], P1);
    // 1. The chord.
    internal::sub(P1, P0, u);
    if (dot(u, u) < 1e-10) return 0;
    const double L = normalise(u);
    // 2.-3. End normals, which must not lie along the chord.
    if (tri.corner_normal[i0] == 0 || tri.corner_normal[i1] == 0) return 0;
    const double* N0 = mesh->normals[tri.corner_normal[i0]].n;
    const double* N1 = mesh->normals[tri.corner_normal[i1]].n;
    const double c0 = dot(N0, u);
    if (std::fabs(c0) > TANGENT_COSINE) return refuse(4014, c0, p0, p1, debug_warnings);
    const double c1 = dot(N1, u);
    if (std::fabs(c1) > TANGENT_COSINE) return refuse(4010, c1, p0, p1, debug_warnings);

    // 4. Inner control points.
    const bool line = (tri.edge_flags[i] & (FLAG_REFERENCE | FLAG_RIDGE)) != 0;
    const bool corner0 = (mesh->vertices[p0].flags & VERTEX_CORNER) != 0;
    const bool corner1 = (mesh->vertices[p1].flags & VERTEX_CORNER) != 0;
    double B1[3], B2[3];
    if (!line) {
        const double c01 = dot(N0, N1);
        const double a0 = 6.0 * (2.0 * c0 + c1 * c01) / (4.0 - c01 * c01);
        const double a1 = 6.0 * (2.0 * c1 + c0 * c01) / (4.0 - c01 * c01);
        for (int k = 0; k < 3; ++k) {
            B1[k] = P0[k] + (L / 18.0) * (6.0 * u[k] - 2.0 * a0 * N0[k] + a1 * N1[k]);
            B2[k] = P1[k] - (L / 18.0) * (6.0 * u[k] + a0 * N0[k] - 2.0 * a1 * N1[k]);
        }
    } else if (corner0 && corner1) {
        for (int k = 0; k < 3; ++k) {
            x[k] = (1.0 - s) * P0[k] + s * P1[k];
            if (v != nullptr) v[k] = u[k];
        }
        return 1;
    } else {
        double T0[3], T1[3];
        if (!corner1 && !tangent_along(mesh, p1, u, T1)) return 0;
        if (!corner0 && !tangent_along(mesh, p0, u, T0)) return 0;
        for (int k = 0; k < 3; ++k) {
            if (corner0) {
                B2[k] = P1[k] - (L / 3.0) * T1[k];
                B1[k] = 0.5 * (P0[k] + B2[k]);
            } else if (corner1) {
                B1[k] = P0[k] + (L / 3.0) * T0[k];
                B2[k] = 0.5 * (B1[k] + P1[k]);
            } else {
                B1[k] = P0[k] + (L / 3.0) * T0[k];
                B2[k] = P1[k] - (L / 3.0) * T1[k];
            }
        }
    }
    // 5. The point.
    const double r = 1.0 - s;
    for (int k = 0; k < 3; ++k) {
        x[k] = r * r * r * P0[k] + 3.0 * s * r * r * B1[k] + 3.0 * s * s * r * B2[k] +
               s * s * s * P1[k];
    }
    // 6. The control polygon must run along the chord without folding back.
    double D0[3], D1[3];
    internal::sub(B1, P0, D0);
    internal::sub(P1, B2, D1);
    const double l0 = norm(D0), l1 = norm(D1);
    const double d0u = l0 > 0.0 ? dot(D0, u) / l0 : 1.0;
    const double d1u = l1 > 0.0 ? dot(D1, u) / l1 : 1.0;
    if (dot(D0, u) + dot(D1, u) >= L) {
        // The warning shows the steeper end of the polygon against the chord.
        return refuse(4010, std::fmin(d0u, d1u), p0, p1, engine_options.verbosity < 0);
    }
    if (l0 * l0 < 1e-6 || l1 * l1 < 1e-6) return 0;
    if (d0u <= COS_70_DEGREES) return refuse(4010, d0u, p0, p1, debug_warnings);
    if (d1u <= COS_70_DEGREES) return refuse(4010, d1u, p0, p1, debug_warnings);
    if (v == nullptr) return 1;

    // 7. On a line: the curve's tangent.
    double G[3];
    for (int k = 0; k < 3; ++k) {
        G[k] = D0[k] * r * r + 2.0 * s * r * (B2[k] - B1[k]) + D1[k] * s * s;
    }
    if (line && norm(G) > 0.0) {
        for (int k = 0; k < 3; ++k) v[k] = G[k] / norm(G);
        return 1;
    }
    // 8. Elsewhere the normal: the tangent crossed with a binormal blended along the curve.
    double d0[3] = {D0[0] / l0, D0[1] / l0, D0[2] / l0};
    double d1[3] = {D1[0] / l1, D1[1] / l1, D1[2] / l1};
    double K0[3], K1[3], K[3], B[3];
    cross(N0, d0, K0);
    cross(N1, d1, K1);
    for (int k = 0; k < 3; ++k) K[k] = K0[k] + K1[k];
    normalise(K);
    for (int k = 0; k < 3; ++k) B[k] = K0[k] * r * r + K[k] * 2.0 * s * r + K1[k] * s * s;
    cross(G, B, v);
    normalise(v);
    return 1;
}

}  // namespace polish
