// Small helpers shared by the quad surface sources: pointer sets over GLib tables and the
// quad face's corner access for the enclosed-volume template.
#pragma once

#include <glib.h>

#include "surface/internal/EnclosedVolume.h"
#include "trellis/QFACE.h"
#include "trellis/QVertex.h"

namespace trellis_internal {

template <>
struct FaceCorners<CQFACE> {
    static int Count(const CQFACE* f) { return f->GetFaceNodeNum(); }
    static const Vec3f& Corner(const CQFACE* f, int i) { return f->m_Vertex[i]->m_Position; }
};

/// A set of addresses (GLib pointer table, key = value); destroyed with the object.
class PointerSet {
public:
    PointerSet() : m_table(g_hash_table_new(nullptr, nullptr)) {}
    ~PointerSet() { g_hash_table_destroy(m_table); }
    PointerSet(const PointerSet&) = delete;
    PointerSet& operator=(const PointerSet&) = delete;
    /// True when p was not in the set before.
    bool Insert(const void* p) {
        if (Contains(p)) return false;
        g_hash_table_insert(m_table, const_cast<void*>(p), const_cast<void*>(p));
        return true;
    }
    bool Contains(const void* p) const { return g_hash_table_contains(m_table, p); }
    int Size() const { return static_cast<int>(g_hash_table_size(m_table)); }
    GHashTable* Table() const { return m_table; }

private:
    GHashTable* m_table;
};

}  // namespace trellis_internal
