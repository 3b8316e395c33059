// Edge collapses: a vertex x disappears by moving every triangle of its ball onto a
// neighbour q along the edge (x, q). The checks decide whether a collapse is allowed in the
// current phase and leave, in a workspace, the normal, quality and deviation increment of
// every triangle that survives; collapse_vertex then applies an accepted collapse.
//
// Naming: t is the triangle named and i a corner: x = t.v[i] is removed, q = t.v[i+2] is the
// target (the open checks name the target t.v[k]) and m = t.v[i+1]; the collapsed edge (q, x)
// is t's side i+1. In the ball of x (collect_vertex_ball from t, position 1 = t, position
// 2 = the triangle across (q, x)), position k holds t_k, whose corner l is x; its next two
// corners are e1 and e2 in that order, so that the collapse leaves t_k as (q, e1, e2).
//
// Every check only reads the mesh and answers 1 (allowed) or 0 (refused); thresholds are
// inclusive unless said. Shared vertex rules, first: a corner or required x (flags & 9) is
// never removed, and x never moves onto a vertex whose flags byte is smaller.
//
// The decimation passes know these routines by other names, with the same contracts:
// collapse_check_metric(_open) and collapse_check_band(_open) are the metric and Hausdorff
// removal and line tests, collapse_vertex is apply_vertex_removal, collapse_check_needle is
// collapse_test, collapse_degenerate is collapse_triangle_edge and ridge_collapse_check is
// line_collapse_check.
#pragma once

#include "engine/EdgeHash.h"
#include "engine/WorkMesh.h"

namespace polish {

/// Per ball position k (1..BALL_MAX): what the surviving triangle will have. The closed-ball
/// checks fill positions 3..count; the multi-sector checks number their new triangles
/// 1, 2, ... across the sectors instead (at most BALL_MAX - 1).
struct CollapseWorkspace {
    double deviation[BALL_MAX + 1];  ///< increment added to the triangle's deviation
    double quality[BALL_MAX + 1];
    double normal[BALL_MAX + 1][3];  ///< unit
};

/// \name Checks on a closed ball (interior vertex)
/// Metric phase: L is the collapsed edge's length measured in the size field. Fills
/// ball and ws. An open ball or one of fewer than 3 triangles refuses after warning 4012
/// (shown when |verbosity| > 4).
int collapse_check_metric(WorkMesh* mesh, int t, int i, double L, VertexBall* ball,
                          CollapseWorkspace* ws);
/// Hausdorff-like phases: the accumulated deviation of every surviving triangle must stay
/// within band; cone thresholds are capped at cone_cap. An inconsistent ball also makes x a
/// corner, so that it is never offered again.
int collapse_check_band(WorkMesh* mesh, int t, int i, double band, double cone_cap,
                        VertexBall* ball, CollapseWorkspace* ws);

/// \name Checks on an open ball (x on a line or the boundary), over every sector of x
/// x = t.v[i] moves onto q = t.v[k]; the new triangles are numbered across the sectors.
/// A closed ball refuses (the metric check with warning 4012).
int collapse_check_metric_open(WorkMesh* mesh, int t, int i, int k, double L,
                               CollapseWorkspace* ws);
int collapse_check_band_open(WorkMesh* mesh, int t, int i, int k, double band, double cone_cap,
                             CollapseWorkspace* ws);
/// Needle removal: only the vertex rules, no new edge already present, non-degenerate new
/// triangles of at least the quality factor times the sector's worst, not flipped.
int collapse_check_needle(WorkMesh* mesh, int t, int i, int k, CollapseWorkspace* ws);

/// Whether a flagged line stays straight enough when x = t.v[i] is removed onto p = t.v[k]:
/// 1, or 0.
int ridge_collapse_check(WorkMesh* mesh, int t, int i, int k);

/// \name Collapses
/// Applies a collapse accepted by collapse_check_metric or collapse_check_band, with the same
/// ball and workspace: t and the ball's second triangle are deleted (v[0] = 0), x is deleted,
/// every other triangle takes q in x's slot with the workspace's normal, quality and
/// deviation increment; the edge hash and the adjacency follow, surviving triangles are
/// re-placed in the triangle heap when it exists and pushed on the work list. Every check
/// comes first: error 1015 (an edge of x missing from the hash, or a new edge out of its
/// range) or 1014 (inconsistent adjacency across the two deleted triangles) leaves the mesh
/// unchanged and returns 0. Returns 1 when done.
int collapse_vertex(WorkMesh* mesh, const VertexBall* ball, const CollapseWorkspace* ws);
/// Degenerate-triangle clean-up: collapses t's side i, c = t.v[i+2] going onto
/// b = t.v[i+1], once the checks pass. Returns 1 when collapsed, 0 when refused or after error
/// 1014/1015 (detected before any change).
int collapse_degenerate(WorkMesh* mesh, int t, int i);

/// \name Triangle work list
/// A stack of triangle numbers kept in the list_entry field of triangle slots
/// 1..work_list_size; a listed triangle has state 1. Pushes t unless it is listed already or
/// the list holds vertex_capacity entries (or while the triangle heap, which keeps its
/// positions in the same field, exists). 1 when pushed.
int work_list_push(WorkMesh* mesh, int t);

}  // namespace polish
