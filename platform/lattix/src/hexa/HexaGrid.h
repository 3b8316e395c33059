// The Cartesian mesher behind lattix_hexa_*: the input's checks, the grid of cubes over its
// box, the regions the triangles bound, and the conforming hexahedral mesh of the kept ones.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "volume/SurfaceInput.h"

namespace lattix::hexa {

/// Fault numbers of the mesher's error messages (lattix/hexa.h lists them).
enum HexaMessage : int {
    kUnknownParameter = -1001010,
    kBadParameterValue = -1001011,
    kRefusedCall = -1001020,
    kBadInput = -1001030,
    kOpenSurface = -1002210,
    kSelfCrossing = -1002212,
    kBadSeed = -1002220,
    kNoHexahedron = -1002270,
    kGridTooLarge = -1003000,
};

/// What the grid run takes besides the surface.
struct GridOptions {
    double cellSize = 0;     // > 0
    bool outerOnly = false;  // keep only regions that border the outside (no subdomains)
};

/// The mesher's result: hexahedra and quadrangles right-handed, vertex indices from 0.
struct HexaResult {
    std::vector<double> points;  // 3 per vertex
    std::vector<std::array<int, 8>> hexahedra;
    std::vector<int> hexahedronTags;
    std::vector<std::array<int, 4>> quadrangles;
    std::vector<int> quadrangleTags;
};

/// A failure: its message number, text and integer data.
struct HexaFault {
    int number = 0;
    std::string text;
    std::vector<int> integers;
};

/// Edges of only one triangle, and pairs of triangles that cross. Returns false and fills
/// fault at the first fault found.
bool checkSurface(const volume::SurfaceInput& surface, HexaFault* fault);

/// Meshes the volume; false with fault on failure.
bool meshGrid(const volume::SurfaceInput& surface, const GridOptions& options, HexaResult* result,
              HexaFault* fault);

}  // namespace lattix::hexa
