// Near-vertex replacement at the rims of the error regions: apexes of faces on paired edges
// are brought together, and nodes close to an overlap-region node or to a node of another
// surface are moved onto it or merged into a node of their own surface.
#include <algorithm>
#include <limits>
#include <unordered_set>
#include <vector>

#include "overlap/internal/OverlapHelpers.h"
#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/BoundaryLoops.h"
#include "trellis/OverlapErrorFunction.h"
#include "trellis/ProgressBar_Vexel.h"
#include "trellis/ToolObjects.h"

namespace {

using overlap_internal::MemberOf;
using overlap_internal::PerSurfaceUndo;
using overlap_internal::RecordOf;
using overlap_internal::TakesPart;

// A tolerance above this is unset.
constexpr double kUnsetTolerance = 8.988465674311579e307;
// Without a tolerance, distances are measured against this share of the local edge length.
constexpr double kEdgeShare = 0.2;
// A merge that would make a corner of this many degrees or more is refused.
constexpr double kMergeAngleLimit = 170.0;
// Neighbour buffer of the kd-tree searches.
constexpr int kSearchBuffer = 30;

// Per surface: the merges to try, source into target, in the order found.
struct MergeLists {
    std::vector<std::vector<std::pair<CVertexData*, CVertexData*>>> pairs;
    std::vector<char> changed;
    explicit MergeLists(int n) : pairs(size_t(n)), changed(size_t(n), 0) {}
};

// What one call works on.
struct NearVertexRun {
    CArray<CSurfaceData*>& surfaces;
    double tolerance;  // unset: above kUnsetTolerance
    CUndo_CSurfaceData* undo;
    COverlapErrorFunction::VertexRecords vertices;
    COverlapErrorFunction::EdgeRecords edges;
    COverlapErrorFunction::ErrorFaceLists errorFaces;
    COverlapErrorFunction::ErrorNodeLists errorNodes;
    MergeLists merges;

    NearVertexRun(CArray<CSurfaceData*>& s, double t, CUndo_CSurfaceData* u)
        : surfaces(s), tolerance(t), undo(u), merges(s.GetSize()) {}
    bool ToleranceSet() const { return tolerance <= kUnsetTolerance; }

