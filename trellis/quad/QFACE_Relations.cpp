/*
 * Answers how faces, edges and vertices are connected, and rewires them when a face is reversed or
 * two triangles become a quad. The rule behind it is that edge slot i joins vertex slots i and i +
 * 1, so a change of vertex order is followed by a new sort of the edges. Links run both ways,
 * since edges also list their faces, and a merge has to mend that side too. Many methods take an
 * optional face and work on the object itself when it is null.
 */
#include <algorithm>
#include <utility>
#include <vector>

#include "quad/internal/QuadSets.h"
#include "trellis/QEDGE.h"
#include "trellis/QFACE.h"
#include "trellis/QVertex.h"

using trellis_internal::PointerSet;

namespace {

// The position of vertex slot i (mod n) of f.
const Vec3f& P(const CQFACE* f, int i) { return f->m_Vertex[i % f->GetFaceNodeNum()]->m_Position; }

bool IsEndOf(const CQEDGE* e, const CQVertex* v) {
    return e->m_Vertex[0] == v || e->m_Vertex[1] == v;
}

}  // namespace

CQEDGE* CQFACE::FindConnectEdge(CQFACE* a, CQFACE* b) {
    if (!a || !b) return nullptr;
    PointerSet edges;
    for (int i = 0; i < a->GetFaceNodeNum(); ++i)
        if (a->m_Edge[i]) edges.Insert(a->m_Edge[i]);
    CQEDGE* shared = nullptr;
    int hits = 0;
    for (int i = 0; i < b->GetFaceNodeNum(); ++i)
        if (b->m_Edge[i] && edges.Contains(b->m_Edge[i])) shared = b->m_Edge[i], ++hits;
    // Faces that share two or more edges get null, just like faces that share none, because no
    // single edge could be named.
    return hits == 1 ? shared : nullptr;
}

// Takes at most one new neighbour per edge, so an edge with three or more faces may not yield them
// all. Prepending leaves the list in reverse slot order. The caller frees the list, not the faces
// in it.
GSList* CQFACE::FindFaceNeighborFace(CQFACE* face) {
    CQFACE* f = face ? face : this;
    PointerSet taken;
    GSList* list = nullptr;
    for (int i = 0; i < f->GetFaceNodeNum(); ++i) {
        if (!f->m_Edge[i]) continue;
        for (CQFACE* g : f->m_Edge[i]->m_FaceArray) {
            if (g == f || taken.Contains(g)) continue;
            taken.Insert(g);
            list = g_slist_prepend(list, g);
            break;
        }
    }
    return list;
}

// In a triangle this is the one corner off the edge; a quad has two, and the one in the lower slot
// is returned.
CQVertex* CQFACE::Find_Edge_Opposite_Vertex(CQEDGE* edge, CQFACE* face) {
    CQFACE* f = face ? face : this;
    for (int i = 0; i < f->GetFaceNodeNum(); ++i)
        if (!IsEndOf(edge, f->m_Vertex[i])) return f->m_Vertex[i];
    return nullptr;
}

CQEDGE* CQFACE::Find_Vertex_Opposite_Edge(CQVertex* vertex, CQFACE* face) {
    CQFACE* f = face ? face : this;
    for (int i = 0; i < f->GetFaceNodeNum(); ++i)
        if (f->m_Edge[i] && !IsEndOf(f->m_Edge[i], vertex)) return f->m_Edge[i];
    return nullptr;
}

int CQFACE::IS_Equal(CQFACE* a, CQFACE* b) {
    if (a->m_bTriangle != b->m_bTriangle) return 0;
    for (int i = 0; i < 3; ++i)
        if (std::find(a->m_Vertex, a->m_Vertex + 3, b->m_Vertex[i]) == a->m_Vertex + 3) return 0;
    return 1;
}

bool CQFACE::Is_duplicate(CQFACE* face) {
    CQFACE* f = face ? face : this;
    PointerSet vertices, edges;
    for (int i = 0; i < f->GetFaceNodeNum(); ++i) {
        if (!vertices.Insert(f->m_Vertex[i])) return true;
        if (f->m_Edge[i] && !edges.Insert(f->m_Edge[i])) return true;
    }
    return false;
}

