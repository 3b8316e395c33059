/*
 * Finds pairs of faces folded back on each other across a shared edge and repairs them by edge
 * swaps and deletions. Detection fills a hash table keyed by face. Both working repairs walk a
 * snapshot of such a table, pick fold faces with two qualifying neighbours and swap the edge that
 * leads away from those two. Faces still in the table at the end are removed from the surface. One
 * repair treats the attach word as an owned SituationInfo pointer, the other as plain integer
 * flags, so the choice of repair must match what the faces carry.
 */
#include <vector>

#include "trellis/DataProjectCheckSurfaceSituation.h"
#include "trellis/ToolObjects.h"

namespace {

using Checks = CDataProjectCheckSurfaceSituation;

bool InSet(GHashTable* set, gconstpointer key) { return set && g_hash_table_contains(set, key); }

int CodeOf(GHashTable* table, CTriangleData* f) {
    return GPOINTER_TO_INT(g_hash_table_lookup(table, f));
}

// Steps shared by both repairs: whether the fold face f has exactly two qualifying neighbours
// (in the face set or with a set attach word, and in the table) and, when a fold neighbour is
// among them, exactly two measured angles over 170 degrees.
bool QualifiedFold(CSurfaceData* surface, GHashTable* table, CTriangleData* f, CTriangleData*& g1,
                   CTriangleData*& g2) {
    g1 = g2 = nullptr;
    // The table test comes first because f may come from an older snapshot: an earlier swap can
    // have destroyed it, and only a face still in the table may be read.
    if (!InSet(table, f) || CodeOf(table, f) != Checks::kFoldCode) return false;
    if (!InSet(surface->m_FaceTable, f) || f->m_AttachData == 0) return false;
    int qualifying = 0, steep = 0;
    bool foldMet = false;
    GSList* around = m_DataTriangleTool.FindFaceNeighborFace(f);
    for (GSList* l = around; l; l = l->next) {
        auto* n = static_cast<CTriangleData*>(l->data);
        if (!(InSet(surface->m_FaceTable, n) || n->m_AttachData != 0) || !InSet(table, n)) continue;
        if (CodeOf(table, n) == Checks::kFoldCode) foldMet = true;
        // Angles count only from the first fold neighbour on. With the fold neighbour listed
        // first, angles of 175 and 172 give steep 2; with it listed second, steep reaches 1 at
        // most and f is refused.
        if (foldMet && m_DataTriangleTool.Face_And_Face_Angle(f, n) > 170.0) ++steep;
        if (qualifying == 0) g1 = n;
        if (qualifying == 1) g2 = n;
        ++qualifying;
    }
    g_slist_free(around);
    return qualifying == 2 && (!foldMet || steep == 2);
}

// The edge of f that neither neighbour shares; null when there is none.
CEdgeData* FreeEdgeOf(CTriangleData* f, CTriangleData* g1, CTriangleData* g2) {
    // A border edge, with f as its only face, can be returned too; SwapOut then declines it
    // because it needs two faces.
    for (int i = 0; i < 3; ++i) {
        CEdgeData* e = f->m_Edge[i];
        if (!e) continue;
        bool shared = false;
        for (CTriangleData* t : e->m_FaceArray) shared = shared || t == g1 || t == g2;
        if (!shared) return e;
    }
    return nullptr;
}

// Swaps the edge; the two faces it destroys leave the table (and `alsoFrom`) first, so that no
// freed face stays a key.
CEdgeData* SwapOut(CSurfaceData* surface, CEdgeData* e, GHashTable* table, GHashTable* alsoFrom) {
    if (!e || e->m_FaceArray.size() != 2) return nullptr;
    // Copied before the swap, which destroys the edge's two faces, so that their addresses are
    // still at hand as keys.
    const std::vector<CTriangleData*> old = e->m_FaceArray;
    CEdgeData* made = m_DataEdgeTool.SwapEdge(surface, e);
    if (!made) return nullptr;
    for (CTriangleData* t : old) {
        g_hash_table_remove(table, t);
        // A face made by an earlier swap can be destroyed by a later one, so it must leave this
        // set as well.
        if (alsoFrom) g_hash_table_remove(alsoFrom, t);
    }
    return made;
}

// A snapshot of the keys: a GLib iterator becomes invalid when its table is modified, and the
// callers' loops remove entries as they go.
std::vector<CTriangleData*> KeysOf(GHashTable* table) {
    std::vector<CTriangleData*> keys;
    GHashTableIter it;
    gpointer key;
    g_hash_table_iter_init(&it, table);
    while (g_hash_table_iter_next(&it, &key, nullptr))
        keys.push_back(static_cast<CTriangleData*>(key));
    return keys;
}

// Deletes the table's faces that are still in the surface and rebuilds the vectors.
void DeleteLeftovers(CSurfaceData* surface, GHashTable* table) {
    // Keys no longer in the surface's face table are skipped. The table passed in keeps its
    // entries.
    for (CTriangleData* f : KeysOf(table))
        if (InSet(surface->m_FaceTable, f)) m_DataSurfaceTool.RemoveFace(f, surface);
    surface->HastableUpdataVector(nullptr);
}

}  // namespace

