// Strips of triangles zipped between a boundary loop of one surface and a boundary loop of
// another, guided by matched point lists and oriented along the gate axis.
#include "runner/internal/GateOverlapSteps.h"

namespace runner_internal {

CSurfaceData* ZipBoundaryLoops(GateNode*, CSurfaceData*, CSurfaceData*, const std::vector<Vec3f>&,
                               const std::vector<Vec3f>&) {
    return nullptr;
}

CSurfaceData* ZipNearestBoundaryLoops(GateNode*, CSurfaceData*, CSurfaceData*,
                                      const std::vector<Vec3f>&, const std::vector<Vec3f>&) {
    return nullptr;
}

}  // namespace runner_internal
