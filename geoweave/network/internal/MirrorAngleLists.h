// The list operations behind a mirrored line's ring sector: the even re-spacing of a list of
// angles along a section circle, and the cut of such a list where a plane crosses the circle.
// Plain numbers in and out, so the rules can be checked without geometry.
#pragma once

#include <vector>

namespace network_internal {

/// Re-spaces `angles` (degrees, 0 to 360) evenly from its first entry over the path the list
/// takes: each step between neighbours is taken the short way round (brought into
/// [-180, 180]), the steps are summed to S and entry j becomes angles[0] + j * S / (k - 1),
/// brought back into [0, 360] by one turn. The first entry stays; a list of fewer than two
/// entries is left as it is.
void SpaceAnglesEvenly(std::vector<double>& angles);

/// Cuts the list `angles` (degrees) at a plane crossing. `turns[j]` is the signed angle
/// (radians) of entry j's circle point from entry 0's about the list's turning axis, and
/// `crossing` that of the crossing point. Only a crossing strictly between 0 and the last
/// entry's turn cuts: with `keepStart` the entries before the first one at or past the
/// crossing are kept and that one is replaced by the crossing's angle; otherwise the crossing's
/// angle is followed by the entries from the first one past it. The crossing's angle is
/// interpolated linearly between its two neighbouring entries (360 added when negative).
/// Returns false, with `angles` unchanged, when nothing is cut or the sizes differ.
bool CutAnglesAtCrossing(std::vector<double>& angles, const std::vector<double>& turns,
                         double crossing, bool keepStart);

}  // namespace network_internal
