// The blocks of a GMF mesh file that the file tool reads, taken from the file into plain
// arrays and checked before any mesh object is touched, so that a file that turns out to be
// malformed changes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "corvane/Vec3f.h"
#include "mfc/String.h"

namespace trellis_internal {

/// Vertices, triangles and quadrilaterals of a surface mesh file; element vertex numbers are
/// 1-based as in the file, each lies in 1..points.size() once the blocks are read.
struct GmfSurfaceBlocks {
    std::vector<Vec3f> points;
    std::vector<int32_t> pointRefs;
    std::vector<std::array<int32_t, 3>> triangles;
    std::vector<int32_t> triangleRefs;
    std::vector<std::array<int32_t, 4>> quads;
};

/// Vertices and the four cell kinds of a volume mesh file (references dropped); vertex
/// numbers 1-based and checked as above.
struct GmfSolidBlocks {
    std::vector<Vec3f> points;
    std::vector<std::array<int32_t, 4>> tetrahedra;
    std::vector<std::array<int32_t, 5>> pyramids;
    std::vector<std::array<int32_t, 6>> prisms;
    std::vector<std::array<int32_t, 8>> hexahedra;
};

enum class GmfReadResult { kRead, kCannotOpen, kMalformed };

/// Text surface files, read line by line: a line that contains "Vertices" (anywhere, with
/// case) starts a vertex block, then likewise "Triangles" on the same line a triangle block;
/// the count is the next integer of the file, the rest of its line is passed over, and each
/// item is read as numbers across white space with the rest of its line passed over. A later
/// block of a kind replaces an earlier one; reading stops once both counts read are non-zero
/// or at the end of the file. Malformed: a count or item that is no number or lies out of
/// range, a block cut short by the end of the file, a vertex number outside 1..vertices.
GmfReadResult ReadGmfTextSurface(const CString& path, GmfSurfaceBlocks& blocks);

/// Surface files of any form through the GMF library: Vertices, Triangles and, with
/// `withQuads`, Quadrilaterals. `threadSafe` reads through a reader object of its own instead
/// of the process-wide table. Malformed: what the library refuses, a file of another
/// dimension than 3, a line it cannot read, a coordinate that is not finite, a vertex number
/// out of range.
GmfReadResult ReadGmfLibrarySurface(const CString& path, bool withQuads, bool threadSafe,
                                    GmfSurfaceBlocks& blocks);

/// Text volume files: each block opens on a line starting with its keyword ("Vertices",
/// "Tetrahedra", "Pyramids", "Prisms", "Hexahedra"; empty lines skipped), count and items
/// read as for surfaces. A vertex count of 0 ends the reading. Malformed as for surfaces, and
/// a file without a vertex block of non-zero count.
GmfReadResult ReadGmfTextSolid(const CString& path, GmfSolidBlocks& blocks);

/// Volume files of any form through the GMF library (all four cell kinds).
GmfReadResult ReadGmfLibrarySolid(const CString& path, GmfSolidBlocks& blocks);

}  // namespace trellis_internal
