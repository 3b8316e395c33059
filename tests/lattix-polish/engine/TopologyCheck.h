// Validity checker of the working mesh's topology, for the tests of every editing kernel:
// call it after each operation and expect an empty answer.
#pragma once

#include <string>

#include "engine/WorkMesh.h"

namespace polish_test {

/// Checks that the live triangles, their adjacency and the engine's edge hash agree:
/// - every live triangle names three distinct live vertices in range;
/// - the edge hash holds exactly the sides of the live triangles;
/// - a side without the non-manifold bit has at most one partner, and the partner names it
///   back (adj and adj_edge symmetric, the same two vertices, the same edge bits 0x40);
/// - a boundary side (adj 0) is the only side on its edge;
/// - the sides of a non-manifold edge form one cycle through adj/adj_edge that visits each
///   of them once, every one carrying the bit 0x40.
/// Returns "" when valid, else a text naming the first invariant that broke and where.
std::string topology_check(const polish::WorkMesh* mesh);

}  // namespace polish_test
