// Geometric kernels on triangles that the remeshing engine calls very often.
#pragma once

namespace polish {

/// Unit normal n and shape quality q of the triangle (a, b, c): q is twice the area over the
/// sum of the squared side lengths (sqrt(3)/6 for an equilateral triangle), n the normalised
/// (b - a) x (c - a). Returns 1, or 0 for a degenerate triangle with q = 0 and n = (0, 0, 0).
int triangle_normal_quality(const double a[3], const double b[3], const double c[3], double* q,
                            double n[3]);

}  // namespace polish
