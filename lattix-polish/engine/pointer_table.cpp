// The pointer table of labelled blocks, the byte-size formatter and the memory reports.
#include "engine/PointerTable.h"

#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "lattix/shims.h"
#include "messages/Messages.h"

namespace polish {

PointerEntry* pointer_table = nullptr;
std::int32_t pointer_free_head = 0;
std::int32_t pointer_count = 0;

namespace {

// Creates the table with every slot on the free chain 1, 2, ..., 300; false when short.
bool create_table() {
    auto* table =
        static_cast<PointerEntry*>(lattix_calloc(POINTER_TABLE_SLOTS + 1, sizeof(PointerEntry)));
    if (table == nullptr) return false;
    for (int s = 1; s < POINTER_TABLE_SLOTS; ++s) table[s].next_free = s + 1;
    table[POINTER_TABLE_SLOTS].next_free = 0;
    pointer_table = table;
    pointer_free_head = 1;
    pointer_count = 0;
    return true;
}

// Records block in the head slot of the free chain.
void record(void* block, std::uint64_t size, const char* label) {
    PointerEntry& entry = pointer_table[pointer_free_head];
    pointer_free_head = entry.next_free;
    entry.block = block;
    entry.size = size;
    std::snprintf(entry.label, sizeof entry.label, "%s", label != nullptr ? label : "");
    ++pointer_count;
}

// True (after a line on standard error) when no slot is free for a block of size bytes.
bool table_full(const char* format, std::uint64_t size) {
    if (pointer_table == nullptr || pointer_count < POINTER_TABLE_SLOTS) return false;
    char text[24];
    std::fprintf(stderr, format, format_byte_size(size, 0, text));
    return true;
}

int find_slot(const void* block) {
    if (pointer_table == nullptr || block == nullptr) return 0;
    for (int s = 1; s <= POINTER_TABLE_SLOTS; ++s) {
        if (pointer_table[s].block == block) return s;
    }
    return 0;
}

// Blocks this large are the work arrays sized for a memory budget: a run fills them from the
// front, so the pages it touches are asked for in large units, which costs far fewer page
// faults for the same zeroing. Only whole pages inside the block are advised; the advice is
// a hint and its refusal changes nothing.
constexpr std::uint64_t LARGE_BLOCK = std::uint64_t{32} << 20;

void advise_large(void* block, std::uint64_t bytes) {
    if (bytes < LARGE_BLOCK) return;
    constexpr std::uintptr_t page = 4096;
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t last = (start + bytes) & ~(page - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

void* M_malloc(std::uint64_t size, const char* label) {
    if (table_full("M_malloc: unable to store %s pointer. table full\n", size)) return nullptr;
    if (pointer_table == nullptr && !create_table()) return nullptr;
    void* block = lattix_malloc(size);
    if (block == nullptr) return nullptr;
    record(block, size, label);
    return block;
}

void* M_calloc(std::uint64_t count, std::uint64_t size, const char* label) {
    if (size != 0 && count > std::numeric_limits<std::uint64_t>::max() / size) return nullptr;
    std::uint64_t bytes = count * size;
    if (table_full("M_calloc: unable to allocate %s. table full\n", bytes)) return nullptr;
    if (pointer_table == nullptr && !create_table()) return nullptr;
    void* block = lattix_calloc(count, size);
    if (block == nullptr) return nullptr;
    advise_large(block, bytes);
    record(block, bytes, label);
    return block;
}

void* M_realloc(void* block, std::uint64_t size, const char* label) {
    if (block == nullptr) return M_malloc(size, label);
    int s = find_slot(block);
    if (s == 0) return nullptr;
    PointerEntry& entry = pointer_table[s];
    std::snprintf(entry.label, sizeof entry.label, "%s", label != nullptr ? label : "");
    void* moved = lattix_realloc(block, size);
    if (moved == nullptr) return nullptr;
    entry.block = moved;
    entry.size = size;
    return moved;
}

void M_free(void* block) {
    if (block == nullptr || pointer_table == nullptr) return;
    int s = find_slot(block);
    if (s == 0) {
        // Every engine block comes from the table: this one did not, so it is not ours to free.
        std::fprintf(stderr, "M_free: pointer %p is not in the table; left alone\n", block);
        return;
    }
    PointerEntry& entry = pointer_table[s];
    --pointer_count;
    lattix_free(entry.block);
    entry.block = nullptr;
    entry.next_free = pointer_free_head;
    pointer_free_head = s;
    entry.label[0] = '\0';
    entry.size = 0;
}

void memory_table_release() {
    if (pointer_table == nullptr) return;
    for (int s = 1; s <= POINTER_TABLE_SLOTS; ++s) lattix_free(pointer_table[s].block);
    lattix_free(pointer_table);
    pointer_table = nullptr;
    pointer_free_head = 0;
    pointer_count = 0;
}

char* format_byte_size(std::uint64_t bytes, int width, char* text) {
    static const char* const PREFIXES[] = {"", "K", "M", "G", "T", "P", "E", "Z", "Y"};
    double x = static_cast<double>(bytes);
    int e = 0;
    if (x > 0.0) {
        double exponent = std::log(x) / std::log(1024.0) - 0.1;
        e = exponent > 0.0 ? static_cast<int>(exponent) : 0;
        if (e > 8) e = 8;
    }
    x /= std::pow(1024.0, e);
    int field = width - 4 > 0 ? width - 4 : 0;
    std::snprintf(text, 20, "%*.4g %s%sB", field, x, PREFIXES[e], e > 0 ? "i" : "");
    return text;
}

void memory_report(int vertex_capacity) {
    msgbuf_begin(__FILE__, __LINE__);
    if (pointer_table != nullptr) {
        std::uint64_t total = 0;
        for (int s = 1; s <= POINTER_TABLE_SLOTS; ++s) {
            if (pointer_table[s].block != nullptr) total += pointer_table[s].size;
        }
        if (total != 0 && vertex_capacity > 0) {
            char all[24], per_point[24];
            msgbuf_append("\n  -- MEMORY REQUIREMENTS\n");
            msgbuf_append("  Total size :  %s", format_byte_size(total, 10, all));
            msgbuf_append("    (i.e. %s/point)\n",
                          format_byte_size(total / static_cast<std::uint64_t>(vertex_capacity), 5,
                                           per_point));
        }
    }
    msgbuf_send(0);
}

void memory_dump() {
    msgbuf_begin(__FILE__, __LINE__);
    msgbuf_append("\n***************** [ Memory dump ] *****************\n");
    msgbuf_append("Allocated pointers\n");
    std::uint64_t total = 0;
    int k = 0;
    for (int s = 1; pointer_table != nullptr && s <= POINTER_TABLE_SLOTS; ++s) {
        const PointerEntry& entry = pointer_table[s];
        if (entry.block == nullptr) continue;
        char size[24];
        msgbuf_append("%3d  %3d Pointer %p  size ", ++k, s, entry.block);
        msgbuf_append("%-17s  ", format_byte_size(entry.size, 10, size));
        msgbuf_append("(%s)\n", entry.label);
        total += entry.size;
    }
    char all[24];
    msgbuf_append("Memory leaks\n");
    msgbuf_append("Total size :  %s  %d pointers\n", format_byte_size(total, 10, all), k);
    msgbuf_send(0);
}

}  // namespace polish
