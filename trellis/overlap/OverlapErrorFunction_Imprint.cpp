/*
 * Adds nodes to overlapping triangle surfaces where the edges of one come near, or pass through,
 * another. Each pass collects its points while the meshes are still unchanged and only then
 * inserts them, one after the other. In the first two passes the start faces are looked up in
 * parallel before the first insertion and handed to an insertion series, whose end must come
 * before the overlap status is updated. The third pass has no series: it splits faces directly and
 * renews the surface's face tree after each point.
 */
#include <gts.h>

#include <algorithm>
#include <cfloat>
#include <list>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

#include "overlap/internal/OverlapHelpers.h"
#include "overlap/internal/PointInsertion.h"
#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/EdgeTrees.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/GtsDataTool.h"
#include "trellis/NearestNeighbour.h"
#include "trellis/OverlapErrorFunction.h"
#include "trellis/Progress.h"
#include "trellis/ProgressBar_Vexel.h"
#include "trellis/ToolObjects.h"

using namespace overlap_internal;

namespace {

// Margin of the node and edge trees over the target.
constexpr double kTreeMargin = 0.001;
// Squared distance from an edge end within which an edge-section point is not inserted.
constexpr double kSectionEndDistance2 = 0.001;

// Progress of a pass, shown only when asked for.
class PassProgress {
public:
    // With show false no bar is made, and the null m_Bar turns Step and the destructor into
    // no-ops, so a pass can call Step without asking.
    PassProgress(bool show, CView* view, int range, const char* title) {
        if (!show) return;
        m_Bar = std::make_unique<ProgressBar_Vexel>(view);
        m_Bar->SetRangeString(range, PassTitle(view, title));
    }
    // Ends the bar on every way out of the pass, since the object lives on the pass's stack.
    ~PassProgress() {
        if (m_Bar) m_Bar->EndPrograss();
    }
    void Step() {
        if (m_Bar) m_Bar->RunStep();
    }

private:
    std::unique_ptr<ProgressBar_Vexel> m_Bar;
};

// False, with a log line, when the index names no surface of the array.
bool ValidTarget(CArray<CSurfaceData*>& surfaces, int target, const char* pass) {
    // The order of the tests matters: an index of -1, or one equal to GetSize(), stops the chain
    // before the array is read.
    if (target >= 0 && target < surfaces.GetSize() && surfaces[target] != nullptr) return true;
    WriteLogToFCPFromView(
        CString::FromUtf8(std::string(pass) + ": no surface at index " + std::to_string(target)));
    return false;
}

// The bounded objects of the tree's leaves whose boxes overlap the box (the box is freed).
std::list<void*> Overlapping(GNode* tree, GtsBBox* box) {
    // Takes over the box, so a caller must not use or free it afterwards. A null tree or box gives
    // an empty list.
    std::list<void*> leaves;
    if (tree != nullptr && box != nullptr) CGtsDataTool::w_gts_bb_tree_overlap(tree, box, leaves);
    if (box != nullptr) gts_object_destroy(GTS_OBJECT(box));
    // Replaces each leaf box in place by the object it bounds. The caller casts the result to the
    // type its tree was built from: nodes for a node tree, edges for an edge tree.
    for (void*& leaf : leaves) leaf = static_cast<GtsBBox*>(leaf)->bounded;
    return leaves;
}

// An edge tree over all edges of a surface.
GNode* EdgeTreeOf(CSurfaceData* s, double margin) {
    // The table serves only to build the tree and is freed here; the tree belongs to the caller,
    // who ends it with DestroyBBtree.
    GHashTable* edges = m_DataSurfaceTool.Surface_Edge(s);
    GNode* tree = BuildCSurfaceDataEdgeTree(edges, margin);
    if (edges != nullptr) g_hash_table_destroy(edges);
    return tree;
}

// One insertion series per surface, made on first use; all end (vectors rebuilt) together.
class SeriesPerSurface {
public:
    // Every non-null surface gets its series here, whether or not a point will go to it; a null
    // surface leaves an empty slot.
    SeriesPerSurface(CArray<CSurfaceData*>& surfaces, CUndo_CSurfaceData* undo)
        : m_Series(size_t(surfaces.GetSize())) {
        for (int s = 0; s < surfaces.GetSize(); ++s)
            if (surfaces[s] != nullptr)
                m_Series[size_t(s)] = std::make_unique<InsertionSeries>(surfaces[s], undo);
    }
    // Null for the slot of a null surface, so callers test the result. The index itself is not
    // checked.
    InsertionSeries* For(int s) { return m_Series[size_t(s)].get(); }

private:
    std::vector<std::unique_ptr<InsertionSeries>> m_Series;
};

// A near-vertex entry: foot f of target node q on an edge of surface s.
struct NearVertex {
    Vec3f f;
    CVertexData* q;
    int s;
};

// An edge section: pe on a source edge, pt on a target edge, and the surfaces that get pe.
struct Section {
    Vec3f pe, pt;
    // The order counts: when the target may move, it is the new node of receivers[0] that it moves
    // to.
    std::vector<int> receivers;
};

// The surfaces to receive a point of edge e of surface s: s alone, or those of e's record.
std::vector<int> ReceiversOf(CEdgeData* e, int s, COverlapErrorFunction::EdgeRecords& records) {
    // An edge with a record passes the point to all surfaces named there, so its copies are
    // divided at the same place: an edge recorded on surfaces 1 and 3 gives {1, 3}, one without a
    // record on surface 1 gives {1}.
    if (const auto* record = RecordOf(e, records))
        return std::vector<int>(record->m_SurfaceIndex.begin(), record->m_SurfaceIndex.end());
    return {s};
}

// Moves a node, recorded.
void MoveTo(CVertexData* v, CSurfaceData* s, const Vec3f& to, CUndo_CSurfaceData* undo) {
    // The step is added while the node still has its old position, so it must stay ahead of the
    // assignment.
    if (undo != nullptr) undo->AddStep(v, s);
    v->m_Position = to;
}

}  // namespace

