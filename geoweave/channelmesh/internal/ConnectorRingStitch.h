// Layouts shared by the ring stitching of a pipe end to a connector opening.
//
// Node indices are solid node indices (SolidMeshUnderConstruction); L is the builder's
// LayerCount, P the ring positions per layer.
// - Ring list: L * P + 1 nodes, layer k position p at k * P + p (layer 0 at the pipe wall),
//   the centre last. Positions run counter-clockwise about the pipe's axis pointed into the
//   connector.
// - Opening records (ConnectorOpeningRecord), in order along the opening: the node of record r
//   in layer k is its PointIndex + base + k * stride; the caller has made these nodes.
// - Ring-to-opening map: one record number per ring position (P entries).
// - Change positions: the ring positions whose map entry differs from the previous
//   position's (cyclically); m of them, 0 or at least 2.
// - Transition loops: groups of S = L * m + 1 points, m per layer then the group's centre;
//   appended at node N, point t of layer k of group g is node N + g * S + k * m + t. Loop
//   point t belongs to change position t.
#pragma once

#include <vector>

namespace channelmesh_internal {

/// The change positions of `ringToOpening`, increasing: p where entry p differs from entry
/// p - 1, position 0 compared with the last. Empty when all entries are equal (or none).
std::vector<int> RingChangePositions(const std::vector<int>& ringToOpening);

}  // namespace channelmesh_internal
