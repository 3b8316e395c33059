#include "overlap/internal/ImprintPasses.h"

#include <gts.h>

#include <cfloat>
#include <list>
#include <vector>

#include "lumivex/BasicMeshTool.h"
#include "overlap/internal/OverlapHelpers.h"
#include "overlap/internal/PenetrationPasses.h"
#include "overlap/internal/PointInsertion.h"
#include "trellis/EdgeTrees.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/GtsDataTool.h"
#include "trellis/SurfaceImprint.h"
#include "trellis/ToolObjects.h"

namespace overlap_internal {

namespace {

// Start distance of the "way passes through its own surface" test.
constexpr double kCrossingStart = 1e-6;
// Margin of the edge tree over the other surface's edges.
constexpr double kEdgeTreeMargin = 0.001;

// A surface that gives nodes or edges to the others.
bool Gives(CSurfaceData* s) {
    return s != nullptr && s->m_State != CSurfaceData::kCadNotMeshed &&
           m_DataSurfaceTool.IsThisSurfaceDisplay(s);
}

bool Receives(CSurfaceData* s) { return s != nullptr && !s->m_FaceArray.empty(); }

// The smallest shortest edge of the surfaces, in array order.
double ShortestOfAll(CArray<CSurfaceData*>& surfaces) {
    double m = DBL_MAX;
    for (int s = 0; s < surfaces.GetSize(); ++s)
        if (surfaces[s] != nullptr) m = std::min(m, m_DataSurfaceTool.FindMinEdge(surfaces[s]));
    return m;
}

// The bounded objects of the tree's leaves whose boxes overlap the box.
std::list<void*> Overlapping(GNode* tree, GtsBBox* box) {
    std::list<void*> leaves;
    if (tree != nullptr && box != nullptr) CGtsDataTool::w_gts_bb_tree_overlap(tree, box, leaves);
    for (void*& leaf : leaves) leaf = static_cast<GtsBBox*>(leaf)->bounded;
    return leaves;
}

// A face tree destroyed with the object.
struct OwnedTree {
    explicit OwnedTree(GNode* t) : tree(t) {}
    ~OwnedTree() { CGtsDataTool::DestroyBBtree(tree); }
    OwnedTree(const OwnedTree&) = delete;
    OwnedTree& operator=(const OwnedTree&) = delete;
    GNode* tree;
};

// The feature nodes of a surface in node order.
std::vector<CVertexData*> FeatureNodes(CSurfaceData* s, double featureAngle) {
    std::vector<CVertexData*> nodes;
    GHashTable* edges = GetSurfaceFeatureEdgePointer(s, featureAngle);
    if (edges == nullptr) return nodes;
    GHashTable* ends = g_hash_table_new(g_direct_hash, g_direct_equal);
    GHashTableIter it;
    gpointer key = nullptr;
    g_hash_table_iter_init(&it, edges);
    while (g_hash_table_iter_next(&it, &key, nullptr))
        for (CVertexData* v : static_cast<CEdgeData*>(key)->m_Vertex) g_hash_table_add(ends, v);
    for (CVertexData* v : s->m_VertexArray)
        if (g_hash_table_contains(ends, v)) nodes.push_back(v);
    g_hash_table_destroy(ends);
    g_hash_table_destroy(edges);
    return nodes;
}

// Snaps the feature nodes of surface j onto the feature-edge tree of another surface.
void SnapOnto(CSurfaceData* sj, GNode* edgeTree, double tolerance, double featureAngle,
              CUndo_CSurfaceData* undo) {
    for (CVertexData* p : FeatureNodes(sj, featureAngle)) {
        const Vec3f& q = p->m_Position;
        GtsBBox* box = gts_bbox_new(gts_bbox_class(), nullptr, q.x, q.y, q.z, q.x, q.y, q.z);
        CEdgeData* best = nullptr;
        Vec3f bestPoint;
        double bestD = tolerance;
        for (void* object : Overlapping(edgeTree, box)) {
            auto* e = static_cast<CEdgeData*>(object);
            Vec3f c;
            const double d = dist3D_Point_to_Segment(q, e->m_Vertex[0]->m_Position,
                                                     e->m_Vertex[1]->m_Position, c);
            if (d < bestD) best = e, bestD = d, bestPoint = c;
        }
        gts_object_destroy(GTS_OBJECT(box));
        if (best == nullptr) continue;
        if (undo != nullptr) undo->AddStep(p, sj);
        p->m_Position = bestPoint;
    }
}

// The points where the border of i's region near j meets j's edges, per edge of i.
struct Crossings {
    std::vector<std::vector<Vec3f>> points;
    std::vector<std::vector<CTriangleData*>> nearI, nearJ;
};

// Marks i's nodes near j, and i's faces whose nodes all are.
void MarkNearRegion(CSurfaceData* si, GNode* treeJ, double tolerance) {
    const std::vector<CVertexData*>& nodes = si->m_VertexArray;
#pragma omp parallel for schedule(static)
    for (long k = 0; k < long(nodes.size()); ++k) {
        double d = 0.0;
        m_DataTriangleTool.BboxTree_FineClosetTriangle(treeJ, nodes[size_t(k)]->m_Position, d);
        nodes[size_t(k)]->m_Flag = d < tolerance;
    }
    for (CTriangleData* f : si->m_FaceArray) {
        f->m_Flag = 1;
        for (int c = 0; c < f->GetNodeCount(); ++c)
            if (!f->m_Vertex[c]->m_Flag) {
                f->m_Flag = 0;
                break;
            }
    }
}

Crossings FindCrossings(CSurfaceData* si, CSurfaceData* sj, GNode* treeI, GNode* treeJ,
                        double tolerance, double s) {
    GHashTable* edgesJ = m_DataSurfaceTool.Surface_Edge(sj);
    GNode* edgeTreeJ = BuildCSurfaceDataEdgeTree(edgesJ, kEdgeTreeMargin);
    if (edgesJ != nullptr) g_hash_table_destroy(edgesJ);
    std::vector<CEdgeData*> edgesI;
    m_DataSurfaceTool.Surface_Edge_Array(si, edgesI);
    Crossings c;
    c.points.resize(edgesI.size());
    auto farFromEnds = [s](const Vec3f& p, const CEdgeData* e) {
        return (p - e->m_Vertex[0]->m_Position).lengthSquared() > s &&
               (p - e->m_Vertex[1]->m_Position).lengthSquared() > s;
    };
#pragma omp parallel for schedule(static)
    for (long k = 0; k < long(edgesI.size()); ++k) {
        CEdgeData* e = edgesI[size_t(k)];
        if (e->m_FaceArray.size() != 2 || e->m_FaceArray[0]->m_Flag == e->m_FaceArray[1]->m_Flag)
            continue;
        GtsBBox* box = CreateCEdgeDataGtsBox(e, tolerance);
        for (void* object : Overlapping(edgeTreeJ, box)) {
            auto* g = static_cast<CEdgeData*>(object);
            Vec3f pe, pg;
            const double d = dist3D_Segment_to_Segment(e, g, pe, pg);
            if (d < tolerance && farFromEnds(pe, e) && farFromEnds(pg, g) &&
                !AutoFix_SegmentCrossesSurface(pe, pg, treeI, kCrossingStart))
                c.points[size_t(k)].push_back(pe);
        }
        gts_object_destroy(GTS_OBJECT(box));
    }
    CGtsDataTool::DestroyBBtree(edgeTreeJ);
    // The nearest faces of each point in both surfaces.
    c.nearI.resize(c.points.size());
    c.nearJ.resize(c.points.size());
#pragma omp parallel for schedule(static)
    for (long k = 0; k < long(c.points.size()); ++k)
        for (const Vec3f& p : c.points[size_t(k)]) {
            c.nearI[size_t(k)].push_back(m_DataTriangleTool.BboxTree_FineClosetTriangle(treeI, p));
            c.nearJ[size_t(k)].push_back(m_DataTriangleTool.BboxTree_FineClosetTriangle(treeJ, p));
        }
    return c;
}

// Inserts every crossing point into the target, starting from its nearest face there.
void InsertCrossings(CSurfaceData* target, const Crossings& c,
                     const std::vector<std::vector<CTriangleData*>>& start, double m,
                     CUndo_CSurfaceData* undo) {
    InsertionSeries series(target, undo);
    for (size_t k = 0; k < c.points.size(); ++k)
        for (size_t i = 0; i < c.points[k].size(); ++i)
            if (CVertexData* q = series.Insert(c.points[k][i], start[k][i], m))
                q->m_Position = c.points[k][i];
}

}  // namespace

void AutoFix_SnapFeatureEdgeNodes(CArray<CSurfaceData*>& surfaces, double tolerance,
                                  double featureAngle, CUndo_CSurfaceData* undo) {
    const int n = surfaces.GetSize();
    for (int i = 0; i < n; ++i) {
        if (surfaces[i] == nullptr) continue;
        // 1. The feature edges of i, in a tree grown by the tolerance.
        GHashTable* features = GetSurfaceFeatureEdgePointer(surfaces[i], featureAngle);
        GNode* tree = BuildCSurfaceDataEdgeTree(features, tolerance);
        if (features != nullptr) g_hash_table_destroy(features);
        if (tree == nullptr) continue;
        // 2., 3. The other surfaces' feature nodes, each surface in its own branch and record.
        PerSurfaceUndo records(undo, n);
#pragma omp parallel for schedule(static)
        for (int j = 0; j < n; ++j)
            if (j != i && surfaces[j] != nullptr)
                SnapOnto(surfaces[j], tree, tolerance, featureAngle, records.For(j));
        // 4. Steps in surface order.
        records.Append();
        CGtsDataTool::DestroyBBtree(tree);
    }
}

void AutoFix_ImprintNearEdgeCrossings(CArray<CSurfaceData*>& surfaces, double tolerance,
                                      CUndo_CSurfaceData* undo) {
    const int n = surfaces.GetSize();
    const double m = ShortestOfAll(surfaces);
    const double t = std::min(0.1 * m, 0.001);
    for (int i = 0; i < n; ++i) {
        CSurfaceData* si = surfaces[i];
        if (!Gives(si)) continue;
        for (int j = 0; j < n; ++j) {
            CSurfaceData* sj = surfaces[j];
            if (j == i || !Receives(sj)) continue;
            // a., b. The near region of i; c., d. where its border meets j's edges.
            OwnedTree treeJ(CGtsDataTool().GetDataSurfaceBBTree(sj));
            MarkNearRegion(si, treeJ.tree, tolerance);
            OwnedTree treeI(CGtsDataTool().GetDataSurfaceBBTree(si));
            const Crossings c = FindCrossings(si, sj, treeI.tree, treeJ.tree, tolerance, t * t);
            // e. Into j and into i side by side, each with its own record; f. j's steps first.
            PerSurfaceUndo records(undo, 2);
#pragma omp parallel sections
            {
#pragma omp section
                InsertCrossings(sj, c, c.nearJ, m, records.For(0));
#pragma omp section
                InsertCrossings(si, c, c.nearI, m, records.For(1));
            }
            records.Append();
        }
    }
}

void AutoFix_ImprintNearNodes(CArray<CSurfaceData*>& surfaces, double tolerance,
                              CUndo_CSurfaceData* undo) {
    const int n = surfaces.GetSize();
    const double m = ShortestOfAll(surfaces);
    for (int i = 0; i < n; ++i) {
        CSurfaceData* si = surfaces[i];
        if (!Gives(si)) continue;
        OwnedTree treeI(CGtsDataTool().GetDataSurfaceBBTree(si));
        for (int j = 0; j < n; ++j) {
            CSurfaceData* sj = surfaces[j];
            if (j == i || !Receives(sj)) continue;
            // a. i's nodes near j whose way to j does not pass through i.
            OwnedTree treeJ(CGtsDataTool().GetDataSurfaceBBTree(sj));
            const std::vector<CVertexData*>& nodes = si->m_VertexArray;
            std::vector<CTriangleData*> nearest(nodes.size(), nullptr);
#pragma omp parallel for schedule(static)
            for (long k = 0; k < long(nodes.size()); ++k) {
                CVertexData* p = nodes[size_t(k)];
                double d = 0.0;
                CTriangleData* f =
                    m_DataTriangleTool.BboxTree_FineClosetTriangle(treeJ.tree, p->m_Position, d);
                p->m_Flag = f != nullptr && d < tolerance;
                if (!p->m_Flag) continue;
                const Vec3f x = CBasicMeshTool::point_triangle_closest(
                    p->m_Position, f->m_Vertex[0]->m_Position, f->m_Vertex[1]->m_Position,
                    f->m_Vertex[2]->m_Position);
                if (AutoFix_SegmentCrossesSurface(p->m_Position, x, treeI.tree, kCrossingStart))
                    p->m_Flag = 0;
                else
                    nearest[size_t(k)] = f;
            }
            // b., c., d. Into j, in node order.
            InsertionSeries series(sj, undo);
            for (size_t k = 0; k < nodes.size(); ++k)
                if (nodes[k]->m_Flag)
                    if (CVertexData* q = series.Insert(nodes[k]->m_Position, nearest[k], m))
                        q->m_Position = nodes[k]->m_Position;
        }
    }
}

}  // namespace overlap_internal
