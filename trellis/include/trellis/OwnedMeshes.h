// Owning handles over DeleteSolidDataNew and DeleteCsurfaceData, for meshes a function builds
// and may abandon on any way out.
#pragma once

#include <memory>

#include "trellis/SolidMesh.h"

struct SolidDataDeleter {
    void operator()(CSolidDataNew* solid) const { DeleteSolidDataNew(solid, true); }
};
using SolidDataPtr = std::unique_ptr<CSolidDataNew, SolidDataDeleter>;

/// `RemoveRelations`: the surface may still hold its relations when it goes.
template <bool RemoveRelations>
struct SurfaceDataDeleter {
    void operator()(CSurfaceData* surface) const {
        DeleteCsurfaceData(surface, RemoveRelations, true);
    }
};
using SurfaceDataPtr = std::unique_ptr<CSurfaceData, SurfaceDataDeleter<false>>;
using RelatedSurfaceDataPtr = std::unique_ptr<CSurfaceData, SurfaceDataDeleter<true>>;
