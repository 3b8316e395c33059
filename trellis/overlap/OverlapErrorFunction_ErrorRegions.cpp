// Error regions: the faces in error per surface, the vertex records that bound a region, and
// the growth of a region on another surface until its boundary matches.
#include <deque>
#include <limits>
#include <unordered_set>
#include <vector>

#include "overlap/internal/OverlapHelpers.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/OverlapErrorFunction.h"
#include "trellis/ToolObjects.h"

using overlap_internal::IsErrorFace;

namespace {

using overlap_internal::FacesInCreationOrder;
using overlap_internal::Holds;
using overlap_internal::RecordOf;
using overlap_internal::TakesPart;

// The start-face search of the edge-checked growth: a close match first, then the best loose one.
constexpr double kFirstMatchAngle = 30.0;
constexpr double kBestMatchAngle = 5.0;
// Half-length of the line an edge stands for, in edge lengths, when measuring the direction
// from the edge into its face.
constexpr double kLineReach = 1000.0;

// The direction from the edge's line to the node, in the plane of the edge and the node.
Vec3f DirectionIntoFace(const CEdgeData* e, const CVertexData* x) {
    const Vec3f a = e->m_Vertex[0]->m_Position;
    const Vec3f b = e->m_Vertex[1]->m_Position;
    const Vec3f d = a - b;
    Vec3f foot;
    dist3D_Point_to_Segment(x->m_Position, b - kLineReach * d, a + kLineReach * d, foot);
    return x->m_Position - foot;
}

bool BothEndsMarked(const CEdgeData* e) {
    return e->m_Vertex[0]->m_Flag != 0 && e->m_Vertex[1]->m_Flag != 0;
}

int MarkedFaces(const CEdgeData* e) {
    int count = 0;
    for (const CTriangleData* f : e->m_FaceArray) count += f->m_Flag != 0 ? 1 : 0;
    return count;
}

// The angle at which the edge's record matches a face of the target, or a negative value.
double MatchAngle(CEdgeData* e, const Vec3f& u, GHashTable* target,
                  COverlapErrorFunction::EdgeRecords& edges, double angleLimit) {
    const COverlapMapData<CEdgeData>* record = RecordOf(e, edges);
    if (record == nullptr) return -1.0;
    for (CEdgeData* g : record->m_Items) {
        if (g == e || g->m_FaceArray.empty()) continue;
        // Only the first face of g in the target is looked at.
        for (CTriangleData* h : g->m_FaceArray) {
            if (!Holds(target, h)) continue;
            const CVertexData* x = m_DataTriangleTool.Find_Edge_Opposite_Vertex(g, h);
            if (x == nullptr) continue;
            const double angle = AngleOf2Vector(DirectionIntoFace(g, x), u, true);
            if (angle < angleLimit) return angle;
            break;
        }
    }
    return -1.0;
}

// Breadth-first growth of the region from its start face; `crosses` says whether an edge of the
// face at hand may be crossed. Returns false when the region outgrew `limit` faces.
template <class Crosses>
bool GrowRegion(CTriangleData* seed, GHashTable* region, GHashTable* exclude, size_t limit,
                Crosses crosses) {
    g_hash_table_add(region, seed);
    std::deque<CTriangleData*> queue{seed};
    while (!queue.empty()) {
        CTriangleData* f = queue.front();
        queue.pop_front();
        for (int i = 0; i < f->GetNodeCount(); ++i) {
            CEdgeData* e = f->m_Edge[i];
            if (e == nullptr || !crosses(e)) continue;
            for (CTriangleData* g : e->m_FaceArray)
                if (!Holds(exclude, g) && !g_hash_table_contains(region, g)) {
                    g_hash_table_add(region, g);
                    queue.push_back(g);
                }
        }
        if (g_hash_table_size(region) > limit) {
            g_hash_table_remove_all(region);
            return false;
        }
    }
    return true;
}

// Empties the region unless its boundary records are exactly `boundary`.
void KeepOnlyMatchingBoundary(GHashTable* region, GHashTable* boundary,
                              COverlapErrorFunction::VertexRecords& vertices) {
    GHashTable* found =
        COverlapErrorFunction::FindErrorRegionTriangleBoundaryVertex(region, vertices);
    bool same = found != nullptr && boundary != nullptr &&
                g_hash_table_size(found) == g_hash_table_size(boundary);
    if (same) {
        GHashTableIter it;
        gpointer key = nullptr;
        g_hash_table_iter_init(&it, found);
        while (same && g_hash_table_iter_next(&it, &key, nullptr))
            same = g_hash_table_contains(boundary, key);
    }
    if (found != nullptr) g_hash_table_destroy(found);
    if (!same) g_hash_table_remove_all(region);
}

}  // namespace

void COverlapErrorFunction::CreateErrorTriangleVertexArray(CArray<CSurfaceData*>& surfaces,
                                                           ErrorFaceLists& errorFaces,
                                                           ErrorNodeLists& errorNodes) {
    const int n = surfaces.GetSize();
    errorFaces.assign(size_t(n), {});
    errorNodes.assign(size_t(n), {});
#pragma omp parallel for schedule(static)
    for (int s = 0; s < n; ++s) {
        CSurfaceData* surface = surfaces[s];
        if (!TakesPart(surface)) continue;
        for (CTriangleData* f : surface->m_FaceArray)
            for (int i = 0; i < f->GetNodeCount(); ++i) f->m_Vertex[i]->m_Flag = 0;
        std::vector<CTriangleData*>& faces = errorFaces[size_t(s)];
        std::vector<CVertexData*>& nodes = errorNodes[size_t(s)];
        for (CTriangleData* f : surface->m_FaceArray) {
            if (!IsErrorFace(f)) continue;
            faces.push_back(f);
            for (int i = 0; i < f->GetNodeCount(); ++i)
                if (f->m_Vertex[i]->m_Flag == 0) {
                    f->m_Vertex[i]->m_Flag = 1;
                    nodes.push_back(f->m_Vertex[i]);
                }
        }
        for (CVertexData* v : nodes) v->m_Flag = 0;
    }
}

