// Enclosed volume, outward orientation by flooding, and the topology tests of a surface.
#include <vector>

#include "surface/internal/EnclosedVolume.h"
#include "trellis/Progress.h"
#include "trellis/SurfaceChecks.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"

namespace {

// Host text of the orientation progress bar.
constexpr UINT kOrientTitle = 585;

// The code of the undo records the orientation flip fills.
constexpr uint8_t kFlipUndoCode = 12;

// The set is keyed by address and has no destroy functions, so destroying it never frees a face.
// Whoever receives a set destroys it.
GHashTable* NewFaceSet() { return g_hash_table_new(g_direct_hash, g_direct_equal); }

// A null set is ignored, which lets the flood pass its optional `collect` and `reversed` sets
// without testing them. Entering a face twice changes nothing.
void Enter(GHashTable* set, CTriangleData* f) {
    if (set) g_hash_table_insert(set, f, f);
}

// What a flood does besides turning faces.
struct FloodOptions {
    bool progress = false;
    bool crossNonManifold = false;   ///< also cross edges of three or more faces
    GHashTable* collect = nullptr;   ///< receives every face of the region
    GHashTable* reversed = nullptr;  ///< receives the seed and every face turned
};

// The caller owns the returned list and frees it with g_slist_free; the faces stay with the
// surface.
GSList* Neighbours(CTriangleData* f, bool crossNonManifold) {
    return crossNonManifold ? m_DataTriangleTool.FindFaceNeighborFace(f)
                            : m_DataTriangleTool.FindFaceNeighborFace_UseForAutoReverseNormal(f);
}

// The flood shared by the three forms: reverse the seed, then ring by ring turn each newly
// reached face to agree with the face it was reached from. Fronts are lists, the visited
// faces a set, so each face is reached once.
GHashTable* Flood(CTriangleData* seed, const FloodOptions& o) {
    // The visited set is also the result: it goes to the caller, who destroys it.
    GHashTable* region = NewFaceSet();
    auto step = [&o] {
        if (o.progress) Stepit(nullptr);
    };
    // The seed is turned unconditionally, whatever its orientation was. A region that already
    // agreed with itself is therefore turned as a whole, which is what Reflood relies on.
    m_DataTriangleTool.Reversed_Element(seed);
    Enter(region, seed);
    Enter(o.collect, seed);
    Enter(o.reversed, seed);
    step();

    // First ring: every neighbour of the seed, turned against the seed.
    GSList* ring = Neighbours(seed, o.crossNonManifold);
    for (GSList* l = ring; l; l = l->next) {
        auto* f = static_cast<CTriangleData*>(l->data);
        Enter(region, f);
        Enter(o.collect, f);
        // The result tells whether `f` had to be turned, so `reversed` ends up with the changed
        // faces only, while `region` and `collect` get every face reached.
        if (m_DataTriangleTool.Adjust_Ori_InputFaceData(f, seed)) Enter(o.reversed, f);
        step();
    }
    // Further rings: the most recently reached face first.
    while (ring) {
        GSList* next = nullptr;
        for (GSList* l = ring; l; l = l->next) {
            auto* from = static_cast<CTriangleData*>(l->data);
            GSList* around = Neighbours(from, o.crossNonManifold);
            for (GSList* m = around; m; m = m->next) {
                auto* f = static_cast<CTriangleData*>(m->data);
                // This test ends the flood on closed surfaces and keeps a face as its first
                // neighbour oriented it. On a region that cannot be oriented consistently, a later
                // contradicting neighbour does not turn it back.
                if (g_hash_table_contains(region, f)) continue;
                if (m_DataTriangleTool.Adjust_Ori_InputFaceData(f, from)) Enter(o.reversed, f);
                Enter(region, f);
                Enter(o.collect, f);
                next = g_slist_prepend(next, f);
                step();
            }
            g_slist_free(around);
        }
        // Only the list cells are freed here; the first ring, built before the loop, is released
        // this way too.
        g_slist_free(ring);
        ring = next;
    }
    return region;
}

double SignedVolume(GHashTable* faces) {
    return trellis_internal::SignedEnclosedVolumeOfSet<CTriangleData>(faces);
}

// Turning every face keeps neighbours in agreement and changes only the sign of the region's
// volume. Unlike Reflood it needs no neighbour search and reports no progress steps.
void ReverseAll(GHashTable* faces) {
    GHashTableIter it;
    gpointer key;
    g_hash_table_iter_init(&it, faces);
    while (g_hash_table_iter_next(&it, &key, nullptr))
        m_DataTriangleTool.Reversed_Element(static_cast<CTriangleData*>(key));
}

void SetAttach(GHashTable* faces, int64_t value) {
    GHashTableIter it;
    gpointer key;
    g_hash_table_iter_init(&it, faces);
    while (g_hash_table_iter_next(&it, &key, nullptr))
        static_cast<CTriangleData*>(key)->m_AttachData = value;
}

// Floods from the seed once more and throws the region away: a region oriented inward comes
// out turned as a whole.
void Reflood(CTriangleData* seed) {
    // `collect` stays null because the first flood has already entered these faces. The steps
    // reported here are why the caller's bar is sized at twice the face count: with 100 faces, 100
    // steps for the floods and up to 100 more for regions turned back.
    FloodOptions o;
    o.progress = true;
    g_hash_table_destroy(Flood(seed, o));
}

// Steps 3 to 5 of the numbered orientation, shared with CheckMeshOri_Auto: floods every region,
// numbers it and turns it outward. The faces' attach words are scratch region numbers.
void OrientAndNumberRegions(CSurfaceData* surface, std::vector<int>& regions) {
    // The face list must not be empty, since `faces[0]` is the first seed; both callers test this.
    // Numbers start at 1 and follow the first face of each region in list order. If faces 0, 1 and
    // 3 are connected, and 2 and 4 form another region, `regions` becomes 1, 1, 2, 1, 2.
    const std::vector<CTriangleData*>& faces = surface->m_FaceArray;
    regions.assign(faces.size(), 0);
    for (CTriangleData* f : faces) f->m_AttachData = 0;

    FloodOptions first;
    first.progress = true;
    GHashTable* all = Flood(faces[0], first);
    SetAttach(all, 1);
    regions[0] = 1;
    // The flood leaves a region consistent but facing either way; a negative volume means inward.
    // A volume of exactly 0 keeps the orientation the flood gave.
    if (SignedVolume(all) < 0.0) Reflood(faces[0]);

    int k = 1;
    for (size_t i = 1; i < faces.size(); ++i) {
        CTriangleData* f = faces[i];
        if (g_hash_table_contains(all, f)) {
            // An earlier flood reached this face and left its region number in the attach word.
            regions[i] = static_cast<int>(f->m_AttachData);
        } else {
            regions[i] = ++k;
            FloodOptions o;
            o.progress = true;
            // Later faces of this region must be found in `all`, or each would seed a flood of its
            // own and get a new number.
            o.collect = all;
            GHashTable* region = Flood(f, o);
            SetAttach(region, k);
            if (SignedVolume(region) < 0.0) Reflood(f);
            g_hash_table_destroy(region);
        }
        f->m_AttachData = 0;
    }
    m_DataSurfaceTool.DeleteDisplayListFunction(surface);
    g_hash_table_destroy(all);
}

CString OrientTitle() {
    CString title;
    title.LoadString(kOrientTitle);
    return title;
}

}  // namespace

