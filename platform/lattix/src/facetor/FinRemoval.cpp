// The clean-up of a result's fins: pairs of triangles over the same three vertices in opposite
// orders.
#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "facetor/SurfaceMesh.h"

namespace lattix::facetor {

void dropFins(SurfaceResult* r) {
    std::map<std::array<int, 3>, std::vector<size_t>> byCorners;
    for (size_t t = 0; t < r->triangles.size(); ++t) {
        std::array<int, 3> key = r->triangles[t];
        std::sort(key.begin(), key.end());
        byCorners[key].push_back(t);
    }
    // The same cyclic order is the same orientation.
    auto turnsAlike = [](const std::array<int, 3>& a, const std::array<int, 3>& b) {
        for (int k = 0; k < 3; ++k)
            if (a[0] == b[k] && a[1] == b[(k + 1) % 3] && a[2] == b[(k + 2) % 3]) return true;
        return false;
    };
    std::vector<char> drop(r->triangles.size(), 0);
    std::set<std::pair<int, int>> finSides;
    for (const auto& [corners, list] : byCorners) {
        if (list.size() != 2 || turnsAlike(r->triangles[list[0]], r->triangles[list[1]])) continue;
        drop[list[0]] = drop[list[1]] = 1;
        for (int k = 0; k < 3; ++k)
            finSides.insert(std::minmax(corners[k], corners[(k + 1) % 3]));
    }
    if (finSides.empty()) return;
    // The fins' sides that kept triangles still use: their edge segments stay.
    std::set<std::pair<int, int>> finSidesKept;
    keepTriangles(r, [&](size_t t, const std::array<int, 3>& tri) {
        if (drop[t]) return false;
        for (int k = 0; k < 3; ++k) {
            const auto side = std::minmax(tri[k], tri[(k + 1) % 3]);
            if (finSides.count(side)) finSidesKept.insert(side);
        }
        return true;
    });
    keepEdges(r, [&](size_t, const std::array<int, 2>& segment) {
        const auto side = std::minmax(segment[0], segment[1]);
        return finSides.count(side) == 0 || finSidesKept.count(side) != 0;
    });
}

}  // namespace lattix::facetor