// Gives the target a node for the end nodes of the other surfaces' listed edges. With move, source
// nodes and new nodes meet at the point projected onto the target; without it the source nodes
// stay and the new target nodes are put on them.
void COverlapErrorFunction::OverlapFunction_InsertAllEdgePoint(
    CArray<CSurfaceData*>& surfaces, GHashTable* edges, const int& targetIndex, bool snap,
    bool move, CView* view, bool updateStatus, CUndo_CSurfaceData* undo, bool showProgress) {
    g_pOverlapView = view;
    if (!ValidTarget(surfaces, targetIndex, "Insert boundary edge end points") || edges == nullptr)
        return;
    // The range equals the nine Step calls below; adding or removing a step means changing it too.
    PassProgress progress(showProgress, view, 9, "Insert Boundary Edge End Point ... ");
    CSurfaceData* target = surfaces[targetIndex];

    // 1. The distinct end nodes of the other surfaces' edges, in surface and edge order.
    std::vector<CVertexData*> nodes;
    std::vector<CSurfaceData*> owners;
    std::unordered_set<CVertexData*> seen;
    for (const EdgeOfSurface& entry : EdgesInOrder(edges, surfaces)) {
        if (entry.second == target) continue;
        // Edges a-b and b-c give a, b, c, with b entered once. nodes and owners grow together, so
        // one index serves both; the owner is the surface of the edge that brought the node first.
        for (CVertexData* v : entry.first->m_Vertex)
            if (seen.insert(v).second) nodes.push_back(v), owners.push_back(entry.second);
    }
    std::vector<Vec3f> points(nodes.size());
    // Works on copies, so snapping and sorting leave the nodes themselves alone.
    for (size_t k = 0; k < nodes.size(); ++k) points[k] = nodes[k]->m_Position;
    progress.Step();

    // 2. Onto the target's nearest edges first, when asked.
    if (snap) {
        GNode* edgeTree = EdgeTreeOf(target, kTreeMargin);
#pragma omp parallel for schedule(static)
        // Each turn writes only its own point, so the threads do not meet. A point for which no
        // edge is found keeps its node's position.
        for (long k = 0; k < long(points.size()); ++k) {
            double d = 0.0;
            Vec3f c;
            if (FindClostCEdgeData(points[size_t(k)], edgeTree, d, c)) points[size_t(k)] = c;
        }
        CGtsDataTool::DestroyBBtree(edgeTree);
    }
    // 3. The target's face tree; the points sorted.
    GNode* faceTree = CGtsDataTool().GetDataSurfaceBBTree(target);
    progress.Step();
    // From here points[k] no longer belongs to nodes[k]; the claims below restore the link. The
    // kd-tree must be built after this, as its indices refer to the sorted order.
    if (points.size() > 1) GArraySort_vector_Vec3f(points, false);
    progress.Step();

    // 4. Each node claims its nearest point (a later node overwrites an earlier claim).
    std::vector<int> claim(points.size(), -1);
    ANNKdTree_Vexel_Base kd;
    kd.CreateANNKdTree(points, 30);
    for (size_t j = 0; j < nodes.size(); ++j) {
        int k = -1;
        double d2 = 0.0;
        // Example: if nodes 2 and 5 are both nearest to point 0, claim[0] ends as 5 and node 2
        // gets no target node through it. A point nobody claims stays at -1 and is left out of all
        // later steps.
        if (NearestByIndex(kd, nodes[j]->m_Position, k, d2) && k >= 0) claim[size_t(k)] = int(j);
    }
    progress.Step();

    // 5. Claimed points onto the target (and the source nodes with them, when asked).
#pragma omp parallel for schedule(static)
    for (long k = 0; k < long(points.size()); ++k)
        if (claim[size_t(k)] >= 0)
            points[size_t(k)] =
                m_DataTriangleTool.BboxTree_FineClosetCoordinate(faceTree, points[size_t(k)]);
    // Kept serial because all moves go into the one undo record. It has to follow the claims,
    // which compare against the nodes' old positions.
    if (move)
        for (size_t k = 0; k < points.size(); ++k)
            if (claim[k] >= 0)
                MoveTo(nodes[size_t(claim[k])], owners[size_t(claim[k])], points[k], undo);
    progress.Step();

    // 6. Nearest target faces; 7. the target's shortest edge.
    std::vector<CTriangleData*> start(points.size(), nullptr);
#pragma omp parallel for schedule(static)
    // Uses the projected points and the still unchanged target, so it must run before the first
    // insertion; the tree can go only after it.
    for (long k = 0; k < long(points.size()); ++k)
        if (claim[size_t(k)] >= 0)
            start[size_t(k)] =
                m_DataTriangleTool.BboxTree_FineClosetTriangle(faceTree, points[size_t(k)]);
    CGtsDataTool::DestroyBBtree(faceTree);
    progress.Step();
    const double m = m_DataSurfaceTool.FindMinEdge(target);
    progress.Step();

    // 8. Insertion; each new node coincides with its source node.
    {
        // The block ends the series, and with it rebuilds the target's vectors, before the status
        // is updated. Points whose insertion yields no node are passed over.
        InsertionSeries series(target, undo);
        for (size_t k = 0; k < points.size(); ++k)
            if (claim[k] >= 0)
                if (CVertexData* q = series.Insert(points[k], start[k], m, edges))
                    q->m_Position = nodes[size_t(claim[k])]->m_Position;
    }
    progress.Step();
    // 9. The status.
    if (updateStatus) UpdateOverlapStatus(surfaces);
    progress.Step();
}

