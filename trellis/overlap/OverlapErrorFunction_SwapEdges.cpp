// Edge swaps of the overlap repair: unpaired diagonals inside overlap regions are swapped to
// agree with the other surface, and badly shaped faces swap their best edge (on both surfaces
// at once where the edge is shared).
#include <algorithm>
#include <array>
#include <limits>
#include <numeric>
#include <unordered_set>
#include <vector>

#include "overlap/internal/OverlapHelpers.h"
#include "trellis/BoundaryLoops.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/OverlapErrorFunction.h"
#include "trellis/ProgressBar_Vexel.h"
#include "trellis/ToolObjects.h"

namespace {

using overlap_internal::Holds;
using overlap_internal::MemberOf;
using overlap_internal::RebuildSurfaces;
using overlap_internal::RecordOf;
using overlap_internal::TakesPart;

using EdgeRecords = COverlapErrorFunction::EdgeRecords;
using VertexRecords = COverlapErrorFunction::VertexRecords;

constexpr double kNotSwappable = std::numeric_limits<double>::max();
// Ratings above this mean "not swappable".
constexpr double kRatingLimit = 8.988465674311579e307;
// The quality swap's own angle limits (degrees): faces' normals, corner sums, neighbour folds.
constexpr double kQualityFaceAngle = 75.0;
constexpr double kQualityCornerSum = 170.0;
constexpr double kQualityFoldAngle = 178.0;

// The corners opposite the edge in its two faces (null where missing).
std::array<CVertexData*, 2> Apexes(CEdgeData* e) {
    return {m_DataTriangleTool.Find_Edge_Opposite_Vertex(e, e->m_FaceArray[0]),
            m_DataTriangleTool.Find_Edge_Opposite_Vertex(e, e->m_FaceArray[1])};
}

// Pairs the swapped-in diagonal of surface s with the edge e' of surface t it now matches.
void PairNewDiagonal(CEdgeData* diagonal, int s, CEdgeData* partner, int t, EdgeRecords& edges) {
    if (COverlapMapData<CEdgeData>* record = RecordOf(partner, edges)) {
        record->Add(diagonal, s);
        diagonal->m_AttachData = partner->m_AttachData;
        return;
    }
    COverlapMapData<CEdgeData> record;
    record.Add(partner, t);
    record.Add(diagonal, s);
    edges.push_back(std::move(record));
    partner->m_AttachData = diagonal->m_AttachData = int64_t(edges.size());
}

// The capped quality of the triangle (a, b, c), which need not exist.
double ProbeQuality(CVertexData* a, CVertexData* b, CVertexData* c) {
    CTriangleData probe;
    probe.m_Vertex[0] = a, probe.m_Vertex[1] = b, probe.m_Vertex[2] = c;
    return COverlapErrorFunction::CheckElementQuality(&probe);
}

// A face whose quality the swap pass tries to improve, with its edges rated (slot indices,
// best rating first).
struct Candidate {
    CTriangleData* face;
    int surface;
    std::array<double, 3> rating{kNotSwappable, kNotSwappable, kNotSwappable};
    std::array<int, 3> order{0, 1, 2};
};

// The rating of swapping slot i of the candidate: the worse of the two new triangles, when
// that is better than the face itself; kNotSwappable otherwise. Reads stored normals only.
double RateEdge(const Candidate& c, int i) {
    CEdgeData* e = c.face->m_Edge[i];
    if (e == nullptr || e->m_FaceArray.size() != 2) return kNotSwappable;
    CTriangleData* f0 = e->m_FaceArray[0];
    CTriangleData* f1 = e->m_FaceArray[1];
    if (AngleOf2Vector(f0->m_Normal, f1->m_Normal, true) > kQualityFaceAngle) return kNotSwappable;
    for (CVertexData* end : e->m_Vertex)
        if (COverlapErrorFunction::CalculateTriangleCornerAngle(f1, end, true) +
                COverlapErrorFunction::CalculateTriangleCornerAngle(f0, end, true) >
            kQualityCornerSum)
            return kNotSwappable;
    const std::array<CVertexData*, 2> apex = Apexes(e);
    if (apex[0] == nullptr || apex[1] == nullptr) return kNotSwappable;
    const double rating = std::max(ProbeQuality(apex[0], apex[1], e->m_Vertex[0]),
                                   ProbeQuality(apex[0], apex[1], e->m_Vertex[1]));
    return rating < COverlapErrorFunction::CheckElementQuality(c.face) ? rating : kNotSwappable;
}

// The faces of every taking-part surface between the bounds, not excluded, in surface and
// face-vector order; face normals recomputed for the ratings.
std::vector<Candidate> CollectCandidates(CArray<CSurfaceData*>& surfaces, double upper,
                                         double lower, GHashTable* exclude) {
    std::vector<Candidate> candidates;
    for (int s = 0; s < surfaces.GetSize(); ++s) {
        if (!TakesPart(surfaces[s])) continue;
        const std::vector<CTriangleData*>& faces = surfaces[s]->m_FaceArray;
        const int n = int(faces.size());
        std::vector<double> quality(faces.size());
#pragma omp parallel for schedule(static)
        for (int k = 0; k < n; ++k) {
            m_DataTriangleTool.CalCulate_Face_Normal(faces[size_t(k)]);
            quality[size_t(k)] = COverlapErrorFunction::CheckElementQuality(faces[size_t(k)]);
        }
        for (size_t k = 0; k < faces.size(); ++k)
            if (faces[k]->m_bTriangle && !Holds(exclude, faces[k]) && quality[k] > lower &&
                quality[k] < upper)
                candidates.push_back({faces[k], s});
    }
    return candidates;
}

// Every member of both apexes' vertex records lies on one of the record's two surfaces.
bool ApexesWithin(CEdgeData* e, const COverlapMapData<CEdgeData>& record, VertexRecords& vertices) {
    for (CVertexData* apex : Apexes(e)) {
        const COverlapMapData<CVertexData>* r = RecordOf(apex, vertices);
        if (r == nullptr) return false;
        for (int t : r->m_SurfaceIndex)
            if (t != record.m_SurfaceIndex[0] && t != record.m_SurfaceIndex[1]) return false;
    }
    return true;
}

// Swaps the candidate's best acceptable edge; true when it swapped.
bool SwapBestEdge(CArray<CSurfaceData*>& surfaces, const Candidate& c, VertexRecords& vertices,
                  EdgeRecords& edges, std::unordered_set<CTriangleData*>& done,
                  CUndo_CSurfaceData* undo) {
    auto swap = [&](CEdgeData* e, int s) {
        done.insert(e->m_FaceArray.begin(), e->m_FaceArray.end());
        SwapEdge_Undo(surfaces[s], e, undo);
    };
    for (int i : c.order) {
        if (c.rating[size_t(i)] > kRatingLimit) break;
        CEdgeData* e = c.face->m_Edge[i];
        if (e == nullptr || e->m_FaceArray.size() != 2) continue;
        const COverlapMapData<CEdgeData>* record = RecordOf(e, edges);
        if (record == nullptr) {
            if (COverlapErrorFunction::CheckSwapEdgeIntersecNeiTri(e, kQualityFoldAngle)) continue;
            swap(e, c.surface);
            return true;
        }
        // A shared edge is swapped on both surfaces or on neither.
        if (record->m_Items.size() != 2 || !ApexesWithin(e, *record, vertices) ||
            COverlapErrorFunction::CheckSwapEdgeIntersecNeiTri(record->m_Items[0],
                                                               kQualityFoldAngle) ||
            COverlapErrorFunction::CheckSwapEdgeIntersecNeiTri(record->m_Items[1],
                                                               kQualityFoldAngle))
            continue;
        const COverlapMapData<CEdgeData> pair = *record;
        for (size_t k = 0; k < 2; ++k) swap(pair.m_Items[k], pair.m_SurfaceIndex[k]);
        return true;
    }
    return false;
}

}  // namespace

