// Assembly of the runner-cavity overlap mesh: node-to-cell index, section pyramids, face-set
// growth on the cavity, welded surface merge and the merge into the solid under construction.
#include <algorithm>
#include <memory>
#include <set>
#include <unordered_set>

#include "channelmesh/internal/GeometryHelpers.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "corvane/DataModel.h"
#include "facade/internal/VolumeLines.h"
#include "runner/internal/GateAssembly.h"
#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"

namespace {

// Weld reach: boundary nodes of different pieces this close (squared) are one node.
constexpr double kWeldDistanceSquared = 0.0001;
constexpr int kWeldCandidates = 5;
constexpr int kTreeSlots = 30;

// Calls `visit` for every cell of the four vectors, hexahedra first, each in vector order.
template <class Visit>
void ForEachCell(CSolidDataNew& solid, Visit visit) {
    if (solid.m_HexahedralDataVector)
        for (CHexahedralDataNew& c : *solid.m_HexahedralDataVector) visit(c);
    if (solid.m_PrismDataVector)
        for (CPrismDataNew& c : *solid.m_PrismDataVector) visit(c);
    if (solid.m_PyramidDataVector)
        for (CPyramidDataNew& c : *solid.m_PyramidDataVector) visit(c);
    if (solid.m_TetrahedralDataVector)
        for (CTetrahedralDataNew& c : *solid.m_TetrahedralDataVector) visit(c);
}

// Empties a cell's neighbour slots and lists: they point at cells that have moved, and the
// merge builds the relations again.
void ForgetRelations(CSolidBasicCell& c) {
    g_slist_free(c.m_pExtraNeighbor);
    c.m_pExtraNeighbor = nullptr;
    std::fill(std::begin(c.m_Neighbor), std::end(c.m_Neighbor), nullptr);
}

// A triangle of three given nodes with its unit normal, appended to the surface's vector and set.
CTriangleData* AddTriangle(CSurfaceData* s, CVertexData* a, CVertexData* b, CVertexData* c) {
    auto* f = new CTriangleData;
    f->m_bTriangle = true;
    f->m_Vertex[0] = a, f->m_Vertex[1] = b, f->m_Vertex[2] = c;
    channelmesh_internal::TriangleNormal(*f, f->m_Normal);
    s->m_FaceArray.push_back(f);
    g_hash_table_insert(s->m_FaceTable, f, f);
    return f;
}

// Keeps, in order, the cells whose type is below the removal mark.
template <class Cell>
void DropMarkedCells(std::vector<Cell>* cells, int32_t& count) {
    if (!cells) return;
    cells->erase(std::remove_if(
                     cells->begin(), cells->end(),
                     [](const Cell& c) { return c.m_Type == CSolidBasicCell::kMarkedForRemoval; }),
                 cells->end());
    cells->shrink_to_fit();
    count = static_cast<int32_t>(cells->size());
}

// Appends `from`'s cells to `to`, node numbers through `map`: a gate node met for the first
// time becomes a new solid node at its position.
template <class Cell>
void AppendGateCells(const std::vector<Cell>* from, std::vector<Cell>*& to, int32_t& count,
                     const std::vector<Vec3f>& gateNodes, std::vector<int>& map,
                     std::vector<Vec3f>& solidNodes) {
    if (!from || from->empty()) return;
    if (!to) to = new std::vector<Cell>;
    to->reserve(to->size() + from->size());
    for (const Cell& source : *from) {
        Cell c = source;
        ForgetRelations(c);
        c.m_EdgeArray.clear();  // edges of the gate mesh's own relation
        int32_t* nodes = c.GetNodeIndices();
        for (int j = 0; j < c.GetNodeCount(); ++j) {
            int& mapped = map[static_cast<size_t>(nodes[j])];
            if (mapped < 0) {
                mapped = static_cast<int>(solidNodes.size());
                solidNodes.push_back(gateNodes[static_cast<size_t>(nodes[j])]);
            }
            nodes[j] = mapped;
        }
        to->push_back(std::move(c));
    }
    count = static_cast<int32_t>(to->size());
}

// True when every prism, pyramid and tetrahedron of the gate mesh names one of its nodes.
bool GateCellsInRange(const CSolidDataNew* gate) {
    if (!gate) return true;
    const int count =
        gate->m_VertexDataVector ? static_cast<int>(gate->m_VertexDataVector->size()) : 0;
    bool ok = true;
    auto check = [&](const auto* cells) {
        if (!cells) return;
        for (const auto& c : *cells)
            for (int j = 0; j < c.GetNodeCount(); ++j)
                ok = ok && c.GetNodeIndices()[j] >= 0 && c.GetNodeIndices()[j] < count;
    };
    check(gate->m_PrismDataVector);
    check(gate->m_PyramidDataVector);
    check(gate->m_TetrahedralDataVector);
    return ok;
}

// The node numbers of every distinct EndRingNodeIds list of the working lines, renumbered
// through `newIndex` (-1 for a node that was dropped or lies outside the old numbering).
void RenumberEndRingNodeIds(const std::vector<int>& newIndex) {
    std::unordered_set<const std::vector<int>*> done;
    for (int i = 0; i < WorkingVolumeLineTable.GetSize(); ++i)
        for (std::shared_ptr<std::vector<int>>& list : WorkingVolumeLineTable[i].EndRingNodeIds) {
            if (!list || !done.insert(list.get()).second) continue;
            for (int& node : *list)
                node = node >= 0 && node < static_cast<int>(newIndex.size())
                           ? newIndex[static_cast<size_t>(node)]
                           : -1;
        }
}

}  // namespace

