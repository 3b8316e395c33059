// Removal of badly shaped triangles: null triangles (every side tiny), needles (one side tiny
// next to the longest) and flat obtuse triangles (a tiny inscribed circle), by collapsing a
// side or swapping the longest one.
#pragma once

#include "engine/WorkMesh.h"

namespace polish {

/// Length below which a triangle's longest side makes it null: -1.0 (unset) when a
/// computation begins; the first delnul of the computation fixes it at 1e-6 times the
/// bounding-box diagonal, and later calls keep it.
extern double null_edge_length;
/// Vertices left without triangles by collapses since the computation began.
extern int orphan_vertex_count;

/// Resets both values at the start of a computation (inival).
void reset_degenerate_removal();

/// Visits the triangles of quality at most threshold in up to 15 passes (until a pass changes
/// nothing): a null triangle collapses its first side that can go, a needle its shortest
/// side, a side on a line only along the line (coledg); a flat obtuse triangle swaps its
/// unflagged longest side when flipa0 accepts. Does nothing when the adjacency scan found no
/// flat and no bad triangle. Returns 1 (the surface analysis it starts with cannot fail).
int delnul(WorkMesh* mesh, double threshold);

}  // namespace polish
