// Helpers shared by the collapse checks.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/EngineOptions.h"
#include "engine/MetricAlgebra.h"
#include "engine/internal/Topology.h"
#include "engine/internal/Vector3.h"

namespace polish {
namespace internal {

/// A special vertex only moves onto an equally or more special one; corners and required
/// vertices never move.
inline bool vertex_may_move(const WorkVertex& x, const WorkVertex& q) {
    return (x.flags & (VERTEX_CORNER | FLAG_REQUIRED)) == 0 && x.flags <= q.flags;
}

/// Squared length bound of new edges: max_size, else the bounding-box diagonal.
inline double max_length2() {
    const double h =
        engine_options.max_size > 0.0 ? engine_options.max_size : mesh_stats.bbox_diagonal;
    return h * h;
}

/// Squared length bound of new edges in the metric loop: the long ratio of triangle output
/// (1.4143) times max_size. The loop splits an edge only beyond that ratio times its size, so
/// where the size map reaches max_size a collapse may leave edges that long; bounded by
/// max_size itself, the collapses there could never bring an edge up to its size. Quadrangle
/// output doubles the loop's ratios but not this bound: at twice the bound, collapses on a
/// cube's faces spoiled the pairing into quadrangles.
inline double metric_max_length2() {
    constexpr double long_ratio = 1.4143;
    return long_ratio * long_ratio * max_length2();
}

/// Relative length of (a, b) in the size field (sizes, or metrics in anisotropic mode).
inline double relative_length(const WorkMesh* mesh, int a, int b) {
    if ((engine_options.mode_bits & MODE_ISOTROPIC) || mesh->metrics == nullptr) {
        return iso_edge_length(mesh->vertices[a], mesh->vertices[b]);
    }
    double pa[3], pb[3];
    point_of(mesh->vertices[a], pa);
    point_of(mesh->vertices[b], pb);
    return aniso_edge_length(pa, pb, mesh->metrics[a].m, mesh->metrics[b].m);
}

}  // namespace internal
}  // namespace polish
