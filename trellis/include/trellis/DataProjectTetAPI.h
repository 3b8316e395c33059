// CDataProjectTetAPI: the older in-process tetrahedral run, kept for its diagnostics. It hands
// a surface to the tetrahedral mesher with fixed parameters so that the mesher's report on the
// input (intersections, missing and repeated faces) reaches the standard output, and then
// discards the volume mesh. A tool without state.
#pragma once

#include <cstdint>

#include "corvane/DataModel.h"
#include "lattix/core.h"

class CDataProjectTetAPI {
public:
    /// Meshes the surface with "verbose" 10, "components" all, "gradation" 1.05 and
    /// "volume_proximity_layers" 2, printing the mesher's diagnostics through
    /// RunTetDiagnosticCallback. The second argument is not read. The surface's faces and
    /// positions are not changed; its nodes are left numbered 1, 2, ... in their attach words
    /// (the numbers the diagnostics print). True when every step ran (a compute answering 1,
    /// a mesh made with its boundary changed, counts as run); false, with one log line naming
    /// the step, for a null surface, a surface in state 1 or the first step that fails.
    static bool RunTet2013(CSurfaceData* surface, int32_t unused);
};

/// Prints one line on the standard output for a tetrahedral-mesher message: the input
/// diagnostics (-1005150, -1005120, -1005110, -1005505, 1008441, 1008423, 1005200) with their
/// integer data (and the inradius of -1005505), any other number as "Message (n) : text".
/// Returns 0; a message whose number or data cannot be read prints nothing.
int RunTetDiagnosticCallback(lattix_message_t* message, void* userData);
