/*
 * Finds the nodes on sharp edges of the surfaces, rates how sharp the mesh is at a single node,
 * and passes debug points to the host view. One search numbers the sharp edges surface by surface,
 * borrowing the attach words of edges and nodes and restoring them afterwards. The other also
 * takes border and non-manifold edges and spreads through the vertex records, so it needs the
 * attach words to hold record numbers. Both return a new hash table that the caller must destroy.
 * Edge tests run in parallel, while the tables are filled serially.
 */
#include <algorithm>
#include <vector>

#include "hostview/HostMessages.h"
#include "overlap/internal/OverlapHelpers.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/OverlapErrorFunction.h"
#include "trellis/ToolObjects.h"
#include "win/WinApi.h"

using namespace overlap_internal;

namespace {

// The surface's distinct edges in face and slot order.
std::vector<CEdgeData*> EdgesOf(CSurfaceData* s) {
    std::vector<CEdgeData*> edges;
    m_DataSurfaceTool.Surface_Edge_Array(s, edges);
    return edges;
}

// The vertex record an attach word names (no flag needed); null for none.
const COverlapMapData<CVertexData>* RecordNamed(const CVertexData* v,
                                                const COverlapErrorFunction::VertexRecords& r) {
    if (v == nullptr || v->m_AttachData < 1 || v->m_AttachData > int64_t(r.size())) return nullptr;
    return &r[size_t(v->m_AttachData - 1)];
}

// Sum of the face-to-face angles of the node's edges with two faces or more.
double FeatureSum(CVertexData* v) {
    // Edges with one face add nothing, and of three or more faces only the first two count. Edges
    // with angles 10, 20 and 30 give 60.
    double sum = 0.0;
    for (CEdgeData* e : v->m_EdgeArray)
        if (e->m_FaceArray.size() >= 2)
            sum += m_DataTriangleTool.Face_And_Face_Angle(e->m_FaceArray[0], e->m_FaceArray[1]);
    return sum;
}

// Numbers the feature edges of one surface and enters their nodes in the corner result.
void NumberFeatureLines(CSurfaceData* s, double featureAngle, GHashTable* result) {
    // a. Feature marks, the edges' attach words saved.
    const std::vector<CEdgeData*> edges = EdgesOf(s);
    // Saved words are matched to edges by index, so the edge list must stay unchanged until they
    // are put back.
    std::vector<int64_t> savedEdges(edges.size());
#pragma omp parallel for schedule(static)
    for (long k = 0; k < long(edges.size()); ++k) {
        CEdgeData* e = edges[size_t(k)];
        savedEdges[size_t(k)] = e->m_AttachData;
        e->m_AttachData = 0;
        // The stored normals are read here, so they must be current; FindCornerVertex recomputes
        // them first. Unlike in FindFeatureVertex, edges without exactly two faces are not marked.
        e->m_Flag = e->m_FaceArray.size() == 2 &&
                    AngleOf2Vector(e->m_FaceArray[0]->m_Normal, e->m_FaceArray[1]->m_Normal,
                                   true) >= featureAngle;
    }
    // b. Numbers in edge order; c. the nodes' attach words saved.
    int64_t number = 0;
    // Numbers start at 1 so that 0 can mean an unnumbered edge or an unreached node.
    for (CEdgeData* e : edges)
        if (e->m_Flag) e->m_AttachData = ++number;
    const std::vector<CVertexData*>& nodes = s->m_VertexArray;
    std::vector<int64_t> savedNodes(nodes.size());
    for (size_t k = 0; k < nodes.size(); ++k) {
        savedNodes[k] = nodes[k]->m_AttachData;
        nodes[k]->m_AttachData = 0;
        nodes[k]->m_Flag = 0;
    }
    // d. A node reached by two numbers is a corner.
    for (CEdgeData* e : edges) {
        if (!e->m_Flag) continue;
        for (CVertexData* v : e->m_Vertex) {
            // The first number stays. If edges 1 and 2 meet at a node, it takes 1, then differs
            // from 2 and is flagged.
            if (v->m_AttachData == 0)
                v->m_AttachData = e->m_AttachData;
            else if (v->m_AttachData != e->m_AttachData)
                v->m_Flag = 1;
        }
    }
    // e., f. The result, and the attach words put back.
    for (size_t k = 0; k < edges.size(); ++k) edges[k]->m_AttachData = savedEdges[k];
    for (size_t k = 0; k < nodes.size(); ++k) {
        // Every node on a numbered edge is entered, with its lowest number because edges were
        // visited in rising order. Corners are told apart only by the flag left on the node. The
        // entry must be made before the saved word overwrites the number.
        if (nodes[k]->m_AttachData > 0)
            g_hash_table_insert(result, nodes[k], GINT_TO_POINTER(int(nodes[k]->m_AttachData)));
        nodes[k]->m_AttachData = savedNodes[k];
    }
}

}  // namespace

