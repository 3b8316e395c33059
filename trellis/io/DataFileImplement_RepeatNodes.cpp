// Repeated nodes: which nodes of a surface coincide, found through a grid over the nodes.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "trellis/PointGrid.h"
#include "trellis/DataFileImplement.h"

namespace {

// Merge distance when the faces give no length scale (a zero-length edge, or no face at all).
constexpr double kFallbackMergeDistance = 1e-8;
// Share of the shortest edge within which two nodes count as one.
constexpr double kMergeShare = 1.0 / 20.0;

// Squared shortest corner distance (pairs 0-1, 1-2, 0-2) over the faces; the largest double
// without a complete face. Each thread keeps its own minimum, merged after the loop.
double ShortestCornerDistanceSquared(const std::vector<CTriangleData*>& faces) {
    const int count = static_cast<int>(faces.size());
    std::vector<double> minima(static_cast<size_t>(omp_get_max_threads()),
                               std::numeric_limits<double>::max());
#pragma omp parallel for schedule(static)
    for (int i = 0; i < count; ++i) {
        const CTriangleData* f = faces[static_cast<size_t>(i)];
        if (!f || !f->m_Vertex[0] || !f->m_Vertex[1] || !f->m_Vertex[2]) continue;
        const Vec3f& a = f->m_Vertex[0]->m_Position;
        const Vec3f& b = f->m_Vertex[1]->m_Position;
        const Vec3f& c = f->m_Vertex[2]->m_Position;
        double& slot = minima[static_cast<size_t>(omp_get_thread_num())];
        slot = std::min({slot, a.distanceSquared(b), b.distanceSquared(c), a.distanceSquared(c)});
    }
    return *std::min_element(minima.begin(), minima.end());
}

// The node positions in order, copied in parallel (each iteration writes its own slot).
std::vector<Vec3f> NodePositions(const std::vector<CVertexData*>& nodes) {
    const int count = static_cast<int>(nodes.size());
    std::vector<Vec3f> points(nodes.size());
#pragma omp parallel for schedule(static)
    for (int i = 0; i < count; ++i)
        points[static_cast<size_t>(i)] = nodes[static_cast<size_t>(i)]->m_Position;
    return points;
}

}  // namespace

GHashTable* CDataFileImplement::ProcessRepeatNode(CSurfaceData* surface, GHashTable* table) {
    if (!table || !surface) return table;
    std::vector<CVertexData*> nodes;
    nodes.reserve(surface->m_VertexArray.size());
    for (CVertexData* v : surface->m_VertexArray)
        if (v) nodes.push_back(v);
    if (nodes.empty()) return table;

    // 1. The merge distance from the surface's shortest edge.
    const double shortest2 = ShortestCornerDistanceSquared(surface->m_FaceArray);
    double distance = kFallbackMergeDistance;
    if (shortest2 > 0.0 && shortest2 < std::numeric_limits<double>::max())
        distance = std::sqrt(shortest2) * kMergeShare;
    const double squaredRadius = distance * distance;

    // 2. Each node not yet claimed claims its neighbours; claimants are never claimed.
    const std::vector<Vec3f> points = NodePositions(nodes);
    const PointGrid grid(points, squaredRadius);
    std::vector<char> claimant(nodes.size(), 0);
    std::vector<int> found;
    for (size_t i = 0; i < nodes.size(); ++i) {
        CVertexData* node = nodes[i];
        if (g_hash_table_contains(table, node)) continue;
        claimant[i] = 1;
        grid.Within(node->m_Position, found);
        for (int k : found) {
            const size_t j = static_cast<size_t>(k);
            if (j == i || claimant[j] || nodes[j] == node) continue;
            g_hash_table_insert(table, nodes[j], node);
        }
    }
    return table;
}