    // Records the node's place before it moves onto `to`.
    void Move(CVertexData* v, int surface, const CVertexData* to) {
        if (undo != nullptr) undo->AddStep(v, surfaces[surface]);
        v->m_Position = to->m_Position;
    }
};

bool IsOverlapNode(const CVertexData* v) { return v->m_OverlapFlag != 0; }

double MeanSideLength(const CTriangleData* f) {
    const int n = f->GetNodeCount();
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += f->m_Vertex[i]->m_Position.distance(f->m_Vertex[(i + 1) % n]->m_Position);
    return sum / n;
}

double MeanIncidentEdgeLength(const CVertexData* v) {
    double sum = 0.0;
    for (const CEdgeData* e : v->m_EdgeArray)
        sum += e->m_Vertex[0]->m_Position.distance(e->m_Vertex[1]->m_Position);
    return sum / double(v->m_EdgeArray.size());
}

// Preparation 3-4: only error faces with a node outside the overlap region take part (mark
// 0); node marks cleared.
void PrepareMarks(NearVertexRun& run) {
    for (const auto& faces : run.errorFaces)
        for (CTriangleData* f : faces) {
            f->m_Flag = 1;
            for (int i = 0; i < f->GetNodeCount(); ++i)
                if (!IsOverlapNode(f->m_Vertex[i])) f->m_Flag = 0;
        }
    for (int s = 0; s < run.surfaces.GetSize(); ++s)
        if (TakesPart(run.surfaces[s]))
            for (CVertexData* v : run.surfaces[s]->m_VertexArray) v->m_Flag = 0;
}

// Phase 1, step 3: the apex of a partner face across the paired edge joins the face's apex.
void SnapPartnerApexes(NearVertexRun& run, int s, CEdgeData* paired, CVertexData* apex,
                       double threshold) {
    const COverlapMapData<CEdgeData>* record = RecordOf(paired, run.edges);
    if (record == nullptr) return;
    for (size_t k = 0; k < record->m_Items.size(); ++k) {
        const int t = record->m_SurfaceIndex[k];
        if (t == s) continue;
        CEdgeData* g = record->m_Items[k];
        for (CTriangleData* h : g->m_FaceArray) {
            CVertexData* x = m_DataTriangleTool.Find_Edge_Opposite_Vertex(g, h);
            if (x == nullptr || x->m_Flag != 0 ||
                x->m_Position.distance(apex->m_Position) > threshold)
                continue;
            run.Move(x, t, apex);
            x->m_Flag = apex->m_Flag = 1;
            run.merges.changed[size_t(s)] = 1;
            break;
        }
    }
}

// Phase 1: faces along the rim, with exactly two overlap-region nodes.
void RimFaces(NearVertexRun& run) {
    double runningMinimum = std::numeric_limits<double>::max();
    for (int s = 0; s < run.surfaces.GetSize(); ++s)
        for (CTriangleData* f : run.errorFaces[size_t(s)]) {
            const int n = f->GetNodeCount();
            int inRegion = 0;
            for (int i = 0; i < n; ++i) inRegion += IsOverlapNode(f->m_Vertex[i]) ? 1 : 0;
            if (f->m_Flag != 0 || inRegion != 2) continue;
            // 1. The threshold; unset, it only shrinks along the visit order.
            runningMinimum = std::min(runningMinimum, kEdgeShare * MeanSideLength(f));
            const double threshold = run.ToleranceSet() ? run.tolerance : runningMinimum;
            // 2-3. The apex across the paired edge.
            CEdgeData* paired = nullptr;
            for (int i = 0; i < n && paired == nullptr; ++i)
                if (f->m_Edge[i] != nullptr && f->m_Edge[i]->m_AttachData != -1)
                    paired = f->m_Edge[i];
            CVertexData* apex = paired == nullptr
                                    ? nullptr
                                    : m_DataTriangleTool.Find_Edge_Opposite_Vertex(paired, f);
            if (apex != nullptr) {
                if (apex->m_Flag == 1) continue;
                SnapPartnerApexes(run, s, paired, apex, threshold);
            }
            // 4. Short edges from the region to a node outside it.
            for (int i = 0; i < n; ++i) {
                CVertexData* a = f->m_Vertex[i];
                CVertexData* b = f->m_Vertex[(i + 1) % n];
                if (IsOverlapNode(a) == IsOverlapNode(b) ||
                    a->m_Position.distance(b->m_Position) > threshold)
                    continue;
                CVertexData* outside = IsOverlapNode(a) ? b : a;
                CVertexData* inside = IsOverlapNode(a) ? a : b;
                if (outside->m_Flag != 0) continue;
                run.merges.pairs[size_t(s)].emplace_back(outside, inside);
                outside->m_Flag = 1;
            }
        }
}

// Phase 2: every error node outside the overlap region against its nearest error node.
void NearNodes(NearVertexRun& run) {
    // 1. One tree over the error nodes of all surfaces, at their places now.
    std::vector<Vec3f> points;
    std::vector<std::pair<int, CVertexData*>> owners;
    for (int s = 0; s < int(run.errorNodes.size()); ++s)
        for (CVertexData* v : run.errorNodes[size_t(s)]) {
            points.push_back(v->m_Position);
            owners.emplace_back(s, v);
        }
    ANNKdTree_Vexel_Base tree;
    tree.CreateANNKdTree(points, kSearchBuffer);
    std::vector<int> found;
    std::vector<double> distances;
    for (int s = 0; s < int(run.errorNodes.size()); ++s)
        for (CVertexData* v : run.errorNodes[size_t(s)]) {
            if (IsOverlapNode(v) || v->m_EdgeArray.empty()) continue;
            // a-b. The nearest other error node within the radius (nearest first).
            const double radius =
                run.ToleranceSet() ? run.tolerance : kEdgeShare * MeanIncidentEdgeLength(v);
            if (!tree.SearchANNNearPoint_basedOnDistance(v->m_Position, found, distances, radius,
                                                         kSearchBuffer))
                continue;
            int hit = -1;
            for (int j : found)
                if (owners[size_t(j)].second != v) {
                    hit = j;
                    break;
                }
            if (hit < 0) continue;
            const int t = owners[size_t(hit)].first;
            CVertexData* w = owners[size_t(hit)].second;
            if (IsOverlapNode(w)) {
                // c. Merged into w's partner on this surface, or moved onto w.
                const COverlapMapData<CVertexData>* record = RecordOf(w, run.vertices);
                CVertexData* u = record == nullptr ? nullptr : MemberOf(*record, s);
                if (u != nullptr) {
                    run.merges.pairs[size_t(s)].emplace_back(v, u);
                    u->m_Flag = 1;
                } else {
                    run.Move(v, s, w);
                }
            } else if (t == s) {
                // d. Two nodes of one surface: w merges into v.
                run.merges.pairs[size_t(s)].emplace_back(w, v);
            } else {
                run.Move(w, t, v);
            }
            // e.
            v->m_Flag = w->m_Flag = 1;
        }
}

// The nodes of the faces around v.
std::vector<CVertexData*> NodesAround(const CVertexData* v) {
    std::vector<CVertexData*> nodes;
    for (const CEdgeData* e : v->m_EdgeArray)
        for (const CTriangleData* f : e->m_FaceArray)
            for (int i = 0; i < f->GetNodeCount(); ++i) nodes.push_back(f->m_Vertex[i]);
    return nodes;
}

// Merge: each surface's pairs in order, a node taking part in one merge at most.
void MergeSurface(CSurfaceData* surface,
                  const std::vector<std::pair<CVertexData*, CVertexData*>>& pairs,
                  CUndo_CSurfaceData* undo, char& changed) {
    std::unordered_set<const CVertexData*> handled;
    std::vector<CVertexData*> freed;
    for (const auto& [source, target] : pairs) {
        if (source == target || handled.count(source) || handled.count(target)) continue;
        const std::vector<CVertexData*> touched = NodesAround(source);
        if (!ReplaceCVertexDataInCSurfaceData(source, target, surface, undo, kMergeAngleLimit,
                                              &freed))
            continue;
        handled.insert(touched.begin(), touched.end());
        handled.insert(freed.begin(), freed.end());
        handled.insert(source);
        handled.insert(target);
        changed = 1;
    }
    surface->HastableUpdataVector();
    m_DataSurfaceTool.BuildRelationship(true, surface, false);
}

}  // namespace

