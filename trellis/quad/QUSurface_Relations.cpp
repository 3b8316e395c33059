/*
 * Builds and removes the edge records that link vertices and faces, keeps the face vector and the
 * face table in step, and puts vertices and faces into a sorted order. BuildRelationship makes the
 * edges for a whole surface, and UdataRelation_with_InputFacetable adds them for a table of faces.
 * The vector and the table are two views of the same faces: UpdataHastable goes from vector to
 * table, HastableUpdataVector the other way. Where the vertices' m_AttachData is used as scratch,
 * it ends at 0.
 */
#include <algorithm>
#include <vector>

#include "lumivex/GtsBasicTools.h"
#include "quad/internal/QuadSets.h"
#include "trellis/QUSurface.h"
#include "trellis/SortTools.h"

using trellis_internal::PointerSet;

// The attach word marks vertices reached in this call. For triangles (a, b, c) and (b, a, d), the
// first makes ab, bc and ca; the second finds ab, whatever its direction, and makes ad and db,
// giving 5 edges with two faces on ab. With removeFirst false the vertices must come without
// edges, because the search is skipped for a vertex not yet reached.
CQUSurface* CQUSurface::BuildRelationship(bool removeFirst, CQUSurface* surface) {
    CQUSurface* s = surface ? surface : this;
    if (removeFirst) RemoveAllRelation(s);
    for (CQFACE* f : s->m_FaceArray) {
        f->m_Flag = false;
        for (int i = 0; i < f->GetFaceNodeNum(); ++i) {
            f->m_Vertex[i]->m_Flag = false;
            f->m_Vertex[i]->m_AttachData = 0;
        }
    }
    // An end's edge vector is searched only when both ends were reached before: a fresh
    // vertex has no edge to find.
    for (CQFACE* f : s->m_FaceArray) {
        const int n = f->GetFaceNodeNum();
        for (int j = 0; j < n; ++j) {
            CQVertex* a = f->m_Vertex[j];
            CQVertex* b = f->m_Vertex[(j + 1) % n];
            CQEDGE* e = a->m_AttachData && b->m_AttachData ? a->FindConnectEdge(b) : nullptr;
            if (!e) {
                e = new CQEDGE;
                e->m_Vertex[0] = a;
                e->m_Vertex[1] = b;
                a->m_EdgeArray.push_back(e);
                b->m_EdgeArray.push_back(e);
            }
            f->m_Edge[j] = e;
            e->m_FaceArray.push_back(f);
            a->m_AttachData = b->m_AttachData = 1;
        }
    }
    for (CQFACE* f : s->m_FaceArray) {
        for (int i = 0; i < f->GetFaceNodeNum(); ++i) f->m_Vertex[i]->m_AttachData = 0;
        f->CalCulate_Face_Normal();
    }
    return s;
}

CQUSurface* CQUSurface::RemoveAllRelation(CQUSurface* surface) {
    CQUSurface* s = surface ? surface : this;
    // Edges are collected from the faces and from the vertices (an edge made by AddEdge may
    // have no face), then deleted once.
    PointerSet seen;
    std::vector<CQEDGE*> edges;
    for (CQFACE* f : s->m_FaceArray) {
        for (int i = 0; i < f->GetFaceNodeNum(); ++i) {
            if (f->m_Edge[i] && seen.Insert(f->m_Edge[i])) edges.push_back(f->m_Edge[i]);
            for (CQEDGE* e : f->m_Vertex[i]->m_EdgeArray)
                if (seen.Insert(e)) edges.push_back(e);
            // With the list cleared here, the next face on this vertex has nothing left to collect
            // from it.
            f->m_Vertex[i]->m_EdgeArray.clear();
        }
        std::fill(f->m_Edge, f->m_Edge + 4, nullptr);
    }
    for (CQEDGE* e : edges) {
        e->m_Vertex[0] = e->m_Vertex[1] = nullptr;
        delete e;
    }
    return s;
}

void CQUSurface::UpdataHastable(CQUSurface* surface) {
    CQUSurface* s = surface ? surface : this;
    if (s->m_FaceTable) g_hash_table_destroy(s->m_FaceTable);
    s->m_FaceTable = g_hash_table_new(nullptr, nullptr);
    for (CQFACE* f : s->m_FaceArray) g_hash_table_insert(s->m_FaceTable, f, f);
}

// A table at least as large as the vector replaces its content, in the table's hash order, because
// equal sizes do not prove equal faces. A smaller table filters the vector instead and keeps its
// order: 10 faces against a table holding 8 of them lose the other 2.
void CQUSurface::HastableUpdataVector(CQUSurface* surface) {
    CQUSurface* s = surface ? surface : this;
    if (!s->m_FaceTable) return;
    if (s->m_FaceArray.size() <= g_hash_table_size(s->m_FaceTable)) {
        s->m_FaceArray.clear();
        GHashTableIter it;
        gpointer key;
        g_hash_table_iter_init(&it, s->m_FaceTable);
        while (g_hash_table_iter_next(&it, &key, nullptr))
            s->m_FaceArray.push_back(static_cast<CQFACE*>(key));
        return;
    }
    // Removals only (the pointers of removed faces are compared, never followed).
    GHashTable* table = s->m_FaceTable;
    s->m_FaceArray.erase(
        std::remove_if(s->m_FaceArray.begin(), s->m_FaceArray.end(),
                       [table](CQFACE* f) { return !g_hash_table_contains(table, f); }),
        s->m_FaceArray.end());
}

