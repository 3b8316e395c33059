// Channel nodes against a mould block's closed surface, and the cells a join carves.
#include <algorithm>
#include <deque>
#include <functional>

#include "channelmesh/internal/MouldSection.h"
#include "trellis/GtsDataTool.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"
#include "trellis/ToolObjects.h"

namespace channelmesh_internal {

namespace {

// Below this a node is on the surface whatever the surface's own edge lengths.
constexpr double kOnSurfaceCeiling = 1e-6;
// Neighbour layers a carved set may grow by.
constexpr int kGrowPasses = 3;

// Calls `visit` on every cell of the present vectors: hexahedra, prisms, pyramids, tetrahedra.
template <class Visit>
void ForEachCell(CSolidDataNew* solid, Visit visit) {
    if (solid->m_HexahedralDataVector)
        for (auto& c : *solid->m_HexahedralDataVector) visit(c);
    if (solid->m_PrismDataVector)
        for (auto& c : *solid->m_PrismDataVector) visit(c);
    if (solid->m_PyramidDataVector)
        for (auto& c : *solid->m_PyramidDataVector) visit(c);
    if (solid->m_TetrahedralDataVector)
        for (auto& c : *solid->m_TetrahedralDataVector) visit(c);
}

// The same as a parallel loop over each vector; `visit` may write only its own cell.
template <class Cells, class Visit>
void ParallelOverCells(Cells* cells, Visit visit) {
    if (!cells) return;
    const long n = static_cast<long>(cells->size());
#pragma omp parallel for schedule(static)
    for (long i = 0; i < n; ++i) visit((*cells)[i]);
}

// The node indices of a cell and their count (4 for an unknown kind, as the tables read it).
int CellNodes(CSolidBasicCell& cell, int*& nodes) {
    nodes = cell.GetNodeIndices();
    GetSolidCellTableIndex(&cell, nodes);
    const int count = cell.GetNodeCount();
    return count > 0 ? count : 4;
}

// True when every node index of the cell lies below `limit`.
bool NodesBelow(CSolidBasicCell& cell, size_t limit) {
    int* nodes = nullptr;
    const int n = CellNodes(cell, nodes);
    for (int k = 0; k < n; ++k)
        if (nodes[k] < 0 || static_cast<size_t>(nodes[k]) >= limit) return false;
    return true;
}

// Side codes of `nodes` against the closed surface whose face tree is `tree`, squared tolerance
// `tol2`; near flags where `nearFlags` is given.
void ClassifyOverTree(GNode* tree, double tol2, double nearLimit, const std::vector<Vec3f>& nodes,
                      std::vector<uint8_t>& sides, std::vector<uint8_t>* nearFlags) {
    const long n = static_cast<long>(nodes.size());
#pragma omp parallel for schedule(static)
    for (long i = 0; i < n; ++i) {
        CGtsDataTool gts;
        CTriangleDataImplement faces;
        CSurfaceImplement inside;
        CTriangleData* nearest = gts.BboxTree_FineClosetTriangle(tree, nodes[i]);
        if (!nearest) continue;
        CVertexData probe(nodes[i]);
        const double d2 = faces.PointtriangleDistance2(&probe, nearest);
        if (nearFlags && nearLimit > d2) (*nearFlags)[i] = 1;
        if (tol2 > d2)
            sides[i] = kMouldOnSurface;
        else if (inside.point_is_inside_surface(nodes[i], tree, false))
            sides[i] = kMouldInside;
    }
}

// Squared on-surface tolerance of a mould surface: a hundredth of its shortest edge, capped.
double OnSurfaceTolerance2(CSurfaceData* surface) {
    const double t = std::min(0.01 * m_DataSurfaceTool.FindMinEdge(surface), kOnSurfaceCeiling);
    return t * t;
}

// Side codes of the solid's nodes against `surface` (all outside when it has no face).
std::vector<uint8_t> SidesOf(CSurfaceData* surface, const std::vector<Vec3f>& nodes) {
    std::vector<uint8_t> sides(nodes.size(), kMouldOutside);
    CGtsDataTool gts;
    GNode* tree = gts.GetDataSurfaceBBTree(surface);
    if (tree) ClassifyOverTree(tree, OnSurfaceTolerance2(surface), 0.0, nodes, sides, nullptr);
    CGtsDataTool::DestroyBBtree(tree);
    return sides;
}

// The cells of a set by kind, then by place in the mesh: the set's own order follows the
// addresses, which differ from run to run. Cells of one kind share one vector of the mesh, so
// there address order is index order.
std::vector<CSolidBasicCell*> ListCells(GHashTable* cells) {
    std::vector<CSolidBasicCell*> listed;
    GHashTableIter it;
    gpointer key = nullptr;
    g_hash_table_iter_init(&it, cells);
    while (g_hash_table_iter_next(&it, &key, nullptr))
        listed.push_back(static_cast<CSolidBasicCell*>(key));
    std::sort(listed.begin(), listed.end(), [](CSolidBasicCell* a, CSolidBasicCell* b) {
        if (a->m_Type != b->m_Type) return a->m_Type < b->m_Type;
        return std::less<CSolidBasicCell*>()(a, b);
    });
    return listed;
}

// Rebuilds the face-neighbour relation; false when the solid names a missing node.
bool Relate(CSolidDataNew* solid) {
    CSolidDataNewImplement tool;
    tool.RemoveBuildRelation(solid);
    return tool.BuildRelation_New(solid, false);
}

}  // namespace

double MeanSquaredSkinEdgeLength(CSolidDataNew* solid) {
    if (!solid) return 0.0;
    CArray<CSolidDataNew*> solids;
    solids.Add(solid);
    CArray<CSurfaceData*> skins;
    CSolidDataNewImplement tool;
    double mean = 0.0;
    if (tool.ExtractSurface_OnlyTriangle(solids, skins, nullptr) && skins.GetSize() == 1 &&
        skins[0] && !skins[0]->m_FaceArray.empty()) {
        CSurfaceData* skin = skins[0];
        m_DataSurfaceTool.BuildRelationship(true, skin, false);
        std::vector<CEdgeData*> edges;
        m_DataSurfaceTool.Surface_Edge_Array(skin, edges);
        double sum = 0.0;
        for (CEdgeData* e : edges) sum += m_DataEdgeTool.EdgeLengthSquared(e);
        if (!edges.empty()) mean = sum / static_cast<double>(edges.size());
        m_DataSurfaceTool.RemoveAllRelation(skin);
    }
    for (int i = 0; i < skins.GetSize(); ++i) DeleteCsurfaceData(skins[i], true, true);
    return mean;
}

void ClassifyNodesAgainstSurface(CSurfaceData* mould, double nearLimit, std::vector<uint8_t>& sides,
                                 std::vector<uint8_t>& nearFlags, const std::vector<Vec3f>& nodes) {
    sides.assign(nodes.size(), kMouldOutside);
    // One byte per node: a packed bit vector would make neighbouring iterations write one word.
    nearFlags.assign(nodes.size(), 0);
    CGtsDataTool gts;
    GNode* tree = gts.GetDataSurfaceBBTree(mould);
    if (!tree) return;
    ClassifyOverTree(tree, OnSurfaceTolerance2(mould), nearLimit, nodes, sides, &nearFlags);
    CGtsDataTool::DestroyBBtree(tree);
}

bool HasCellAcrossSurface(CSolidDataNew* solid, const std::vector<uint8_t>& sides) {
    if (!solid || !solid->m_VertexDataVector || sides.size() < solid->m_VertexDataVector->size())
        return false;
    if (!Relate(solid)) return false;
    if (std::find(sides.begin(), sides.end(), kMouldOutside) == sides.end() ||
        std::find(sides.begin(), sides.end(), kMouldInside) == sides.end())
        return false;
    bool across = false;
    ForEachCell(solid, [&](CSolidBasicCell& cell) {
        if (across) return;
        int* nodes = nullptr;
        const int n = CellNodes(cell, nodes);
        bool out = false, in = false;
        for (int k = 0; k < n; ++k) {
            out = out || sides[nodes[k]] == kMouldOutside;
            in = in || sides[nodes[k]] == kMouldInside;
        }
        across = out && in;
    });
    return across;
}

GHashTable* CollectMixedSideCells(CSolidDataNew* solid, const std::vector<uint8_t>& sides) {
    if (!solid || !solid->m_VertexDataVector || sides.size() < solid->m_VertexDataVector->size())
        return nullptr;
    if (!Relate(solid)) return nullptr;
    GHashTable* set = nullptr;
    ForEachCell(solid, [&](CSolidBasicCell& cell) {
        int* nodes = nullptr;
        const int n = CellNodes(cell, nodes);
        for (int k = 1; k < n; ++k) {
            if (sides[nodes[k]] == sides[nodes[0]]) continue;
            if (!set) set = g_hash_table_new(g_direct_hash, g_direct_equal);
            g_hash_table_insert(set, &cell, &cell);
            break;
        }
    });
    return set;
}

void GrowCellSetOverNearNodes(GHashTable* cells, const std::vector<uint8_t>& nearFlags) {
    if (!cells) return;
    std::vector<CSolidBasicCell*> front = ListCells(cells);
    auto near = [&](CSolidBasicCell* cell) {
        int* nodes = nullptr;
        const int n = CellNodes(*cell, nodes);
        for (int k = 0; k < n; ++k)
            if (nodes[k] >= 0 && static_cast<size_t>(nodes[k]) < nearFlags.size() &&
                nearFlags[nodes[k]])
                return true;
        return false;
    };
    for (int pass = 0; pass < kGrowPasses && !front.empty(); ++pass) {
        std::vector<CSolidBasicCell*> next;
        for (CSolidBasicCell* cell : front)
            for (int f = 0; f < cell->GetFaceCount(); ++f) {
                CSolidBasicCell* other = cell->m_Neighbor[f];
                if (!other || g_hash_table_contains(cells, other) || !near(other)) continue;
                g_hash_table_insert(cells, other, other);
                next.push_back(other);
            }
        front.swap(next);
    }
}

void SplitCellSetIntoGroups(GHashTable* cells, std::vector<std::vector<CSolidBasicCell*>>& groups) {
    if (!cells) return;
    const std::vector<CSolidBasicCell*> listed = ListCells(cells);
    GHashTable* visited = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (CSolidBasicCell* start : listed) {
        if (g_hash_table_contains(visited, start)) continue;
        std::vector<CSolidBasicCell*> group{start};
        g_hash_table_add(visited, start);
        std::deque<CSolidBasicCell*> queue{start};
        while (!queue.empty()) {
            CSolidBasicCell* cell = queue.front();
            queue.pop_front();
            for (int f = 0; f < cell->GetFaceCount(); ++f) {
                CSolidBasicCell* other = cell->m_Neighbor[f];
                if (!other || !g_hash_table_contains(cells, other) ||
                    g_hash_table_contains(visited, other))
                    continue;
                g_hash_table_add(visited, other);
                group.push_back(other);
                queue.push_back(other);
            }
        }
        groups.push_back(std::move(group));
    }
    g_hash_table_destroy(visited);
}

void CountCellsOutsideMoulds(CSolidDataNew* solid, const std::vector<CSurfaceData*>& moulds) {
    if (!solid || !solid->m_VertexDataVector) return;
    ForEachCell(solid, [](CSolidBasicCell& cell) { cell.m_OutsideMouldCount = 0; });
    const size_t nodeCount = solid->m_VertexDataVector->size();
    for (CSurfaceData* mould : moulds) {
        if (!mould) continue;
        const std::vector<uint8_t> sides = SidesOf(mould, *solid->m_VertexDataVector);
        auto count = [&](CSolidBasicCell& cell) {
            if (!NodesBelow(cell, nodeCount)) return;
            int* nodes = nullptr;
            const int n = CellNodes(cell, nodes);
            for (int k = 0; k < n; ++k)
                if (sides[nodes[k]] == kMouldOutside) {
                    ++cell.m_OutsideMouldCount;
                    return;
                }
        };
        ParallelOverCells(solid->m_HexahedralDataVector, count);
        ParallelOverCells(solid->m_PrismDataVector, count);
        ParallelOverCells(solid->m_PyramidDataVector, count);
        ParallelOverCells(solid->m_TetrahedralDataVector, count);
    }
}

}  // namespace channelmesh_internal
