// The engine's topology tables: triangle adjacency through the edge hash, consistent
// orientation, connected components, and the edge and vertex classes every operator respects.
//
// Side i of a triangle runs from v[i+1] to v[i+2] (mod 3). The classes are bits of
// `edge_flags` (both sides of an edge carry the same bits) and of the vertices' `flags`:
//   0x02 (FLAG_REFERENCE)     a ridge met while orienting, or a tag border;
//   0x04 (FLAG_RIDGE)         a line collapses may only slide along: boundary, non-manifold
//                             edge, tag border when MODE_REFERENCE_LINES is set, input line;
//   0x08 (FLAG_REQUIRED)      frozen: no operator splits, collapses or swaps it;
//   0x40 (FLAG_NON_MANIFOLD)  more than two triangles share the edge.
// Scratch fields: a vertex's `ball_triangle` is its work integer (incidence count, new number
// in the compaction) and `mark` its 16-bit stamp or component number; a triangle's `mark` is
// its 8-bit visit stamp, `list_entry` its heap position or work-list slot, and `state` its
// listed mark. The input edge records are `WorkMesh::edges` (`edge_count` of them).
//
// Each routine pushes its name on the routine-name stack and pops it on every exit. What the
// routines measure goes to mesh_stats: component_count, flipped_count (triangles turned over),
// manifold_flag, edge_length_min and _max, min_shape_quality, flat_count, bad_count,
// dangling_edge_count, bbox_min, bbox_max and bbox_diagonal.
#pragma once

#include "engine/WorkMesh.h"

namespace polish {

/// Orients every connected component consistently with its first triangle (slot order),
/// numbers the components (`component`, 1-based, continuing from component_count), and
/// classes the edges: boundary and non-manifold edges get 0x04 on their sides and ends;
/// an edge whose two triangles cannot agree (a one-sided surface) gets warning 1011 and
/// 0x02; tag borders get 0x02 (0x04 with MODE_REFERENCE_LINES); sides of one tag whose
/// flags disagree get warning 1002 and are reconciled. The adjacency must be in place
/// (tabvo2). Returns 1, or 0 after error 1010 when two triangles disagree about their
/// adjacency (or error 2 when the walk's stack cannot grow).
int setvoi(WorkMesh* mesh, int isotropic);

/// Rebuilds the adjacency through the edge hash for `vertex_capacity`, deletes triangles
/// with a repeated vertex and repeated triangles (warning 1001 each, 18 with the count),
/// attaches the input edges (tag and flags onto every side on the edge; a record found is
/// cleared, one not found is dangling: warnings 22 and 23 "DANGLING"), sets every live
/// triangle's unit normal and shape quality |cross| / (1.34 x sum of squared sides), the
/// statistics, the bounding box of the live vertices, and the default sizes (tolerance,
/// min_size, max_size; warning 418 "maxsize" when max_size must grow to 2 x min_size, which
/// equal sizes never do).
/// *bad_quality_threshold (-1.0 when off) is rescaled by the gradation when the work is
/// anisotropic without metrics. Returns 1, or 0 when the edge hash cannot be had (reported
/// by the allocation) or refuses an edge.
int tabvo2(WorkMesh* mesh, double* bad_quality_threshold);

/// Rebuilds the adjacency of the live triangles through a fresh edge hash, keeping
/// `edge_flags` and `edge_tag`. Returns 1, or 0 after warning 1001 for an edge the hash
/// refuses (a repeated triangle).
int updtop(WorkMesh* mesh);

/// Reports the ten largest connected components (flooding through adjacency, never across a
/// non-manifold edge): message 5001 with component_count, then 5002 for each, largest first,
/// with its triangle count, its number and the running number of its first triangle;
/// warning 1020 for a component number no triangle carries. Leaves each live triangle's
/// running number in `list_entry`. Returns 1.
int rchsub(WorkMesh* mesh, int isotropic);

}  // namespace polish
