// Second-order output: a mid-vertex on every edge of the final triangle mesh.
#pragma once

#include "engine/WorkMesh.h"

namespace polish {

/// Gives every edge of the live triangles one new vertex at its middle (on the curved edge
/// when the mapping bit is on), made from the first triangle in slot order that reaches it,
/// and records it in the edge's hash record (`local_edge`), where the output finds it. The
/// edge hash must hold every edge; its `triangle` and `local_edge` fields are cleared first.
/// Returns the number of edges counted (0 for a mesh without triangles), or -1 after error
/// 502 (an edge missing from the hash) or when a vertex could not be added (4000 pending;
/// no further vertex is tried, and the caller restores the vertex count).
int tria3to6(WorkMesh* mesh);

}  // namespace polish
