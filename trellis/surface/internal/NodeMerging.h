// Helpers shared by the node merging, construction and copying code of the surface core.
#pragma once

#include <array>
#include <vector>

#include "corvane/DataModel.h"

namespace trellis_internal {

/// Corner triples of the triangles a face becomes: itself, or (0, 1, 2) and (2, 3, 0) for a
/// quadrangle.
inline std::vector<std::array<int, 3>> TriangleCorners(const CTriangleData* face) {
    if (face->m_bTriangle) return {{0, 1, 2}};
    return {{0, 1, 2}, {2, 3, 0}};
}

}  // namespace trellis_internal
