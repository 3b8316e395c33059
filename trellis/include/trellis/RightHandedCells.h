// Node order between the cell tables and the right-handed numbering of the public volume
// formats (GMF, NASTRAN) and of the meshers. A positive cell of the tables is the mirror image
// of a right-handed one, so public files are written and read through these orders. Each order
// is its own inverse: file node k is table node order[k], and table node k is file node
// order[k].
#pragma once

#include <cstdint>

namespace trellis {

/// \name Orders by corner count (4 tetrahedron, 5 pyramid, 6 prism, 8 hexahedron)
constexpr int kRightHandedTetrahedron[4] = {0, 2, 1, 3};
constexpr int kRightHandedPyramid[5] = {0, 3, 2, 1, 4};
constexpr int kRightHandedPrism[6] = {0, 2, 1, 3, 5, 4};
constexpr int kRightHandedHexahedron[8] = {0, 3, 2, 1, 4, 7, 6, 5};

/// The order of a cell of `count` corners; null for another count.
constexpr const int* RightHandedOrder(int count) {
    return count == 4   ? kRightHandedTetrahedron
           : count == 5 ? kRightHandedPyramid
           : count == 6 ? kRightHandedPrism
           : count == 8 ? kRightHandedHexahedron
                        : nullptr;
}

/// Writes the `count` corners `from` renumbered into `to` (either way); `count` is 4, 5, 6
/// or 8.
template <class T>
void RenumberRightHanded(const T* from, T* to, int count) {
    const int* order = RightHandedOrder(count);
    for (int k = 0; k < count; ++k) to[k] = from[order[k]];
}

}  // namespace trellis
