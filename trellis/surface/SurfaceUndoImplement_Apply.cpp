// Operation-level undo: restoring the saved state and consuming the record.
#include <algorithm>
#include <unordered_set>

#include "surface/internal/UndoSubRecords.h"
#include "trellis/ToolObjects.h"

using trellis_internal::TableKeys;

namespace {

using SurfaceArray = CArray<CSurfaceData*, CSurfaceData*>;

CSurfaceDataUndo_Sub* SubOfSurface(CSurfaceDataUndo* record, CSurfaceData* s) {
    return static_cast<CSurfaceDataUndo_Sub*>(g_hash_table_lookup(record->m_SurfaceTable, s));
}

bool InSurface(CSurfaceData* s, CTriangleData* f) {
    return s->m_FaceTable && g_hash_table_contains(s->m_FaceTable, f);
}

// Puts a detached face back: entered in the face set, slot j linked to the edge joining node
// j and node j + 1 by its own node count (made when missing), the face listed on each edge.
// With `redirect` each edge is also turned to run as the face does. A face still in the
// surface is left alone, so it is never linked twice.
void PutBack(CTriangleData* f, CSurfaceData* s, bool redirect) {
    if (InSurface(s, f)) return;
    if (!s->m_FaceTable) s->UpdateHashTable();
    g_hash_table_insert(s->m_FaceTable, f, f);
    const int n = f->GetNodeCount();
    for (int j = 0; j < n; ++j) {
        CVertexData* a = f->m_Vertex[j];
        CVertexData* b = f->m_Vertex[(j + 1) % n];
        CEdgeData* e = m_DataEdgeTool.AddEdge(a, b);
        if (redirect) e->m_Vertex[0] = a, e->m_Vertex[1] = b;
        f->m_Edge[j] = e;
        e->m_FaceArray.push_back(f);
    }
}

// Destroys the sub-record's tables (not what they hold) and the sub-record, and drops its
// entry: what it held belongs to the surface again.
void DropRestoredSub(CSurfaceDataUndo* record, CSurfaceData* s, CSurfaceDataUndo_Sub* sub) {
    m_DataSurfaceUndoTool.Clear_SubData(sub);
    delete sub;
    g_hash_table_remove(record->m_SurfaceTable, s);
}

// Deletes every face of the surface that the test does not keep.
template <class Keep>
void DeleteFacesNotKept(CSurfaceData* s, Keep keep) {
    for (void* key : TableKeys(s->m_FaceTable)) {
        auto* f = static_cast<CTriangleData*>(key);
        if (!keep(f)) m_DataSurfaceTool.RemoveFace(f, s);
    }
}

// The restore of one surface for the codes ApplyUndoFunction handles itself.
void RestoreSurface(int code, CSurfaceData* s, CSurfaceDataUndo_Sub* sub) {
    switch (code) {
        case 11:
        case 40:
            for (void* f : TableKeys(sub->m_RemovedFaceTable))
                PutBack(static_cast<CTriangleData*>(f), s, false);
            s->HastableUpdataVector(nullptr);
            m_DataSurfaceTool.UpDataDrawArrayFunction(s);
            break;
        case 12:
            m_DataSurfaceTool.DeleteDisplayListFunction(s);
            for (void* f : TableKeys(sub->m_FaceTable))
                m_DataTriangleTool.Reversed_Element(static_cast<CTriangleData*>(f));
            m_DataSurfaceTool.DeleteDisplayArrayFunction(s);
            break;
        case 19:
        case 35:
            if (code == 19) m_DataSurfaceTool.DeleteDisplayListFunction(s);
            DeleteFacesNotKept(s, [sub](CTriangleData* f) {
                return sub->m_FaceTable && g_hash_table_contains(sub->m_FaceTable, f);
            });
            s->HastableUpdataVector(nullptr);
            m_DataSurfaceTool.UpDataDrawArrayFunction(s);
            break;
        case 27: {
            m_DataSurfaceTool.DeleteDisplayListFunction(s);
            // Faces still in the surface leave the table; the added ones go; what stays in the
            // table was taken out by the edit and comes back.
            DeleteFacesNotKept(s, [sub](CTriangleData* f) {
                return sub->m_FaceTable && g_hash_table_remove(sub->m_FaceTable, f);
            });
            for (void* f : TableKeys(sub->m_FaceTable))
                PutBack(static_cast<CTriangleData*>(f), s, false);
            s->HastableUpdataVector(nullptr);
            m_DataSurfaceTool.DeleteDisplayArrayFunction(s);
            break;
        }
        case 28:
            if (sub->m_PositionTable) {
                GHashTableIter it;
                gpointer key, value;
                g_hash_table_iter_init(&it, sub->m_PositionTable);
                while (g_hash_table_iter_next(&it, &key, &value)) {
                    auto* xyz = static_cast<double*>(value);
                    static_cast<CVertexData*>(key)->m_Position = Vec3f(xyz[0], xyz[1], xyz[2]);
                    delete[] xyz;
                }
                g_hash_table_remove_all(sub->m_PositionTable);
            }
            m_DataSurfaceTool.UpDataDrawArrayFunction(s);
            break;
        case 37:
            for (void* key : TableKeys(sub->m_FaceTable)) {
                auto* f = static_cast<CTriangleData*>(key);
                f->m_RegionFlag ^= CTriangleData::kHidden;
                f->m_Flag = 1;
            }
            m_DataSurfaceTool.DeleteDisplayArrayFunction(s);
            break;
        default:
            break;
    }
}

// Releases the entries of surfaces the restore was not given (nothing of them is restored)
// and destroys the record.
void DropTheRest(CSurfaceDataUndo* record) {
    for (void* key : TableKeys(record->m_SurfaceTable)) {
        auto* s = static_cast<CSurfaceData*>(key);
        record->ReleaseSub(s, SubOfSurface(record, s));
        g_hash_table_remove(record->m_SurfaceTable, s);
        if (record->m_OperationCode == 28) m_DataSurfaceTool.UpDataDrawArrayFunction(s);
        if (record->m_OperationCode == 37) m_DataSurfaceTool.DeleteDisplayArrayFunction(s);
    }
    delete record;
}

bool RestoredHere(int code) {
    switch (code) {
        case 11:
        case 12:
        case 19:
        case 27:
        case 28:
        case 35:
        case 37:
        case 40:
            return true;
        default:
            return false;
    }
}

}  // namespace

