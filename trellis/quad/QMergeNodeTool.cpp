#include "trellis/QMergeNodeTool.h"

#include <algorithm>
#include <vector>

#include "mfc/AfxHost.h"
#include "quad/internal/PictureCodes.h"
#include "quad/internal/QuadSets.h"
#include "trellis/QUSurface.h"

using trellis_internal::PointerSet;

namespace {

int CountSelected(const CQUSurface* s) {
    int n = 0;
    for (const CQVertex* v : s->m_VertexArray) n += v->m_Flag;
    return n;
}

// The selected vertices of the vertex vector and a new vertex at their centroid; null (and
// nothing made) when none is selected.
CQVertex* MergeTarget(const CQUSurface* s, PointerSet& selected) {
    Vec3f sum;
    int count = 0;
    for (CQVertex* v : s->m_VertexArray)
        if (v->m_Flag && selected.Insert(v)) sum = sum + v->m_Position, ++count;
    if (count == 0) return nullptr;
    return new CQVertex(sum * (1.0 / count));
}

// The distinct faces around a vertex.
std::vector<CQFACE*> FacesAround(CQVertex* v) {
    std::vector<CQFACE*> faces;
    GSList* list = v->FindVertexNeighborFace();
    for (GSList* l = list; l; l = l->next) faces.push_back(static_cast<CQFACE*>(l->data));
    g_slist_free(list);
    return faces;
}

// Whether the face survives a merge that put the new vertex in `merged` of its corner slots
// (mask bit k: slot k), and if so its corners with the repeated new vertex left out.
bool KeepAfterMerge(CQFACE* f, unsigned merged) {
    const int k = __builtin_popcount(merged);
    if (k < 2) return true;
    if (f->m_bTriangle || k > 2 || merged == 0x5 || merged == 0xA) return false;
    // Two adjacent corners of a quadrangle: a triangle in slot order without the second.
    CQVertex* corners[3];
    int n = 0;
    bool seen = false;
    for (int i = 0; i < 4; ++i) {
        const bool isNew = merged & (1u << i);
        if (isNew && seen) continue;
        seen = seen || isNew;
        corners[n++] = f->m_Vertex[i];
    }
    std::copy(corners, corners + 3, f->m_Vertex);
    f->m_Vertex[3] = nullptr;
    f->m_bTriangle = true;
    return true;
}

// Removes every later face around v equal to an earlier one.
void RemoveDuplicateFacesAround(CQVertex* v, CQUSurface* s) {
    std::vector<CQFACE*> around = FacesAround(v);
    for (CQFACE* f : around) f->m_Flag = false;
    for (size_t i = 0; i < around.size(); ++i) {
        if (around[i]->m_Flag) continue;
        for (size_t j = i + 1; j < around.size(); ++j)
            if (!around[j]->m_Flag && CQFACE::IS_Equal(around[j], around[i]))
                around[j]->m_Flag = true;
    }
    for (CQFACE* f : around)
        if (f->m_Flag) s->RemoveFace(f);
}

// Takes the edge out of the edge vectors of both its ends and deletes it.
void UnhookAndDelete(CQEDGE* e) {
    for (CQVertex* v : e->m_Vertex)
        if (v)
            v->m_EdgeArray.erase(std::remove(v->m_EdgeArray.begin(), v->m_EdgeArray.end(), e),
                                 v->m_EdgeArray.end());
    e->m_Vertex[0] = e->m_Vertex[1] = nullptr;
    delete e;
}

}  // namespace

int CQMergeNodeTool::ReadSelect_Visible(CQUSurface* surface, HBITMAP& picture, int x0, int y0,
                                        int x1, int y1, bool clear) {
    if (!surface) return 0;
    for (uint32_t code : trellis_internal::SelectionCodesInRectangle(picture, x0, y0, x1, y1))
        if (code - 1 < surface->m_VertexArray.size())
            surface->m_VertexArray[code - 1]->m_Flag = !clear;
    return CountSelected(surface);
}

