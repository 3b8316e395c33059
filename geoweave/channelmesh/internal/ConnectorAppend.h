// The append of a finished connector volume to the solid under construction, shared by the
// junction connectors and the solid-pipe connectors: the connector's nodes that lie on pipe
// end sections become the rings' own nodes, so the pipes and the connector share them.
#pragma once

#include <vector>

class CSolidDataNew;

namespace channelmesh_internal {

/// Each entry g of `claims` (a node index of `solid`; entries outside it are skipped), in
/// order, claims the connector node nearest node g (a later claim of the same connector node
/// wins). The unclaimed connector nodes are appended to `solid` in their order, then every
/// cell (hexahedra, prisms, pyramids, tetrahedra, each in order) with its corners renumbered;
/// a cell naming a node the connector does not have is not taken over. The used counts then
/// equal the vector lengths. Nothing happens for a connector without nodes or cells. With a
/// `reach` (millimetres, 0 for none) a claim whose nearest connector node lies farther is
/// ignored: gluing a cell corner onto a node that far off turns the cell over.
void AppendConnectorOnClaimedNodes(CSolidDataNew& solid, const CSolidDataNew& connector,
                                   const std::vector<int>& claims, double reach = 0);

}  // namespace channelmesh_internal
