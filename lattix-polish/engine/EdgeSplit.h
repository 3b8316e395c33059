// Refinement kernels: a new vertex on an edge (insert_edge_vertex), the cuts of one triangle
// at one, two or three edge points (split_triangle_1..3), and the cut of an edge with both
// its triangles at the newest vertex (split_edge_pair).
//
// Naming: a, b, c are the corners v[i], v[i+1], v[i+2] of t; m0, m1, m2 are the new vertices on
// the sides (b, c), (c, a), (a, b), that is sides i, i+1, i+2 of t. Per-side arrays
// (new_vertex, new_normal) are indexed by t's side number. Sides of a new triangle that halve a
// side of t keep that side's flags and tag; new interior sides get flags and tag 0.
//
// The _a twins measure triangles by their metric in-radius (the mesh must have metrics)
// instead of their shape quality; they are otherwise identical.
//
// The splitting passes know split_triangle_1..3(_a) as split_kernel1..3(_a) and
// split_edge_pair(_a) as split_edge_kernel(_a); the contracts are the same.
#pragma once

#include "engine/WorkMesh.h"

namespace polish {

/// What insert_edge_vertex leaves for the split kernels.
struct EdgePoint {
    int normal;  ///< the new point's WorkNormal, 0 on a flagged side (it has a tangent)
    int vertex;  ///< the new vertex
};

/// Creates a vertex on side i of t at parameter s from b (weight 1 - s on b, s on c), on the
/// curved surface when the mapping bit of option_bits is set and the curved edge allows it,
/// else on the straight side. It takes the side's flags and positive tag, a size (or metric)
/// interpolated and, without an input size map or with nodal sizes, bounded by the
/// gradation; on an unflagged side a new normal record (on the straight side the
/// interpolation (1 - s) N_b + s N_c of t's corner normals, deliberately not renormalised:
/// the split kernels lower its cone against the new triangles), on a flagged side a new
/// tangent record. Returns 1, or 0 with message 4000 pending when no room is left for the
/// vertex, normal or tangent (nothing changed).
int insert_edge_vertex(WorkMesh* mesh, int t, int i, EdgePoint* record, double s);

/// \name Triangle cuts
/// Each cut keeps t's slot order: one point (on side i): t = (a, b, m0), new (a, m0, c); two
/// points (on sides i+1 and i+2): t = (a, m2, m1), new (m2, b, m1), (m1, b, c); three points
/// (i unused, taken as 0): t = (a, m2, m1), new (m2, b, m0), (m1, m0, c), (m2, m0, m1). New
/// triangles are copies of t appended to the array (t's mark, zero deviation); qualities and
/// normals are recomputed, and a degenerate result only raises warning 4006 (the split checks
/// run before the cut). A point's normal record is new_normal[side] when non-zero, else a new
/// one per triangle side; every record's cone is lowered against the triangles using it.
/// Adjacency and the edge hash are left for the pass to rebuild. Returns 1, or 0 with message
/// 4002 pending when no room is left for the triangles or normal records (nothing changed).
int split_triangle_1(WorkMesh* mesh, int t, int i, const int new_vertex[3],
                     const int new_normal[3]);
int split_triangle_2(WorkMesh* mesh, int t, int i, const int new_vertex[3],
                     const int new_normal[3]);
int split_triangle_3(WorkMesh* mesh, int t, const int new_vertex[3], const int new_normal[3]);
int split_triangle_1_a(WorkMesh* mesh, int t, int i, const int new_vertex[3],
                       const int new_normal[3]);
int split_triangle_2_a(WorkMesh* mesh, int t, int i, const int new_vertex[3],
                       const int new_normal[3]);
int split_triangle_3_a(WorkMesh* mesh, int t, const int new_vertex[3], const int new_normal[3]);

/// \name Edge cut keeping the topology
/// Cuts side i of t and the triangle across it at m = vertex_count (the vertex just made by
/// insert_edge_vertex, normal record normal_count) into four triangles (two on a boundary),
/// keeping adjacency and the edge hash up to date. Returns 1, or -1 after error 1014 (an
/// inconsistent or non-manifold neighbour) or 1015 (the hash does not hold the side), or 0
/// with message 4002 pending when no room is left for the triangles; all are detected before
/// any change.
int split_edge_pair(WorkMesh* mesh, int t, int i);
int split_edge_pair_a(WorkMesh* mesh, int t, int i);

}  // namespace polish
