// Quality passes through local remeshing: bad regions cut out of the surfaces, remeshed by
// the adaptive remesher program and sewn back, per surface or once for both surfaces of an
// overlap region.
#include <memory>
#include <unordered_set>
#include <vector>

#include "corvane/DataModelGlobals.h"
#include "overlap/internal/LocalRemeshing.h"
#include "overlap/internal/OverlapHelpers.h"
#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/OverlapErrorFunction.h"
#include "trellis/Progress.h"
#include "trellis/ToolObjects.h"

using namespace overlap_internal;

CString g_RemeshWorkFolder;

namespace {

// The special folder of the common application data.
constexpr int kCommonAppData = 35;
// Neighbours the kd-trees of the node mapping are built for.
constexpr int kTreeNeighbours = 30;
// Rings a seed of an overlap group grows by, within the group.
constexpr int kGroupRings = 4;

// A pointer kept in an attach word.
int64_t AsAttach(CVertexData* v) { return reinterpret_cast<int64_t>(v); }

// Points every border node of the patch at the surface's nearest node and every inner node at
// a new node at its place.
void MapPatchNodes(CSurfaceData* surface, CSurfaceData* patch) {
    ANNKdTree_Vexel_Base tree;
    tree.CreateANNKdTree(surface->m_VertexArray, kTreeNeighbours);
    for (CVertexData* v : patch->m_VertexArray) {
        int index = -1;
        double d2 = 0.0;
        if (v->m_Flag != 0 && NearestByIndex(tree, v->m_Position, index, d2))
            v->m_AttachData = AsAttach(surface->m_VertexArray[size_t(index)]);
        else
            v->m_AttachData = AsAttach(new CVertexData(v->m_Position));
    }
}

// Faces of one surface whose face records all hold the same surfaces, connected across
// edges, with the remeshing region grown in it.
struct OverlapGroup {
    std::vector<CTriangleData*> faces;
    std::unordered_set<CTriangleData*> members;
    int first = -1, second = -1;
    GHashTable* region = nullptr;
    CSurfaceData* patch = nullptr;
    bool used = false;
    OverlapGroup() = default;
    OverlapGroup(const OverlapGroup&) = delete;
    OverlapGroup& operator=(const OverlapGroup&) = delete;
    OverlapGroup(OverlapGroup&& o) noexcept
        : faces(std::move(o.faces)),
          members(std::move(o.members)),
          first(o.first),
          second(o.second),
          region(o.region),
          patch(o.patch),
          used(o.used) {
        o.region = nullptr;
        o.patch = nullptr;
    }
    ~OverlapGroup() {
        if (region != nullptr) g_hash_table_destroy(region);
        delete patch;
    }
};

// The face record a paired face's attach word names; null for none.
const COverlapMapData<CTriangleData>* FaceRecord(const CTriangleData* f,
                                                 const COverlapErrorFunction::FaceRecords& faces) {
    if (f->m_AttachData < 1 || f->m_AttachData > int64_t(faces.size())) return nullptr;
    return &faces[size_t(f->m_AttachData - 1)];
}

// 2. Groups in face-record order, each grown breadth-first from its record's first face.
std::vector<OverlapGroup> CollectGroups(const COverlapErrorFunction::FaceRecords& faces) {
    std::vector<OverlapGroup> groups;
    std::vector<char> grouped(faces.size(), 0);
    for (size_t r = 0; r < faces.size(); ++r) {
        if (grouped[r] || faces[r].m_Items.size() < 2) continue;
        grouped[r] = 1;
        OverlapGroup g;
        g.first = faces[r].m_SurfaceIndex[0];
        g.second = faces[r].m_SurfaceIndex[1];
        g.faces.push_back(faces[r].m_Items[0]);
        for (size_t k = 0; k < g.faces.size(); ++k) {
            CTriangleData* f = g.faces[k];
            for (int i = 0; i < f->GetNodeCount(); ++i) {
                if (f->m_Edge[i] == nullptr) continue;
                for (CTriangleData* h : f->m_Edge[i]->m_FaceArray) {
                    const COverlapMapData<CTriangleData>* record = FaceRecord(h, faces);
                    if (h->m_SharedFace2 == 0 || record == nullptr) continue;
                    const size_t n = size_t(h->m_AttachData - 1);
                    if (grouped[n] || record->m_SurfaceMask != faces[r].m_SurfaceMask) continue;
                    grouped[n] = 1;
                    g.faces.push_back(h);
                }
            }
        }
        g.members.insert(g.faces.begin(), g.faces.end());
        groups.push_back(std::move(g));
    }
    return groups;
}

// 3. The group's bad faces and what lies within kGroupRings of each, marks cleared.
void GrowGroupRegion(OverlapGroup& g, double lower, double upper) {
    for (CTriangleData* f : g.faces) f->m_Flag = 1;
    std::vector<CTriangleData*> seeds;
    for (CTriangleData* f : g.faces) {
        const double q = COverlapErrorFunction::CheckElementQuality(f);
        if (lower < q && q < upper) seeds.push_back(f);
    }
    if (seeds.empty()) return;
    g.region = g_hash_table_new(g_direct_hash, g_direct_equal);
    auto enter = [&g](CTriangleData* f) {
        f->m_Flag = 0;
        g_hash_table_insert(g.region, f, f);
    };
    for (CTriangleData* seed : seeds) enter(seed);
    for (CTriangleData* seed : seeds) {
        std::unordered_set<CTriangleData*> seen{seed};
        std::vector<CTriangleData*> ring{seed};
        for (int r = 0; r < kGroupRings && !ring.empty(); ++r) {
            std::vector<CTriangleData*> next;
            for (CTriangleData* f : ring)
                for (int i = 0; i < f->GetNodeCount(); ++i) {
                    if (f->m_Edge[i] == nullptr) continue;
                    for (CTriangleData* h : f->m_Edge[i]->m_FaceArray)
                        if (g.members.count(h) && seen.insert(h).second) {
                            enter(h);
                            next.push_back(h);
                        }
                }
            ring.swap(next);
        }
    }
}

// 4. Kept edges: the region's edges that have a face outside the group. Only the group's own
// region is looked at, so that two groups of one surface do not fix each other's insides.
void MarkGroupRims(CArray<CSurfaceData*>& surfaces, std::vector<OverlapGroup>& groups) {
    for (int s = 0; s < surfaces.GetSize(); ++s) {
        if (!TakesPart(surfaces[s])) continue;
        std::vector<CEdgeData*> edges;
        m_DataSurfaceTool.Surface_Edge_Array(surfaces[s], edges);
        for (CEdgeData* e : edges) e->m_Flag = 0;
    }
    for (OverlapGroup& g : groups)
        for (CTriangleData* f : FacesInCreationOrder(g.region))
            for (int i = 0; i < f->GetNodeCount(); ++i) {
                CEdgeData* e = f->m_Edge[i];
                if (e == nullptr) continue;
                for (CTriangleData* h : e->m_FaceArray)
                    if (!g.members.count(h)) e->m_Flag = 1;
            }
}

// 7. The vertex record of every border node of the patch (-1 for inner nodes); false, with a
// log line, when a border node has no record with a member on both surfaces of the group.
bool RecordsOfPatchNodes(const OverlapGroup& g, ANNKdTree_Vexel_Base& tree,
                         const COverlapErrorFunction::VertexRecords& vertices,
                         std::vector<int>& records) {
    records.assign(g.patch->m_VertexArray.size(), -1);
    for (size_t k = 0; k < records.size(); ++k) {
        const CVertexData* v = g.patch->m_VertexArray[k];
        if (v->m_Flag == 0) continue;
        int index = -1;
        double d2 = 0.0;
        if (!NearestByIndex(tree, v->m_Position, index, d2) ||
            MemberOf(vertices[size_t(index)], g.first) == nullptr ||
            MemberOf(vertices[size_t(index)], g.second) == nullptr) {
            WriteLogToFCPFromView(
                L"Local remeshing: an overlap patch whose border does not lie "
                L"on both surfaces is dropped");
            return false;
        }
        records[k] = index;
    }
    return true;
}

// 7. The patch into both surfaces of the group, reversed on the second.
void AddPatchToBothSurfaces(CArray<CSurfaceData*>& surfaces, const OverlapGroup& g,
                            const std::vector<int>& records,
                            const COverlapErrorFunction::VertexRecords& vertices,
                            CUndo_CSurfaceData* undo) {
    for (int side = 0; side < 2; ++side) {
        const int s = side == 0 ? g.first : g.second;
        CSurfaceData* surface = surfaces[s];
        for (size_t k = 0; k < records.size(); ++k) {
            CVertexData* v = g.patch->m_VertexArray[k];
            v->m_AttachData = AsAttach(records[k] < 0 ? new CVertexData(v->m_Position)
                                                      : MemberOf(vertices[size_t(records[k])], s));
        }
        for (CTriangleData* f : g.patch->m_FaceArray) {
            auto node = [f](int i) {
                return reinterpret_cast<CVertexData*>(f->m_Vertex[i]->m_AttachData);
            };
            CTriangleData* added =
                side == 0
                    ? m_DataSurfaceTool.AddFace_WithVertex(node(0), node(1), node(2), surface)
                    : m_DataSurfaceTool.AddFace_WithVertex(node(2), node(1), node(0), surface);
            if (added != nullptr && undo != nullptr)
                undo->AddStep(added, surface, CUndo_CSurfaceDataStep::kFaceAdded);
        }
        FreeUnusedInnerNodes(g.patch);
    }
}

// 8. The old faces of a used group, on both of its surfaces.
void RemoveGroupFaces(CArray<CSurfaceData*>& surfaces, const OverlapGroup& g,
                      const COverlapErrorFunction::FaceRecords& faces, CUndo_CSurfaceData* undo) {
    std::vector<std::pair<CTriangleData*, int>> doomed;
    for (CTriangleData* f : FacesInCreationOrder(g.region)) {
        const COverlapMapData<CTriangleData>* record = FaceRecord(f, faces);
        if (record == nullptr) continue;
        for (size_t k = 0; k < record->m_Items.size(); ++k)
            if (record->m_SurfaceIndex[k] == g.first || record->m_SurfaceIndex[k] == g.second)
                doomed.emplace_back(record->m_Items[k], record->m_SurfaceIndex[k]);
    }
    for (const auto& [f, s] : doomed) RemoveFaceRecorded(f, surfaces[s], undo);
}

}  // namespace

