// Large tables on large pages: the memory of a table of many megabytes is made present in a
// few hundred page faults instead of hundreds of thousands, which on a virtual machine costs
// more than filling it. Only a hint: where the system does not give large pages on request,
// nothing changes. Header-only, so that the helper programs use it without the library.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace win {

/// Asks for large pages under the whole large pages of [data, data + bytes); best before
/// the memory is first written. Tables of less than a few megabytes are left alone.
inline void PreferLargePages(const void* data, size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
    constexpr size_t kSmallest = size_t{8} << 20;  // below this the faults cost little
    if (data == nullptr || bytes < kSmallest) return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t last = (start + bytes) & ~(kLargePage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

/// Reserves room for `count` elements and asks large pages for it; then resize or push_back
/// fills it.
template <class T, class A>
void ReserveLarge(std::vector<T, A>& table, size_t count) {
    table.reserve(count);
    PreferLargePages(table.data(), table.capacity() * sizeof(T));
}

/// ReserveLarge, then resize to `count` value-initialised elements.
template <class T, class A>
void ResizeLarge(std::vector<T, A>& table, size_t count) {
    ReserveLarge(table, count);
    table.resize(count);
}

}  // namespace win
