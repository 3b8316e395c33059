// The spread feature sizes: a query answers exactly the least of size + growth * distance
// over every feature (each at its own growth where that is faster), whatever the tree
// prunes, and nothing at or above the ceiling.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "facetor/FeatureIndex.h"

namespace lattix_test {
namespace {

using lattix::facetor::FeatureIndex;
using lattix::facetor::FeatureSize;
using lattix::facetor::Vec3;

constexpr double kInfinite = std::numeric_limits<double>::infinity();

// The field by its definition, over all features.
double bruteForce(const std::vector<FeatureSize>& features, double growth, double ceiling,
                  const Vec3& p) {
    double best = ceiling;
    for (const FeatureSize& f : features) {
        const double d = std::hypot(p[0] - f.xyz[0], p[1] - f.xyz[1], p[2] - f.xyz[2]);
        best = std::min(best, f.size + std::max(growth, f.growth) * d);
    }
    return best < ceiling ? best : kInfinite;
}

struct IndexCase {
    const char* name;
    std::vector<FeatureSize> features;
};

// Features along the edges of a thin plate (as narrow faces give them), a cloud of short
// edges with sizes of every scale, many features on one place (the median split then meets
// equal coordinates), and small features spreading fast beside larger slow ones (a box's
// least size and its slowest growth then come from different features).
std::vector<IndexCase> indexCases() {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    IndexCase plate{"plate_edges", {}};
    for (int i = 0; i <= 400; ++i) {
        const double x = 20.0 * i / 400;
        plate.features.push_back({{x, 0.0, 0.0}, 0.2 + 0.01 * std::sin(x)});
        plate.features.push_back({{x, 0.0, 0.2}, 0.2 + 0.01 * std::cos(x)});
    }
    IndexCase cloud{"cloud", {}};
    for (int i = 0; i < 3000; ++i) {
        cloud.features.push_back({{10 * unit(random), 10 * unit(random), 10 * unit(random)},
                                  std::pow(10.0, -3.0 * unit(random))});
    }
    IndexCase stacked{"stacked", {}};
    for (int i = 0; i < 100; ++i) stacked.features.push_back({{1.0, 1.0, 1.0}, 0.5 + 0.001 * i});
    stacked.features.push_back({{1.0, 1.0, 2.0}, 0.3});
    IndexCase mixed{"mixed_growth", {}};
    for (int i = 0; i < 2000; ++i) {
        const bool fast = i % 3 == 0;
        mixed.features.push_back({{20 * unit(random), 5 * unit(random), 5 * unit(random)},
                                  fast ? 0.05 + 0.05 * unit(random) : 0.3 + 0.3 * unit(random),
                                  fast ? 1.5 + 2.0 * unit(random) : 0.0});
    }
    return {plate, cloud, stacked, mixed};
}

TEST(FeatureIndex, AnswersTheLeastSpreadSizeOfAllFeatures) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> place(-2.0, 22.0);
    for (const IndexCase& c : indexCases()) {
        for (double growth : {0.1, 0.45, 2.0}) {
            const double ceiling = 1.0;
            const FeatureIndex index(c.features, growth, ceiling);
            for (int q = 0; q < 2000; ++q) {
                const Vec3 p = q < 100
                                   ? c.features[static_cast<size_t>(q) % c.features.size()].xyz
                                   : Vec3{place(random), place(random) * 0.5, place(random) * 0.5};
                ASSERT_DOUBLE_EQ(index.at(p), bruteForce(c.features, growth, ceiling, p))
                    << c.name << ", growth " << growth << ", at (" << p[0] << ", " << p[1] << ", "
                    << p[2] << ")";
            }
        }
    }
}

TEST(FeatureIndex, AsksNothingAtOrAboveTheCeiling) {
    EXPECT_EQ(FeatureIndex().at({0.0, 0.0, 0.0}), kInfinite);
    EXPECT_TRUE(FeatureIndex({{{0, 0, 0}, 1.0}, {{1, 0, 0}, 2.0}}, 0.3, 1.0).empty());
    const FeatureIndex index({{{0, 0, 0}, 0.5}}, 0.5, 1.0);
    EXPECT_DOUBLE_EQ(index.at({0.4, 0.0, 0.0}), 0.7);
    // Beyond the reach of every feature the ceiling holds: infinity, not the ceiling.
    EXPECT_EQ(index.at({1.0, 0.0, 0.0}), kInfinite);
    EXPECT_EQ(index.at({50.0, 0.0, 0.0}), kInfinite);
}

}  // namespace
}  // namespace lattix_test
