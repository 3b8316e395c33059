// A set of pointers, and a map from pointers, in one open-addressing array each: for the
// passes that meet each face, edge or node of a large mesh more than once and must take it
// once, or map it to what they made of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace corvane {

/// A set of pointers in one open-addressing array: no allocation per entry, so a pass over a
/// surface of millions of faces costs little more than reading them. Null is no member.
class PointerSet {
public:
    explicit PointerSet(std::size_t expected) { m_slots.assign(SlotsFor(expected), nullptr); }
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

    /// The slot count for `expected` entries: a power of two at most half full.
    static std::size_t SlotsFor(std::size_t expected) {
        std::size_t n = 16;
        while (n < 2 * expected + 2) n *= 2;
        return n;
    }
    static std::size_t Hash(const void* p) {
        const std::uint64_t h = (reinterpret_cast<std::uintptr_t>(p) >> 4) * 0x9e3779b97f4a7c15ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }

private:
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

/// A map from pointers (not null) to values, in one array as PointerSet: no allocation per
/// entry.
template <class Value>
class PointerMap {
public:
    explicit PointerMap(std::size_t expected) : m_slots(PointerSet::SlotsFor(expected)) {}
    /// The value of `key`, made by make() when the key is new.
    template <class Make>
    Value& FindOrMake(const void* key, Make&& make) {
        if (2 * (m_size + 1) > m_slots.size()) Grow();
        Slot& slot = m_slots[Find(key)];
        if (slot.key == nullptr) {
            slot.key = key;
            slot.value = make();
            ++m_size;
        }
        return slot.value;
    }
    /// The value of `key`, null when it has none.
    const Value* Lookup(const void* key) const {
        const Slot& slot = m_slots[Find(key)];
        return slot.key != nullptr ? &slot.value : nullptr;
    }

private:
    struct Slot {
        const void* key = nullptr;
        Value value{};
    };
    // The slot holding `key`, or the empty slot where it belongs.
    std::size_t Find(const void* key) const {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = PointerSet::Hash(key) & mask;; i = (i + 1) & mask)
            if (m_slots[i].key == key || m_slots[i].key == nullptr) return i;
    }
    void Grow() {
        std::vector<Slot> old(2 * m_slots.size());
        old.swap(m_slots);
        for (Slot& slot : old)
            if (slot.key != nullptr) m_slots[Find(slot.key)] = std::move(slot);
    }

    std::vector<Slot> m_slots;
    std::size_t m_size = 0;
};

}  // namespace corvane
