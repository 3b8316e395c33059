// Geometric enrichment: the working mesh is refined until its edges follow the curved
// surface, an edge being split where the normals along it turn by more than the geometric
// approximation angle allows.
#pragma once

#include "engine/WorkMesh.h"

namespace polish {

/// Runs n = smoothing_iterations (limited to 1..10) iterations. Iteration i analyses the
/// edges (analfa) with the cosine bound max(cos 45 degrees, cos_ridge_angle) + i x step,
/// rising to geom_approx_cos at i = n, splits the edges found (cassar), recomputes normals
/// and tangents (norpoi, tgepoi) and swaps under flipa0 (optia3, quality 0.0599). The split
/// ratio is 0.01198 while edges are analysed and split and 0.599 otherwise and on return.
/// Reaching the vertex capacity ends the loop early without failing. Messages 2006 and 2011
/// per iteration when |verbosity| > 2, 2011 with the totals when |verbosity| == 2. Returns
/// 1, or 0 when a step failed (error 505 "tgepoi" for the tangents; the other steps report
/// their own errors).
int grist3(WorkMesh* mesh);

}  // namespace polish
