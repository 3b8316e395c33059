/*
 * Decides whether two surfaces intersect by combining bounding-box tree hits with overlap marks
 * already on the data. Confirm judges one face: it finds the edge between its two flagged
 * vertices, takes the face across it and tests that face's centre against the other surface. One
 * entry point stops at the first confirmed face; the other examines both surfaces and counts
 * marked faces. m_OverlapFlag and the shared-face fields must be set beforehand, since they are
 * read here and not computed.
 */
#include "trellis/DataProjectCheckSurfaceIntersection.h"

#include <vector>

#include "trellis/DataProjectCheckSurfaceSituation.h"
#include "trellis/ToolObjects.h"

namespace {

using Checks = CDataProjectCheckSurfaceSituation;

bool IsSharedPair(const CTriangleData* f) { return f->m_SharedFace1 && f->m_SharedFace2; }

// Steps 1 to 4 of the confirmation for face f: exactly two overlap-region nodes, joined by an
// edge with exactly one shared-pair face, whose other face g lies inside the other surface.
// Returns g when confirmed, else null.
CTriangleData* Confirm(CTriangleData* f, CSurfaceData* s1, GNode* tree1, GNode* tree2) {
    CVertexData* ends[2] = {nullptr, nullptr};
    // Counting goes on past two, so that a face with three flagged vertices is rejected instead of
    // being judged by its first two.
    int flagged = 0;
    for (int i = 0; i < f->GetNodeCount(); ++i) {
        CVertexData* v = f->m_Vertex[i];
        if (!v || !v->m_OverlapFlag) continue;
        if (flagged < 2) ends[flagged] = v;
        ++flagged;
    }
    if (flagged != 2) return nullptr;
    CEdgeData* e = m_DataEdgeTool.FindConnectEdge(ends[0], ends[1]);
    if (!e) return nullptr;
    CTriangleData *shared = nullptr, *g = nullptr;
    if (!CDataProjectCheckSurfaceIntersection().CheckThisEdgeTriangle(e, shared, g) || !g)
        return nullptr;
    const Vec3f centre = m_DataTriangleTool.MissCenter(g);
    // g is tested against the tree of the surface it does not belong to. Without a face table on
    // s1, g counts as part of the second surface.
    const bool inFirst = s1->m_FaceTable && g_hash_table_contains(s1->m_FaceTable, g);
    return m_DataSurfaceTool.point_is_inside_surface(centre, inFirst ? tree2 : tree1, false)
               ? g
               : nullptr;
}

void OrCollision(CTriangleData* f) {
    f->m_AttachData = static_cast<int32_t>(f->m_AttachData) | Checks::kCollisionBit;
}

int CountCollisions(CSurfaceData* s) {
    int n = 0;
    for (CTriangleData* f : s->m_FaceArray)
        if (static_cast<int32_t>(f->m_AttachData) & Checks::kCollisionBit) ++n;
    return n;
}

}  // namespace

// For an edge with two faces, true means that one is a shared pair and the other is not. shared
// and other are written even when the result is false; with several faces of a kind, the last one
// stays.
bool CDataProjectCheckSurfaceIntersection::CheckThisEdgeTriangle(CEdgeData* edge,
                                                                 CTriangleData*& shared,
                                                                 CTriangleData*& other) {
    shared = other = nullptr;
    if (!edge) return false;
    int count = 0;
    for (CTriangleData* f : edge->m_FaceArray) {
        if (IsSharedPair(f)) {
            shared = f;
            ++count;
        } else {
            other = f;
        }
    }
    return count != 0 && count != 2;
}

bool CDataProjectCheckSurfaceIntersection::
    CheckInputTwoSurfaceAndTreeHadIntersectionOrNot_MustReferanceOverlapInformation(
        CSurfaceData* surface1, CSurfaceData* surface2, GNode* tree1, GNode* tree2) {
    if (!surface1 || !surface2 || !tree1 || !tree2) return false;
    GPtrArray* hits = g_ptr_array_new();
    gts_bb_tree_traverse_overlapping(tree1, tree2, Checks::CheckSelfIntersection, hits);
    GHashTable* seen = g_hash_table_new(g_direct_hash, g_direct_equal);
    bool found = false;
    for (guint i = 0; i < hits->len && !found; ++i) {
        auto* f = static_cast<CTriangleData*>(g_ptr_array_index(hits, i));
        // A face can take part in several overlapping pairs, so repeats are dropped before Confirm
        // runs.
        if (!g_hash_table_add(seen, f)) continue;
        if (Confirm(f, surface1, tree1, tree2)) {
            OrCollision(f);
            found = true;
        }
    }
    g_hash_table_destroy(seen);
    g_ptr_array_free(hits, TRUE);
    return found;
}

int CDataProjectCheckSurfaceIntersection::
    CheckInputTwoSurfaceAndTreeHadIntersectionOrNot_MustReferanceOverlapInformationAndMarkAllTriangle(
        CSurfaceData* surface1, CSurfaceData* surface2, GNode* tree1, GNode* tree2) {
    if (!surface1 || !surface2 || !tree1 || !tree2) return 0;
    int crossing = 0;
    gts_bb_tree_traverse_overlapping(tree1, tree2, Checks::CheckSelfIsIntersection, &crossing);
    if (!crossing) return 0;
    bool confirmed = false;
    GHashTable* seen = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (CSurfaceData* s : {surface1, surface2}) {
        for (CTriangleData* f : std::vector<CTriangleData*>(s->m_FaceArray)) {
            if (!g_hash_table_add(seen, f)) continue;
            if (CTriangleData* g = Confirm(f, surface1, tree1, tree2)) {
                OrCollision(f);
                OrCollision(g);
                confirmed = true;
            }
        }
    }
    g_hash_table_destroy(seen);
    // The total counts set collision bits, so faces marked before this call are included. Nothing
    // confirmed gives 0, even if such bits exist.
    return confirmed ? CountCollisions(surface1) + CountCollisions(surface2) : 0;
}
