// The order SortDataTorQ gives a surface's nodes and faces, computed over plain arrays so that
// a writer can take it without editing the surface it reads.
#pragma once

#include <cstdint>
#include <vector>

#include "corvane/Vec3f.h"

namespace trellis_internal {

/// A face as the ordering sees it: the positions of its corners in the node list (corners 0 to
/// count - 1) and whether it is a triangle (the flag that sorts it, as m_bTriangle does).
struct OrderedFace {
    int32_t corner[4] = {0, 0, 0, 0};
    uint8_t count = 3;
    bool triangle = true;
};

/// The output order of nodes and faces.
struct OutputOrder {
    std::vector<int> nodeAt;       ///< node k of the output is input node nodeAt[k]
    std::vector<int> rankOf;       ///< output position of input node i
    std::vector<int> faceAt;       ///< face k of the output is input face faceAt[k]
    std::vector<uint8_t> startOf;  ///< the corner input face i starts at once turned
};

/// SortDataTorQ's order: nodes by space point, each face turned to start at its
/// highest-ranked corner, then all triangles and then all quadrangles, each ordered by the
/// ranks of their turned corners. `points` are the nodes' positions in input order.
OutputOrder OrderTrianglesThenQuadrangles(const std::vector<Vec3f>& points,
                                          const std::vector<OrderedFace>& faces);

}  // namespace trellis_internal
