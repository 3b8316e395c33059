// Pyramids on boundary quad faces: the channel meshing's apex rule over the shared pyramid
// layer of the solid tools.
#include "channelmesh/internal/BoundaryQuadPyramids.h"

#include "trellis/PyramidLayer.h"
#include "trellis/SolidMesh.h"

namespace {

// The apex 0.2 times the unnormalised face normal outside the face centre: the offset grows
// with the face's area.
Vec3f BoundaryQuadApex(const Vec3f* f) {
    const Vec3f centre = (f[0] + f[1] + f[2] + f[3]) * 0.25;
    return centre + (f[1] - f[0]).cross(f[3] - f[0]) * 0.2;
}

}  // namespace

namespace channelmesh_internal {

CSolidDataNew* BuildPyramidForEachBoundaryQuadFace(CArray<CSolidDataNew*>& solids, bool& cleared) {
    cleared = false;
    CSolidDataNew* merged = trellis::MergeForPyramidLayer(solids, false);
    if (!merged) return nullptr;
    CSolidDataNew* pyramids = BuildPyramidForEachBoundaryQuadFace(merged, cleared);
    DeleteSolidDataNew(merged, true);
    return pyramids;
}

CSolidDataNew* BuildPyramidForEachBoundaryQuadFace(CSolidDataNew* solid, bool& cleared) {
    cleared = false;
    CSurfaceData* quadrangles = trellis::GatherFreeQuadrangles(solid, nullptr);
    if (!quadrangles) return nullptr;
    CSolidDataNew* pyramids = BuildPyramidsOnBoundaryQuads(quadrangles);
    DeleteCsurfaceData(quadrangles, false, true);
    if (pyramids) cleared = LowerIntersectingPyramids(pyramids);
    return pyramids;
}

CSolidDataNew* BuildPyramidsOnBoundaryQuads(CSurfaceData* quadrangles) {
    return trellis::PyramidsOnQuadrangles(quadrangles, BoundaryQuadApex);
}

bool LowerIntersectingPyramids(CSolidDataNew* pyramids) {
    return trellis::LowerIntersectingPyramids(pyramids, nullptr);
}

}  // namespace channelmesh_internal
