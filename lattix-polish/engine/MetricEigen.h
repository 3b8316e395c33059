// Real roots of a cubic and the eigen-decomposition of a symmetric 3x3 metric.
#pragma once

namespace polish {

/// Real roots of x^3 + c[2] x^2 + c[1] x + c[0] into roots[3]. Returns 1 for three distinct
/// roots (Newton's root first, then the larger and the smaller of the other two), 2 for a
/// double root (roots[0] = roots[1], the simple one in roots[2]), 3 for a triple root, 0
/// when no root is found (a diagnostic line goes to the message callback); roots then hold
/// what was computed so far.
int newton3(const double c[3], double roots[3]);

/// Eigenvalues (values[3]) and unit eigenvectors (vectors[9], vector k at 3k..3k+2) of a
/// symmetric matrix: packed non-zero for the six values m11, m12, m13, m22, m23, m33, 0 for
/// nine values row by row. Returns newton3's result (1 also for a negligible or diagonal
/// matrix: its diagonal and the axes), 0 when newton3 fails (the vectors are then the axes).
int sym_metric_eigen(int packed, const double* metric, double values[3], double vectors[9]);

}  // namespace polish
