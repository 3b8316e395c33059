/*
 * Moves nodes of a set of surfaces in three separate passes: pulling nodes out of other surfaces,
 * snapping close facing nodes together, and projecting faces that lie inside a neighbour. The two
 * inside passes keep their face trees in FaceTrees; the tree of the surface being moved is dropped
 * first and rebuilt afterwards, so later surfaces are tested against the moved shape. The snapping
 * pass instead pairs a node tree of one surface with a face tree of the other, and needs the
 * feature counts written into the nodes beforehand. Position changes go through MoveNode in serial
 * loops, which keeps the undo order fixed.
 */
#include "overlap/internal/PenetrationPasses.h"

#include <gts.h>

#include <cfloat>
#include <list>
#include <vector>

#include "lumivex/BasicMeshTool.h"
#include "overlap/internal/OverlapHelpers.h"
#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/GtsDataTool.h"
#include "trellis/SurfaceImprint.h"
#include "trellis/ToolObjects.h"

namespace overlap_internal {

namespace {

// Straight path test distance of the snapping passes.
constexpr double kCrossingStart = 1e-6;

// The surface's nodes in node-vector order, none when the entry is null.
const std::vector<CVertexData*>& NodesOf(CSurfaceData* s) {
    // Static, because the function returns a reference that has to outlive the call.
    static const std::vector<CVertexData*> none;
    return s != nullptr ? s->m_VertexArray : none;
}

// Mean of the unit normals of each node's distinct faces (not normalised), in node order.
std::vector<Vec3f> NodeNormals(CSurfaceData* s) {
    const std::vector<CVertexData*>& nodes = NodesOf(s);
    std::vector<Vec3f> normals(nodes.size());
#pragma omp parallel for schedule(static)
    for (long k = 0; k < long(nodes.size()); ++k) {
        // The neighbour list is allocated for the caller, so it is freed below once summed; the
        // faces in it stay with the surface.
        GSList* faces = m_DataVertexTool.FindVertexNeighborFace(nodes[size_t(k)]);
        Vec3f sum(0, 0, 0);
        int count = 0;
        for (GSList* it = faces; it != nullptr; it = it->next, ++count)
            sum += static_cast<CTriangleData*>(it->data)->m_Normal;
        g_slist_free(faces);
        // A node without faces is left at its initial value, which avoids dividing by zero.
        if (count > 0) normals[size_t(k)] = sum / double(count);
    }
    return normals;
}

void RecomputeNormals(CSurfaceData* s) {
    if (s == nullptr) return;
    const std::vector<CTriangleData*>& faces = s->m_FaceArray;
#pragma omp parallel for schedule(static)
    for (long k = 0; k < long(faces.size()); ++k)
        m_DataTriangleTool.CalCulate_Face_Normal(faces[size_t(k)]);
}

// Moves a node after recording it.
void MoveNode(CVertexData* node, CSurfaceData* s, const Vec3f& to, CUndo_CSurfaceData* undo) {
    if (undo != nullptr) undo->AddStep(node, s);
    node->m_Position = to;
}

// Sets the mark byte of every feature node and makes its attach word its feature-edge count.
void CountFeatureEdges(CSurfaceData* s, double featureAngle) {
    // Both fields are reset first, so counts from an earlier run or another use of the attach word
    // do not add up.
    for (CVertexData* v : NodesOf(s)) v->m_Flag = 0, v->m_AttachData = 0;
    GHashTable* features = GetSurfaceFeatureEdgePointer(s, featureAngle);
    if (features == nullptr) return;
    GHashTableIter it;
    gpointer key = nullptr;
    g_hash_table_iter_init(&it, features);
    // Each edge is a key once and adds one to both of its ends: a node midway along a feature line
    // ends with 2, one where three feature edges meet with 3.
    while (g_hash_table_iter_next(&it, &key, nullptr))
        for (CVertexData* v : static_cast<CEdgeData*>(key)->m_Vertex) {
            v->m_Flag = 1;
            v->m_AttachData += 1;
        }
    g_hash_table_destroy(features);
}

// Snaps the nodes of surface j onto those of i (or the reverse); true when a node of i moved.
bool SnapPair(CSurfaceData* si, CSurfaceData* sj, ANNKdTree_Vexel_Base& treeI, double t,
              CUndo_CSurfaceData* undo) {
    // Stored face normals may be stale after moves made for an earlier pair, and NodeNormals reads
    // them, so both surfaces are refreshed first.
    RecomputeNormals(si);
    RecomputeNormals(sj);
    const std::vector<Vec3f> normalsI = NodeNormals(si);
    const std::vector<Vec3f> normalsJ = NodeNormals(sj);
    GNode* faceTreeJ = CGtsDataTool().GetDataSurfaceBBTree(sj);
    bool movedI = false;
    for (size_t k = 0; k < sj->m_VertexArray.size(); ++k) {
        CVertexData* q = sj->m_VertexArray[k];
        int index = -1;
        double s = 0.0;
        // The index refers to si's node vector, the order in which the tree was filled. The
        // distance s is squared, hence the comparison with t * t.
        if (!NearestByIndex(treeI, q->m_Position, index, s) || s > t * t) continue;
        CVertexData* p = si->m_VertexArray[size_t(index)];
        if (AngleOf2Vector(normalsI[size_t(index)], normalsJ[k], true) < 90.0) continue;
        // The path starts at q, which is itself a corner of faces of j. Hits within kCrossingStart
        // of q are therefore ignored; otherwise q's own faces would block the snap.
        if (AutoFix_SegmentCrossesSurface(q->m_Position, p->m_Position, faceTreeJ, kCrossingStart))
            continue;
        // With 2 feature edges at p and 0 at q, q moves and the feature line of i keeps its shape;
        // with 0 at p and 2 at q, p moves instead.
        if (p->m_AttachData >= q->m_AttachData) {
            MoveNode(q, sj, p->m_Position, undo);
        } else {
            MoveNode(p, si, q->m_Position, undo);
            movedI = true;
        }
    }
    CGtsDataTool::DestroyBBtree(faceTreeJ);
    return movedI;
}

// Projects the nodes of the marked faces of i onto the nearest facing face of the tree.
void ProjectMarkedFaces(CSurfaceData* si, const std::vector<char>& marked, GNode* treeJ,
                        CUndo_CSurfaceData* undo) {
    // A node shared by several marked faces is handled once for each of them, every time starting
    // from the position the previous projection gave it and adding another undo step.
    for (size_t k = 0; k < si->m_FaceArray.size(); ++k) {
        if (!marked[k]) continue;
        CTriangleData* f = si->m_FaceArray[k];
        for (int i = 0; i < f->GetNodeCount(); ++i) {
            CVertexData* p = f->m_Vertex[i];
            GtsPoint* probe =
                gts_point_new(gts_point_class(), p->m_Position.x, p->m_Position.y, p->m_Position.z);
            std::list<void*> boxes;
            CGtsDataTool::w_gts_bb_tree_point_closest_bboxes(treeJ, probe, boxes);
            gts_object_destroy(GTS_OBJECT(probe));
            CTriangleData* best = nullptr;
            double bestD = 0.0;
            for (void* box : boxes) {
                auto* g = static_cast<CTriangleData*>(static_cast<GtsBBox*>(box)->bounded);
                // The angle filter comes before the distance comparison, so a nearer face that
                // does not face f cannot win. When no candidate passes, the node stays where it
                // is.
                if (m_DataTriangleTool.Face_And_Face_Angle(f, g) <= 150.0) continue;
                const double d = CBasicMeshTool::PointtriangleDistance2(
                    p->m_Position, g->m_Vertex[0]->m_Position, g->m_Vertex[1]->m_Position,
                    g->m_Vertex[2]->m_Position);
                if (best == nullptr || d < bestD) best = g, bestD = d;
            }
            if (best == nullptr) continue;
            MoveNode(p, si,
                     CBasicMeshTool::point_triangle_closest(
                         p->m_Position, best->m_Vertex[0]->m_Position,
                         best->m_Vertex[1]->m_Position, best->m_Vertex[2]->m_Position),
                     undo);
        }
    }
}

}  // namespace

// Starts with null for every surface; trees exist only after Build. The array is held by
// reference, so it must outlive this object and keep its size.
FaceTrees::FaceTrees(CArray<CSurfaceData*>& surfaces)
    : m_Surfaces(surfaces), m_Trees(size_t(surfaces.GetSize()), nullptr) {}

FaceTrees::~FaceTrees() {
    for (GNode* tree : m_Trees) CGtsDataTool::DestroyBBtree(tree);
}

void FaceTrees::Build(int s) {
    Destroy(s);
    if (m_Surfaces[s] != nullptr)
        m_Trees[size_t(s)] = CGtsDataTool().GetDataSurfaceBBTree(m_Surfaces[s]);
}

void FaceTrees::Destroy(int s) {
    CGtsDataTool::DestroyBBtree(m_Trees[size_t(s)]);
    // Null marks a surface without a tree, which the passes skip, and keeps the destructor from
    // freeing the same tree twice.
    m_Trees[size_t(s)] = nullptr;
}

double SmallestShortestEdge(CArray<CSurfaceData*>& surfaces) {
    const int n = surfaces.GetSize();
    // Each thread writes only its own slot, and the minimum is taken serially afterwards. Null
    // surfaces keep DBL_MAX and so never win.
    std::vector<double> shortest(size_t(std::max(n, 0)), DBL_MAX);
#pragma omp parallel for schedule(static)
    for (int s = 0; s < n; ++s)
        if (surfaces[s] != nullptr)
            shortest[size_t(s)] = m_DataSurfaceTool.FindMinEdge(surfaces[s]);
    double m = DBL_MAX;
    for (double d : shortest) m = std::min(m, d);
    return m;
}

bool AutoFix_SegmentCrossesSurface(const Vec3f& start, const Vec3f& end, GNode* faceTree,
                                   double d) {
    if (faceTree == nullptr) return false;
    // The segment's bounding box narrows the search to faces whose boxes overlap it; the exact
    // test follows below. Ordering each coordinate with min and max is needed because a GTS box
    // requires its lower corner first, while the segment may run in any direction.
    GtsBBox* box =
        gts_bbox_new(gts_bbox_class(), nullptr, std::min(start.x, end.x), std::min(start.y, end.y),
                     std::min(start.z, end.z), std::max(start.x, end.x), std::max(start.y, end.y),
                     std::max(start.z, end.z));
    std::list<void*> candidates;
    CGtsDataTool::w_gts_bb_tree_overlap(faceTree, box, candidates);
    gts_object_destroy(GTS_OBJECT(box));
    for (void* leaf : candidates) {
        auto* face = static_cast<CTriangleData*>(static_cast<GtsBBox*>(leaf)->bounded);
        Vec3f x;
        if (intersect_EdgeTriangle(start, end, face, x) == 1 && (x - start).lengthSquared() > d * d)
            return true;
    }
    return false;
}

void AutoFix_PullInsideNodes(CArray<CSurfaceData*>& surfaces, double /*tolerance*/,
                             CUndo_CSurfaceData* undo) {
    const int n = surfaces.GetSize();
    FaceTrees trees(surfaces);
    // Surface 0 is left out because its tree would be destroyed at the start of the first round;
    // it gets one at the end of that round.
    for (int s = 1; s < n; ++s) trees.Build(s);
    for (int i = 0; i < n; ++i) {
        CSurfaceData* si = surfaces[i];
        trees.Destroy(i);
        if (si == nullptr) continue;
        // 1. Mark the nodes inside another surface, with the closest point of the last one.
        const std::vector<CVertexData*>& nodes = si->m_VertexArray;
        // Bytes rather than vector<bool>, whose packed bits would let threads writing neighbouring
        // entries disturb each other.
        std::vector<char> inside(nodes.size(), 0);
        std::vector<Vec3f> target(nodes.size());
#pragma omp parallel for schedule(static)
        for (long k = 0; k < long(nodes.size()); ++k) {
            const Vec3f p = nodes[size_t(k)]->m_Position;
            // The loop does not stop at the first hit, so a node inside surfaces 1 and 3 ends with
            // the target on 3.
            for (int j = 0; j < n; ++j) {
                if (j == i || trees[j] == nullptr) continue;
                if (!m_DataSurfaceTool.point_is_inside_surface(p, trees[j], false)) continue;
                inside[size_t(k)] = 1;
                target[size_t(k)] = m_DataTriangleTool.BboxTree_FineClosetCoordinate(trees[j], p);
            }
        }
        // 2. Move them in node order.
        for (size_t k = 0; k < nodes.size(); ++k)
            if (inside[k]) MoveNode(nodes[k], si, target[k], undo);
        // Rebuilt from the moved nodes, so the surfaces after i are tested against its new shape.
        trees.Build(i);
    }
}

void AutoFix_SnapFacingNodes(CArray<CSurfaceData*>& surfaces, double tolerance, double featureAngle,
                             CUndo_CSurfaceData* undo) {
    const int n = surfaces.GetSize();
    // With a tolerance of 0.5 and a shortest edge of 2, t is 0.2. Keeping t well below the
    // shortest edge limits how far a snap can distort a face. Without surfaces the edge term is
    // huge and the tolerance is used.
    const double t = std::min(tolerance, 0.1 * SmallestShortestEdge(surfaces));
#pragma omp parallel for schedule(static)
    // Must finish before the pairs are visited, since SnapPair compares these counts to decide
    // which node moves.
    for (int s = 0; s < n; ++s) CountFeatureEdges(surfaces[s], featureAngle);

    for (int i = 0; i < n; ++i) {
        CSurfaceData* si = surfaces[i];
        if (si == nullptr || si->m_VertexArray.empty()) continue;
        ANNKdTree_Vexel_Base treeI;
        treeI.CreateANNKdTree(si->m_VertexArray, 30);
        for (int j = i + 1; j < n; ++j) {
            if (surfaces[j] == nullptr) continue;
            // A tree that no longer matches surface i would snap onto old positions.
            if (SnapPair(si, surfaces[j], treeI, t, undo))
                treeI.CreateANNKdTree(si->m_VertexArray, 30);
        }
    }
}

void AutoFix_ProjectInsideFaces(CArray<CSurfaceData*>& surfaces, CUndo_CSurfaceData* undo) {
    const int n = surfaces.GetSize();
    // The 1e-6 cap applies unless the shortest edge is below 1e-4: an edge of 5e-5 gives 5e-7.
    const double t = std::min(0.01 * SmallestShortestEdge(surfaces), 1e-6);
    FaceTrees trees(surfaces);
    for (int s = 1; s < n; ++s) trees.Build(s);
    for (int i = 0; i < n; ++i) {
        CSurfaceData* si = surfaces[i];
        trees.Destroy(i);
        if (si == nullptr) continue;
        for (int j = 0; j < n; ++j) {
            if (j == i || trees[j] == nullptr) continue;
            // 1. Faces whose centroid lies inside j and not on it.
            const std::vector<CTriangleData*>& faces = si->m_FaceArray;
            // Marked afresh for each j, because projecting onto the previous surface may have
            // moved these faces' nodes and with them the centroids.
            std::vector<char> marked(faces.size(), 0);
#pragma omp parallel for schedule(static)
            for (long k = 0; k < long(faces.size()); ++k) {
                CTriangleData* f = faces[size_t(k)];
                Vec3f o(0, 0, 0);
                for (int c = 0; c < f->GetNodeCount(); ++c) o += f->m_Vertex[c]->m_Position;
                o = o / double(f->GetNodeCount());
                double d = 0.0;
                // The distance d screens out faces that practically lie on j, where the inside
                // test could go either way; that test runs only when d reaches t.
                m_DataTriangleTool.BboxTree_FineClosetTriangle(trees[j], o, d);
                marked[size_t(k)] =
                    d >= t && m_DataSurfaceTool.point_is_inside_surface(o, trees[j], false);
            }
            // 2. Their nodes onto j's facing faces, in face order.
            ProjectMarkedFaces(si, marked, trees[j], undo);
        }
        trees.Build(i);
    }
}

}  // namespace overlap_internal