CSurfaceData* COverlapErrorFunction::MeshAdapter(GHashTable* faces) {
    return RemeshFaceSet(faces, AdapterForm::kUniform, SHGetFolderPathEx_Zask(kCommonAppData));
}

CSurfaceData* COverlapErrorFunction::MeshAdapter2(GHashTable* faces) {
    return RemeshFaceSet(faces, AdapterForm::kLocalSizes, g_RemeshWorkFolder);
}

void COverlapErrorFunction::OverlapFunction_ModifyTriangleQuality_MeshAdapter2(
    CArray<CSurfaceData*>& surfaces, double upper, double lower, CView* view, bool /*unused*/,
    CUndo_CSurfaceData* undo, GHashTable* exclude) {
    g_pOverlapView = view;
    const int n = surfaces.GetSize();
    // 1-2. Records over all nodes; quality per face.
    VertexRecords vertices;
    CalculateOverlapeVertexReleation_fix(surfaces, vertices);
    std::vector<std::vector<double>> quality(size_t(std::max(n, 0)));
    for (int s = 0; s < n; ++s)
        if (TakesPart(surfaces[s])) quality[size_t(s)] = QualityArray(surfaces[s], false);
    // 3. One region per surface, remeshed in parallel.
    g_RemeshWorkFolder = SHGetFolderPathEx_Zask(kCommonAppData);
    std::vector<SurfaceRegion> regions(size_t(std::max(n, 0)));
#pragma omp parallel for schedule(static)
    for (int s = 0; s < n; ++s)
        if (TakesPart(surfaces[s]))
            GrowAndRemeshRegion(surfaces[s], quality[size_t(s)], lower, upper, exclude,
                                regions[size_t(s)]);
    // 4. Patch nodes onto the surface's nodes (border) or new nodes (inside).
    for (int s = 0; s < n; ++s)
        if (regions[size_t(s)].patch != nullptr)
            MapPatchNodes(surfaces[s], regions[size_t(s)].patch);
    // 5. Sewn in parallel, each surface into a record of its own.
    PerSurfaceUndo records(undo, n);
#pragma omp parallel for schedule(static)
    for (int s = 0; s < n; ++s)
        if (regions[size_t(s)].patch != nullptr)
            StitchPatch(surfaces[s], regions[size_t(s)], records.For(s));
    records.Append();
    // 6.
    CheckDuplicateTriangle(surfaces, undo);
}