bool CQMergeNodeTool::SearchMergeMarkNodeList(std::list<CQVertex*>& list, CQUSurface* surface) {
    if (!surface) return false;
    // The flags are saved; from here on a flag means visited.
    std::vector<bool> saved;
    std::vector<CQVertex*> selected;
    PointerSet inSelection;
    for (CQVertex* v : surface->m_VertexArray) {
        saved.push_back(v->m_Flag);
        if (v->m_Flag && inSelection.Insert(v)) selected.push_back(v);
        v->m_Flag = false;
    }
    bool connected = true;
    size_t found = 0;
    auto neighboursOf = [](CQVertex* v) {
        std::vector<CQVertex*> out;
        GSList* list = v->FindConnectVertex();
        for (GSList* l = list; l; l = l->next) out.push_back(static_cast<CQVertex*>(l->data));
        g_slist_free(list);
        return out;
    };
    for (CQVertex* start : selected) {
        if (start->m_Flag || found == selected.size()) continue;
        list.push_back(start);
        ++found;
        start->m_Flag = true;
        std::vector<CQVertex*> ring;
        for (CQVertex* n : neighboursOf(start))
            if (!n->m_Flag) n->m_Flag = true, ring.push_back(n);
        while (!ring.empty() && found < selected.size()) {
            bool holdsSelected = false;
            for (CQVertex* v : ring)
                if (inSelection.Contains(v) && found < selected.size()) {
                    list.push_back(v);
                    ++found;
                    holdsSelected = true;
                }
            if (!holdsSelected) connected = false;
            if (found == selected.size()) break;
            std::vector<CQVertex*> next;
            for (CQVertex* v : ring)
                for (CQVertex* n : neighboursOf(v))
                    if (!n->m_Flag) n->m_Flag = true, next.push_back(n);
            ring.swap(next);
        }
    }
    if (selected.size() < 2) connected = false;
    for (size_t k = 0; k < surface->m_VertexArray.size(); ++k)
        surface->m_VertexArray[k]->m_Flag = saved[k];
    return connected;
}

bool CQMergeNodeTool::MergeSelectNode(CQUSurface* surface) {
    if (!surface) return false;
    PointerSet selected;
    CQVertex* target = MergeTarget(surface, selected);
    if (!target) return false;
    // 1.-2. Without relations, every selected corner becomes the new vertex.
    surface->RemoveAllRelation();
    std::vector<CQFACE*> kept;
    for (CQFACE* f : surface->m_FaceArray) {
        unsigned merged = 0;
        for (int i = 0; i < f->GetFaceNodeNum(); ++i)
            if (selected.Contains(f->m_Vertex[i])) f->m_Vertex[i] = target, merged |= 1u << i;
        if (KeepAfterMerge(f, merged))
            kept.push_back(f);
        else
            delete f;
    }
    surface->m_FaceArray = kept;
    // 3. The selected vertices leave; the new one is appended.
    std::vector<CQVertex*> vertices;
    for (CQVertex* v : surface->m_VertexArray) {
        if (selected.Contains(v))
            delete v;
        else
            vertices.push_back(v);
    }
    vertices.push_back(target);
    surface->m_VertexArray = vertices;
    // 4.-5. Relations again, then one of each pair of faces made equal by the merge goes.
    surface->BuildRelationship(false);
    surface->UpdataHastable();
    RemoveDuplicateFacesAround(target, surface);
    surface->HastableUpdataVector();
    return true;
}

bool CQMergeNodeTool::TMergeMarkNode(CQUSurface* surface) {
    if (!surface) return false;
    PointerSet selected;
    CQVertex* target = MergeTarget(surface, selected);
    if (!target) return false;
    if (!surface->m_FaceTable) surface->UpdataHastable();
    for (CQVertex* v : surface->m_VertexArray) v->m_AttachData = 0;
    // 2. Faces with one selected corner are re-pointed; the others with any are removed.
    GHashTable* repointed = g_hash_table_new(nullptr, nullptr);
    const std::vector<CQFACE*> faces = surface->m_FaceArray;
    for (CQFACE* f : faces) {
        int k = 0;
        for (int i = 0; i < f->GetFaceNodeNum(); ++i) k += selected.Contains(f->m_Vertex[i]);
        if (k == 1)
            g_hash_table_insert(repointed, f, f);
        else if (k >= 2)
            surface->RemoveFace(f);
    }
    // 3. The re-pointed faces leave their edges. An edge that keeps other faces stays
    // registered at its ends, so that the relations rebuilt below take it up again instead of
    // doubling it.
    PointerSet recorded;
    std::vector<CQVertex*> replaced;
    GHashTableIter it;
    gpointer key;
    g_hash_table_iter_init(&it, repointed);
    while (g_hash_table_iter_next(&it, &key, nullptr)) {
        auto* f = static_cast<CQFACE*>(key);
        for (int i = 0; i < f->GetFaceNodeNum(); ++i) {
            if (CQEDGE* e = f->m_Edge[i]) {
                e->m_FaceArray.erase(std::remove(e->m_FaceArray.begin(), e->m_FaceArray.end(), f),
                                     e->m_FaceArray.end());
                if (e->m_FaceArray.empty()) UnhookAndDelete(e);
                f->m_Edge[i] = nullptr;
            }
            if (selected.Contains(f->m_Vertex[i])) {
                if (recorded.Insert(f->m_Vertex[i])) replaced.push_back(f->m_Vertex[i]);
                f->m_Vertex[i] = target;
            }
        }
    }
    // 4. The replaced vertices go; the faces get their edges again.
    for (CQVertex* v : replaced) delete v;
    const bool used = g_hash_table_size(repointed) > 0;
    surface->UdataRelation_with_InputFacetable(repointed);
    if (!used) delete target;
    surface->HastableUpdataVector();
    // The vertex vector would still hold the deleted vertices: it is rebuilt from the faces.
    surface->Number_Vertex();
    return true;
}

