// Hausdorff-like decimation: the working mesh is coarsened while every triangle stays within
// a distance (the chordal tolerance) of the input surface and its normals within a bound.
// Vertices leave by collapses (colar2, colar22) and valence-three and -four removals
// (colver); swaps under flipa2 and, when point smoothing or swaps are on, line and vertex
// relocation (opticu, optpo2) follow.
#pragma once

#include "engine/WorkMesh.h"

namespace polish {

/// Five passes with a distance growing from tolerance / 5 to the tolerance and a cosine
/// bound loosening from 1 - (1 - c) / 5 to c = cos_swap_angle (the decimation angle); only
/// the fifth removes valence-three and -four vertices. The mesh is compacted (taspoi)
/// whenever more than a fifth of the input vertex count was removed since the last
/// compaction. Messages 2001 (|verbosity| > 3), 2009, 2003 (verbosity < -4), 4005 per pass
/// (|verbosity| > 4) and 4001 with the totals (|verbosity| 2 to 4). Returns 1, or 0 when the
/// last catalogue message of the run was an error.
int grist2(WorkMesh* mesh);

/// Decimation to target_points live vertices: passes with a distance growing by
/// tolerance / 20 and a cosine bound falling from 0.9707106 by 0.0292894 per pass, each
/// ordering the triangles by their deviation (hipini) for colar22, then colver, until the
/// target is met or 20 passes ran. The collapses compare the live vertex count with the
/// target; afterwards the mesh is compacted, so that vertex_count is the live count and
/// every live vertex numbers at most vertex_count, and the triangle heap is freed, on
/// failure too. A target above vertex_count returns 1 at once, the mesh untouched.
/// Messages as grist2. Returns 1, or 0 when hipini or the compaction failed or the last
/// catalogue message of the run was an error.
int grist22(WorkMesh* mesh);

}  // namespace polish
