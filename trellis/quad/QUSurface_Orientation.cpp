/*
 * Turns the faces of a quad surface so that each connected piece is consistently oriented, tests
 * for closedness and manifold edges, counts pieces and pairs triangles into quadrangles.
 * Orientation and piece counting spread breadth first through FindFaceNeighborFace, while the
 * closedness and manifold tests read the face lists of the edges, so the relations between faces
 * and edges must be in place first. The faces' m_AttachData and m_Flag serve as scratch, so values
 * a caller keeps there are lost. Where a surface argument is used, null stands for this object.
 */
#include <algorithm>
#include <cfloat>
#include <vector>

#include "hostview/HostMessages.h"
#include "lumivex/UsedForHalyard.h"
#include "mfc/String.h"
#include "quad/internal/QuadSets.h"
#include "trellis/Progress.h"
#include "trellis/QUSurface.h"

using trellis_internal::PointerSet;

namespace {

// Host text of the orientation progress bar.
constexpr UINT kOrientationTitle = 585;

// Sends a progress message to the main view; nothing without one.
void SendToMainView(UINT message, LPARAM lParam) {
    if (CView* view = CUsedForHalyard::GetMainwondows_View())
        SendMessageW(view->GetSafeHwnd(), message, 0, lParam);
}

// One progress step: a step message every m_process_bar_int + 1 steps.
void ProgressStep() {
    // With m_process_bar_int at 2, two calls raise the counter from 0 to 2 and the third sends the
    // message and starts again from 0.
    if (m_process_bar_step == m_process_bar_int) {
        SendToMainView(hostview::MSG_PROGRESS_STEP, 0);
        m_process_bar_step = 0;
    } else {
        ++m_process_bar_step;
    }
}

void Insert(GHashTable* table, CQFACE* f) {
    if (table) g_hash_table_insert(table, f, f);
}

}  // namespace

GHashTable* CQUSurface::ReversedMeshOri_WithInputFace(CQFACE* seed, CQUSurface* surface) {
    return ReversedMeshOri_WithInputFace(seed, nullptr, surface);
}

// The seed is turned unconditionally and the rest of its piece follows it, so a second call with
// the same seed turns the whole piece back. The returned table holds the faces reached and belongs
// to the caller, who also gets one, though empty, for a null seed. When collect is given, it
// receives the same faces.
GHashTable* CQUSurface::ReversedMeshOri_WithInputFace(CQFACE* seed, GHashTable* collect,
                                                      CQUSurface* surface) {
    (void)surface;
    GHashTable* reached = g_hash_table_new(nullptr, nullptr);
    if (!seed) return reached;
    // 1. The seed turns.
    seed->Reversed_Element();
    Insert(reached, seed), Insert(collect, seed);
    ProgressStep();
    // 2.-3. Breadth first, each face made to agree with the one it was reached from.
    GSList* front = g_slist_prepend(nullptr, seed);
    while (front) {
        GSList* next = nullptr;
        for (GSList* l = front; l; l = l->next) {
            auto* f = static_cast<CQFACE*>(l->data);
            GSList* neighbours = f->FindFaceNeighborFace();
            for (GSList* n = neighbours; n; n = n->next) {
                auto* g = static_cast<CQFACE*>(n->data);
                if (g_hash_table_contains(reached, g)) continue;
                g->Adjust_Ori_InputFaceData(g, f);
                Insert(reached, g), Insert(collect, g);
                next = g_slist_prepend(next, g);
                ProgressStep();
            }
            g_slist_free(neighbours);
        }
        g_slist_free(front);
        front = next;
    }
    return reached;
}

void CQUSurface::ReversedMeshOri_WithInputFace_Auto(CQUSurface* surface) {
    CArray<int> components;
    ReversedMeshOri_WithInputFace_Auto(components, surface);
}

