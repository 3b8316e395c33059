#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "trellis/FlatBoxTree.h"
#include "trellis/ThreadBudget.h"

namespace {

using Box = FlatBoxTree::Box;

Box Cube(double x, double y, double z, double side) {
    return {{x, y, z}, {x + side, y + side, z + side}};
}

std::set<size_t> Meeting(const FlatBoxTree& tree, const Box& probe) {
    std::set<size_t> met;
    tree.ForEachMeeting(probe, [&](size_t i) { EXPECT_TRUE(met.insert(i).second) << i; });
    return met;
}

TEST(FlatBoxTree, BoxesThatOnlyTouchMeetAndBoxesApartDoNot) {
    const double nan = std::nan("");
    struct Case {
        const char* name;
        Box probe;
        bool meets;
    };
    const Case cases[] = {
        {"inside", Cube(0.25, 0.25, 0.25, 0.5), true},
        {"touching a side", Cube(1, 0, 0, 1), true},
        {"touching a corner", Cube(-1, -1, -1, 1), true},
        {"a point on an edge", Cube(0.5, 1, 0, 0), true},
        {"just apart", Cube(1 + 1e-12, 0, 0, 1), false},
        {"apart in z only", Cube(0, 0, -2, 1), false},
        {"not a number", {{nan, 0.5, 0.5}, {nan, 0.6, 0.6}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FlatBoxTree::Meet(Cube(0, 0, 0, 1), c.probe), c.meets);
        // The same answer from a tree, with the unit cube among boxes far away.
        std::vector<Box> boxes;
        for (int i = 0; i < 20; ++i) boxes.push_back(Cube(10 + i, 10, 10, 0.5));
        boxes.push_back(Cube(0, 0, 0, 1));
        const FlatBoxTree tree(boxes);
        EXPECT_EQ(Meeting(tree, c.probe).count(20), c.meets ? 1u : 0u);
    }
    // A box that is not a number meets every probe.
    const FlatBoxTree withNan({Cube(0, 0, 0, 1), {{0, nan, 0}, {1, nan, 1}}});
    EXPECT_EQ(Meeting(withNan, Cube(50, 50, 50, 1)), (std::set<size_t>{1}));
    EXPECT_EQ(Meeting(FlatBoxTree(), Cube(0, 0, 0, 1)), std::set<size_t>{});
}

TEST(FlatBoxTree, QueriesAndPairsAreThoseOfTestingEveryBox) {
    // Boxes on a coarse integer lattice, so that many only touch, in sizes from points to
    // a fifth of the region.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> corner(0, 40), side(0, 8);
    for (size_t count : {1u, 5u, 300u}) {
        SCOPED_TRACE(count);
        std::vector<Box> boxes;
        for (size_t i = 0; i < count; ++i) {
            Box b;
            for (int k = 0; k < 3; ++k) {
                b.lo[k] = corner(random);
                b.hi[k] = b.lo[k] + side(random);
            }
            boxes.push_back(b);
        }
        // Boxes that are not a number meet every box, each other included.
        if (count > 100)
            for (size_t at : {17u, 200u})
                for (int k = 0; k < 3; ++k) boxes[at].lo[k] = boxes[at].hi[k] = std::nan("");
        const FlatBoxTree tree(boxes);
        ASSERT_EQ(tree.Size(), count);
        std::set<std::pair<size_t, size_t>> pairs, expected;
        tree.ForEachMeetingPair([&](size_t i, size_t j) {
            EXPECT_LT(i, j);
            EXPECT_TRUE(pairs.insert({i, j}).second) << i << " " << j;
        });
        for (size_t i = 0; i < count; ++i) {
            std::set<size_t> brute;
            for (size_t j = 0; j < count; ++j) {
                if (!FlatBoxTree::Meet(boxes[i], boxes[j])) continue;
                brute.insert(j);
                if (i < j) expected.insert({i, j});
            }
            EXPECT_EQ(Meeting(tree, boxes[i]), brute) << "box " << i;
        }
        EXPECT_EQ(pairs, expected);
        // Searched in parts, every pair is met once, in one part.
        for (size_t parts : {2u, 7u}) {
            std::set<std::pair<size_t, size_t>> inParts;
            for (size_t part = 0; part < parts; ++part)
                tree.ForEachMeetingPairOfPart(part, parts, [&](size_t i, size_t j) {
                    EXPECT_LT(i, j);
                    EXPECT_TRUE(inParts.insert({i, j}).second) << i << " " << j;
                });
            EXPECT_EQ(inParts, expected) << parts << " parts";
        }
    }
}

// A tree built on several threads is the one built on one: the same pairs met in the same
// order, and the same items for a probe, over enough boxes for the halves to be built side by
// side down several levels (and counts that do not halve evenly).
TEST(FlatBoxTree, ThreadsBuildTheSameTree) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> corner(0.0, 100.0), side(0.0, 4.0);
    for (size_t count : {40000u, 70001u}) {
        SCOPED_TRACE(count);
        std::vector<Box> boxes(count);
        for (Box& b : boxes)
            for (int k = 0; k < 3; ++k) {
                b.lo[k] = corner(random);
                b.hi[k] = b.lo[k] + side(random);
            }
        auto visits = [&](unsigned int threads) {
            const ThreadBudgetScope budget(threads);
            const FlatBoxTree tree(boxes);
            std::vector<size_t> seen;
            tree.ForEachMeetingPair([&](size_t i, size_t j) { seen.insert(seen.end(), {i, j}); });
            tree.ForEachMeeting(Cube(40, 40, 40, 20), [&](size_t i) { seen.push_back(i); });
            return seen;
        };
        const std::vector<size_t> alone = visits(1);
        EXPECT_GT(alone.size(), count);
        EXPECT_TRUE(visits(8) == alone);
    }
}

}  // namespace