bool COverlapErrorFunction::OverlapFunction_SwapNonOverlapEdge(CArray<CSurfaceData*>& surfaces,
                                                               double cornerLimit, double foldLimit,
                                                               CView* view,
                                                               CUndo_CSurfaceData* undo) {
    ProgressBar_Vexel bar(view);
    bar.SetRangeString(6, overlap_internal::PassTitle(view, "Swap the Bad Edge ... "));
    g_pOverlapView = view;
    // 1. The corner limit within 0..180 degrees.
    while (cornerLimit > 180.0) cornerLimit -= 180.0;
    while (cornerLimit < 0.0) cornerLimit += 180.0;
    // 2. Records of the flagged nodes, error faces, edge records.
    VertexRecords vertices;
    CalculateOverlapeVertexReleation(surfaces, vertices);
    bar.RunStep();
    ErrorFaceLists errorFaces;
    ErrorNodeLists errorNodes;
    CreateErrorTriangleVertexArray(surfaces, errorFaces, errorNodes);
    for (const auto& faces : errorFaces)
        for (CTriangleData* f : faces) f->m_Flag = 1;
    bar.RunStep();
    EdgeRecords edges;
    std::vector<std::vector<void*>> edgeLists;
    CreateOverlapEdgeRelation(surfaces, vertices, edgeLists, edges);
    bar.RunStep();
    // 3-4. Unpaired diagonals whose other diagonal is an edge of another surface. A swapped
    // edge is freed, so handled edges are tested before they are read.
    std::unordered_set<const void*> handled;
    bool swapped = false;
    for (int s = 0; s < int(edgeLists.size()); ++s)
        for (void* item : edgeLists[size_t(s)]) {
            if (handled.count(item)) continue;
            auto* e = static_cast<CEdgeData*>(item);
            if (e->m_FaceArray.size() != 2 || e->m_AttachData != -1 ||
                handled.count(e->m_FaceArray[0]) || handled.count(e->m_FaceArray[1]))
                continue;
            const std::array<CVertexData*, 2> apex = Apexes(e);
            if (apex[0] == nullptr || apex[1] == nullptr ||
                m_DataEdgeTool.FindConnectEdge(apex[0], apex[1]) != nullptr ||
                !CheckSwapEdgeAngle(e, foldLimit, cornerLimit))
                continue;
            const COverlapMapData<CVertexData>* ra = RecordOf(apex[0], vertices);
            const COverlapMapData<CVertexData>* rb = RecordOf(apex[1], vertices);
            if (ra == nullptr || rb == nullptr) continue;
            for (size_t k = 0; k < ra->m_Items.size(); ++k) {
                const int t = ra->m_SurfaceIndex[k];
                if (t == s) continue;
                CVertexData* b = MemberOf(*rb, t);
                CEdgeData* partner =
                    b == nullptr ? nullptr : m_DataEdgeTool.FindConnectEdge(ra->m_Items[k], b);
                if (partner == nullptr) continue;
                handled.insert({e, e->m_FaceArray[0], e->m_FaceArray[1]});
                if (SwapEdge_Undo(surfaces[s], e, undo) == nullptr) continue;
                // The swap hands back a side edge; the diagonal is what matches the partner.
                PairNewDiagonal(m_DataEdgeTool.FindConnectEdge(apex[0], apex[1]), s, partner, t,
                                edges);
                swapped = true;
                break;
            }
        }
    // 5.
    bar.RunStep();
    edges.clear();
    vertices.clear();
    bar.RunStep();
    RebuildSurfaces(surfaces, true);
    UpdateOverlapStatus(surfaces);
    bar.RunStep();
    bar.EndPrograss();
    return swapped;
}

