// Small helpers shared by the overlap repair passes: which surfaces take part, record lookups
// through attach words, a deterministic order for face tables, the passes' progress titles,
// per-surface undo records and borrowed-face surfaces.
#pragma once

#include <glib.h>

#include <memory>
#include <utility>
#include <vector>

#include "corvane/DataModel.h"
#include "mfc/Array.h"
#include "mfc/String.h"
#include "trellis/OverlapErrorFunction.h"
#include "trellis/SurfaceListing.h"

class ANNKdTree_Vexel_Base;

namespace overlap_internal {

/// A surface that takes part in the relations: present and not a CAD object waiting for
/// meshing.
inline bool TakesPart(const CSurfaceData* surface) {
    return surface != nullptr && surface->m_State != CSurfaceData::kCadNotMeshed;
}

/// A face in error: the overlap-region bit, or kCrossingBit in an attach word holding a status
/// value (the refresh leaves 0 or kCrossingBit; -1 is the initial value and a relation's "no
/// record", never a crossing mark).
inline bool IsErrorFace(const CTriangleData* f) {
    return (f->m_RegionFlag & CTriangleData::kOverlapRegion) != 0 ||
           (f->m_AttachData >= 0 && (f->m_AttachData & COverlapErrorFunction::kCrossingBit) != 0);
}

/// The member of the record that belongs to surface s; null when none.
template <class T>
T* MemberOf(const COverlapMapData<T>& record, int s) {
    for (size_t k = 0; k < record.m_Items.size(); ++k)
        if (record.m_SurfaceIndex[k] == s) return record.m_Items[k];
    return nullptr;
}

/// The vertex record a flagged node's attach word names; null for none.
template <class Records>
auto RecordOf(const CVertexData* v, Records& records) -> decltype(&records[0]) {
    if (v == nullptr || v->m_OverlapFlag == 0 || v->m_AttachData < 1 ||
        v->m_AttachData > int64_t(records.size()))
        return nullptr;
    return &records[size_t(v->m_AttachData - 1)];
}

/// The edge record an edge's attach word names; null for none.
template <class Records>
auto RecordOf(const CEdgeData* e, Records& records) -> decltype(&records[0]) {
    if (e == nullptr || e->m_AttachData < 1 || e->m_AttachData > int64_t(records.size()))
        return nullptr;
    return &records[size_t(e->m_AttachData - 1)];
}

/// The faces of a face table in creation order (trellis/SurfaceListing.h).
using ::FacesInCreationOrder;

/// The title of a pass's progress bar: host text 543 followed by "....." with a view, else
/// the pass's own text.
CString PassTitle(CView* view, const char* withoutView);

/// One undo record per surface while a pass changes surfaces in parallel; Append moves their
/// steps to the caller's record in surface order. Without a caller's record, none is made.
class PerSurfaceUndo {
public:
    PerSurfaceUndo(CUndo_CSurfaceData* target, int surfaces);
    CUndo_CSurfaceData* For(int surface) { return m_Records[size_t(surface)].get(); }
    void Append();

private:
    CUndo_CSurfaceData* m_Target;
    std::vector<std::unique_ptr<CUndo_CSurfaceData>> m_Records;
};

/// A surface object whose face vector borrows faces for box and tree queries; the faces are
/// handed back, never freed.
class BorrowedSurface {
public:
    explicit BorrowedSurface(const std::vector<CTriangleData*>& faces) {
        m_Surface.m_FaceArray = faces;
    }
    ~BorrowedSurface() {
        m_Surface.m_FaceArray.clear();
        m_Surface.m_VertexArray.clear();
    }
    BorrowedSurface(const BorrowedSurface&) = delete;
    BorrowedSurface& operator=(const BorrowedSurface&) = delete;
    CSurfaceData* get() { return &m_Surface; }

private:
    CSurfaceData m_Surface;
};

/// Rebuilds the face and node vectors of every taking-part surface from its face set, and,
/// with `relations`, its relations (rebuilt from scratch), one surface per thread.
void RebuildSurfaces(CArray<CSurfaceData*>& surfaces, bool relations);

/// An entry of an edge table: the edge and the surface that holds it.
using EdgeOfSurface = std::pair<CEdgeData*, CSurfaceData*>;

/// The entries of an edge table (edge -> surface) in surface and edge order (each surface's
/// faces, then slots); edges of no surface of the array last, by their end nodes' positions.
std::vector<EdgeOfSurface> EdgesInOrder(GHashTable* table, CArray<CSurfaceData*>& surfaces);

/// The nearest point of the kd-tree to q and its squared distance, the lowest index among
/// equally near ones (so that ties do not depend on the tree's inner order). False without a
/// tree.
bool NearestByIndex(ANNKdTree_Vexel_Base& tree, const Vec3f& q, int& index, double& d2);

/// True when the table holds the key (false for a null table).
inline bool Holds(GHashTable* table, const void* key) {
    return table != nullptr && g_hash_table_contains(table, key);
}

}  // namespace overlap_internal