// Clears the table before looking at the surface, so a null surface leaves it empty rather than
// holding an earlier result.
bool CDataProjectCheckSurfaceSituation::GetZSituationTriangle(CSurfaceData* surface,
                                                              GHashTable* folded) {
    if (!folded) return false;
    g_hash_table_remove_all(folded);
    if (!surface) return false;
    for (CTriangleData* f : surface->m_FaceArray) {
        for (int i = 0; i < f->GetNodeCount(); ++i) {
            CEdgeData* e = f->m_Edge[i];
            if (!e || e->m_FaceArray.size() != 2) continue;
            CTriangleData* f0 = e->m_FaceArray[0];
            CTriangleData* f1 = e->m_FaceArray[1];
            const double angle = m_DataTriangleTool.Face_And_Face_Angle(f0, f1);
            // At 172 degrees a pair counts only when the Z test confirms it; at 176 it counts
            // either way. An edge reached from both its faces adds the same keys twice, which
            // changes nothing.
            if ((angle > 170.0 && m_DataTriangleTool.IsTwo_Triangle_Z_Siutation(f0, f1)) ||
                angle > 175.0) {
                g_hash_table_add(folded, f0);
                g_hash_table_add(folded, f1);
            }
        }
    }
    return g_hash_table_size(folded) > 0;
}

bool CDataProjectCheckSurfaceSituation::fix_Z_Situation(CSurfaceData* surface,
                                                        GHashTable* situations) {
    if (!surface || !situations) return true;
    for (CTriangleData* f : KeysOf(situations)) {
        CTriangleData *g1, *g2;
        if (!QualifiedFold(surface, situations, f, g1, g2)) continue;
        for (CTriangleData* t : {g1, g2, f}) {
            // The attach word owns its SituationInfo here. Zeroing it after the delete keeps the
            // pointer from being freed again; a neighbour whose word is 0 is harmless to delete.
            delete reinterpret_cast<SituationInfo*>(t->m_AttachData);
            t->m_AttachData = 0;
            g_hash_table_remove(situations, t);
        }
        // The result is not needed: the three faces have already left the table, so even when no
        // swap happens the final deletion passes them by.
        SwapOut(surface, FreeEdgeOf(f, g1, g2), situations, nullptr);
    }
    DeleteLeftovers(surface, situations);
    return true;
}

bool CDataProjectCheckSurfaceSituation::fix_Z_Situation_Without_Situation_INFO(
    CSurfaceData* surface, GHashTable* situations) {
    if (!surface || !situations) return true;
    GHashTable* made = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (CTriangleData* f : KeysOf(situations)) {
        CTriangleData *g1, *g2;
        if (!QualifiedFold(surface, situations, f, g1, g2)) continue;
        CTriangleData* three[3] = {g1, g2, f};
        int64_t saved[3];
        for (int k = 0; k < 3; ++k) {
            g_hash_table_remove(situations, three[k]);
            // Kept at the full 64 bits so that a failed swap can put the words back unchanged.
            saved[k] = three[k]->m_AttachData;
            three[k]->m_AttachData = 0;
        }
        CEdgeData* swapped = SwapOut(surface, FreeEdgeOf(f, g1, g2), situations, made);
        if (swapped) {
            for (CTriangleData* t : swapped->m_FaceArray) g_hash_table_add(made, t);
        } else {
            // Only the attach words come back. The faces stay out of the table, so they are not
            // deleted for having failed to swap.
            for (int k = 0; k < 3; ++k) three[k]->m_AttachData = saved[k];
        }
    }
    // Faces made by the swaps that are folded again.
    for (CTriangleData* g : KeysOf(made)) {
        GSList* around = m_DataTriangleTool.FindFaceNeighborFace(g);
        for (GSList* l = around; l; l = l->next) {
            auto* m = static_cast<CTriangleData*>(l->data);
            const double angle = m_DataTriangleTool.Face_And_Face_Angle(m, g);
            if (angle > 170.0 && m_DataTriangleTool.IsTwo_Triangle_Z_Siutation(m, g)) {
                // At 172 degrees with the Z test met, g stays with the refold bit, m is queued for
                // deletion and the search ends. The cast keeps only the low 32 bits of the word,
                // so it must hold flags, not a pointer.
                g->m_AttachData = static_cast<int32_t>(g->m_AttachData) | kRefoldBit;
                g_hash_table_insert(situations, m, GINT_TO_POINTER(0));
                break;
            }
            if (angle > 175.0) {
                // Over 175 degrees without the Z test, both faces are queued and the search goes
                // on. The stored 0 does not matter, since the deletion looks only at keys.
                g_hash_table_insert(situations, g, GINT_TO_POINTER(0));
                g_hash_table_insert(situations, m, GINT_TO_POINTER(0));
            }
        }
        g_slist_free(around);
    }
    g_hash_table_destroy(made);
    DeleteLeftovers(surface, situations);
    return true;
}

bool CDataProjectCheckSurfaceSituation::fix_Z_Situation_New(CSurfaceData*, GHashTable*) {
    return true;
}
