// Operation-level undo: saving what an edit will touch, by operation code.
#include "surface/internal/UndoSubRecords.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/ToolObjects.h"

using trellis_internal::NewPointerTable;
using trellis_internal::SubOf;

namespace {

using SurfaceArray = CArray<CSurfaceData*, CSurfaceData*>;

// Faces of the face vector that pass the test.
template <class Test>
std::vector<CTriangleData*> FacesWhere(const CSurfaceData* s, Test test) {
    std::vector<CTriangleData*> faces;
    for (CTriangleData* f : s->m_FaceArray)
        if (test(f)) faces.push_back(f);
    return faces;
}

void AddAll(GHashTable* table, const std::vector<CTriangleData*>& faces) {
    for (CTriangleData* f : faces) g_hash_table_insert(table, f, f);
}

// Codes 11, 37 and 40: for each displayed surface with chosen faces, a sub holding them; the
// record is made with the first such surface.
template <class Test>
CSurfaceDataUndo* SaveChosenFaces(SurfaceArray& surfaces, int code, bool removed, Test test) {
    CSurfaceDataUndo* record = nullptr;
    for (int i = 0; i < surfaces.GetSize(); ++i) {
        CSurfaceData* s = surfaces[i];
        if (!s || !m_DataSurfaceTool.IsThisSurfaceDisplay(s)) continue;
        const std::vector<CTriangleData*> faces = FacesWhere(s, test);
        if (faces.empty()) continue;
        if (!record) record = new CSurfaceDataUndo(static_cast<uint8_t>(code));
        CSurfaceDataUndo_Sub* sub = SubOf(record, s);
        if (removed) {
            sub->m_VertexTable = NewPointerTable();
            sub->m_RemovedFaceTable = NewPointerTable();
            AddAll(sub->m_RemovedFaceTable, faces);
        } else {
            sub->m_FaceTable = NewPointerTable();
            AddAll(sub->m_FaceTable, faces);
        }
    }
    return record;
}

// Codes 19, 27 and 35: a sub with every face of each chosen surface.
template <class Choose>
CSurfaceDataUndo* SaveWholeFaceSets(SurfaceArray& surfaces, int code, bool always, Choose choose) {
    CSurfaceDataUndo* record = always ? new CSurfaceDataUndo(static_cast<uint8_t>(code)) : nullptr;
    for (int i = 0; i < surfaces.GetSize(); ++i) {
        CSurfaceData* s = surfaces[i];
        if (!s || !choose(s)) continue;
        if (!record) record = new CSurfaceDataUndo(static_cast<uint8_t>(code));
        CSurfaceDataUndo_Sub* sub = SubOf(record, s);
        sub->m_FaceTable = NewPointerTable();
        AddAll(sub->m_FaceTable, s->m_FaceArray);
    }
    return record;
}

bool HasEdgeNotOfTwoFaces(const CSurfaceData* s) {
    for (const CTriangleData* f : s->m_FaceArray)
        for (int i = 0; i < f->GetNodeCount(); ++i)
            if (f->m_Edge[i] && f->m_Edge[i]->m_FaceArray.size() != 2) return true;
    return false;
}

void Detach(CTriangleData* f, CSurfaceData* s, GHashTable* removed) {
    g_hash_table_insert(removed, f, f);
    CVertexData* first = nullptr;
    CVertexData* second = nullptr;
    // Nodes left without edges stay alive: the detached faces still use them.
    m_DataSurfaceTool.RemoveFace(f, s, first, second);
}

// The detaching step of codes 16 and 18 on one surface whose flagged nodes are in the sub's
// node table.
void DetachAroundFlaggedNodes(CSurfaceData* s, CSurfaceDataUndo_Sub* sub) {
    GHashTable* flagged = sub->m_VertexTable;
    const std::vector<CTriangleData*> faces = s->m_FaceArray;
    for (CTriangleData* f : faces) {
        if (g_hash_table_contains(sub->m_RemovedFaceTable, f)) continue;
        int count = 0;
        CVertexData* last = nullptr;
        for (int i = 0; i < f->GetNodeCount(); ++i)
            if (g_hash_table_contains(flagged, f->m_Vertex[i])) ++count, last = f->m_Vertex[i];
        if (count == 2 || count == 3) {
            Detach(f, s, sub->m_RemovedFaceTable);
        } else if (count == 1) {
            CEdgeData* e = m_DataTriangleTool.Find_Vertex_Opposite_Edge(last, f);
            CTriangleData* partner = nullptr;
            if (e)
                for (CTriangleData* g : e->m_FaceArray) {
                    if (g == f) continue;
                    for (int i = 0; i < g->GetNodeCount() && !partner; ++i)
                        if (g_hash_table_contains(flagged, g->m_Vertex[i])) partner = g;
                    if (partner) break;
                }
            if (partner) {
                Detach(f, s, sub->m_RemovedFaceTable);
                Detach(partner, s, sub->m_RemovedFaceTable);
            } else {
                auto* copy = new CTriangleData;
                m_DataTriangleTool.CopyTriangleOtherData(f, copy);
                g_hash_table_insert(sub->m_FaceTable, f, copy);
            }
        }
    }
    s->HastableUpdataVector(nullptr);
}

// Codes 16 and 18.
CSurfaceDataUndo* SaveAndDetach(SurfaceArray& surfaces, int code) {
    auto* record = new CSurfaceDataUndo(static_cast<uint8_t>(code));
    for (int i = 0; i < surfaces.GetSize(); ++i) {
        CSurfaceData* s = surfaces[i];
        if (!s || s->m_State == CSurfaceData::kCadNotMeshed) continue;
        std::vector<CVertexData*> nodes;
        for (CVertexData* v : s->m_VertexArray)
            if (code == 16 ? v->m_Flag != 0 : v->m_AttachData != 0) nodes.push_back(v);
        if (nodes.empty()) continue;
        CSurfaceDataUndo_Sub* sub = SubOf(record, s);
        sub->m_VertexTable = NewPointerTable();
        sub->m_RemovedFaceTable = NewPointerTable();
        sub->m_SpareTable = NewPointerTable();
        sub->m_FaceTable = NewPointerTable();
        for (CVertexData* v : nodes) g_hash_table_insert(sub->m_VertexTable, v, v);
        DetachAroundFlaggedNodes(s, sub);
    }
    return record;
}

}  // namespace

