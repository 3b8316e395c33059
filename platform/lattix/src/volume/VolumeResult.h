// From TetGen's raw mesh to the mesher's result: regions and their tags, cavities left out
// on request, unused interior vertices dropped, and the check that the boundary was kept.
#pragma once

#include <array>
#include <vector>

#include "volume/TetgenRun.h"

namespace lattix::volume {

struct VolumeMesh {
    std::vector<double> points;           // the input vertices first, unchanged
    std::vector<Tetrahedron> tetrahedra;  // positive volume
    std::vector<int> tetrahedronTags;
    std::vector<Triangle> boundary;  // boundary triangles (point indices)
    std::vector<int> boundaryTags;
    std::vector<Triangle> missingFaces;  // input triangles not kept (vertex numbers from 1)
    std::vector<std::array<int, 2>> missingEdges;  // input edges not kept (numbers from 1)

    bool boundaryChanged() const { return !missingFaces.empty() || !missingEdges.empty(); }
};

/// Builds the result of a boundary-respecting run over the triangles meshed (indices into
/// surface.triangles). With Components::OutsideOnly, regions enclosed entirely by other
/// regions are left out.
VolumeMesh buildVolumeMesh(const SurfaceInput& surface, const std::vector<int>& meshed,
                           const TetgenMesh& raw, Components components);

/// The input triangles and edges (of the triangles meshed) that are not faces and edges of
/// the raw mesh's boundary, into out's missingFaces and missingEdges, as buildVolumeMesh
/// lists them.
void findMissing(const SurfaceInput& surface, const std::vector<int>& meshed, const TetgenMesh& raw,
                 VolumeMesh* out);

/// The sizes buildVolumeMesh's result would have (points, tetrahedra, boundary triangles),
/// found without building it; boundaryChanged as findMissing finds it.
struct VolumeCounts {
    size_t points = 0, tetrahedra = 0, boundary = 0;
};
VolumeCounts countVolumeMesh(const SurfaceInput& surface, const std::vector<int>& meshed,
                             const TetgenMesh& raw, Components components, bool boundaryChanged);

/// The result of a Delaunay run: its tetrahedra as they are, tags 0, no boundary.
VolumeMesh delaunayVolumeMesh(const TetgenMesh& raw);

}  // namespace lattix::volume
