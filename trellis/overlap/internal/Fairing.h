// The per-surface sweeps of the vertex fairing passes, apart from the record building that
// feeds them.
#pragma once

#include <glib.h>

#include "corvane/DataModel.h"
#include "mfc/Array.h"
#include "trellis/OverlapErrorFunction.h"

namespace overlap_internal {

/// Status of a vertex record whose nodes FairVertex has moved in this call.
constexpr int64_t kFairedStatus = -9999;

/// The fairing target of a node: the area-weighted centroid of the faces around it (each face
/// of each of its edges once), pulled onto the nearest of those faces (the later face on equal
/// distance). The node's own position when it has no face of positive area.
Vec3f FairingTarget(CVertexData* node);

/// One FairVertex sweep over surface `s` of the array with the records built for the call
/// (node attach words hold record numbers from 1, or -1): faces of capped quality above
/// `limit` are bad; levels 0 to 2 around them, moved outermost first. A record of status
/// kFairedStatus is not moved again and grows no ring; one of status kBoundaryStatus grows no
/// ring and its nodes move along the node's two border edges (or, with fewer than two, the
/// node is sent as a debug point). Moved records get kFairedStatus.
void FairSurfaceOnce(CArray<CSurfaceData*>& surfaces, int s, double limit,
                     COverlapErrorFunction::VertexRecords& vertices, CUndo_CSurfaceData* undo);

/// The FairVertex2 sweeps of surface `s`: bad faces strictly between the bounds, levels 0 to
/// 4, nodes of `features` (node -> node, may be null) fixed, repeated on the touched faces
/// until `repeats` + 1 sweeps were made or nothing was touched. Returns the sweeps made.
int FairSurfaceRepeated(CArray<CSurfaceData*>& surfaces, int s, double upper, double lower,
                        GHashTable* features, int repeats,
                        COverlapErrorFunction::VertexRecords& vertices, CUndo_CSurfaceData* undo);

}  // namespace overlap_internal
