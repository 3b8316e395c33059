// The triangle quality sequence, the bad-face classifications and the short-edge merging
// that collapses thin triangles while keeping coincident nodes of different surfaces
// together.
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "overlap/internal/OverlapHelpers.h"
#include "overlap/internal/TriangleQuality.h"
#include "trellis/BoundaryLoops.h"
#include "trellis/OverlapErrorFunction.h"
#include "trellis/ProgressBar_Vexel.h"
#include "trellis/ToolObjects.h"

using namespace overlap_internal;

namespace {

// Host text that opens the sequence's progress title.
constexpr unsigned kRepairTitleText = 543;
// Corner angle (degrees) from which a merge is refused.
constexpr double kMergeAngleLimit = 170.0;
// Runs of the merging pass per half of the sequence.
constexpr int kMergeRuns = 3;

// The squared lengths of a triangle's edges k -> k+1 and the node opposite the shortest (the
// first of equal ones, or the first vanished edge in node order).
struct EdgeSurvey {
    // Squared lengths. When a vanished edge ends the survey early, longest covers just the edges
    // visited up to it, so vanished has to be tested before the two are compared.
    double shortest = 0.0, longest = 0.0;
    int opposite = 0;
    bool vanished = false;
};

// Edge k joins nodes k and k+1, so the node facing it is (k + 2) % 3: if the edge between nodes 1
// and 2 is shortest, k is 1 and opposite becomes 0. The strict comparison keeps the first of equal
// edges.
EdgeSurvey SurveyEdges(const CTriangleData* f) {
    EdgeSurvey s;
    for (int k = 0; k < 3; ++k) {
        const double d2 =
            f->m_Vertex[k]->m_Position.distanceSquared(f->m_Vertex[(k + 1) % 3]->m_Position);
        if (k == 0 || d2 < s.shortest) s.shortest = d2, s.opposite = (k + 2) % 3;
        if (k == 0 || d2 > s.longest) s.longest = d2;
        // A vanished edge wins over a shorter one seen before it, and the loop stops there.
        if (d2 < kVanishedEdge2) {
            s.shortest = d2, s.opposite = (k + 2) % 3, s.vanished = true;
            break;
        }
    }
    return s;
}

// Vertex and edge records rebuilt over all surfaces.
void RebuildRecords(CArray<CSurfaceData*>& surfaces, COverlapErrorFunction::VertexRecords& vertices,
                    COverlapErrorFunction::EdgeRecords& edges) {
    vertices.clear();
    edges.clear();
    // The vertex records come first because the edge relation is built from them.
    COverlapErrorFunction::CalculateOverlapeVertexReleation_fix(surfaces, vertices);
    std::vector<std::vector<void*>> edgeLists;
    COverlapErrorFunction::CreateOverlapEdgeRelation(surfaces, vertices, edgeLists, edges);
}

// The bad faces of the taking-part surfaces in surface and face-vector order.
void CollectBadFaces(CArray<CSurfaceData*>& surfaces,
                     const std::function<bool(CTriangleData*, double)>& bad,
                     std::vector<CTriangleData*>& faces, std::vector<CSurfaceData*>& faceSurfaces) {
    // faces and faceSurfaces are filled in step: entry k of one belongs to entry k of the other.
    faces.clear();
    faceSurfaces.clear();
    for (int s = 0; s < surfaces.GetSize(); ++s) {
        CSurfaceData* surface = surfaces[s];
        if (!TakesPart(surface)) continue;
        const int count = int(surface->m_FaceArray.size());
        // One char per face, not vector<bool>, whose packed bits would make threads writing
        // neighbouring entries race.
        std::vector<char> isBad(size_t(count), 0);
#pragma omp parallel for schedule(static)
        for (int j = 0; j < count; ++j) {
            CTriangleData* f = surface->m_FaceArray[size_t(j)];
            // bad is called from several threads at once, so a predicate passed in must not change
            // shared state.
            isBad[size_t(j)] = bad(f, COverlapErrorFunction::CheckElementQuality(f)) ? 1 : 0;
        }
        // Collecting in a second, serial loop keeps the face order independent of the thread
        // count; the merges later run in this order.
        for (int j = 0; j < count; ++j)
            if (isBad[size_t(j)]) {
                faces.push_back(surface->m_FaceArray[size_t(j)]);
                faceSurfaces.push_back(surface);
            }
    }
}

// One proposed collapse: p is the edge's first node, q its second.
struct Collapse {
    // Null p marks a face that has no collapse; the list keeps one entry per bad face.
    CVertexData* p = nullptr;
    CVertexData* q = nullptr;
    // Index into the surfaces array, the same numbering as m_SurfaceIndex in the vertex records.
    int surface = -1;
};

// The short-edge merging of one call: which nodes are spent, and where every node stands in
// the vertex records (so that a merged-away node can leave its record before it is freed).
class MergeState {
public:
    MergeState(CArray<CSurfaceData*>& surfaces, COverlapErrorFunction::VertexRecords& vertices,
               CUndo_CSurfaceData* undo)
        : m_Surfaces(surfaces), m_Vertices(vertices), m_Undo(undo) {
        // Stores positions in the record vector, so no record may be added, removed or reordered
        // while this object is in use. Retire therefore shortens records but leaves even an empty
        // one in place.
        for (size_t r = 0; r < vertices.size(); ++r)
            for (CVertexData* v : vertices[r].m_Items) m_RecordOf.emplace(v, r);
        for (int s = 0; s < surfaces.GetSize(); ++s) m_UndoSurfaces.Add(surfaces[s]);
    }

