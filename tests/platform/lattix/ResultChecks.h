// Checks of the CAD-surface mesher's result data shared by its tests.
#pragma once

#include <map>
#include <utility>

#include "facetor/SurfaceMesh.h"

namespace lattix_test {

/// True when every side is used exactly twice, in opposite directions.
inline bool Closed(const lattix::facetor::SurfaceResult& r) {
    std::map<std::pair<int, int>, int> directed;
    for (const auto& t : r.triangles)
        for (int k = 0; k < 3; ++k) ++directed[{t[k], t[(k + 1) % 3]}];
    for (const auto& [side, count] : directed)
        if (count != 1 || directed.count({side.second, side.first}) == 0) return false;
    return true;
}

}  // namespace lattix_test
