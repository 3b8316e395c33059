// The automatic overlap repair: a fixed sequence of 18 steps over the shown surfaces, and the
// debug dump of intermediate states.
#include "trellis/AutoOverlapRepair.h"

#include <cfloat>
#include <string>

#include "overlap/internal/AutoRepairDriver.h"
#include "overlap/internal/ImprintPasses.h"
#include "overlap/internal/OverlapHelpers.h"
#include "overlap/internal/PenetrationPasses.h"
#include "surface/internal/RemesherExchange.h"
#include "trellis/DataFileImplement.h"
#include "trellis/MeshDebug.h"
#include "trellis/OverlapErrorFunction.h"
#include "trellis/Progress.h"
#include "trellis/ProgressBar_Vexel.h"
#include "trellis/ToolObjects.h"
#include "volume/internal/WorkFolder.h"
#include "win/WinApi.h"

namespace overlap_internal {

namespace {

using Surfaces = AutoRepairPasses::Surfaces;

// Bounds of the quality sequence in step 15: every face of quality above 8 is bad.
constexpr double kQualityLower = 8.0;
constexpr double kQualityUpper = DBL_MAX;
// Angles (degrees) of the swap loops: corner limit, then fold limit.
constexpr double kSwapCorner = 160.0;
constexpr double kSwapFoldFirst = 45.0;
constexpr double kSwapFoldSecond = 160.0;
// The third argument of the quality sequence, which it does not read.
constexpr double kUnusedAngle = 45.0;

// A table (direct hashing) of every face of the surfaces, mapped to its surface.
GHashTable* FaceTable(Surfaces& surfaces) {
    GHashTable* table = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (int s = 0; s < surfaces.GetSize(); ++s)
        for (CTriangleData* f : surfaces[s]->m_FaceArray)
            g_hash_table_insert(table, f, surfaces[s]);
    return table;
}

// Refresh and swap until a swap pass swaps nothing, at most kSwapLoopBound calls.
void SwapLoop(Surfaces& surfaces, double foldLimit, CUndo_CSurfaceData* undo,
              const AutoRepairPasses& passes) {
    for (int calls = 0;;) {
        passes.updateStatus(surfaces);
        const bool swapped = passes.swapNonOverlapEdges(surfaces, kSwapCorner, foldLimit, undo);
        if (!swapped) return;
        if (++calls == kSwapLoopBound) {
            WriteLogToFCPFromView(
                L"Overlap repair: the edge swaps still change the mesh after "
                L"100 rounds; going on");
            return;
        }
    }
}

}  // namespace

AutoRepairPasses DefaultAutoRepairPasses() {
    using F = COverlapErrorFunction;
    AutoRepairPasses p;
    p.replaceErrorRegions = [](Surfaces& s, CUndo_CSurfaceData* undo) {
        F::OverlapFunction_ReplaceErrorRegion_FindMatchBoundary(s, nullptr, false, undo);
    };
    p.snapFeatureEdgeNodes = AutoFix_SnapFeatureEdgeNodes;
    p.pullInsideNodes = AutoFix_PullInsideNodes;
    p.snapFacingNodes = AutoFix_SnapFacingNodes;
    p.projectInsideFaces = AutoFix_ProjectInsideFaces;
    p.projectFeatureEdges = [](Surfaces& s, double featureAngle, double tolerance,
                               CUndo_CSurfaceData* undo) {
        F::AutoProjectFeatureEdgeToCavity(s, featureAngle, tolerance, nullptr, undo);
    };
    p.imprintNearEdgeCrossings = AutoFix_ImprintNearEdgeCrossings;
    p.imprintNearNodes = AutoFix_ImprintNearNodes;
    p.updateStatus = F::UpdateOverlapStatus;
    p.swapNonOverlapEdges = [](Surfaces& s, double corner, double fold, CUndo_CSurfaceData* undo) {
        return F::OverlapFunction_SwapNonOverlapEdge(s, corner, fold, nullptr, undo);
    };
    p.replaceNearVertices = [](Surfaces& s, double tolerance, CUndo_CSurfaceData* undo) {
        return F::OverlapFunction_ReplaceNonOverlapVertex(s, nullptr, false, tolerance, undo,
                                                          false);
    };
    p.improveTriangles = [](Surfaces& s, GHashTable* kept, CUndo_CSurfaceData* undo) {
        F::OverlapFunction_ModifyTriangleQuality(s, kQualityLower, kQualityUpper, kUnusedAngle,
                                                 nullptr, true, undo, kept);
    };
    return p;
}

void RunAutoRepair(CArray<CSurfaceData*>& surfaces, double featureAngle, double tolerance,
                   CView* view, CUndo_CSurfaceData* undo, const AutoRepairPasses& passes) {
    // 1. Progress; the working array of shown surfaces; the faces there at the start.
    g_pOverlapView = view;
    ProgressBar_Vexel bar(view);
    bar.SetRangeString(18, CString::FromUtf8("Auto Modify the Overlap Region ..."));
    Surfaces work;
    for (int s = 0; s < surfaces.GetSize(); ++s)
        if (surfaces[s] != nullptr && m_DataSurfaceTool.IsThisSurfaceDisplay(surfaces[s]))
            work.Add(surfaces[s]);
    GHashTable* start = FaceTable(work);
    bar.RunStep();
    // 2-9. Regions replaced, nodes snapped, pulled and projected, crossings imprinted.
    passes.replaceErrorRegions(work, undo);
    bar.RunStep();
    passes.snapFeatureEdgeNodes(work, tolerance, featureAngle, undo);
    bar.RunStep();
    passes.pullInsideNodes(work, tolerance, undo);
    bar.RunStep();
    passes.snapFacingNodes(work, tolerance, featureAngle, undo);
    bar.RunStep();
    passes.projectInsideFaces(work, undo);
    bar.RunStep();
    passes.projectFeatureEdges(work, featureAngle, tolerance, undo);
    bar.RunStep();
    g_pOverlapView = view;
    passes.imprintNearEdgeCrossings(work, tolerance, undo);
    bar.RunStep();
    g_pOverlapView = view;
    passes.imprintNearNodes(work, tolerance, undo);
    bar.RunStep();
    // 10. The faces that survived from the start.
    GHashTable* kept = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (int s = 0; s < work.GetSize(); ++s)
        for (CTriangleData* f : work[s]->m_FaceArray)
            if (g_hash_table_contains(start, f)) g_hash_table_insert(kept, f, work[s]);
    g_hash_table_destroy(start);
    bar.RunStep();
    // 11-14. Regions again, swaps, near vertices.
    passes.updateStatus(work);
    passes.replaceErrorRegions(work, undo);
    bar.RunStep();
    SwapLoop(work, kSwapFoldFirst, undo, passes);
    bar.RunStep();
    SwapLoop(work, kSwapFoldSecond, undo, passes);
    bar.RunStep();
    for (int calls = 0;;) {
        passes.updateStatus(work);
        if (++calls > kReplaceLoopBound || !passes.replaceNearVertices(work, tolerance, undo))
            break;
    }
    bar.RunStep();
    // 15-18. Triangle quality, swaps, regions, a last refresh.
    passes.improveTriangles(work, kept, undo);
    g_hash_table_destroy(kept);
    bar.RunStep();
    SwapLoop(work, kSwapFoldSecond, undo, passes);
    bar.RunStep();
    passes.updateStatus(work);
    passes.replaceErrorRegions(work, undo);
    bar.RunStep();
    passes.updateStatus(work);
    bar.RunStep();
    bar.EndPrograss();
}

}  // namespace overlap_internal

void AutoFixTheOverlapRegion(CArray<CSurfaceData*>& surfaces, double featureAngle, double tolerance,
                             CView* view, CUndo_CSurfaceData* undo) {
    overlap_internal::RunAutoRepair(surfaces, featureAngle, tolerance, view, undo,
                                    overlap_internal::DefaultAutoRepairPasses());
}

void SaveStepMesh(CArray<CSurfaceData*>& surfaces, int step) {
    const CString folder = CMeshDebug::DefaultFolder();
    if (folder.IsEmpty() ||
        !trellis_internal::EnsurePrivateFolder(win::NativePath(folder.GetString())))
        return;
    const CString path =
        folder + CString::FromUtf8(trellis_internal::FormatLine("\\step_result_%02d.mult", step));
    CArray<CSurfaceData*, CSurfaceData*> list;
    for (int s = 0; s < surfaces.GetSize(); ++s) list.Add(surfaces[s]);
    CDataFileImplement writer;
    if (!writer.SaveMultFile(list, path, -10))
        WriteLogToFCPFromView(L"Overlap repair: the step file cannot be written: " + path);
}
