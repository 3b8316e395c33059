// Duplicate nodes and faces left by snapping and imprinting, and the test that a set of faces
// lies on another surface with opposed orientation.
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "overlap/internal/OverlapHelpers.h"
#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/BoundaryLoops.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/OverlapErrorFunction.h"
#include "trellis/ToolObjects.h"

namespace {

using overlap_internal::BorrowedSurface;
using overlap_internal::FacesInCreationOrder;
using overlap_internal::PerSurfaceUndo;

// Nodes closer than this are the same point (an absolute length).
constexpr double kCoincidence = 1e-6;
// Neighbour buffer of the kd-tree searches.
constexpr int kSearchBuffer = 30;
// A merge that would make a corner of this many degrees or more is refused.
constexpr double kMergeAngleLimit = 170.0;

// Groups the surface's nodes: each node's attach word := the node-vector position of the
// first node of its group. A group is the unassigned nodes within the radius of its first
// node, so grouping is not transitive.
std::vector<int64_t> GroupCoincidentNodes(CSurfaceData* surface) {
    std::vector<CVertexData*>& nodes = surface->m_VertexArray;
    for (CVertexData* v : nodes) v->m_AttachData = -1;
    ANNKdTree_Vexel_Base tree;
    tree.CreateANNKdTree(nodes, kSearchBuffer);
    std::vector<int> found;
    std::vector<double> distances;
    for (size_t k = 0; k < nodes.size(); ++k) {
        if (nodes[k]->m_AttachData != -1) continue;
        nodes[k]->m_AttachData = int64_t(k);
        if (!tree.SearchANNNearPoint_basedOnDistance(nodes[k]->m_Position, found, distances,
                                                     kCoincidence, kSearchBuffer))
            continue;
        for (int j : found)
            if (nodes[size_t(j)]->m_AttachData == -1) nodes[size_t(j)]->m_AttachData = int64_t(k);
    }
    std::vector<int64_t> groups(nodes.size());
    for (size_t k = 0; k < nodes.size(); ++k) groups[k] = nodes[k]->m_AttachData;
    return groups;
}

// Merges every node into the first node of its group. A node freed by an earlier merge
// (its faces all gone) is skipped, as is a merge onto one.
void MergeGroups(CSurfaceData* surface, const std::vector<int64_t>& groups,
                 CUndo_CSurfaceData* undo) {
    const std::vector<CVertexData*> nodes = surface->m_VertexArray;
    std::unordered_set<CVertexData*> gone;
    std::vector<CVertexData*> freed;
    for (size_t k = 0; k < nodes.size(); ++k) {
        if (groups[k] == int64_t(k)) continue;
        CVertexData* u = nodes[k];
        CVertexData* w = nodes[size_t(groups[k])];
        if (gone.count(u) || gone.count(w)) continue;
        if (ReplaceCVertexDataInCSurfaceData(u, w, surface, undo, kMergeAngleLimit, &freed))
            gone.insert(freed.begin(), freed.end());
    }
}

// Removes, in face-vector order, every face that uses a node twice.
void RemoveDuplicateFaces(CSurfaceData* surface, CUndo_CSurfaceData* undo) {
    const std::vector<CTriangleData*> faces = surface->m_FaceArray;
    for (CTriangleData* f : faces) {
        if (!m_DataTriangleTool.Is_duplicate(f)) continue;
        if (undo == nullptr) {
            m_DataSurfaceTool.RemoveFace(f, surface);
            continue;
        }
        CVertexData* first = nullptr;
        CVertexData* second = nullptr;
        m_DataSurfaceTool.RemoveFace(f, surface, first, second);
        undo->AddStep(f, surface, CUndo_CSurfaceDataStep::kFaceRemoved);
    }
}

// The distinct nodes of the faces, in face order.
std::vector<CVertexData*> DistinctNodes(const std::vector<CTriangleData*>& faces) {
    std::vector<CVertexData*> nodes;
    std::unordered_set<CVertexData*> seen;
    for (CTriangleData* f : faces)
        for (int i = 0; i < f->GetNodeCount(); ++i)
            if (f->m_Vertex[i] != nullptr && seen.insert(f->m_Vertex[i]).second)
                nodes.push_back(f->m_Vertex[i]);
    return nodes;
}

// The mean of the unit normals of the node's distinct faces (through its edges), the normals
// recomputed first; zero for a node without faces.
Vec3f NodeNormal(CVertexData* v) {
    std::unordered_set<CTriangleData*> seen;
    Vec3f sum;
    for (CEdgeData* e : v->m_EdgeArray)
        for (CTriangleData* f : e->m_FaceArray)
            if (seen.insert(f).second) {
                m_DataTriangleTool.CalCulate_Face_Normal(f);
                sum += f->m_Normal;
            }
    return seen.empty() ? sum : sum / double(seen.size());
}

}  // namespace

