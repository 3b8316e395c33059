// The two bad-face classifications of the triangle quality passes. Both rebuild the vertex
// and edge overlap records first (so node attach words hold vertex record numbers or -1) and
// give four parallel lists: the bad faces, the surface of each, and per face a pair (type,
// node): type 1 proposes collapsing the edge opposite the face's node (0..2), type 0 proposes
// nothing. Faces come in surface and face-vector order.
#pragma once

#include <glib.h>

#include <cstdint>
#include <vector>

#include "corvane/DataModel.h"
#include "mfc/Array.h"
#include "trellis/OverlapErrorFunction.h"

namespace overlap_internal {

/// Squared edge lengths below this count as a vanished edge.
constexpr double kVanishedEdge2 = 1e-12;
/// Longest over shortest squared edge length from which a face counts as thin.
constexpr double kThinRatio2 = 20.0;

/// Faces not in `exclude` (may be null) whose capped quality lies strictly between the
/// bounds; each proposes its shortest edge (the first of equal ones; the first vanished edge
/// in node order at once). Quality is computed in parallel per face.
void ClassifyForMerging(CArray<CSurfaceData*>& surfaces, double upper, double lower,
                        COverlapErrorFunction::VertexRecords& vertices,
                        COverlapErrorFunction::EdgeRecords& edges,
                        std::vector<CTriangleData*>& faces,
                        std::vector<CSurfaceData*>& faceSurfaces, std::vector<int32_t>& pairs,
                        GHashTable* exclude);

/// Faces whose capped quality is above `limit`; a face proposes its shortest edge only when
/// an edge has vanished or its longest squared edge is at least kThinRatio2 times its
/// shortest, otherwise its pair stays (0, 0).
void ClassifyByAspectRatio(CArray<CSurfaceData*>& surfaces, double limit,
                           COverlapErrorFunction::VertexRecords& vertices,
                           COverlapErrorFunction::EdgeRecords& edges,
                           std::vector<CTriangleData*>& faces,
                           std::vector<CSurfaceData*>& faceSurfaces, std::vector<int32_t>& pairs);

}  // namespace overlap_internal