// Negative volumes are cut to 0, so an inward-facing surface gives the same result as a null one.
// The overload for a face set keeps the sign: -12.5 stays -12.5 there and becomes 0 here.
double CSurfaceImplement::CalCulMeshVolume_ForAutoReversecNormal(CSurfaceData* surface) {
    if (!surface) return 0.0;
    const double v = trellis_internal::SignedEnclosedVolume<CTriangleData>(surface->m_FaceArray);
    return v > 0.0 ? v : 0.0;
}

double CSurfaceImplement::CalCulMeshVolume_ForAutoReversecNormal(GHashTable* faces) {
    return SignedVolume(faces);
}

// Tests whether the present orientation is consistent, not whether a consistent one could be
// found. Relations must be built, because empty edge slots are skipped; border edges and edges of
// three or more faces are skipped as well.
bool CSurfaceImplement::CheckMeshOrientable(CSurfaceData* surface) {
    if (!surface || surface->m_State == CSurfaceData::kCadNotMeshed) return false;
    // How many of the faces run the edge from its first node to its second.
    auto runsForward = [](const CTriangleData* f, const CEdgeData* e) {
        // The modulo closes the loop: in a triangle, j = 2 pairs node 2 with node 0.
        const int n = f->GetNodeCount();
        for (int j = 0; j < n; ++j)
            if (f->m_Vertex[j] == e->m_Vertex[0] && f->m_Vertex[(j + 1) % n] == e->m_Vertex[1])
                return 1;
        return 0;
    };
    for (CTriangleData* f : surface->m_FaceArray)
        for (int i = 0; i < f->GetNodeCount(); ++i) {
            const CEdgeData* e = f->m_Edge[i];
            if (!e || e->m_FaceArray.size() != 2) continue;
            // Two agreeing neighbours run their shared edge in opposite directions. For edge a-b,
            // faces (a, b, c) and (b, a, d) give 1 + 0 = 1; with (a, b, d) as the second face the
            // sum is 2 and the test fails. A sum of 0 fails likewise.
            const int forward =
                runsForward(e->m_FaceArray[0], e) + runsForward(e->m_FaceArray[1], e);
            if (forward != 1) return false;
        }
    return true;
}

