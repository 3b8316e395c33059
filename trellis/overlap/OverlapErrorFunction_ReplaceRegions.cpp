// Error-region replacement: an error region whose boundary nodes are shared with a region of
// a later surface is made identical to it, the better of the two copied over the other.
#include <deque>
#include <string>
#include <vector>

#include "overlap/internal/OverlapHelpers.h"
#include "trellis/BoundaryLoops.h"
#include "trellis/GtsDataTool.h"
#include "trellis/OverlapErrorFunction.h"
#include "trellis/Progress.h"
#include "trellis/ProgressBar_Vexel.h"
#include "trellis/ToolObjects.h"

namespace {

using overlap_internal::BorrowedSurface;
using overlap_internal::FacesInCreationOrder;
using overlap_internal::Holds;
using overlap_internal::PerSurfaceUndo;
using overlap_internal::RecordOf;
using overlap_internal::TakesPart;

using VertexRecords = COverlapErrorFunction::VertexRecords;
using EdgeRecords = COverlapErrorFunction::EdgeRecords;

GHashTable* NewFaceTable() { return g_hash_table_new(g_direct_hash, g_direct_equal); }

// The first error face still waiting for a region; null when none.
CTriangleData* NextSeed(const std::vector<CTriangleData*>& errorFaces) {
    for (CTriangleData* f : errorFaces)
        if (f->m_Flag == 1) return f;
    return nullptr;
}

// Breadth-first growth from the start face over the faces `takes` accepts; taken faces get mark 0.
template <class Takes>
void GrowSourceRegion(CTriangleData* seed, GHashTable* region, Takes takes) {
    seed->m_Flag = 0;
    g_hash_table_add(region, seed);
    std::deque<CTriangleData*> queue{seed};
    while (!queue.empty()) {
        CTriangleData* f = queue.front();
        queue.pop_front();
        for (int i = 0; i < f->GetNodeCount(); ++i) {
            CEdgeData* e = f->m_Edge[i];
            if (e == nullptr) continue;
            for (CTriangleData* g : e->m_FaceArray)
                if (!g_hash_table_contains(region, g) && takes(e, g)) {
                    g->m_Flag = 0;
                    g_hash_table_add(region, g);
                    queue.push_back(g);
                }
        }
    }
}

// Clears the marks that a boundary search left on the members of the boundary's records, so
// that the next region starts from clean node marks.
void ClearBoundaryMarks(GHashTable* boundary, VertexRecords& vertices) {
    GHashTableIter it;
    gpointer key = nullptr;
    g_hash_table_iter_init(&it, boundary);
    while (g_hash_table_iter_next(&it, &key, nullptr)) {
        const int number = GPOINTER_TO_INT(key);
        if (number < 1 || size_t(number) > vertices.size()) continue;
        for (CVertexData* v : vertices[size_t(number - 1)].m_Items) v->m_Flag = 0;
    }
}

void ClearNodeMarks(const COverlapErrorFunction::ErrorNodeLists& errorNodes) {
    for (const auto& nodes : errorNodes)
        for (CVertexData* v : nodes) v->m_Flag = 0;
}

// Adds the new faces listed for the surface, node order reversed so that a copy of a facing
// region faces the receiving surface's way (a kept quadrangle becomes two triangles). Entries
// without a partner node give no face.
void AddListedFaces(CSurfaceData* surface, const std::vector<CVertexData*>& entries,
                    CUndo_CSurfaceData* undo) {
    auto add = [&](CVertexData* x, CVertexData* y, CVertexData* z) {
        CTriangleData* f = m_DataSurfaceTool.AddFace_WithVertex(x, y, z, surface);
        if (f != nullptr && undo != nullptr)
            undo->AddStep(f, surface, CUndo_CSurfaceDataStep::kFaceAdded);
    };
    for (size_t k = 0; k + 3 < entries.size(); k += 4) {
        CVertexData* const* e = &entries[k];
        if (e[0] == nullptr || e[1] == nullptr || e[2] == nullptr) continue;
        if (e[3] == nullptr) {
            add(e[2], e[1], e[0]);
        } else {
            add(e[3], e[2], e[1]);
            add(e[1], e[0], e[3]);
        }
    }
}

// Removes the faces marked as replaced; with an undo record they are kept alive in it.
void RemoveReplacedFaces(CSurfaceData* surface, CUndo_CSurfaceData* undo) {
    const std::vector<CTriangleData*> faces = surface->m_FaceArray;
    for (CTriangleData* f : faces) {
        if (f->m_RegionFlag != COverlapErrorFunction::kReplacedFace) continue;
        if (undo == nullptr) {
            m_DataSurfaceTool.RemoveFace(f, surface);
            continue;
        }
        f->m_RegionFlag = 0;
        CVertexData* first = nullptr;
        CVertexData* second = nullptr;
        m_DataSurfaceTool.RemoveFace(f, surface, first, second);
        undo->AddStep(f, surface, CUndo_CSurfaceDataStep::kFaceRemoved);
    }
}

void ApplyToSurface(CSurfaceData* surface, const std::vector<CVertexData*>& entries,
                    CUndo_CSurfaceData* undo) {
    if (!TakesPart(surface)) return;
    AddListedFaces(surface, entries, undo);
    RemoveReplacedFaces(surface, undo);
    surface->HastableUpdataVector();
}

// Applies every surface's new faces and removals, one surface per thread, each recording
// into its own undo record; the steps are appended in surface order.
void ApplyInParallel(CArray<CSurfaceData*>& surfaces,
                     const COverlapErrorFunction::NewFaceNodeLists& newFaces,
                     CUndo_CSurfaceData* undo) {
    const int n = surfaces.GetSize();
    PerSurfaceUndo records(undo, n);
#pragma omp parallel for schedule(static)
    for (int s = 0; s < n; ++s) ApplyToSurface(surfaces[s], newFaces[size_t(s)], records.For(s));
    records.Append();
}

// The faces of every error list marked as waiting for a region.
void MarkErrorFaces(const COverlapErrorFunction::ErrorFaceLists& errorFaces) {
    const int n = int(errorFaces.size());
#pragma omp parallel for schedule(static)
    for (int s = 0; s < n; ++s)
        for (CTriangleData* f : errorFaces[size_t(s)]) f->m_Flag = 1;
}

// Owns the three face tables of a replacement pass.
struct RegionTables {
    GHashTable* region = NewFaceTable();
    GHashTable* matched = NewFaceTable();
    GHashTable* used = NewFaceTable();
    RegionTables() = default;
    RegionTables(const RegionTables&) = delete;
    RegionTables& operator=(const RegionTables&) = delete;
    ~RegionTables() {
        g_hash_table_destroy(region);
        g_hash_table_destroy(matched);
        g_hash_table_destroy(used);
    }
};

// Says why the host's arguments of the two-patch replacement cannot be used; empty when they
// can.
std::string TwoPatchArgumentError(CArray<CSurfaceData*>& surfaces, GHashTable* loopEdges,
                                  int surfaceA, int faceA, int surfaceB, int faceB) {
    const int n = surfaces.GetSize();
    if (loopEdges == nullptr) return "no loop edges given";
    if (surfaceA < 0 || surfaceA >= n || surfaceB < 0 || surfaceB >= n)
        return "surface index outside 0.." + std::to_string(n - 1);
    if (surfaceA == surfaceB) return "both patches name surface " + std::to_string(surfaceA);
    for (const auto& [s, f] : {std::pair{surfaceA, faceA}, std::pair{surfaceB, faceB}}) {
        if (!TakesPart(surfaces[s])) return "surface " + std::to_string(s) + " is not meshed";
        const int faces = int(surfaces[s]->m_FaceArray.size());
        if (f < 0 || f >= faces)
            return "face index " + std::to_string(f) + " outside surface " + std::to_string(s) +
                   " (" + std::to_string(faces) + " faces)";
    }
    return "";
}

}  // namespace

