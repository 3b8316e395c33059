// Pyramids on the boundary quadrangles of a volume mesh, for joining a tetrahedral mesh to it:
// one pyramid stands outside on every boundary quad face, so that the pyramids' triangular
// sides become the interface, and pyramids whose sides cut each other are lowered. The result
// is a separate mesh of the pyramids and their nodes; the input is never changed.
//
// Faces and orientation are those of the cell tables (lumivex/PG3Data.h): a boundary face's row
// runs counter-clockwise seen from outside its cell, the apex goes outside, and each pyramid is
// stored positively oriented (trellis/PyramidLayer.h).
#pragma once

#include "corvane/DataModel.h"
#include "mfc/Array.h"

namespace channelmesh_internal {

/// The solids merged into one (nodes kept apart, InitialSolidDataNew(1) then
/// AttachSolidDataNew in array order; null entries add nothing), its face relation built, then
/// the single-solid form on it; the merged copy is freed. Null, with `cleared` false, for an
/// empty array, a solid with a cell naming a missing node, or no boundary quad.
CSolidDataNew* BuildPyramidForEachBoundaryQuadFace(CArray<CSolidDataNew*>& solids, bool& cleared);

/// A new mesh (domain code 1) of one pyramid per boundary quad face of the solid (its face
/// relation must be current): pyramid bases, prism faces 2 to 4, hexahedron faces 0 to 5 whose
/// neighbour slot is empty, in that order; nodes 0 to V - 1 the V distinct corners in order of
/// first use, node V + q the apex of pyramid q (BuildPyramidsOnBoundaryQuads); then
/// LowerIntersectingPyramids, whose answer goes to `cleared`. Null, with `cleared` false, for a
/// null solid, a missing node or cell vector, a cell naming a missing node, or no boundary
/// quad (a mesh of tetrahedra only). The caller frees the result (DeleteSolidDataNew).
CSolidDataNew* BuildPyramidForEachBoundaryQuadFace(CSolidDataNew* solid, bool& cleared);

/// Pyramids on the quadrangles of the surface (triangles ignored), each apex at the face
/// centroid m plus 0.2 ((f1 - f0) x (f3 - f0)) of its corners f0..f3 in face order: 0.2 s^2
/// outside the centre of a square of side s. Null for a null surface, no nodes or no quad.
CSolidDataNew* BuildPyramidsOnBoundaryQuads(CSurfaceData* quadrangles);

/// Lowers the pyramids whose side faces cut each other, halving each towards its base centre
/// pass by pass (trellis::LowerIntersectingPyramids without an obstacle; no apex fusion). A
/// pyramid below 0.05 (|b0 - b1| + |b0 - b2|) when found, or found again after 60 halvings
/// (which a degenerate base with a floor of 0 would otherwise never end), is given up. True
/// when none was given up or there is no pyramid; false for a null mesh, a missing pyramid or
/// node vector, a mesh without nodes, or a pyramid naming a missing node.
bool LowerIntersectingPyramids(CSolidDataNew* pyramids);

}  // namespace channelmesh_internal
