// Transition pyramids on the free quadrangular faces of volume meshes, and the intersection
// check that lowers them.
#include <cmath>

#include "lumivex/PG3Data.h"
#include "trellis/PyramidLayer.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"

namespace {

// An apex at the height that makes all eight edges of a pyramid on a square as long as its
// side: h = (|p1 - p2| + |p0 - p1|) sqrt(2) / 4 along the unit normal of the face row.
Vec3f TransitionApex(const Vec3f* p) {
    const Vec3f centre = (p[0] + p[1] + p[2] + p[3]) / 4.0;
    // The corner order picks the side the apex rises on: seen from that side, p0, p1, p3 turn
    // counter-clockwise. Reversing a row puts the pyramid on the other side of its face.
    Vec3f normal = (p[1] - p[0]).cross(p[3] - p[0]);
    normal.normalize();  // a degenerate face keeps its apex on the centre
    // Two adjacent sides are averaged. A square of side 2 gives (2 + 2) * 1.41421 / 4 = 1.41421;
    // its corners also lie 1.41421 from the centre, so a slanted edge measures sqrt(2 + 2) = 2.
    const double height = ((p[1] - p[2]).length() + (p[0] - p[1]).length()) * std::sqrt(2.0) / 4.0;
    return centre + normal * height;
}

// The pyramid layer of one solid whose relation is built: the cells in `skip` give none.
CSolidDataNew* LayerOf(CSolidDataNewImplement& tool, CSolidDataNew* solid, GHashTable* skip,
                       bool& cleared, CSurfaceData* obstacle) {
    // Reset first, so that a call ending without a layer reports false and not the caller's old
    // value.
    cleared = false;
    CSurfaceData* quadrangles = trellis::GatherFreeQuadrangles(solid, skip);
    if (!quadrangles) return nullptr;
    CSolidDataNew* pyramids = tool.CreatePyramidBasedQuadFace(quadrangles);
    DeleteCsurfaceData(quadrangles, false, true);
    // The layer is returned even when the check leaves `cleared` false, so a caller has to look at
    // the flag as well as the pointer.
    if (pyramids) cleared = tool.CheckPyramidIntersectionAndDecreaseHeight(pyramids, obstacle);
    return pyramids;
}

// The layer of the merged array, the merged solid freed afterwards.
CSolidDataNew* LayerOfArray(CSolidDataNewImplement& tool, CArray<CSolidDataNew*>& solids,
                            bool cooling, bool& cleared, CSurfaceData* obstacle) {
    cleared = false;
    CSolidDataNew* merged = trellis::MergeForPyramidLayer(solids, cooling);
    if (!merged) return nullptr;
    // With cooling, the skip table is the merged solid's own, so the layer has to be finished
    // before that solid is deleted below.
    CSolidDataNew* pyramids =
        LayerOf(tool, merged, cooling ? merged->m_pMarkedCellTable : nullptr, cleared, obstacle);
    DeleteSolidDataNew(merged, true);
    return pyramids;
}

}  // namespace

CSolidDataNew* CSolidDataNewImplement::CreatePyramidBasedQuadFace(CSurfaceData* quadrangles) {
    return trellis::PyramidsOnQuadrangles(quadrangles, TransitionApex);
}

CSolidDataNew* CSolidDataNewImplement::AttachPyramidToQuadFaceOfSolidData(CSolidDataNew* solid,
                                                                          bool& cleared,
                                                                          CSurfaceData* obstacle) {
    return LayerOf(*this, solid, nullptr, cleared, obstacle);
}

CSolidDataNew* CSolidDataNewImplement::AttachPyramidToQuadFaceOfSolidData(
    CArray<CSolidDataNew*>& solids, bool& cleared, CSurfaceData* obstacle) {
    return LayerOfArray(*this, solids, false, cleared, obstacle);
}

CSolidDataNew* CSolidDataNewImplement::AttachPyramidToQuadFaceOfSolidData_For_ConsiderVolumeCooling(
    CSolidDataNew* solid, bool& cleared, CSurfaceData* obstacle) {
    // The null test protects only the read of the table; a null solid is still passed on.
    return LayerOf(*this, solid, solid ? solid->m_pMarkedCellTable : nullptr, cleared, obstacle);
}

CSolidDataNew* CSolidDataNewImplement::AttachPyramidToQuadFaceOfSolidData_For_ConsiderVolumeCooling(
    CArray<CSolidDataNew*>& solids, bool& cleared, CSurfaceData* obstacle) {
    return LayerOfArray(*this, solids, true, cleared, obstacle);
}

bool CSolidDataNewImplement::CheckPyramidIntersectionAndDecreaseHeight(CSolidDataNew* solid,
                                                                       CSurfaceData* obstacle) {
    // A solid without a pyramid vector or without nodes counts as not cleared, while an existing
    // but empty pyramid vector below counts as cleared.
    if (!solid || !solid->m_PyramidDataVector || !solid->m_VertexDataVector ||
        solid->m_VertexDataVector->empty())
        return false;
    if (solid->m_PyramidDataVector->empty()) return true;
    const bool cleared = trellis::LowerIntersectingPyramids(solid, obstacle);
    // Runs after the lowering, whatever its outcome. The result returned is the one found before
    // this merge; the layer is not tested again.
    MergePyramidTooCloseNode(solid);
    return cleared;
}

// True as soon as one free face has all its corners beyond both limits, x and z. The comparisons
// are strict, so a corner exactly on a limit does not count.
bool CSolidDataNewImplement::ZaskTest_IntersectionCoolingCell_Face(CSolidBasicCell* cell,
                                                                   std::vector<Vec3f>* points) {
    if (!cell || !points) return false;
    const int32_t* corners = cell->GetNodeIndices();
    for (int f = 0; f < cell->GetFaceCount(); ++f) {
        // A face with a neighbour is interior and skipped, so the neighbour slots must be filled
        // before the call.
        if (cell->m_Neighbor[f]) continue;
        // Starting from -1 leaves the fourth entry of a tetrahedron's face unset, which ends the
        // corner loop below after three corners.
        int row[4] = {-1, -1, -1, -1};
        switch (cell->m_Type) {
            case CSolidBasicCell::kTetrahedron:
                for (int k = 0; k < 3; ++k) row[k] = PG3Data::m_TETFaceIndex[f][k];
                break;
            case CSolidBasicCell::kPyramid:
                for (int k = 0; k < 4; ++k) row[k] = PG3Data::m_PyramidFaceIndex[f][k];
                break;
            case CSolidBasicCell::kPrism:
                for (int k = 0; k < 4; ++k) row[k] = PG3Data::m_PrisamFaceIndex[f][k];
                break;
            default:
                for (int k = 0; k < 4; ++k) row[k] = PG3Data::m_HexFaceIndex[f][k];
        }
        bool beyond = true;
        for (int k = 0; k < 4 && row[k] != -1 && beyond; ++k) {
            const int32_t n = corners[row[k]];
            // A node index outside `points` ends the test for the whole cell, not just for this
            // face.
            if (n < 0 || static_cast<size_t>(n) >= points->size()) return false;
            const Vec3f& p = (*points)[static_cast<size_t>(n)];
            beyond = p.x > -0.32116 && p.z > 95.0734;
        }
        if (beyond) return true;
    }
    return false;
}
