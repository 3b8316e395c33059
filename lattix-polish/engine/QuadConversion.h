// Conversion of the triangle mesh into quadrangles only: neighbouring triangles are paired
// into quadrangles, then every quadrangle is cut into four and every remaining triangle into
// three around new mid-edge and centre vertices, and the quadrangle mesh is smoothed.
//
// While converting, a triangle's `state` byte holds its pairing state (10 unpaired, 0..2
// paired across that side; a pair also negates the adjacency across the shared side in both
// triangles), its `mark` the candidate stamp, and `list_entry` of an unpaired triangle its
// centre vertex. The edge hash records of the triangle sides hold the mid-edge vertex
// (local_edge) and its normal record (triangle) between the split's two steps.
#pragma once

#include "engine/WorkMesh.h"

namespace polish {

/// Shape quality of the quadrangle p0 p1 p2 p3 (the smallest of its four corner qualities:
/// 1 at a right angle, 0 for a flat or folded corner) and its unit normal (the mean of the
/// corner normals at p0 and p2). Returns 1 when the quadrangle is valid (consistent corner
/// normals, quality above 1e-6), else 0; a structurally invalid quadrangle gets quality 0.
int quad_quality(const double p0[3], const double p1[3], const double p2[3], const double p3[3],
                 double* quality, double normal[3]);

/// A vertex at the middle of every edge (pair diagonals included) and at the centre of every
/// unpaired triangle; sets quad_count to the number of quadrangles the cut will make.
/// Returns the number of midpoints; *status 0, 1 when the vertex room ran out (the warning
/// issued) or -1 after an error (1015 missing edge, 4002 "VERTEX" or "POINT GEOM", 2).
int analar_q(WorkMesh* mesh, int* status);
/// Builds the quadrangle array from the vertices analar_q made. The number of quadrangles,
/// or 0 after an error (2, 4002 "POINT GEOM"). Invalid quadrangles only warn (4009).
int cassar_q(WorkMesh* mesh);
/// Links the quadrangles sharing a side as neighbours through a fresh edge hash. 1, or 0
/// after warning 1001 (a side the hash refused).
int updtop_q(WorkMesh* mesh);
/// Moves the free vertices of the quadrangle mesh in their tangent planes towards the mean
/// of ideal positions, never lowering the worst quadrangle around them. The factor is not
/// used. Returns the number of moves; the total squared move is left in message_args.reals[0].
int optpo1_q(WorkMesh* mesh, double factor);
/// The whole conversion (isotropic: non-zero for the isotropic messages). 1, or 0 on failure.
int gristq(WorkMesh* mesh, int isotropic);

}  // namespace polish
