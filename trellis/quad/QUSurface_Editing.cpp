#include <algorithm>
#include <map>
#include <vector>

#include "mfc/AfxHost.h"
#include "quad/internal/QuadSets.h"
#include "trellis/QUSurface.h"

using trellis_internal::PointerSet;

namespace {

// The surface's face table, made from the face vector when there is none yet.
GHashTable* FaceTable(CQUSurface* s) {
    if (!s->m_FaceTable) s->UpdataHastable(s);
    return s->m_FaceTable;
}

bool IsEndOf(const CQEDGE* e, const CQVertex* v) {
    return e->m_Vertex[0] == v || e->m_Vertex[1] == v;
}

// True when three distinct edges join three distinct vertices in a cycle.
bool FormTriangle(CQEDGE* e1, CQEDGE* e2, CQEDGE* e3) {
    if (!e1 || !e2 || !e3 || e1 == e2 || e2 == e3 || e1 == e3) return false;
    std::map<CQVertex*, int> uses;
    for (CQEDGE* e : {e1, e2, e3}) {
        if (!e->m_Vertex[0] || !e->m_Vertex[1] || e->m_Vertex[0] == e->m_Vertex[1]) return false;
        ++uses[e->m_Vertex[0]], ++uses[e->m_Vertex[1]];
    }
    return uses.size() == 3 &&
           std::all_of(uses.begin(), uses.end(), [](const auto& u) { return u.second == 2; });
}

// Replaces the first `from` in the edge's face vector by `to`.
void ReplaceFace(CQEDGE* e, CQFACE* from, CQFACE* to) {
    auto it = std::find(e->m_FaceArray.begin(), e->m_FaceArray.end(), from);
    if (it != e->m_FaceArray.end()) *it = to;
}

}  // namespace

CQFACE* CQUSurface::AddFace_T(CQEDGE* e1, CQEDGE* e2, CQEDGE* e3, CQUSurface* surface) {
    CQUSurface* s = surface ? surface : this;
    if (!FormTriangle(e1, e2, e3)) return nullptr;
    // 1. A face on all three edges is the answer; the last face met is the reference.
    std::map<CQFACE*, int> count;
    CQFACE* reference = nullptr;
    for (CQEDGE* e : {e1, e2, e3})
        for (CQFACE* f : e->m_FaceArray) {
            if (++count[f] == 3) return f;
            reference = f;
        }
    // Without a neighbour there is no orientation to agree with.
    if (!reference) return nullptr;
    // 2. The new face on the three edges.
    auto* f = new CQFACE;
    f->m_Vertex[0] = e1->m_Vertex[0];
    f->m_Vertex[1] = e1->m_Vertex[1];
    f->m_Vertex[2] = IsEndOf(e1, e2->m_Vertex[0]) ? e2->m_Vertex[1] : e2->m_Vertex[0];
    f->m_Edge[0] = e1, f->m_Edge[1] = e2, f->m_Edge[2] = e3;
    g_hash_table_insert(FaceTable(s), f, f);
    for (CQEDGE* e : {e1, e2, e3}) e->m_FaceArray.push_back(f);
    // 3.-4. Agreement with the reference, and the normal.
    f->Adjust_Ori_InputFaceData(f, reference);
    f->CalCulate_Face_Normal();
    return f;
}

CQUSurface* CQUSurface::RemoveFace(CQFACE* face, CQUSurface* surface) {
    CQUSurface* s = surface ? surface : this;
    if (!face) return s;
    PointerSet handled;
    std::vector<CQVertex*> deleted;
    for (int i = 0; i < face->GetFaceNodeNum(); ++i) {
        if (CQEDGE* e = face->m_Edge[i]) {
            auto it = std::find(e->m_FaceArray.begin(), e->m_FaceArray.end(), face);
            if (it != e->m_FaceArray.end()) e->m_FaceArray.erase(it);
            if (e->m_FaceArray.empty() && handled.Insert(e)) {
                CQVertex* ends[2] = {e->m_Vertex[0], e->m_Vertex[1]};
                delete e;  // leaves the edge vectors of both ends
                for (CQVertex* v : ends)
                    if (v && v->m_EdgeArray.empty() && handled.Insert(v)) deleted.push_back(v);
            }
        }
        face->m_Edge[i] = nullptr;
        face->m_Vertex[i] = nullptr;
    }
    // A deleted vertex also leaves the vertex vector, which would otherwise hold it dangling.
    if (!deleted.empty()) {
        auto& vv = s->m_VertexArray;
        vv.erase(
            std::remove_if(vv.begin(), vv.end(), [&](CQVertex* v) { return handled.Contains(v); }),
            vv.end());
        for (CQVertex* v : deleted) delete v;
    }
    if (s->m_FaceTable) g_hash_table_remove(s->m_FaceTable, face);
    delete face;
    return s;
}