void BuildNodeCellIndex(NodeCellIndex& index, CSolidDataNew* solid) {
    ReleaseNodeCellIndex(index);
    if (!solid || !solid->m_VertexDataVector) return;
    index.resize(solid->m_VertexDataVector->size());
    ForEachCell(*solid, [&](CSolidBasicCell& cell) {
        const int32_t* nodes = cell.GetNodeIndices();
        for (int p = 0; p < cell.GetNodeCount(); ++p) {
            if (nodes[p] < 0 || nodes[p] >= static_cast<int>(index.size())) continue;
            GHashTable*& table = index[static_cast<size_t>(nodes[p])].Cells;
            if (!table) table = g_hash_table_new(g_direct_hash, g_direct_equal);
            if (!g_hash_table_contains(table, &cell))
                g_hash_table_insert(table, &cell, GINT_TO_POINTER(p));
        }
    });
}

CSurfaceData* BuildRingPyramids(const SectionNodeList& section, int& n, std::vector<Vec3f>& apexes,
                                std::vector<CPyramidDataNew>& pyramids, int apexBase,
                                const GateNode* gate) {
    const int L = static_cast<int>(section.size());
    if (!gate || n < 1 || L < 2 || (L - 1) % n != 0 || !SolidMeshUnderConstruction) return nullptr;
    const std::vector<Vec3f>& nodes = *SolidMeshUnderConstruction->m_VertexDataVector;
    const int N = static_cast<int>(nodes.size());
    const int K = (L - 1) / n;
    const int Q = (n - 1) * K;
    for (const auto& entry : section)
        if (entry.first < 0 || entry.first >= N) return nullptr;

    // 1. One vertex per section entry, carrying its node number.
    auto* ring = new CSurfaceData;
    ring->m_VertexArray.reserve(static_cast<size_t>(L + Q));
    ring->m_FaceArray.reserve(static_cast<size_t>(4 * Q + K));
    for (const auto& [node, value] : section) {
        auto* v = new CVertexData(nodes[static_cast<size_t>(node)]);
        v->m_AttachData = node;
        ring->m_VertexArray.push_back(v);
    }
    // 2. A pyramid on every quadrilateral between ring r and the next ring inwards. The rings
    // run in descending angle about an axis pointing at the gate, so each base is clockwise
    // seen from its apex: positive in the table convention.
    apexes.assign(static_cast<size_t>(Q), Vec3f());
    pyramids.assign(static_cast<size_t>(Q), CPyramidDataNew());
    int t = 0;
    for (int r = 0; r + 1 < n; ++r)
        for (int j = 1; j <= K; ++j, ++t) {
            const int q[4] = {r * K + (j - 1), r * K + j % K, (r + 1) * K + j % K,
                              (r + 1) * K + (j - 1)};
            CPyramidDataNew& pyramid = pyramids[static_cast<size_t>(t)];
            for (int m = 0; m < 4; ++m) pyramid.m_PyramidNodeIndex[m] = section[q[m]].first;
            pyramid.m_PyramidNodeIndex[4] = N + apexBase + t;
            Vec3f& apex = apexes[static_cast<size_t>(t)];
            channelmesh_internal::CalcPyramidApexOnQuad(
                ring->m_VertexArray[q[0]]->m_Position, ring->m_VertexArray[q[1]]->m_Position,
                ring->m_VertexArray[q[2]]->m_Position, ring->m_VertexArray[q[3]]->m_Position, apex,
                gate->GatePoint, 0.5, 1e60);
            auto* top = new CVertexData(apex);
            top->m_AttachData = pyramid.m_PyramidNodeIndex[4];
            ring->m_VertexArray.push_back(top);
            for (int m = 0; m < 4; ++m)
                AddTriangle(ring, top, ring->m_VertexArray[q[m]],
                            ring->m_VertexArray[q[(m + 1) % 4]]);
        }
    // 3. The fan of the innermost ring about the centre node.
    for (int m = 0; m < K; ++m)
        AddTriangle(ring, ring->m_VertexArray[L - 1], ring->m_VertexArray[(n - 1) * K + m],
                    ring->m_VertexArray[(n - 1) * K + (m + 1) % K]);
    return ring;
}

