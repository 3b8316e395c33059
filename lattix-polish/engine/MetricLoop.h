// The metric-driven remeshing loop: the mesh is adapted to its size map (isotropic sizes or
// anisotropic metrics per vertex) by rounds of splits of over-long edges, swaps, collapses of
// short edges and, from the fourth round on, vertex relocation.
//
// Splitting searches from coarse to fine: an analysis first looks only at edges far longer
// than the long ratio (65536 times), and every analysis that finds nothing lowers the
// thresholds by three and halves the scale, which is kept from round to round. Once the
// scale is down to 2, each round splits only the edges more than twice the long ratio.
//
// The size rounds end as soon as the lengths fit, which on coarse flat input comes before any
// relocation and leaves the thin shapes that splitting copied from the input; and once the
// scale is at 2 they leave sides of up to twice the long ratio. While more than 1 % of the
// triangles are poor (under the quality bound, or, while splitting is possible, with a side
// over the long ratio), and with an isotropic size map and relocation or swaps allowed,
// shaping rounds follow: every side over the long ratio itself is split, swaps and collapses
// run as before, and every vertex of a triangle short of equilateral is relocated. They stop
// when that share is reached, when a round changes nothing, after two rounds that did not
// lower the share by half a percent below its best, or after ten rounds.
#pragma once

#include "engine/WorkMesh.h"

namespace polish {

/// Adapts mesh (adjacency, normals and size map ready) in at most 15 size rounds, ending as
/// soon as a round changes too little, then the shaping rounds above. Exhausted vertex capacity is not a failure: splitting
/// pauses and the mesh is compacted to win back deleted slots. On return the length ratios
/// hold their entry values. Returns 1, or 0 when an analysis found the edge hash
/// inconsistent, a splitter failed or a compaction failed (each has reported its error).
int grist1(WorkMesh* mesh);

}  // namespace polish