CQUSurface* CQUSurface::InsertOneNodeAndAddThreeTriangle(CQFACE* triangle, CQVertex* p,
                                                         GSList*& newFaces, CQUSurface* surface) {
    CQUSurface* s = surface ? surface : this;
    if (!triangle || !triangle->m_bTriangle || !p) return s;
    CQVertex* P0 = triangle->m_Vertex[0];
    CQVertex* P1 = triangle->m_Vertex[1];
    CQVertex* P2 = triangle->m_Vertex[2];
    if (p == P0 || p == P1 || p == P2) return s;
    // Each edge must keep another face: RemoveFace would delete an edge left bare, and the
    // new triangles need a neighbour to take their orientation from.
    for (int i = 0; i < 3; ++i)
        if (!triangle->m_Edge[i] || triangle->m_Edge[i]->m_FaceArray.size() < 2) return s;
    // 1. Edges found or made, the first named vertex being the first end.
    CQEDGE* e01 = CQEDGE::AddEdge(P0, P1);
    CQEDGE* e0p = CQEDGE::AddEdge(P0, p);
    CQEDGE* e1p = CQEDGE::AddEdge(P1, p);
    CQEDGE* e02 = CQEDGE::AddEdge(P0, P2);
    CQEDGE* e2p = CQEDGE::AddEdge(P2, p);
    CQEDGE* e12 = CQEDGE::AddEdge(P1, P2);
    // 2.-3. The old triangle goes; three new ones stand around p.
    RemoveFace(triangle, s);
    for (CQFACE* f :
         {AddFace_T(e01, e0p, e1p, s), AddFace_T(e02, e0p, e2p, s), AddFace_T(e12, e1p, e2p, s)})
        if (f) newFaces = g_slist_prepend(newFaces, f);
    return s;
}

CQUSurface* CQUSurface::SplitQuadToTwoTriangles(CQFACE* quad, int mode, CQUSurface* surface) {
    CQUSurface* s = surface ? surface : this;
    if (!quad || quad->m_bTriangle || mode < -1 || mode > 1) return s;
    CQVertex* const* P = quad->m_Vertex;
    if (mode == -1)
        mode = P[1]->m_Position.distanceSquared(P[3]->m_Position) >
                       P[0]->m_Position.distanceSquared(P[2]->m_Position)
                   ? 1
                   : 0;
    quad->SortEdgeWithVertexData();
    CQEDGE* const* E = quad->m_Edge;
    auto* t = new CQFACE;
    CQVertex* oldVertices[3];
    CQEDGE* oldEdges[3];
    CQEDGE* diagonal = nullptr;
    if (mode == 0) {
        CQVertex* tv[3] = {P[2], P[3], P[0]};
        std::copy(tv, tv + 3, t->m_Vertex);
        diagonal = P[0]->FindConnectEdge(P[2]);
        t->m_Edge[0] = E[2], t->m_Edge[1] = E[3];
        CQVertex* ov[3] = {P[0], P[1], P[2]};
        std::copy(ov, ov + 3, oldVertices);
        oldEdges[0] = E[0], oldEdges[1] = E[1];
    } else {
        CQVertex* tv[3] = {P[1], P[2], P[3]};
        std::copy(tv, tv + 3, t->m_Vertex);
        diagonal = P[1]->FindConnectEdge(P[3]);
        t->m_Edge[0] = E[1], t->m_Edge[1] = E[2];
        CQVertex* ov[3] = {P[0], P[1], P[3]};
        std::copy(ov, ov + 3, oldVertices);
        oldEdges[0] = E[0], oldEdges[2] = E[3];
    }
    if (!diagonal) {
        diagonal = new CQEDGE;
        diagonal->m_Vertex[0] = t->m_Vertex[2];
        diagonal->m_Vertex[1] = t->m_Vertex[0];
        diagonal->m_Vertex[0]->m_EdgeArray.push_back(diagonal);
        diagonal->m_Vertex[1]->m_EdgeArray.push_back(diagonal);
    }
    // An existing diagonal takes both faces as a new one does, so that it knows them.
    diagonal->m_FaceArray.push_back(t);
    diagonal->m_FaceArray.push_back(quad);
    t->m_Edge[2] = diagonal;
    if (mode == 0)
        oldEdges[2] = diagonal;
    else
        oldEdges[1] = diagonal;
    for (int k = 0; k < 2; ++k)
        if (t->m_Edge[k]) ReplaceFace(t->m_Edge[k], quad, t);
    quad->m_bTriangle = true;
    std::copy(oldVertices, oldVertices + 3, quad->m_Vertex);
    std::copy(oldEdges, oldEdges + 3, quad->m_Edge);
    quad->m_Vertex[3] = nullptr;
    quad->m_Edge[3] = nullptr;
    g_hash_table_insert(FaceTable(s), t, t);
    return s;
}