// Tells whether a vertex or edge occurs twice, and repairs only the edge slots of a collapsed
// face; vertex slots stay as they are. With three distinct vertices left it changes nothing but
// still returns true.
bool CQFACE::Is_Duplicate_And_Adjust_T(CQFACE* face) {
    CQFACE* f = face ? face : this;
    const int n = f->GetFaceNodeNum();
    PointerSet vertices, edges;
    bool repeated = false;
    std::vector<CQVertex*> distinct;
    for (int i = 0; i < n; ++i) {
        if (vertices.Insert(f->m_Vertex[i]))
            distinct.push_back(f->m_Vertex[i]);
        else
            repeated = true;
        if (f->m_Edge[i] && !edges.Insert(f->m_Edge[i])) repeated = true;
    }
    if (!repeated) return false;
    if (distinct.size() == 1) {
        std::fill(f->m_Edge, f->m_Edge + n, nullptr);
    } else if (distinct.size() == 2) {
        // Two vertices leave room for one edge, so its first slot is kept and the others are
        // emptied: edges (null, AB, AB) become (null, AB, null).
        CQEDGE* keep = distinct[0]->FindConnectEdge(distinct[1]);
        bool kept = false;
        for (int i = 0; i < n; ++i) {
            if (f->m_Edge[i] == keep && keep && !kept)
                kept = true;
            else
                f->m_Edge[i] = nullptr;
        }
    }
    return true;
}

// Vertex order must be final before this runs. It fills only the face's own slots and does not
// enter the face in any edge's m_FaceArray.
void CQFACE::SortEdgeWithVertexData(CQFACE* face) {
    CQFACE* f = face ? face : this;
    const int n = f->GetFaceNodeNum();
    for (int i = 0; i < n; ++i)
        f->m_Edge[i] = f->m_Vertex[i]->FindConnectEdge(f->m_Vertex[(i + 1) % n]);
    if (n == 3) f->m_Edge[3] = nullptr;
}

void CQFACE::Reversed_Element(CQFACE* face) {
    CQFACE* f = face ? face : this;
    if (f->m_bTriangle)
        std::swap(f->m_Vertex[0], f->m_Vertex[1]);
    else
        std::reverse(f->m_Vertex, f->m_Vertex + 4);
    // Reversal changes which vertices are neighbours in slot order: triangle (a, b, c) becomes (b,
    // a, c), so slot 1 now needs edge ac instead of bc. The normal is recomputed to match the new
    // winding.
    f->CalCulate_Face_Normal();
    f->SortEdgeWithVertexData();
}

// Returns whether the two faces share an edge, not whether the face was turned. The reference's
// edge slots must already match its vertices, since only the face's are sorted here. Attach words
// the edges held before are lost, as they end at 0.
bool CQFACE::Adjust_Ori_InputFaceData(CQFACE* face, CQFACE* reference) {
    CQFACE* ref = reference ? reference : this;
    if (!face || face == ref) return false;
    // 1.-2. The face's edges are marked; their flags are kept to be put back.
    face->SortEdgeWithVertexData();
    std::vector<std::pair<CQEDGE*, bool>> savedFace, savedRef;
    for (int i = 0; i < face->GetFaceNodeNum(); ++i)
        if (CQEDGE* e = face->m_Edge[i]) savedFace.emplace_back(e, e->m_Flag), e->m_Flag = true;
    // 3. The reference's edges are cleared and carry the reference's direction, reversed.
    Vec3f direction[4];
    for (int i = 0; i < ref->GetFaceNodeNum(); ++i) {
        CQEDGE* e = ref->m_Edge[i];
        if (!e) continue;
        savedRef.emplace_back(e, e->m_Flag);
        e->m_Flag = false;
        direction[i] = P(ref, i) - P(ref, i + 1);
        // The word points into the local array above, so it must be cleared before this method
        // returns.
        e->m_AttachData = reinterpret_cast<intptr_t>(&direction[i]);
    }
    // 4. A shared edge is a face edge with a cleared flag; running the same way as the
    // reference along it means the face is reversed.
    bool shared = false;
    for (int i = 0; i < face->GetFaceNodeNum(); ++i) {
        CQEDGE* e = face->m_Edge[i];
        if (!e || e->m_Flag) continue;
        shared = true;
        const Vec3f& along = *reinterpret_cast<const Vec3f*>(e->m_AttachData);
        // Neighbours wound alike run along their shared edge in opposite directions. If both go
        // from x = 0 to x = 1, both differences are -1, their product is 1, and the face is
        // turned.
        if (along.dot(P(face, i) - P(face, i + 1)) > 0.0) {
            if (face->m_bTriangle)
                std::swap(face->m_Vertex[0], face->m_Vertex[1]);
            else
                std::reverse(face->m_Vertex, face->m_Vertex + 4);
            face->CalCulate_Face_Normal();
            face->SortEdgeWithVertexData();
        }
        // Marks the edge as handled, because turning the face can move it to a later slot, where
        // this loop would meet it again.
        e->m_Flag = true;
    }
    // 5. Flags back (the face's last, so a shared edge gets its own first value) and the
    // attach words cleared.
    for (auto& [e, flag] : savedRef) e->m_Flag = flag, e->m_AttachData = 0;
    for (auto& [e, flag] : savedFace) e->m_Flag = flag, e->m_AttachData = 0;
    return shared;
}

