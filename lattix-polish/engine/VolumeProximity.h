// Volume proximity: vertex sizes bounded by the thickness of the volume the surface
// encloses, so that near3d_layers edges fit between facing surfaces. The thickness is
// measured on the boundary tetrahedral mesh of that volume (the tetrahedral mesher run on a
// view of the working mesh, no copy).
#pragma once

#include "engine/WorkMesh.h"

namespace polish {

/// Compacts the working mesh, meshes the volume it bounds and lowers every vertex size to
/// the local thickness over the layer divisor. Rewrites near3d_gradation (the mesh
/// gradation when unset; 1.2071 when below 1). Returns -1 after warning 32 when no context,
/// session or mesh view can be had; 1 otherwise, also when the computation failed (warning
/// 2001, sizes unchanged).
int apply_volume_proximity(WorkMesh* mesh);

}  // namespace polish
