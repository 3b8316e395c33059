// Vertex relocation: free vertices move inside their ball towards a better position, lifted
// onto a local quadric fitted to the ball so that they stay on the smooth surface, and vertices
// on feature lines (ridge and required lines) slide along their line.
//
// A move is tried at decreasing steps and taken only when every triangle of the ball keeps
// its shape, its normal within the corner-normal cones and (optpo2) its fidelity. Moved
// vertices and their triangles take the mesh's stamp so that a later pass looks at them
// again; triangles left at or below the quality threshold go on the swap work list, which
// each relocation pass hands to its follow-up list swap pass.
//
// Stamps: a triangle's `mark` (8 bits) and a vertex's `mark` (16 bits) carry the visit stamp;
// the value stamp + 1 means "handled in this pass". The corner normal records (`normals`)
// hold the unit normal and its cone value, the quadric fit is tried where `fit_ok` is 1.
#pragma once

#include "engine/WorkMesh.h"

namespace polish {

/// \name Relocation of free vertices
/// Vertices without any flag, numbered at least first, corners of triangles of quality at
/// most q, move towards the apexes of the equilateral triangles on their ball's outer sides
/// (isotropic size map). b is the cone cap of the follow-up flipa2 swaps, whose count is
/// added to *swaps. Up to 6 passes. Returns the number of moves; the sum of the passes'
/// squared displacements is left in message_args.reals[0]. Nothing fails: a vertex whose
/// ball, fit or trials fail stays.
int optpo1(WorkMesh* mesh, int first, double q, double b, int* swaps);
/// The same towards the points at unit metric length along the ball's edges (anisotropic
/// metric; the mesh must have metrics), followed by flipa1 swaps. Up to 4 passes.
int optlen(WorkMesh* mesh, int first, double q, double b, int* swaps);
/// The target of optpo1 with the triangles' accumulated deviation kept within d (Hausdorff-
/// like decimation); the moved triangles' deviations grow by the distance moved and are
/// re-placed in the triangle heap when it exists. Up to 3 passes.
int optpo2(WorkMesh* mesh, double q, double d, double b, int* swaps);

/// \name Relocation along feature lines
/// Moves the vertices on flagged sides (not required, FLAG_REQUIRED) towards the middle of
/// their two line neighbours, along the parabola through the three, when every triangle
/// around the vertex stays at least 1 % above the worst quality of the triangles it was
/// seen from and keeps its normal. Corners and required vertices stay. Up to 5 sweeps;
/// returns the number of moves.
int opticu(WorkMesh* mesh);

/// \name Kernels
/// Parabola through o, p and q in their plane: t is the unit direction from p to q, w the
/// unit in-plane normal (n x t with n the unit normal of the plane), and the curve
/// o + s t + (coef[0] s^2 + coef[1] s) w passes through p and q. Returns 1 with t, w and
/// coef; 2 when the three points are collinear or the fit is singular (t set, w and coef
/// zero); 0 when p = q.
int line_parabola(const double o[3], const double p[3], const double q[3], double t[3], double w[3],
                  double coef[2]);

}  // namespace polish
