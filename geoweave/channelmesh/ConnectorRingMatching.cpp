// Clean-up of a layered connector surface (slivers collapsed through every layer at once),
// folded boundary triangles swapped, and a finished connector volume appended to the solid
// under construction on the pipe rings' own end nodes.
#include <glib.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "channelmesh/internal/ConnectorAppend.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "corvane/DataModel.h"
#include "facade/internal/VolumeLines.h"
#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/ToolObjects.h"

namespace {

// A triangle as bad as this loses its shortest edge.
constexpr double kBadAspectRatio = 20.0;

// The working surface of one pass over layer list 0: face t has attach word t, each distinct
// solid node one vertex whose attach word is the node index.
std::unique_ptr<CSurfaceData> OuterLayerSurface(const std::vector<int>& outer) {
    auto surface = std::make_unique<CSurfaceData>();
    const std::vector<Vec3f>& nodes = *SolidMeshUnderConstruction->m_VertexDataVector;
    // Vertices are shared by node index, not by position, so two solid nodes at the same place
    // stay two vertices and the faces around them are not neighbours.
    std::unordered_map<int, CVertexData*> vertexOf;
    const auto vertex = [&](int node) {
        CVertexData*& v = vertexOf[node];
        if (v == nullptr) {
            v = new CVertexData(nodes[size_t(node)]);
            v->m_AttachData = node;
            surface->m_VertexArray.push_back(v);
        }
        return v;
    };
    // A trailing incomplete triple is dropped: 7 entries give faces 0 and 1, and entry 6 is
    // ignored.
    for (size_t t = 0; t + 2 < outer.size(); t += 3) {
        auto* face = new CTriangleData();
        for (int k = 0; k < 3; ++k) face->m_Vertex[k] = vertex(outer[t + size_t(k)]);
        face->m_AttachData = int64_t(t / 3);
        face->m_Flag = 0;
        surface->m_FaceArray.push_back(face);
    }
    surface->UpdateHashTable();
    return surface;
}

// Compares pointers, so the vertex must come from the same surface; returns -1 when it is not a
// corner. The pass casts the result to size_t without a check, relying on the vertex being an end
// of one of the face's own edges.
int CornerOf(const CTriangleData* face, const CVertexData* v) {
    for (int k = 0; k < 3; ++k)
        if (face->m_Vertex[k] == v) return k;
    return -1;
}

// Moves solid node `a` and its followers onto node `b`; b's followers become a, a's and
// b's own: a node collapsed onto b earlier must go wherever b goes later, or the prisms
// naming it and its old partner turn inside out.
void MoveNodeOnto(int a, int b, std::vector<std::vector<int>>& followers,
                  std::vector<char>& locked) {
    std::vector<Vec3f>& nodes = *SolidMeshUnderConstruction->m_VertexDataVector;
    nodes[size_t(a)] = nodes[size_t(b)];
    for (int f : followers[size_t(a)]) nodes[size_t(f)] = nodes[size_t(b)];
    // A node locked here takes no part in another collapse until the next pass, which starts with
    // fresh locks.
    locked[size_t(a)] = locked[size_t(b)] = 1;
    // With a = 5 followed by {7} and b = 9 followed by {2}, node 9 ends up followed by {5, 7, 2};
    // a later collapse of 9 onto 12 then carries all three along.
    std::vector<int> moved{a};
    moved.insert(moved.end(), followers[size_t(a)].begin(), followers[size_t(a)].end());
    moved.insert(moved.end(), followers[size_t(b)].begin(), followers[size_t(b)].end());
    followers[size_t(b)] = std::move(moved);
}

}  // namespace

// Repeats the pass until nothing more is removed. This ends because a pass returns true only when
// the innermost layer's list has become shorter. The followers are reset here once and then
// accumulate over the passes, so nodes collapsed in an early pass still move with their partner in
// a later one.
void PipeMeshBuilder::CollapseBadConnectorTriangles(std::vector<std::vector<int>>& layers,
                                                    std::vector<std::vector<int>>& followers,
                                                    const ConnectorCollapseFilter& allowed) {
    if (SolidMeshUnderConstruction == nullptr) return;
    followers.assign(SolidMeshUnderConstruction->m_VertexDataVector->size(), {});
    while (CollapseBadConnectorTrianglesPass(layers, followers, allowed)) {
    }
}

