/*
 * Gives the overlap repair passes a repeatable order where hash tables, a kd-tree or parallel
 * loops would not. Table entries are sorted by a rank taken from surface and edge order, and
 * equally near tree points resolve to the lowest index. Parallel branches write undo steps into
 * separate records, which Append joins to the caller's record in index order, so it must run after
 * all branches have finished.
 */
#include "overlap/internal/OverlapHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <unordered_map>

#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/ToolObjects.h"

namespace overlap_internal {

namespace {

// Host text that opens the progress titles of the overlap repair passes.
constexpr unsigned kRepairTitleText = 543;

// Rank of every edge of the surfaces: surface index, then the place in the surface's edge
// order (faces, then slots).
std::unordered_map<const CEdgeData*, size_t> EdgeRanks(CArray<CSurfaceData*>& surfaces) {
    std::unordered_map<const CEdgeData*, size_t> rank;
    for (int s = 0; s < surfaces.GetSize(); ++s) {
        if (surfaces[s] == nullptr) continue;
        std::vector<CEdgeData*> edges;
        m_DataSurfaceTool.Surface_Edge_Array(surfaces[s], edges);
        // With 3 edges in the first surface and 2 in the second, ranks are 0 to 2 and 3 to 4. An
        // edge met again keeps its first rank.
        for (CEdgeData* e : edges) rank.emplace(e, rank.size());
    }
    return rank;
}

}  // namespace

std::vector<EdgeOfSurface> EdgesInOrder(GHashTable* table, CArray<CSurfaceData*>& surfaces) {
    std::vector<EdgeOfSurface> list;
    if (table == nullptr) return list;
    GHashTableIter it;
    gpointer key = nullptr, value = nullptr;
    g_hash_table_iter_init(&it, table);
    while (g_hash_table_iter_next(&it, &key, &value))
        list.emplace_back(static_cast<CEdgeData*>(key), static_cast<CSurfaceData*>(value));
    const auto rank = EdgeRanks(surfaces);
    auto key3 = [](const CEdgeData* e) {
        const Vec3f& p = e->m_Vertex[0]->m_Position;
        const Vec3f& q = e->m_Vertex[1]->m_Position;
        return std::make_tuple(p.x, p.y, p.z, q.x, q.y, q.z);
    };
    std::sort(list.begin(), list.end(), [&](const EdgeOfSurface& u, const EdgeOfSurface& v) {
        const auto ru = rank.find(u.first), rv = rank.find(v.first);
        // Unranked edges share SIZE_MAX, so they sort last and fall through to the position
        // comparison.
        const size_t a = ru == rank.end() ? SIZE_MAX : ru->second;
        const size_t b = rv == rank.end() ? SIZE_MAX : rv->second;
        if (a != b) return a < b;
        return key3(u.first) < key3(v.first);
    });
    return list;
}

bool NearestByIndex(ANNKdTree_Vexel_Base& tree, const Vec3f& q, int& index, double& d2) {
    if (!tree.SearchANNNearPoint_FindKNearstPoint(q, index, d2)) return false;
    std::vector<int> ties;
    std::vector<double> distances;
    // The search radius is a length, hence the root of the squared distance. If this search fails,
    // the first index stands.
    if (tree.SearchANNNearPoint_basedOnDistance(q, ties, distances, std::sqrt(d2), 4))
        for (size_t k = 0; k < ties.size(); ++k)
            if (distances[k] <= d2 && ties[k] < index) index = ties[k];
    return true;
}

CString PassTitle(CView* view, const char* withoutView) {
    if (view == nullptr) return CString::FromUtf8(withoutView);
    CString title;
    title.LoadString(kRepairTitleText);
    return title + CString::FromUtf8(".....");
}

PerSurfaceUndo::PerSurfaceUndo(CUndo_CSurfaceData* target, int surfaces) : m_Target(target) {
    // The slots exist even without a target, so For stays in range and returns null.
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
    // Each iteration changes only its own surface, so the array must not hold one surface twice.
    for (int s = 0; s < n; ++s) {
        CSurfaceData* surface = surfaces[s];
        if (!TakesPart(surface)) continue;
        surface->HastableUpdataVector();
        if (relations) m_DataSurfaceTool.BuildRelationship(true, surface, false);
    }
}

}  // namespace overlap_internal
