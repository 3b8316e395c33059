// The node phase of a heating coil: the helical node layers of its three parts.
#pragma once

#include <vector>

#include "corvane/DataModel.h"
#include "heater/internal/CoilLayout.h"

class HeatCoilMeshGUI;

namespace heater_internal {

/// Per part p (0 core, 1 tube, 2 coil) the layers of its slabs: slab k is (tops[p][k],
/// bottoms[p][k]), each layer (N + 1) x |radii of the part| node numbers, entry ri * (N + 1)
/// + j for radius index ri (0 the outermost) and angle index j.
struct CoilLayers {
    std::vector<std::vector<int>> tops[3];
    std::vector<std::vector<int>> bottoms[3];
};

/// Builds every node of the three parts into parts[0..2] (fresh solids), walking `schedule`
/// slab by slab, pulls the start and end layers to the line's ends as the layout says, and
/// fuses each part's coincident nodes (HeatCoilMeshGUI::CleanRepetitionVertex), renumbering
/// its layers with them. One part per iteration of a parallel loop.
void BuildCoilNodeLayers(HeatCoilMeshGUI& tool, CSolidDataNew* const parts[3],
                         const CoilLayout& layout, const CoilSchedule& schedule,
                         CoilLayers& layers);

}  // namespace heater_internal