void GrowFaceRegionByRings(CSurfaceData* target, GHashTable* faces, int rings, CSurfaceData* cavity,
                           GHashTable* forbidden) {
    if (!target || !faces || !cavity) return;
    // 1. Labels: -1 everywhere, 0 on the given set.
    for (CTriangleData* f : cavity->m_FaceArray) f->m_AttachData = -1;
    for (CVertexData* v : cavity->m_VertexArray) v->m_AttachData = -1;
    GHashTableIter it;
    gpointer key;
    g_hash_table_iter_init(&it, faces);
    while (g_hash_table_iter_next(&it, &key, nullptr)) {
        auto* f = static_cast<CTriangleData*>(key);
        f->m_AttachData = 0;
        for (int s = 0; s < f->GetNodeCount(); ++s) f->m_Vertex[s]->m_AttachData = 0;
    }
    // 2. Ring by ring, the faces across the nodes of the last ring.
    CSurfaceData grown;
    std::vector<CTriangleData*> layer;
    for (int l = 0; l < rings; ++l) {
        for (CVertexData* v : cavity->m_VertexArray) {
            if (v->m_AttachData != l) continue;
            for (CEdgeData* e : v->m_EdgeArray)
                for (CTriangleData* f : e->m_FaceArray) {
                    if (f->m_AttachData != -1 || (forbidden && g_hash_table_contains(forbidden, f)))
                        continue;
                    f->m_AttachData = l + 1;
                    for (int s = 0; s < f->GetNodeCount(); ++s)
                        if (f->m_Vertex[s]->m_AttachData == -1)
                            f->m_Vertex[s]->m_AttachData = l + 1;
                    layer.push_back(f);
                }
        }
        for (CTriangleData* f : layer) {
            grown.m_FaceArray.push_back(f);
            g_hash_table_insert(faces, f, f);
        }
        layer.clear();
    }
    // 3. A relation-free copy of the added faces joins the target.
    grown.UpdateHashTable();
    grown.HastableUpdataVector();
    std::vector<CSurfaceData*> parts{m_DataSurfaceTool.Copy_Without_Relationship(&grown)};
    MergeSurfacesWelded(target, parts, true);
    // The faces and nodes belong to the cavity: release the collection without them.
    grown.m_FaceArray.clear();
    grown.m_VertexArray.clear();
    g_hash_table_remove_all(grown.m_FaceTable);
}

CSurfaceData* CopyWithFaceRings(CSurfaceData* target, CSurfaceData* cavity, GHashTable* faces,
                                GHashTable* forbidden) {
    GrowFaceRegionByRings(target, faces, 2, cavity, forbidden);
    return m_DataSurfaceTool.Copy_Without_Relationship(target);
}

