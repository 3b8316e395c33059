// The order in which a sewing walk takes the shapes of a route.
#pragma once

#include <TopoDS_Shape.hxx>
#include <vector>

namespace pipes_internal {

/// Walks depth-first from `line` (not yet visited) and returns the shapes to sew in order:
/// each line's loft as the walk enters it, then for its start and then its end the end's
/// ready piece not yet sewn, and, unless the end is free (its first slot empty), for each end
/// listed there in slot order that end's ready piece not yet sewn followed by the walk into its
/// line. Sets the marks as it goes:
/// SewVisited and RouteShellIndex = `shellIndex` of each line entered, the sewn mark of each
/// piece taken. An explicit stack, so a route's length is not limited by the call stack.
std::vector<TopoDS_Shape> PlanSewingWalk(int line, int shellIndex);

/// Edges of `shape` that bound only one of its faces (a seam counts twice in its face);
/// degenerated edges are not counted.
int CountFreeEdges(const TopoDS_Shape& shape);

}  // namespace pipes_internal