// Works in one of two ways. Without edgeSections, target nodes close to a listed edge are inserted
// at their foot on that edge; with it, the closest points of close edge pairs are inserted on both
// sides. keepTarget decides who gives way: true puts the new nodes on the target, false moves the
// target to them.
void COverlapErrorFunction::OverlapFunction_InsertNearEdgePointAndEdge(
    CArray<CSurfaceData*>& surfaces, GHashTable* edges, const int& targetIndex, double distance,
    bool edgeSections, bool keepTarget, CView* view, bool updateStatus, CUndo_CSurfaceData* undo,
    bool showProgress) {
    g_pOverlapView = view;
    if (!ValidTarget(surfaces, targetIndex, "Insert near points") || edges == nullptr) return;
    PassProgress progress(
        showProgress, view, 8,
        edgeSections ? "Insert Near Edge Section Point ..." : "Insert Near Vertex ...");
    const int n = surfaces.GetSize();
    CSurfaceData* target = surfaces[targetIndex];
    std::map<const CSurfaceData*, int> indexOf;  // kept local: no scratch field on surfaces
    // emplace does not overwrite, so a surface listed twice keeps its first index.
    for (int s = 0; s < n; ++s) indexOf.emplace(surfaces[s], s);

    // 1. Vertex and edge records; 2. trees over the target's nodes and edges.
    VertexRecords vertices;
    EdgeRecords edgeRecords;
    std::vector<std::vector<void*>> surfaceEdges;
    CalculateOverlapeVertexReleation_fix(surfaces, vertices);
    progress.Step();
    // Builds on the vertex records, so it has to follow their calculation.
    CreateOverlapEdgeRelation(surfaces, vertices, surfaceEdges, edgeRecords);
    progress.Step();
    GNode* nodeTree = BuildCSurfaceDataVertexTree(target->m_VertexArray, kTreeMargin);
    progress.Step();
    GNode* edgeTree = EdgeTreeOf(target, kTreeMargin);
    progress.Step();

    // 3. Near target nodes, or near pairs of edges.
    std::vector<NearVertex> near;
    std::vector<Section> sections;
    std::unordered_set<CVertexData*> taken;
    for (const EdgeOfSurface& entry : EdgesInOrder(edges, surfaces)) {
        CEdgeData* e = entry.first;
        const auto found = indexOf.find(entry.second);
        if (entry.second == target || found == indexOf.end()) continue;
        const Vec3f a = e->m_Vertex[0]->m_Position, b = e->m_Vertex[1]->m_Position;
        if (!edgeSections) {
            // The box query is only a coarse filter; the distance test below decides.
            for (void* object : Overlapping(nodeTree, CreateCEdgeDataGtsBox(e, distance))) {
                auto* q = static_cast<CVertexData*>(object);
                Vec3f f;
                // The first edge in order that is close enough takes the node, not the closest
                // one: with distance 0.5, an edge at 0.4 met first wins over a later one at 0.1. A
                // node at exactly 0.5 is left out.
                if (taken.count(q) ||
                    find_clost_point_to_segment_gts(a, b, q->m_Position, f) >= distance)
                    continue;
                // One entry per receiving surface, all with the same foot, so the new nodes
                // coincide.
                for (int s : ReceiversOf(e, found->second, edgeRecords)) near.push_back({f, q, s});
                taken.insert(q);
            }
        } else {
            for (void* object : Overlapping(edgeTree, CreateCEdgeDataGtsBox(e, distance))) {
                auto* t = static_cast<CEdgeData*>(object);
                Vec3f pe, pt;
                const double d = dist3D_Segment_to_Segment(e, t, pe, pt);
                // The limit is on the squared distance, about 0.0316 in length: a point 0.03 from
                // an end (0.0009) is dropped, one 0.04 away (0.0016) is kept. An edge shorter than
                // about 0.063 can therefore take no section point at all.
                auto far = [](const Vec3f& p, const CEdgeData* g) {
                    return (p - g->m_Vertex[0]->m_Position).lengthSquared() >
                               kSectionEndDistance2 &&
                           (p - g->m_Vertex[1]->m_Position).lengthSquared() > kSectionEndDistance2;
                };
                // Both points must be clear of their own edge's ends. Nothing is marked as taken
                // here, so one target edge can collect sections from several edges.
                if (d < distance && far(pe, e) && far(pt, t))
                    sections.push_back({pe, pt, ReceiversOf(e, found->second, edgeRecords)});
            }
        }
    }
    CGtsDataTool::DestroyBBtree(nodeTree);
    CGtsDataTool::DestroyBBtree(edgeTree);
    progress.Step();

    // 4. Shortest edge and face tree per surface.
    double m = DBL_MAX;
    std::vector<GNode*> trees(size_t(std::max(n, 0)), nullptr);
    // DBL_MAX stands for a null surface and so never wins the minimum taken below.
    std::vector<double> shortest(trees.size(), DBL_MAX);
#pragma omp parallel for schedule(static)
    for (int s = 0; s < n; ++s)
        if (surfaces[s] != nullptr) {
            shortest[size_t(s)] = m_DataSurfaceTool.FindMinEdge(surfaces[s]);
            trees[size_t(s)] = CGtsDataTool().GetDataSurfaceBBTree(surfaces[s]);
        }
    // One length serves all series: shortest edges of 0.2 and 0.05 give 0.05 for both surfaces. It
    // is taken outside the parallel loop, where no thread writes any more.
    for (double d : shortest) m = std::min(m, d);
    progress.Step();

    // 5., 6. Insertion into every surface's own series.
    {
        // All series live until this block closes, so the vectors are rebuilt before the status is
        // read from the surfaces.
        SeriesPerSurface series(surfaces, undo);
        // The trees show the meshes before any insertion, so this is called for all points ahead
        // of the first insert.
        auto nearestIn = [&](int s, const Vec3f& p) {
            return m_DataTriangleTool.BboxTree_FineClosetTriangle(trees[size_t(s)], p);
        };
        // Null both for a surface without a series and for a point the series made no node for;
        // callers treat the two alike.
        auto insert = [&](int s, const Vec3f& p, CTriangleData* face) -> CVertexData* {
            InsertionSeries* into = series.For(s);
            return into != nullptr ? into->Insert(p, face, m) : nullptr;
        };
        if (!edgeSections) {
            std::vector<CTriangleData*> start(near.size());
#pragma omp parallel for schedule(static)
            for (long k = 0; k < long(near.size()); ++k)
                start[size_t(k)] = nearestIn(near[size_t(k)].s, near[size_t(k)].f);
            for (size_t k = 0; k < near.size(); ++k) {
                const NearVertex& entry = near[k];
                CVertexData* made = insert(entry.s, entry.f, start[k]);
                if (made == nullptr) continue;
                if (keepTarget) {
                    made->m_Position = entry.q->m_Position;
                    continue;
                }
                made->m_Position = entry.f;
                // Nodes recorded as lying together with q move as a group; moving q alone would
                // pull the target away from the other surfaces at this place.
                if (const auto* record = RecordOf(entry.q, vertices)) {
                    for (size_t i = 0; i < record->m_Items.size(); ++i)
                        MoveTo(record->m_Items[i], surfaces[record->m_SurfaceIndex[i]], entry.f,
                               undo);
                } else {
                    MoveTo(entry.q, target, entry.f, undo);
                }
            }
        } else {
            std::vector<std::vector<CTriangleData*>> startE(sections.size());
            std::vector<CTriangleData*> startT(sections.size());
#pragma omp parallel for schedule(static)
            for (long k = 0; k < long(sections.size()); ++k) {
                const Section& c = sections[size_t(k)];
                // Filled in receiver order, so startE[k][r] belongs to receivers[r]. Each section
                // has its own vector, which keeps the threads apart.
                for (int s : c.receivers) startE[size_t(k)].push_back(nearestIn(s, c.pe));
                startT[size_t(k)] = nearestIn(targetIndex, c.pt);
            }
            for (size_t k = 0; k < sections.size(); ++k) {
                const Section& c = sections[k];
                std::vector<CVertexData*> made;
                // Failed insertions stay in the list as null, so that made[0] is still the node of
                // the first receiver.
                for (size_t r = 0; r < c.receivers.size(); ++r)
                    made.push_back(insert(c.receivers[r], c.pe, startE[k][r]));
                CVertexData* onTarget = insert(targetIndex, c.pt, startT[k]);
                // Without a target node there is nothing to join, and the nodes made on the
                // receivers stay where they were inserted.
                if (onTarget == nullptr) continue;
                for (size_t r = 0; r < made.size(); ++r) {
                    if (made[r] == nullptr) continue;
                    // With receivers {1, 3} and keepTarget false, the target node first goes to
                    // surface 1's node, then surface 3's node follows the target, so all three
                    // coincide. If made[0] is null the target stays and the others come to it.
                    if (!keepTarget && r == 0)
                        onTarget->m_Position = made[0]->m_Position;
                    else
                        made[r]->m_Position = onTarget->m_Position;
                }
            }
        }
        progress.Step();
    }
    // 7. Vectors rebuilt with the series; trees and the status.
    for (GNode* tree : trees) CGtsDataTool::DestroyBBtree(tree);
    progress.Step();
    if (updateStatus) UpdateOverlapStatus(surfaces);
    progress.Step();
}