bool CQMergeNodeTool::ReplaceNode(CQVertex* kept, CQVertex* removed, CQUSurface* surface) {
    if (!kept || !removed || kept == removed || !surface) return false;
    CQVertex* K = kept;
    CQVertex* R = removed;
    // 1. The faces that would collapse.
    std::vector<CQFACE*> collapse;
    PointerSet inCollapse;
    auto addFacesOf = [&](CQEDGE* e) {
        if (e)
            for (CQFACE* f : e->m_FaceArray)
                if (inCollapse.Insert(f)) collapse.push_back(f);
    };
    if (CQEDGE* E = CQEDGE::FindConnectEdge(K, R)) {
        addFacesOf(E);
        addFacesOf(E->CheckEdgeOppositeNodeEdgeFaceNodeHaveMark());
    } else {
        for (CQFACE* f : FacesAround(R)) {
            CQEDGE* g = f->Find_Vertex_Opposite_Edge(R);
            if (g && CheckEdgeFaceNodeIsTheSame(g, K, R)) {
                addFacesOf(g);
                break;
            }
        }
    }
    auto allCollapse = [&](CQVertex* v) {
        for (CQFACE* f : FacesAround(v))
            if (!inCollapse.Contains(f)) return false;
        return true;
    };
    const bool removedGoes = allCollapse(R);
    // The kept vertex would be deleted with its last face while the other still has faces to
    // re-point to it: refused.
    if (!removedGoes && allCollapse(K)) return false;
    for (CQFACE* f : collapse) surface->RemoveFace(f);
    if (removedGoes) return true;  // RemoveFace deleted R with its last edge
    // 2. Every slot of the faces around R that holds R, or an edge ending at R, is re-pointed.
    bool problem = false;
    PointerSet handled;
    for (CQFACE* f : FacesAround(R)) {
        for (int i = 0; i < f->GetFaceNodeNum(); ++i) {
            if (f->m_Vertex[i] == R) f->m_Vertex[i] = K;
            CQEDGE* g = f->m_Edge[i];
            if (!g || handled.Contains(g) || (g->m_Vertex[0] != R && g->m_Vertex[1] != R)) continue;
            handled.Insert(g);
            const int end = g->m_Vertex[0] == R ? 0 : 1;
            CQVertex* other = g->m_Vertex[1 - end];
            CQEDGE* X = CQEDGE::FindConnectEdge(K, other);
            if (!X) {
                g->m_Vertex[end] = K;
                K->m_EdgeArray.push_back(g);
                continue;
            }
            // g folds into X: its faces move over, and g leaves both its ends.
            if (g->m_FaceArray.size() != 1) {
                AfxMessageBox(L"some problem");
                problem = true;
            }
            for (CQFACE* h : g->m_FaceArray) {
                if (std::find(X->m_FaceArray.begin(), X->m_FaceArray.end(), h) ==
                    X->m_FaceArray.end())
                    X->m_FaceArray.push_back(h);
                for (int j = 0; j < h->GetFaceNodeNum(); ++j)
                    if (h->m_Edge[j] == g) h->m_Edge[j] = X;
            }
            UnhookAndDelete(g);
        }
    }
    // 3. R goes; faces around K left with a repeated corner or edge are removed.
    auto& vv = surface->m_VertexArray;
    vv.erase(std::remove(vv.begin(), vv.end(), R), vv.end());
    delete R;
    for (CQFACE* f : FacesAround(K))
        if (f->Is_Duplicate_And_Adjust_T()) surface->RemoveFace(f);
    return !problem;
}

void CQMergeNodeTool::ReplaceNode_GTSMethod(CQVertex*, CQVertex*, CQUSurface*) {}

bool CQMergeNodeTool::CheckEdgeFaceNodeIsTheSame(CQEDGE* edge, CQVertex* vertex, CQVertex*) {
    if (!edge || !vertex) return false;
    for (CQFACE* f : edge->m_FaceArray)
        for (int i = 0; i < f->GetFaceNodeNum(); ++i)
            if (f->m_Vertex[i] == vertex) return true;
    return false;
}