// Picks slivers on layer 0 only and applies each collapse to the same corner of the same row in
// the first LayerCount lists. This needs the lists to run in parallel: entry e of every layer must
// be that layer's copy of entry e of layer 0. Further lists are left as they are.
bool PipeMeshBuilder::CollapseBadConnectorTrianglesPass(std::vector<std::vector<int>>& layers,
                                                        std::vector<std::vector<int>>& followers,
                                                        const ConnectorCollapseFilter& allowed) {
    const int L = LayerCount;
    if (SolidMeshUnderConstruction == nullptr || int(layers.size()) < L || L < 1) return false;
    const size_t nodeCount = SolidMeshUnderConstruction->m_VertexDataVector->size();
    const size_t entries = layers[0].size() - layers[0].size() % 3;
    // All indices are checked before anything is moved, so refused input leaves the lists and the
    // nodes untouched.
    for (int k = 0; k < L; ++k) {
        if (layers[size_t(k)].size() < entries) return false;
        for (size_t e = 0; e < entries; ++e)
            if (layers[size_t(k)][e] < 0 || size_t(layers[size_t(k)][e]) >= nodeCount) return false;
    }
    if (followers.size() < nodeCount) followers.resize(nodeCount);

    std::unique_ptr<CSurfaceData> surface = OuterLayerSurface(layers[0]);
    m_DataSurfaceTool.BuildRelationship(false, surface.get(), false);
    const std::vector<CTriangleData*>& faces = surface->m_FaceArray;
    const int faceCount = int(faces.size());
    // Ratios are measured once, before any collapse, and each iteration writes only its own slot.
    // Faces reshaped during this pass are judged anew in the next one, on a newly built surface.
    std::vector<double> ratio(faces.size());
#pragma omp parallel for schedule(static)
    for (int t = 0; t < faceCount; ++t)
        ratio[size_t(t)] = m_DataTriangleTool.AspectRatio(faces[size_t(t)]);

    std::vector<char> locked(nodeCount, 0);
    for (int i = 0; i < faceCount; ++i) {
        CTriangleData* face = faces[size_t(i)];
        // A set flag marks a face already removed in this pass. A ratio of exactly 20 counts as
        // bad.
        if (face->m_Flag != 0 || ratio[size_t(i)] < kBadAspectRatio) continue;
        int shortest = 0;
        double least = m_DataEdgeTool.EdgeLengthSquared(face->m_Edge[0]);
        for (int s = 1; s < 3; ++s) {
            const double l = m_DataEdgeTool.EdgeLengthSquared(face->m_Edge[s]);
            if (l < least) least = l, shortest = s;
        }
        CEdgeData* e = face->m_Edge[shortest];
        // Only an edge between exactly two remaining faces may collapse; this keeps the surface's
        // border edges in place, and both faces disappear together.
        if (e->m_FaceArray.size() != 2 || e->m_FaceArray[0]->m_Flag != 0 ||
            e->m_FaceArray[1]->m_Flag != 0)
            continue;
        CVertexData* a = e->m_Vertex[0];
        CVertexData* b = e->m_Vertex[1];
        // After a collapse the working faces still point to a, as only the layer lists are
        // rewritten, so a second collapse at either end would work from outdated links.
        if (locked[size_t(a->m_AttachData)] || locked[size_t(b->m_AttachData)]) continue;
        // The corner found on layer 0 holds for every layer: for face 4 and corner 1, entry 3 * 4
        // + 1 = 13 of each list is that layer's copy of a.
        const size_t pa = size_t(CornerOf(face, a)), pb = size_t(CornerOf(face, b));
        const size_t row = 3 * size_t(i);
        // The filter sees the complete set of moves, followers included and over all layers,
        // before anything changes. One refusal therefore keeps the sliver whole in every layer; an
        // empty filter permits every collapse.
        if (allowed) {
            ConnectorCollapseMoves moves;
            for (int k = 0; k < L; ++k) {
                const int from = layers[size_t(k)][row + pa], onto = layers[size_t(k)][row + pb];
                moves.emplace_back(from, onto);
                for (const int f : followers[size_t(from)]) moves.emplace_back(f, onto);
            }
            if (!allowed(moves)) continue;
        }
        a->m_Position = b->m_Position;
        e->m_FaceArray[0]->m_Flag = e->m_FaceArray[1]->m_Flag = 1;
        // Must come before the lists are rewritten below, since afterwards row + pa can already
        // name b's node and the node to move would be lost.
        for (int k = 0; k < L; ++k)
            MoveNodeOnto(layers[size_t(k)][row + pa], layers[size_t(k)][row + pb], followers,
                         locked);
        // Every face around a now names b's nodes in every layer.
        GSList* around = m_DataVertexTool.FindVertexNeighborFace(a);
        for (GSList* it = around; it != nullptr; it = it->next) {
            const auto* other = static_cast<const CTriangleData*>(it->data);
            const size_t otherRow = 3 * size_t(other->m_AttachData);
            for (int s = 0; s < 3; ++s) {
                if (other->m_Vertex[s] != a) continue;
                for (int k = 0; k < L; ++k)
                    layers[size_t(k)][otherRow + size_t(s)] = layers[size_t(k)][row + pb];
            }
        }
        // Frees only the list cells; the faces still belong to the surface and their flags are
        // read below.
        g_slist_free(around);
    }

    m_DataSurfaceTool.RemoveAllRelation(surface.get());
    const size_t before = layers[size_t(L - 1)].size();
    // Compacts each list in place; the write position never passes the read position. With flags
    // 0, 1, 1, 0, entries 9 to 11 move to 3 to 5 and the size becomes 6. Every layer drops the
    // same rows, so the lists stay parallel. Collapsed nodes remain in the solid's node vector,
    // which keeps all other indices valid.
    for (int k = 0; k < L; ++k) {
        std::vector<int>& list = layers[size_t(k)];
        size_t kept = 0;
        for (int t = 0; t < faceCount; ++t) {
            if (faces[size_t(t)]->m_Flag != 0) continue;
            for (size_t c = 0; c < 3; ++c) list[kept++] = list[3 * size_t(t) + c];
        }
        list.resize(kept);
    }
    return layers[size_t(L - 1)].size() < before;
}

