// The self-intersection search on two triangles at a time, placed against each other in
// every way their shared vertices allow.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <set>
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
        {"apart, coplanar, a vertex on its edge",
         {{2, 0, 0}, {5, -3, 0}, {6, -1, 0}},
         {3, 4, 5},
         true},
        {"apart, coplanar, touching its edge line only beyond it",
         {{6, -2, 0}, {8, 0, 0}, {9, -3, 0}},
         {3, 4, 5},
         false},
        {"apart, coplanar, side by side along a diagonal",
         {{1, 4, 0}, {5, 4, 0}, {5, 0, 0}},
         {3, 4, 5},
         false},
        {"apart, coplanar, crossing edges", {{3, -1, 0}, {3, 3, 0}, {6, 1, 0}}, {3, 4, 5}, true},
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

// A strip of n unit squares in the plane z = 0 (two triangles each), with a sheet standing
// through every square; the pairs found, as their diagnostics' vertex lists, and the
// vertices (from 1) of each square's sheet.
struct StripSearch {
    std::vector<std::vector<int>> found;
    std::vector<std::set<int>> sheets;
};

StripSearch crossingsOfStrip(int n, size_t limit) {
    volume::SurfaceInput surface;
    auto point = [&](double x, double y, double z) {
        surface.xyz.insert(surface.xyz.end(), {x, y, z});
        return surface.vertexCount() - 1;
    };
    std::vector<int> low, high;
    for (int i = 0; i <= n; ++i) {
        low.push_back(point(i, 0, 0));
        high.push_back(point(i, 1, 0));
    }
    StripSearch search;
    for (int i = 0; i < n; ++i) {
        surface.triangles.push_back({low[i], low[i + 1], high[i + 1]});
        surface.triangles.push_back({low[i], high[i + 1], high[i]});
        // Upright across the square's diagonal, through both its triangles.
        const int p = point(i + 0.9, 0.1, -1), q = point(i + 0.1, 0.9, -1),
                  r = point(i + 0.5, 0.5, 1);
        surface.triangles.push_back({p, q, r});
        search.sheets.push_back({p + 1, q + 1, r + 1});
    }
    std::vector<int> all(surface.triangles.size());
    for (size_t t = 0; t < all.size(); ++t) all[t] = static_cast<int>(t);
    bool stopped = false;
    for (const volume::Diagnostic& d : volume::findSelfIntersections(
             surface, all, limit, [] { return false; }, &stopped)) {
        search.found.push_back(d.vertices);
    }
    EXPECT_FALSE(stopped);
    return search;
}

TEST(SelfIntersectionSearch, ReportsPairsInTriangleOrderAndStopsAtTheLimit) {
    const StripSearch all = crossingsOfStrip(40, 1000);
    ASSERT_EQ(all.found.size(), 80u);  // each sheet against both triangles of its square
    // Pairs come by their first triangle: the first square's two, then the second's.
    for (size_t k = 0; k < all.found.size(); ++k) {
        const std::set<int>& sheet = all.sheets[k / 2];
        EXPECT_TRUE(std::any_of(all.found[k].begin(), all.found[k].end(), [&](int v) {
            return sheet.count(v) > 0;
        })) << k;
    }
    // A search cut short at its limit reports the first pairs of the whole search.
    for (size_t limit : {1u, 7u, 33u}) {
        const StripSearch some = crossingsOfStrip(40, limit);
        ASSERT_EQ(some.found.size(), limit);
        EXPECT_TRUE(std::equal(some.found.begin(), some.found.end(), all.found.begin())) << limit;
    }
}

TEST(SelfIntersectionSearch, VertexWithinRoundingOfAPlaneIsPlacedExactly) {
    // Points of the plane z = x + y with x, y on a grid of 2^-50 in [1, 2): every coordinate,
    // sum and difference is exact, the products of the orientation determinant are not. A
    // first triangle of that plane; a second with vertex p inside the first, moved `steps`
    // units in the last place up or down in z or left on the plane, and its other two
    // vertices well above. They meet exactly when p is on the plane or below it. The plain
    // determinant gives coplanar points a sign of rounding noise, so a filter that trusts it
    // too far is caught here.
    std::mt19937_64 random(11);
    // low + span * [0, 1) on a grid of span * 2^-47 (low and span powers of two and sums).
    const auto grid = [&random](double low, double span) {
        return low + span * std::ldexp(static_cast<double>(random() >> 17), -47);
    };
    for (int trial = 0; trial < 300; ++trial) {
        const double x0 = grid(1.0, 0.25), y0 = grid(1.0, 0.25);
        const Point a{x0, y0, x0 + y0}, b{x0 + 0.5, y0, x0 + 0.5 + y0},
            c{x0, y0 + 0.5, x0 + y0 + 0.5};
        const double px = x0 + grid(0.125, 0.125), py = y0 + grid(0.125, 0.125);
        Point p{px, py, px + py};
        const int steps = trial % 5 - 2;
        for (int k = 0; k < std::abs(steps); ++k)
            p[2] = std::nextafter(p[2], steps > 0 ? 10.0 : 0.0);
        // Above: along the plane's upward normal (-1, -1, 1), apart from each other.
        const Point q1{p[0] - 1.0, p[1] - 1.01, p[2] + 1.0},
            q2{p[0] - 1.01, p[1] - 1.0, p[2] + 1.0};
        EXPECT_EQ(meet({a, b, c, p, q1, q2}, {0, 1, 2}, {3, 4, 5}), steps <= 0)
            << trial << ": p moved " << steps << " units in z";
    }
}

}  // namespace
}  // namespace lattix_test