void COverlapErrorFunction::OverlapFunction_ModifyTriangleQuality_MeshAdapter2_Overlap(
    CArray<CSurfaceData*>& surfaces, double upper, double lower, CView* view, bool /*unused*/,
    CUndo_CSurfaceData* undo, GHashTable* /*exclude*/) {
    g_pOverlapView = view;
    // 1. Vertex, edge and face records.
    VertexRecords vertices;
    EdgeRecords edges;
    FaceRecords faces;
    CalculateOverlapeVertexReleation_fix(surfaces, vertices);
    {
        std::vector<std::vector<void*>> edgeLists;
        CreateOverlapEdgeRelation(surfaces, vertices, edgeLists, edges);
    }
    CreateOverlapTriangleRelation(surfaces, vertices, edges, faces);
    // 2-3. Groups and their regions.
    std::vector<OverlapGroup> groups = CollectGroups(faces);
    const int count = int(groups.size());
#pragma omp parallel for schedule(static)
    for (int k = 0; k < count; ++k) GrowGroupRegion(groups[size_t(k)], lower, upper);
    // 4-5. Rims kept; each region remeshed once.
    MarkGroupRims(surfaces, groups);
    g_RemeshWorkFolder = SHGetFolderPathEx_Zask(kCommonAppData);
#pragma omp parallel for schedule(static)
    for (int k = 0; k < count; ++k) {
        OverlapGroup& g = groups[size_t(k)];
        if (g.region == nullptr) continue;
        g.patch = MeshAdapter2(g.region);
        if (g.patch != nullptr) MarkPatchBorder(g.patch);
    }
    // 6-7. Border nodes onto the vertex records, the patch into both surfaces.
    std::vector<Vec3f> points;
    points.reserve(vertices.size());
    for (const auto& record : vertices) points.push_back(record.m_Items[0]->m_Position);
    ANNKdTree_Vexel_Base tree;
    tree.CreateANNKdTree(points, kTreeNeighbours);
    for (OverlapGroup& g : groups) {
        if (g.patch == nullptr) continue;
        std::vector<int> records;
        if (RecordsOfPatchNodes(g, tree, vertices, records)) {
            AddPatchToBothSurfaces(surfaces, g, records, vertices, undo);
            g.used = true;
        }
        delete g.patch;
        g.patch = nullptr;
    }
    // 8-9. The old faces out; vectors rebuilt; duplicates removed.
    for (const OverlapGroup& g : groups)
        if (g.used) RemoveGroupFaces(surfaces, g, faces, undo);
    groups.clear();
    RebuildSurfaces(surfaces, false);
    CheckDuplicateTriangle(surfaces, undo);
}