CSurfaceDataUndo* CSurfaceUndoImplement::SaveUndoAndExecuteFunction(SurfaceArray& surfaces,
                                                                    int code) {
    switch (code) {
        case 11:
            return SaveChosenFaces(surfaces, code, true,
                                   [](CTriangleData* f) { return f->m_Flag != 0; });
        case 12:
        case 28:
            return new CSurfaceDataUndo(static_cast<uint8_t>(code));
        case 16:
        case 18:
            return SaveAndDetach(surfaces, code);
        case 17:
        case 32:
        case 41:
        case 42:
            return ForSaveAllUndo(surfaces, code);
        case 19:
        case 27:
            return SaveWholeFaceSets(surfaces, code, true, [](CSurfaceData*) { return true; });
        case 35:
            return SaveWholeFaceSets(surfaces, code, false, [](CSurfaceData* s) {
                return s->m_State != CSurfaceData::kCadNotMeshed && HasEdgeNotOfTwoFaces(s);
            });
        case 37:
            return SaveChosenFaces(surfaces, code, false,
                                   [](CTriangleData* f) { return f->m_Flag != 0; });
        case 40:
            return SaveChosenFaces(surfaces, code, true,
                                   [](CTriangleData* f) { return (f->m_AttachData & 7) != 0; });
        default:
            return nullptr;
    }
}

CSurfaceDataUndo* CSurfaceUndoImplement::SaveUndoAndExecuteFunction(CSurfaceData* surface,
                                                                    int code) {
    SurfaceArray one;
    one.Add(surface);
    return SaveUndoAndExecuteFunction(one, code);
}

CSurfaceDataUndo* CSurfaceUndoImplement::SaveUndoAndExecuteFunction(
    SurfaceArray& surfaces, CArray<CSolidDataNew*, CSolidDataNew*>& solids, int code) {
    if (code != 22) return nullptr;
    CSurfaceDataUndo* record = ForSaveAllUndo(surfaces, code);
    CSolidDataNewImplement solidTool;
    record->m_SavedSolids.SetSize(solids.GetSize());
    for (int i = 0; i < solids.GetSize(); ++i)
        record->m_SavedSolids[i] =
            solids[i] ? solidTool.CopyWithoutRelationship(solids[i]) : nullptr;
    return record;
}

CSurfaceDataUndo* CSurfaceUndoImplement::ForSaveAllUndo(SurfaceArray& surfaces, int code) {
    auto* record = new CSurfaceDataUndo(static_cast<uint8_t>(code));
    record->m_SavedSurfaces.SetSize(surfaces.GetSize());
    for (int i = 0; i < surfaces.GetSize(); ++i)
        record->m_SavedSurfaces[i] = m_DataSurfaceTool.Copy_Without_Relationship(surfaces[i]);
    return record;
}

void CSurfaceUndoImplement::Clear_SubData(CSurfaceDataUndo_Sub* sub) {
    if (!sub) return;
    for (GHashTable* table : {sub->m_VertexTable, sub->m_RemovedFaceTable, sub->m_SpareTable,
                              sub->m_FaceTable, sub->m_PositionTable})
        if (table) g_hash_table_destroy(table);
    *sub = CSurfaceDataUndo_Sub();
}
