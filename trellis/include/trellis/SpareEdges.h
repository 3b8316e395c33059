// The edges CSurfaceImplement::RemoveAllRelation takes down are kept, up to a bound, for the
// next BuildRelationship of any surface on any thread: a surface repaired in place has its
// relations taken down and built again several times.
#pragma once

#include <cstddef>

namespace trellis {

/// Frees the kept edges; call when a run of relation rebuilds is over.
void ReleaseSpareEdges();
/// How many edges are kept for the next build.
size_t SpareEdgeCount();

}  // namespace trellis
