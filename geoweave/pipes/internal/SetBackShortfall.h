// Why a line cannot carry a pipe between its set-backs, in words a refusal can show.
#pragma once

#include <string>

namespace pipes_internal {

/// "volume line K (length L mm[ along its curve]) is shorter than its set-backs: S mm at its start
/// at the node (x, y, z), where it meets volume line J at D degrees with a radius of R mm; ..." for
/// each set-back end of `line` of VolumeLineTable: the tighter the angle and the larger the radius,
/// the farther an end is set back for its elbow or junction to fit. Needs current neighbour
/// lists and set-backs; raises as the set-back pass does for an end without direction.
std::string SetBackShortfall(int line);
/// True when the set-backs of `line`'s ends add up to more than its length (along its curve
/// for a curved line): its trim points have crossed and no pipe can be lofted between them.
/// Raises as above.
bool SetBacksOverlap(int line);

}  // namespace pipes_internal