    // Compares the address without reading the node, so it can be asked about a node that has
    // already left the mesh. Ask before passing a collapse to Merge, which does read its nodes.
    bool Used(const CVertexData* v) const { return m_Used.count(v) != 0; }
    bool Changed() const { return m_Changed; }

    void Merge(const Collapse& c);

private:
    bool Replace(CVertexData* u, CVertexData* w, int s, CUndo_CSurfaceData* undo,
                 std::vector<CVertexData*>& spent);
    void Retire(const std::vector<CVertexData*>& spent);
    void MergeGroup(const COverlapMapData<CVertexData>& removed,
                    const COverlapMapData<CVertexData>& kept);

    CArray<CSurfaceData*>& m_Surfaces;
    COverlapErrorFunction::VertexRecords& m_Vertices;
    CUndo_CSurfaceData* m_Undo;
    // The same surfaces in the same order, in the list handed to UndoOneStage when a group is
    // taken back.
    CArray<CSurfaceData*, CSurfaceData*> m_UndoSurfaces;
    std::unordered_map<const CVertexData*, size_t> m_RecordOf;
    std::unordered_set<const CVertexData*> m_Used;
    bool m_Changed = false;
};

// Merges node u onto w on surface s. On refusal it returns false and leaves the used set, spent
// and m_Changed alone. On success u and the nodes reported as freed are marked used and appended
// to spent; the caller passes spent to Retire once the whole merge stands. Merging onto w does not
// mark it by itself, so later collapses can still use it.
bool MergeState::Replace(CVertexData* u, CVertexData* w, int s, CUndo_CSurfaceData* undo,
                         std::vector<CVertexData*>& spent) {
    std::vector<CVertexData*> freed;
    if (!ReplaceCVertexDataInCSurfaceData(u, w, m_Surfaces[s], undo, kMergeAngleLimit, &freed))
        return false;
    freed.push_back(u);
    for (CVertexData* v : freed) m_Used.insert(v);
    spent.insert(spent.end(), freed.begin(), freed.end());
    m_Changed = true;  // stays set even if the group takes this merge back
    return true;
}

// Nodes that left the mesh leave their records, before anything can free them.
void MergeState::Retire(const std::vector<CVertexData*>& spent) {
    for (const CVertexData* v : spent) {
        // A node without a record, or one listed twice in spent, is not found here and is skipped;
        // the map entry is erased below after the first visit.
        const auto it = m_RecordOf.find(v);
        if (it == m_RecordOf.end()) continue;
        COverlapMapData<CVertexData>& record = m_Vertices[it->second];
        for (size_t k = 0; k < record.m_Items.size(); ++k)
            if (record.m_Items[k] == v) {
                // Items and surface indices are parallel arrays, so both lose the same position.
                record.m_Items.erase(record.m_Items.begin() + long(k));
                record.m_SurfaceIndex.erase(record.m_SurfaceIndex.begin() + long(k));
                break;
            }
        m_RecordOf.erase(it);
    }
}

// Every member of `removed` onto the member of `kept` on its surface, all or none.
void MergeState::MergeGroup(const COverlapMapData<CVertexData>& removed,
                            const COverlapMapData<CVertexData>& kept) {
    // The group records into its own undo object even when the caller gave none, since taking back
    // a half-done group depends on it.
    CUndo_CSurfaceData local;
    std::vector<CVertexData*> spent;
    const std::vector<CVertexData*> members = removed.m_Items;
    const std::vector<int32_t> indices = removed.m_SurfaceIndex;
    for (size_t i = 0; i < members.size(); ++i) {
        // Skipped members do not count as failures. With removed on surfaces 0, 1 and 2 and kept
        // on 0 and 1, the member on 2 stays where it is and the other two merge. If the merge on 1
        // is refused, the one already done on 0 is taken back.
        if (Used(members[i])) continue;
        CVertexData* k = MemberOf(kept, indices[i]);
        if (k == nullptr || Used(k)) continue;
        if (!Replace(members[i], k, indices[i], &local, spent)) {
            // Closes the recorded steps into one stage so that a single undo reverts the group.
            // Returning before Retire leaves the restored nodes in their records, but they remain
            // marked used and are not tried again in this run.
            local.AddStage();
            local.UndoOneStage(m_UndoSurfaces);
            return;
        }
    }
    Retire(spent);
    // Reached just when no merge was refused, so the caller's undo record never holds steps of a
    // group that was taken back.
    if (m_Undo != nullptr) m_Undo->AppendSteps(local);
}

// Chooses which end disappears, then collapses either one node or a whole record. With feature
// angles of 20 for p and 35 for q, p is merged onto q.
void MergeState::Merge(const Collapse& c) {
    // The end of smaller feature angle goes; p on equal angles.
    const double fp = COverlapErrorFunction::CreateCVertexDataFeatureAngle(c.p, m_Vertices, false);
    const double fq = COverlapErrorFunction::CreateCVertexDataFeatureAngle(c.q, m_Vertices, false);
    CVertexData* gone = fp <= fq ? c.p : c.q;
    CVertexData* stays = gone == c.p ? c.q : c.p;
    const COverlapMapData<CVertexData>* rp = RecordOf(c.p, m_Vertices);
    const COverlapMapData<CVertexData>* rq = RecordOf(c.q, m_Vertices);
    std::vector<CVertexData*> spent;
    // With one end recorded, the unrecorded end goes whatever the angles say, because moving the
    // recorded one alone would part it from its coincident nodes. With neither recorded, the angle
    // choice stands. A single replacement needs no rollback, so it writes straight to the caller's
    // undo.
    if (rp == nullptr || rq == nullptr) {
        if (rp == nullptr && rq != nullptr) gone = c.p, stays = c.q;
        if (rq == nullptr && rp != nullptr) gone = c.q, stays = c.p;
        if (Replace(gone, stays, c.surface, m_Undo, spent)) Retire(spent);
        return;
    }
    MergeGroup(gone == c.p ? *rp : *rq, gone == c.p ? *rq : *rp);
}

}  // namespace

