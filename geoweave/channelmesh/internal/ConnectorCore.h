// Helpers of the connector core stage: the tetrahedral mesher it calls (replaceable for
// tests), the fan that closes one open loop of a mirror-node core, and the kd-tree over
// Open CASCADE points that the connector and runner stages use for nearest-point look-ups.
#pragma once

#include <array>
#include <gp_Pnt.hxx>
#include <vector>

class ANNKdTree_Vexel_Base;
class CSolidDataNew;
class CSurfaceData;

namespace channelmesh_internal {

/// \name Tetrahedral mesher of the cores
/// The form of ExecuteTetMesh_2: surface, gradation, accept a boundary step answering 1.
using ConnectorTetMesher = CSolidDataNew* (*)(CSurfaceData*, double, bool);
/// The mesher the core stage calls: ExecuteTetMesh_2 unless a scope below replaced it.
ConnectorTetMesher CurrentConnectorTetMesher();
/// Routes the core stage's mesher runs through `mesher` for the scope's life (one request at
/// a time on the host's thread, so the process-wide switch is safe); the previous one comes
/// back on every exit path.
class ConnectorTetMesherScope {
public:
    explicit ConnectorTetMesherScope(ConnectorTetMesher mesher);
    ~ConnectorTetMesherScope();
    ConnectorTetMesherScope(const ConnectorTetMesherScope&) = delete;
    ConnectorTetMesherScope& operator=(const ConnectorTetMesherScope&) = delete;

private:
    ConnectorTetMesher m_previous;
};

/// \name Mirror fan
/// The n - 2 triangles closing a loop of n vertices (positions 1..n, in loop order) by a fan
/// from position `apex`, walking the loop from the apex onwards: n = 5, apex 1 gives (1 2 3),
/// (1 3 4), (1 4 5); apex 5 gives (5 1 2), (5 2 3), (5 3 4). None for n < 3 or an apex
/// outside 1..n.
std::vector<std::array<int, 3>> MirrorFanPositions(int n, int apex);

/// \name Kd-tree over Open CASCADE points
/// ANNKdTree_Vexel_Base::CreateANNKdTree over the points' coordinates (millimetres, as
/// given); point numbers are positions in `points`. An empty vector leaves `tree` without a
/// tree, so every query fails. A tree built before is released first.
void CreateANNKdTree(ANNKdTree_Vexel_Base& tree, const std::vector<gp_Pnt>& points, int k);

}  // namespace channelmesh_internal
