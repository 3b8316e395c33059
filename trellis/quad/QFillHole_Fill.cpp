/*
 * Closes holes in a quad or triangle surface by cutting ears from a loop of hole edges until three
 * edges are left. The entry points find a loop with the DFS search, or build one from a chain the
 * caller gives, and pass it to a fill that adds triangles and collects them in a list. Each cut
 * adds one face and replaces two neighbouring loop edges with the new side, so list order matters:
 * neighbours in the list, the last and first included, must share a vertex. Faces are added while
 * the surface's face table is in use, and entry points that add faces finish with
 * HastableUpdataVector. Edge and vertex flags are scratch marks here, and edges that leave the
 * loop get their attach word cleared.
 */
#include <algorithm>
#include <cfloat>
#include <vector>

#include "lumivex/GtsBasicTools.h"
#include "mfc/AfxHost.h"
#include "quad/internal/HoleFill.h"
#include "quad/internal/HoleGeometry.h"
#include "quad/internal/QuadSets.h"
#include "trellis/Progress.h"
#include "trellis/QDFS_Algorithm.h"
#include "trellis/QFillHole.h"

using namespace trellis_internal;

namespace {

// Host text shown when none of the three sides of a requested triangle exists.
constexpr UINT kNoSideText = 167;

// The crossing test's tolerance on the distance from the meeting point to the new side.
constexpr double kCrossingTolerance = 1e-9;

// Clears the marks of every vertex and edge of the faces of the table.
void ClearVertexAndEdgeMarks(GHashTable* faces) {
    g_hash_table_foreach(faces, CQVertex::ResetFlags, nullptr);
    g_hash_table_foreach(faces, CQEDGE::SetResetFlags, nullptr);
}

// Deletes an edge that a failed step made and that no face took.
void DropIfBare(CQEDGE* e, bool made) {
    // Both conditions are needed: made spares an edge that stood in the surface before the step,
    // and the empty face array spares a new edge that some face already uses.
    if (made && e && e->m_FaceArray.empty()) delete e;
}

// The corner, far ends and edge vectors of two consecutive loop edges, as the ear pass sees
// them: the corner is e1's second vertex when that is an end of e2, else its first.
struct Ear {
    // The declaration order counts: members are initialised in this order, and a and b are worked
    // out from p.
    CQVertex* p;
    CQVertex* a;
    CQVertex* b;
    Vec3f d1, d2;
    explicit Ear(CQEDGE* e1, CQEDGE* e2)
        : p(IsEndOf(e2, e1->m_Vertex[1]) ? e1->m_Vertex[1] : e1->m_Vertex[0]),
          a(OtherEnd(e1, p)),
          b(OtherEnd(e2, p)),
          d1(EdgeVector(e1)),
          d2(EdgeVector(e2)) {}
};

}  // namespace

