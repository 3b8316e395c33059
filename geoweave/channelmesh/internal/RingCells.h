// The cells between two section node blocks, shared by the rings along a line and the bend
// cells: hexahedra over the ring layers and prisms around the centre, appended to a solid in
// the cell tables' order.
#pragma once

#include <vector>

#include "corvane/Vec3f.h"

class CSolidDataNew;
class TopoDS_Edge;
class TopoDS_Shape;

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

/// Appends the cells joining block x (nearer the line's start) to block y: one hexahedron per
/// layer gap and ring position, spanning the two blocks, and one core prism per position
/// around each block's centre; only the first `sectors` positions get cells. Ring positions
/// run counter-clockwise about x→y, which makes these cells right-handed (the hexahedra once
/// their two faces are swapped), so each is stored renumbered into the cell tables' order;
/// that renumbering commutes with the face swap. The used counts follow the vectors.
void AppendRingPairCells(CSolidDataNew& solid, const RingBlock& x, const RingBlock& y, int sectors);

/// Appends the cells of the solid-pipe rings between x and y: each ring quad split into the
/// prisms x(j,k) x(j,k') x(j+1,k) | y... and x(j,k') x(j+1,k') x(j+1,k) | y..., then the core
/// prisms as above, all renumbered into the tables' order.
void AppendSplitPrismPairCells(CSolidDataNew& solid, const RingBlock& x, const RingBlock& y);

/// Appends `points` to the solid's node vector; the used node count follows it. Returns the
/// index of the first new node.
int AppendNodes(CSolidDataNew& solid, const std::vector<Vec3f>& points);

/// The parameter of ring position 0 on a section's circle edge: the first distance solution
/// between the line's start reference and the circle that lies inside the edge; `first`
/// without a reference or such a solution.
double RingStartParameter(const TopoDS_Shape* reference, const TopoDS_Edge& circle, double first);

}  // namespace channelmesh_internal