// Takes ownership of the table and destroys it, so the caller must not use it afterwards. Each
// face is appended to its edges without a duplicate test, so the table should hold faces that are
// not linked yet.
void CQUSurface::UdataRelation_with_InputFacetable(GHashTable* table, CQUSurface* surface) {
    (void)surface;
    if (!table) return;
    GHashTableIter it;
    gpointer key;
    g_hash_table_iter_init(&it, table);
    while (g_hash_table_iter_next(&it, &key, nullptr)) {
        auto* f = static_cast<CQFACE*>(key);
        const int n = f->GetFaceNodeNum();
        for (int i = 0; i < n; ++i) {
            CQEDGE* e = CQEDGE::AddEdge(f->m_Vertex[i], f->m_Vertex[(i + 1) % n]);
            e->m_FaceArray.push_back(f);
            f->m_Edge[i] = e;
        }
        f->CalCulate_Face_Normal();
    }
    g_hash_table_destroy(table);
}

int CQUSurface::Number_Vertex() {
    PointerSet seen;
    m_VertexArray.clear();
    for (CQFACE* f : m_FaceArray)
        for (int i = 0; i < f->GetFaceNodeNum(); ++i)
            if (seen.Insert(f->m_Vertex[i])) m_VertexArray.push_back(f->m_Vertex[i]);
    return static_cast<int>(m_VertexArray.size());
}

// Edges are counted through the faces, so one without a face is left out; empty slots are skipped.
int CQUSurface::Number_Edge() {
    PointerSet seen;
    for (CQFACE* f : m_FaceArray)
        for (int i = 0; i < f->GetFaceNodeNum(); ++i)
            if (f->m_Edge[i]) seen.Insert(f->m_Edge[i]);
    return seen.Size();
}

CQUSurface* CQUSurface::SortSurfaceData(CQUSurface* surface) {
    CQUSurface* s = surface ? surface : this;
    // 1.-3. Vertices in space-point order; each carries its new number while the faces sort.
    std::vector<CQVertex*> vertices;
    PointerSet seen;
    for (CQFACE* f : s->m_FaceArray)
        for (int i = 0; i < f->GetFaceNodeNum(); ++i)
            if (seen.Insert(f->m_Vertex[i])) vertices.push_back(f->m_Vertex[i]);
    const int count = static_cast<int>(vertices.size());
    std::vector<Vec3f> points(vertices.size());
    for (int k = 0; k < count; ++k) points[k] = vertices[k]->m_Position;
    std::vector<int> order(vertices.size());
    GtsBasicTools tools;
    if (count > 0) tools.Sort_Tool_SortBySpacePoint(points.data(), count, order.data());
    s->m_VertexArray.assign(vertices.size(), nullptr);
    for (int k = 0; k < count; ++k) {
        // order[k] is the rank of vertices[k]: with order 2, 0, 1 the first vertex met goes to
        // slot 2 and gets number 2.
        s->m_VertexArray[order[k]] = vertices[k];
        vertices[k]->m_AttachData = order[k];
    }
    // 4. Faces by the numbers of vertex slots 0, then 1 and 2 within each run.
    const int faces = static_cast<int>(s->m_FaceArray.size());
    std::vector<int> key0(faces), key1(faces), key2(faces), permutation(faces);
    for (int i = 0; i < faces; ++i) {
        const CQFACE* f = s->m_FaceArray[i];
        // Slots 0 to 2 are read from every face, so each needs at least three vertices; a fourth
        // one does not affect the order.
        key0[i] = static_cast<int>(f->m_Vertex[0]->m_AttachData);
        key1[i] = static_cast<int>(f->m_Vertex[1]->m_AttachData);
        key2[i] = static_cast<int>(f->m_Vertex[2]->m_AttachData);
        permutation[i] = i;
    }
    if (faces > 1) {
        // The sorted slot-0 keys go with the permutation; the run sort reads slot-1 and
        // slot-2 keys through it.
        std::vector<int> sorted0 = key0;
        QuickSortKeyWithIndex(sorted0.data(), permutation.data(), faces, 1);
        // Each pass handles one run of equal slot-0 keys. For 0, 0, 3 the first run is 0 to 1 and
        // is sorted by the other keys; the next starts at 2 and, being a single face, needs no
        // sort.
        int start = 0, end = 0;
        while (start < faces && tools.Sort_Tool_Search_RapidRange(start, end, faces, sorted0.data(),
                                                                  permutation.data())) {
            if (end > start)
                tools.Sort_Tool_Sort_Data(start, end, key1.data(), permutation.data(), key2.data());
            start = end + 1;
        }
    }
    // 5. Faces in the new order; the vertex numbers are scratch and go.
    std::vector<CQFACE*> sorted(faces);
    for (int i = 0; i < faces; ++i) sorted[i] = s->m_FaceArray[permutation[i]];
    s->m_FaceArray.swap(sorted);
    for (CQVertex* v : vertices) v->m_AttachData = 0;
    return s;
}