bool COverlapErrorFunction::OverlapFunction_ReplaceNonOverlapVertex(CArray<CSurfaceData*>& surfaces,
                                                                    CView* view, bool updateFirst,
                                                                    double tolerance,
                                                                    CUndo_CSurfaceData* undo,
                                                                    bool showProgress) {
    const int n = surfaces.GetSize();
    ProgressBar_Vexel bar(showProgress ? view : nullptr);
    bar.SetRangeString(9, overlap_internal::PassTitle(view, "Replace the Near Vertex ... "));
    // Preparation.
    g_pOverlapView = view;
    if (updateFirst) UpdateOverlapStatus(surfaces);
    bar.RunStep();
    NearVertexRun run(surfaces, tolerance, undo);
    CalculateOverlapeVertexReleation_fix(surfaces, run.vertices);
    bar.RunStep();
    std::vector<std::vector<void*>> edgeLists;
    CreateOverlapEdgeRelation(surfaces, run.vertices, edgeLists, run.edges);
    bar.RunStep();
    CreateErrorTriangleVertexArray(surfaces, run.errorFaces, run.errorNodes);
    bar.RunStep();
    PrepareMarks(run);
    bar.RunStep();
    // Phases 1 and 2 move nodes of several surfaces: on this thread.
    RimFaces(run);
    bar.RunStep();
    NearNodes(run);
    bar.RunStep();
    // Merge, one surface per thread, each with its own undo record.
    PerSurfaceUndo records(undo, n);
#pragma omp parallel for schedule(static)
    for (int s = 0; s < n; ++s)
        if (TakesPart(surfaces[s]))
            MergeSurface(surfaces[s], run.merges.pairs[size_t(s)], records.For(s),
                         run.merges.changed[size_t(s)]);
    records.Append();
    bar.RunStep();
    if (!updateFirst) UpdateOverlapStatus(surfaces);
    bar.RunStep();
    bar.EndPrograss();
    return std::any_of(run.merges.changed.begin(), run.merges.changed.end(),
                       [](char c) { return c != 0; });
}
