// The listing of a surface: HastableUpdataVector's order, computed beside the surface.
#include "trellis/SurfaceListing.h"

#include <algorithm>

namespace {

// Positions of pointers in one open-addressing array: each node is met once per face corner.
class PositionTable {
public:
    explicit PositionTable(size_t expected) {
        size_t n = 16;
        while (n < 2 * expected + 2) n *= 2;
        m_slots.assign(n, Slot{});
    }
    /// The position of `p` (not null); a pointer met for the first time takes `next`.
    int32_t Find(const void* p, int32_t next, bool* added) {
        if (2 * (m_size + 1) > m_slots.size()) Grow();
        const size_t mask = m_slots.size() - 1;
        for (size_t i = Hash(p) & mask;; i = (i + 1) & mask) {
            if (m_slots[i].key == p) {
                *added = false;
                return m_slots[i].position;
            }
            if (!m_slots[i].key) {
                m_slots[i] = {p, next};
                ++m_size;
                *added = true;
                return next;
            }
        }
    }

private:
    struct Slot {
        const void* key = nullptr;
        int32_t position = 0;
    };
    static size_t Hash(const void* p) {
        const uint64_t h = (reinterpret_cast<uintptr_t>(p) >> 4) * 0x9e3779b97f4a7c15ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
    void Grow() {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(2 * old.size(), Slot{});
        m_size = 0;
        bool added = false;
        for (const Slot& s : old)
            if (s.key) Find(s.key, s.position, &added);
    }

    std::vector<Slot> m_slots;
    size_t m_size = 0;
};

// The faces in HastableUpdataVector's order (its steps 1 and 2).
std::vector<const CTriangleData*> FacesOfSet(const CSurfaceData* surface) {
    GHashTable* set = surface->m_FaceTable;
    std::vector<const CTriangleData*> faces;
    faces.reserve(g_hash_table_size(set));
    PositionTable taken(g_hash_table_size(set));
    bool added = false;
    for (const CTriangleData* f : surface->m_FaceArray)
        if (f && g_hash_table_contains(set, f) && (taken.Find(f, 0, &added), added))
            faces.push_back(f);
    const size_t kept = faces.size();
    GHashTableIter it;
    gpointer key;
    g_hash_table_iter_init(&it, set);
    while (kept < g_hash_table_size(set) && g_hash_table_iter_next(&it, &key, nullptr)) {
        const auto* f = static_cast<const CTriangleData*>(key);
        if (taken.Find(f, 0, &added), added) faces.push_back(f);
    }
    std::sort(
        faces.begin() + static_cast<std::ptrdiff_t>(kept), faces.end(),
        [](const CTriangleData* a, const CTriangleData* b) { return a->m_Serial < b->m_Serial; });
    return faces;
}

}  // namespace

bool SurfaceListing::CornersPresent() const {
    for (size_t i = 0; i < faces.size(); ++i)
        for (int k = 0; k < 3; ++k)
            if (Corner(i, k) == kNoNode) return false;
    return true;
}

SurfaceListing ListSurface(const CSurfaceData* surface) {
    SurfaceListing listing;
    if (!surface || !surface->m_FaceTable) return listing;
    listing.faces = FacesOfSet(surface);
    // Nodes in the order the faces first use them (HastableUpdataVector's step 3).
    const size_t count = listing.faces.size();
    listing.corners.assign(4 * count, SurfaceListing::kNoNode);
    listing.nodes.reserve(count / 2 + 3);
    PositionTable positions(count / 2 + 3);
    for (size_t i = 0; i < count; ++i) {
        const CTriangleData* f = listing.faces[i];
        for (int k = 0; k < f->GetNodeCount(); ++k) {
            const CVertexData* v = f->m_Vertex[k];
            if (!v) continue;
            bool added = false;
            const auto next = static_cast<int32_t>(listing.nodes.size());
            listing.corners[4 * i + static_cast<size_t>(k)] = positions.Find(v, next, &added);
            if (added) listing.nodes.push_back(v);
        }
    }
    return listing;
}

std::vector<CTriangleData*> FacesInCreationOrder(GHashTable* faces) {
    std::vector<CTriangleData*> list;
    if (faces == nullptr) return list;
    list.reserve(g_hash_table_size(faces));
    GHashTableIter it;
    gpointer key = nullptr;
    g_hash_table_iter_init(&it, faces);
    while (g_hash_table_iter_next(&it, &key, nullptr))
        list.push_back(static_cast<CTriangleData*>(key));
    std::sort(list.begin(), list.end(), [](const CTriangleData* a, const CTriangleData* b) {
        return a->m_Serial < b->m_Serial;
    });
    return list;
}
