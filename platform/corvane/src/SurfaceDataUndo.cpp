#include "corvane/SurfaceDataUndo.h"

#include <unordered_set>
#include <vector>

#include "corvane/SolidDataNew.h"
#include "corvane/SurfaceData.h"

namespace {

// The keys of a table (none for null).
std::vector<void*> KeysOf(GHashTable* table) {
    std::vector<void*> keys;
    if (!table) return keys;
    GHashTableIter it;
    gpointer key;
    g_hash_table_iter_init(&it, table);
    while (g_hash_table_iter_next(&it, &key, nullptr)) keys.push_back(key);
    return keys;
}

bool InSurface(const CSurfaceData* surface, CTriangleData* face) {
    return surface && surface->m_FaceTable && g_hash_table_contains(surface->m_FaceTable, face);
}

}  // namespace

CSurfaceDataUndo::CSurfaceDataUndo(uint8_t code)
    : m_OperationCode(code), m_SurfaceTable(g_hash_table_new(g_direct_hash, g_direct_equal)) {}

CSurfaceDataUndo::~CSurfaceDataUndo() {
    if (m_SurfaceTable) {
        GHashTableIter it;
        gpointer key, value;
        g_hash_table_iter_init(&it, m_SurfaceTable);
        while (g_hash_table_iter_next(&it, &key, &value))
            ReleaseSub(static_cast<CSurfaceData*>(key), static_cast<CSurfaceDataUndo_Sub*>(value));
        g_hash_table_destroy(m_SurfaceTable);
    }
    for (int i = 0; i < m_SavedSurfaces.GetSize(); ++i) delete m_SavedSurfaces[i];
    for (int i = 0; i < m_SavedSolids.GetSize(); ++i) delete m_SavedSolids[i];
}

void CSurfaceDataUndo::ReleaseSub(CSurfaceData* surface, CSurfaceDataUndo_Sub* sub) const {
    if (!sub) return;
    const bool copies = m_OperationCode == 16 || m_OperationCode == 18;

    // 1. The detached faces: those of the removed-face table, and for code 27 those of the
    //    face table, that are no longer in their surface.
    std::unordered_set<CTriangleData*> detached;
    for (void* key : KeysOf(sub->m_RemovedFaceTable))
        detached.insert(static_cast<CTriangleData*>(key));
    if (m_OperationCode == 27)
        for (void* key : KeysOf(sub->m_FaceTable))
            detached.insert(static_cast<CTriangleData*>(key));
    for (auto it = detached.begin(); it != detached.end();)
        it = InSurface(surface, *it) ? detached.erase(it) : std::next(it);

    // 2. Their nodes, and the listed nodes, that no face of the surface uses any more.
    std::unordered_set<CVertexData*> live;
    for (void* key : KeysOf(surface ? surface->m_FaceTable : nullptr)) {
        auto* f = static_cast<CTriangleData*>(key);
        for (int i = 0; i < f->GetNodeCount(); ++i) live.insert(f->m_Vertex[i]);
    }
    std::unordered_set<CVertexData*> orphans;
    for (CTriangleData* f : detached)
        for (int i = 0; i < f->GetNodeCount(); ++i) orphans.insert(f->m_Vertex[i]);
    for (void* key : KeysOf(sub->m_VertexTable)) orphans.insert(static_cast<CVertexData*>(key));
    orphans.erase(nullptr);
    for (CVertexData* v : orphans)
        if (!live.count(v)) delete v;
    for (CTriangleData* f : detached) delete f;

    // 3. Copies and position blocks.
    if (copies && sub->m_FaceTable) {
        GHashTableIter it;
        gpointer key, value;
        g_hash_table_iter_init(&it, sub->m_FaceTable);
        while (g_hash_table_iter_next(&it, &key, &value))
            if (value != key) delete static_cast<CTriangleData*>(value);
    }
    if (sub->m_PositionTable) {
        GHashTableIter it;
        gpointer value;
        g_hash_table_iter_init(&it, sub->m_PositionTable);
        while (g_hash_table_iter_next(&it, nullptr, &value)) delete[] static_cast<double*>(value);
    }
    for (GHashTable* table : {sub->m_VertexTable, sub->m_RemovedFaceTable, sub->m_SpareTable,
                              sub->m_FaceTable, sub->m_PositionTable})
        if (table) g_hash_table_destroy(table);
    delete sub;
}