// Numbers the pieces from 1 in order of their lowest face index and writes each face's number to
// components. If faces 0 and 2 touch, and 1 and 3 touch, the result is 1, 2, 1, 2: face 1 is
// missing from T and opens piece 2, while faces 2 and 3 read their number from the attach word.
void CQUSurface::ReversedMeshOri_WithInputFace_Auto(CArray<int>& components, CQUSurface* surface) {
    CQUSurface* s = surface ? surface : this;
    const int F = static_cast<int>(s->m_FaceArray.size());
    components.SetSize(F);
    if (F == 0) return;
    // 1. Progress start (sent only when there is a main view; the pass runs either way).
    int32_t range = F <= 100 ? F : 100;
    CString title;
    title.LoadString(kOrientationTitle);
    // The message carries addresses of locals; SendMessageW returns after the window has handled
    // it, so range and title outlive their use.
    hostview::ProgressStartInfo info{&range, &title};
    SendToMainView(hostview::MSG_PROGRESS_START, reinterpret_cast<LPARAM>(&info));
    m_process_bar_int = F <= 100 ? F : F / 100;
    m_process_bar_step = 0;
    // 2. Pieces are numbered through the faces' attach words.
    for (int i = 0; i < F; ++i) components[i] = 0, s->m_FaceArray[i]->m_AttachData = 0;
    // 3.-4. The first face's piece, flipped back when it then points inward.
    CQFACE* first = s->m_FaceArray[0];
    GHashTable* T = ReversedMeshOri_WithInputFace(first, s);
    auto numberPiece = [](GHashTable* table, int piece) {
        GHashTableIter it;
        gpointer key;
        g_hash_table_iter_init(&it, table);
        while (g_hash_table_iter_next(&it, &key, nullptr))
            static_cast<CQFACE*>(key)->m_AttachData = piece;
    };
    numberPiece(T, 1);
    components[0] = 1;
    // The table of the second walk is dropped at once, since T already holds the same faces. A
    // volume of exactly zero keeps the first turn.
    if (CalCulMeshVolume_ForAutoReversecNormal(T) < 0.0)
        g_hash_table_destroy(ReversedMeshOri_WithInputFace(first, s));
    // 5. Every later face not yet reached starts the next piece.
    int piece = 1;
    for (int i = 1; i < F; ++i) {
        CQFACE* f = s->m_FaceArray[i];
        if (!g_hash_table_contains(T, f)) {
            components[i] = ++piece;
            // Passing T as collect records the new piece there, which keeps its other faces from
            // opening pieces of their own later in the loop.
            GHashTable* own = ReversedMeshOri_WithInputFace(f, T, s);
            const double volume = CalCulMeshVolume_ForAutoReversecNormal(own);
            numberPiece(own, piece);
            g_hash_table_destroy(own);
            if (volume < 0.0) g_hash_table_destroy(ReversedMeshOri_WithInputFace(f, s));
        } else {
            components[i] = static_cast<int>(f->m_AttachData);
        }
    }
    // 6. The attach words were this pass's scratch.
    for (CQFACE* f : s->m_FaceArray) f->m_AttachData = 0;
    g_hash_table_destroy(T);
    SendToMainView(hostview::MSG_PROGRESS_END, 0);
}

double CQUSurface::CalCulMeshVolume_ForAutoReversecNormal(CQUSurface* surface) {
    CQUSurface* s = surface ? surface : this;
    return trellis_internal::SignedEnclosedVolume<CQFACE>(s->m_FaceArray);
}

double CQUSurface::CalCulMeshVolume_ForAutoReversecNormal(GHashTable* faces) {
    return trellis_internal::SignedEnclosedVolumeOfSet<CQFACE>(faces);
}

// Closed means that each used edge slot is filled and its edge has exactly two faces. A surface
// without faces passes.
bool CQUSurface::Check_Surface_IsClose(CQUSurface* surface) {
    CQUSurface* s = surface ? surface : this;
    for (CQFACE* f : s->m_FaceArray)
        for (int i = 0; i < f->GetFaceNodeNum(); ++i)
            if (!f->m_Edge[i] || f->m_Edge[i]->m_FaceArray.size() != 2) return false;
    return true;
}

// An edge's face count includes faces of other domains, so a domain bordered by another one can
// still pass. A size mismatch between domains and the face vector gives false, and a code that no
// face carries gives true.
bool CQUSurface::Check_Surface_IsClose_With_Input_DomainData(CArray<int>& domains, int code,
                                                             CQUSurface* surface) {
    CQUSurface* s = surface ? surface : this;
    if (domains.GetSize() != static_cast<int>(s->m_FaceArray.size())) return false;
    for (int k = 0; k < domains.GetSize(); ++k) {
        if (domains[k] != code) continue;
        const CQFACE* f = s->m_FaceArray[k];
        for (int i = 0; i < f->GetFaceNodeNum(); ++i)
            if (!f->m_Edge[i] || f->m_Edge[i]->m_FaceArray.size() != 2) return false;
    }
    return true;
}

// Unlike in the closedness test, a border edge with one face passes here.
bool CQUSurface::CheckAllEdgeIsManifold(CQUSurface* surface) {
    CQUSurface* s = surface ? surface : this;
    for (CQFACE* f : s->m_FaceArray)
        for (int i = 0; i < f->GetFaceNodeNum(); ++i)
            if (!f->m_Edge[i] || f->m_Edge[i]->m_FaceArray.size() > 2) return false;
    return true;
}

