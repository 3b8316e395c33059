#include "overlap/internal/PointInsertion.h"

#include <cfloat>
#include <limits>

#include "lumivex/BasicMeshTool.h"
#include "overlap/internal/OverlapHelpers.h"
#include "trellis/ToolObjects.h"

namespace overlap_internal {

namespace {

// The lists and tables one split updates; null members are not kept.
struct Book {
    DescendantLists* lists;
    GHashTable* tracked;
    GHashTable* split;
    GHashTable* live;
    bool numbered;  // faces carry face numbers; false: the split table maps a face to itself
};

// The face number of a face, 0 when it has none.
int NumberOf(const Book& book, const CTriangleData* face) {
    return book.numbered && face->m_AttachData >= 1 &&
                   face->m_AttachData <= std::numeric_limits<int>::max()
               ? int(face->m_AttachData)
               : 0;
}

// Records the face as split (it leaves the live faces).
void MarkSplit(const Book& book, CTriangleData* face) {
    if (book.split == nullptr || book.live == nullptr) return;
    g_hash_table_insert(book.split, face,
                        book.numbered ? GINT_TO_POINTER(NumberOf(book, face)) : face);
    g_hash_table_remove(book.live, face);
}

// A face made by splitting `parent`: takes its number, joins its list and the live faces, and
// is recorded as added.
void AdoptNewFace(const Book& book, CTriangleData* face, int parentNumber, CSurfaceData* surface,
                  CUndo_CSurfaceData* undo) {
    if (book.numbered) {
        face->m_AttachData = parentNumber;
        if (book.lists != nullptr && parentNumber >= 1 && size_t(parentNumber) < book.lists->size())
            (*book.lists)[size_t(parentNumber)] =
                g_slist_prepend((*book.lists)[size_t(parentNumber)], face);
    }
    if (book.split != nullptr && book.live != nullptr) g_hash_table_insert(book.live, face, face);
    if (undo != nullptr) undo->AddStep(face, surface, CUndo_CSurfaceDataStep::kFaceAdded);
}

// Takes the face out of the surface: detached into the undo record, or freed.
void RetireFace(CTriangleData* face, CSurfaceData* surface, CUndo_CSurfaceData* undo) {
    if (undo != nullptr) {
        CVertexData* first = nullptr;
        CVertexData* second = nullptr;
        m_DataSurfaceTool.RemoveFace(face, surface, first, second);
        undo->AddStep(face, surface, CUndo_CSurfaceDataStep::kFaceRemoved);
    } else {
        m_DataSurfaceTool.RemoveFace(face, surface);
    }
}

// Squared distance from a point to a face (both triangles of a quadrangle).
double Distance2(CTriangleData* face, const Vec3f& p) {
    CVertexData probe(p);
    return m_DataTriangleTool.PointtriangleDistance2(face, &probe);
}

CSurfaceData* SplitEdge(CVertexData* v, CEdgeData* edge, CSurfaceData* surface, const Book& book,
                        CUndo_CSurfaceData* undo) {
    // 1. The faces of the edge are split; a tracked edge hands its tracking to its halves.
    const std::vector<CTriangleData*> faces = edge->m_FaceArray;
    for (CTriangleData* g : faces) MarkSplit(book, g);
    const bool tracked = book.tracked != nullptr && g_hash_table_contains(book.tracked, edge);
    if (tracked) g_hash_table_remove(book.tracked, edge);
    CVertexData* const ends[2] = {edge->m_Vertex[0], edge->m_Vertex[1]};

    // 2. Each face's two other sides with v make the new faces.
    for (CTriangleData* g : faces) {
        const int parent = NumberOf(book, g);
        const int n = g->GetNodeCount();
        for (int i = 0; i < n; ++i) {
            if (g->m_Edge[i] == edge) continue;
            CVertexData* a = g->m_Vertex[i];
            CVertexData* b = g->m_Vertex[(i + 1) % n];
            CTriangleData* made = m_DataSurfaceTool.AddFace_WithVertex(a, b, v, surface);
            if (made == nullptr) continue;
            AdoptNewFace(book, made, parent, surface, undo);
            if (tracked) {
                CVertexData* end = (a == ends[0] || a == ends[1]) ? a : b;
                if (CEdgeData* half = m_DataEdgeTool.FindConnectEdge(end, v))
                    g_hash_table_insert(book.tracked, half, surface);
            }
        }
    }

    // 3. The old faces go, and with them the edge.
    for (CTriangleData* g : faces) RetireFace(g, surface, undo);
    return surface;
}

CVertexData* SplitFace(CTriangleData* face, const Vec3f& p, CSurfaceData* surface, const Book& book,
                       CUndo_CSurfaceData* undo) {
    if (face == nullptr || surface == nullptr || !face->m_bTriangle) return nullptr;
    CVertexData* const p0 = face->m_Vertex[0];
    CVertexData* const p1 = face->m_Vertex[1];
    CVertexData* const p2 = face->m_Vertex[2];

    // 1. Where p falls: on the side opposite corner k, or inside.
    Vec3f projected;
    const int side = CBasicMeshTool::ItWillProjectOnEdge(nullptr, p0->m_Position, p1->m_Position,
                                                         p2->m_Position, p, -1.0, projected);
    if (side >= 0 && side <= 2) {
        // 2. On a side: split that side's edge.
        CVertexData* const corners[3] = {p0, p1, p2};
        CEdgeData* edge =
            m_DataEdgeTool.FindConnectEdge(corners[(side + 1) % 3], corners[(side + 2) % 3]);
        if (edge == nullptr) return nullptr;
        auto* node = new CVertexData(projected);
        SplitEdge(node, edge, surface, book, undo);
        return node;
    }

    // 3. Inside: split the face in three around a new node at p.
    const int parent = NumberOf(book, face);
    auto* node = new CVertexData(p);
    GSList* made = nullptr;
    CSurfaceData* done =
        undo != nullptr
            ? m_DataSurfaceTool.InsertOneNodeAndAddThreeTriangleForUndoData(face, node, made,
                                                                            surface)
            : m_DataSurfaceTool.InsertOneNodeAndAddThreeTriangle(face, node, made, surface);
    if (done == nullptr) {
        g_slist_free(made);
        delete node;
        return nullptr;
    }
    if (book.split != nullptr && book.live != nullptr) {
        g_hash_table_insert(book.split, face, book.numbered ? GINT_TO_POINTER(parent) : face);
        g_hash_table_remove(book.live, face);
    }
    for (GSList* it = made; it != nullptr; it = it->next)
        AdoptNewFace(book, static_cast<CTriangleData*>(it->data), parent, surface, undo);
    g_slist_free(made);
    if (undo != nullptr) undo->AddStep(face, surface, CUndo_CSurfaceDataStep::kFaceRemoved);
    return node;
}

// The target's faces now: during a series the face vector still names the faces removed by
// earlier splits (perhaps freed), so the face set is read, in creation order.
std::vector<CTriangleData*> CurrentFaces(CSurfaceData* target) {
    if (target->m_FaceTable == nullptr) return target->m_FaceArray;
    return FacesInCreationOrder(target->m_FaceTable);
}

// The face a point goes into (step 2 of the insertion).
CTriangleData* ChooseFace(const Vec3f& p, CSurfaceData* target, DescendantLists* lists,
                          GHashTable* split, GHashTable* live, CTriangleData* start) {
    if (split == nullptr || live == nullptr || start == nullptr) {
        // The face nearest p; the first of equal ones.
        const std::vector<CTriangleData*> faces = CurrentFaces(target);
        std::vector<double> d(faces.size());
#pragma omp parallel for schedule(static)
        for (long k = 0; k < long(faces.size()); ++k) d[size_t(k)] = Distance2(faces[size_t(k)], p);
        size_t best = 0;
        for (size_t k = 1; k < d.size(); ++k)
            if (d[k] < d[best]) best = k;
        return faces[best];
    }
    gpointer value = nullptr;
    if (!g_hash_table_lookup_extended(split, start, nullptr, &value)) return start;
    const int k = GPOINTER_TO_INT(value);
    CTriangleData* best = nullptr;
    double bestD = std::numeric_limits<double>::infinity();
    if (lists != nullptr && k >= 1 && size_t(k) < lists->size())
        for (GSList* it = (*lists)[size_t(k)]; it != nullptr; it = it->next) {
            auto* f = static_cast<CTriangleData*>(it->data);
            if (g_hash_table_contains(split, f) && !g_hash_table_contains(live, f)) continue;
            const double d = Distance2(f, p);
            if (best == nullptr || d < bestD) best = f, bestD = d;
        }
    return best != nullptr ? best : CurrentFaces(target).front();
}

}  // namespace

CVertexData* InsertPointIntoSurface(const Vec3f& p, CSurfaceData* target, DescendantLists* lists,
                                    GHashTable* trackedEdges, GHashTable* splitFaces,
                                    GHashTable* liveFaces, CTriangleData* startFace,
                                    double sizeHint, CUndo_CSurfaceData* undo) {
    // 1. Nothing to insert into.
    if (target == nullptr || (target->m_FaceTable ? g_hash_table_size(target->m_FaceTable)
                                                  : target->m_FaceArray.size()) == 0)
        return nullptr;

    // 2. The face, 3. the reuse radius (squared) and 4. the nearest node of the face.
    CTriangleData* face = ChooseFace(p, target, lists, splitFaces, liveFaces, startFace);
    const double h = sizeHint > DBL_MAX / 2 ? m_DataSurfaceTool.FindMinEdge(target) : sizeHint;
    const double r = (0.1 * h) * (0.1 * h);
    CVertexData* nearest = nullptr;
    double nearestD = 0.0;
    for (int i = 0; i < face->GetNodeCount(); ++i) {
        const double d = (face->m_Vertex[i]->m_Position - p).lengthSquared();
        if (nearest == nullptr || d < nearestD) nearest = face->m_Vertex[i], nearestD = d;
    }

    // 5. Far from every node: a new node.
    if (nearestD >= r)
        return InsertPointIntoFaceTracked(face, p, target, lists, trackedEdges, splitFaces,
                                          liveFaces, undo);

    // 6. The near node is reused; the faces around it count as split and live, so that later
    // points starting from them still find them.
    if (splitFaces != nullptr && liveFaces != nullptr) {
        const Book book{lists, trackedEdges, splitFaces, liveFaces, true};
        auto touch = [&](CTriangleData* f) {
            const int number = NumberOf(book, f);
            if (!g_hash_table_contains(liveFaces, f) && lists != nullptr && number >= 1 &&
                size_t(number) < lists->size())
                (*lists)[size_t(number)] = g_slist_prepend((*lists)[size_t(number)], f);
            g_hash_table_insert(splitFaces, f, GINT_TO_POINTER(number));
            g_hash_table_insert(liveFaces, f, f);
        };
        touch(face);
        for (CEdgeData* e : nearest->m_EdgeArray)
            for (CTriangleData* f : e->m_FaceArray) touch(f);
    }
    if (undo != nullptr) undo->AddStep(nearest, target);
    nearest->m_Position = p;
    return nearest;
}

CVertexData* InsertPointIntoFaceTracked(CTriangleData* face, const Vec3f& p, CSurfaceData* surface,
                                        DescendantLists* lists, GHashTable* trackedEdges,
                                        GHashTable* splitFaces, GHashTable* liveFaces,
                                        CUndo_CSurfaceData* undo) {
    return SplitFace(face, p, surface, Book{lists, trackedEdges, splitFaces, liveFaces, true},
                     undo);
}

CSurfaceData* SplitEdgeAtNodeTracked(CTriangleData*, CVertexData* v, CEdgeData* edge,
                                     CSurfaceData* surface, DescendantLists* lists,
                                     GHashTable* trackedEdges, GHashTable* splitFaces,
                                     GHashTable* liveFaces, CUndo_CSurfaceData* undo) {
    if (v == nullptr || edge == nullptr || surface == nullptr) return surface;
    return SplitEdge(v, edge, surface, Book{lists, trackedEdges, splitFaces, liveFaces, true},
                     undo);
}

CVertexData* InsertPointIntoFace(CTriangleData* face, const Vec3f& p, CSurfaceData* surface,
                                 GHashTable* trackedEdges, GHashTable* splitFaces,
                                 GHashTable* liveFaces, CUndo_CSurfaceData* undo) {
    CVertexData* node = SplitFace(face, p, surface,
                                  Book{nullptr, trackedEdges, splitFaces, liveFaces, false}, undo);
    if (surface != nullptr) surface->HastableUpdataVector();
    return node;
}

CSurfaceData* SplitEdgeAtNode(CTriangleData*, CVertexData* v, CEdgeData* edge,
                              CSurfaceData* surface, GHashTable* trackedEdges,
                              GHashTable* splitFaces, GHashTable* liveFaces,
                              CUndo_CSurfaceData* undo) {
    if (v == nullptr || edge == nullptr || surface == nullptr) return surface;
    SplitEdge(v, edge, surface, Book{nullptr, trackedEdges, splitFaces, liveFaces, false}, undo);
    surface->HastableUpdataVector();
    return surface;
}

InsertionSeries::InsertionSeries(CSurfaceData* target, CUndo_CSurfaceData* undo)
    : m_Target(target),
      m_Undo(undo),
      m_Split(g_hash_table_new(g_direct_hash, g_direct_equal)),
      m_Live(g_hash_table_new(g_direct_hash, g_direct_equal)) {
    if (m_Undo == nullptr) {
        m_Private = std::make_unique<CUndo_CSurfaceData>();
        m_Undo = m_Private.get();
    }
    const std::vector<CTriangleData*>& faces = target->m_FaceArray;
    for (size_t k = 0; k < faces.size(); ++k) faces[k]->m_AttachData = int64_t(k + 1);
    m_Lists.assign(faces.size() + 1, nullptr);
}

InsertionSeries::~InsertionSeries() {
    for (GSList* list : m_Lists) g_slist_free(list);
    g_hash_table_destroy(m_Split);
    g_hash_table_destroy(m_Live);
    m_Target->HastableUpdataVector();
}

CVertexData* InsertionSeries::Insert(const Vec3f& p, CTriangleData* startFace, double sizeHint,
                                     GHashTable* trackedEdges) {
    return InsertPointIntoSurface(p, m_Target, &m_Lists, trackedEdges, m_Split, m_Live, startFace,
                                  sizeHint, m_Undo);
}

}  // namespace overlap_internal