void COverlapErrorFunction::OverlapFunction_ReplaceErrorRegion_BoundaryMatch(
    CArray<CSurfaceData*>& surfaces, CView* view) {
    const int n = surfaces.GetSize();
    // 1. Records of the flagged nodes, error faces waiting for a region.
    g_pOverlapView = view;
    VertexRecords vertices;
    CalculateOverlapeVertexReleation(surfaces, vertices);
    ErrorFaceLists errorFaces;
    ErrorNodeLists errorNodes;
    CreateErrorTriangleVertexArray(surfaces, errorFaces, errorNodes);
    MarkErrorFaces(errorFaces);
    NewFaceNodeLists newFaces(static_cast<size_t>(n));
    RegionTables tables;
    // 2. Regions of error faces, matched on every later surface.
    for (int i = 0; i + 1 < n; ++i) {
        if (!TakesPart(surfaces[i])) continue;
        while (CTriangleData* seed = NextSeed(errorFaces[size_t(i)])) {
            ClearNodeMarks(errorNodes);
            GrowSourceRegion(seed, tables.region,
                             [](CEdgeData*, CTriangleData* g) { return g->m_Flag == 1; });
            GHashTable* boundary = FindErrorRegionTriangleBoundaryVertex(tables.region, vertices);
            if (boundary != nullptr) {
                for (int j = i + 1; j < n; ++j) {
                    if (!TakesPart(surfaces[j])) continue;
                    FindMatchBoundaryErrorRegion(tables.region, errorFaces[size_t(j)],
                                                 tables.matched, tables.used, boundary, vertices);
                    if (g_hash_table_size(tables.matched) > 0)
                        CreateNewOverlapRegionWithSameBoundary(i, j, tables.region, tables.matched,
                                                               vertices, newFaces, tables.used,
                                                               true);
                }
                ClearBoundaryMarks(boundary, vertices);
                g_hash_table_destroy(boundary);
            }
            g_hash_table_remove_all(tables.region);
        }
    }
    // 3. Applied surface by surface.
    for (int s = 0; s < n; ++s) ApplyToSurface(surfaces[s], newFaces[size_t(s)], nullptr);
    // 4.
    UpdateOverlapStatus(surfaces);
}

