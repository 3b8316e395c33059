#include "facade/internal/OCCGeometry.h"

void COCCGeometry::CleanFacetorResult(CArray<CSurfaceData*>&, CSurfaceData*) {}

void COCCGeometry::UpdateFaceTagFromBodyTable(int, CArray<CSurfaceData*>&) {}
