// Small walks over host entities shared by the surface-meshing code: entity numbers under the
// system's key and the entity lists of bodies and faces, with their references taken over.
#pragma once

#include <glib.h>

#include <algorithm>
#include <vector>

#include "facade/internal/ModelState.h"
#include "forge/ForgeBody.h"
#include "forge/ForgeEdge.h"
#include "forge/ForgeEnum.h"
#include "forge/ForgeFace.h"
#include "mfc/ComPtr.h"

namespace host_entities {

/// The entity's number under `key` (the system's ForgeEntityKey unless a host numbers under
/// its own); 0 for none or a null entity.
template <class T>
LONG NumberOf(T* entity, long key = ForgeEntityKey) {
    LONG id = 0;
    if (entity != nullptr)
        entity->GetEntityId(static_cast<LONG>(key), FORGE_ID_STORED, &id, nullptr);
    return id;
}

/// The first `count` entities of a host list call, references taken over.
template <class T, class Owner, class Count, class List>
std::vector<CComPtr<T>> ListOf(Owner* owner, Count count, List list) {
    LONG n = 0;
    (owner->*count)(&n);
    std::vector<T*> raw(static_cast<size_t>(std::max<LONG>(n, 0)), nullptr);
    if (n > 0) (owner->*list)(n, raw.data());
    std::vector<CComPtr<T>> out;
    for (T* item : raw) {
        if (item == nullptr) continue;
        CComPtr<T> ref;
        ref.Attach(item);
        out.push_back(ref);
    }
    return out;
}
/// Every item of a host enumerator, in its order, references taken over; empty for null.
template <class T, class Enum>
std::vector<CComPtr<T>> Enumerated(Enum* items) {
    std::vector<CComPtr<T>> out;
    if (items == nullptr) return out;
    items->Reset();
    for (;;) {
        T* item = nullptr;
        LONG fetched = 0;
        items->Next(1, &item, &fetched);
        if (fetched != 1 || item == nullptr) break;
        CComPtr<T> ref;
        ref.Attach(item);
        out.push_back(ref);
    }
    return out;
}
inline std::vector<CComPtr<IForgeFace>> FacesOf(IForgeBody* body) {
    return ListOf<IForgeFace>(body, &IForgeBody::GetFaceCount, &IForgeBody::GetFaces);
}
inline std::vector<CComPtr<IForgeEdge>> EdgesOf(IForgeBody* body) {
    return ListOf<IForgeEdge>(body, &IForgeBody::GetEdgeCount, &IForgeBody::GetEdges);
}
inline std::vector<CComPtr<IForgeEdge>> EdgesOf(IForgeFace* face) {
    return ListOf<IForgeEdge>(face, &IForgeFace::GetEdgeCount, &IForgeFace::GetEdges);
}
/// The non-null values of a table of host entities, in table order (not referenced).
template <class T>
std::vector<T*> ValuesOf(GHashTable* table) {
    std::vector<T*> out;
    if (table == nullptr) return out;
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, table);
    while (g_hash_table_iter_next(&it, &key, &value))
        if (value != nullptr) out.push_back(static_cast<T*>(value));
    return out;
}
/// The bodies of a group table, in table order (not referenced).
inline std::vector<IForgeBody*> BodiesOf(GHashTable* group) { return ValuesOf<IForgeBody>(group); }

}  // namespace host_entities