void COverlapErrorFunction::OverlapFunction_ReplaceErrorRegion_FindMatchBoundary(
    CArray<CSurfaceData*>& surfaces, CView* view, bool updateFirst, CUndo_CSurfaceData* undo) {
    const int n = surfaces.GetSize();
    ProgressBar_Vexel bar(view);
    bar.SetRangeString(
        7, overlap_internal::PassTitle(view, "Replace the Boundary Matched Region ..."));
    // 1-4. Status, records, error faces, edge records.
    g_pOverlapView = view;
    if (updateFirst) UpdateOverlapStatus(surfaces);
    bar.RunStep();
    VertexRecords vertices;
    CalculateOverlapeVertexReleation_fix(surfaces, vertices);
    bar.RunStep();
    ErrorFaceLists errorFaces;
    ErrorNodeLists errorNodes;
    CreateErrorTriangleVertexArray(surfaces, errorFaces, errorNodes);
    MarkErrorFaces(errorFaces);
    bar.RunStep();
    EdgeRecords edges;
    std::vector<std::vector<void*>> edgeLists;
    CreateOverlapEdgeRelation(surfaces, vertices, edgeLists, edges);
    bar.RunStep();
    // 5. Regions enclosed by paired edges, matched on every later surface.
    NewFaceNodeLists newFaces(static_cast<size_t>(n));
    RegionTables tables;
    for (int i = 0; i + 1 < n; ++i) {
        if (!TakesPart(surfaces[i])) continue;
        while (CTriangleData* seed = NextSeed(errorFaces[size_t(i)])) {
            // b. Clean node and edge marks.
            ClearNodeMarks(errorNodes);
            for (auto& list : edgeLists)
                for (void* e : list) static_cast<CEdgeData*>(e)->m_Flag = 0;
            // c-d. The patch enclosed by paired edges, and its boundary records.
            GHashTable* used = tables.used;
            GrowSourceRegion(seed, tables.region, [used](CEdgeData* e, CTriangleData* g) {
                return e->m_AttachData == -1 && !g_hash_table_contains(used, g);
            });
            GHashTable* boundary = FindErrorRegionTriangleBoundaryVertex(tables.region, vertices);
            if (boundary == nullptr) {
                g_hash_table_remove_all(tables.region);
                continue;
            }
            // e. The partners of the paired edges bound the growth on other surfaces.
            for (void* item : edgeLists[size_t(i)])
                if (const auto* record = RecordOf(static_cast<CEdgeData*>(item), edges))
                    for (CEdgeData* partner : record->m_Items) partner->m_Flag = 1;
            // f-g. Matches that lie on the region, facing it.
            BorrowedSurface patch(FacesInCreationOrder(tables.region));
            GNode* tree = CGtsDataTool().GetDataSurfaceBBTree(patch.get());
            Vec3f maxCorner, minCorner;
            m_DataSurfaceTool.FindMinMax(maxCorner, minCorner, patch.get());
            const double diagonal = maxCorner.distance(minCorner);
            for (int j = i + 1; j < n; ++j) {
                if (!TakesPart(surfaces[j])) continue;
                FindMatchBoundaryErrorRegion_CheckEdge(errorFaces[size_t(j)], tables.matched,
                                                       tables.used, boundary, vertices,
                                                       tables.region, edges);
                if (g_hash_table_size(tables.matched) > 0 &&
                    CheckAllTriangleMatched(tree, tables.matched, diagonal))
                    CreateNewOverlapRegionWithSameBoundary(i, j, tables.region, tables.matched,
                                                           vertices, newFaces, tables.used, true);
            }
            // h.
            CGtsDataTool::DestroyBBtree(tree);
            ClearBoundaryMarks(boundary, vertices);
            g_hash_table_destroy(boundary);
            g_hash_table_remove_all(tables.region);
        }
    }
    bar.RunStep();
    // 6-7. Applied in parallel, undo steps in surface order.
    ApplyInParallel(surfaces, newFaces, undo);
    bar.RunStep();
    if (!updateFirst) UpdateOverlapStatus(surfaces);
    bar.RunStep();
    bar.EndPrograss();
}

