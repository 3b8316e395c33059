// The multi-body driver of a surface-meshing request, with a step to follow it.
#pragma once

#include <functional>

#include "mfc/Array.h"

class COCCGeometry;
class CSurfaceData;

/// COCCGeometry::DoFacetor_MultiBody on `request`, then `next` (when given) once the host has
/// heard the groups and the request's tables are gone, after a request that ended well only.
/// `next` runs beside the freeing of the last group's work, on the calling thread with the
/// rest of its thread budget. A failure of the groups' work is rethrown at the end.
void MeshFcxGroups(COCCGeometry& request, CArray<CSurfaceData*>& objects, CArray<int>* groupIds,
                   int geometricMode, int physicalMode, double globalSize,
                   const std::function<void()>& next);
