// The adaptation of a surface's free triangles: the free part is cut out, remeshed by the
// surface optimiser's engine towards per-vertex sizes with its border frozen, and joined
// back to the kept (required) triangles.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "lattix/types.h"

namespace lattix::adapt {

/// A triangle surface with 0-based corners, one tag and one required flag per triangle and
/// one target size per vertex.
struct AdaptInput {
    std::vector<std::array<double, 3>> xyz;
    std::vector<std::array<int, 3>> triangles;
    std::vector<int> triangleTag;
    std::vector<char> triangleRequired;
    std::vector<double> sizes;
};

/// The adapted surface (see lattix/adapt.h for its order and tags).
struct AdaptResult {
    std::vector<std::array<double, 3>> xyz;
    std::vector<std::array<int, 3>> triangles;
    std::vector<int> triangleTag;
    int keptTriangles = 0;  // required triangles copied
    int freeTriangles = 0;  // free triangles of the input
    int madeTriangles = 0;  // triangles of the remeshed part
};

/// Value of the tag of a remeshed triangle that is not one of the input's.
constexpr int kNewTriangleTag = -1;

/// Adapts the free triangles of input (columns of matching sizes, corners in range, sizes
/// positive). The engine runs on a private context of its own. False, with `error` saying
/// what went wrong, when the engine fails or its result does not keep the free part's border.
bool adaptSurface(const AdaptInput& input, AdaptResult& result, std::string& error);

}  // namespace lattix::adapt
