// The pointer table, the byte-size formatter and the memory reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/PointerTable.h"
#include "engine/WorkMesh.h"
#include "lattix-polish/PolishFixtures.h"

namespace polish_test {
namespace {

// Each test starts and ends without a table.
class PolishPointerTable : public ::testing::Test {
protected:
    // The table is shared by the whole process, and the tests expect exact counts and slot
    // numbers. Releasing it beforehand as well as afterwards keeps blocks held by earlier tests
    // out of those numbers.
    void SetUp() override { polish::memory_table_release(); }
    void TearDown() override { polish::memory_table_release(); }
};

TEST_F(PolishPointerTable, FormatByteSize) {
    struct Case {
        std::uint64_t bytes;
        int width;
        const char* text;
    };
    // The unit changes only once the number would reach 2048: 2047 stays in bytes and 1.5 GiB is
    // written as 1536 MiB, while 3072 KiB becomes 3 MiB. The largest 64-bit count, just short of
    // 16 EiB, is rounded up. A width of 10 pads the whole text on the left, unit included.
    const Case cases[] = {
        {0, 0, "0 B"},
        {2047, 0, "2047 B"},
        {4096, 0, "4 KiB"},
        {1000, 0, "1000 B"},
        {3u << 20, 10, "     3 MiB"},
        {5ull << 30, 0, "5 GiB"},
        {1536ull << 20, 0, "1536 MiB"},
        {UINT64_MAX, 0, "16 EiB"},
    };
    for (const Case& c : cases) {
        char text[24];
        EXPECT_STREQ(polish::format_byte_size(c.bytes, c.width, text), c.text) << c.bytes;
    }
}

TEST_F(PolishPointerTable, TheTableHoldsThreeHundredBlocks) {
    std::vector<void*> blocks;
    // Fills every slot; the count is then compared with the literal 300, so a change of the
    // constant is noticed too.
    for (int i = 0; i < polish::POINTER_TABLE_SLOTS; ++i) {
        void* block = polish::M_malloc(16, "zaldy1");
        ASSERT_NE(block, nullptr);
        blocks.push_back(block);
    }
    EXPECT_EQ(polish::pointer_count, 300);
    testing::internal::CaptureStderr();
    // A full table refuses the block with null and a line on standard error. For M_calloc the line
    // gives the product, 10 x 100 = 1000 B.
    EXPECT_EQ(polish::M_malloc(4096, "zaldy1"), nullptr);
    EXPECT_EQ(polish::M_calloc(10, 100, "zaldy2"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "M_malloc: unable to store 4 KiB pointer. table full\n"
              "M_calloc: unable to allocate 1000 B. table full\n");
    EXPECT_EQ(polish::pointer_count, 300);
    // A freed slot is the next one used.
    int slot = 0;
    // Slots are numbered from 1 up to and including POINTER_TABLE_SLOTS. The search goes by
    // address, so the test does not assume which slot the 124th block received.
    for (int s = 1; s <= polish::POINTER_TABLE_SLOTS; ++s) {
        if (polish::pointer_table[s].block == blocks[123]) slot = s;
    }
    polish::M_free(blocks[123]);
    void* again = polish::M_calloc(2, 8, "inmesh");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(polish::pointer_table[slot].block, again);
    EXPECT_STREQ(polish::pointer_table[slot].label, "inmesh");
    // The table records the total size, 2 x 8 = 16 bytes.
    EXPECT_EQ(polish::pointer_table[slot].size, 16u);
}

TEST_F(PolishPointerTable, FailuresChangeNothing) {
    void* block = polish::M_malloc(8, "a-label-of-twenty-five-ch");
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(polish::pointer_table[1].label, "a-label-of-twenty-f");  // 19 characters
    // The head of the free list is kept as well as the count, to show that the refused request
    // below took no slot. Its product, (2^63 - 1) x 4, does not fit in 64 bits.
    const std::int32_t head = polish::pointer_free_head;
    // An overflowing count x size allocates nothing.
    EXPECT_EQ(polish::M_calloc(UINT64_MAX / 2, 4, "x"), nullptr);
    EXPECT_EQ(polish::pointer_count, 1);
    EXPECT_EQ(polish::pointer_free_head, head);
    // A block the table does not hold is neither re-allocated nor freed.
    int outside = 0;
    // The address belongs to a local variable, so handing it to the C library's realloc or free
    // would be undefined behaviour. The table lookup has to turn it away first.
    EXPECT_EQ(polish::M_realloc(&outside, 64, "zaldy3"), nullptr);
    testing::internal::CaptureStderr();
    polish::M_free(&outside);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("is not in the table; left alone"),
              std::string::npos);
    EXPECT_EQ(polish::pointer_count, 1);
    // Null is accepted and has no effect, as with the standard free.
    polish::M_free(nullptr);
    EXPECT_EQ(polish::pointer_count, 1);
}

TEST_F(PolishPointerTable, ReallocationKeepsContentsAndRelabels) {
    // With a null block M_realloc acts as a first allocation and takes a slot.
    auto* block = static_cast<int*>(polish::M_realloc(nullptr, 4 * sizeof(int), "zaldy1"));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 4; ++i) block[i] = i + 1;
    auto* grown = static_cast<int*>(polish::M_realloc(block, 1000 * sizeof(int), "zaldy3"));
    ASSERT_NE(grown, nullptr);
    // Compares only the four values written earlier; the rest of the grown block has not been
    // initialised.
    EXPECT_EQ(std::vector<int>(grown, grown + 4), (std::vector<int>{1, 2, 3, 4}));
    // The block keeps slot 1 even if its address changed. Label and size are replaced, with 1000
    // four-byte ints making 4000, and the count stays at 1.
    EXPECT_STREQ(polish::pointer_table[1].label, "zaldy3");
    EXPECT_EQ(polish::pointer_table[1].size, 4000u);
    EXPECT_EQ(polish::pointer_count, 1);
}

// The reports are sent as messages, so these tests need a session whose log collects them.
class PolishMemoryReports : public SessionTest {};

TEST_F(PolishMemoryReports, RequirementsAndDump) {
    // The session's working mesh record is block 1; with it the blocks make 3 MiB.
    ASSERT_EQ(polish::pointer_count, 1);
    log.clear();
    // Subtracting the mesh record and the 1000 bytes of the next block makes the three blocks add
    // up to exactly 3145728 bytes.
    void* a = polish::M_malloc((3u << 20) - 1000 - sizeof(polish::WorkMesh), "zaldy1");
    void* b = polish::M_malloc(1000, "inmesh");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // With zero points there is nothing to divide by, and no report is sent.
    polish::memory_report(0);
    EXPECT_TRUE(log.messages.empty());
    // 3 MiB over 1024 points is 3072 bytes each, printed as 3 KiB.
    polish::memory_report(1024);
    EXPECT_EQ(log.texts(0),
              "\n  -- MEMORY REQUIREMENTS\n  Total size :       3 MiB    (i.e. 3 KiB/point)\n");
    log.clear();
    polish::memory_dump();
    const std::string dump = log.texts(0);
    EXPECT_EQ(dump.rfind(
                  "\n***************** [ Memory dump ] *****************\nAllocated pointers\n", 0),
              0u);
    EXPECT_NE(dump.find("  1    1 Pointer "), std::string::npos);
    EXPECT_NE(dump.find("(grist)\n"), std::string::npos);
    EXPECT_NE(dump.find("(zaldy1)\n"), std::string::npos);
    EXPECT_NE(dump.find("  3    3 Pointer "), std::string::npos);
    char line[64];
    // Builds the expected line with the same padding: the size is right-aligned to 8 characters,
    // then filled with blanks to 17.
    std::snprintf(line, sizeof line, "size %-17s  (inmesh)\n", "  1000 B");
    EXPECT_NE(dump.find(line), std::string::npos);
    EXPECT_NE(dump.find("Memory leaks\nTotal size :       3 MiB  3 pointers\n"), std::string::npos);
    // Both blocks were allocated by the test itself, so it gives them back before the session
    // ends.
    polish::M_free(a);
    polish::M_free(b);
}

}  // namespace
}  // namespace polish_test
