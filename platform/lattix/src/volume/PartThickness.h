// The thickness rule of the tetrahedral mesher: a closed part whose mean thickness is a tiny
// fraction of its size has almost no volume to mesh. TetGen makes cells of enormous aspect
// ratios on such a part, or keeps flipping until its time limit, so it is refused before the
// run with the thickness found.
#pragma once

#include <vector>

#include "volume/GeometryLimits.h"
#include "volume/SurfaceInput.h"

namespace lattix::volume {

/// The largest ratio of a closed part's box diagonal to its mean thickness that is meshed:
/// a 1 m part must be 5 micrometres thick on average. Measured on 10 mm plates of 0.5 mm
/// triangles: TetGen's time hardly changes with the thickness, but its cells' aspect ratio
/// grows as the triangles' size over the thickness (median 2.8e5 at 1e-4 mm, 2.8e6 at
/// 1e-5 mm), so a thinner part gives no usable cells. Real moulded parts stay below 3e4
/// (a 0.1 mm wall on a 2 m part), and a 1000 x 1000 x 0.01 plate (1.4e5) is still taken.
constexpr double kWidestToThinnest = 2e5;

/// One closed connected part of a surface: its mean thickness (twice its enclosed volume
/// over its area, the part's triangles turned to agree), its box diagonal, and its first
/// triangle (an index into the given list).
struct PartThickness {
    double thickness = 0.0;
    double diagonal = 0.0;
    int firstTriangle = -1;
};

/// The closed connected parts of the given triangles (indices into surface.triangles), in
/// the order of their first triangles; parts with an edge of one or of three or more
/// triangles are left out (the topological checks report those).
std::vector<PartThickness> measureClosedParts(const SurfaceInput& surface,
                                              const std::vector<int>& triangles);

/// The first closed part thinner than its diagonal over kWidestToThinnest, as a problem
/// naming its thickness and a triangle of it; an empty reason when there is none.
GeometryProblem findThinPart(const SurfaceInput& surface, const std::vector<int>& triangles);

}  // namespace lattix::volume
