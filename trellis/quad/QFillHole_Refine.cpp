#include <vector>

#include "lumivex/GtsBasicTools.h"
#include "mfc/AfxHost.h"
#include "quad/internal/HoleFill.h"
#include "quad/internal/HoleGeometry.h"
#include "quad/internal/QuadSets.h"
#include "trellis/QFillHole.h"

using namespace trellis_internal;

namespace {

// Bounds on the refinement's passes. Insertion converges as split triangles shrink towards
// the border sizes, and swaps settle in the plane; on curved patches swaps could revisit
// earlier states, so both loops stop after these many passes.
constexpr int kMaxInsertionPasses = 64;
constexpr int kMaxSwapPasses = 64;

double* SizeOf(const CQVertex* v) { return reinterpret_cast<double*>(v->m_AttachData); }

// Gives the vertex its local size and records it among the sized vertices.
void GiveSize(CQVertex* v, double size, GSList*& sized) {
    v->m_AttachData = reinterpret_cast<intptr_t>(new double(size));
    sized = g_slist_prepend(sized, v);
}

// Takes the vertex's local size back (the vertex leaves the sized list).
void TakeSize(CQVertex* v, GSList*& sized) {
    delete SizeOf(v);
    v->m_AttachData = 0;
    sized = g_slist_remove(sized, v);
}

void MarkFaceAndEdges(CQFACE* f) {
    f->m_Flag = true;
    for (int i = 0; i < f->GetFaceNodeNum(); ++i)
        if (f->m_Edge[i]) f->m_Edge[i]->m_Flag = true;
}

// Every marked face of the surface, as a new list.
GSList* MarkedFaces(CQUSurface* s) {
    GSList* list = nullptr;
    GHashTableIter it;
    gpointer key;
    g_hash_table_iter_init(&it, FaceTableOf(s));
    while (g_hash_table_iter_next(&it, &key, nullptr))
        if (static_cast<CQFACE*>(key)->m_Flag) list = g_slist_prepend(list, key);
    return list;
}

// True when the edge has exactly two faces, both in the patch set.
bool IsInnerPatchEdge(const CQEDGE* e, const PointerSet& patch) {
    return e->m_FaceArray.size() == 2 && patch.Contains(e->m_FaceArray[0]) &&
           patch.Contains(e->m_FaceArray[1]);
}

}  // namespace

Vec3f CQFillHole::CalgtsTriangle_CircumCenter(CQFACE* face) {
    return CircumCentre(face->m_Vertex[0]->m_Position, face->m_Vertex[1]->m_Position,
                        face->m_Vertex[2]->m_Position);
}

bool CQFillHole::PointIsInSideCircle(Vec3f& z, Vec3f& p, Vec3f& q) {
    return z.distanceSquared(p) > z.distanceSquared(q);
}

void CQFillHole::RefinePostStep1(CQUSurface* surface, GSList* patch, GSList*& sized) {
    // 1.-2. Only the patch is marked.
    g_hash_table_foreach(FaceTableOf(surface), CQUSurface::SetAllFlagsToFalse, nullptr);
    PointerSet faces;
    for (GSList* l = patch; l; l = l->next) {
        auto* f = static_cast<CQFACE*>(l->data);
        faces.Insert(f);
        MarkFaceAndEdges(f);
    }
    // 3. A corner's size is the mean length of its edges that reach outside the patch.
    for (GSList* l = patch; l; l = l->next) {
        auto* f = static_cast<CQFACE*>(l->data);
        for (int i = 0; i < f->GetFaceNodeNum(); ++i) {
            CQVertex* v = f->m_Vertex[i];
            if (v->m_AttachData) continue;
            double sum = 0.0;
            int count = 0;
            for (CQEDGE* e : v->m_EdgeArray)
                if (!IsInnerPatchEdge(e, faces)) sum += e->EdgeLength(), ++count;
            GiveSize(v, count > 0 ? sum / count : 0.0, sized);
        }
    }
}

CQUSurface* CQFillHole::AfterAddTriangleReleaxEdge(CQUSurface* surface, CQEDGE* edge, bool& swapped,
                                                   CQEDGE*& newEdge) {
    swapped = false;
    newEdge = nullptr;
    if (!edge || edge->m_FaceArray.size() != 2) return surface;
    CQFACE* f0 = edge->m_FaceArray[0];
    CQFACE* f1 = edge->m_FaceArray[1];
    if (!f0->m_Flag || !f1->m_Flag) return surface;
    Vec3f c0 = CalgtsTriangle_CircumCenter(f0);
    Vec3f c1 = CalgtsTriangle_CircumCenter(f1);
    CQVertex* o1 = f1->Find_Edge_Opposite_Vertex(edge);
    CQVertex* o0 = f0->Find_Edge_Opposite_Vertex(edge);
    if (!o0 || !o1) return surface;
    if (o0 == o1) AfxMessageBox(L"befor swap the same opp vertex");
    Vec3f v = edge->m_Vertex[0]->m_Position;
    if (PointIsInSideCircle(c0, v, o1->m_Position) && PointIsInSideCircle(c1, v, o0->m_Position)) {
        // A swap the editing refuses changes nothing and is no swap: reporting it would
        // make the swap passes run for ever.
        newEdge = edge->SwapEdge(surface);
        swapped = newEdge != nullptr;
    }
    return surface;
}

