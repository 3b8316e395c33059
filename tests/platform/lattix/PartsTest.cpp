// Passes split into parts side by side: every item is visited once, by the part that owns
// it, and one failing part fails the whole pass.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "volume/Parts.h"

namespace lattix::volume {
namespace {

TEST(Parts, PartsCoverTheRangeOnceInOrderAndAFailingPartFailsThePass) {
    EXPECT_EQ(partsFor(0, 100), 1u);
    EXPECT_EQ(partsFor(250, 100), 2u);
    EXPECT_EQ(partsFor(1000000, 100), 4u);
    for (size_t count : {0u, 3u, 10u, 1001u}) {
        SCOPED_TRACE(count);
        const size_t parts = 4;
        std::vector<int> owner(count, -1);
        std::vector<size_t> first(parts), last(parts);
        const bool ok = inParts(count, parts, [&](size_t p, size_t begin, size_t end) {
            first[p] = begin;
            last[p] = end;
            for (size_t i = begin; i < end; ++i) owner[i] = static_cast<int>(p);
            return true;
        });
        EXPECT_TRUE(ok);
        EXPECT_EQ(first[0], 0u);
        EXPECT_EQ(last[parts - 1], count);
        for (size_t p = 1; p < parts; ++p) EXPECT_EQ(first[p], last[p - 1]);
        for (size_t i = 0; i < count; ++i) {
            ASSERT_GE(owner[i], 0);
            ASSERT_TRUE(first[owner[i]] <= i && i < last[owner[i]]);
        }
    }
    for (size_t failing = 0; failing < 3; ++failing) {
        std::atomic<int> ran{0};
        const bool ok = inParts(90, 3, [&](size_t p, size_t, size_t) {
            ++ran;
            return p != failing;
        });
        EXPECT_FALSE(ok) << "part " << failing;
        EXPECT_EQ(ran.load(), 3);  // the other parts still finish before the answer
    }
}

}  // namespace
}  // namespace lattix::volume
