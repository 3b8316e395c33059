// COCCGeometry: the drawing, print and query workers of the earlier per-object meshing path.
// Nothing fills a legacy slot or a route table any more (LegacyLastSlot stays -1), so the
// workers visit no slot and the getters hand out the tables as they stand.
#include <algorithm>

#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"

using facade_internal::IsLegacySlot;

VolumeLineRouteTables VolumeLineRouteDisplay;

VolumeLineRouteTables::VolumeLineRouteTables() {
    std::fill(std::begin(TriangleCount), std::end(TriangleCount), -1);
    std::fill(std::begin(VertexCount), std::end(VertexCount), -1);
}

namespace {

// True when `i` addresses a route of the display tables.
bool IsRouteSlot(int i) { return i >= 0 && i < kVolumeLineRouteSlots; }

}  // namespace

// The drawing workers draw the mesh results of the used slots; no slot is used (LegacyLastSlot
// is -1), so they issue no OpenGL call.
void COCCGeometry::DrawObject_PrintPaper() {}

void COCCGeometry::DrawSelectObject_ForHalyard(GLConfig&, long) { DrawObject_PrintPaper(); }

void COCCGeometry::DrawSelectTriangle_ForHalyard_ForFixTriangle(GLConfig&, long) {
    DrawObject_PrintPaper();
}

void COCCGeometry::PrintPaper_GetRBGInformation(int, int, int, int, int, int, unsigned char*,
                                                GLConfig&, unsigned int, double&, double&, double&,
                                                double&, double&, double&) {}

void COCCGeometry::OnAssignThickness(double) {}

double*** COCCGeometry::GetFacetorPointData() { return LegacyMeshResultArrays.Points; }

int*** COCCGeometry::GetFacetorTriangleToPtData() { return LegacyMeshResultArrays.Triangles; }

int COCCGeometry::GetFacetorPointNum(int i) {
    return IsLegacySlot(i) ? LegacyMeshResultArrays.PointCount[i] : 0;
}

int* COCCGeometry::GetFacetorPointNum() { return LegacyMeshResultArrays.PointCount; }

int COCCGeometry::GetFacetorTriangleNum(int i) {
    return IsLegacySlot(i) ? LegacyMeshResultArrays.TriangleCount[i] : 0;
}

int* COCCGeometry::GetFacetorTriangleNum() { return LegacyMeshResultArrays.TriangleCount; }

int COCCGeometry::GetFacetorQuadrangleNum(int i) {
    return IsLegacySlot(i) ? LegacyMeshResultArrays.QuadrangleCount[i] : 0;
}

double* COCCGeometry::GetTriangleThickness(int i) {
    // A new array on every call, also of no element, so the caller can always delete[] it.
    return new double[static_cast<size_t>(std::max(0, GetFacetorTriangleNum(i)))]();
}

double** COCCGeometry::GetVolumnLinePoiontData(int i) {
    return IsRouteSlot(i) ? VolumeLineRouteDisplay.Points[i] : nullptr;
}

int COCCGeometry::GetVolumnLineTotalRoutes() { return VolumeLineRouteCount; }

int COCCGeometry::GetVolumnLineTriangleNum(int i) {
    return IsRouteSlot(i) ? VolumeLineRouteDisplay.TriangleCount[i] : -1;
}

int** COCCGeometry::GetVolumnLineTriangleToPtData(int i) {
    return IsRouteSlot(i) ? VolumeLineRouteDisplay.Triangles[i] : nullptr;
}

int COCCGeometry::GetVolumnLineVertexNum(int i) {
    return IsRouteSlot(i) ? VolumeLineRouteDisplay.VertexCount[i] : -1;
}

void COCCGeometry::MeshVolumnLine() {}

bool COCCGeometry::SaveBEA_ForVolumeRunner(CString&) { return false; }
