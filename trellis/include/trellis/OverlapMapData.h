// COverlapMapData: one overlap record, the nodes (edges, faces) of different surface objects
// that coincide, at most one per surface. Records live in the caller's vectors and are
// addressed by their 1-based position there, the record number, which the member elements
// carry in their attach words after a relation build (COverlapErrorFunction).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

/// The set of surface indices a record holds, one bit per index, with no upper bound (so
/// surface 64 never stands for surface 0).
class COverlapSurfaceMask {
public:
    void Set(int surface) {
        const size_t word = size_t(surface) / 64;
        if (word >= m_Words.size()) m_Words.resize(word + 1, 0);
        m_Words[word] |= uint64_t(1) << (size_t(surface) % 64);
    }
    bool Test(int surface) const {
        const size_t word = size_t(surface) / 64;
        return word < m_Words.size() && (m_Words[word] >> (size_t(surface) % 64) & 1) != 0;
    }
    bool operator==(const COverlapSurfaceMask& other) const {
        const size_t n = std::max(m_Words.size(), other.m_Words.size());
        for (size_t i = 0; i < n; ++i)
            if (WordAt(i) != other.WordAt(i)) return false;
        return true;
    }
    bool operator!=(const COverlapSurfaceMask& other) const { return !(*this == other); }

private:
    uint64_t WordAt(size_t i) const { return i < m_Words.size() ? m_Words[i] : 0; }
    std::vector<uint64_t> m_Words;
};

template <class T>
class COverlapMapData {
public:
    /// The coincident elements, the one that opened the record first.
    std::vector<T*> m_Items;
    /// The surface index of each element, parallel to m_Items.
    std::vector<int32_t> m_SurfaceIndex;
    /// Every surface index in the record.
    COverlapSurfaceMask m_SurfaceMask;
    /// 0 when made; kBoundaryStatus marks a vertex record on the boundary of an overlap region.
    int64_t m_Status = 0;

    static constexpr int64_t kBoundaryStatus = -999;

    void Add(T* item, int surface) {
        m_Items.push_back(item);
        m_SurfaceIndex.push_back(surface);
        m_SurfaceMask.Set(surface);
    }
};
