// Local remesh of a surface by the outside adaptive remesher: only the faces around a set of
// nodes may change, every other face and every node stays the same object.
#pragma once

#include <glib.h>

class CSurfaceData;

namespace runner_internal {

/// Remeshes the faces of `surface` (relations built) that touch a node keyed in `*region`
/// towards `regionSize` at the region's nodes; every other face is frozen. The region's
/// entries valued -1 are required vertices. The surface changes in place only when the
/// remesher ran, left its result and that result reads as a mesh; otherwise it keeps its mesh
/// and one log line says why. The region table is not changed; a null table is an empty
/// region. The exchange files and their work-name claim are gone when the call returns. Every
/// node kept holds its 1-based number of this run in its attach word.
void RemeshWithExternalTool(CSurfaceData* surface, GHashTable** region, double regionSize);

}  // namespace runner_internal
