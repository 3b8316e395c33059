// New overlap regions from a partner region: of two regions on either side of one overlap,
// the better one stays and every node of it gets a partner on the other surface, from which
// the other surface's copy is then made.
#include <algorithm>

#include "overlap/internal/OverlapHelpers.h"
#include "trellis/OverlapErrorFunction.h"
#include "trellis/ToolObjects.h"

namespace {

using overlap_internal::FacesInCreationOrder;
using overlap_internal::MemberOf;
using overlap_internal::RecordOf;

// Which region stays and which surface receives its copy.
struct Choice {
    int kept, target;
    GHashTable* keptRegion;
    GHashTable* otherRegion;
};

Choice Choose(int a, int b, GHashTable* regionA, GHashTable* regionB, bool byQuality) {
    const bool keepB = byQuality && COverlapErrorFunction::MeanRegionAspectRatio(regionA) >
                                        COverlapErrorFunction::MeanRegionAspectRatio(regionB);
    if (keepB) return {b, a, regionB, regionA};
    return {a, b, regionA, regionB};
}

// A new overlap-region node at the node's place, not yet in any surface.
CVertexData* PartnerNode(const CVertexData* n) {
    auto* m = new CVertexData(n->m_Position);
    m->m_Flag = 0;
    m->m_OverlapFlag = 1;
    return m;
}

// The node's partner on the target surface, made (with a vertex record when the node has
// none) when missing.
CVertexData* EnsurePartner(CVertexData* n, int kept, int target,
                           COverlapErrorFunction::VertexRecords& vertices) {
    if (RecordOf(n, vertices) == nullptr) {
        CVertexData* m = PartnerNode(n);
        n->m_OverlapFlag = 1;
        COverlapMapData<CVertexData> record;
        record.Add(n, kept);
        record.Add(m, target);
        vertices.push_back(std::move(record));
        n->m_AttachData = m->m_AttachData = int64_t(vertices.size());
        return m;
    }
    COverlapMapData<CVertexData>* record = RecordOf(n, vertices);
    if (!record->m_SurfaceMask.Test(target)) {
        CVertexData* m = PartnerNode(n);
        m->m_AttachData = n->m_AttachData;
        record->Add(m, target);
    }
    return MemberOf(*record, target);
}

// The four partner entries of each kept face, appended to the target's list.
template <class Partner>
void ListPartners(const Choice& c, COverlapErrorFunction::NewFaceNodeLists& newFaces,
                  Partner partner) {
    const size_t needed = size_t(std::max(c.kept, c.target)) + 1;
    if (newFaces.size() < needed) newFaces.resize(needed);
    std::vector<CVertexData*>& list = newFaces[size_t(c.target)];
    for (CTriangleData* f : FacesInCreationOrder(c.keptRegion)) {
        CVertexData* entries[4] = {nullptr, nullptr, nullptr, nullptr};
        for (int i = 0; i < f->GetNodeCount(); ++i) entries[i] = partner(f->m_Vertex[i]);
        list.insert(list.end(), entries, entries + 4);
    }
}

// Every face of the region is to be replaced.
void MarkReplaced(GHashTable* region, GHashTable* output) {
    for (CTriangleData* f : FacesInCreationOrder(region)) {
        if (output != nullptr) g_hash_table_insert(output, f, f);
        f->m_RegionFlag = COverlapErrorFunction::kReplacedFace;
        f->m_Flag = 0;
    }
}

}  // namespace

void COverlapErrorFunction::CreateNewOverlapRegionWithSameBoundary(
    int a, int b, GHashTable* regionA, GHashTable* regionB, VertexRecords& vertices,
    NewFaceNodeLists& newFaces, GHashTable* output, bool byQuality) {
    if (a < 0 || b < 0 || regionA == nullptr || regionB == nullptr) return;
    const Choice c = Choose(a, b, regionA, regionB, byQuality);
    // 1. Partners for every node of the kept region.
    ListPartners(c, newFaces,
                 [&](CVertexData* n) { return EnsurePartner(n, c.kept, c.target, vertices); });
    // 2-3. The other region goes; both are used.
    MarkReplaced(c.otherRegion, output);
    for (CTriangleData* f : FacesInCreationOrder(c.keptRegion)) {
        if (output != nullptr) g_hash_table_insert(output, f, f);
        f->m_Flag = 0;
    }
}

void COverlapErrorFunction::CreateNewOverlapRegionWithSameVertexSize(int a, int b,
                                                                     GHashTable* regionA,
                                                                     GHashTable* regionB,
                                                                     VertexRecords& vertices,
                                                                     NewFaceNodeLists& newFaces) {
    if (a < 0 || b < 0 || regionA == nullptr || regionB == nullptr) return;
    const Choice c = Choose(a, b, regionA, regionB, true);
    ListPartners(c, newFaces, [&](CVertexData* n) -> CVertexData* {
        const COverlapMapData<CVertexData>* record = RecordOf(n, vertices);
        return record == nullptr ? nullptr : MemberOf(*record, c.target);
    });
    MarkReplaced(c.otherRegion, nullptr);
}

double COverlapErrorFunction::MeanRegionAspectRatio(GHashTable* region) {
    const std::vector<CTriangleData*> faces = FacesInCreationOrder(region);
    if (faces.empty()) return 0.0;
    double sum = 0.0;
    for (CTriangleData* f : faces) sum += m_DataTriangleTool.AspectRatio(f);
    return sum / double(faces.size());
}