bool CQFillHole::RefinePostStep4(CQUSurface* surface, GHashTable* edges) {
    bool any = false;
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, edges);
    while (g_hash_table_iter_next(&it, &key, &value)) {
        // The value is the edge now standing for the key, which a swap may have deleted.
        auto* e = static_cast<CQEDGE*>(value);
        if (e->m_FaceArray.size() != 2) continue;
        bool swapped = false;
        CQEDGE* replacement = nullptr;
        AfterAddTriangleReleaxEdge(surface, e, swapped, replacement);
        if (swapped) {
            for (CQFACE* f : replacement->m_FaceArray) f->m_Flag = true;
            replacement->m_Flag = true;
            g_hash_table_iter_replace(&it, replacement);
            any = true;
        } else {
            e->m_Flag = true;
        }
    }
    return any;
}

bool CQFillHole::Step2PatchingMesh(CQUSurface* surface, GSList*& patch, GSList*& sized) {
    GtsBasicTools tools;
    bool changed = false;
    for (GSList* entry = patch; entry; entry = entry->next) {
        auto* f = static_cast<CQFACE*>(entry->data);
        if (!f) continue;
        CQVertex* p[3] = {f->m_Vertex[0], f->m_Vertex[1], f->m_Vertex[2]};
        // 1.-2. Sizes of the corners, their mean and the centroid.
        for (CQVertex* v : p)
            if (!v->m_AttachData) GiveSize(v, v->CalculateVertexSurroundAverageLength(), sized);
        const double sizeG = (*SizeOf(p[0]) + *SizeOf(p[1]) + *SizeOf(p[2])) / 3.0;
        const Vec3f g = (p[0]->m_Position + p[1]->m_Position + p[2]->m_Position) / 3.0;
        // 3. A centroid too far from a corner for both sizes is inserted. Sizes of zero come
        // only from coincident border vertices and ask for nothing: splitting to them would
        // never end.
        if (!(sizeG > 0.0)) continue;
        bool tooFar = false;
        for (CQVertex* v : p) {
            const double d = g.distance(v->m_Position);
            tooFar = tooFar || (d > sizeG && d > *SizeOf(v));
        }
        if (!tooFar) continue;
        CQEDGE* oldEdges[3] = {f->m_Edge[0], f->m_Edge[1], f->m_Edge[2]};
        auto* centre = new CQVertex(g);
        GiveSize(centre, sizeG, sized);
        GSList* made = nullptr;
        surface->InsertOneNodeAndAddThreeTriangle(f, centre, made, surface);
        if (!made) {
            // The editing refused the split (a quadrangle, or a side without a second
            // face): the centre never joined the surface.
            TakeSize(centre, sized);
            delete centre;
            continue;
        }
        for (GSList* l = made; l; l = l->next) MarkFaceAndEdges(static_cast<CQFACE*>(l->data));
        g_slist_free(made);
        changed = true;
        // 4. The old sides are relaxed; faces a swap removed leave the rest of the list.
        for (CQEDGE* e : oldEdges) {
            if (!e || e->m_FaceArray.size() != 2) continue;
            CQFACE* before[2] = {e->m_FaceArray[0], e->m_FaceArray[1]};
            const bool mark = e->m_Flag;
            bool swapped = false;
            CQEDGE* replacement = nullptr;
            AfterAddTriangleReleaxEdge(surface, e, swapped, replacement);
            if (!swapped) continue;
            for (CQFACE* gone : before) tools.SetListDataToNULL_WithInputData(entry, gone);
            for (CQFACE* h : replacement->m_FaceArray) h->m_Flag = true;
            replacement->m_Flag = mark;
        }
    }
    // 5. The next pass works on every marked face.
    g_slist_free(patch);
    patch = MarkedFaces(surface);
    return changed;
}

CQUSurface* CQFillHole::AutoFillHolePostProcess(CQUSurface* surface, GSList* patch, double) {
    if (!surface) return surface;
    GSList* sized = nullptr;
    GSList* work = g_slist_copy(patch);
    RefinePostStep1(surface, work, sized);
    bool changed = Step2PatchingMesh(surface, work, sized);
    for (int pass = 1; changed && pass < kMaxInsertionPasses; ++pass) {
        PointerSet edges;
        for (GSList* l = work; l; l = l->next) {
            auto* f = static_cast<CQFACE*>(l->data);
            for (int i = 0; i < f->GetFaceNodeNum(); ++i)
                if (CQEDGE* e = f->m_Edge[i]) e->m_Flag = true, edges.Insert(e);
        }
        for (int swaps = 0; swaps < kMaxSwapPasses && RefinePostStep4(surface, edges.Table());
             ++swaps) {
        }
        g_slist_free(work);
        work = MarkedFaces(surface);
        changed = Step2PatchingMesh(surface, work, sized);
    }
    g_slist_free(work);
    // Every size given out is taken back, whichever faces its vertex ended on.
    for (GSList* l = sized; l; l = l->next) {
        auto* v = static_cast<CQVertex*>(l->data);
        delete SizeOf(v);
        v->m_AttachData = 0;
    }
    g_slist_free(sized);
    return surface;
}
