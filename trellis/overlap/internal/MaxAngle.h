// The insertion step of the max-angle passes, apart from the classification that feeds it.
#pragma once

#include <cstdint>
#include <vector>

#include "corvane/DataModel.h"
#include "mfc/Array.h"
#include "trellis/OverlapErrorFunction.h"

namespace overlap_internal {

/// The face type each max-angle pass acts on.
constexpr int32_t kMaxAngleType = 2;
constexpr int32_t kParallelMaxAngleType = 3;

/// Acts on the classified faces (pairs: type and corner 0..2 per face) of the pass's own type
/// (kParallelMaxAngleType with `parallel`, else kMaxAngleType); other types add nothing. The
/// foot of the named corner on its opposite edge goes into the face's own surface when that
/// edge has no edge record, otherwise into every member edge of the record that has a face
/// (its first face as target). Plain: the face is split at the point (InsertPointIntoFace).
/// Parallel: a new node at the point splits the target edge (SplitEdgeAtNode). An entry whose
/// target face an earlier entry has split already is skipped. Per-surface undo steps are
/// appended to `undo` in surface order. Vectors are rebuilt where points went in; relations
/// are left to the caller.
void InsertAtMaxAngles(CArray<CSurfaceData*>& surfaces,
                       const COverlapErrorFunction::EdgeRecords& edges,
                       const std::vector<CTriangleData*>& faces, const std::vector<int32_t>& pairs,
                       bool parallel, CUndo_CSurfaceData* undo);

}  // namespace overlap_internal
