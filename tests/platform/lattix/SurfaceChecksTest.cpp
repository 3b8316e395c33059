// The self-intersection search on two triangles at a time, placed against each other in
// every way their shared vertices allow.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "volume/SurfaceChecks.h"

namespace lattix_test {
namespace {

namespace volume = lattix::volume;
using Point = std::array<double, 3>;

// Whether the search finds the two triangles (vertex indices into points) meeting.
bool meet(const std::vector<Point>& points, volume::Triangle a, volume::Triangle b) {
    volume::SurfaceInput surface;
    for (const Point& p : points) surface.xyz.insert(surface.xyz.end(), p.begin(), p.end());
    surface.triangles = {a, b};
    bool stopped = false;
    const auto found = volume::findSelfIntersections(
        surface, {0, 1}, 10, [] { return false; }, &stopped);
    EXPECT_FALSE(stopped);
    return !found.empty();
}

TEST(SelfIntersectionSearch, TwoTrianglesInEveryArrangement) {
    // Vertices 0, 1, 2 make the first triangle in the plane z = 0.
    const Point a{0, 0, 0}, b{4, 0, 0}, c{0, 4, 0};
    struct Case {
        const char* name;
        std::vector<Point> extra;  // vertices 3, 4, 5
        volume::Triangle second;
        bool meet;
    } cases[] = {
        {"edge shared, folded onto the first", {{1, 1, 0}}, {0, 1, 3}, true},
        {"edge shared, folded past the first", {{1, 6, 0}}, {0, 1, 3}, true},
        {"edge shared, flat continuation", {{2, -3, 0}}, {0, 1, 3}, false},
        {"edge shared, bent out of the plane", {{1, 1, 1}}, {0, 1, 3}, false},
        {"vertex shared, coplanar, sectors overlapping", {{3, 3, 0}, {-3, 3, 0}}, {0, 3, 4}, true},
        {"vertex shared, coplanar, edge along an edge", {{0, 2, 0}, {-3, 3, 0}}, {0, 3, 4}, true},
        {"vertex shared, coplanar, apart", {{-3, 1, 0}, {-3, -3, 0}}, {0, 3, 4}, false},
        {"vertex shared, coplanar, opposite", {{-3, 0, 0}, {0, -3, 0}}, {0, 3, 4}, false},
        {"vertex shared, crossing the first", {{1, 1, 1}, {1, 1, -1}}, {0, 3, 4}, true},
        {"vertex shared, through its edge", {{3, 3, 1}, {3, 3, -1}}, {0, 3, 4}, true},
        {"vertex shared, above it", {{1, 1, 1}, {2, 0.5, 2}}, {0, 3, 4}, false},
        {"vertex shared, touching at the vertex only",
         {{-1, -1, 1}, {-1, -2, -1}},
         {0, 3, 4},
         false},
        {"apart, coplanar, overlapping", {{1, 1, 0}, {5, 1, 0}, {1, 5, 0}}, {3, 4, 5}, true},
        {"apart, coplanar, disjoint", {{5, 5, 0}, {9, 5, 0}, {5, 9, 0}}, {3, 4, 5}, false},
        {"apart, piercing", {{1, 1, -1}, {1, 1, 1}, {-2, -2, 0.5}}, {3, 4, 5}, true},
        {"apart, above", {{1, 1, 1}, {2, 1, 1}, {1, 2, 3}}, {3, 4, 5}, false},
    };
    // Small whole numbers keep every predicate's arithmetic exact; tenths moved far from
    // the origin do not, which sends the predicates to their exact fallback.
    const struct { double scale, offset; } placements[] = {{1.0, 0.0}, {0.1, 1000.3}};
    for (const auto& place : placements) {
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            std::vector<Point> points = {a, b, c};
            points.insert(points.end(), k.extra.begin(), k.extra.end());
            for (Point& p : points)
                for (double& x : p) x = x * place.scale + place.offset;
            EXPECT_EQ(meet(points, {0, 1, 2}, k.second), k.meet) << place.scale;
            EXPECT_EQ(meet(points, k.second, {0, 1, 2}), k.meet) << place.scale;  // either order
        }
    }
}

}  // namespace
}  // namespace lattix_test
