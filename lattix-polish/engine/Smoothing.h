// The two vertex-smoothing passes of the sand-paper preprocessing: smoothing without
// shrinkage (noshrk) and denoising along the vertex normals (denois).
#pragma once

#include "engine/WorkMesh.h"

namespace polish {

/// Smooths the surface without shrinking it: each iteration inflates every free vertex away
/// from the centre of its neighbours (factor 0.33), then deflates it towards the centre of
/// the inflated neighbours (factor 0.34). Corner, ridge-flagged (0x04) and required vertices
/// never move; a vertex on a reference line moves along it, towards the middle of its two
/// line neighbours; no vertex ends farther than `tolerance` from its start. Runs at least
/// 150 iterations (256 when fewer are asked) or until the largest move is small. Afterwards
/// each vertex's `size` holds its distance from its start, min_size and gradation are
/// replaced (min(diagonal / 1000, tolerance) / 10000 and -1), the bounding box, triangle
/// qualities and normals are refreshed and the vertex normals rebuilt (norpoi). Returns 1,
/// or 0 after error 2 (work memory) or a failed norpoi.
int noshrk(WorkMesh* mesh);

/// Removes noise: each iteration moves every vertex with a closed ball along its corner
/// normal by the Gaussian-weighted mean height of its neighbours over its tangent plane
/// (width 0.8 model units), for up to `smoothing_iterations` iterations, stopping once the
/// squared moves fall to 1 % of the first iteration's. Vertices on lines, boundaries and
/// unused ones stay. Returns 1, or 0 when norpoi fails or after error 2 "quads/coo".
int denois(WorkMesh* mesh);

}  // namespace polish
