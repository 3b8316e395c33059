// The junction stub between a cut runner and the cavity: a loft from the runner ring to its
// footprint on the gate patch, meshed, with short edges of its gate-side loop collapsed.
#include "runner/internal/GateOverlapSteps.h"

#include "channelmesh/internal/CadMesherDrivers.h"

namespace runner_internal {

CSurfaceData* MeshRunnerJunctionStub(const TopoDS_Shape& gatePatch, GateNode* gate,
                                     const SectionNodeList& section,
                                     std::vector<Vec3f>& ringPoints, int* count) {
    return MeshRunnerJunctionStub(gatePatch, gate, section, ringPoints, count,
                                  MeshShapesByCadMesher);
}

CSurfaceData* MeshRunnerJunctionStub(const TopoDS_Shape&, GateNode*, const SectionNodeList&,
                                     std::vector<Vec3f>&, int*, const CadMesherRun&) {
    return nullptr;
}

bool PushedStubPoint(const Vec3f&, const Vec3f&, const Vec3f&, double, Vec3f&) { return false; }

TopoDS_Shape LoftRunnerJunctionStub(const TopoDS_Shape&, const std::vector<Vec3f>&,
                                    const std::vector<Vec3f>&, const std::vector<int>&,
                                    const GateNode*) {
    return TopoDS_Shape();
}

void CollapseShortEdgesOnGateLoop(CSurfaceData*, const GateNode*, int) {}

}  // namespace runner_internal