GHashTable* COverlapErrorFunction::FindErrorRegionTriangleBoundaryVertex(GHashTable* region,
                                                                         VertexRecords& vertices) {
    if (region == nullptr || g_hash_table_size(region) == 0) return nullptr;
    // 2. Walk the part of the region connected to its first face.
    CTriangleData* start = FacesInCreationOrder(region).front();
    std::unordered_set<CTriangleData*> visited{start};
    std::deque<CTriangleData*> queue{start};
    std::vector<CVertexData*> boundaryNodes;
    std::unordered_set<CVertexData*> seen;
    while (!queue.empty()) {
        CTriangleData* f = queue.front();
        queue.pop_front();
        for (int i = 0; i < f->GetNodeCount(); ++i) {
            CEdgeData* e = f->m_Edge[i];
            if (e == nullptr) continue;
            for (CTriangleData* g : e->m_FaceArray) {
                if (visited.count(g)) continue;
                if (g_hash_table_contains(region, g)) {
                    visited.insert(g);
                    queue.push_back(g);
                    continue;
                }
                e->m_Flag = 1;
                for (CVertexData* v : e->m_Vertex)
                    if (seen.insert(v).second) boundaryNodes.push_back(v);
            }
        }
    }
    // 3. Every boundary node must be shared.
    for (CVertexData* v : boundaryNodes)
        if (RecordOf(v, vertices) == nullptr) return nullptr;
    GHashTable* boundary = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (CVertexData* v : boundaryNodes) {
        gpointer number = GINT_TO_POINTER(int(v->m_AttachData));
        g_hash_table_insert(boundary, number, number);
        for (CVertexData* member : RecordOf(v, vertices)->m_Items) member->m_Flag = 1;
    }
    return boundary;
}

CTriangleData* COverlapErrorFunction::FindFirstMatchTriangle(std::vector<CTriangleData*>& faces,
                                                             GHashTable* exclude,
                                                             GHashTable* target, EdgeRecords& edges,
                                                             bool best, double angleLimit) {
    CTriangleData* bestFace = nullptr;
    double bestAngle = std::numeric_limits<double>::max();
    for (CTriangleData* f : faces) {
        if (f->m_Flag == 0 || Holds(exclude, f)) continue;
        for (int i = 0; i < f->GetNodeCount(); ++i) {
            CEdgeData* e = f->m_Edge[i];
            // 1. An edge between marked nodes, paired, with a corner opposite it.
            if (e == nullptr || !BothEndsMarked(e) || e->m_AttachData == -1) continue;
            const CVertexData* x = m_DataTriangleTool.Find_Edge_Opposite_Vertex(e, f);
            if (x == nullptr) continue;
            // 2-3. A partner edge whose target face lies on the same side.
            const double angle = MatchAngle(e, DirectionIntoFace(e, x), target, edges, angleLimit);
            if (angle < 0.0) continue;
            // 4. Taken at once at the rim of the marked area, or the best overall.
            if (!best) {
                if (MarkedFaces(e) == 1) return f;
                continue;
            }
            if (angle < bestAngle) bestAngle = angle, bestFace = f;
            break;
        }
    }
    return best ? bestFace : nullptr;
}

void COverlapErrorFunction::FindMatchBoundaryErrorRegion(GHashTable* /*unused*/,
                                                         std::vector<CTriangleData*>& faces,
                                                         GHashTable* region, GHashTable* exclude,
                                                         GHashTable* boundary,
                                                         VertexRecords& vertices) {
    if (region == nullptr) return;
    g_hash_table_remove_all(region);
    // 1. A marked face at the rim of the marked area.
    CTriangleData* seed = nullptr;
    for (CTriangleData* f : faces) {
        if (f->m_Flag == 0 || Holds(exclude, f)) continue;
        for (int i = 0; i < f->GetNodeCount() && seed == nullptr; ++i) {
            const CEdgeData* e = f->m_Edge[i];
            if (e != nullptr && BothEndsMarked(e) && MarkedFaces(e) == 1) seed = f;
        }
        if (seed != nullptr) break;
    }
    if (seed == nullptr) return;
    // 2-3. Grown up to the marked boundary, then checked against it.
    if (!GrowRegion(seed, region, exclude, faces.size(),
                    [](const CEdgeData* e) { return !BothEndsMarked(e); }))
        return;
    KeepOnlyMatchingBoundary(region, boundary, vertices);
}

void COverlapErrorFunction::FindMatchBoundaryErrorRegion_CheckEdge(
    std::vector<CTriangleData*>& faces, GHashTable* region, GHashTable* exclude,
    GHashTable* boundary, VertexRecords& vertices, GHashTable* target, EdgeRecords& edges) {
    if (region == nullptr) return;
    g_hash_table_remove_all(region);
    CTriangleData* seed =
        FindFirstMatchTriangle(faces, exclude, target, edges, false, kFirstMatchAngle);
    if (seed == nullptr)
        seed = FindFirstMatchTriangle(faces, exclude, target, edges, true, kBestMatchAngle);
    if (seed == nullptr) return;
    GrowRegion(seed, region, exclude, std::numeric_limits<size_t>::max(),
               [](const CEdgeData* e) { return e->m_Flag == 0; });
    KeepOnlyMatchingBoundary(region, boundary, vertices);
}