void COverlapErrorFunction::CheckDuplicateTriangle(CArray<CSurfaceData*>& surfaces,
                                                   CUndo_CSurfaceData* undo) {
    const int n = surfaces.GetSize();
    // 1. Coincident groups per surface.
    std::vector<std::vector<int64_t>> groups(size_t(std::max(n, 0)));
    for (int s = 0; s < n; ++s)
        if (surfaces[s] != nullptr) groups[size_t(s)] = GroupCoincidentNodes(surfaces[s]);
    // 2-4. Merge, drop faces that collapsed, rebuild; each surface records into its own undo.
    PerSurfaceUndo records(undo, n);
#pragma omp parallel for schedule(static)
    for (int s = 0; s < n; ++s) {
        CSurfaceData* surface = surfaces[s];
        if (surface == nullptr) continue;
        m_DataSurfaceTool.BuildRelationship(true, surface, false);
        MergeGroups(surface, groups[size_t(s)], records.For(s));
        surface->HastableUpdataVector();
        RemoveDuplicateFaces(surface, records.For(s));
        surface->HastableUpdataVector();
        m_DataSurfaceTool.BuildRelationship(true, surface, false);
    }
    // 5. In surface order.
    records.Append();
}

bool COverlapErrorFunction::CheckAllTriangleMatched(GNode* otherTree, GHashTable* faces,
                                                    double lengthCap) {
    if (otherTree == nullptr || faces == nullptr || g_hash_table_size(faces) == 0) return false;
    // 2. The faces' own normals and their nodes.
    BorrowedSurface set(FacesInCreationOrder(faces));
    for (CTriangleData* f : set.get()->m_FaceArray) m_DataTriangleTool.CalCulate_Face_Normal(f);
    const std::vector<CVertexData*> nodes = DistinctNodes(set.get()->m_FaceArray);
    // 3. Half the box diagonal, capped.
    Vec3f maxCorner, minCorner;
    m_DataSurfaceTool.FindMinMax(maxCorner, minCorner, set.get());
    const double reach = 0.5 * std::min(maxCorner.distance(minCorner), lengthCap);
    // 4. Node normals over all their faces, not only the set's.
    std::vector<Vec3f> normals(nodes.size());
    for (size_t k = 0; k < nodes.size(); ++k) normals[k] = NodeNormal(nodes[k]);
    // 5. Each node near a face of the other surface that faces the other way.
    const int count = int(nodes.size());
    std::vector<char> matched(nodes.size(), 0);
#pragma omp parallel for schedule(static)
    for (int k = 0; k < count; ++k) {
        double distance = 0.0;
        const CTriangleData* nearest = m_DataTriangleTool.BboxTree_FineClosetTriangle(
            otherTree, nodes[size_t(k)]->m_Position, distance);
        matched[size_t(k)] = nearest != nullptr && distance <= reach &&
                             normals[size_t(k)].lengthSquared() > 0.0 &&
                             AngleOf2Vector(normals[size_t(k)], nearest->m_Normal, true) >= 90.0;
    }
    return std::all_of(matched.begin(), matched.end(), [](char m) { return m != 0; });
}
