// The final optimisation pass of the optimisation phase: a swap pass, then up to 10
// iterations of line relocation and vertex relocation under a cosine bound that relaxes
// from nearly flat to the decimation angle.
#pragma once

#include "engine/WorkMesh.h"

namespace polish {

/// Swaps (optia3 with an isotropic size map, else optia1, at the quality of an equilateral
/// triangle), then, while point smoothing or swaps are on, opticu and optpo1 (isotropic) or
/// optlen. flag is not read. Returns 1.
int optra4(WorkMesh* mesh, int flag);

}  // namespace polish
