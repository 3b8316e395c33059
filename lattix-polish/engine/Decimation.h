// Decimation: vertices leave the surface by edge collapses and by the removal of interior
// vertices of valence three or four. The admissibility checks and the free-vertex collapse
// are the kernels of EdgeCollapse.h; this file holds the collapse along a line (coledg), the
// valence-three removal and the passes that choose the candidates.
//
// Every pass increments `stamp` and visits live triangles whose `mark` is not the pass's
// "handled" value (stamp + 1, 8 bits); triangles an operation rebuilds are marked with the
// stamp so that the next pass sees them again. Deleted vertices (VERTEX_DELETED) and
// triangles (v[0] = 0) stay in place for the compaction; `vertex_count` is not changed.
#pragma once

#include "engine/EdgeCollapse.h"
#include "engine/WorkMesh.h"

namespace polish {

/// Collapses A = t.v[a] onto B = t.v[b] along the edge (A, B), on both sides of it: the one
/// or two triangles on the edge are deleted, every other triangle round A takes B (with B's
/// corner normal of its side of the line), a recomputed normal and quality, and A's distance
/// to its new plane added to its deviation. Everything is checked before the first change:
/// 0 without a message when A lies in fewer than two triangles, in more than the ball limit,
/// on a non-manifold side, or when a moved triangle would be degenerate; 0 after error 1015
/// (an edge of A missing from the hash, a new edge out of its range) or 1014 (a new edge
/// already present, or the neighbours of a deleted triangle not naming it back), the mesh
/// unchanged. 1 when A is gone. ws is not read: the moved triangles are measured here.
int coledg(WorkMesh* mesh, int t, int a, int b, CollapseWorkspace* ws);

/// Removes P = t.v[p], an interior vertex whose closed ball holds exactly the three
/// triangles t, t2, t3: t becomes (Q, R, S) and takes over the outer sides of t2 and t3,
/// which are deleted. Refused (0) when (Q, R, S) is degenerate, its quality is below the
/// collapse quality ratio times the worst of the three, or the distance of P from it plus
/// t's deviation exceeds bound. 0 after error 1013 (an edge of P missing from the hash) or
/// 1014 (an outer neighbour not naming its triangle back), the mesh unchanged. 1 when done.
int remove_valence3(WorkMesh* mesh, int t, int p, const VertexBall* ball, double bound);

/// \name Passes
/// Each returns the number of vertices it removed and stops at the first failed operation
/// (its error has been reported). Frozen sides (FLAG_REQUIRED) are never collapsed, vertices
/// on a line (FLAG_RIDGE) only move along it (coledg), and corner, line or required vertices
/// are never removed as free vertices.

/// Metric loop: collapses edges shorter than min_size or than short_edge_ratio in the size
/// field; sides whose two ends both number above limit are left. Up to 6 passes, each
/// followed by flipa1 swaps of the triangles the collapses rebuilt.
int colar1(WorkMesh* mesh, int limit);
/// Hausdorff-like decimation: collapses any side whose removal keeps the deviation within
/// band d (cone cap c), up to 6 passes, each collapse followed by flipa2 swaps.
int colar2(WorkMesh* mesh, double d, double c);
/// The same in the order of the triangle heap (smallest deviation first) until vertex_count
/// minus the collapses reaches target. The heap must be built (hipini); it is consumed.
int colar22(WorkMesh* mesh, int target, double d, double c);
/// Removes interior vertices of valence three (remove_valence3 within d) or four (a band
/// collapse onto an unflagged ring vertex across an unflagged outer side) until
/// vertex_count minus the removals reaches target; 0 at once when it already has.
int colver(WorkMesh* mesh, int target, double d, double c);

/// Size-field length below which colar1 collapses an edge (0.7071; the pipeline doubles it
/// for quadrangle output and the metric loop scales it).
extern double short_edge_ratio;
/// What colar1 leaves for the metric loop: the sum and count of the per-triangle mean
/// size-field lengths (means above 1.41 left out).
extern double mean_length_sum;
extern int mean_length_count;

}  // namespace polish
