// The face sets of a boundary-layer run.
#pragma once

#include <array>

#include "corvane/DataModel.h"

namespace trellis_internal {

// Slot 0 the surface (source of the nodes); slot 1 a temporary surface listing its triangles
// (every face when allTriangles), slot 2 one listing its quadrangles; an empty set leaves its
// slot null. The temporary surfaces share the input's faces and nodes and own none of them:
// they are emptied and deleted when the sets end.
struct FaceSets {
    FaceSets(CSurfaceData* surface, bool allTriangles);
    ~FaceSets();
    FaceSets(const FaceSets&) = delete;
    FaceSets& operator=(const FaceSets&) = delete;

    std::array<CSurfaceData*, 3> slots;
};

}  // namespace trellis_internal
