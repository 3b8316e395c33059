#include <gts.h>

#include <cfloat>
#include <vector>

#include "overlap/internal/OverlapHelpers.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/GtsDataTool.h"
#include "trellis/OverlapErrorFunction.h"
#include "trellis/Progress.h"
#include "trellis/ProgressBar_Vexel.h"
#include "trellis/ToolObjects.h"

using namespace overlap_internal;

namespace {

// A shown surface that is not a CAD object waiting for meshing.
bool Shown(CSurfaceData* s) {
    return s != nullptr && s->m_State != CSurfaceData::kCadNotMeshed &&
           m_DataSurfaceTool.IsThisSurfaceDisplay(s);
}

// An edge between two faces, one of them in error, that meet at the feature angle or more
// (by the faces' current unit normals).
bool IsErrorFeatureEdge(const CEdgeData* e, double featureAngle) {
    if (e->m_FaceArray.size() != 2) return false;
    const CTriangleData* a = e->m_FaceArray[0];
    const CTriangleData* b = e->m_FaceArray[1];
    return (IsErrorFace(a) || IsErrorFace(b)) &&
           AngleOf2Vector(a->m_Normal, b->m_Normal, true) >= featureAngle;
}

// The surface whose faces lie nearest both ends of the edge (least sum of distances, a later
// surface winning a tie); -1 when that sum exceeds the tolerance.
int NearestSurface(const CEdgeData* e, int source, const std::vector<GNode*>& trees,
                   double tolerance) {
    int best = -1;
    double bestSum = DBL_MAX;
    for (size_t u = 0; u < trees.size(); ++u) {
        if (int(u) == source || trees[u] == nullptr) continue;
        double sum = 0.0;
        for (const CVertexData* v : e->m_Vertex) {
            double d = 0.0;
            m_DataTriangleTool.BboxTree_FineClosetTriangle(trees[u], v->m_Position, d);
            sum += d;
        }
        if (sum <= bestSum) best = int(u), bestSum = sum;
    }
    return bestSum > tolerance ? -1 : best;
}

}  // namespace

void COverlapErrorFunction::ProjectEdgeToCavity(CArray<CSurfaceData*>& surfaces, int source,
                                                int target, double featureAngle, double tolerance,
                                                CView* view, CUndo_CSurfaceData* undo) {
    const int n = surfaces.GetSize();
    if (source < 0 || source >= n || target < 0 || target >= n) {
        WriteLogToFCPFromView(CString::FromUtf8(
            "Project edge to cavity: surface index " +
            std::to_string(source < 0 || source >= n ? source : target) + " outside the array"));
        return;
    }
    // 1. Pairs that take no part.
    if (source == target || !Shown(surfaces[target])) return;
    g_pOverlapView = view;
    CSurfaceData* s = surfaces[source];
    if (!Shown(s) || s->m_FaceArray.empty()) return;

    // 2. Face trees of the other shown surfaces; 3. the source's edges and normals.
    std::vector<GNode*> trees(size_t(n), nullptr);
#pragma omp parallel for schedule(static)
    for (int u = 0; u < n; ++u)
        if (u != source && Shown(surfaces[u]))
            trees[size_t(u)] = CGtsDataTool().GetDataSurfaceBBTree(surfaces[u]);
    std::vector<CEdgeData*> edges;
    m_DataSurfaceTool.Surface_Edge_Array(s, edges);
    const std::vector<CTriangleData*>& faces = s->m_FaceArray;
#pragma omp parallel for schedule(static)
    for (long k = 0; k < long(faces.size()); ++k)
        m_DataTriangleTool.CalCulate_Face_Normal(faces[size_t(k)]);

    // 4. Each feature edge's nearest surface within the tolerance.
    std::vector<int> nearest(edges.size(), -1);
#pragma omp parallel for schedule(static)
    for (long k = 0; k < long(edges.size()); ++k)
        if (IsErrorFeatureEdge(edges[size_t(k)], featureAngle))
            nearest[size_t(k)] = NearestSurface(edges[size_t(k)], source, trees, tolerance);
    for (GNode* tree : trees) CGtsDataTool::DestroyBBtree(tree);

    // 5. The target's edge table; 6. the insertion and merging passes on it.
    GHashTable* table = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (size_t k = 0; k < edges.size(); ++k)
        if (nearest[k] == target) g_hash_table_insert(table, edges[k], s);
    if (g_hash_table_size(table) > 0) {
        OverlapFunction_InsertAllEdgePoint(surfaces, table, target, false, false, view, false, undo,
                                           false);
        OverlapFunction_InsertNearEdgePointAndEdge(surfaces, table, target, tolerance, false, false,
                                                   view, false, undo, false);
        OverlapFunction_InsertNearEdgePointAndEdge(surfaces, table, target, tolerance, true, false,
                                                   view, false, undo, false);
        OverlapFunction_MergeCloseEdge_fix(surfaces, table, tolerance, view, true, undo, false);
    }
    g_hash_table_destroy(table);
}

void COverlapErrorFunction::AutoProjectFeatureEdgeToCavity(CArray<CSurfaceData*>& surfaces,
                                                           double featureAngle, double tolerance,
                                                           CView* view, CUndo_CSurfaceData* undo) {
    const int n = surfaces.GetSize();
    ProgressBar_Vexel bar(view);
    bar.SetRangeString(n * n, CString::FromUtf8("Auto project the feature edge to cavity ..."));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (i != j) ProjectEdgeToCavity(surfaces, i, j, featureAngle, tolerance, view, undo);
            bar.RunStep();
        }
    bar.EndPrograss();
}