void COverlapErrorFunction::OverlapFunction_ModifyTriangleQuality_SwapEdge(
    CArray<CSurfaceData*>& surfaces, double upper, double lower, CView* view, bool /*unused*/,
    CUndo_CSurfaceData* undo, GHashTable* exclude) {
    g_pOverlapView = view;
    // 1. Records over all nodes, and edge records.
    VertexRecords vertices;
    CalculateOverlapeVertexReleation_fix(surfaces, vertices);
    EdgeRecords edges;
    {
        std::vector<std::vector<void*>> edgeLists;
        CreateOverlapEdgeRelation(surfaces, vertices, edgeLists, edges);
    }
    // 2-3. Candidates in surface and face order, their edges rated in parallel.
    std::vector<Candidate> candidates = CollectCandidates(surfaces, upper, lower, exclude);
    const int count = int(candidates.size());
#pragma omp parallel for schedule(static)
    for (int k = 0; k < count; ++k) {
        Candidate& c = candidates[size_t(k)];
        for (int i = 0; i < 3; ++i) c.rating[size_t(i)] = RateEdge(c, i);
        std::stable_sort(c.order.begin(), c.order.end(),
                         [&c](int x, int y) { return c.rating[size_t(x)] < c.rating[size_t(y)]; });
    }
    // 4. Swaps on this thread; a face changes at most once.
    std::unordered_set<CTriangleData*> done;
    for (const Candidate& c : candidates)
        if (!done.count(c.face)) SwapBestEdge(surfaces, c, vertices, edges, done, undo);
    // 5.
    edges.clear();
    vertices.clear();
    RebuildSurfaces(surfaces, false);
    CheckDuplicateTriangle(surfaces, undo);
}
