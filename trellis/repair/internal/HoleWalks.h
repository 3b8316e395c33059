// The pieces of the hole search and the ear filler that a run over many holes calls without
// their whole-surface steps (clearing every mark, rebuilding the vectors), so that filling k
// holes costs the surface once plus the holes' neighbourhoods, not k times the surface.
#pragma once

#include <glib.h>

#include <vector>

#include "corvane/DataModel.h"

class CDataProjectDFS_Algorithm;

namespace repair_internal {

/// The walk of SearchHoleWithDFS_Algorithm_Main from `edge`, without clearing the surface's
/// marks first: the caller has them clear wherever the walk can go (the nodes of
/// BoundaryComponent and the faces around them). Same result and ownership.
GSList* WalkHole(CDataProjectDFS_Algorithm& dfs, CEdgeData* edge, CSurfaceData* surface);

/// Fill_Triangle_With_Input_Main without its closing vector rebuild: new faces are in the face
/// set only, and the caller rebuilds the vectors before it reads them.
void CutEars(GSList* loop, CSurfaceData* surface, GSList*& newFaces, bool askWhenStuck);

/// The nodes joined to `edge` by chains of boundary edges (fewer than two faces), its own ends
/// included, in the order met: every node a hole walk from `edge` can reach.
std::vector<CVertexData*> BoundaryComponent(CEdgeData* edge);

/// Clears marks and attach words as the whole-surface reset does (ResetAllFlagsAndAttach on
/// each face), but only on the faces of the surface's face set around `nodes`, with their
/// nodes and edges.
void ClearAround(const std::vector<CVertexData*>& nodes, CSurfaceData* surface);

}  // namespace repair_internal
