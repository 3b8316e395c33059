// Max-angle insertion: the long edge of a flat obtuse face split at the foot of the obtuse
// corner, on every surface that shares the edge.
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

#include "overlap/internal/MaxAngle.h"
#include "overlap/internal/PointInsertion.h"
#include "overlap/internal/TriangleQuality.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/ToolObjects.h"

namespace {

// One point to insert: where, into which face, and (parallel form) which edge to split.
struct Entry {
    Vec3f point;
    CTriangleData* face = nullptr;
    CEdgeData* edge = nullptr;
};

// Step 5: the entries of one classified face, per surface index.
void Distribute(const std::map<CSurfaceData*, int>& index,
                const COverlapErrorFunction::EdgeRecords& edges, CTriangleData* face,
                CSurfaceData* owner, CEdgeData* opposite, const Vec3f& foot,
                std::vector<std::vector<Entry>>& lists) {
    // Edge attach words hold record numbers from 1.
    const int64_t record = opposite->m_AttachData - 1;
    if (record < 0 || record >= int64_t(edges.size())) {
        const auto at = index.find(owner);
        if (at != index.end()) lists[size_t(at->second)].push_back({foot, face, opposite});
        return;
    }
    const auto& members = edges[size_t(record)];
    for (size_t j = 0; j < members.m_Items.size(); ++j) {
        CEdgeData* member = members.m_Items[j];
        if (member == nullptr || member->m_FaceArray.empty()) continue;
        lists[size_t(members.m_SurfaceIndex[j])].push_back({foot, member->m_FaceArray[0], member});
    }
}

// Step 6 on one surface: each entry whose face is still whole goes in.
void InsertEntries(CSurfaceData* surface, const std::vector<Entry>& entries, bool parallel,
                   CUndo_CSurfaceData* undo) {
    if (entries.empty()) return;
    GHashTable* split = g_hash_table_new(nullptr, nullptr);
    GHashTable* live = g_hash_table_new(nullptr, nullptr);
    for (const Entry& e : entries) {
        // A split face is gone from the mesh (the record keeps it): nothing to split there.
        if (g_hash_table_contains(split, e.face)) continue;
        if (!parallel) {
            overlap_internal::InsertPointIntoFace(e.face, e.point, surface, nullptr, split, live,
                                                  undo);
            continue;
        }
        CVertexData* node = new CVertexData(e.point);
        overlap_internal::SplitEdgeAtNode(e.face, node, e.edge, surface, nullptr, split, live,
                                          undo);
    }
    g_hash_table_destroy(split);
    g_hash_table_destroy(live);
    surface->HastableUpdataVector(nullptr);
}

// The pass: classification, insertion, vectors and relations rebuilt on every surface.
void MaxAnglePass(CArray<CSurfaceData*>& surfaces, double limit, CView* view, bool parallel,
                  CUndo_CSurfaceData* undo) {
    g_pOverlapView = view;
    COverlapErrorFunction::VertexRecords vertices;
    COverlapErrorFunction::EdgeRecords edges;
    std::vector<CTriangleData*> faces;
    std::vector<CSurfaceData*> faceSurfaces;
    std::vector<int32_t> pairs;
    overlap_internal::ClassifyByAspectRatio(surfaces, limit, vertices, edges, faces, faceSurfaces,
                                            pairs);
    overlap_internal::InsertAtMaxAngles(surfaces, edges, faces, pairs, parallel, undo);
    const int n = surfaces.GetSize();
#pragma omp parallel for schedule(static)
    for (int s = 0; s < n; ++s) {
        CSurfaceData* surface = surfaces[s];
        if (surface == nullptr || surface->m_State == CSurfaceData::kCadNotMeshed) continue;
        surface->HastableUpdataVector(nullptr);
        CSurfaceImplement().BuildRelationship(true, surface, false);
    }
}

}  // namespace

namespace overlap_internal {

void InsertAtMaxAngles(CArray<CSurfaceData*>& surfaces,
                       const COverlapErrorFunction::EdgeRecords& edges,
                       const std::vector<CTriangleData*>& faces, const std::vector<int32_t>& pairs,
                       bool parallel, CUndo_CSurfaceData* undo) {
    const int32_t ownType = parallel ? kParallelMaxAngleType : kMaxAngleType;
    // 4. Surface indices and the per-surface lists.
    std::map<CSurfaceData*, int> index;
    for (int s = 0; s < surfaces.GetSize(); ++s)
        if (surfaces[s] != nullptr) index.emplace(surfaces[s], s);
    std::vector<std::vector<Entry>> lists(size_t(surfaces.GetSize()));
    // 3./5. The opposite edge and the corner's foot on it, for faces of the pass's type.
    for (size_t k = 0; k < faces.size() && 2 * k + 1 < pairs.size(); ++k) {
        if (pairs[2 * k] != ownType) continue;
        CTriangleData* face = faces[k];
        const int32_t corner = pairs[2 * k + 1];
        if (face == nullptr || corner < 0 || corner > 2) continue;
        CVertexData* node = face->m_Vertex[corner];
        CEdgeData* opposite = m_DataTriangleTool.Find_Vertex_Opposite_Edge(node, face);
        if (opposite == nullptr) continue;
        Vec3f foot;
        find_clost_point_to_segment_gts(opposite->m_Vertex[0]->m_Position,
                                        opposite->m_Vertex[1]->m_Position, node->m_Position, foot);
        CSurfaceData* owner = nullptr;
        for (const auto& [surface, s] : index)
            if (surface->m_FaceTable != nullptr &&
                g_hash_table_contains(surface->m_FaceTable, face))
                owner = surface;
        Distribute(index, edges, face, owner, opposite, foot, lists);
    }
    // 6. Per surface, each with its own record; the steps join the caller's in surface order.
    // Without a caller's record the split faces are still kept until the end, so that a face
    // is never looked up after it was freed.
    const int n = surfaces.GetSize();
    std::vector<std::unique_ptr<CUndo_CSurfaceData>> records(static_cast<size_t>(n));
    for (auto& r : records) r = std::make_unique<CUndo_CSurfaceData>();
#pragma omp parallel for schedule(static)
    for (int s = 0; s < n; ++s)
        if (surfaces[s] != nullptr)
            InsertEntries(surfaces[s], lists[size_t(s)], parallel, records[size_t(s)].get());
    if (undo != nullptr)
        for (auto& r : records) undo->AppendSteps(*r);
}

}  // namespace overlap_internal

void COverlapErrorFunction::OverlapFunction_ModifyTriangleQuality_InsertMaxAngle(
    CArray<CSurfaceData*>& surfaces, double limit, CView* view, bool, CUndo_CSurfaceData* undo) {
    MaxAnglePass(surfaces, limit, view, false, undo);
}

void COverlapErrorFunction::OverlapFunction_ModifyTriangleQuality_InsertParallelMaxAngle(
    CArray<CSurfaceData*>& surfaces, double limit, CView* view, bool, CUndo_CSurfaceData* undo) {
    MaxAnglePass(surfaces, limit, view, true, undo);
}
