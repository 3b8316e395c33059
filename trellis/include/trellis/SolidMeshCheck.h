// The soundness check of a volume mesh before it is written, and of the cells a stage has just
// appended to one: every cell of positive volume and positive at each of its corners (a prism,
// pyramid or hexahedron folded over at one corner can still sum to a positive volume), every face shared by at most two cells that
// run it in opposite senses, the faces of one cell alone closing into a manifold skin, and no
// two used nodes at one place. It reports the first kind of defect it finds, where, and how
// many, with the volume of the cells and the number of face-connected pieces.
#pragma once

#include <cstddef>
#include <string>

#include "corvane/DataModel.h"

namespace trellis {

/// What a solid check found: the first kind of defect (in the order of the enumeration), the
/// position of its first instance (millimetres) and the number of instances of that kind.
struct SolidMeshDefect {
    enum Kind {
        kNone,           ///< sound
        kNoCells,        ///< no cell to check
        kBadNode,        ///< a cell names a node outside the node vector
        kNonPositive,    ///< a cell whose volume in the tables' convention is not positive
        kInvertedCorner,  ///< a cell of positive volume turned inside out at one of its corners
        kFaceOverused,   ///< a face shared by three or more cells
        kFaceSameSense,  ///< a face two cells run in the same sense
        kOpenSkin,       ///< an edge of the skin (faces of one cell) in one skin face only
        kNonManifold,    ///< an edge of the skin in three or more skin faces, or run twice one way
        kCoincidentNodes,  ///< two used nodes at one place (whole checks only)
    };
    Kind kind = kNone;
    Vec3f position;     ///< a cell's or face's centroid, an edge's midpoint, a node
    size_t count = 0;   ///< instances of that kind
    double volume = 0;  ///< the checked cells' signed volumes summed, millimetres cubed
    int pieces = 0;     ///< face-connected groups of cells (whole checks only)
    bool Sound() const { return kind == kNone; }
};

/// The cells of each kind a solid held before a stage appended its own: the appended cells are
/// those past these counts.
struct SolidCellCounts {
    size_t hexahedra = 0, prisms = 0, pyramids = 0, tetrahedra = 0;
};
/// The cell vectors' present lengths.
SolidCellCounts CellCountsOf(const CSolidDataNew& solid);

/// Checks every cell of `solid` (its vectors' whole lengths, as the writers write them). Nodes
/// within `samePosition` millimetres of each other in every coordinate count as one place.
/// kNoCells for a solid without cells or vectors.
SolidMeshDefect CheckSolidMesh(const CSolidDataNew& solid, double samePosition = 1e-6);

/// Checks the cells appended past `before`: each positive, and, around the nodes they use, the
/// faces shared correctly and the skin closed and manifold, the older cells there included (so
/// a stage that covers a face already covered twice, or leaves a hole in the skin, is found).
/// Nodes within 1e-6 mm of each other count as one, since the stages that append cells leave
/// the last node merge to their request; coincident nodes and pieces are not looked for.
/// With `hexahedraTurned` every hexahedron is read with its two quadrangles 0-3 and 4-7
/// swapped, as a stage that turns its hexahedra the right way out only at its end holds them.
/// kNoCells when nothing was appended.
SolidMeshDefect CheckAppendedCells(const CSolidDataNew& solid, const SolidCellCounts& before,
                                   bool hexahedraTurned = false);

/// One phrase for the user: "3 cells of non-positive volume, the first at (x, y, z)"; "sound"
/// for kNone.
std::string DescribeSolidMeshDefect(const SolidMeshDefect& defect);

}  // namespace trellis