void CSurfaceUndoImplement::ApplyUndoFunction(SurfaceArray& surfaces, CSurfaceDataUndo* record) {
    if (!record) return;
    const int code = record->m_OperationCode;
    if (code == 16 || code == 18) return MergeApplyUndo(surfaces, record);
    if (code == 17 || code == 32 || code == 41 || code == 42)
        return ForApplyAllUndo(surfaces, record);
    if (!RestoredHere(code)) return;  // the record stays with the caller
    for (int i = 0; i < surfaces.GetSize(); ++i) {
        CSurfaceData* s = surfaces[i];
        CSurfaceDataUndo_Sub* sub = s ? SubOfSurface(record, s) : nullptr;
        if (!sub) continue;
        RestoreSurface(code, s, sub);
        DropRestoredSub(record, s, sub);
    }
    DropTheRest(record);
}

void CSurfaceUndoImplement::MergeApplyUndo(SurfaceArray& surfaces, CSurfaceDataUndo* record) {
    if (!record) return;
    std::vector<CEdgeData*> dead;
    std::unordered_set<CEdgeData*> deadSet;
    for (int i = 0; i < surfaces.GetSize(); ++i) {
        CSurfaceData* s = surfaces[i];
        CSurfaceDataUndo_Sub* sub = s ? SubOfSurface(record, s) : nullptr;
        if (!sub) continue;
        // 1. Copied faces: unlinked, their saved data and nodes back, relinked.
        if (sub->m_FaceTable) {
            GHashTableIter it;
            gpointer key, value;
            g_hash_table_iter_init(&it, sub->m_FaceTable);
            while (g_hash_table_iter_next(&it, &key, &value)) {
                auto* k = static_cast<CTriangleData*>(key);
                auto* copy = static_cast<CTriangleData*>(value);
                for (int j = 0; j < copy->GetNodeCount(); ++j) {
                    CEdgeData* e = k->m_Edge[j];
                    k->m_Edge[j] = nullptr;
                    if (!e) continue;
                    e->m_FaceArray.erase(
                        std::remove(e->m_FaceArray.begin(), e->m_FaceArray.end(), k),
                        e->m_FaceArray.end());
                    if (e->m_FaceArray.empty() && deadSet.insert(e).second) {
                        dead.push_back(e);
                        for (CVertexData* v : e->m_Vertex)
                            if (v)
                                v->m_EdgeArray.erase(
                                    std::remove(v->m_EdgeArray.begin(), v->m_EdgeArray.end(), e),
                                    v->m_EdgeArray.end());
                    }
                }
                m_DataTriangleTool.CopyTriangleOtherData(copy, k);
                delete copy;
                for (int j = 0; j < 4; ++j) k->m_Edge[j] = nullptr;
                const int n = k->GetNodeCount();
                for (int j = 0; j < n; ++j) {
                    CEdgeData* e = m_DataEdgeTool.AddEdge(k->m_Vertex[j], k->m_Vertex[(j + 1) % n]);
                    e->m_Vertex[0] = k->m_Vertex[j];
                    e->m_Vertex[1] = k->m_Vertex[(j + 1) % n];
                    k->m_Edge[j] = e;
                    e->m_FaceArray.push_back(k);
                }
                m_DataTriangleTool.CalCulate_Face_Normal(k);
            }
            g_hash_table_remove_all(sub->m_FaceTable);
        }
        // 2. Detached faces come back.
        for (void* f : TableKeys(sub->m_RemovedFaceTable))
            PutBack(static_cast<CTriangleData*>(f), s, true);
        // 3. The sub-record goes; vectors and display rebuilt.
        DropRestoredSub(record, s, sub);
        s->HastableUpdataVector(nullptr);
        m_DataSurfaceTool.UpDataDrawArrayFunction(s);
    }
    DropTheRest(record);
    for (CEdgeData* e : dead) delete e;
}