// Turns the seed and makes its whole connected region follow. The caller destroys the returned
// set; a null seed or surface gives null and changes nothing. `surface` is only tested for null,
// as the flood walks from the seed.
GHashTable* CSurfaceImplement::ReversedMeshOri_WithInputFace(CTriangleData* seed,
                                                             CSurfaceData* surface, bool progress) {
    if (!surface || !seed) return nullptr;
    FloodOptions o;
    o.progress = progress;
    return Flood(seed, o);
}

// The region is added to `collect` without emptying it first, so one set can gather several
// floods. The returned set is separate and holds this region alone.
GHashTable* CSurfaceImplement::ReversedMeshOri_WithInputFace(CTriangleData* seed,
                                                             GHashTable* collect,
                                                             CSurfaceData* surface, bool progress) {
    if (!surface || !seed) return nullptr;
    FloodOptions o;
    o.progress = progress;
    o.collect = collect;
    return Flood(seed, o);
}

GHashTable* CSurfaceImplement::ReversedMeshOri_WithInputFace(CTriangleData* seed,
                                                             CSurfaceDataUndo*& undo,
                                                             CSurfaceData* surface, bool progress) {
    if (!surface || !seed) return nullptr;
    // A null `undo` is replaced by a new record, handed back through the reference; an existing
    // one is extended, so one record can cover several surfaces.
    if (!undo) undo = new CSurfaceDataUndo(kFlipUndoCode);
    auto* sub = new CSurfaceDataUndo_Sub;
    sub->m_FaceTable = NewFaceSet();
    FloodOptions o;
    o.progress = progress;
    o.crossNonManifold = true;
    // The undo entry lists only the faces actually turned, not the whole region. The table passes
    // to the entry and must not be destroyed here.
    o.reversed = sub->m_FaceTable;
    GHashTable* region = Flood(seed, o);
    // The record holds one entry per surface, so an earlier entry for this surface is released
    // before the new one takes its key.
    if (auto* old =
            static_cast<CSurfaceDataUndo_Sub*>(g_hash_table_lookup(undo->m_SurfaceTable, surface)))
        undo->ReleaseSub(surface, old);
    g_hash_table_insert(undo->m_SurfaceTable, surface, sub);
    return region;
}

void CSurfaceImplement::ReversedMeshOri_WithInputFace_Auto(CSurfaceData* surface, bool progress) {
    if (!surface || surface->m_State == CSurfaceData::kCadNotMeshed || surface->m_FaceArray.empty())
        return;
    const std::vector<CTriangleData*>& faces = surface->m_FaceArray;
    // Twice the face count: the floods step once per face reached, and the loop over the list
    // steps once per face again.
    if (progress) SetProgessBar(OrientTitle(), 2 * static_cast<int>(faces.size()), nullptr);

    FloodOptions first;
    first.progress = progress;
    GHashTable* all = Flood(faces[0], first);
    if (progress) Stepit(nullptr);
    // The flood's result faces either way, depending on how the seed lay before, so the sign of
    // the volume decides.
    if (SignedVolume(all) < 0.0) ReverseAll(all);

    for (size_t i = 1; i < faces.size(); ++i) {
        if (progress) Stepit(nullptr);
        if (g_hash_table_contains(all, faces[i])) continue;
        FloodOptions o;
        o.progress = progress;
        o.collect = all;
        GHashTable* region = Flood(faces[i], o);
        if (SignedVolume(region) < 0.0) ReverseAll(region);
        g_hash_table_destroy(region);
    }
    g_hash_table_destroy(all);
    DeleteDisplayListFunction(surface);
    if (progress) StepEnd(nullptr);
}

