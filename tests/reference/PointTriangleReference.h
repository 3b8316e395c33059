// Point-to-triangle squared distances computed by CGAL, as an outside reference for our own
// routine. CGAL stays inside the one source file behind these plain functions.
#pragma once

namespace reference {

/// Exact squared distance from p to the triangle (a, b, c), rounded once to double (CGAL's
/// exact-construction kernel, evaluated exactly).
double ExactPointTriangleSquaredDistance(const double p[3], const double a[3], const double b[3],
                                         const double c[3]);
/// The same in CGAL's double-precision kernel with filtered predicates (the speed reference).
double FilteredPointTriangleSquaredDistance(const double p[3], const double a[3], const double b[3],
                                            const double c[3]);

}  // namespace reference
