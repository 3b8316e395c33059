// GMF volume meshes written from a solid: the public exchange form of the volume meshes the
// host hands to outside tools.
#pragma once

#include "corvane/DataModel.h"
#include "mfc/String.h"

namespace trellis {

/// Writes the solid's nodes and cells (tetrahedra, pyramids, prisms, hexahedra, in that order
/// of blocks) as a GMF mesh of version 2 (double precision) in three dimensions: text for a
/// ".mesh" name, binary for ".meshb". Cells are numbered right-handed, as the format and every
/// outside reader expect (the tables' order turned by trellis/RightHandedCells.h), vertex
/// numbers 1-based, each cell's attribute as its reference, vertices with reference 0.
/// The file appears only when complete. False, with nothing written, when the solid lacks its
/// node vector, a cell names a node outside it, or the file cannot be written.
bool WriteGmfVolume(const CSolidDataNew& solid, const CString& path);

}  // namespace trellis
