// Passes of the automatic repair that make two touching surface objects share nodes along and
// inside their touching region: nodes on feature edges snap onto the feature edges of
// another object, the crossings of one object's near-region border with the other's edges
// go into both, and the nodes of one object near another are inserted into it (point
// insertion with node reuse within a tenth of the smallest shortest edge). Lengths are
// absolute (millimetres); changes are recorded in the undo record when one is given, the
// steps of parallel branches appended in surface order.
//
// Only shown surfaces that are not CAD objects waiting for meshing give nodes or edges;
// any other surface with faces can receive them. Left behind: the node mark bytes (near
// another surface) and, on the receiving surfaces, face numbers in the faces' attach words.
#pragma once

#include "corvane/DataModel.h"
#include "mfc/Array.h"
#include "trellis/Undo_CSurfaceData.h"

namespace overlap_internal {

/// For each surface i, the end nodes of the feature edges of every other surface within
/// `tolerance` (strictly) of a feature edge of i are moved to the closest point of the nearest
/// such edge.
void AutoFix_SnapFeatureEdgeNodes(CArray<CSurfaceData*>& surfaces, double tolerance,
                                  double featureAngle, CUndo_CSurfaceData* undo);

/// Where the border of surface i's region near surface j (faces whose nodes are all within
/// `tolerance` of j) comes within `tolerance` of an edge of j, the closest points are inserted
/// into both surfaces, unless they lie within t = min(0.1 x smallest shortest edge, 0.001) of
/// an end of either edge or the way between them passes through i.
void AutoFix_ImprintNearEdgeCrossings(CArray<CSurfaceData*>& surfaces, double tolerance,
                                      CUndo_CSurfaceData* undo);

/// Every node of surface i within `tolerance` of surface j is inserted into j (and the node
/// standing for it put exactly on it), unless the way to j passes through i. Surface i does
/// not change.
void AutoFix_ImprintNearNodes(CArray<CSurfaceData*>& surfaces, double tolerance,
                              CUndo_CSurfaceData* undo);

}  // namespace overlap_internal