// Returns one region number per face, in face list order. An empty surface empties `regions`,
// while a null one leaves it as it was.
void CSurfaceImplement::ReversedMeshOri_WithInputFace_Auto(CArray<int, int&>& regions,
                                                           CSurfaceData* surface) {
    if (!surface) return;
    if (surface->m_FaceArray.empty()) {
        regions.RemoveAll();
        return;
    }
    SetProgessBar(OrientTitle(), 2 * static_cast<int>(surface->m_FaceArray.size()), nullptr);
    std::vector<int> numbers;
    OrientAndNumberRegions(surface, numbers);
    regions.SetSize(static_cast<int>(numbers.size()));
    for (size_t i = 0; i < numbers.size(); ++i) regions[static_cast<int>(i)] = numbers[i];
    StepEnd(nullptr);
}

// Edges of three or more faces pass, so closed does not mean manifold here. An empty surface
// counts as closed; a face without its edge links makes the result false.
bool CSurfaceImplement::Check_Surface_IsClose(CSurfaceData* surface) {
    if (!surface) return false;
    for (CTriangleData* f : surface->m_FaceArray)
        for (int i = 0; i < f->GetNodeCount(); ++i)
            if (!f->m_Edge[i] || f->m_Edge[i]->m_FaceArray.size() < 2) return false;
    return true;
}

// `domains` runs parallel to the face list, and a different length gives false. The edge's face
// count includes faces of other domains, so an edge where a third face from another domain joins
// fails the test. If no face has the domain, the result is true.
bool CSurfaceImplement::Check_Surface_IsClose_With_Input_DomainData(CArray<int, int&>& domains,
                                                                    int domain,
                                                                    CSurfaceData* surface) {
    if (!surface || domains.GetSize() != static_cast<int>(surface->m_FaceArray.size()))
        return false;
    for (size_t k = 0; k < surface->m_FaceArray.size(); ++k) {
        if (domains[static_cast<int>(k)] != domain) continue;
        const CTriangleData* f = surface->m_FaceArray[k];
        for (int i = 0; i < f->GetNodeCount(); ++i)
            if (!f->m_Edge[i] || f->m_Edge[i]->m_FaceArray.size() != 2) return false;
    }
    return true;
}

// Walks the face table, not the face list; without a table the result is true. Empty edge slots
// are passed over.
bool CSurfaceImplement::CheckAllEdgeIsManifold(CSurfaceData* surface) {
    if (!surface) return false;
    if (!surface->m_FaceTable) return true;
    GHashTableIter it;
    gpointer key;
    g_hash_table_iter_init(&it, surface->m_FaceTable);
    while (g_hash_table_iter_next(&it, &key, nullptr)) {
        const auto* f = static_cast<const CTriangleData*>(key);
        for (int i = 0; i < f->GetNodeCount(); ++i)
            if (f->m_Edge[i] && f->m_Edge[i]->m_FaceArray.size() > 2) return false;
    }
    return true;
}

void CheckMeshOri_Auto(CSurfaceData* surface, bool buildRelations) {
    if (!surface) return;
    // The shared orientation steps the progress bar unconditionally, but no bar is opened here, so
    // stepping is held until the work is done.
    StopStepit(nullptr);
    if (buildRelations) surface = m_DataSurfaceTool.BuildRelationship(true, surface, false);
    if (!surface->m_FaceArray.empty()) {
        std::vector<int> regions;
        OrientAndNumberRegions(surface, regions);
    }
    ResumeStepit(nullptr);
    // Relations are taken down only if they were built here. With `buildRelations` false they must
    // already exist, since the flood finds neighbours through them, and they are left in place.
    if (buildRelations) m_DataSurfaceTool.RemoveAllRelation(surface);
}

bool CheckNonManifold(CSurfaceData* surface, bool buildRelations) {
    if (!surface) return false;
    // Old relations are removed first: building over them would lose their edges.
    if (buildRelations) m_DataSurfaceTool.BuildRelationship(true, surface, false);
    bool found = false;
    // The set holds each edge once, however many faces share it, and the search stops at the first
    // hit. Without relations it is empty and the result is false.
    if (GHashTable* edges = m_DataSurfaceTool.Surface_Edge(surface)) {
        GHashTableIter it;
        gpointer key;
        g_hash_table_iter_init(&it, edges);
        while (!found && g_hash_table_iter_next(&it, &key, nullptr))
            found = static_cast<CEdgeData*>(key)->m_FaceArray.size() >= 3;
        g_hash_table_destroy(edges);
    }
    if (buildRelations) m_DataSurfaceTool.RemoveAllRelation(surface);
    return found;
}
