// Edge swaps: the three criteria that decide whether the edge shared by two triangles should
// become the other diagonal of their quadrilateral, and the operation that carries it out.
//
// Naming: t is the triangle named, i its side; a, b, c are the corners v[i], v[i+1], v[i+2]
// of t; t2 is the neighbour across side i, j its side there and d = t2.v[j]. The old edge is
// (b, c), the new one (a, d); the swap makes T1 = (a, b, d) in t and T2 = (a, d, c) in t2
// (stored as (d, c, a)). A criterion only reads the mesh; it answers 1 (swap) or 0 (keep)
// and, on 1, leaves the unit normals m1, m2 and the qualities q1, q2 of T1 and T2 for
// edge_swap. Thresholds are inclusive: a value equal to its bound passes.
//
// The swap passes of the topology code call edge_swap by the name swap_edge; it is this
// routine with the same arguments and results.
#pragma once

#include "engine/WorkMesh.h"

namespace polish {

/// \name Criteria
/// Each answers 0 at once when the swaps bit (OPT_SWAPS) of option_bits is clear, and 0
/// after warning 1012 (shown when |verbosity| > 4) when side i is a boundary or t2's side j
/// carries any flag. Every criterion refuses when (a, d) is already an edge. When t equals
/// the engine option debug_element, each prints its intermediate values on standard error.

/// Quality floor, flatness, no normal worsening beyond the geometric gap, then Delaunay's
/// opposite-angle test (swap when the angles at a and d sum to at least pi).
int flipa0(WorkMesh* mesh, int t, int i, double m1[3], double m2[3], double* q1, double* q2);
/// Swaps only when the pair is flat to within the geometric approximation, the new edge stays
/// inside the vertex-normal cones and close to the surface, its length suits the size field,
/// and the quality improves.
int flipa1(WorkMesh* mesh, int t, int i, double m1[3], double m2[3], double* q1, double* q2);
/// Near-coplanarity within 1 degree, vertex-normal cones capped at cone_cap, accumulated
/// deviation within band, quality improvement; hd1, hd2 are the deviation increments of T1
/// and T2 (the distances of c from T1's plane and of b from T2's).
int flipa2(WorkMesh* mesh, int t, int i, double m1[3], double m2[3], double* q1, double* q2,
           double* hd1, double* hd2, double band, double cone_cap);

/// \name The swap
/// Replaces the shared edge of t (side i) and t2 by (a, d): updates the edge hash, the
/// adjacency of the four outer sides (through the cycle of a non-manifold outer edge), the
/// normals, qualities, deviations (+hd1, +hd2), marks and heap positions. Every check comes
/// before the first change: error 1013 (the hash cannot drop (b, c) or take (a, d), or (a, d)
/// already is an edge) or 1014 (the adjacency around the quadrilateral is inconsistent)
/// leaves the mesh as it was and returns 0. Returns 1 when done.
int edge_swap(WorkMesh* mesh, int t, int i, const double m1[3], const double m2[3], double q1,
              double q2, double hd1, double hd2);

}  // namespace polish
