// The metric-driven remeshing loop: the mesh is adapted to its size map (isotropic sizes or
// anisotropic metrics per vertex) by rounds of splits of over-long edges, swaps, collapses of
// short edges and, from the fourth round on, vertex relocation.
//
// Splitting searches from coarse to fine: an analysis first looks only at edges far longer
// than the long ratio (65536 times), and every analysis that finds nothing lowers the
// thresholds by three and halves the scale, which is kept from round to round. Once the
// scale is down to 2, each round splits only the edges more than twice the long ratio.
#pragma once

#include "engine/WorkMesh.h"

namespace polish {

/// Adapts mesh (adjacency, normals and size map ready) in at most 15 rounds, ending as soon
/// as a round changes too little. Exhausted vertex capacity is not a failure: splitting
/// pauses and the mesh is compacted to win back deleted slots. On return the length ratios
/// hold their entry values. Returns 1, or 0 when an analysis found the edge hash
/// inconsistent, a splitter failed or a compaction failed (each has reported its error).
int grist1(WorkMesh* mesh);

}  // namespace polish
