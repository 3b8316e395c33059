// The hole face of a first-variant junction connector: the opening in the middle of the node
// that no stub covers, bounded by the closing arcs of the ends whose seams left part of their
// section circle uncovered.
#pragma once

#include <TopoDS_Shape.hxx>

#include "channelmesh/internal/PipeMeshBuilder.h"

/// The filler of a hole bounded by the closing arcs of `flagged` ends, `split` of which were
/// split in two: a constrained filling over three whole arcs, a revolved bend surface over
/// two split arcs, the split filling for any other count of two or more, none below two.
PipeMeshBuilder::HoleFiller ChooseJunctionHoleFiller(int flagged, int split);

/// The connector's walls of node `nodeIndex`, sewn at 0.1: the transition lofts from every
/// pipe's end section to its trimmed and welded seam chain, and the hole face. Its free
/// boundary is the end sections. A loft or hole face that cannot be made is left out and
/// logged. Throws JunctionRefusal when the stubs are refused (see BuildJunctionEndStubs), a
/// chain cannot be refitted, no face is made or sewing fails; Open CASCADE's errors reach the
/// caller. Nothing is appended to the solid.
TopoDS_Shape BuildJunctionConnectorShell(PipeMeshBuilder& builder, int nodeIndex);
