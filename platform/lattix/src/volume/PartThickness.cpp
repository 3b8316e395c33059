// The thickness rule: each closed part's mean thickness against its box diagonal.
#include "volume/PartThickness.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace lattix::volume {

namespace {

// The triangles' connected parts across edges of exactly two triangles, each triangle
// turned (flip) to agree with its part's first; closed tells whether every edge of the
// part's triangles is such an edge.
struct Parts {
    // Holds an index into closed; -1 marks a triangle the walk has not reached yet.
    std::vector<int> partOf;  // per given triangle
    std::vector<char> flip;
    std::vector<char> closed;  // per part
};

// Flood fill with an explicit stack. Seeds are tried in ascending order, so parts are numbered by
// their first triangles, and each seed keeps flip 0.
Parts partsOf(const SurfaceInput& surface, const std::vector<int>& triangles) {
    // Neighbours across two-triangle edges, with whether the neighbour must be turned.
    std::vector<std::vector<std::pair<int, bool>>> next(triangles.size());
    std::vector<char> onOddEdge;
    for (const EdgeNeighbours& n : edgeNeighbours(surface, triangles, &onOddEdge)) {
        // Entries are positions in the triangles list, not in surface.triangles. Each link is
        // stored both ways, as the walk may cross the edge from either side.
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
            // One such triangle opens the whole part, but the walk goes on: triangles left
            // unmarked would seed parts of their own.
            if (onOddEdge[t]) parts.closed[static_cast<size_t>(part)] = 0;
            for (const auto& [u, turn] : next[t]) {
                if (parts.partOf[static_cast<size_t>(u)] >= 0) continue;
                // Marked before it is pushed, so a triangle enters the stack once and keeps the
                // flip of the path that reached it first.
                parts.partOf[static_cast<size_t>(u)] = part;
                // Turns accumulate along the path: if t is already flipped (1) and u must be
                // turned against t (1), u ends at 0, wound like the seed.
                parts.flip[static_cast<size_t>(u)] = static_cast<char>(parts.flip[t] ^ turn);
                stack.push_back(u);
            }
        }
    }
    return parts;
}

}  // namespace

std::vector<PartThickness> measureClosedParts(const SurfaceInput& surface,
                                              const std::vector<int>& triangles) {
    const Parts parts = partsOf(surface, triangles);
    const size_t count = parts.closed.size();
    std::vector<double> volume(count, 0.0), area(count, 0.0);
    std::vector<Extent> box(count);
    std::vector<int> first(count, -1);
    for (size_t i = 0; i < triangles.size(); ++i) {
        const size_t part = static_cast<size_t>(parts.partOf[i]);
        const Triangle& t = surface.triangles[static_cast<size_t>(triangles[i])];
        // Set at the part's lowest triangle, then left alone, so o stays the same for the whole
        // part; the signed volumes only add up when taken from one common point.
        if (first[part] < 0) first[part] = static_cast<int>(i);
        // Volumes are taken from a vertex of the part: exact enough far from the origin.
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
        // Six times the signed volume of the tetrahedron from o to the triangle; 0 for triangles
        // that contain o.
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
    std::vector<PartThickness> measured;
    for (size_t part = 0; part < count; ++part) {
        // An open part's sum would depend on the choice of o, so it means nothing as a volume. The
        // negated test also drops a NaN area, and a zero one that would be divided by below.
        if (!parts.closed[part] || !(area[part] > 0.0)) continue;
        // The sum is negative when the seed is wound inwards, hence fabs. A 10 x 10 x 1 plate has
        // volume 100 and area 240, giving 200 / 240 = 0.83; wider plates come closer to their true
        // thickness.
        measured.push_back(
            {2.0 * std::fabs(volume[part]) / area[part], box[part].diagonal(), first[part]});
    }
    return measured;
}

GeometryProblem findThinPart(const SurfaceInput& surface, const std::vector<int>& triangles) {
    for (const PartThickness& part : measureClosedParts(surface, triangles)) {
        // Multiplying avoids dividing by a thickness of 0, which fails the test and is reported.
        // With a diagonal of 1000, a thickness of 0.01 passes (2000) and 0.001 does not (200).
        if (part.thickness * kWidestToThinnest >= part.diagonal) continue;
        // Two lookups: firstTriangle is a position in triangles, whose entry indexes
        // surface.triangles. The vertex numbers reported below count from 1.
        const Triangle& t =
            surface
                .triangles[static_cast<size_t>(triangles[static_cast<size_t>(part.firstTriangle)])];
        return {"the closed part holding triangle (" + std::to_string(t[0] + 1) + ", " +
                    std::to_string(t[1] + 1) + ", " + std::to_string(t[2] + 1) +
                    ") encloses almost no volume: its mean thickness (twice its volume over "
                    "its area) is " +
                    shortNumber(part.thickness) + ", less than 1/" +
                    std::to_string(static_cast<long>(kWidestToThinnest)) + " of its box diagonal " +
                    shortNumber(part.diagonal),
                {t[0] + 1, t[1] + 1, t[2] + 1}};
    }
    return {};
}

}  // namespace lattix::volume
