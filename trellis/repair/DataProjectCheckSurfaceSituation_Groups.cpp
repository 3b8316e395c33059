/*
 * Splits a surface into groups of faces connected through neighbours, and separately measures the
 * aspect ratio of its faces. Both grouping entry points share one breadth-first walk and differ
 * only in where the group number is stored: inside an existing SituationInfo or directly in the
 * attach word.
 */
#include <unordered_set>

#include "trellis/DataProjectCheckSurfaceSituation.h"
#include "trellis/ToolObjects.h"

namespace {

// Breadth-first groups over shared edges; `write` stores the group number in a face.
template <class Write>
int GroupFaces(CSurfaceData* surface, int& group, CArray<int, int>& counts,
               CArray<BYTE, BYTE>& closed, Write write) {
    // The arrays restart on each call but group runs on: entering with 5 and finding two groups
    // numbers them 5 and 6, leaves 7 and returns 2, with entry 0 describing group 5.
    counts.RemoveAll();
    closed.RemoveAll();
    if (!surface) return 0;
    std::unordered_set<CTriangleData*> seen;
    int groups = 0;
    for (CTriangleData* seed : surface->m_FaceArray) {
        if (!seed || !seen.insert(seed).second) continue;
        write(seed, group);
        std::vector<CTriangleData*> layer{seed};
        int count = 1;
        bool isClosed = true;
        while (!layer.empty()) {
            std::vector<CTriangleData*> next;
            for (CTriangleData* f : layer) {
                // One missing edge, or one not shared by exactly two faces, makes the whole group
                // open.
                for (int i = 0; i < f->GetNodeCount(); ++i)
                    if (!f->m_Edge[i] || f->m_Edge[i]->m_FaceArray.size() != 2) isClosed = false;
                GSList* around = m_DataTriangleTool.FindFaceNeighborFace(f);
                for (GSList* l = around; l; l = l->next) {
                    auto* g = static_cast<CTriangleData*>(l->data);
                    // Marked when found, not when expanded, so a face reached from two neighbours
                    // is counted once.
                    if (!seen.insert(g).second) continue;
                    write(g, group);
                    next.push_back(g);
                    ++count;
                }
                g_slist_free(around);
            }
            layer.swap(next);
        }
        ++group;
        counts.Add(count);
        closed.Add(isClosed ? 1 : 0);
        ++groups;
    }
    return groups;
}

}  // namespace

int CDataProjectCheckSurfaceSituation::CheckGroupSurface(CSurfaceData* surface, int& group,
                                                         CArray<int, int>& counts,
                                                         CArray<BYTE, BYTE>& closed) {
    return GroupFaces(surface, group, counts, closed, [](CTriangleData* f, int number) {
        // The attach word must already point to a SituationInfo on each face reached; it is
        // followed without a test.
        reinterpret_cast<SituationInfo*>(f->m_AttachData)->word[3] = number;
    });
}

int CDataProjectCheckSurfaceSituation::CheckGroupSurface_WithoutSituation_INFO(
    CSurfaceData* surface, int& group, CArray<int, int>& counts, CArray<BYTE, BYTE>& closed) {
    // Replaces the whole attach word, so flags or a pointer held there are lost.
    return GroupFaces(surface, group, counts, closed,
                      [](CTriangleData* f, int number) { f->m_AttachData = number; });
}

// The caller owns the returned table; destroying it frees the ratios but not the faces, which are
// borrowed keys.
GHashTable* CDataProjectCheckSurfaceSituation::CheckSurfaceQuality(CSurfaceData* surface) {
    if (!surface) return nullptr;
    GHashTable* table = g_hash_table_new_full(g_direct_hash, g_direct_equal, nullptr, g_free);
    for (CTriangleData* f : surface->m_FaceArray) {
        auto* ratio = g_new(double, 1);
        *ratio = m_DataTriangleTool.AspectRatio(f);
        g_hash_table_insert(table, f, ratio);
    }
    return table;
}
