// The pointer table: the engine allocates each work array through it, under a short label.
// Knowing every block lets the engine grow a block from a bare pointer, name the blocks a
// session leaves behind, and give its peak memory.
//
// At most POINTER_TABLE_SLOTS blocks live at once. The table is created by the first
// allocation and freed, with every block still in it, by memory_table_release.
#pragma once

#include <cstddef>
#include <cstdint>

namespace polish {

constexpr int POINTER_TABLE_SLOTS = 300;
constexpr int POINTER_LABEL_SIZE = 20;

struct PointerEntry {
    std::uint64_t size;  ///< bytes; 0 in a free slot
    void* block;         ///< null in a free slot
    std::int32_t next_free;
    char label[POINTER_LABEL_SIZE];
};

/// Slots 0..POINTER_TABLE_SLOTS (slot 0 unused); null until the first allocation.
extern PointerEntry* pointer_table;
extern std::int32_t pointer_free_head;
extern std::int32_t pointer_count;

/// size bytes recorded under label; null when the table is full (after a line on standard
/// error) or memory is short.
void* M_malloc(std::uint64_t size, const char* label);
/// count * size zeroed bytes; null as M_malloc, and when the product overflows.
void* M_calloc(std::uint64_t count, std::uint64_t size, const char* label);
/// Re-allocates a recorded block (a null block is allocated). Null when the block is not in
/// the table or memory is short; the old block then stays valid and recorded.
void* M_realloc(void* block, std::uint64_t size, const char* label);
/// Frees a recorded block. Null does nothing; a block the table does not hold is left
/// alone and reported on standard error (it was not allocated here).
void M_free(void* block);

/// Frees every block still recorded and the table itself.
void memory_table_release();

/// bytes in binary units ("2047 B", "4 KiB", "     3 MiB" for width 10) into text, which
/// holds at least 20 characters; returns text.
char* format_byte_size(std::uint64_t bytes, int width, char* text);

/// Sends the memory requirements per vertex of capacity n (nothing when no block is
/// recorded or n is 0).
void memory_report(int vertex_capacity);
/// Sends the list of the blocks still recorded.
void memory_dump();

}  // namespace polish
