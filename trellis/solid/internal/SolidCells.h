// Helpers shared by the solid code: the four cell vectors walked in the library's two kind
// orders, node-index checks, and the repair of cell addresses after cell vectors moved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "corvane/SolidDataNew.h"

namespace solid_internal {

/// Tetrahedra, pyramids, prisms, hexahedra (the collectors, the edge relation), or the
/// reverse (the face relation, the node clean-up).
enum class KindOrder { kTetrahedraFirst, kHexahedraFirst };

/// The corner count of the cells a kind's vector holds, whatever their type byte says.
template <class Cell>
constexpr int kCorners = 0;
template <>
inline constexpr int kCorners<CTetrahedralDataNew> = 4;
template <>
inline constexpr int kCorners<CPyramidDataNew> = 5;
template <>
inline constexpr int kCorners<CPrismDataNew> = 6;
template <>
inline constexpr int kCorners<CHexahedralDataNew> = 8;

/// Calls fn(vector) for every cell vector that exists, in the given order.
template <class Fn>
void ForEachCellVector(CSolidDataNew& solid, KindOrder order, Fn&& fn) {
    if (order == KindOrder::kTetrahedraFirst) {
        if (solid.m_TetrahedralDataVector) fn(*solid.m_TetrahedralDataVector);
        if (solid.m_PyramidDataVector) fn(*solid.m_PyramidDataVector);
        if (solid.m_PrismDataVector) fn(*solid.m_PrismDataVector);
        if (solid.m_HexahedralDataVector) fn(*solid.m_HexahedralDataVector);
    } else {
        if (solid.m_HexahedralDataVector) fn(*solid.m_HexahedralDataVector);
        if (solid.m_PrismDataVector) fn(*solid.m_PrismDataVector);
        if (solid.m_PyramidDataVector) fn(*solid.m_PyramidDataVector);
        if (solid.m_TetrahedralDataVector) fn(*solid.m_TetrahedralDataVector);
    }
}

/// Calls fn(cell, corners, cornerCount) for every cell, kinds in the given order, each kind
/// in vector order.
template <class Fn>
void ForEachCell(CSolidDataNew& solid, KindOrder order, Fn&& fn) {
    ForEachCellVector(solid, order, [&](auto& cells) {
        using Cell = typename std::decay_t<decltype(cells)>::value_type;
        for (Cell& c : cells)
            fn(static_cast<CSolidBasicCell&>(c), c.GetNodeIndices(), kCorners<Cell>);
    });
}

/// Calls fn(cell, corners, type, maskIndex) for every cell in the order of face masks and
/// global cell indices (tetrahedra, pyramids, prisms, hexahedra, each in vector order),
/// `type` the kind's code 5 to 8.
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

/// Kind codes: 0 tetrahedra, 1 pyramids, 2 prisms, 3 hexahedra. The length of a kind's vector
/// (0 when absent), and its cell `index` (which must exist).
int CountOfKind(const CSolidDataNew& solid, int kind);
CSolidBasicCell* CellOfKind(CSolidDataNew& solid, int kind, std::size_t index);

/// The number of faces of a cell of `type` (5 to 8); 0 for any other type.
int FaceCountOf(int type);

/// The local corners of face `face` of a cell of `type` (PG3Data's tables) in `row`, -1 past
/// the face's corners; returns the face's node count (3 or 4), 0 for an unknown type or a
/// face out of range.
int LocalFace(int type, int face, int row[4]);

/// The length of the node vector (0 when absent).
inline int64_t NodeCount(const CSolidDataNew& solid) {
    return solid.m_VertexDataVector ? static_cast<int64_t>(solid.m_VertexDataVector->size()) : 0;
}

/// The summed lengths of the four cell vectors.
int64_t CellCount(const CSolidDataNew& solid);

/// True when every corner of every cell (and, with `withExtraNodes`, every extra node of a
/// second-order hexahedron that is not -1) is a node number below `nodeCount`.
bool NodeIndicesInRange(CSolidDataNew& solid, int64_t nodeCount, bool withExtraNodes);

/// Rewrites every corner (and every extra node that is not -1) through `newNumber`, one
/// OpenMP loop per kind in the order hexahedra, prisms, pyramids, tetrahedra. The indices
/// must be in range.
void RenumberCellNodes(CSolidDataNew& solid, const std::vector<int32_t>& newNumber);

/// Replaces the node vector (and the byte-per-node vector when its length is the node count)
/// by the nodes whose newNumber is not -1, each moved to that position; `keptCount` is the
/// number of such nodes. The copy is one OpenMP loop over the old nodes.
void CompactNodes(CSolidDataNew& solid, const std::vector<int32_t>& newNumber, int keptCount);

/// Cell addresses that live in a solid's cell vectors, taken before the vectors grow. After
/// the growth, Repair() points every face-neighbour slot, extra-neighbour entry and key of the
/// marked-cell set that named a moved cell at the cell's new place. Cells that did not move
/// are left alone, so nothing is done when no vector reallocated.
class CellAddressRepair {
public:
    explicit CellAddressRepair(CSolidDataNew& solid);
    void Repair();

private:
    struct Block {
        std::uintptr_t begin = 0;
        std::size_t count = 0;
        std::size_t stride = 0;
    };
    CSolidBasicCell* Moved(CSolidBasicCell* cell) const;

    CSolidDataNew& m_Solid;
    Block m_Old[4];  ///< by kind code
};

}  // namespace solid_internal