// For each border edge, looks at the one face on it and swaps the first of its inner edges across
// which the surface folds by more than 60 degrees.
void PipeMeshBuilder::SwapFoldedEdgesAtBoundary(CSurfaceData* mesh) {
    if (mesh == nullptr) return;
    m_DataSurfaceTool.BuildRelationship(true, mesh, false);
    // Border edges are gathered before the first swap, so the walk does not depend on an edge list
    // that swapping changes.
    std::vector<CEdgeData*> edges, boundary;
    m_DataSurfaceTool.Surface_Edge_Array(mesh, edges);
    for (CEdgeData* e : edges)
        if (e->m_FaceArray.size() == 1) boundary.push_back(e);
    for (CEdgeData* edge : boundary) {
        // Its face now, which an earlier swap may have replaced.
        if (edge->m_FaceArray.size() != 1) continue;
        CTriangleData* face = edge->m_FaceArray[0];
        for (int s = 0; s < 3; ++s) {
            CEdgeData* inner = face->m_Edge[s];
            // Passes over the border edge itself, which has one face, and edges shared by more
            // than two.
            if (inner == nullptr || inner->m_FaceArray.size() != 2) continue;
            const double angle = m_DataTriangleTool.Face_And_Face_Angle(inner->m_FaceArray[0],
                                                                        inner->m_FaceArray[1]);
            if (std::abs(angle) <= 60.0) continue;
            m_DataEdgeTool.SwapEdge(mesh, inner);
            // The swap changes the face being walked, so its other edges are not examined; each
            // border edge causes at most one swap.
            break;
        }
    }
    m_DataSurfaceTool.RemoveAllRelation(mesh);
}

// Collects the end-ring nodes of every pipe end joined at the channel node and offers them as
// claims, so that the connector is attached to existing ring nodes instead of duplicates.
void PipeMeshBuilder::MatchConnectorPointsToRings(const CSolidDataNew* connector,
                                                  const int& nodeIndex) {
    CSolidDataNew* solid = SolidMeshUnderConstruction;
    if (solid == nullptr || connector == nullptr || nodeIndex < 0 ||
        nodeIndex >= ChannelNodeTable.GetSize())
        return;
    std::vector<int> claims;
    for (int code : ChannelNodeTable[nodeIndex].JoinedEnds) {
        const int line = code / 2, end = code % 2;
        if (line < 0 || line >= WorkingVolumeLineTable.GetSize()) continue;
        const std::shared_ptr<std::vector<int>>& ring =
            WorkingVolumeLineTable[line].EndRingNodeIds[end];
        if (ring) claims.insert(claims.end(), ring->begin(), ring->end());
    }
    channelmesh_internal::AppendConnectorOnClaimedNodes(*solid, *connector, claims);
}