void COverlapErrorFunction::OverlapFunction_ModifyTriangleQuality_MeshAdapter(
    CArray<CSurfaceData*>& surfaces, double threshold, CView* view, bool /*unused*/,
    CUndo_CSurfaceData* /*undo*/) {
    g_pOverlapView = view;
    VertexRecords vertices;
    CalculateOverlapeVertexReleation_fix(surfaces, vertices);
    for (int s = 0; s < surfaces.GetSize(); ++s) {
        CSurfaceData* surface = surfaces[s];
        if (!TakesPart(surface)) continue;
        // 2. Quality, each face's place in its attach word.
        const std::vector<double> quality = QualityArray(surface, true);
        std::unordered_set<CTriangleData*> handled;
        std::vector<CTriangleData*> newFaces, oldFaces;
        // 3. Connected bad regions with one ring of neighbours, each remeshed by itself.
        for (size_t j = 0; j < surface->m_FaceArray.size(); ++j) {
            CTriangleData* seed = surface->m_FaceArray[j];
            if (quality[j] <= threshold || !handled.insert(seed).second) continue;
            std::vector<CTriangleData*> region{seed}, front{seed};
            while (!front.empty()) {
                std::vector<CTriangleData*> next;
                for (CTriangleData* f : front)
                    for (int i = 0; i < f->GetNodeCount(); ++i) {
                        if (f->m_Edge[i] == nullptr) continue;
                        for (CTriangleData* h : f->m_Edge[i]->m_FaceArray) {
                            if (!handled.insert(h).second) continue;
                            region.push_back(h);
                            if (quality[size_t(h->m_AttachData)] > threshold) next.push_back(h);
                        }
                    }
                front.swap(next);
            }
            GHashTable* table = g_hash_table_new(g_direct_hash, g_direct_equal);
            for (CTriangleData* f : region) g_hash_table_insert(table, f, f);
            std::unique_ptr<CSurfaceData> patch(MeshAdapter(table));
            g_hash_table_destroy(table);
            if (!patch) continue;  // the region stays as it was
            // The patch's faces and nodes move over; nodes no face uses are freed with it.
            std::unordered_set<CVertexData*> used;
            for (CTriangleData* f : patch->m_FaceArray) {
                newFaces.push_back(f);
                used.insert(f->m_Vertex, f->m_Vertex + 3);
            }
            std::vector<CVertexData*> unused;
            for (CVertexData* v : patch->m_VertexArray)
                if (!used.count(v)) unused.push_back(v);
            patch->m_FaceArray.clear();
            patch->m_VertexArray.swap(unused);
            g_hash_table_remove_all(patch->m_FaceTable);
            oldFaces.insert(oldFaces.end(), region.begin(), region.end());
        }
        // 4. New faces on the patch's own nodes; the replaced faces freed.
        for (CTriangleData* f : newFaces) {
            m_DataSurfaceTool.AddFace_WithVertex(f->m_Vertex[0], f->m_Vertex[1], f->m_Vertex[2],
                                                 surface);
            delete f;
        }
        for (CTriangleData* f : oldFaces) m_DataSurfaceTool.RemoveFace(f, surface);
    }
    // 5.
    RebuildSurfaces(surfaces, true);
}
