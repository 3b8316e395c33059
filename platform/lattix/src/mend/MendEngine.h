// The cleaner's repairs on a plain indexed triangle mesh: coincident vertices merged,
// degenerate and duplicate triangles removed, small holes filled and, when a resolution is
// given, long edges split. Required triangles and vertices are never changed, and every
// vertex and triangle that stays keeps its tag.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace lattix::mend {

/// The parameters the cleaner takes by name (lattix/cleaner.h lists their texts).
struct MendParameters {
    int verbose = 0;
    /// Holes whose diameter (largest distance between two border vertices) is at most this
    /// are filled; 0 fills none.
    double minHoleSize = 0.1;
    /// Coincident vertices are merged only where both lie on the open border (a crack is
    /// closed, touching sheets stay apart); false merges every coincident pair.
    bool respectTopology = true;
    /// Times the repair steps run over the mesh.
    int passes = 1;
    /// With false, an edge between two coplanar triangles is not split.
    bool remeshPlanes = true;
    /// Target edge length: edges longer than 4/3 of it are split at their middle; 0 none.
    double resolution = 0.0;
};

/// A triangle mesh with 0-based corners.
struct MendMesh {
    std::vector<std::array<double, 3>> xyz;
    std::vector<int> vertexTag;
    std::vector<char> vertexRequired;
    std::vector<std::array<int, 3>> triangles;
    std::vector<int> triangleTag;
    std::vector<char> triangleRequired;
};

/// What a run changed.
struct MendReport {
    int mergedVertices = 0;
    int degenerateTriangles = 0;
    int duplicateTriangles = 0;
    int filledHoles = 0;
    int splitEdges = 0;
};

/// Cleans the mesh in place; unused vertices that are not required are dropped, the rest
/// keep their order. The mesh's columns must have matching sizes and corners in range.
MendReport fixMesh(MendMesh& mesh, const MendParameters& parameters);

/// One line that says what the run changed.
std::string describe(const MendReport& report);

}  // namespace lattix::mend
