// reshapex, volume mode: refines a tetrahedral mesh towards a size field.
//
//   reshapex -m <megabytes> -O 2 -c 1 -f <name> -AH
//
// Run in the work folder. Reads <name>.mesh (GMF: the surface run's triangles, the boundary),
// <name>.back.noboite (the background tetrahedra: 17 header integers, of which the first two are
// the tetrahedron and node counts, then four 1-based node numbers per tetrahedron and three
// coordinates per node) and <name>.back.bb (the line "3 1 <count> 2", then one size per background
// node, in millimetres). Writes <name>.noboite in the same layout (coordinates to full precision):
// a tetrahedral mesh of the volume the surface bounds, its boundary vertices first and unchanged,
// refined towards the sizes interpolated from the background (TetGen with a size field); the
// boundary triangles may be split in their planes. Cells are positive in the engine's table order:
// ((p1 - p0) x (p2 - p0)) . (p3 - p0) < 0. The file is written whole or not at all.
#pragma once

#include <string>

namespace reshapex {

/// Exit status: 0 written; 2 input missing or malformed; 3 meshing failed or output not
/// written.
int RunVolumeMode(const std::string& name);

}  // namespace reshapex
