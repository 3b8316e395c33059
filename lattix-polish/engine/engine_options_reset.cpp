// The reset of the engine options, constants and mesh statistics at session start.
#include <cmath>
#include <cstdlib>

#include "engine/DegenerateRemoval.h"
#include "engine/EngineOptions.h"
#include "messages/Messages.h"

namespace polish {

EngineOptions engine_options{};
EngineConstants engine_constants{};
MeshStatistics mesh_stats{};
EdgeHash edge_hash{};

namespace {
constexpr double PI = 3.141592653589793;
}

int inival(WorkMesh* mesh) {
    routine_stack_push("inival");
    // verbosity, optim_level and max_memory_mb belong to the session reset.
    EngineOptions& o = engine_options;
    const EngineOptions defaults{};
    std::int16_t verbosity = o.verbosity;
    int optim_level = o.optim_level;
    int max_memory_mb = o.max_memory_mb;
    o = defaults;
    o.verbosity = verbosity;
    o.optim_level = optim_level;
    o.max_memory_mb = max_memory_mb;
    o.cos_ridge_angle = std::cos(45.0 * PI / 180.0);
    // split_edges and newver_ratio are reset as well, so that no session inherits them.

    engine_constants = EngineConstants{};
    engine_constants.cos_swap_angle = std::cos(33.0 * PI / 180.0);

    mesh_stats = MeshStatistics{};
    reset_degenerate_removal();
    for (int k = 0; k < 3; ++k) {
        mesh_stats.bbox_min[k] = EMPTY_BOX_MIN;
        mesh_stats.bbox_max[k] = EMPTY_BOX_MAX;
    }
    mesh_stats.edge_length_min = EMPTY_BOX_MIN;
    mesh_stats.edge_length_max = EMPTY_BOX_MAX;

    if (mesh != nullptr) {
        mesh->option_bits = OPT_DEFAULTS;
        mesh->save_component = 0;
        std::free(mesh->input_name);
        mesh->input_name = nullptr;
        mesh->subdivision_kinds = nullptr;
        mesh->subdivision_vertices = nullptr;
        mesh->edges = nullptr;
        mesh->proximity = nullptr;
        mesh->proximity_factor = 1.0;
    }
    routine_stack_pop();
    return 1;
}

}  // namespace polish
