// The face correspondence step of the shape preparation, open to its tests.
#pragma once

#include <TopoDS_Shape.hxx>

namespace legacy_internal {

/// Fills LegacyFaceIdTable (entry k - 1: 1 + the explorer position of the face of `sewn` whose
/// centre of mass is nearest to that of face k of `input`) and renumbers, each record at most
/// once, the face numbers of the kind-2 required points of CAD shape `shapeIndex` and of the
/// face and point size assignments of object `objectIndex`.
void RenumberLegacyFaceRecords(const TopoDS_Shape& input, const TopoDS_Shape& sewn, int shapeIndex,
                               int objectIndex);

}  // namespace legacy_internal