void COverlapErrorFunction::OverlapFunction_ReplaceTwoPatch(CArray<CSurfaceData*>& surfaces,
                                                            GHashTable* loopEdges,
                                                            const int& surfaceA, const int& faceA,
                                                            const int& surfaceB, const int& faceB,
                                                            CView* view, bool updateFirst,
                                                            CUndo_CSurfaceData* undo) {
    const std::string error =
        TwoPatchArgumentError(surfaces, loopEdges, surfaceA, faceA, surfaceB, faceB);
    if (!error.empty()) {
        WriteLogToFCPFromView(CString::FromUtf8("Replace the two patches: " + error));
        return;
    }
    const int n = surfaces.GetSize();
    ProgressBar_Vexel bar(view);
    bar.SetRangeString(8, overlap_internal::PassTitle(view, "Replace the Two Region ... "));
    // 1. Status and relations.
    g_pOverlapView = view;
    if (updateFirst) UpdateOverlapStatus(surfaces);
    VertexRecords vertices;
    CalculateOverlapeVertexReleation_fix(surfaces, vertices);
    bar.RunStep();
    ErrorFaceLists errorFaces;
    ErrorNodeLists errorNodes;
    CreateErrorTriangleVertexArray(surfaces, errorFaces, errorNodes);
    bar.RunStep();
    EdgeRecords edges;
    std::vector<std::vector<void*>> edgeLists;
    CreateOverlapEdgeRelation(surfaces, vertices, edgeLists, edges);
    bar.RunStep();
    // 2. Every loop edge with its partners bounds both patches.
    GHashTable* partners = NewFaceTable();
    bool complete = true;
    GHashTableIter it;
    gpointer key = nullptr;
    g_hash_table_iter_init(&it, loopEdges);
    while (complete && g_hash_table_iter_next(&it, &key, nullptr)) {
        const auto* record = RecordOf(static_cast<CEdgeData*>(key), edges);
        if (record == nullptr) {
            complete = false;
            break;
        }
        for (size_t k = 0; k < record->m_Items.size(); ++k) {
            record->m_Items[k]->m_Flag = 1;
            g_hash_table_insert(partners, record->m_Items[k],
                                GINT_TO_POINTER(record->m_SurfaceIndex[k] + 1));
        }
    }
    bar.RunStep();
    // 3. Surface B must carry a partner of every loop edge.
    if (complete) {
        size_t marked = 0;
        for (void* e : edgeLists[size_t(surfaceB)])
            marked += static_cast<CEdgeData*>(e)->m_Flag != 0 ? 1 : 0;
        complete = marked == g_hash_table_size(loopEdges);
    }
    bar.RunStep();
    if (!complete) {
        g_hash_table_destroy(partners);
        bar.EndPrograss();
        return;
    }
    // 4. The two patches.
    CSurfaceData* a = surfaces[surfaceA];
    CSurfaceData* b = surfaces[surfaceB];
    GHashTable* patchA = nullptr;
    GHashTable* patchB = nullptr;
#pragma omp parallel sections
    {
#pragma omp section
        patchA = FindAllTriangleWithinBoundary(partners, a->m_FaceArray[size_t(faceA)]);
#pragma omp section
        patchB = FindAllTriangleWithinBoundary(partners, b->m_FaceArray[size_t(faceB)]);
    }
    bar.RunStep();
    // 5. Patch A stays, patch B is replaced, when the loop cuts both surfaces in two.
    NewFaceNodeLists newFaces(static_cast<size_t>(n));
    const auto cuts = [](GHashTable* patch, CSurfaceData* s) {
        return patch != nullptr && g_hash_table_size(patch) > 0 &&
               g_hash_table_size(patch) < s->m_FaceArray.size();
    };
    if (cuts(patchA, a) && cuts(patchB, b)) {
        GHashTable* used = NewFaceTable();
        CreateNewOverlapRegionWithSameBoundary(surfaceA, surfaceB, patchA, patchB, vertices,
                                               newFaces, used, false);
        g_hash_table_destroy(used);
    }
    bar.RunStep();
    // 6. Applied surface by surface.
    PerSurfaceUndo records(undo, n);
    for (int s = 0; s < n; ++s) ApplyToSurface(surfaces[s], newFaces[size_t(s)], records.For(s));
    records.Append();
    if (patchA != nullptr) g_hash_table_destroy(patchA);
    if (patchB != nullptr) g_hash_table_destroy(patchB);
    g_hash_table_destroy(partners);
    if (!updateFirst) UpdateOverlapStatus(surfaces);
    bar.RunStep();
    bar.EndPrograss();
}
