// The runner length change: the line end it moves, process-wide, and the plan it makes before
// it writes anything. Lengths in millimetres.
#pragma once

#include <TopoDS_Edge.hxx>
#include <vector>

#include "corvane/Vec3f.h"

/// The volume-line end the next length change moves: the largest finite double in each
/// coordinate at load, which matches no line end. Only the length change writes it, after a
/// line has been moved; nothing in the system picks it yet.
extern Vec3f PickedLineEnd;
/// The value PickedLineEnd holds at load.
extern const Vec3f kUnpickedLineEnd;

namespace runner_internal {

/// One line the length change rebuilds: edge `edgeIndex` of VolumeLineEdgeMap (from 1) becomes
/// `edge`, the straight segment from `start` (the moved end) to `end`.
struct RunnerLengthEdit {
    int edgeIndex = 0;
    TopoDS_Edge edge;
    Vec3f start;
    Vec3f end;
};

/// The edits of a length change by `ratio` at `picked`, in edge-map order, without changing
/// anything: for each edge i whose first curve point A (or, failing that, last point B) equals
/// the point exactly, that end moves along the chord to A + (A - B) * ratio and the point
/// follows it, so later lines are matched against the moved end. Edges without a property
/// record or a 3D curve are passed over, and an end that would land within confusion distance
/// of the other end (a ratio of -1, or a closed line) leaves its line as it is, with a log line.
/// `picked` ends as the point after the last edit. Open CASCADE failures propagate.
std::vector<RunnerLengthEdit> PlanRunnerLengthChange(double ratio, Vec3f& picked);

}  // namespace runner_internal
