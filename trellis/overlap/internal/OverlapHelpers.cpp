#include "overlap/internal/OverlapHelpers.h"

#include <algorithm>

#include "trellis/ToolObjects.h"

namespace overlap_internal {

namespace {

// Host text that opens the progress titles of the overlap repair passes.
constexpr unsigned kRepairTitleText = 543;

}  // namespace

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

CString PassTitle(CView* view, const char* withoutView) {
    if (view == nullptr) return CString::FromUtf8(withoutView);
    CString title;
    title.LoadString(kRepairTitleText);
    return title + CString::FromUtf8(".....");
}

PerSurfaceUndo::PerSurfaceUndo(CUndo_CSurfaceData* target, int surfaces) : m_Target(target) {
    m_Records.resize(size_t(std::max(surfaces, 0)));
    if (target != nullptr)
        for (auto& record : m_Records) record = std::make_unique<CUndo_CSurfaceData>();
}

void PerSurfaceUndo::Append() {
    if (m_Target == nullptr) return;
    for (auto& record : m_Records) m_Target->AppendSteps(*record);
}

void RebuildSurfaces(CArray<CSurfaceData*>& surfaces, bool relations) {
    const int n = surfaces.GetSize();
#pragma omp parallel for schedule(static)
    for (int s = 0; s < n; ++s) {
        CSurfaceData* surface = surfaces[s];
        if (!TakesPart(surface)) continue;
        surface->HastableUpdataVector();
        if (relations) m_DataSurfaceTool.BuildRelationship(true, surface, false);
    }
}

}  // namespace overlap_internal
