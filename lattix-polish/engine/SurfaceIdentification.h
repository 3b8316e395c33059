// What the input triangles describe: ridge edges, corner and required vertices, one unit
// normal per vertex and smooth sector, and one unit tangent per vertex on a line of special
// edges. The results live in the WorkMesh: side and vertex flags, `corner_normal` of the
// triangles with the normal records, and `tangent` of the vertices with the tangent records.
//
// A side is special when any bit of its edge_flags is set (FLAG_REFERENCE, FLAG_RIDGE,
// FLAG_REQUIRED, FLAG_NON_MANIFOLD); boundary and non-manifold sides must already carry
// FLAG_RIDGE (the adjacency step sets it). Options read: cos_ridge_angle,
// cos_max_ridge_angle and verbosity.
#pragma once

#include "engine/WorkMesh.h"

namespace polish {

/// \name Modes of sident
constexpr int SIDENT_TOPOLOGY_ONLY = 0;    ///< no angle tests
constexpr int SIDENT_ALL_EDGES = 1;        ///< ridges by dihedral angle on every side
constexpr int SIDENT_REFERENCE_EDGES = 3;  ///< ridges by angle on reference-line sides only

/// Marks ridge sides (the normals of the two triangles at cos_max_ridge_angle <= cos <
/// cos_ridge_angle; never the diagonal of a split input quadrangle) and classifies every
/// vertex as corner, required or regular from the special sides around it. Only adds flags.
/// Uses `mark`, `ball_triangle` and `written` of the vertices as scratch. Returns 1.
int sident(WorkMesh* mesh, int mode);

/// One normal record per vertex per smooth sector, weighted by the angle each triangle makes
/// at the vertex, for every corner whose `corner_normal` is 0. correct = 1 bends a normal
/// that some sector triangle turns from by more than the ridge angle allows and makes the
/// vertex a corner (warning 4015 counts them when verbosity < 0). `unused` has no effect.
/// Returns 1, or 0 when the normal array cannot grow (the growth has raised its error).
int norpoi(WorkMesh* mesh, int unused, int correct);

/// One unit tangent per vertex on a special line, along the line (recomputed for every
/// vertex; records are appended). correct = 1 turns a tangent that points out of its
/// triangle (warning 4016 counts them when verbosity < 0). `unused` has no effect. Returns 1,
/// or 0 when the tangent array cannot grow (the growth has raised its error).
int tgepoi(WorkMesh* mesh, int unused, int correct);

}  // namespace polish
