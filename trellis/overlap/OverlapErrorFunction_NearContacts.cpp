// Passes outside the repair driver: near contacts between surfaces imprinted as nodes, and
// shared nodes linked by different faces on two surfaces replaced by one triangulation.
// Neither records undo steps (the driver never runs them, and no caller rolls them back).
#include <glib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <deque>
#include <unordered_set>
#include <vector>

#include "trellis/EdgeTrees.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/GtsDataTool.h"
#include "trellis/NearestNeighbour.h"
#include "trellis/OverlapErrorFunction.h"
#include "trellis/ToolObjects.h"
#include "trellis/TriangleDataImplement.h"

namespace {

using Records = COverlapErrorFunction::VertexRecords;
using FaceLists = COverlapErrorFunction::ErrorFaceLists;

bool TakesPart(const CSurfaceData* s) {
    return s != nullptr && s->m_State != CSurfaceData::kCadNotMeshed;
}

// Every node of the face lies in an overlap region.
bool FullyOverlapping(const CTriangleData* f) {
    for (int k = 0; k < f->GetNodeCount(); ++k)
        if (!f->m_Vertex[k]->m_OverlapFlag) return false;
    return true;
}

// Vertex records of the flagged nodes and the error faces, each error face's mark 1 when it
// overlaps fully, else 0.
void Prepare(CArray<CSurfaceData*>& surfaces, Records& vertices, FaceLists& errorFaces) {
    COverlapErrorFunction::CalculateOverlapeVertexReleation(surfaces, vertices);
    COverlapErrorFunction::ErrorNodeLists errorNodes;
    COverlapErrorFunction::CreateErrorTriangleVertexArray(surfaces, errorFaces, errorNodes);
    const int n = int(errorFaces.size());
#pragma omp parallel for schedule(static)
    for (int s = 0; s < n; ++s)
        for (CTriangleData* f : errorFaces[size_t(s)]) f->m_Flag = FullyOverlapping(f) ? 1 : 0;
}

Vec3f UnitNormal(const CTriangleData* f) {
    const Vec3f& a = f->m_Vertex[0]->m_Position;
    const Vec3f n = (f->m_Vertex[1]->m_Position - a).cross(f->m_Vertex[2]->m_Position - a);
    const double l = n.length();
    return l > 0 ? n * (1.0 / l) : n;
}

// Some face of e and some face of e2 are neither near parallel nor near antiparallel.
bool Angled(const CEdgeData* e, const CEdgeData* e2) {
    for (const CTriangleData* f : e->m_FaceArray)
        for (const CTriangleData* g : e2->m_FaceArray) {
            const double degrees = AngleOf2Vector(UnitNormal(f), UnitNormal(g), false) * 180.0 /
                                   3.14159265358979323846;
            if (degrees > 10.0 && degrees < 170.0) return true;
        }
    return false;
}

bool AwayFromEnds(const CEdgeData* e, const Vec3f& p, double tol) {
    return (p - e->m_Vertex[0]->m_Position).length() > tol &&
           (p - e->m_Vertex[1]->m_Position).length() > tol;
}

// Steps 4: nodes of error faces lying within tol of another surface go into its list.
void NodeContacts(CArray<CSurfaceData*>& surfaces, const FaceLists& errorFaces,
                  const std::vector<GNode*>& faceTrees, double tol,
                  std::vector<std::vector<Vec3f>>& points) {
    const int n = surfaces.GetSize();
    for (int s = 0; s < n; ++s) {
        if (!TakesPart(surfaces[s])) continue;
        for (CVertexData* v : surfaces[s]->m_VertexArray) v->m_Flag = 0;
        for (CTriangleData* f : errorFaces[size_t(s)]) {
            if (f->m_Flag != 0) continue;
            for (int k = 0; k < f->GetNodeCount(); ++k) {
                CVertexData* v = f->m_Vertex[k];
                if (v->m_OverlapFlag || v->m_Flag) continue;
                v->m_Flag = 1;
                const Vec3f p = v->m_Position;
#pragma omp parallel for schedule(static)
                for (int t = 0; t < n; ++t) {
                    if (t == s || faceTrees[size_t(t)] == nullptr) continue;
                    const Vec3f c = CTriangleDataImplement().BboxTree_FineClosetCoordinate(
                        faceTrees[size_t(t)], p);
                    if ((c - p).length() <= tol) points[size_t(t)].push_back(p);
                }
            }
        }
        for (CVertexData* v : surfaces[s]->m_VertexArray) v->m_Flag = 0;
    }
}

// Step 6: edges of error faces passing within tol of an edge of a later surface, away from
// both edges' ends, put the middle of their closest points into both surfaces.
void EdgeContacts(CArray<CSurfaceData*>& surfaces, const FaceLists& errorFaces,
                  const std::vector<GNode*>& edgeTrees, double tol, bool skipAngle,
                  std::vector<std::vector<Vec3f>>& points) {
    const int n = surfaces.GetSize();
    for (int s = 0; s < n; ++s) {
        for (CTriangleData* f : errorFaces[size_t(s)])
            for (int k = 0; k < f->GetNodeCount(); ++k)
                if (f->m_Edge[k] != nullptr) f->m_Edge[k]->m_Flag = 0;
        for (CTriangleData* f : errorFaces[size_t(s)]) {
            for (int k = 0; k < f->GetNodeCount(); ++k) {
                CEdgeData* e = f->m_Edge[k];
                if (e == nullptr || e->m_Flag != 0) continue;
                e->m_Flag = 1;
                for (int t = s + 1; t < n; ++t) {
                    GSList* near = FindClostCEdgeDataGSList(e, edgeTrees[size_t(t)]);
                    for (GSList* i = near; i != nullptr; i = i->next) {
                        auto* e2 = static_cast<CEdgeData*>(GTS_BBOX(i->data)->bounded);
                        if (!skipAngle && !Angled(e, e2)) continue;
                        Vec3f pA, pB;
                        const double d = dist3D_Segment_to_Segment(e, e2, pA, pB);
                        if (d < tol && AwayFromEnds(e, pA, tol) && AwayFromEnds(e2, pB, tol)) {
                            const Vec3f mid = (pA + pB) * 0.5;
                            points[size_t(s)].push_back(mid);
                            points[size_t(t)].push_back(mid);
                        }
                    }
                    g_slist_free(near);
                }
            }
        }
    }
}

// Step 7: the listed points go into the surface at exactly their coordinates.
void InsertPoints(CSurfaceData* surface, std::vector<Vec3f>& points) {
    if (points.size() > 1) GArraySort_vector_Vec3f(points, false);
    CSurfaceImplement tool;
    for (const Vec3f& p : points)
        if (CVertexData* v = tool.InsertOneNode(p, surface)) v->m_Position = p;
    surface->HastableUpdataVector(nullptr);
    tool.BuildRelationship(true, surface, false);
}

// A face-keyed table (face -> face) in insertion order beside it, so that visits never follow
// pointer order.
struct FaceSet {
    std::vector<CTriangleData*> order;
    GHashTable* table = g_hash_table_new(nullptr, nullptr);
    ~FaceSet() { g_hash_table_destroy(table); }
    FaceSet() = default;
    FaceSet(const FaceSet&) = delete;
    FaceSet& operator=(const FaceSet&) = delete;
    bool Add(CTriangleData* f) {
        if (g_hash_table_contains(table, f)) return false;
        g_hash_table_insert(table, f, f);
        order.push_back(f);
        return true;
    }
    bool Has(CTriangleData* f) const { return g_hash_table_contains(table, f); }
    void Clear() {
        g_hash_table_remove_all(table);
        order.clear();
    }
};

COverlapMapData<CVertexData>* RecordOf(const CVertexData* v, Records& vertices) {
    const int64_t number = v->m_AttachData;
    if (number < 1 || number > int64_t(vertices.size())) return nullptr;
    return &vertices[size_t(number - 1)];
}

// Every node marked and in a record shared by surfaces i and j.
bool SharedByBoth(const CTriangleData* f, int i, int j, Records& vertices) {
    for (int k = 0; k < f->GetNodeCount(); ++k) {
        const CVertexData* v = f->m_Vertex[k];
        const auto* r = RecordOf(v, vertices);
        if (!v->m_Flag || r == nullptr || !r->m_SurfaceMask.Test(i) || !r->m_SurfaceMask.Test(j))
            return false;
    }
    return true;
}

// The two sides of the region of surface i on surface j: faces of each side whose nodes are
// all marked and shared by both surfaces, with their nodes; faces used already stay out.
void SearchOverlapErrorRegionTriangle_ShareSameVertex(
    const int& i, const int& j, const FaceLists& errorFaces, Records& vertices,
    std::unordered_set<CVertexData*>& nodesI, std::unordered_set<CVertexData*>& nodesJ,
    FaceSet& facesI, FaceSet& facesJ, const FaceSet& used) {
    const auto take = [&](CTriangleData* f, std::unordered_set<CVertexData*>& nodes,
                          FaceSet& faces) {
        for (int k = 0; k < f->GetNodeCount(); ++k) nodes.insert(f->m_Vertex[k]);
        faces.Add(f);
    };
    for (CTriangleData* f : errorFaces[size_t(i)])
        if (f->m_Flag == 1 && SharedByBoth(f, i, j, vertices)) take(f, nodesI, facesI);
    for (CTriangleData* f : errorFaces[size_t(j)])
        f->m_Flag = used.Has(f) ? 0 : FullyOverlapping(f) ? 1 : 0;
    for (CTriangleData* f : errorFaces[size_t(j)])
        if (f->m_Flag == 1 && SharedByBoth(f, i, j, vertices)) take(f, nodesJ, facesJ);
}

// Step 2c: the region of fully overlapping error faces of i reached across edges from the
// seed; the nodes of every member of its nodes' records get marked.
void GrowRegion(CTriangleData* seed, const FaceSet& errorsOfI, Records& vertices, FaceSet& region) {
    std::deque<CTriangleData*> queue{seed};
    region.Add(seed);
    while (!queue.empty()) {
        CTriangleData* f = queue.front();
        queue.pop_front();
        for (int k = 0; k < f->GetNodeCount(); ++k)
            if (auto* r = RecordOf(f->m_Vertex[k], vertices))
                for (CVertexData* member : r->m_Items) member->m_Flag = 1;
        for (int k = 0; k < f->GetNodeCount(); ++k) {
            if (f->m_Edge[k] == nullptr) continue;
            for (CTriangleData* g : f->m_Edge[k]->m_FaceArray)
                if (g != f && g->m_Flag == 1 && errorsOfI.Has(g) && region.Add(g))
                    queue.push_back(g);
        }
    }
}

}  // namespace

