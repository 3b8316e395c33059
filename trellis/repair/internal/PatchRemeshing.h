// The exchange with the adaptive remesher that rebuilds a patch of fill triangles: which part
// of the surface the remesher is given.
#pragma once

#include <glib.h>

#include "corvane/DataModel.h"

namespace repair_internal {

/// What the remesher is given. The remesher changes only the patch and reads only the faces
/// around the patch's nodes, so both give the same surface; the first costs what the patch
/// holds, the second what the surface holds.
enum class RemesherInput {
    kAroundPatch,   ///< the faces on the patch's nodes and every face from the first patch face on
    kWholeSurface,  ///< every face
};

/// RefineFillHoleWithAdaptiveMeshTool with the remesher given `input`: the patch faces are
/// replaced by the remesher's triangles, every other face is kept (the same object) and the
/// relations are built again. False, with the surface's faces and nodes unchanged, when the
/// work files cannot be written, the program is missing, fails or crashes, or its result is
/// missing or unreadable.
bool RemeshPatch(CSurfaceData* surface, GSList* patch, double h, RemesherInput input);

}  // namespace repair_internal
