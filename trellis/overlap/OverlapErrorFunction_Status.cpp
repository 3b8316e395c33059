// The overlap status refresh between repair passes: relations, overlap-region bits, crossing
// marks and cleared scratch marks.
#include <vector>

#include "overlap/internal/OverlapHelpers.h"
#include "trellis/DataProjectCheckSurfaceIntersection.h"
#include "trellis/DataProjectProcessOverlapRegion.h"
#include "trellis/GtsDataTool.h"
#include "trellis/OverlapErrorFunction.h"
#include "trellis/ToolObjects.h"

using overlap_internal::TakesPart;

void COverlapErrorFunction::UpdateOverlapStatus(CArray<CSurfaceData*>& surfaces) {
    const int n = surfaces.GetSize();
    // 1-2. Relations of every meshed surface, whatever their number.
    int meshed = 0;
    for (int s = 0; s < n; ++s) meshed += TakesPart(surfaces[s]) ? 1 : 0;
#pragma omp parallel for schedule(static)
    for (int s = 0; s < n; ++s)
        if (TakesPart(surfaces[s])) m_DataSurfaceTool.BuildRelationship(true, surfaces[s], false);
    // 3. Nothing overlaps with fewer than two meshed surfaces.
    if (meshed < 2) return;
    // 4. Overlap-region bits; attach words 0.
    CArray<CSurfaceData*, CSurfaceData*> marked;
    for (int s = 0; s < n; ++s) marked.Add(surfaces[s]);
    CDataProjectProcessOverlapRegion().CheckOverlapFunction(marked, false);
    // 5-6. Marks cleared, one face tree per meshed surface.
    std::vector<GNode*> trees(size_t(n), nullptr);
#pragma omp parallel for schedule(static)
    for (int s = 0; s < n; ++s) {
        CSurfaceData* surface = surfaces[s];
        if (!TakesPart(surface)) continue;
        if (surface->m_FaceTable != nullptr)
            g_hash_table_foreach(surface->m_FaceTable, CSurfaceImplement::SetAllFlagsToFalse,
                                 nullptr);
        trees[size_t(s)] = CGtsDataTool().GetDataSurfaceBBTree(surface);
    }
    // 7. Crossing marks, pair by pair in a fixed order (a surface takes part in several).
    CDataProjectCheckSurfaceIntersection crossing;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (TakesPart(surfaces[i]) && TakesPart(surfaces[j]))
                crossing
                    .CheckInputTwoSurfaceAndTreeHadIntersectionOrNot_MustReferanceOverlapInformationAndMarkAllTriangle(
                        surfaces[i], surfaces[j], trees[size_t(i)], trees[size_t(j)]);
    // 8. Trees released.
    for (GNode*& tree : trees) {
        CGtsDataTool::DestroyBBtree(tree);
        tree = nullptr;
    }
}
