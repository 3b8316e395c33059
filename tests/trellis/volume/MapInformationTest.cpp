#include <glib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "trellis/MapInformation.h"

namespace {

// What FileWrite puts into a file, as 32-bit numbers.
std::vector<int32_t> Written(CMapInformation& map) {
    std::FILE* f = std::tmpfile();
    EXPECT_TRUE(map.FileWrite(f));
    std::rewind(f);
    std::vector<int32_t> out;
    int32_t v;
    while (std::fread(&v, sizeof v, 1, f) == 1) out.push_back(v);
    std::fclose(f);
    return out;
}

TEST(CMapInformation, FileWriteSortsAndDropsRepeats) {
    struct Case {
        std::vector<int> list;
        std::vector<int32_t> file;
    };
    const Case cases[] = {
        {{5, 3, 5, 1}, {3, 1, 3, 5}}, {{7}, {1, 7}}, {{-2, -2, -2}, {1, -2}}, {{}, {0}}};
    for (const Case& c : cases) {
        CMapInformation map;
        for (int v : c.list) map.Add(v);
        EXPECT_EQ(Written(map), c.file);
        // The list keeps its length; its first entries are the distinct values.
        ASSERT_EQ(map.GetSize(), int(c.list.size()));
        for (size_t i = 1; i < c.file.size(); ++i) EXPECT_EQ(map[int(i - 1)], c.file[i]);
    }
}

TEST(CMapInformation, DestroyMapFunctionFreesTableValues) {
#if defined(__SANITIZE_ADDRESS__)
    GHashTable* table = g_hash_table_new_full(g_direct_hash, g_direct_equal, nullptr,
                                              CMapInformation::DestroyMapFunction);
    auto* map = new CMapInformation;
    map->Add(1);
    const int* values = map->GetData();
    g_hash_table_insert(table, GINT_TO_POINTER(1), map);
    g_hash_table_insert(table, GINT_TO_POINTER(2), nullptr);
    EXPECT_FALSE(__asan_address_is_poisoned(map));
    g_hash_table_destroy(table);
    // Freed memory stays poisoned while it waits in the sanitizer's quarantine: the list and
    // its values were deleted, and the null value was passed over.
    EXPECT_TRUE(__asan_address_is_poisoned(map));
    EXPECT_TRUE(__asan_address_is_poisoned(values));
    CMapInformation::DestroyMapFunction(nullptr);
#else
    GTEST_SKIP() << "freed memory is seen only through AddressSanitizer";
#endif
}

}  // namespace