GHashTable* COverlapErrorFunction::FindCornerVertex(CArray<CSurfaceData*>& surfaces,
                                                    double featureAngle, double /*secondAngle*/) {
    const int n = surfaces.GetSize();
#pragma omp parallel for schedule(static)
    // All normals are finished before the numbering starts, as it compares the normals of
    // neighbouring faces.
    for (int s = 0; s < n; ++s)
        if (TakesPart(surfaces[s]))
            for (CTriangleData* f : surfaces[s]->m_FaceArray)
                m_DataTriangleTool.CalCulate_Face_Normal(f);
    GHashTable* result = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (int s = 0; s < n; ++s)
        if (TakesPart(surfaces[s])) NumberFeatureLines(surfaces[s], featureAngle, result);
    return result;
}

GHashTable* COverlapErrorFunction::FindFeatureVertex(CArray<CSurfaceData*>& surfaces,
                                                     double featureAngle, VertexRecords& vertices) {
    GHashTable* result = g_hash_table_new(g_direct_hash, g_direct_equal);
    std::vector<CVertexData*> found;
    // The table rejects duplicates, while the vector keeps the order of discovery for the partner
    // step.
    auto add = [&](CVertexData* v) {
        if (v != nullptr && !g_hash_table_contains(result, v)) {
            g_hash_table_insert(result, v, v);
            found.push_back(v);
        }
    };
    // 1. Ends of border, non-manifold and feature edges.
    for (int s = 0; s < surfaces.GetSize(); ++s) {
        if (!TakesPart(surfaces[s])) continue;
        const std::vector<CEdgeData*> edges = EdgesOf(surfaces[s]);
        // Bytes are used because a vector of bool packs its flags into shared words, which the
        // threads below would overwrite for each other.
        std::vector<char> flagged(edges.size(), 0);
#pragma omp parallel for schedule(static)
        for (long k = 0; k < long(edges.size()); ++k) {
            const CEdgeData* e = edges[size_t(k)];
            // The size test comes first, so the angle is only taken when both faces exist.
            flagged[size_t(k)] = e->m_FaceArray.size() != 2 ||
                                 m_DataTriangleTool.Face_And_Face_Angle(
                                     e->m_FaceArray[0], e->m_FaceArray[1]) >= featureAngle;
        }
        for (size_t k = 0; k < edges.size(); ++k)
            if (flagged[k]) add(edges[k]->m_Vertex[0]), add(edges[k]->m_Vertex[1]);
    }
    // 2. Their coincident partners.
    const std::vector<CVertexData*> first = found;
    for (CVertexData* v : first)
        if (const auto* record = RecordNamed(v, vertices))
            for (CVertexData* member : record->m_Items) add(member);
    return result;
}

double COverlapErrorFunction::CreateCVertexDataFeatureAngle(CVertexData* node,
                                                            VertexRecords& vertices, bool) {
    if (node == nullptr) return 0.0;
    const auto* record = RecordNamed(node, vertices);
    if (record == nullptr) return std::max(0.0, FeatureSum(node));
    double largest = 0.0;
    // The sharpest member decides: sums of 30 and 75 on two coincident nodes give 75.
    for (CVertexData* member : record->m_Items) largest = std::max(largest, FeatureSum(member));
    return largest;
}

void COverlapErrorFunction::SendOverlapDebugPoint(Vec3f point) {
    if (g_pOverlapView == nullptr) return;
    auto* copy = new double[3]{point.x, point.y, point.z};
    int32_t record[2] = {1, 1};
    // SendMessageW returns only after the window has handled the message, so the point can be
    // freed right after it and the record can live on the stack. A posted message would leave both
    // pointers dangling.
    SendMessageW(g_pOverlapView->GetSafeHwnd(), hostview::MSG_SHOW_POINT,
                 reinterpret_cast<WPARAM>(copy), reinterpret_cast<LPARAM>(record));
    delete[] copy;
}