namespace {

// The quadrangle (o2, x, o1, y) of triangles t1 and t2 across their one shared edge; false
// when they are not two triangles sharing exactly one edge.
bool MergedCorners(CQFACE* t1, CQFACE* t2, CQEDGE*& shared, CQVertex* quad[4]) {
    if (!t1 || !t2 || t1 == t2 || !t1->m_bTriangle || !t2->m_bTriangle) return false;
    shared = CQFACE::FindConnectEdge(t1, t2);
    if (!shared) return false;
    CQVertex* o1 = t1->Find_Edge_Opposite_Vertex(shared);
    CQVertex* o2 = t2->Find_Edge_Opposite_Vertex(shared);
    if (!o1 || !o2 || o1 == o2) return false;
    // The search ends because o2 was taken from t2's own slots. Starting from o2 keeps t2's
    // winding: for t2 = (x, y, o2), k is 2 and the quad becomes (o2, x, o1, y).
    int k = 0;
    while (t2->m_Vertex[k] != o2) ++k;
    quad[0] = o2;
    quad[1] = t2->m_Vertex[(k + 1) % 3];
    quad[2] = o1;
    quad[3] = t2->m_Vertex[(k + 2) % 3];
    return true;
}

}  // namespace

// Builds a trial quad that the caller owns and leaves both triangles untouched. Only its corners
// are set; edge slots and normal still have to be worked out.
CQFACE* CQFACE::Merge_Input_Two_Triangle_To_Quad(CQFACE* a, CQFACE* b) {
    CQEDGE* shared = nullptr;
    CQVertex* quad[4];
    if (!MergedCorners(a, b, shared, quad)) return nullptr;
    auto* f = new CQFACE;
    f->m_bTriangle = false;
    std::copy(quad, quad + 4, f->m_Vertex);
    return f;
}

// On success b, or this object when b is null, becomes the quad, while `a` and the shared edge are
// deleted, so pointers to them must be dropped. On null nothing has changed.
CQFACE* CQFACE::Merge_Input_Two_Triangle_To_Quad_Really(CQFACE* a, CQFACE* b) {
    CQFACE* t2 = b ? b : this;
    CQEDGE* shared = nullptr;
    CQVertex* quad[4];
    if (!MergedCorners(a, t2, shared, quad)) return nullptr;
    // The shared edge leaves its ends first, so that it cannot be found between x and y.
    delete shared;
    t2->m_bTriangle = false;
    std::copy(quad, quad + 4, t2->m_Vertex);
    t2->SortEdgeWithVertexData();
    // The outer edges that came from `a` still list it; they must name t2 before `a` is deleted,
    // or they would keep a dangling pointer.
    for (CQEDGE* e : t2->m_Edge)
        if (e) std::replace(e->m_FaceArray.begin(), e->m_FaceArray.end(), a, t2);
    t2->CalCulate_Face_Normal();
    delete a;
    return t2;
}
