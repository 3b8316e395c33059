// Helpers shared by the reports.
#pragma once

#include <cstdlib>

#include "engine/EngineOptions.h"
#include "engine/WorkMesh.h"

namespace polish {
namespace internal {

/// |verbosity| of the engine.
inline int report_verbosity() { return std::abs(static_cast<int>(engine_options.verbosity)); }

/// Gives every used vertex the next output number from 1 in `ball_triangle`; returns the
/// highest number given.
inline int number_output_vertices(WorkMesh* mesh) {
    int n = 0;
    for (int p = 1; p <= mesh->vertex_count; ++p) {
        WorkVertex& v = mesh->vertices[p];
        if (!(v.flags & VERTEX_DELETED)) v.ball_triangle = ++n;
    }
    return n;
}

/// Percentage of part in whole (0 when whole is 0).
inline double percent(double part, double whole) {
    return whole > 0.0 ? 100.0 * part / whole : 0.0;
}

}  // namespace internal
}  // namespace polish