void MergeSurfacesWelded(CSurfaceData* target, std::vector<CSurfaceData*>& parts, bool consume) {
    if (parts.empty()) return;
    // 1. Append the parts behind the target's own elements; owner 0 is the target.
    std::vector<int> owner(target->m_VertexArray.size(), 0);
    for (size_t i = 0; i < parts.size(); ++i) {
        CSurfaceData* part = parts[i];
        if (!part) continue;
        target->m_VertexArray.insert(target->m_VertexArray.end(), part->m_VertexArray.begin(),
                                     part->m_VertexArray.end());
        target->m_FaceArray.insert(target->m_FaceArray.end(), part->m_FaceArray.begin(),
                                   part->m_FaceArray.end());
        owner.insert(owner.end(), part->m_VertexArray.size(), static_cast<int>(i) + 1);
        if (consume) {
            part->m_VertexArray.clear();
            part->m_FaceArray.clear();
            part->UpdateHashTable();
            delete part;
            parts[i] = nullptr;
        }
    }
    if (consume) parts.clear();

    // 2. Boundary nodes: ends of edges with one face.
    std::vector<CVertexData*>& vertices = target->m_VertexArray;
    std::vector<Vec3f> points;
    points.reserve(vertices.size());
    for (CVertexData* v : vertices) {
        v->m_AttachData = 0;
        v->m_Flag = 0;
        points.push_back(v->m_Position);
    }
    if (!target->m_FaceTable) target->m_FaceTable = g_hash_table_new(g_direct_hash, g_direct_equal);
    target->UpdateHashTable();
    m_DataSurfaceTool.BuildRelationship(true, target, false);
    std::vector<CEdgeData*> edges;
    m_DataSurfaceTool.Surface_Edge_Array(target, edges);
    for (CEdgeData* e : edges)
        if (e->m_FaceArray.size() == 1)
            e->m_Vertex[0]->m_AttachData = e->m_Vertex[1]->m_AttachData = -1;
    m_DataSurfaceTool.RemoveAllRelation(target);

    // 3. Each boundary node takes the first boundary node of another owner within reach.
    ANNKdTree_Vexel_Base tree;
    tree.CreateANNKdTree(points, kTreeSlots);
    std::vector<int> near;
    std::vector<double> distance;
    for (size_t i = 0; i < vertices.size(); ++i) {
        if (vertices[i]->m_AttachData != -1) continue;
        tree.SearchANNNearPoint_FindKNearstPoint(points[i], near, distance, kWeldCandidates);
        for (int k = 0; k < kWeldCandidates; ++k) {
            const int j = near[static_cast<size_t>(k)];
            if (j < 0 || distance[static_cast<size_t>(k)] > kWeldDistanceSquared) break;
            CVertexData* other = vertices[static_cast<size_t>(j)];
            if (owner[static_cast<size_t>(j)] == owner[i] || other->m_AttachData != -1) continue;
            vertices[i]->m_AttachData = 0;
            other->m_AttachData = static_cast<int64_t>(i) + 1;
            other->m_Flag = 1;
            break;
        }
    }

    // 4. Faces move onto the surviving nodes; those that collapse go.
    g_hash_table_remove_all(target->m_FaceTable);
    for (CTriangleData* f : target->m_FaceArray) {
        bool replaced = false;
        for (int s = 0; s < f->GetNodeCount(); ++s)
            if (f->m_Vertex[s]->m_Flag) {
                f->m_Vertex[s] = vertices[static_cast<size_t>(f->m_Vertex[s]->m_AttachData - 1)];
                replaced = true;
            }
        const int c = f->GetNodeCount();
        bool repeated = false;
        for (int a = 0; a < c; ++a)
            for (int b = a + 1; b < c; ++b) repeated = repeated || f->m_Vertex[a] == f->m_Vertex[b];
        if (replaced && repeated)
            delete f;
        else
            g_hash_table_insert(target->m_FaceTable, f, f);
    }
    // 5. Free the welded nodes and any node only a dropped face used.
    const std::vector<CVertexData*> before = vertices;
    target->HastableUpdataVector();
    const std::unordered_set<CVertexData*> kept(vertices.begin(), vertices.end());
    for (CVertexData* v : before)
        if (!kept.count(v)) delete v;
}

