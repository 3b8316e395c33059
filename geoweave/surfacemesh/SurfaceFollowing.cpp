// Edge swaps that make a following surface take the triangulation of a leading one.
#include "surfacemesh/internal/SurfaceFollowing.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "corvane/EdgeData.h"
#include "corvane/SurfaceData.h"
#include "corvane/TriangleData.h"
#include "corvane/VertexData.h"
#include "lumivex/ANNTtool.h"
#include "trellis/ToolObjects.h"

namespace {

using NodeMap = std::unordered_map<CVertexData*, CVertexData*>;

// The local size of a node of A, null when it has none.
const double* LocalSize(GHashTable* sizes, CVertexData* node) {
    return sizes ? static_cast<const double*>(g_hash_table_lookup(sizes, node)) : nullptr;
}

// Each node of A onto its nearest node of B, when close enough (squared distances).
NodeMap MapNodes(CSurfaceData* a, CSurfaceData* b, double tolerance, GHashTable* sizes) {
    NodeMap map;
    ANNTree* tree = ANNTtool::MakeAnnTool(b->m_VertexArray);
    if (tree == nullptr) return map;
    for (CVertexData* node : a->m_VertexArray) {
        int index = -1;
        double d2 = 0.0;
        if (ANNTtool::AnnSearchKNearest(tree, node->m_Position, 1, &index, &d2) < 1) continue;
        const double* s = LocalSize(sizes, node);
        const double threshold = s ? *s * *s / 25.0 : tolerance * tolerance;
        if (threshold > d2) map.emplace(node, b->m_VertexArray[static_cast<size_t>(index)]);
    }
    ANNTtool::DestroyANNkdtree(tree);
    return map;
}

CVertexData* Mapped(const NodeMap& map, CVertexData* node) {
    const auto it = map.find(node);
    return it == map.end() ? nullptr : it->second;
}

// First pass for one face of A: when B lacks exactly one of the face's edges and its two
// found edges close a quadrilateral through one node o, swaps B's diagonal to o if it lies
// within the face's threshold.
void AddMissingDiagonal(CSurfaceData* b, CTriangleData* face, const NodeMap& map, double tolerance,
                        GHashTable* sizes) {
    const int n = face->GetNodeCount();
    std::vector<CVertexData*> m(static_cast<size_t>(n));
    double sizeSum = 0.0;
    for (int k = 0; k < n; ++k) {
        m[static_cast<size_t>(k)] = Mapped(map, face->m_Vertex[k]);
        if (m[static_cast<size_t>(k)] == nullptr) return;
        const double* s = LocalSize(sizes, face->m_Vertex[k]);
        sizeSum += s ? *s : 5.0 * tolerance;
    }
    const double threshold = 0.5 * sizeSum / n;
    std::vector<CEdgeData*> found;
    CVertexData* missing[3] = {nullptr, nullptr, nullptr};
    for (int k = 0; k < n; ++k) {
        CVertexData* p = m[static_cast<size_t>(k)];
        CVertexData* q = m[static_cast<size_t>((k + 1) % n)];
        if (CEdgeData* e = m_DataEdgeTool.FindConnectEdge(p, q)) {
            found.push_back(e);
        } else {  // the last missing edge wins
            missing[0] = p, missing[1] = q, missing[2] = m[static_cast<size_t>((k + 2) % n)];
        }
    }
    if (found.size() != 2) return;
    for (CTriangleData* f1 : found[0]->m_FaceArray) {
        for (CTriangleData* f2 : found[1]->m_FaceArray) {
            CVertexData* o = m_DataTriangleTool.Find_Edge_Opposite_Vertex(found[0], f1);
            if (o == nullptr || o != m_DataTriangleTool.Find_Edge_Opposite_Vertex(found[1], f2))
                continue;
            const double d =
                m_DataEdgeTool.Edge_Edge_Dist(missing[2]->m_Position, o->m_Position,
                                              missing[0]->m_Position, missing[1]->m_Position);
            if (threshold > d) {
                if (CEdgeData* diagonal = m_DataEdgeTool.FindConnectEdge(missing[2], o))
                    m_DataEdgeTool.SwapEdge(b, diagonal);
                return;  // the swap freed the edges being walked
            }
        }
    }
}

// Second pass for one inner edge of A: when B lacks it but has the crossing diagonal of the
// same quadrilateral, swaps that diagonal. True when it swapped.
bool SwapCrossingDiagonal(CSurfaceData* b, CEdgeData* edge, const NodeMap& map) {
    if (edge->m_FaceArray.size() != 2) return false;
    CVertexData* a0 = Mapped(map, edge->m_Vertex[0]);
    CVertexData* a1 = Mapped(map, edge->m_Vertex[1]);
    CVertexData* c0 =
        Mapped(map, m_DataTriangleTool.Find_Edge_Opposite_Vertex(edge, edge->m_FaceArray[0]));
    CVertexData* c1 =
        Mapped(map, m_DataTriangleTool.Find_Edge_Opposite_Vertex(edge, edge->m_FaceArray[1]));
    if (!a0 || !a1 || !c0 || !c1 || m_DataEdgeTool.FindConnectEdge(a1, a0)) return false;
    CEdgeData* crossing = m_DataEdgeTool.FindConnectEdge(c0, c1);
    if (crossing == nullptr || crossing->m_FaceArray.size() != 2) return false;
    for (CTriangleData* f : crossing->m_FaceArray) {
        CVertexData* o = m_DataTriangleTool.Find_Edge_Opposite_Vertex(crossing, f);
        if (o == nullptr || (o != a0 && o != a1)) return false;
    }
    m_DataEdgeTool.SwapEdge(b, crossing);
    return true;
}

}  // namespace

void SwapEdgesAgainstNeighbourSurface(CArray<CSurfaceData*>& objects, int i, int j,
                                      double tolerance, GHashTable* sizes) {
    CSurfaceData* a = objects[i];
    CSurfaceData* b = objects[j];
    // 1. Node map.
    const NodeMap map = MapNodes(a, b, tolerance, sizes);
    if (map.empty()) return;
    // 2. Faces of A that B lacks one edge of.
    for (CTriangleData* face : a->m_FaceArray)
        if (face->m_AttachData != 0) AddMissingDiagonal(b, face, map, tolerance, sizes);
    // 3. Inner edges of A that B crosses.
    std::unordered_set<CEdgeData*> visited;
    for (CTriangleData* face : a->m_FaceArray) {
        for (int k = 0; k < face->GetNodeCount(); ++k) {
            CEdgeData* edge = face->m_Edge[k];
            if (edge == nullptr || !visited.insert(edge).second) continue;
            if (SwapCrossingDiagonal(b, edge, map)) break;
        }
    }
}
