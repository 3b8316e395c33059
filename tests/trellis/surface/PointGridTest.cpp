#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "trellis/PointGrid.h"


namespace {

// The numbers of the points within the squared radius, by the sum the grid must use.
std::vector<int> AllWithin(const std::vector<Vec3f>& points, const Vec3f& q, double squared) {
    std::vector<int> found;
    for (size_t i = 0; i < points.size(); ++i) {
        double d = 0.0;
        for (int k = 0; k < 3; ++k) d += (q[k] - points[i][k]) * (q[k] - points[i][k]);
        if (d <= squared) found.push_back(static_cast<int>(i));
    }
    return found;
}

// Clusters of points a fraction of the radius to a little over it apart, around random
// centres; some offsets exactly the radius along one axis, some the next double beyond it.
std::vector<Vec3f> Clusters(double radius, double spread, Vec3f shift, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> centre(-spread, spread), near(-1.5, 1.5);
    std::vector<Vec3f> points;
    for (int c = 0; c < 200; ++c) {
        const Vec3f at{centre(random) + shift.x, centre(random) + shift.y, centre(random) + shift.z};
        points.push_back(at);
        points.push_back({at.x + radius, at.y, at.z});
        points.push_back({at.x, std::nextafter(at.y - radius, -INFINITY), at.z});
        for (int k = 0; k < 3; ++k)
            points.push_back(
                {at.x + near(random) * radius, at.y + near(random) * radius, at.z + near(random) * radius});
    }
    return points;
}

}  // namespace

// Every query finds what the brute-force sum finds, whichever cell corner it stands near.
TEST(PointGrid, FindsWhatTheWholeSetHolds) {
    struct Case {
        std::string name;
        std::vector<Vec3f> points;
        double radius;
        std::vector<Vec3f> queries;  // besides the points themselves
    };
    const std::vector<Case> cases = {
        {"clusters", Clusters(0.5, 20.0, {0, 0, 0}, 1), 0.5, {}},
        {"clusters far from the origin, tiny radius", Clusters(1e-7, 1e3, {1e6, -2e6, 5e5}, 2),
         1e-7, {}},
        {"points on cell walls",
         {{0, 0, 0}, {1.25, 0, 0}, {2.5, 0, 0}, {2.5, 0.5, 0}, {3.0, 0, 0}, {-1.25, -1.25, 0}},
         0.5,
         {{1.25, 0, 0}, {2.0, 0, 0}, {2.75, 0.25, 0}, {-0.75, -1.25, 0}}},
        {"radius 0: the very place only", {{1, 2, 3}, {1, 2, 3}, {1, 2, std::nextafter(3.0, 4.0)}},
         0.0, {{1, 2, 3}}},
        {"one place", {{4, 4, 4}, {4, 4, 4}, {4, 4, 4}}, 1e-3, {{4, 4, 4.0005}, {4, 4, 4.002}}},
        {"radius beyond the set", {{0, 0, 0}, {1, 1, 1}, {-3, 2, 0}}, 100.0, {{50, 0, 0}}},
        {"infinite radius", {{0, 0, 0}, {1e9, 0, 0}}, std::numeric_limits<double>::infinity(),
         {{-1e9, 5, 5}}},
        {"one point", {{7, 8, 9}}, 1.0, {{7.5, 8, 9}, {9, 8, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double squared = c.radius * c.radius;
        const PointGrid grid(c.points, squared);
        std::vector<Vec3f> queries = c.points;
        queries.insert(queries.end(), c.queries.begin(), c.queries.end());
        std::vector<int> found;
        int misses = 0;
        for (const Vec3f& q : queries) {
            grid.Within(q, found);
            if (found != AllWithin(c.points, q, squared)) ++misses;
        }
        EXPECT_EQ(misses, 0);
    }
}

TEST(PointGrid, AnEmptySetFindsNothing) {
    const std::vector<Vec3f> none;
    const PointGrid grid(none, 1.0);
    std::vector<int> found{3};
    grid.Within({0, 0, 0}, found);
    EXPECT_TRUE(found.empty());
}