// Orders the edge's two vertices the way its face runs through its corners. With face corners (A,
// B, C) and an edge stored as (A, C), the pair {2, 0} matches and the edge becomes (C, A). An edge
// that is null, has no face or is not on the boundary stays as it is.
void CQFillHole::Check_Edge_direction(CQEDGE* edge) {
    if (!edge || edge->m_FaceArray.empty() || !edge->IsBoundaryEdge()) return;
    static const int kPairs[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    for (CQFACE* f : edge->m_FaceArray)
        for (const auto& pair : kPairs) {
            CQVertex* from = f->m_Vertex[pair[0]];
            CQVertex* to = f->m_Vertex[pair[1]];
            if (from && to && from->FindConnectEdge(to) == edge) {
                edge->m_Vertex[0] = from;
                edge->m_Vertex[1] = to;
                return;
            }
        }
}

// True means the corner p may be cut. It is refused when the far ends A and B are already joined
// by an edge, or when a neighbour of p, projected onto the plane through the middle of A and B,
// gives a segment to p that touches A-B.
bool CQFillHole::Method2Check(CQUSurface*, CQVertex* p, CQEDGE* e1, CQEDGE* e2, Vec3f a, Vec3f b) {
    CQVertex* A = OtherEnd(e1, p);
    CQVertex* B = OtherEnd(e2, p);
    if (B->FindConnectEdge(A)) return false;
    const Vec3f n = Unit(a.cross(b));
    // A degenerate corner gives no plane to project on: nothing can be found in the way.
    if (n.lengthSquared() == 0.0) return true;
    const Vec3f middle = (A->m_Position + B->m_Position) * 0.5;
    for (CQEDGE* e : p->m_EdgeArray) {
        const Vec3f q = ProjectOntoPlane(OtherEnd(e, p)->m_Position, middle, n);
        // Only an exact touch refuses the ear: a neighbour a hair away passes.
        if (SegmentsSquaredDistance(q, p->m_Position, A->m_Position, B->m_Position) == 0.0)
            return false;
    }
    return true;
}

bool CQFillHole::Check_FillTriangle_Intersection_withHoleEdge(CQEDGE* e1, CQEDGE* e2, CQVertex* a,
                                                              CQVertex* b, GSList* hole) {
    const Vec3f m = EdgeVector(e1).cross(EdgeVector(e2));
    // q is perpendicular both to the new side and to the ear's normal m, so the plane through a
    // with normal q contains the whole side and stands upright on the ear. For p = (0,0,0), a =
    // (1,0,0), b = (0,1,0) it is the plane x + y = 1; a hole edge from (0.2,0.2,0) to (1,1,0)
    // meets it at (0.5,0.5,0), on the side, and the ear is refused.
    const Vec3f q = Unit((a->m_Position - b->m_Position).cross(m));
    GtsBasicTools tools;
    for (GSList* l = hole; l; l = l->next) {
        auto* g = static_cast<CQEDGE*>(l->data);
        // Edges ending at a or b have that end in the plane and on the side, at distance zero, so
        // without this skip they would count as crossings.
        if (g == e1 || g == e2 || IsEndOf(g, a) || IsEndOf(g, b)) continue;
        Vec3f meet;
        if (tools.intersect3D_SegmentPlane(g->m_Vertex[0]->m_Position, g->m_Vertex[1]->m_Position,
                                           a->m_Position, q, &meet) == 1 &&
            tools.dist_Point_to_Segment(meet, a->m_Position, b->m_Position) <= kCrossingTolerance)
            return true;
    }
    return false;
}

// Takes over the list cells of loop and frees them on every path, so a caller that still needs its
// list must pass a copy. New triangles are put at the front of newFaces, latest first; that list
// stays the caller's to free.
void CQFillHole::Fill_Triangle_With_Input_Data(GSList* loop, CQUSurface* surface,
                                               GSList*& newFaces) {
    if (!loop || !surface) {
        g_slist_free(loop);
        return;
    }
    GHashTable* faces = FaceTableOf(surface);
    // 1. The hole's edges as given, for the crossing test.
    GSList* hole = g_slist_copy(loop);
    // 2.-3. One ear per pass; every pass shortens the loop by one, so the passes are bounded
    // by its length. A pass that finds no ear ends the fill.
    while (g_slist_length(loop) > 3) {
        // The marks are set afresh in each pass, because edges and corners cut off by the previous
        // pass are no longer in the loop.
        ClearVertexAndEdgeMarks(faces);
        for (GSList* l = loop; l; l = l->next) {
            auto* e = static_cast<CQEDGE*>(l->data);
            e->m_Flag = e->m_Vertex[0]->m_Flag = e->m_Vertex[1]->m_Flag = true;
        }
        GSList* best = nullptr;
        double bestAngle = DBL_MAX;
        for (GSList* l = loop; l; l = l->next) {
            auto* e1 = static_cast<CQEDGE*>(l->data);
            auto* e2 = static_cast<CQEDGE*>(NextClosed(loop, l)->data);
            const Ear ear(e1, e2);
            const Vec3f h = Unit(ear.d2.cross(ear.d1));
            // Method2Check is asked only when h points to the same side as the vertex normal;
            // other corners go straight to the angle comparison.
            if (h.dot(ear.p->CalPtNormal()) > 0.0 &&
                !Method2Check(surface, ear.p, e1, e2, ear.d1, h))
                continue;
            // The angle is taken from the vertex positions rather than from d1 and d2, so it does
            // not depend on the direction in which each edge is stored.
            const double angle = AngleBetween(ear.a->m_Position - ear.p->m_Position,
                                              ear.b->m_Position - ear.p->m_Position);
            // The smallest angle wins, and the strict comparison keeps the first of equal ones.
            // The crossing test walks the whole hole, so it comes second and runs only for a
            // corner that would beat the current best.
            if (angle < bestAngle &&
                !Check_FillTriangle_Intersection_withHoleEdge(e1, e2, ear.a, ear.b, hole))
                best = l, bestAngle = angle;
        }
        CQFACE* triangle = nullptr;
        CQEDGE* side = nullptr;
        if (best) {
            auto* e1 = static_cast<CQEDGE*>(best->data);
            auto* e2 = static_cast<CQEDGE*>(NextClosed(loop, best)->data);
            const Ear ear(e1, e2);
            // The far ends may already be joined, since Method2Check is not asked for every
            // corner. That edge is then reused instead of adding a second one between the same
            // vertices.
            side = ear.b->FindConnectEdge(ear.a);
            const bool made = !side;
            if (!side) side = CQEDGE::AddEdge(ear.a, ear.b);
            triangle = side ? surface->AddFace_T(e1, e2, side, surface) : nullptr;
            // After this side may point to a deleted edge. The null triangle ends the loop below
            // before side is read again.
            if (!triangle) DropIfBare(side, made);
        }
        // Leaving here means more than three edges remain, so the closing step is skipped too.
        // Triangles cut so far stay in the surface and in newFaces.
        if (!triangle) {
            WriteLogToFCPFromView(
                CString(L"Hole filling: no ear of the remaining loop can be cut; the rest of the "
                        L"hole is left open."));
            break;
        }
        auto* e1 = static_cast<CQEDGE*>(best->data);
        GSList* second = NextClosed(loop, best);
        e1->m_AttachData = 0;
        static_cast<CQEDGE*>(second->data)->m_AttachData = 0;
        newFaces = g_slist_prepend(newFaces, triangle);
        SendProgressStep();
        Check_Edge_direction(side);
        // The side takes the pair's place: e1's entry, or the first when the pair wraps.
        if (second == loop) {
            loop->data = side;
            loop = g_slist_delete_link(loop, best);
        } else {
            best->data = side;
            loop = g_slist_delete_link(loop, second);
        }
    }
    // 4. The last three edges close the hole.
    if (g_slist_length(loop) == 3) {
        CQEDGE* e[3];
        int i = 0;
        for (GSList* l = loop; l; l = l->next) e[i++] = static_cast<CQEDGE*>(l->data);
        for (CQEDGE* edge : e) edge->m_AttachData = 0;
        if (CQFACE* triangle = surface->AddFace_T(e[0], e[1], e[2], surface)) {
            SendProgressStep();
            newFaces = g_slist_prepend(newFaces, triangle);
        }
    }
    g_slist_free(loop);
    g_slist_free(hole);
}

void CQFillHole::Fill_Triangle_With_Input_Main_with_Smallest_Angle(CQUSurface* surface,
                                                                   GSList* loop) {
    if (!surface) return;
    if (g_slist_length(loop) == 3) {
        GSList* made = nullptr;
        // The fill frees the list it is given, so it gets a copy and the caller's loop stays
        // intact.
        Fill_Triangle_With_Input_Data(g_slist_copy(loop), surface, made);
        g_slist_free(made);
    } else {
        MarkHoleConcaveVertex(surface, loop);
    }
}

void CQFillHole::AutoQFillHole(CQUSurface* surface) {
    if (!surface) return;
    // The faces as they stand now; the fills add faces and edges but delete none.
    GHashTable* table = FaceTableOf(surface);
    // The faces are copied out first because a GLib hash table must not be modified while it is
    // being iterated, and the fills add to it. Faces made by the fills are not visited.
    std::vector<CQFACE*> faces;
    faces.reserve(g_hash_table_size(table));
    GHashTableIter it;
    gpointer key;
    g_hash_table_iter_init(&it, table);
    while (g_hash_table_iter_next(&it, &key, nullptr)) faces.push_back(static_cast<CQFACE*>(key));
    PointerSet seen;
    CQDFS_Algorithm search;
    for (CQFACE* f : faces)
        for (int i = 0; i < f->GetFaceNodeNum(); ++i) {
            CQEDGE* e = f->m_Edge[i];
            // Each edge is examined once, although neighbouring faces share it. The boundary
            // question is asked at the moment of the visit, so it reflects the fills already done.
            if (!e || !seen.Insert(e) || !e->IsBoundaryEdge()) continue;
            if (GSList* loop = search.SearchHoleWithDFS_Algorithm_Main(e, surface)) {
                GSList* made = nullptr;
                Fill_Triangle_With_Input_Main(loop, surface, made);
                g_slist_free(made);
            }
        }
    surface->HastableUpdataVector(surface);
}

// Fills the one hole that the edge borders and then refines the new triangles, which AutoQFillHole
// does not do. The surface comes back unchanged when the edge is not on the boundary or no loop is
// found.
CQUSurface* CQFillHole::FillInputEdge(CQUSurface* surface, CQEDGE* edge) {
    if (!surface || !edge || !edge->IsBoundaryEdge()) return surface;
    CQDFS_Algorithm search;
    GSList* loop = search.SearchHoleWithDFS_Algorithm_Main(edge, surface);
    if (!loop) return surface;
    GSList* made = nullptr;
    Fill_Triangle_With_Input_Main(loop, surface, made);
    AutoFillHolePostProcess(surface, made, 100.0);
    // Only the list cells are freed. Refinement works on its own copy of the list and may swap
    // faces away, so the entries must not be followed any more.
    g_slist_free(made);
    surface->HastableUpdataVector(surface);
    return surface;
}

// Fills the area between an open chain of edges and the straight edge joining its ends. The result
// tells whether the chain was accepted, not how many triangles were made.
bool CQFillHole::FillPartialLoop(CQUSurface*& surface, CArray<CQEDGE*>& edges) {
    if (!surface || edges.IsEmpty()) return false;
    // 1. The ends of the chain: vertices met once, in the order first met.
    std::vector<std::pair<CQVertex*, int>> uses;
    for (int i = 0; i < edges.GetSize(); ++i) {
        CQEDGE* e = edges[i];
        if (!e || !e->m_Vertex[0] || !e->m_Vertex[1]) return false;
        for (CQVertex* v : e->m_Vertex) {
            auto it =
                std::find_if(uses.begin(), uses.end(), [v](const auto& u) { return u.first == v; });
            if (it == uses.end())
                uses.emplace_back(v, 1);
            else
                ++it->second;
        }
    }
    std::vector<CQVertex*> ends;
    for (const auto& u : uses)
        if (u.second == 1) ends.push_back(u.first);
    // The chain A-B, B-C, C-D counts A and D once and B and C twice, so its ends are A and D. A
    // closed ring has no such vertex and a three-way fork has three, and both are refused.
    if (ends.size() != 2) return false;
    // The loop reads the array in order, so its neighbours must share a vertex.
    for (int i = 0; i + 1 < edges.GetSize(); ++i)
        if (!IsEndOf(edges[i + 1], edges[i]->m_Vertex[0]) &&
            !IsEndOf(edges[i + 1], edges[i]->m_Vertex[1]))
            return false;
    // 2. The closing edge, then the fill.
    CQEDGE* closing = ends[0]->FindConnectEdge(ends[1]);
    const bool made = !closing;
    if (!closing) closing = CQEDGE::AddEdge(ends[0], ends[1]);
    GSList* loop = nullptr;
    // Prepending from the back keeps the array's order without walking the list for each entry.
    // The closing edge goes last, next to both ends of the chain once the list wraps round.
    for (int i = edges.GetSize() - 1; i >= 0; --i) loop = g_slist_prepend(loop, edges[i]);
    loop = g_slist_append(loop, closing);
    FaceTableOf(surface);
    GSList* newFaces = nullptr;
    Fill_Triangle_With_Input_Main(loop, surface, newFaces);
    DropIfBare(closing, made);
    surface->HastableUpdataVector(surface);
    g_slist_free(newFaces);
    return true;
}

// Adds the triangle u, v, w, making whichever sides are missing. At least one side must already
// exist; otherwise the user gets a message and nothing is added.
bool CQFillHole::FillOneTriangle(CQUSurface* surface, CQVertex* u, CQVertex* v, CQVertex* w) {
    if (!surface || !u || !v || !w) return false;
    CQEDGE* uv = u->FindConnectEdge(v);
    CQEDGE* uw = u->FindConnectEdge(w);
    CQEDGE* vw = v->FindConnectEdge(w);
    if (!uv && !uw && !vw) {
        AfxMessageBox(kNoSideText);
        return false;
    }
    // Recorded before the sides are made, because afterwards all three pointers may be set and a
    // failed AddFace_T could not tell new edges from old ones.
    const bool madeUV = !uv, madeUW = !uw, madeVW = !vw;
    if (!uv) uv = CQEDGE::AddEdge(u, v);
    if (!uw) uw = CQEDGE::AddEdge(u, w);
    if (!vw) vw = CQEDGE::AddEdge(v, w);
    FaceTableOf(surface);
    if (!surface->AddFace_T(uv, uw, vw, surface)) {
        // No neighbour to take the orientation from, or not a triangle: nothing is kept.
        DropIfBare(uv, madeUV), DropIfBare(uw, madeUW), DropIfBare(vw, madeVW);
        return false;
    }
    surface->HastableUpdataVector(surface);
    return true;
}

bool CQFillHole::FindHoleEdgeAndVertex(CQUSurface* surface, GHashTable*& edges,
                                       GHashTable*& vertices) {
    // The tables are prepared before the surface is checked, so the caller gets two valid, empty
    // tables even for a null surface. Tables passed in are emptied and reused; new ones become the
    // caller's to destroy.
    for (GHashTable** table : {&edges, &vertices}) {
        if (*table)
            g_hash_table_remove_all(*table);
        else
            *table = g_hash_table_new(nullptr, nullptr);
    }
    if (!surface) return false;
    GHashTableIter it;
    gpointer key;
    g_hash_table_iter_init(&it, FaceTableOf(surface));
    while (g_hash_table_iter_next(&it, &key, nullptr)) {
        auto* f = static_cast<CQFACE*>(key);
        for (int i = 0; i < f->GetFaceNodeNum(); ++i) {
            CQEDGE* e = f->m_Edge[i];
            if (!e || !e->IsBoundaryEdge()) continue;
            // The tables serve as sets keyed by pointer: a vertex shared by two hole edges is
            // stored once.
            g_hash_table_insert(edges, e, e);
            for (CQVertex* v : e->m_Vertex) g_hash_table_insert(vertices, v, v);
        }
    }
    return g_hash_table_size(edges) > 0;
}

// Returns the vertex both edges share and puts their other ends in a and b. For e1 = (P, Q) and e2
// = (Q, R) the row {1, 0} matches, giving a = P, b = R and Q as the result. Without a shared
// vertex all three are null; the edges and both output pointers must not be null.
CQVertex* CQFillHole::FindJointVertexAndOnterVertex(CQEDGE* e1, CQEDGE* e2, CQVertex** a,
                                                    CQVertex** b) {
    CQVertex* const* p = e1->m_Vertex;
    CQVertex* const* q = e2->m_Vertex;
    struct Match {
        int shared1, shared2;
    } const matches[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (const Match& m : matches)
        if (p[m.shared1] == q[m.shared2]) {
            *a = p[1 - m.shared1];
            *b = q[1 - m.shared2];
            return p[m.shared1];
        }
    *a = *b = nullptr;
    return nullptr;
}

double CQFillHole::CalculateHoleEdgeAverageLength(GSList* loop) {
    const guint count = g_slist_length(loop);
    // An empty loop gives zero instead of a division by zero.
    if (count == 0) return 0.0;
    double sum = 0.0;
    for (GSList* l = loop; l; l = l->next) sum += static_cast<CQEDGE*>(l->data)->EdgeLength();
    return sum / count;
}

void CQFillHole::FindSmallAngleData(GSList*, CQEDGE**, CQEDGE**) {}