// Finds where edges of error faces pass through other surfaces and inserts each such point into
// both surfaces. All crossings are collected before the first split, so the search sees unchanged
// meshes. No undo record is taken.
void COverlapErrorFunction::OverlapFunction_InsertEdgeFaceSection(CArray<CSurfaceData*>& surfaces,
                                                                  CView* view) {
    g_pOverlapView = view;
    const int n = surfaces.GetSize();
    // 1. End tolerance.
    double m = DBL_MAX;
    for (int s = 0; s < n; ++s)
        if (TakesPart(surfaces[s])) m = std::min(m, m_DataSurfaceTool.FindMinEdge(surfaces[s]));
    // A shortest edge of 0.0005 gives 5e-7; from 0.001 upwards the cap of 1e-6 holds, also when no
    // surface takes part and m is still DBL_MAX.
    const double endTolerance = std::min(0.001 * m, 1e-6);

    // 2. Records of the flagged nodes; the error faces.
    VertexRecords vertices;
    CalculateOverlapeVertexReleation(surfaces, vertices);
    ErrorFaceLists errorFaces;
    ErrorNodeLists errorNodes;
    CreateErrorTriangleVertexArray(surfaces, errorFaces, errorNodes);

    // 3. Face trees; 4. crossing points of the error faces' edges with other surfaces.
    std::vector<GNode*> trees(size_t(std::max(n, 0)), nullptr);
    for (int s = 0; s < n; ++s)
        if (TakesPart(surfaces[s]))
            trees[size_t(s)] = CGtsDataTool().GetDataSurfaceBBTree(surfaces[s]);
    std::vector<std::vector<Vec3f>> points(trees.size());
    for (int i = 0; i < n && size_t(i) < errorFaces.size(); ++i) {
        std::unordered_set<CEdgeData*> done;
        for (CTriangleData* f : errorFaces[size_t(i)])
            for (int c = 0; c < f->GetNodeCount(); ++c) {
                CEdgeData* e = f->m_Edge[c];
                // An edge shared by two error faces of this surface is tested once; the null test
                // comes first so that missing edges never enter the set.
                if (e == nullptr || !done.insert(e).second) continue;
                for (int j = 0; j < n; ++j) {
                    if (j == i || trees[size_t(j)] == nullptr) continue;
                    // The table and the points in it are freed here: each point is deleted once
                    // copied, then the table is destroyed.
                    GHashTable* crossings = FindIntersectCTriangleData(e, trees[size_t(j)]);
                    if (crossings == nullptr) continue;
                    GHashTableIter it;
                    gpointer value = nullptr;
                    g_hash_table_iter_init(&it, crossings);
                    while (g_hash_table_iter_next(&it, nullptr, &value)) {
                        auto* x = static_cast<Vec3f*>(value);
                        // A crossing at an end of the edge already has a node there, and another
                        // would make edges of almost no length.
                        if ((*x - e->m_Vertex[0]->m_Position).length() >= endTolerance &&
                            (*x - e->m_Vertex[1]->m_Position).length() >= endTolerance) {
                            points[size_t(i)].push_back(*x);
                            // The same coordinates go to both surfaces, so the two new nodes
                            // coincide.
                            points[size_t(j)].push_back(*x);
                        }
                        delete x;
                    }
                    g_hash_table_destroy(crossings);
                }
            }
    }
    // 5. Each surface's points (sorted, so the table's order does not matter) split the
    // nearest face in three, the tree following each split.
    for (int s = 0; s < n; ++s) {
        CSurfaceData* surface = surfaces[s];
        if (!TakesPart(surface) || points[size_t(s)].empty()) continue;
        std::vector<Vec3f>& list = points[size_t(s)];
        if (list.size() > 1) GArraySort_vector_Vec3f(list, false);
        for (const Vec3f& p : list) {
            // Needs a tree that matches the current faces, since an earlier point may have split
            // the one nearest to this point.
            CTriangleData* face =
                m_DataTriangleTool.BboxTree_FineClosetTriangle(trees[size_t(s)], p);
            auto* node = new CVertexData(p);
            GSList* made = nullptr;
            // A null result means the node was not taken into the surface, so it is freed here.
            if (m_DataSurfaceTool.InsertOneNodeAndAddThreeTriangle(face, node, made, surface) ==
                nullptr)
                delete node;
            // Frees only the list cells, not the objects they point to.
            g_slist_free(made);
            // The vectors are brought up to date before the tree is built anew. Doing both for
            // every point makes the cost grow with points times faces.
            surface->HastableUpdataVector();
            CGtsDataTool::DestroyBBtree(trees[size_t(s)]);
            trees[size_t(s)] = CGtsDataTool().GetDataSurfaceBBTree(surface);
        }
        // Done once per surface, after its last point.
        m_DataSurfaceTool.BuildRelationship(true, surface, false);
    }
    // 6. Trees and the status.
    for (GNode* tree : trees) CGtsDataTool::DestroyBBtree(tree);
    // Runs on every call, as this pass has no switch for it.
    UpdateOverlapStatus(surfaces);
}