CQEDGE* CQEDGE::SwapEdge(void* surface, CQEDGE* edge) {
    auto* s = static_cast<CQUSurface*>(surface);
    CQEDGE* e = edge ? edge : this;
    // 1. Only an edge between exactly two triangles flips.
    if (!s || e->m_FaceArray.size() != 2) return nullptr;
    CQFACE* f0 = e->m_FaceArray[0];
    CQFACE* f1 = e->m_FaceArray[1];
    if (!f0->m_bTriangle || !f1->m_bTriangle) return nullptr;
    // 2. The two opposite vertices; a flip onto an edge that is already there would stack a
    // third and fourth face on it.
    CQVertex* a = f0->Find_Edge_Opposite_Vertex(e);
    CQVertex* b = f1->Find_Edge_Opposite_Vertex(e);
    if (!a || !b) return nullptr;
    if (a == b) {
        AfxMessageBox(L"the same opp vertex");
        return nullptr;
    }
    if (a->FindConnectEdge(b)) return nullptr;
    CQVertex* E0 = e->m_Vertex[0];
    CQVertex* E1 = e->m_Vertex[1];
    // 3.-4. The new faces, then the old ones go (and with them the old edge).
    CQEDGE* ab = AddEdge(a, b);
    CQFACE* F1 = s->AddFace_T(ab, AddEdge(a, E0), AddEdge(b, E0), s);
    CQFACE* F2 = s->AddFace_T(ab, AddEdge(a, E1), AddEdge(b, E1), s);
    f0->CalCulate_Face_Normal();
    const Vec3f oldNormal = f0->m_Normal;
    s->RemoveFace(f0, s);
    s->RemoveFace(f1, s);
    // 5. Orientation from a neighbour that stays: F1's, else F2's, else (the two faces stand
    // alone) the old faces' normal. The old faces themselves overlap the new ones and cannot
    // serve, so a face without another neighbour would otherwise keep a wrong turn.
    auto otherNeighbour = [](CQFACE* f, CQFACE* besides) {
        GSList* neighbours = f->FindFaceNeighborFace();
        CQFACE* found = nullptr;
        for (GSList* l = neighbours; l && !found; l = l->next)
            if (l->data != besides) found = static_cast<CQFACE*>(l->data);
        g_slist_free(neighbours);
        return found;
    };
    if (CQFACE* n1 = otherNeighbour(F1, F2)) {
        F1->Adjust_Ori_InputFaceData(F1, n1);
    } else if (CQFACE* n2 = otherNeighbour(F2, F1)) {
        F2->Adjust_Ori_InputFaceData(F2, n2);
        F1->Adjust_Ori_InputFaceData(F1, F2);
    } else {
        F1->CalCulate_Face_Normal();
        if (F1->m_Normal.dot(oldNormal) < 0.0) F1->Reversed_Element();
    }
    F1->CalCulate_Face_Normal();
    F2->Adjust_Ori_InputFaceData(F2, F1);
    F2->CalCulate_Face_Normal();
    // 6. The face vector follows the table.
    s->HastableUpdataVector(s);
    return ab;
}
