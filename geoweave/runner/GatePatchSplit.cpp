// The gate patch split by two runner tubes into the opening piece and the inner piece, the
// opening grown over the cavity faces around the gate.
#include "runner/internal/GateOverlapSteps.h"

#include <algorithm>

namespace runner_internal {

bool TriangleCentroidNearAxis(const Vec3f&, const Vec3f&, CTriangleData*, const double*) {
    return false;
}

double GatePieceSewingTolerance(double ringRadius) { return std::min(0.1 * ringRadius, 0.1); }

bool SplitGatePatchByRunnerLofts(int*, GateNode*, const TopoDS_Shape&, TopoDS_Shape&,
                                 TopoDS_Shape&, const std::vector<Vec3f>&,
                                 const std::vector<Vec3f>&, GHashTable*, GHashTable*) {
    return false;
}

}  // namespace runner_internal
