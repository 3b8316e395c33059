// The edges CSurfaceImplement::RemoveAllRelation takes down are kept, up to a bound, by the
// thread that took them down, for its next BuildRelationship of any surface: a surface
// repaired in place has its relations taken down and built again several times. Each build
// (BuildRelationship, BuildRelationship_New) frees what it did not take, so edges are held
// only from a take-down to the next build on that thread.
#pragma once

#include <cstddef>

namespace trellis {

/// Frees the edges the calling thread keeps.
void ReleaseSpareEdges();
/// How many edges the calling thread keeps for its next build.
size_t SpareEdgeCount();

}  // namespace trellis
