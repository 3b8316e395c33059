// Boundary faces of volume meshes for the volume-mesh files: one face mask per cell from the
// built face relation, and the mould clean-up that drops the faces a mould block shares with
// the solids it encloses.
#pragma once

#include <cstdint>
#include <vector>

#include "corvane/SolidDataNew.h"

namespace solid_internal {

/// The boundary faces of a solid with nothing clipped, one mask per cell in the order
/// tetrahedra, pyramids, prisms, hexahedra: bit f set when face f (PG3Data's tables) has no
/// neighbour, or is a quadrangle half covered: its neighbour has no face of the same four
/// nodes and exactly one cell among the neighbour and the cell's extra neighbours has a
/// triangle on it. `triangles` and `quads` count the set bits by the face's corner count.
std::vector<uint32_t> BoundaryFaceMasks(CSolidDataNew& solid, int& triangles, int& quads);

/// The mould clean-up over solids in writing order: for every mould solid i (domain kind 3)
/// that encloses other solids (their node boxes inside its own), the faces of i whose corners
/// all carry node numbers met on boundary faces of those solids are cleared from masks[i], and
/// faceCounts[2i], faceCounts[2i + 1] become its kept triangles and quadrangles. A mould
/// enclosing nothing keeps its masks and counts. `numbers[s][k]` is the file node number
/// (1-based) of node k of solid s; `masks[s]` is as BoundaryFaceMasks gives it.
void ClearMouldFacesInsideOthers(const std::vector<CSolidDataNew*>& solids,
                                 const std::vector<std::vector<int>>& numbers, int nodeCount,
                                 std::vector<std::vector<uint32_t>>& masks,
                                 std::vector<int>& faceCounts);

/// Calls fn(cell, corners, type, maskIndex) for every cell in the masks' order (tetrahedra,
/// pyramids, prisms, hexahedra), `type` the kind's code 5 to 8.
template <class Fn>
void ForEachCellInMaskOrder(CSolidDataNew& solid, Fn&& fn) {
    size_t index = 0;
    auto walk = [&](auto* cells, int type) {
        if (!cells) return;
        for (auto& c : *cells)
            fn(static_cast<CSolidBasicCell&>(c), c.GetNodeIndices(), type, index++);
    };
    walk(solid.m_TetrahedralDataVector, 5);
    walk(solid.m_PyramidDataVector, 6);
    walk(solid.m_PrismDataVector, 7);
    walk(solid.m_HexahedralDataVector, 8);
}

}  // namespace solid_internal