namespace channelmesh_internal {

// Builds a map from connector points to solid nodes, first from the claims and then from newly
// added nodes, and copies the cells through it. A connector without points or without cells
// changes nothing.
void AppendConnectorOnClaimedNodes(CSolidDataNew& solid, const CSolidDataNew& connector,
                                   const std::vector<int>& claims, double reach) {
    const auto any = [](const auto* v) { return v != nullptr && !v->empty(); };
    if (!any(connector.m_VertexDataVector) ||
        !(any(connector.m_TetrahedralDataVector) || any(connector.m_PrismDataVector) ||
          any(connector.m_PyramidDataVector) || any(connector.m_HexahedralDataVector)))
        return;
    if (solid.m_VertexDataVector == nullptr) solid.m_VertexDataVector = new std::vector<Vec3f>;
    std::vector<Vec3f>& nodes = *solid.m_VertexDataVector;
    const std::vector<Vec3f>& points = *connector.m_VertexDataVector;
    std::vector<int> match(points.size(), -1);
    {
        ANNKdTree_Vexel_Base tree;
        tree.CreateANNKdTree(points, 30);
        // The search runs from each claimed node to its nearest connector point. When two claims
        // find the same point, the later one holds it. A reach of zero or less sets no distance
        // limit; with reach 0.5, a point 0.6 away is not matched.
        for (int g : claims) {
            int nearest = -1;
            if (g >= 0 && size_t(g) < nodes.size() &&
                tree.SearchANNNearPoint_FindKNearstPoint(nodes[size_t(g)], nearest) &&
                (reach <= 0 || nodes[size_t(g)].distance(points[size_t(nearest)]) <= reach))
                match[size_t(nearest)] = g;
        }
    }
    // Only unclaimed connector nodes become new nodes.
    for (size_t p = 0; p < points.size(); ++p)
        if (match[p] < 0) {
            // The size is read before the push, so it is the new node's index. With 100 solid
            // nodes and point 2 of 5 claimed by node 40, the map becomes 100, 101, 40, 102, 103. A
            // claimed point takes the ring node's position, not its own.
            match[p] = int(nodes.size());
            nodes.push_back(points[p]);
        }
    const auto append = [&](const auto* from, auto*& to) {
        if (from == nullptr) return;
        if (to == nullptr) to = new std::decay_t<decltype(*to)>;
        for (const auto& cell : *from) {
            typename std::decay_t<decltype(*to)>::value_type copy;
            copy.m_Type = cell.m_Type;
            bool valid = true;
            for (int k = 0; k < cell.GetNodeCount(); ++k) {
                const int n = cell.GetNodeIndices()[k];
                // Once false, valid stays false, so the map is never read out of range.
                valid = valid && n >= 0 && size_t(n) < match.size();
                if (valid) copy.GetNodeIndices()[k] = match[size_t(n)];
            }
            // A cell naming a node the connector does not have is not taken over.
            if (valid) to->push_back(copy);
        }
    };
    append(connector.m_HexahedralDataVector, solid.m_HexahedralDataVector);
    append(connector.m_PrismDataVector, solid.m_PrismDataVector);
    append(connector.m_PyramidDataVector, solid.m_PyramidDataVector);
    append(connector.m_TetrahedralDataVector, solid.m_TetrahedralDataVector);
    const auto count = [](const auto* v) { return v == nullptr ? 0 : int32_t(v->size()); };
    // The stored counts must follow the vector lengths after appending.
    solid.m_VertexDataVectorCount = int32_t(nodes.size());
    solid.m_HexahedralCount = count(solid.m_HexahedralDataVector);
    solid.m_PrismCount = count(solid.m_PrismDataVector);
    solid.m_PyramidCount = count(solid.m_PyramidDataVector);
    solid.m_TetrahedralCount = count(solid.m_TetrahedralDataVector);
}

}  // namespace channelmesh_internal
