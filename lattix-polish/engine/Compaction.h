// Garbage collection of the working mesh between phases.
#pragma once

#include "engine/WorkMesh.h"

namespace polish {

/// Moves the last live vertices into the slots of deleted ones and, when any vertex moved,
/// the last live triangles into deleted triangle slots; renumbers every vertex reference,
/// rebuilds the adjacency through the edge hash and renumbers the input edges (the ends of
/// an input edge are never removed). A vertex's `ball_triangle` holds its new number
/// afterwards. 1, or 0 after error 1000 when the rebuilt adjacency refuses an edge (the
/// arrays are then left compacted).
int moteur_taspoi(WorkMesh* mesh);

/// moteur_taspoi for the phase drivers: afterwards every live vertex numbers at most
/// vertex_count and every live triangle at most triangle_count. Returns 1, or 0 after error
/// 1000 (a corrupt triangle set; the arrays are left compacted).
int taspoi(WorkMesh* mesh);

}  // namespace polish
