#include "facade/internal/OCCGeometry.h"

void COCCGeometry::RepairOverlapBetweenSurfaces(int, GHashTable*, CArray<CSurfaceData*>&,
                                                CSurfaceData*) {}
