// Checks of the volume lines read from a BEA file before the geometry kernel sees them, so
// that a line the pipes cannot be built from is refused with its rule in the user's words
// rather than with the kernel's text (or a crash, or a run without end).
#pragma once

#include <string>

namespace molvex_channels {

/// The sections and lengths below this cannot be built: the kernel's tolerance is 1e-7 mm and
/// a section ring's points must lie well apart. Millimetres.
constexpr double kSmallestLineSize = 1e-3;
/// A junction's cost grows steeply with the pipes meeting in it (8 take seconds, 12 minutes):
/// more line ends than this at one node are refused.
constexpr int kMostLinesAtANode = 8;
/// Coordinates beyond this lose the kernel's tolerance in double rounding. Millimetres.
constexpr double kFarthestCoordinate = 1e6;

/// A curved line whose direction turns by more than this (radians, a right angle) between
/// neighbouring circles of its pipe body cannot be lofted.
constexpr double kSharpestTurn = 1.5707963267948966;

/// Empty when every line of the model's volume-line table can be given to the geometry
/// kernel; else the first problem, "line K (curve entry K + 1): what is wrong", K numbered
/// from 0 as `molvex lines` lists them. The rules, in order per line: every coordinate
/// within ±kFarthestCoordinate; every section dimension the line's profile uses at least
/// kSmallestLineSize; a length of at least kSmallestLineSize; a curved line not folding into
/// itself, no nearer its sharpest point's centre of curvature than its end section ("line K
/// bends tighter than its section", the channel road's words); with `loftedBodies` (the pipe
/// bodies, lofted through circles at the line's divisions), a curved line's direction turning
/// by at most kSharpestTurn between neighbouring circles (at its divide number's parameter
/// steps, and at steps of about half its larger section); single precision (the meshes'
/// coordinates) resolving the line's farthest coordinate to a hundredth of its smallest
/// section. Then no node joining more than kMostLinesAtANode line ends ("the node at (x, y,
/// z) joins N line ends ..."), and no two straight lines with the same two ends.
std::string VolumeLineProblem(bool loftedBodies = false);

}  // namespace molvex_channels