namespace overlap_internal {

// Takes faces whose quality lies strictly between the bounds and marks each one for collapse.
// pairs holds two numbers per face: at 2k the collapse flag, at 2k + 1 the index of the node
// opposite the edge to collapse.
void ClassifyForMerging(CArray<CSurfaceData*>& surfaces, double upper, double lower,
                        COverlapErrorFunction::VertexRecords& vertices,
                        COverlapErrorFunction::EdgeRecords& edges,
                        std::vector<CTriangleData*>& faces,
                        std::vector<CSurfaceData*>& faceSurfaces, std::vector<int32_t>& pairs,
                        GHashTable* exclude) {
    RebuildRecords(surfaces, vertices, edges);
    CollectBadFaces(
        surfaces,
        [&](CTriangleData* f, double q) { return !Holds(exclude, f) && lower < q && q < upper; },
        faces, faceSurfaces);
    pairs.assign(2 * faces.size(), 0);
    const int count = int(faces.size());
#pragma omp parallel for schedule(static)
    // Each iteration writes just its own two slots, so the threads need no lock.
    for (int k = 0; k < count; ++k) {
        pairs[2 * size_t(k)] = 1;
        pairs[2 * size_t(k) + 1] = SurveyEdges(faces[size_t(k)]).opposite;
    }
}

// Lists every face with quality above limit, but flags for collapse only the thin ones; the others
// stay in faces with the pair (0, 0).
void ClassifyByAspectRatio(CArray<CSurfaceData*>& surfaces, double limit,
                           COverlapErrorFunction::VertexRecords& vertices,
                           COverlapErrorFunction::EdgeRecords& edges,
                           std::vector<CTriangleData*>& faces,
                           std::vector<CSurfaceData*>& faceSurfaces, std::vector<int32_t>& pairs) {
    RebuildRecords(surfaces, vertices, edges);
    CollectBadFaces(
        surfaces, [limit](CTriangleData*, double q) { return q > limit; }, faces, faceSurfaces);
    pairs.assign(2 * faces.size(), 0);
    for (size_t k = 0; k < faces.size(); ++k) {
        const EdgeSurvey s = SurveyEdges(faces[k]);
        // Squared lengths are compared with a squared ratio, which saves the roots. With squared
        // lengths 1, 90 and 91 the face is flagged only if 91 is at least kThinRatio2.
        if (!s.vanished && s.longest < kThinRatio2 * s.shortest) continue;
        pairs[2 * k] = 1;
        pairs[2 * k + 1] = s.opposite;
    }
}

}  // namespace overlap_internal