void COverlapErrorFunction::OverlapFunction_OnlyNearDistance(CArray<CSurfaceData*>& surfaces,
                                                             bool skipAngle, CView* view) {
    g_pOverlapView = view;
    const int n = surfaces.GetSize();
    // 1. The tolerance.
    std::vector<double> shortest(static_cast<size_t>(n), DBL_MAX);
#pragma omp parallel for schedule(static)
    for (int s = 0; s < n; ++s)
        if (TakesPart(surfaces[s]))
            shortest[size_t(s)] = CSurfaceImplement().FindMinEdge(surfaces[s]);
    double tol = 1e-6;
    for (double l : shortest) tol = std::min(tol, 0.001 * l);
    // 2. Records, error faces and their marks.
    Records vertices;
    FaceLists errorFaces;
    Prepare(surfaces, vertices, errorFaces);
    // 3.-4. Face trees and the node contacts.
    std::vector<GNode*> faceTrees(size_t(n), nullptr), edgeTrees(size_t(n), nullptr);
#pragma omp parallel for schedule(static)
    for (int s = 0; s < n; ++s)
        if (TakesPart(surfaces[s]))
            faceTrees[size_t(s)] = CGtsDataTool().GetDataSurfaceBBTree(surfaces[s]);
    std::vector<std::vector<Vec3f>> points(static_cast<size_t>(n));
    NodeContacts(surfaces, errorFaces, faceTrees, tol, points);
    // 5.-6. Edge trees and the edge contacts.
#pragma omp parallel for schedule(static)
    for (int s = 0; s < n; ++s) {
        if (!TakesPart(surfaces[s])) continue;
        GHashTable* edges = CSurfaceImplement().Surface_Edge(surfaces[s]);
        edgeTrees[size_t(s)] = BuildCSurfaceDataEdgeTree(edges, 0.001);
        if (edges != nullptr) g_hash_table_destroy(edges);
    }
    EdgeContacts(surfaces, errorFaces, edgeTrees, tol, skipAngle, points);
    // 7.-8. Trees released before the meshes change; insertion; status.
    for (GNode* t : faceTrees) CGtsDataTool::DestroyBBtree(t);
    for (GNode* t : edgeTrees) CGtsDataTool::DestroyBBtree(t);
#pragma omp parallel for schedule(static)
    for (int s = 0; s < n; ++s)
        if (TakesPart(surfaces[s]) && !points[size_t(s)].empty())
            InsertPoints(surfaces[s], points[size_t(s)]);
    UpdateOverlapStatus(surfaces);
}

