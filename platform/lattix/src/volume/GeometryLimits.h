// The limits of what TetGen can mesh, checked on the input surface before it runs: beyond
// them its arithmetic fails (crashes while freeing its memory after an error, assertions in
// its predicates, flips that never end), so such a surface is refused with its reason.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "volume/SurfaceInput.h"

namespace lattix::volume {

/// The largest span the mesher takes: no coordinate or box diagonal may differ from the
/// smallest distance between two vertices by more than this factor.
/// Measured: a 10 mm cube with one corner moved to (5e8, 5e8, 5e8) meshes; moved to
/// (1e9, 1e9, 1e9) TetGen crashes. TetGen's own relative tolerance is the same 1e-8.
constexpr double kWidestSpan = 1e8;

/// Why the given triangles' geometry cannot be meshed, with the vertices concerned (numbers
/// from 1); an empty reason when it can.
struct GeometryProblem {
    std::string reason;
    std::vector<int> vertices;
};

/// An axis-aligned box with the largest coordinate magnitude met.
struct Extent {
    double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    double largest = 0.0;
    void add(const double* p);
    double diagonal() const;  // 0 for an empty box
};

/// Text of a real in messages (three significant digits).
std::string shortNumber(double value);

/// Checks, in this order: every coordinate within single precision's range (the result
/// keeps its coordinates in single precision); no two vertices (so no edge's ends) at one
/// place or nearer than the largest coordinate or box diagonal over kWidestSpan; each closed
/// connected part thick enough for its size (findThinPart, PartThickness.h).
GeometryProblem findUnmeshableGeometry(const SurfaceInput& surface,
                                       const std::vector<int>& triangles);

}  // namespace lattix::volume