void COverlapErrorFunction::OverlapFunction_CheckCTriangleAspectRatioType2(
    CArray<CSurfaceData*>& surfaces, double upper, double lower, VertexRecords& vertices,
    EdgeRecords& edges, std::vector<CTriangleData*>& faces,
    std::vector<CSurfaceData*>& faceSurfaces, std::vector<int32_t>& pairs, GHashTable* exclude) {
    ClassifyForMerging(surfaces, upper, lower, vertices, edges, faces, faceSurfaces, pairs,
                       exclude);
}

void COverlapErrorFunction::OverlapFunction_CheckCTriangleAspectRatioType(
    CArray<CSurfaceData*>& surfaces, double limit, VertexRecords& vertices, EdgeRecords& edges,
    std::vector<CTriangleData*>& faces, std::vector<CSurfaceData*>& faceSurfaces,
    std::vector<int32_t>& pairs) {
    ClassifyByAspectRatio(surfaces, limit, vertices, edges, faces, faceSurfaces, pairs);
}

// One merging run over the faces between the bounds. The result is true once any node was
// replaced, even if its group was then taken back, so true does not prove that the mesh differs.
bool COverlapErrorFunction::OverlapFunction_ModifyTriangleQuality_MergeMinAngle(
    CArray<CSurfaceData*>& surfaces, double upper, double lower, CView* view, bool /*unused*/,
    CUndo_CSurfaceData* undo, GHashTable* exclude) {
    g_pOverlapView = view;
    // 1-2.
    CheckDuplicateTriangle(surfaces, undo);
    VertexRecords vertices;
    EdgeRecords edges;
    std::vector<CTriangleData*> faces;
    std::vector<CSurfaceData*> faceSurfaces;
    std::vector<int32_t> pairs;
    OverlapFunction_CheckCTriangleAspectRatioType2(surfaces, upper, lower, vertices, edges, faces,
                                                   faceSurfaces, pairs, exclude);
    // 3. Every collapse edge noted before any face changes (a merge may free faces).
    std::unordered_map<const CSurfaceData*, int> indexOf;
    // The classification returns surface pointers while the merges work with indices. The lookup
    // below cannot miss, as faceSurfaces is filled from this same array.
    for (int s = 0; s < surfaces.GetSize(); ++s) indexOf.emplace(surfaces[s], s);
    std::vector<Collapse> collapses(faces.size());
    for (size_t k = 0; k < faces.size(); ++k) {
        if (pairs[2 * k] != 1) continue;
        CTriangleData* f = faces[k];
        CEdgeData* e =
            m_DataTriangleTool.Find_Vertex_Opposite_Edge(f->m_Vertex[pairs[2 * k + 1]], f);
        // The entry keeps its null p and is passed over by the merge loop.
        if (e == nullptr) continue;
        collapses[k] = {e->m_Vertex[0], e->m_Vertex[1], indexOf.at(faceSurfaces[k])};
    }
    // 4. Merges in list order; spent nodes take part in no further merge.
    MergeState state(surfaces, vertices, undo);
    // For collapses (A, B) and then (B, C): if A went onto B, the second still runs; if B was the
    // one to go, it is skipped.
    for (const Collapse& c : collapses)
        if (c.p != nullptr && !state.Used(c.p) && !state.Used(c.q)) state.Merge(c);
    // 5.
    edges.clear();
    // The positions held by state mean nothing from here on; only Changed() may still be asked.
    vertices.clear();
    RebuildSurfaces(surfaces, false);
    CheckDuplicateTriangle(surfaces, undo);
    return state.Changed();
}

