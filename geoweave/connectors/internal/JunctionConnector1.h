// The hole face of a first-variant junction connector: the opening in the middle of the node
// that no stub covers, bounded by the closing arcs of the ends whose seams left part of their
// section circle uncovered.
#pragma once

#include "channelmesh/internal/PipeMeshBuilder.h"

/// The filler of a hole bounded by the closing arcs of `flagged` ends, `split` of which were
/// split in two: a constrained filling over three whole arcs, a revolved bend surface over
/// two split arcs, the split filling for any other count of two or more, none below two.
PipeMeshBuilder::HoleFiller ChooseJunctionHoleFiller(int flagged, int split);
