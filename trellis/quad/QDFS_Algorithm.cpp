#include "trellis/QDFS_Algorithm.h"

#include <vector>

#include "quad/internal/QuadSets.h"
#include "trellis/QUSurface.h"

using trellis_internal::PointerSet;

namespace {

// The surface's face table, made from the face vector when there is none yet.
GHashTable* FaceTable(CQUSurface* s) {
    if (!s->m_FaceTable) s->UpdataHastable(s);
    return s->m_FaceTable;
}

// The candidate list a vertex holds in its attach word, or null.
GSList* CandidatesAt(const CQVertex* v) { return reinterpret_cast<GSList*>(v->m_AttachData); }

void StoreCandidates(CQVertex* v, GSList* list) {
    v->m_AttachData = reinterpret_cast<intptr_t>(list);
}

// Clears what a search claims over every face of the table: edge marks and words, vertex
// marks and words.
void ClearSearchFields(GHashTable* faces) {
    GHashTableIter it;
    gpointer key;
    g_hash_table_iter_init(&it, faces);
    while (g_hash_table_iter_next(&it, &key, nullptr)) {
        auto* f = static_cast<CQFACE*>(key);
        for (int i = 0; i < f->GetFaceNodeNum(); ++i) {
            if (CQEDGE* e = f->m_Edge[i]) e->m_Flag = false, e->m_AttachData = 0;
            if (CQVertex* v = f->m_Vertex[i]) v->m_Flag = false, v->m_AttachData = 0;
        }
    }
}

// The state of one walk: the path, the vertices holding candidate lists, and the candidates
// abandoned after a dead end, which the walk never takes again. Every abandoned candidate is
// dropped for good, so the number of dead ends is bounded by the number of edges and every
// walk ends. The destructor frees every list and clears its word on every exit path.
class Walk {
public:
    explicit Walk(CQEDGE* start) { m_path.push_front(start); }
    ~Walk() {
        for (CQVertex* v : m_holders) {
            g_slist_free(CandidatesAt(v));
            v->m_AttachData = 0;
        }
        for (CQEDGE* e : m_path) e->m_Vertex[0]->m_Flag = false, e->m_Vertex[1]->m_Flag = false;
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    std::list<CQEDGE*>& Path() { return m_path; }
    bool Abandoned(CQEDGE* e) const { return m_abandoned.Contains(e); }
    void Abandon(CQEDGE* e) { m_abandoned.Insert(e); }
    void Hold(CQVertex* v, GSList* list) {
        StoreCandidates(v, list);
        m_holders.push_back(v);
    }
    // Marks exactly the vertices of the path.
    void RemarkPath(GSList* popped) {
        for (GSList* l = popped; l; l = l->next) {
            auto* e = static_cast<CQEDGE*>(l->data);
            e->m_Vertex[0]->m_Flag = false, e->m_Vertex[1]->m_Flag = false;
        }
        for (CQEDGE* e : m_path) e->m_Vertex[0]->m_Flag = true, e->m_Vertex[1]->m_Flag = true;
    }

private:
    std::list<CQEDGE*> m_path;
    std::vector<CQVertex*> m_holders;
    PointerSet m_abandoned;
};

// Removes the abandoned candidates from a list of candidates.
GSList* WithoutAbandoned(GSList* list, const Walk& walk) {
    for (GSList* l = list; l;) {
        GSList* next = l->next;
        if (walk.Abandoned(static_cast<CQEDGE*>(l->data))) list = g_slist_delete_link(list, l);
        l = next;
    }
    return list;
}

}  // namespace

bool CQDFS_Algorithm::Adjust_Edge_direction(CQEDGE* edge) {
    if (!edge) return false;
    for (CQFACE* f : edge->m_FaceArray) {
        const int n = f->GetFaceNodeNum();
        for (int i = 0; i < n; ++i) {
            CQVertex* a = f->m_Vertex[i];
            CQVertex* b = f->m_Vertex[(i + 1) % n];
            if ((a == edge->m_Vertex[0] && b == edge->m_Vertex[1]) ||
                (a == edge->m_Vertex[1] && b == edge->m_Vertex[0])) {
                edge->m_Vertex[0] = a;
                edge->m_Vertex[1] = b;
                return true;
            }
        }
    }
    return false;
}

bool CQDFS_Algorithm::DFS_CheckEdge_Is_TheSame_Direction(CQEDGE* a, CQEDGE* b) {
    return a->m_Vertex[1] != b->m_Vertex[1];
}

bool CQDFS_Algorithm::CheckFanIsBoundEdge(CQVertex* v, CQEDGE* incoming, CQEDGE* candidate,
                                          CQUSurface*) {
    GSList* fan = v->FindVertexNeighborFace();
    const int n = static_cast<int>(g_slist_length(fan));
    for (GSList* l = fan; l; l = l->next) static_cast<CQFACE*>(l->data)->m_Flag = false;
    g_slist_free(fan);
    if (incoming->m_FaceArray.empty()) return false;
    CQFACE* face = incoming->m_FaceArray[0];
    CQEDGE* crossing = incoming;
    for (int moves = 0; moves < n; ++moves) {
        face->m_Flag = true;
        // The side of the face at v other than the crossing edge. Corners are tried in slot
        // order and the first one joined to v by a side of the face counts: on a quadrangle
        // the corner opposite v has no side to v.
        CQEDGE* next = nullptr;
        for (int i = 0; i < face->GetFaceNodeNum() && !next; ++i) {
            CQVertex* c = face->m_Vertex[i];
            if (c == crossing->m_Vertex[0] || c == crossing->m_Vertex[1]) continue;
            CQEDGE* side = c->FindConnectEdge(v);
            for (int k = 0; k < face->GetFaceNodeNum(); ++k)
                if (side && face->m_Edge[k] == side) next = side;
        }
        if (!next) return false;
        if (next == candidate) return true;
        crossing = next;
        face = nullptr;
        for (auto it = next->m_FaceArray.rbegin(); it != next->m_FaceArray.rend() && !face; ++it)
            if (!(*it)->m_Flag) face = *it;
        if (!face) return false;
    }
    return false;
}

GSList* CQDFS_Algorithm::FindBoundWithFanAndDirection(CQVertex* v, CQUSurface* surface,
                                                      CQEDGE* incoming) {
    GSList* candidates = nullptr;
    for (CQEDGE* e : v->m_EdgeArray) {
        if (e == incoming || !e->IsBoundaryEdge()) continue;
        if (!e->m_Flag) {
            if (!Adjust_Edge_direction(e)) continue;
            e->m_Flag = true;
        }
        if (e->m_Vertex[1] == v) continue;  // runs into v
        candidates = g_slist_append(candidates, e);
    }
    if (!candidates || !candidates->next) return candidates;
    for (GSList* l = candidates; l;) {
        GSList* next = l->next;
        if (CheckFanIsBoundEdge(v, incoming, static_cast<CQEDGE*>(l->data), surface))
            candidates = g_slist_delete_link(candidates, l);
        l = next;
    }
    return candidates;
}

GSList* CQDFS_Algorithm::DivideLoop(std::list<CQEDGE*>& path, CQVertex** vertex, CQEDGE** edge) {
    *vertex = nullptr;
    *edge = nullptr;
    GSList* popped = nullptr;
    while (!path.empty()) {
        CQEDGE* top = path.front();
        path.pop_front();
        popped = g_slist_append(popped, top);
        CQVertex* w = top->m_Vertex[0];
        GSList* list = CandidatesAt(w);
        if (!list) continue;
        // The candidate that led here is abandoned at w.
        list = g_slist_remove(list, top);
        StoreCandidates(w, list);
        if (!list) continue;  // nothing left at w: back up further
        *edge = static_cast<CQEDGE*>(list->data);
        CQVertex* far = (*edge)->m_Vertex[0] == w ? (*edge)->m_Vertex[1] : (*edge)->m_Vertex[0];
        *vertex = far->m_Flag ? nullptr : far;
        break;
    }
    return popped;
}

GSList* CQDFS_Algorithm::FindOneHoleLoopWithInputNode(CQUSurface* surface, CQVertex* vertex) {
    if (!vertex) return nullptr;
    for (CQEDGE* e : vertex->m_EdgeArray)
        if (e->IsBoundaryEdge()) return SearchHoleWithDFS_Algorithm_Main(e, surface);
    return nullptr;
}

GSList* CQDFS_Algorithm::SearchHoleWithDFS_Algorithm_Main(CQEDGE* start, CQUSurface* surface) {
    if (!start || !surface) return nullptr;
    // 1. The fields the search claims start clear.
    ClearSearchFields(FaceTable(surface));
    // 2. A boundary edge that can be turned along its face.
    if (!start->IsBoundaryEdge()) return nullptr;
    start->m_Flag = true;
    if (!Adjust_Edge_direction(start)) return nullptr;
    // 3. The walk starts on it.
    start->m_Vertex[0]->m_Flag = start->m_Vertex[1]->m_Flag = true;
    Walk walk(start);
    std::list<CQEDGE*>& path = walk.Path();
    CQVertex* const home = start->m_Vertex[0];
    CQEDGE* current = start;
    while (true) {
        // 4.-6. The candidates at the current edge's end, without those abandoned.
        CQVertex* v = current->m_Vertex[1];
        GSList* candidates =
            WithoutAbandoned(FindBoundWithFanAndDirection(v, surface, current), walk);
        CQEDGE* chosen = nullptr;
        if (candidates) {
            if (candidates->next) {
                candidates = g_slist_reverse(candidates);
                walk.Hold(v, candidates);
            }
            chosen = static_cast<CQEDGE*>(candidates->data);
            if (!candidates->next) g_slist_free(candidates), candidates = nullptr;
        }
        // 7.-9. Onwards, closed, or a dead end. A vertex with no candidate (faces turned
        // against each other meet there) is a dead end of the edge that led into it.
        while (true) {
            if (chosen) {
                chosen->m_Flag = true;
                chosen->m_Vertex[0]->m_Flag = true;
                path.push_front(chosen);
                CQVertex* next = chosen->m_Vertex[1];
                if (next == home) {
                    GSList* loop = nullptr;
                    for (auto it = path.rbegin(); it != path.rend(); ++it)
                        loop = g_slist_prepend(loop, *it);
                    return loop;
                }
                if (!next->m_Flag) {
                    next->m_Flag = true;
                    current = chosen;
                    break;
                }
            }
            // Back up: the edge that ran into the dead end is abandoned for good, and the walk
            // goes on with the next candidate of the nearest vertex that has one left. A
            // candidate handed out that was abandoned meanwhile is a dead end at once.
            walk.Abandon(path.front());
            CQVertex* far = nullptr;
            GSList* popped = DivideLoop(path, &far, &chosen);
            walk.RemarkPath(popped);
            g_slist_free(popped);
            if (path.empty()) return nullptr;
            if (chosen && walk.Abandoned(chosen)) {
                path.push_front(chosen);
                chosen = nullptr;
            }
        }
    }
}
