// Shape quality, metric in-radius and the refresh of the triangles' metric qualities.
#include <algorithm>
#include <cmath>

#include "engine/EngineOptions.h"
#include "engine/MetricAlgebra.h"
#include "engine/TriangleKernels.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {

using internal::cross;
using internal::dot;
using internal::sub;

// Measures triangles in two ways: a Euclidean shape quality, twice the area over the summed
// squared sides, and an in-radius under a metric. updqua_a applies the second to each triangle in
// use, refreshing its quality and normal and recording the smallest value in mesh_stats. Both
// measures give zero and return 0 for a degenerate triangle.
int triangle_normal_quality(const double a[3], const double b[3], const double c[3], double* q,
                            double n[3]) {
    double ab[3], ac[3], bc[3];
    sub(b, a, ab);
    sub(c, a, ac);
    sub(c, b, bc);
    cross(ab, ac, n);
    const double length2 = dot(n, n);
    if (!(length2 > 0.0)) {
        *q = 0.0;
        n[0] = n[1] = n[2] = 0.0;
        return 0;
    }
    const double length = std::sqrt(length2);
    for (int k = 0; k < 3; ++k) n[k] /= length;
    const double sides = dot(ab, ab) + dot(ac, ac) + dot(bc, bc);
    if (!(sides > 0.0)) {
        *q = 0.0;
        return 0;
    }
    *q = length / sides;
    return 1;
}

// The metric affects only r; n is the ordinary Euclidean unit normal, and may be nonzero even when
// 0 is returned.
int triangle_metric_inradius(const double a[3], const double b[3], const double c[3],
                             const double ma[6], const double mb[6], const double mc[6], double* r,
                             double n[3]) {
    double ab[3], ac[3], bc[3];
    sub(b, a, ab);
    sub(c, a, ac);
    sub(c, b, bc);
    cross(ab, ac, n);
    if (internal::normalise(n) == 0.0) n[0] = n[1] = n[2] = 0.0;
    double m[6];
    // One averaged tensor measures all three sides, so the lengths are comparable.
    for (int k = 0; k < 6; ++k) m[k] = (ma[k] + mb[k] + mc[k]) / 3.0;
    const double l1 = std::sqrt(std::max(metric_length2(m, ab), 0.0));
    const double l2 = std::sqrt(std::max(metric_length2(m, ac), 0.0));
    const double l3 = std::sqrt(std::max(metric_length2(m, bc), 0.0));
    const double s = (l1 + l2 + l3) / 2.0;
    const double p = (s - l1) * (s - l2) * (s - l3);
    // Heron's formula gives the area as sqrt(s * p), and dividing by s gives the in-radius. Sides
    // 3, 4, 5 have s = 6 and p = 6, so r = 1. Collinear corners make p zero.
    if (s < 1e-10 || p <= 0.0) {
        *r = 0.0;
        return 0;
    }
    *r = std::sqrt(p * s) / s;
    return 1;
}

int updqua_a(WorkMesh* mesh) {
    routine_stack_push("updqua_a");
    double worst = 2.0;
    const WorkVertex* vx = mesh->vertices;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        WorkTriangle& tri = mesh->triangles[t];
        if (tri.v[0] <= 0) continue;
        double p[3][3];
        for (int k = 0; k < 3; ++k) internal::point_of(vx[tri.v[k]], p[k]);
        double r = 0.0;
        // The result can be ignored because r is set to 0 on failure, which then pulls the minimum
        // to 0.
        triangle_metric_inradius(p[0], p[1], p[2], mesh->metrics[tri.v[0]].m,
                                 mesh->metrics[tri.v[1]].m, mesh->metrics[tri.v[2]].m, &r,
                                 tri.normal);
        tri.quality = r;
        worst = std::min(worst, r);
    }
    mesh_stats.min_shape_quality = worst;
    routine_stack_pop();
    return 1;
}

}  // namespace polish
