// The transition pyramid layer shared by the solid tools and the channel meshing: the free
// quadrangular faces of a volume mesh gathered into a surface, one pyramid standing outside on
// each, and the lowering of pyramids whose side faces cut each other or an obstacle surface.
//
// Orientation. A free face's row in the cell tables (lumivex/PG3Data.h) runs counter-clockwise
// seen from outside a positive cell, so the apex goes to the side its right-hand normal points
// to. The pyramid keeps the row's first corner and turns the base round (row corners 0 3 2 1,
// the settled pyramid order), which makes every pyramid positive in the tables' sense.
#pragma once

#include <glib.h>

#include "corvane/DataModel.h"
#include "mfc/Array.h"

namespace trellis {

/// The apex of the pyramid on the quadrangle corners[0..3], given in face-row order.
using PyramidApexRule = Vec3f (*)(const Vec3f* corners);

/// A pyramid that still intersects after this many halvings is given up: a quadrangle whose
/// first three corners coincide has a height floor of 0, which halving alone never reaches.
constexpr int kMaxPyramidHalvings = 60;

/// A new surface of the solid's free quadrangular faces (empty face-neighbour slot): pyramid
/// bases, then prism faces 2 to 4, then hexahedron faces 0 to 5, each kind in vector order;
/// tetrahedra and triangular faces give nothing, and neither does a cell in `skip` (a set keyed
/// by cell address; may be null). One quadrangle (triangle flag false) per face, corners in
/// row order; one vertex per solid node used, coordinates copied, in order of first use. The
/// neighbour slots must be current (BuildRelation_New). Null when the solid is null, lacks its
/// node vector or a cell vector, or a cell names a node the solid does not have. The caller
/// frees the surface with DeleteCsurfaceData(surface, false, true).
CSurfaceData* GatherFreeQuadrangles(CSolidDataNew* solid, GHashTable* skip);

/// A new solid of domain code 1 with one pyramid per quadrangle of the surface (faces whose
/// triangle flag is false, in face order; triangles and faces missing a corner are skipped):
/// nodes 0 to V - 1 are the V distinct corners in order of first use, node V + q the apex of
/// pyramid q placed by `apex`; pyramid q has base (c0, c3, c2, c1) of its quadrangle's corners
/// and apex V + q. Used counts equal the vector lengths; no relations. Null for a null surface
/// or rule, a surface without nodes, or one without quadrangles. The caller frees the solid
/// (DeleteSolidDataNew).
CSolidDataNew* PyramidsOnQuadrangles(CSurfaceData* quadrangles, PyramidApexRule apex);

/// Lowers the pyramids of the solid whose side triangles (apex, base k, base k + 1) intersect
/// each other or a face of `obstacle` (may be null; its relations must be built, and its faces
/// hit are left with attach word 1). Each pass tests the side triangles of the pyramids still
/// active (CheckSurfaceSituation_IntersectionMain) and halves every one found towards its base
/// centroid c; only those stay active. A pyramid whose height |apex - c| is below
/// 0.05 (|b0 - b1| + |b0 - b2|) when it is found, or that reaches kMaxPyramidHalvings
/// halvings, is halved once more and given up. Passes end when nothing intersects or no
/// pyramid is active. Apexes move in place; nothing else changes. True when no pyramid was
/// given up; true at once for a solid without pyramids; false, with nothing changed, for a
/// null solid, a missing pyramid or node vector, no node, or a pyramid naming a missing node.
bool LowerIntersectingPyramids(CSolidDataNew* pyramids, CSurfaceData* obstacle);

/// A new solid of domain code 1 holding every solid of the array appended in array order
/// (AttachSolidDataNew: nodes kept apart, so a face two solids share is free on both sides),
/// its face-neighbour relation built. With `carryMarkedCells` it gets a marked-cell set that
/// holds exactly the copies of the solids' marked cells. Null entries add nothing. Null for an
/// empty array or a solid the attach refuses (a cell naming a node it does not have). The
/// caller frees it (DeleteSolidDataNew).
CSolidDataNew* MergeForPyramidLayer(CArray<CSolidDataNew*>& solids, bool carryMarkedCells);

}  // namespace trellis
