// Gate surface meshing: a gate piece meshed by the CAD-surface mesher at its longest edge, a
// gate surface remeshed by the optimiser with its boundary kept, and the acceptance test of
// such a remesh.
#include <glib.h>

#include <BRep_Tool.hxx>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "channelmesh/internal/CadMesherDrivers.h"
#include "corvane/SurfaceData.h"
#include "runner/internal/GateServices.h"
#include "runner/internal/ShapeCutting.h"
#include "trellis/DataProjectCheckSurfaceSituation.h"
#include "trellis/LattixTools.h"
#include "trellis/Progress.h"
#include "trellis/SolidMesh.h"
#include "trellis/SurfaceChecks.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"

namespace runner_internal {

namespace {

// Every distinct edge of a surface with relations built.
std::vector<CEdgeData*> DistinctEdges(CSurfaceImplement& tool, CSurfaceData* surface) {
    std::vector<CEdgeData*> edges;
    if (GHashTable* table = tool.Surface_Edge(surface)) {
        GHashTableIter it;
        gpointer key;
        g_hash_table_iter_init(&it, table);
        while (g_hash_table_iter_next(&it, &key, nullptr))
            edges.push_back(static_cast<CEdgeData*>(key));
        g_hash_table_destroy(table);
    }
    return edges;
}

// The positions of the nodes on edges with fewer than two faces, each node once, ordered by x.
std::vector<Vec3f> BoundaryPoints(CSurfaceData* surface) {
    CSurfaceImplement tool;
    std::vector<CVertexData*> nodes;
    for (CEdgeData* e : DistinctEdges(tool, surface))
        if (e->m_FaceArray.size() < 2) nodes.insert(nodes.end(), e->m_Vertex, e->m_Vertex + 2);
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    std::vector<Vec3f> points;
    for (const CVertexData* v : nodes) points.push_back(v->m_Position);
    std::sort(points.begin(), points.end(),
              [](const Vec3f& a, const Vec3f& b) { return a.x < b.x; });
    return points;
}

// True when `result` has as many boundary points as `kept` (ordered by x) and each kept point
// lies within `tolerance` of one of them.
bool HasBoundaryPoints(CSurfaceData* result, const std::vector<Vec3f>& kept, double tolerance) {
    const std::vector<Vec3f> found = BoundaryPoints(result);
    if (found.size() != kept.size()) return false;
    for (const Vec3f& p : kept) {
        // Only points whose x is within the tolerance can match.
        auto q = std::lower_bound(found.begin(), found.end(), p.x - tolerance,
                                  [](const Vec3f& a, double x) { return a.x < x; });
        bool matched = false;
        for (; !matched && q != found.end() && q->x <= p.x + tolerance; ++q)
            matched = q->distance(p) <= tolerance;
        if (!matched) return false;
    }
    return true;
}

}  // namespace

CSurfaceData* MeshShapeAtLongestEdge(const TopoDS_Shape& shape) {
    return MeshShapeAtLongestEdge(shape, MeshShapesByCadMesher);
}

CSurfaceData* MeshShapeAtLongestEdge(const TopoDS_Shape& shape, const CadMesherRun& mesher) {
    double shortest = std::numeric_limits<double>::max(), longest = 0.0;
    FoldEdgeLengths(shape, shortest, longest);
    CadMesherInput input;
    input.PhysicalSize = longest;
    input.RespectTags = 1;
    MapShapeEdgesByFace(shape, input.EndPointEdges);
    return mesher(shape, input);
}

int IsSurfaceMeshValid(CSurfaceData* surface, double qualityLimit) {
    if (surface == nullptr || CheckNonManifold(surface, false)) return 0;
    surface->UpdateHashTable(nullptr);
    if (CDataProjectCheckSurfaceSituation().CheckSurfaceSituation_IntersectionMain(surface))
        return 0;
    for (CTriangleData* face : surface->m_FaceArray)
        if (!(m_DataTriangleTool.CheckElementQuality(face) <= qualityLimit)) return 0;  // NaN too
    return 1;
}

CSurfaceData* RemeshKeepingBoundary(CSurfaceData* surface) {
    return RemeshKeepingBoundary(surface, CLattixTools::RemeshCSurfaceData);
}

CSurfaceData* RemeshKeepingBoundary(CSurfaceData* surface, const SurfaceRemeshRun& remesh) {
    if (surface == nullptr) return nullptr;
    // 1. Relations, the fixed order, and the boundary edges marked as required.
    CSurfaceImplement tool;
    tool.BuildRelationship(true, surface, false);
    tool.SortData(surface);
    double longest2 = 0.0;
    for (CEdgeData* e : DistinctEdges(tool, surface)) {
        e->m_Flag = e->m_FaceArray.size() < 2 ? 1 : 0;
        longest2 = std::max(longest2,
                            e->m_Vertex[0]->m_Position.distanceSquared(e->m_Vertex[1]->m_Position));
    }
    const std::vector<Vec3f> boundary = BoundaryPoints(surface);

    // 2. Up to two runs, the second removing bad input elements. A result is taken only when
    // it is a valid mesh on exactly the input's boundary nodes.
    bool refused = false;
    for (bool removeBad : {false, true}) {
        const CLXPolishParameter parameter(true, 0, false, false, 1.3, 0, 0, std::sqrt(longest2),
                                           removeBad);
        CSurfaceData* result = remesh(surface, parameter);
        if (result == nullptr) break;
        if (IsSurfaceMeshValid(result, 100000.0) == 1 &&
            HasBoundaryPoints(result, boundary, 1e-9)) {
            DeleteCsurfaceData(surface, true, true);
            return result;
        }
        DeleteCsurfaceData(result, true, true);
        refused = true;
    }
    if (refused)
        WriteLogToFCPFromView(
            L"gate surface remesh: no result kept its boundary and passed the validity test, the "
            L"surface is kept as it was");
    return surface;
}

}  // namespace runner_internal
