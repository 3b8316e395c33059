// Region faces, node sizes and the three-ring band of a band adaptation, in the order the
// sizes depend on: lengths, region marks, node means, the region's border, averaging outside,
// the band, one smoothing pass.
#include "overlap/internal/BandSizes.h"

#include <glib.h>

#include "trellis/AdaptiveMeshImplement.h"
#include "trellis/ToolObjects.h"

namespace overlap_internal {
namespace {

// Rings of faces around the region that form the band.
constexpr int kBandRings = 3;

// Index of a node in the size vector, while nodes carry their position in their attach words.
size_t At(const CVertexData* node) { return static_cast<size_t>(node->m_AttachData); }

// Mean length of the node's edges that `counts` accepts; `empty` when none does.
template <class Counts>
double MeanLength(const CVertexData* node, const std::vector<double>& lengths, Counts counts,
                  double empty) {
    double sum = 0.0;
    int terms = 0;
    for (const CEdgeData* e : node->m_EdgeArray) {
        if (!counts(e)) continue;
        sum += lengths[static_cast<size_t>(e->m_AttachData)];
        ++terms;
    }
    return terms > 0 ? sum / terms : empty;
}

// 4. A region node's size is the mean length of its region edges; another node's the mean
// of its edges between two nodes outside the region, or of all its edges when it has none.
void NodeSizes(const std::vector<CVertexData*>& nodes, const std::vector<double>& lengths,
               std::vector<double>& sizes) {
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i]->m_AttachData = static_cast<int64_t>(i);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const CVertexData* node = nodes[i];
        const double all = MeanLength(
            node, lengths, [](const CEdgeData*) { return true; }, 0.0);
        if (node->m_Flag != 0) {
            sizes[i] = MeanLength(
                node, lengths, [](const CEdgeData* e) { return e->m_Flag != 0; }, all);
        } else {
            sizes[i] = MeanLength(
                node, lengths,
                [](const CEdgeData* e) {
                    return e->m_Vertex[0]->m_Flag == 0 && e->m_Vertex[1]->m_Flag == 0;
                },
                all);
        }
    }
}

// 5. and 6. The region's sizes carried onto the nodes beside it, then averaged along the
// edges outside the region in edge order.
void CarryAcrossBorder(const std::vector<CEdgeData*>& edges, std::vector<double>& sizes) {
    std::vector<char> border(sizes.size(), 0);
    for (const CEdgeData* e : edges) {
        CVertexData *a = e->m_Vertex[0], *b = e->m_Vertex[1];
        if ((a->m_Flag != 0) == (b->m_Flag != 0)) continue;
        if (a->m_Flag != 0) std::swap(a, b);  // a outside, b in the region
        sizes[At(a)] = sizes[At(b)];
        border[At(a)] = 1;
    }
    for (const CEdgeData* e : edges) {
        const CVertexData *a = e->m_Vertex[0], *b = e->m_Vertex[1];
        if (a->m_Flag != 0 || b->m_Flag != 0) continue;
        const double mean = 0.5 * (sizes[At(a)] + sizes[At(b)]);
        if (!border[At(a)] && border[At(b)])
            sizes[At(a)] = mean;
        else
            sizes[At(b)] = mean;
    }
}

// 7. Marks the faces within three node-rings of the front (the region faces, marked), then
// unmarks the region faces.
void MarkBand(std::vector<CTriangleData*> front) {
    const std::vector<CTriangleData*> region = front;
    for (int ring = 0; ring < kBandRings; ++ring) {
        std::vector<CTriangleData*> next;
        for (CTriangleData* f : front) {
            for (int k = 0; k < f->GetNodeCount(); ++k) {
                GSList* around = m_DataVertexTool.FindVertexNeighborFace(f->m_Vertex[k]);
                for (GSList* it = around; it != nullptr; it = it->next) {
                    auto* g = static_cast<CTriangleData*>(it->data);
                    if (g->m_Flag != 0) continue;
                    g->m_Flag = 1;
                    next.push_back(g);
                }
                g_slist_free(around);
            }
        }
        front.swap(next);
    }
    for (CTriangleData* f : region) f->m_Flag = 0;
}

}  // namespace

void RegionSizes(CSurfaceData* surface, std::set<int>& region, std::vector<double>& sizes) {
    std::vector<CTriangleData*>& faces = surface->m_FaceArray;
    std::vector<CVertexData*>& nodes = surface->m_VertexArray;
    // 1. Edge table, lengths and sizes; scratch fields cleared.
    std::vector<CEdgeData*> edges;
    m_DataSurfaceTool.Surface_Edge_Array(surface, edges);
    std::vector<double> lengths(edges.size());
    sizes.assign(nodes.size(), 0.0);
    region.clear();
    for (CTriangleData* f : faces) CSurfaceImplement::ResetAllFlagsAndAttach(f, nullptr, nullptr);
    // 2. Edges numbered in table order.
    for (size_t i = 0; i < edges.size(); ++i) {
        CEdgeData* e = edges[i];
        e->m_AttachData = static_cast<int64_t>(i);
        e->m_Flag = e->m_Vertex[0]->m_Flag = e->m_Vertex[1]->m_Flag = 0;
        lengths[i] = m_DataEdgeTool.EdgeLength(e);
    }
    // 3. Region faces, their nodes and edges marked.
    for (size_t t = 0; t < faces.size(); ++t) {
        CTriangleData* f = faces[t];
        if (!IsBandRegionFace(f)) continue;
        for (int k = 0; k < f->GetNodeCount(); ++k)
            f->m_Vertex[k]->m_Flag = f->m_Edge[k]->m_Flag = 1;
        f->m_Flag = 1;
        region.insert(static_cast<int>(t) + 1);
    }
    NodeSizes(nodes, lengths, sizes);
    CarryAcrossBorder(edges, sizes);
}

void PrepareBand(CSurfaceData* surface, std::set<int>& region, std::vector<double>& sizes) {
    RegionSizes(surface, region, sizes);
    std::vector<CTriangleData*> front;
    for (int t : region) front.push_back(surface->m_FaceArray[static_cast<size_t>(t - 1)]);
    MarkBand(front);
    std::vector<CVertexData*>& nodes = surface->m_VertexArray;
    // 8. Nodes numbered from 1, as the mesher's vertices; one smoothing pass.
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i]->m_AttachData = static_cast<int64_t>(i) + 1;
    CAdaptiveMeshImplement::AdjustVertexSizeValue(nodes, sizes, 1);
}

}  // namespace overlap_internal
