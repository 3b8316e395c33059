// The geometric limits of TetGen, checked before a run.
#include "volume/GeometryLimits.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "volume/PartThickness.h"

namespace lattix::volume {

std::string shortNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

void Extent::add(const double* p) {
    for (int k = 0; k < 3; ++k) {
        low[k] = std::min(low[k], p[k]);
        high[k] = std::max(high[k], p[k]);
        largest = std::max(largest, std::fabs(p[k]));
    }
}

double Extent::diagonal() const {
    return low[0] > high[0] ? 0.0
                            : std::hypot(high[0] - low[0], high[1] - low[1], high[2] - low[2]);
}

namespace {

// The vertices the triangles use, each once, in input order.
std::vector<int> verticesOf(const SurfaceInput& surface, const std::vector<int>& triangles) {
    std::vector<char> used(static_cast<size_t>(surface.vertexCount()), 0);
    for (int t : triangles) {
        for (int v : surface.triangles[static_cast<size_t>(t)]) used[static_cast<size_t>(v)] = 1;
    }
    std::vector<int> list;
    for (size_t v = 0; v < used.size(); ++v) {
        if (used[v]) list.push_back(static_cast<int>(v));
    }
    return list;
}

// The first pair of vertices nearer than tolerance (both -1 when none), found through a
// grid of cells of that size: a near pair lies in neighbouring cells. The occupied cells sit
// in an open-addressed table, each with its vertices chained in input order, so that a
// large surface costs no allocation per cell.
std::pair<int, int> nearPair(const SurfaceInput& surface, const std::vector<int>& vertices,
                             const Extent& box, double tolerance) {
    struct Cell {
        int64_t i[3];
        bool operator==(const Cell& o) const {
            return i[0] == o.i[0] && i[1] == o.i[1] && i[2] == o.i[2];
        }
    };
    struct Slot {
        Cell cell;
        int first = -1, last = -1;  // positions in vertices; -1: the slot is free
    };
    size_t size = 16;
    while (size < 2 * vertices.size()) size *= 2;
    std::vector<Slot> table(size);
    std::vector<int> next(vertices.size(), -1);  // per position, the next in its cell
    auto slotOf = [&](const Cell& c) -> Slot& {
        uint64_t h = 0x9e3779b97f4a7c15ull;
        for (int64_t x : c.i) h = (h ^ static_cast<uint64_t>(x)) * 0xff51afd7ed558ccdull;
        for (size_t at = static_cast<size_t>(h ^ (h >> 29)) & (size - 1);;
             at = (at + 1) & (size - 1)) {
            Slot& slot = table[at];
            if (slot.first < 0 || slot.cell == c) return slot;
        }
    };
    auto cellOf = [&](const double* p) {
        Cell c;
        for (int k = 0; k < 3; ++k) {
            c.i[k] = static_cast<int64_t>(std::floor((p[k] - box.low[k]) / tolerance));
        }
        return c;
    };
    for (size_t at = 0; at < vertices.size(); ++at) {
        const int v = vertices[at];
        const double* p = surface.point(v);
        const Cell home = cellOf(p);
        for (int dz = -1; dz <= 1; ++dz) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const Slot& slot = slotOf({{home.i[0] + dx, home.i[1] + dy, home.i[2] + dz}});
                    for (int k = slot.first; k >= 0; k = next[static_cast<size_t>(k)]) {
                        const int w = vertices[static_cast<size_t>(k)];
                        const double* q = surface.point(w);
                        if (std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]) <= tolerance) {
                            return {w, v};
                        }
                    }
                }
            }
        }
        Slot& slot = slotOf(home);
        if (slot.first < 0) {
            slot.cell = home;
            slot.first = static_cast<int>(at);
        } else {
            next[static_cast<size_t>(slot.last)] = static_cast<int>(at);
        }
        slot.last = static_cast<int>(at);
    }
    return {-1, -1};
}

}  // namespace

GeometryProblem findUnmeshableGeometry(const SurfaceInput& surface,
                                       const std::vector<int>& triangles) {
    const std::vector<int> vertices = verticesOf(surface, triangles);
    Extent box;
    for (int v : vertices) {
        const double* p = surface.point(v);
        for (int k = 0; k < 3; ++k) {
            if (std::fabs(p[k]) > FLT_MAX) {
                return {"vertex " + std::to_string(v + 1) + " has a coordinate (" +
                            shortNumber(p[k]) + ") beyond single precision's range",
                        {v + 1}};
            }
        }
        box.add(p);
    }
    const double reach = std::max(box.largest, box.diagonal());
    const double tolerance = reach / kWidestSpan;
    if (tolerance > 0.0) {
        const auto [v, w] = nearPair(surface, vertices, box, tolerance);
        if (v >= 0) {
            const double* p = surface.point(v);
            const double* q = surface.point(w);
            const double gap = std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
            const std::string pair =
                "vertices " + std::to_string(v + 1) + " and " + std::to_string(w + 1);
            if (gap == 0.0) return {pair + " are at one place", {v + 1, w + 1}};
            return {pair + " are " + shortNumber(gap) + " apart: nearer than the mesher resolves " +
                        "beside coordinates reaching " + shortNumber(reach) + " (1/" +
                        shortNumber(kWidestSpan) + " of them)",
                    {v + 1, w + 1}};
        }
    }
    return findThinPart(surface, triangles);
}

}  // namespace lattix::volume
