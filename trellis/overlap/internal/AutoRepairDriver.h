// The automatic overlap repair as a sequence over a table of passes, so that the order of the
// passes and the loop bounds can be checked with passes that only count their calls.
#pragma once

#include <glib.h>

#include <functional>

#include "corvane/DataModel.h"
#include "mfc/Array.h"
#include "mfc/Wnd.h"
#include "trellis/Undo_CSurfaceData.h"

namespace overlap_internal {

/// The passes the driver calls, with the arguments the driver chooses already bound except
/// the working array, the two lengths and the undo record.
struct AutoRepairPasses {
    using Surfaces = CArray<CSurfaceData*>;
    std::function<void(Surfaces&, CUndo_CSurfaceData*)> replaceErrorRegions;
    std::function<void(Surfaces&, double tolerance, double featureAngle, CUndo_CSurfaceData*)>
        snapFeatureEdgeNodes;
    std::function<void(Surfaces&, double tolerance, CUndo_CSurfaceData*)> pullInsideNodes;
    std::function<void(Surfaces&, double tolerance, double featureAngle, CUndo_CSurfaceData*)>
        snapFacingNodes;
    std::function<void(Surfaces&, CUndo_CSurfaceData*)> projectInsideFaces;
    std::function<void(Surfaces&, double featureAngle, double tolerance, CUndo_CSurfaceData*)>
        projectFeatureEdges;
    std::function<void(Surfaces&, double tolerance, CUndo_CSurfaceData*)> imprintNearEdgeCrossings;
    std::function<void(Surfaces&, double tolerance, CUndo_CSurfaceData*)> imprintNearNodes;
    std::function<void(Surfaces&)> updateStatus;
    /// True when an edge was swapped.
    std::function<bool(Surfaces&, double cornerLimit, double foldLimit, CUndo_CSurfaceData*)>
        swapNonOverlapEdges;
    /// True when a node was moved or merged.
    std::function<bool(Surfaces&, double tolerance, CUndo_CSurfaceData*)> replaceNearVertices;
    /// `kept` holds the faces that were there before the repair began (face -> surface).
    std::function<void(Surfaces&, GHashTable* kept, CUndo_CSurfaceData*)> improveTriangles;
};

/// The passes of the overlap repair itself.
AutoRepairPasses DefaultAutoRepairPasses();

/// Calls of the swap pass per loop of steps 12, 13 and 16 at most.
constexpr int kSwapLoopBound = 100;
/// Calls of the near-vertex pass in step 14 at most.
constexpr int kReplaceLoopBound = 10;

/// AutoFixTheOverlapRegion over the given passes.
void RunAutoRepair(CArray<CSurfaceData*>& surfaces, double featureAngle, double tolerance,
                   CView* view, CUndo_CSurfaceData* undo, const AutoRepairPasses& passes);

}  // namespace overlap_internal
