// The disk of points laid around a projection point before they are projected onto its face.
#pragma once

#include <gp_Pnt.hxx>
#include <vector>

namespace display_internal {

/// The disk's points, model millimetres: rings i = 1 .. n with n = trunc(radius / (size / 2))
/// (at least 1) of radius i radius / n and 6 i points at the angles j 60 / i degrees
/// (j = 1 .. 6 i, from the X direction Open CASCADE gives the frame of `centre` and `normal`),
/// ring by ring, then the centre itself. Size 0 gives the centre only; a normal without
/// length or a value that is not finite gives nothing.
std::vector<gp_Pnt> ProjectionDiskPoints(const double centre[3], const double normal[3],
                                         double radius, double size);

}  // namespace display_internal
