// The snap of the layer-only tetrahedral runs and the solid their cells are written from,
// apart from the program run that feeds them.
#pragma once

#include "corvane/DataModel.h"
#include "lumivex/PG3Cell_new.h"
#include "mfc/Array.h"

namespace trellis_internal {

/// For each node, in array order, whose attach word n is not 0: result point n - 1 takes the
/// node's coordinates when their squared distance is below d2 / 25. Numbers outside the
/// points are skipped.
void SnapResultPoints(CArray<CVertexData*>& nodes, CArray<Vec3f>& points, double d2);

/// A new solid of domain code -1 holding the points and the cells, all tetrahedra, in table
/// order (the caller frees it with DeleteSolidDataNew). Null when a cell is of another kind,
/// which the tetrahedral road cannot write: *refused then names the first such cell (0-based),
/// else it is -1.
CSolidDataNew* LayerOnlySolid(const CArray<PG3Cell_new>& cells, const CArray<Vec3f>& points,
                              int* refused);

}  // namespace trellis_internal
