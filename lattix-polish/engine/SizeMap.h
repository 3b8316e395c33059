// The geometric size map: a target size (isotropic work) or metric (anisotropic work) at
// every vertex, from the curvature of the surface and of its ridges, bounded by min_size
// and max_size, lowered near thin parts by the surface and volume proximity, and graded so
// that neighbouring sizes differ at most by the allowed growth.
//
// Options read: mode_bits (isotropic bit), size_wo_geom, min_size, max_size, tolerance,
// geom_approx, gradation, near2d_layers, near3d_layers, debug_element and verbosity. Two of
// them are written for the rest of the computation: radpoi_a gives an unset max_size the
// value 1.4 x the bounding-box diagonal and lowers min_size to it, and cutmet may set both
// from the sizes it meets. Vertex `mark` carries the pass stamps.
#pragma once

#include "engine/WorkMesh.h"

namespace polish {

/// Engine index of the first triangle whose corners still need curvature sizes; 1 means
/// the whole mesh. Set to triangle_count + 1 at the end of every compute_size_map.
extern int sizemap_first_triangle;

/// \name The driver
/// Whole map when reset is 1 (proximity, curvature, gradation, truncation); otherwise the
/// curvature sizes of the corners of triangles created since the last call. Creates
/// mesh->metrics when absent, in isotropic work too. Returns 1, or 0 after error 504 (a
/// curvature step failed), 505 (gradation or truncation failed) or that of the metric
/// creation.
int compute_size_map(WorkMesh* mesh, int reset);

/// \name Its steps; each returns 1, or 0 when a metric builder fails
/// Curvature sizes at vertices by a local quadric fit (only when the whole map is built).
int radpoi(WorkMesh* mesh);
/// Curvature metrics at the corners of triangles first..triangle_count.
int radpoi_a(WorkMesh* mesh, int first);
/// Curvature sizes or metrics along ridges and at required edges, from
/// sizemap_first_triangle on.
int radedg_a(WorkMesh* mesh);
/// Gradation of the sizes (both) and metrics (sizcor_a); nothing when gradation < 0.
int sizcor(WorkMesh* mesh, int isotropic);
int sizcor_a(WorkMesh* mesh, int isotropic);
/// Truncation of the sizes to [min_size, max_size].
int cutmet(WorkMesh* mesh, int isotropic);

/// Solves the symmetric system a x = rhs (a given as a11, a12, a13, a22, a23, a33) by the
/// adjugate; components below 1e-15 x the largest count as 0. Returns 1, or 0 when a is zero
/// or singular.
int sym3_solve(const double a[6], const double rhs[3], double x[3]);

}  // namespace polish
