#include "corvane/PointerSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Far more keys than the map was sized for, so that it grows several times: every key keeps
// the value first made for it, and a key never met has none.
TEST(PointerMap, KeysKeepTheirFirstValueAcrossGrowth) {
    std::vector<int> keys(5000), other(1);
    corvane::PointerMap<int> map(4);
    int made = 0;
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(map.FindOrMake(&keys[i], [&] { return ++made; }), static_cast<int>(i) + 1);
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(map.FindOrMake(&keys[i], [&] { return ++made; }), static_cast<int>(i) + 1);
        const int* value = map.Lookup(&keys[i]);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(*value, static_cast<int>(i) + 1);
    }
    EXPECT_EQ(made, 5000);
    EXPECT_EQ(map.Lookup(&other[0]), nullptr);
}

}  // namespace
