// A set of pointers in one open-addressing array, for the passes that meet each face, edge or
// node of a large mesh more than once and must take it once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane {

/// A set of pointers in one open-addressing array: no allocation per entry, so a pass over a
/// surface of millions of faces costs little more than reading them. Null is no member.
class PointerSet {
public:
    explicit PointerSet(std::size_t expected) {
        std::size_t n = 16;
        while (n < 2 * expected + 2) n *= 2;
        m_slots.assign(n, nullptr);
    }
    /// True when `p` (not null) was not in the set yet.
    bool Insert(const void* p) {
        if (2 * (m_size + 1) > m_slots.size()) Grow();
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = Hash(p) & mask;; i = (i + 1) & mask) {
            if (m_slots[i] == p) return false;
            if (!m_slots[i]) {
                m_slots[i] = p;
                ++m_size;
                return true;
            }
        }
    }
    bool Contains(const void* p) const {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = Hash(p) & mask;; i = (i + 1) & mask) {
            if (m_slots[i] == p) return true;
            if (!m_slots[i]) return false;
        }
    }

private:
    static std::size_t Hash(const void* p) {
        const std::uint64_t h = (reinterpret_cast<std::uintptr_t>(p) >> 4) * 0x9e3779b97f4a7c15ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
    void Grow() {
        std::vector<const void*> old;
        old.swap(m_slots);
        m_slots.assign(2 * old.size(), nullptr);
        m_size = 0;
        for (const void* p : old)
            if (p) Insert(p);
    }

    std::vector<const void*> m_slots;
    std::size_t m_size = 0;
};

}  // namespace corvane
