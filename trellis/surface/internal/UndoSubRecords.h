// Helpers shared by the save and restore halves of the operation-level undo.
#pragma once

#include <glib.h>

#include <vector>

#include "corvane/DataModel.h"

namespace trellis_internal {

/// A new pointer-keyed table.
inline GHashTable* NewPointerTable() { return g_hash_table_new(g_direct_hash, g_direct_equal); }

/// The keys of a table in iteration order; none for null.
inline std::vector<void*> TableKeys(GHashTable* table) {
    std::vector<void*> keys;
    if (!table) return keys;
    GHashTableIter it;
    gpointer key;
    g_hash_table_iter_init(&it, table);
    while (g_hash_table_iter_next(&it, &key, nullptr)) keys.push_back(key);
    return keys;
}

/// The sub-record of the surface, created (with no table) when missing.
inline CSurfaceDataUndo_Sub* SubOf(CSurfaceDataUndo* record, CSurfaceData* surface) {
    auto* sub =
        static_cast<CSurfaceDataUndo_Sub*>(g_hash_table_lookup(record->m_SurfaceTable, surface));
    if (!sub) {
        sub = new CSurfaceDataUndo_Sub;
        g_hash_table_insert(record->m_SurfaceTable, surface, sub);
    }
    return sub;
}

}  // namespace trellis_internal
