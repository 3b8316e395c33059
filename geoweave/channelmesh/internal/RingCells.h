// The cells between two section node blocks, shared by the rings along a line and the bend
// cells: hexahedra over the ring layers and prisms around the centre, appended to a solid in
// the cell tables' order.
#pragma once

#include <vector>

#include "corvane/Vec3f.h"

class CSolidDataNew;

namespace channelmesh_internal {

/// One section node block seen as solid node indices: either consecutive from `base` or
/// read from a list in block order (layer j position k at j * K + k, the centre last).
struct RingBlock {
    int base = 0;
    const std::vector<int>* list = nullptr;
    int layers = 0;     ///< L
    int positions = 0;  ///< K

    int At(int layer, int position) const {
        const int slot = layer * positions + position;
        return list ? (*list)[slot] : base + slot;
    }
    int Centre() const { return At(layers, 0); }
};

/// True when `solid` exists with its node, hexahedron and prism vectors.
bool HasRingVectors(const CSolidDataNew* solid);

/// Appends the cells between block x (the nearer the line's start) and block y: for each layer
/// j < L - 1 and position k < `sectors`, the hexahedron y(j,k) y(j,k') y(j+1,k') y(j+1,k)
/// x(j,k) x(j,k') x(j+1,k') x(j+1,k) (k' = (k + 1) mod K), then for each k < `sectors` the
/// core prism x(L-1,k) x(L-1,k') x(z) y(L-1,k) y(L-1,k') y(z). With positions counter-clockwise
/// about the direction from x to y these node orders are right-handed: hexahedra once their
/// two faces are swapped, prisms as they stand. Each is stored renumbered into the tables'
/// order (hexahedron 0 3 2 1 4 7 6 5, prism 0 2 1 3 5 4), which commutes with the face swap.
/// The used counts follow the vectors.
void AppendRingPairCells(CSolidDataNew& solid, const RingBlock& x, const RingBlock& y, int sectors);

/// Appends the cells of the solid-pipe rings between x and y: each ring quad split into the
/// prisms x(j,k) x(j,k') x(j+1,k) | y... and x(j,k') x(j+1,k') x(j+1,k) | y..., then the core
/// prisms as above, all renumbered into the tables' order.
void AppendSplitPrismPairCells(CSolidDataNew& solid, const RingBlock& x, const RingBlock& y);

/// Appends `points` to the solid's node vector; the used node count follows it. Returns the
/// index of the first new node.
int AppendNodes(CSolidDataNew& solid, const std::vector<Vec3f>& points);

}  // namespace channelmesh_internal
