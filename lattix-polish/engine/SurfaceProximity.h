// Surface proximity: where two feature lines (chains of sides with a non-zero edge_tag or any
// edge_flags bit) face each other, sizes small enough to put the requested number of edges
// across the gap between them. A wavefront starts from every special side, spreads over the
// triangles without crossing special sides, and where fronts from different or facing parts of
// the feature network meet in a triangle, the distance between their source segments is kept at
// the ends of those segments in mesh->proximity.
//
// Options read: near2d_layers ("near2D"), near2d_gradation ("near2Dgrad"), gradation,
// debug_element (trace lines on standard output) and verbosity.
#pragma once

#include "engine/WorkMesh.h"

namespace polish {

/// proximity_divisor, proximite, then the sizes: every record's distance is multiplied by
/// mesh->proximity_factor, every vertex size above it (or unset) lowered to it, and every
/// size still unset becomes the bounding-box diagonal. Vertices with VERTEX_DELETED are left
/// alone. Returns 1, or 0 after error 2 when memory runs out (sizes then unchanged).
int apply_surface_proximity(WorkMesh* mesh);

/// Sets mesh->proximity_factor, which turns a recorded gap into a size: about 1 / n for n
/// layers, graded by the proximity gradation (the mesh gradation when unset, 1.2071 when
/// below 1). The options are not changed. Returns 0.
int proximity_divisor(WorkMesh* mesh);

/// Replaces mesh->proximity by fresh records (vertex count + 1, through the pointer table):
/// distance -1.0 and vector 0 where no facing segment was found, else the smallest accepted
/// distance to a facing segment and the vector to its nearest point. Returns 0, or -1 after
/// error 2 when memory runs out (the records are then absent).
int proximite(WorkMesh* mesh);

}  // namespace polish
