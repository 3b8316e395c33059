/*
 * Maintains the links between the edges, vertices and faces of a quad mesh. AddEdge enters a new
 * edge in the lists of both end vertices and the destructor takes it out again; neither touches
 * the faces, whose links are the caller's to keep. In methods with an optional edge argument, null
 * means the object itself.
 */
#include "trellis/QEDGE.h"

#include <algorithm>

#include "quad/internal/QuadSets.h"
#include "trellis/QFACE.h"
#include "trellis/QVertex.h"

using trellis_internal::PointerSet;

CQEDGE::~CQEDGE() {
    for (CQVertex* v : m_Vertex) {
        if (!v) continue;
        // The end vertices must still be alive here, since their edge lists are searched and
        // changed.
        auto it = std::find(v->m_EdgeArray.begin(), v->m_EdgeArray.end(), this);
        if (it != v->m_EdgeArray.end()) v->m_EdgeArray.erase(it);
    }
    m_Vertex[0] = m_Vertex[1] = nullptr;
}

double CQEDGE::EdgeLength(CQEDGE* edge) {
    CQEDGE* e = edge ? edge : this;
    return e->m_Vertex[0]->m_Position.distance(e->m_Vertex[1]->m_Position);
}

double CQEDGE::EdgeLengthSquared(CQEDGE* edge) {
    CQEDGE* e = edge ? edge : this;
    return e->m_Vertex[0]->m_Position.distanceSquared(e->m_Vertex[1]->m_Position);
}

// An edge without faces counts as boundary too; one with three or more does not.
bool CQEDGE::IsBoundaryEdge(CQEDGE* edge) { return (edge ? edge : this)->m_FaceArray.size() < 2; }

CQEDGE* CQEDGE::FindConnectEdge(CQVertex* a, CQVertex* b) {
    return a && b ? a->FindConnectEdge(b) : nullptr;
}

// Only the faces' slots and the vertices' lists are redirected. The replacement's own ends and
// face list stay as they were, so the caller must set them.
void CQEDGE::ReplaceEdge(CQEDGE* replacement, CQEDGE* edge) {
    CQEDGE* e = edge ? edge : this;
    for (CQFACE* f : e->m_FaceArray)
        for (int i = 0; i < f->GetFaceNodeNum(); ++i)
            if (f->m_Edge[i] == e) f->m_Edge[i] = replacement;
    for (CQVertex* v : e->m_Vertex)
        if (v) std::replace(v->m_EdgeArray.begin(), v->m_EdgeArray.end(), e, replacement);
}

CQEDGE* CQEDGE::CheckEdgeOppositeNodeEdgeFaceNodeHaveMark(CQEDGE* edge) {
    CQEDGE* e = edge ? edge : this;
    for (CQFACE* f : e->m_FaceArray) {
        CQVertex* o = f->Find_Edge_Opposite_Vertex(e);
        if (!o) continue;
        for (CQEDGE* g : o->m_EdgeArray) {
            // A side of f is skipped because f is among its faces and would satisfy the test
            // trivially.
            if (std::find(f->m_Edge, f->m_Edge + f->GetFaceNodeNum(), g) !=
                f->m_Edge + f->GetFaceNodeNum())
                continue;
            PointerSet vertices;
            for (CQFACE* h : g->m_FaceArray)
                for (int i = 0; i < h->GetFaceNodeNum(); ++i) vertices.Insert(h->m_Vertex[i]);
            // For face (a, b, o) and an edge o-p with faces (o, p, a) and (o, b, p), the set is
            // {o, p, a, b}; it holds both a and b, so o-p is returned.
            if (vertices.Contains(e->m_Vertex[0]) && vertices.Contains(e->m_Vertex[1])) return g;
        }
    }
    return nullptr;
}

CQEDGE* CQEDGE::AddEdge(CQVertex* a, CQVertex* b) {
    if (!a || !b || a == b) return nullptr;
    // Reusing the edge keeps at most one per vertex pair.
    if (CQEDGE* existing = a->FindConnectEdge(b)) return existing;
    auto* e = new CQEDGE;
    e->m_Vertex[0] = a;
    e->m_Vertex[1] = b;
    a->m_EdgeArray.push_back(e);
    b->m_EdgeArray.push_back(e);
    return e;
}

namespace {

// Calls fn on every edge in the used slots of the face given as a table key.
template <class Fn>
void ForFaceEdges(gpointer key, Fn fn) {
    auto* f = static_cast<CQFACE*>(key);
    for (int i = 0; i < f->GetFaceNodeNum(); ++i)
        if (f->m_Edge[i]) fn(f->m_Edge[i]);
}

}  // namespace

void CQEDGE::SetResetFlags(gpointer key, gpointer, gpointer) {
    ForFaceEdges(key, [](CQEDGE* e) { e->m_Flag = false; });
}

void CQEDGE::SetReset_AttacAndhFlags(gpointer key, gpointer, gpointer) {
    ForFaceEdges(key, [](CQEDGE* e) {
        e->m_Flag = false;
        // The word is only zeroed; anything it points to must be freed by its owner.
        e->m_AttachData = 0;
    });
}
