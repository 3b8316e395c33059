// The snap of the layer-only tetrahedral runs, apart from the program run that feeds it.
#pragma once

#include "corvane/DataModel.h"
#include "mfc/Array.h"

namespace trellis_internal {

/// For each node, in array order, whose attach word n is not 0: result point n - 1 takes the
/// node's coordinates when their squared distance is below d2 / 25. Numbers outside the
/// points are skipped.
void SnapResultPoints(CArray<CVertexData*>& nodes, CArray<Vec3f>& points, double d2);

}  // namespace trellis_internal
