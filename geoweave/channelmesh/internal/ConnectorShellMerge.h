// The boundary merge of connector shell meshing: boundary vertices between the pinned ring
// vertices of a loop are merged into the nearer pinned neighbour. Attach words of the mesh's
// vertices during the merge: 0 inner, -1 boundary, -199 pinned; a vertex to merge has mark byte
// 1 and its target's address as attach word.
#pragma once

#include <cstdint>
#include <vector>

class Boundary_Loop_Verex;
class CSurfaceData;

namespace channelmesh_internal {

/// \name Attach words of the merge
constexpr int64_t kShellInnerVertex = 0;
constexpr int64_t kShellBoundaryVertex = -1;
constexpr int64_t kShellPinnedVertex = -199;

/// For every pinned vertex v of `loop` (positions 1..n, cyclic), with w the next pinned vertex
/// after it (v itself when alone): each boundary vertex after v up to the next vertex that is
/// not plain boundary is aimed at the nearer of v and w, a tie going to w. A loop without a
/// pinned vertex is left alone. False for a position the loop does not hold.
bool AimLoopAtPins(const Boundary_Loop_Verex& loop);
/// Closes every loop of three or more vertices that holds no pinned vertex: a hole the mesher
/// left in the shell, not a pipe opening. A loop of three gets one triangle, a longer one a fan
/// about a new vertex at its centroid (attach word inner); the new faces turn like the face on
/// the loop's first edge and join the face vector and set without relations. Relations must be
/// built and the attach words marked. Returns the number of loops closed.
int CloseUnpinnedLoops(CSurfaceData* mesh, const std::vector<Boundary_Loop_Verex>& loops);
/// Rebuilds the face set from the face vector with every aimed corner replaced by its target;
/// a face so left with a repeated corner is freed, and so are the aimed vertices and any vertex
/// no face keeps. The face and node vectors are rebuilt. Relations must be removed.
void MergeAimedVertices(CSurfaceData* mesh);
/// Where a face narrows below the mesh size the CAD-surface mesher can leave a fold: an inner
/// vertex of three triangles whose fan crosses a face beside it. Each such vertex that touches
/// a crossing face is merged into a neighbour, its three triangles becoming the one of their
/// outer corners; the boundary is left as it was. True when the mesh then crosses itself
/// nowhere. Relations must be built, and are again on return.
bool UnfoldCrossingFans(CSurfaceData* mesh);

}  // namespace channelmesh_internal
