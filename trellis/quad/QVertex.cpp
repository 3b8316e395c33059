/*
 * Answers neighbourhood questions about a vertex by walking its edge list and the face lists of
 * those edges, so the results are only as complete as the relations built before. A null vertex
 * argument stands for this object. The returned lists belong to the caller, who frees them with
 * g_slist_free; the vertices and faces in them are not copies.
 */
#include "trellis/QVertex.h"

#include "quad/internal/QuadSets.h"
#include "trellis/QEDGE.h"
#include "trellis/QFACE.h"

using trellis_internal::PointerSet;

CQEDGE* CQVertex::FindConnectEdge(CQVertex* other, CQVertex* vertex) {
    CQVertex* v = vertex ? vertex : this;
    for (CQEDGE* e : v->m_EdgeArray)
        if (e->m_Vertex[0] == other || e->m_Vertex[1] == other) return e;
    return nullptr;
}

GSList* CQVertex::FindConnectVertex(CQVertex* vertex) {
    CQVertex* v = vertex ? vertex : this;
    GSList* list = nullptr;
    for (CQEDGE* e : v->m_EdgeArray)
        list = g_slist_prepend(list, e->m_Vertex[0] == v ? e->m_Vertex[1] : e->m_Vertex[0]);
    return list;
}

GSList* CQVertex::FindVertexNeighborFace(CQVertex* vertex) {
    CQVertex* v = vertex ? vertex : this;
    PointerSet seen;
    GSList* list = nullptr;
    for (CQEDGE* e : v->m_EdgeArray)
        for (CQFACE* f : e->m_FaceArray)
            if (seen.Insert(f)) list = g_slist_prepend(list, f);
    return list;
}

// Recomputes and stores the normal of each neighbouring face before adding it, so the result
// follows moved vertices. The sum is divided by the face count and not normalised: (0, 0, 1) and
// (1, 0, 0) give (0.5, 0, 0.5).
Vec3f CQVertex::CalPtNormal(CQVertex* vertex) {
    GSList* faces = FindVertexNeighborFace(vertex);
    Vec3f sum;
    int count = 0;
    for (GSList* l = faces; l; l = l->next, ++count) {
        auto* f = static_cast<CQFACE*>(l->data);
        f->CalCulate_Face_Normal();
        sum += f->m_Normal;
    }
    g_slist_free(faces);
    // A vertex without faces has no normal: the zero vector, not 0/0.
    return count > 0 ? sum / count : Vec3f();
}

double CQVertex::CalculateVertexSurroundAverageLength(CQVertex* vertex) {
    CQVertex* v = vertex ? vertex : this;
    if (v->m_EdgeArray.empty()) return 0.0;
    double sum = 0.0;
    for (CQEDGE* e : v->m_EdgeArray) sum += e->EdgeLength();
    return sum / static_cast<double>(v->m_EdgeArray.size());
}

namespace {

// Calls fn on every vertex in the used slots of the face given as a table key.
template <class Fn>
void ForFaceVertices(gpointer key, Fn fn) {
    auto* f = static_cast<CQFACE*>(key);
    for (int i = 0; i < f->GetFaceNodeNum(); ++i)
        if (f->m_Vertex[i]) fn(f->m_Vertex[i]);
}

}  // namespace

// The three resets have the signature of GHFunc, so g_hash_table_foreach can run them over a face
// table. A shared vertex is reset once per face, with the same result.
void CQVertex::ResetFlags(gpointer key, gpointer, gpointer) {
    ForFaceVertices(key, [](CQVertex* v) { v->m_Flag = false; });
}

void CQVertex::ResetAttachdata(gpointer key, gpointer, gpointer) {
    ForFaceVertices(key, [](CQVertex* v) { v->m_AttachData = 0; });
}

void CQVertex::ResetFlags_Attachdata(gpointer key, gpointer, gpointer) {
    ForFaceVertices(key, [](CQVertex* v) {
        v->m_Flag = false;
        v->m_AttachData = 0;
    });
}