bool MergeOverlapPiecesIntoSolid(const std::vector<Vec3f>& apexes,
                                 const std::vector<CPyramidDataNew>& pyramids,
                                 std::vector<CSolidDataNew*>& gateMeshes,
                                 std::vector<CSurfaceData*>& ringSurfaces) {
    if (gateMeshes.size() != ringSurfaces.size() || !SolidMeshUnderConstruction) return false;
    // A cell naming a node its gate mesh lacks would be found half-way through: refuse first.
    if (!std::all_of(gateMeshes.begin(), gateMeshes.end(), GateCellsInRange)) return false;
    CSolidDataNew& solid = *SolidMeshUnderConstruction;
    std::vector<Vec3f>& nodes = *solid.m_VertexDataVector;

    // 1. The apexes and pyramids of the cut sections.
    nodes.insert(nodes.end(), apexes.begin(), apexes.end());
    if (!solid.m_PyramidDataVector) solid.m_PyramidDataVector = new std::vector<CPyramidDataNew>;
    solid.m_PyramidDataVector->insert(solid.m_PyramidDataVector->end(), pyramids.begin(),
                                      pyramids.end());

    // 2. The cut cells go.
    DropMarkedCells(solid.m_HexahedralDataVector, solid.m_HexahedralCount);
    DropMarkedCells(solid.m_PrismDataVector, solid.m_PrismCount);
    DropMarkedCells(solid.m_PyramidDataVector, solid.m_PyramidCount);
    DropMarkedCells(solid.m_TetrahedralDataVector, solid.m_TetrahedralCount);

    // 3. Each gate's cells, its nodes on the ring surface taking the solid nodes there.
    for (size_t g = 0; g < gateMeshes.size(); ++g) {
        CSolidDataNew* gate = gateMeshes[g];
        if (!gate || !gate->m_VertexDataVector || gate->m_VertexDataVector->empty()) continue;
        const std::vector<Vec3f>& gateNodes = *gate->m_VertexDataVector;
        std::vector<int> map(gateNodes.size(), -1);
        if (CSurfaceData* ring = ringSurfaces[g]) {
            ANNKdTree_Vexel_Base tree;
            tree.CreateANNKdTree(gateNodes, kTreeSlots);
            for (CVertexData* v : ring->m_VertexArray) {
                int nearest = -1;
                if (tree.SearchANNNearPoint_FindKNearstPoint(v->m_Position, nearest) &&
                    nearest >= 0)
                    map[static_cast<size_t>(nearest)] = static_cast<int>(v->m_AttachData);
            }
        }
        AppendGateCells(gate->m_PrismDataVector, solid.m_PrismDataVector, solid.m_PrismCount,
                        gateNodes, map, nodes);
        AppendGateCells(gate->m_PyramidDataVector, solid.m_PyramidDataVector, solid.m_PyramidCount,
                        gateNodes, map, nodes);
        AppendGateCells(gate->m_TetrahedralDataVector, solid.m_TetrahedralDataVector,
                        solid.m_TetrahedralCount, gateNodes, map, nodes);
    }
    solid.m_VertexDataVectorCount = static_cast<int32_t>(nodes.size());

    // 4. Relations over the final cells.
    ForEachCell(solid, ForgetRelations);
    CSolidDataNewImplement().BuildRelation(&solid);

    // 5. Only used nodes stay, in their old order.
    NodeCellIndex index;
    BuildNodeCellIndex(index, &solid);
    std::vector<int> newIndex(index.size(), -1);
    std::vector<Vec3f> compact;
    for (size_t i = 0; i < index.size(); ++i) {
        if (!index[i].Cells) continue;
        newIndex[i] = static_cast<int>(compact.size());
        compact.push_back(nodes[i]);
        GHashTableIter it;
        gpointer cell, slot;
        g_hash_table_iter_init(&it, index[i].Cells);
        while (g_hash_table_iter_next(&it, &cell, &slot))
            static_cast<CSolidBasicCell*>(cell)->GetNodeIndices()[GPOINTER_TO_INT(slot)] =
                newIndex[i];
    }
    ReleaseNodeCellIndex(index);
    nodes.swap(compact);
    solid.m_VertexDataVectorCount = static_cast<int32_t>(nodes.size());
    RenumberEndRingNodeIds(newIndex);
    return true;
}