// Takes lower before upper, while the passes it calls take upper first. Both are doubles, so a
// mix-up compiles: bounds 5 and 100 exchanged would ask for 100 < q < 5 and select no face.
void COverlapErrorFunction::OverlapFunction_ModifyTriangleQuality(
    CArray<CSurfaceData*>& surfaces, double lower, double upper, double /*unused*/, CView* view,
    bool flag, CUndo_CSurfaceData* undo, GHashTable* exclude) {
    ProgressBar_Vexel bar(view);
    if (view != nullptr) {
        CString title;
        title.LoadString(kRepairTitleText);
        // The range must equal the number of RunStep calls below, seven.
        bar.SetRangeString(7, title + CString::FromUtf8(" ........."));
    }
    // Every run rebuilds the records and starts with no used nodes, so a collapse skipped because
    // a neighbour was spent can be tried in the next run. A run that replaced nothing ends the
    // loop early.
    auto merge = [&] {
        for (int run = 0; run < kMergeRuns; ++run)
            if (!OverlapFunction_ModifyTriangleQuality_MergeMinAngle(surfaces, upper, lower, view,
                                                                     flag, undo, exclude))
                break;
    };
    bar.RunStep();
    merge();
    bar.RunStep();
    OverlapFunction_ModifyTriangleQuality_SwapEdge(surfaces, upper, lower, view, flag, undo,
                                                   exclude);
    bar.RunStep();
    OverlapFunction_ModifyTriangleQuality_MeshAdapter2(surfaces, upper, lower, view, flag, undo,
                                                       exclude);
    bar.RunStep();
    OverlapFunction_ModifyTriangleQuality_MeshAdapter2_Overlap(surfaces, upper, lower, view, flag,
                                                               undo, exclude);
    bar.RunStep();
    // Has its own allowance of runs, independent of how many the first half used.
    merge();
    bar.RunStep();
    OverlapFunction_ModifyTriangleQuality_SwapEdge(surfaces, upper, lower, view, flag, undo,
                                                   exclude);
    bar.RunStep();
    bar.EndPrograss();
}