void CSurfaceUndoImplement::ForApplyAllUndo(SurfaceArray& surfaces, CSurfaceDataUndo* record) {
    if (!record) return;
    for (int i = 0; i < surfaces.GetSize(); ++i) delete surfaces[i];
    const int count = record->m_SavedSurfaces.GetSize();
    surfaces.SetSize(count);
    for (int i = 0; i < count; ++i) {
        CSurfaceData* copy = record->m_SavedSurfaces[i];
        if (copy) {
            copy->HastableUpdataVector(nullptr);
            for (CTriangleData* f : copy->m_FaceArray) f->m_Flag = 0;
            for (CVertexData* v : copy->m_VertexArray) v->m_Flag = 0;
            copy = m_DataSurfaceTool.BuildRelationship(false, copy, true);
            m_DataSurfaceTool.UpDataDrawArrayFunction(copy);
        }
        surfaces[i] = copy;
    }
    record->m_SavedSurfaces.RemoveAll();  // the copies are the caller's now
    delete record;
}

void CSurfaceUndoImplement::ForDeleteSurfaceAdjustUndoData(CSurfaceDataUndo* record,
                                                           CArray<int, int&>& deleted,
                                                           GHashTable* shapeMap, int mode) {
    if (!record) return;
    const int code = record->m_OperationCode;
    if (code != 17 && code != 41 && code != 42) return;
    CArray<CSurfaceData*, CSurfaceData*>& saved = record->m_SavedSurfaces;
    for (int k = deleted.GetSize() - 1; k >= 0; --k) {
        const int index = deleted[k];
        if (index < 0 || index >= saved.GetSize()) continue;
        delete saved[index];
        saved.RemoveAt(index);
    }
    for (int i = 0; i < saved.GetSize(); ++i) {
        CSurfaceData* copy = saved[i];
        if (!copy) continue;
        gpointer value = nullptr;
        if (shapeMap && g_hash_table_lookup_extended(
                            shapeMap, GINT_TO_POINTER(copy->m_ShapeIndex + 1), nullptr, &value)) {
            copy->m_ShapeIndex = GPOINTER_TO_INT(value) - 1;
        } else if (mode == 1) {
            copy->m_ShapeIndex = -1;
            if (copy->m_State == CSurfaceData::kCadMeshed) copy->m_State = CSurfaceData::kPlainMesh;
        }
    }
}