int CQUSurface::CheckHowManyMeshWithInputMesh(CQUSurface* surface) {
    CArray<int> components;
    return CheckHowManyMeshWithInputMesh(components, surface);
}

// During the walk a true m_Flag means not yet visited. On return the flags are false, the attach
// words are 0, and components holds numbers from 1 to the returned count.
int CQUSurface::CheckHowManyMeshWithInputMesh(CArray<int>& components, CQUSurface* surface) {
    CQUSurface* s = surface ? surface : this;
    const int F = static_cast<int>(s->m_FaceArray.size());
    components.SetSize(F);
    for (CQFACE* f : s->m_FaceArray) f->m_Flag = true;
    int count = 0;
    for (CQFACE* start : s->m_FaceArray) {
        if (!start->m_Flag) continue;
        ++count;
        // Breadth first over neighbours; the attach word holds the piece number meanwhile.
        start->m_Flag = false;
        start->m_AttachData = count;
        GSList* front = g_slist_prepend(nullptr, start);
        while (front) {
            GSList* next = nullptr;
            for (GSList* l = front; l; l = l->next) {
                GSList* neighbours = static_cast<CQFACE*>(l->data)->FindFaceNeighborFace();
                for (GSList* n = neighbours; n; n = n->next) {
                    auto* g = static_cast<CQFACE*>(n->data);
                    if (!g->m_Flag) continue;
                    g->m_Flag = false;
                    g->m_AttachData = count;
                    next = g_slist_prepend(next, g);
                }
                g_slist_free(neighbours);
            }
            g_slist_free(front);
            front = next;
        }
    }
    for (int i = 0; i < F; ++i) {
        components[i] = static_cast<int>(s->m_FaceArray[i]->m_AttachData);
        s->m_FaceArray[i]->m_AttachData = 0;
    }
    return count;
}

CQUSurface* CQUSurface::MergeTriangle_To_Quad(double angle, CQUSurface* surface) {
    CQUSurface* s = surface ? surface : this;
    // 1. Sorted first, so that the pairing does not depend on the input order.
    SortSurfaceData(s);
    PointerSet consumed;
    // The limit is in radians, like the face angle it is compared with: 30 degrees becomes about
    // 0.5236.
    const double limit = angle * 3.14159265359 / 180.0;
    // 2. Each triangle takes the neighbour triangle that makes the best convex quadrangle.
    // A consumed face is deleted: its pointer is only compared from here on.
    for (CQFACE*& t : s->m_FaceArray) {
        ProgressStep();
        // The set is asked first: a consumed face is already deleted, and the short circuit keeps
        // its m_bTriangle from being read.
        if (consumed.Contains(t) || !t->m_bTriangle) continue;
        GSList* neighbours = t->FindFaceNeighborFace();
        CQFACE* winner = nullptr;
        double best = DBL_MAX;
        for (GSList* l = neighbours; l; l = l->next) {
            auto* g = static_cast<CQFACE*>(l->data);
            if (!g->m_bTriangle || t->Face_And_Face_Angle(g, t) >= limit) continue;
            CQFACE* candidate = CQFACE::Merge_Input_Two_Triangle_To_Quad(g, t);
            if (!candidate) continue;
            if (candidate->CheckQuadSituation_Concave_Cross() == 0) {
                double* departures = candidate->CalculateEveryCenterid_To_MidNode_Angle();
                // The largest of the four departures is the candidate's score, and the lowest
                // score wins. Departures 5, 10, 20, 8 score 20 and lose to 12, 12, 15, 14 with 15;
                // on a tie the earlier neighbour stays.
                const double value = *std::max_element(departures, departures + 4);
                delete[] departures;
                if (value < best) best = value, winner = g;
            }
            delete candidate;
        }
        g_slist_free(neighbours);
        if (!winner) continue;
        consumed.Insert(winner);
        // The face table follows the merge, so that editing may go on without a rebuild.
        if (s->m_FaceTable) g_hash_table_remove(s->m_FaceTable, winner);
        // t refers to the slot in the face vector, so the merged face takes the triangle's place.
        // The vector keeps its size until the loop is over, because erasing inside it would
        // invalidate the loop's iterators.
        t = t->Merge_Input_Two_Triangle_To_Quad_Really(winner, t);
    }
    // 3. The consumed faces leave the face vector.
    auto& faces = s->m_FaceArray;
    faces.erase(
        std::remove_if(faces.begin(), faces.end(), [&](CQFACE* f) { return consumed.Contains(f); }),
        faces.end());
    return s;
}