void COverlapErrorFunction::OverlapFunction_OnlyWrongEdgeLink(CArray<CSurfaceData*>& surfaces,
                                                              CView* view) {
    g_pOverlapView = view;
    const int n = surfaces.GetSize();
    // 1. Records, error faces and their marks.
    Records vertices;
    FaceLists errorFaces;
    Prepare(surfaces, vertices, errorFaces);
    NewFaceNodeLists newFaces(static_cast<size_t>(n));
    FaceSet used;
    // 2. Regions of each surface against every other surface.
    for (int i = 0; i < n; ++i) {
        FaceSet errorsOfI;
        for (CTriangleData* f : errorFaces[size_t(i)]) errorsOfI.Add(f);
        for (;;) {
            CTriangleData* seed = nullptr;
            for (CTriangleData* f : errorFaces[size_t(i)])
                if (f->m_Flag == 1) {
                    seed = f;
                    break;
                }
            if (seed == nullptr) break;
            for (const auto& list : errorFaces)
                for (CTriangleData* f : list)
                    for (int k = 0; k < f->GetNodeCount(); ++k) f->m_Vertex[k]->m_Flag = 0;
            FaceSet region;
            GrowRegion(seed, errorsOfI, vertices, region);
            for (int j = 0; j < n; ++j) {
                if (j == i) continue;
                std::unordered_set<CVertexData*> nodesI, nodesJ;
                FaceSet facesI, facesJ;
                SearchOverlapErrorRegionTriangle_ShareSameVertex(i, j, errorFaces, vertices, nodesI,
                                                                 nodesJ, facesI, facesJ, used);
                if (nodesI.empty() || nodesI.size() != nodesJ.size()) continue;
                for (FaceSet* side : {&facesI, &facesJ})
                    for (CTriangleData* f : side->order) {
                        f->m_Flag = 0;
                        used.Add(f);
                    }
                CreateNewOverlapRegionWithSameVertexSize(i, j, facesI.table, facesJ.table, vertices,
                                                         newFaces);
            }
            for (CTriangleData* f : region.order) f->m_Flag = 0;
        }
    }
    // 3. New faces in, replaced faces out, vectors rebuilt.
    CSurfaceImplement tool;
    for (int s = 0; s < n; ++s) {
        CSurfaceData* surface = surfaces[s];
        if (!TakesPart(surface)) continue;
        const std::vector<CVertexData*>& entries = newFaces[size_t(s)];
        for (size_t k = 0; k + 3 < entries.size(); k += 4)
            if (entries[k] != nullptr && entries[k + 1] != nullptr && entries[k + 2] != nullptr)
                tool.AddFace_WithVertex(entries[k + 2], entries[k + 1], entries[k], surface);
        const std::vector<CTriangleData*> faces = surface->m_FaceArray;
        for (CTriangleData* f : faces)
            if (f->m_RegionFlag == kReplacedFace) tool.RemoveFace(f, surface);
        surface->HastableUpdataVector(nullptr);
    }
    // 4. Status.
    UpdateOverlapStatus(surfaces);
}
