// The geometric limits of TetGen, checked before a run.
#include "volume/GeometryLimits.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace lattix::volume {

namespace {

// Text of a real in messages.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

// An axis-aligned box with the largest coordinate magnitude met.
struct Extent {
    double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    double largest = 0.0;
    void add(const double* p) {
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], p[k]);
            high[k] = std::max(high[k], p[k]);
            largest = std::max(largest, std::fabs(p[k]));
        }
    }
    double diagonal() const {
        return low[0] > high[0] ? 0.0
                                : std::hypot(high[0] - low[0], high[1] - low[1], high[2] - low[2]);
    }
};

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

// The triangles' connected parts across edges of exactly two triangles, each triangle
// turned (flip) to agree with its part's first; closed tells whether every edge of the
// part's triangles is such an edge.
struct Parts {
    std::vector<int> partOf;  // per given triangle
    std::vector<char> flip;
    std::vector<char> closed;  // per part
};

Parts partsOf(const SurfaceInput& surface, const std::vector<int>& triangles) {
    // Neighbours across two-triangle edges, with whether the neighbour must be turned.
    std::vector<std::vector<std::pair<int, bool>>> next(triangles.size());
    std::vector<char> onOddEdge;
    for (const EdgeNeighbours& n : edgeNeighbours(surface, triangles, &onOddEdge)) {
        next[static_cast<size_t>(n.first)].push_back({n.second, n.alike});
        next[static_cast<size_t>(n.second)].push_back({n.first, n.alike});
    }
    Parts parts;
    parts.partOf.assign(triangles.size(), -1);
    parts.flip.assign(triangles.size(), 0);
    std::vector<int> stack;
    for (size_t seed = 0; seed < triangles.size(); ++seed) {
        if (parts.partOf[seed] >= 0) continue;
        const int part = static_cast<int>(parts.closed.size());
        parts.closed.push_back(1);
        parts.partOf[seed] = part;
        stack.push_back(static_cast<int>(seed));
        while (!stack.empty()) {
            const size_t t = static_cast<size_t>(stack.back());
            stack.pop_back();
            if (onOddEdge[t]) parts.closed[static_cast<size_t>(part)] = 0;
            for (const auto& [u, turn] : next[t]) {
                if (parts.partOf[static_cast<size_t>(u)] >= 0) continue;
                parts.partOf[static_cast<size_t>(u)] = part;
                parts.flip[static_cast<size_t>(u)] = static_cast<char>(parts.flip[t] ^ turn);
                stack.push_back(u);
            }
        }
    }
    return parts;
}

// The first closed part thinner than its box diagonal over kWidestSpan, as a problem.
GeometryProblem flatPart(const SurfaceInput& surface, const std::vector<int>& triangles) {
    const Parts parts = partsOf(surface, triangles);
    const size_t count = parts.closed.size();
    std::vector<double> volume(count, 0.0), area(count, 0.0);
    std::vector<Extent> box(count);
    std::vector<int> first(count, -1);  // a triangle of the part (its volume's origin)
    for (size_t i = 0; i < triangles.size(); ++i) {
        const size_t part = static_cast<size_t>(parts.partOf[i]);
        const Triangle& t = surface.triangles[static_cast<size_t>(triangles[i])];
        if (first[part] < 0) first[part] = static_cast<int>(i);
        const double* o = surface.point(
            surface.triangles[static_cast<size_t>(triangles[static_cast<size_t>(first[part])])][0]);
        double p[3][3];
        for (int j = 0; j < 3; ++j) {
            box[part].add(surface.point(t[j]));
            for (int k = 0; k < 3; ++k) p[j][k] = surface.point(t[j])[k] - o[k];
        }
        const double n[3] = {p[1][1] * p[2][2] - p[1][2] * p[2][1],
                             p[1][2] * p[2][0] - p[1][0] * p[2][2],
                             p[1][0] * p[2][1] - p[1][1] * p[2][0]};
        const double det = p[0][0] * n[0] + p[0][1] * n[1] + p[0][2] * n[2];
        volume[part] += (parts.flip[i] ? -det : det) / 6.0;
        double e1[3], e2[3];
        for (int k = 0; k < 3; ++k) {
            e1[k] = p[1][k] - p[0][k];
            e2[k] = p[2][k] - p[0][k];
        }
        area[part] += 0.5 * std::hypot(e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                       e1[0] * e2[1] - e1[1] * e2[0]);
    }
    for (size_t part = 0; part < count; ++part) {
        if (!parts.closed[part] || !(area[part] > 0.0)) continue;
        const double thickness = 2.0 * std::fabs(volume[part]) / area[part];
        const double size = box[part].diagonal();
        if (thickness * kWidestSpan >= size) continue;
        const Triangle& t =
            surface.triangles[static_cast<size_t>(triangles[static_cast<size_t>(first[part])])];
        return {"the closed part holding triangle (" + std::to_string(t[0] + 1) + ", " +
                    std::to_string(t[1] + 1) + ", " + std::to_string(t[2] + 1) +
                    ") encloses almost no volume (thickness " + number(thickness) +
                    " against a size of " + number(size) + ")",
                {t[0] + 1, t[1] + 1, t[2] + 1}};
    }
    return {};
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
                return {"vertex " + std::to_string(v + 1) + " has a coordinate (" + number(p[k]) +
                            ") beyond single precision's range",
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
            return {pair + " are " + number(gap) + " apart: nearer than the mesher resolves " +
                        "beside coordinates reaching " + number(reach) + " (1/" +
                        number(kWidestSpan) + " of them)",
                    {v + 1, w + 1}};
        }
    }
    return flatPart(surface, triangles);
}

}  // namespace lattix::volume
