#include <cfloat>
#include <vector>

#include "quad/internal/HoleFill.h"
#include "trellis/Progress.h"
#include "trellis/QFillHole.h"

using namespace trellis_internal;

namespace {

// The largest corner angle of a concave corner, and the smallest angle at which a dividing
// edge may leave the edge after its corner (both 150 degrees, as the two tests have them).
constexpr double kConcaveAngle = 2.6179938779914944;
constexpr double kLeaveAngle = 2.6179938779916667;

CQEDGE* EdgeOf(GSList* entry) { return static_cast<CQEDGE*>(entry->data); }

// A division offer: the sub-loop (in loop order, without the dividing edge), its perimeter
// with the dividing edge, and the dividing edge's ends.
struct Offer {
    GSList* subLoop = nullptr;
    double perimeter = DBL_MAX;
    CQVertex* a = nullptr;
    CQVertex* b = nullptr;
};

}  // namespace

bool CQFillHole::Fill_Triangle_With_Input_Main_Sub_CheckAdjustEdge_Node_Is_Concave_OR_Convex(
    CQEDGE* e1, CQEDGE* e2, CQUSurface* surface) {
    CQVertex* corner = nullptr;
    return Fill_Triangle_With_Input_Main_Sub_CheckAdjustEdge_Node_Is_Concave_OR_Convex(
        e1, e2, surface, &corner);
}

bool CQFillHole::Fill_Triangle_With_Input_Main_Sub_CheckAdjustEdge_Node_Is_Concave_OR_Convex(
    CQEDGE* e1, CQEDGE* e2, CQUSurface*, CQVertex** corner) {
    CQVertex* p = IsEndOf(e2, e1->m_Vertex[0]) ? e1->m_Vertex[0] : e1->m_Vertex[1];
    *corner = p;
    p->m_Flag = true;
    Check_Edge_direction(e1);
    Check_Edge_direction(e2);
    const Vec3f h = Unit(EdgeVector(e2).cross(EdgeVector(e1)));
    const double angle = AngleBetween(OtherEnd(e1, p)->m_Position - p->m_Position,
                                      OtherEnd(e2, p)->m_Position - p->m_Position);
    return h.dot(p->CalPtNormal()) >= 0.0 && angle <= kConcaveAngle;
}

void CQFillHole::MarkHoleConcaveVertex(CQUSurface* surface, GSList* loop) {
    std::vector<CQVertex*> concave;
    for (GSList* l = loop; l; l = l->next) {
        CQVertex* corner = nullptr;
        if (Fill_Triangle_With_Input_Main_Sub_CheckAdjustEdge_Node_Is_Concave_OR_Convex(
                EdgeOf(l), EdgeOf(NextClosed(loop, l)), surface, &corner))
            concave.push_back(corner);
    }
    for (GSList* l = loop; l; l = l->next)
        EdgeOf(l)->m_Vertex[0]->m_Flag = EdgeOf(l)->m_Vertex[1]->m_Flag = false;
    for (CQVertex* v : concave) v->m_Flag = true;
}

bool CQFillHole::ForDevideSub_CheckNodeConcave_DevideLOOP(CQVertex* r, CQEDGE* edge, CQVertex* d,
                                                          bool forward) {
    Vec3f t = Unit(EdgeVector(edge));
    const Vec3f u = Unit(d->m_Position - r->m_Position);
    if (r->CalPtNormal().dot(t.cross(u)) <= 0.0) return true;
    if (!forward) t = -t;
    return AngleBetween(t, u) >= kLeaveAngle;
}

bool CQFillHole::ForDevideSub_CheckNodeConcave_TotalLOOP(CQVertex* r, CQEDGE* edge, CQVertex* d,
                                                         bool) {
    return r->CalPtNormal().dot((r->m_Position - d->m_Position).cross(EdgeVector(edge))) <= 0.0;
}

namespace {

// The division search over the loop in its current list order, from the corner after the
// entry `start`: `forward` tells the edge roles (the edge after the corner in the loop's own
// order is the one the dividing edge must leave well). Every corner is tried once; a walk
// stops before it would come back to its own corner.
GSList* SearchDivision(CQFillHole& fill, GSList* loop, GSList* start, bool forward,
                       double& perimeter, CQVertex** a, CQVertex** b) {
    perimeter = 0.0;
    *a = *b = nullptr;
    const int n = static_cast<int>(g_slist_length(loop));
    GSList* entry = start;
    for (int tried = 0; tried < n; ++tried, entry = NextClosed(loop, entry)) {
        GSList* after = NextClosed(loop, entry);
        CQEDGE* first = EdgeOf(entry);
        CQEDGE* second = EdgeOf(after);
        CQVertex* farFirst = nullptr;
        CQVertex* farSecond = nullptr;
        CQVertex* r = fill.FindJointVertexAndOnterVertex(first, second, &farFirst, &farSecond);
        if (!r || !r->m_Flag) continue;
        CQEDGE* leaving = forward ? second : first;
        CQEDGE* before = forward ? first : second;
        GSList* sub = g_slist_prepend(nullptr, second);
        double length = second->EdgeLength();
        CQEDGE* previous = second;
        GSList* walk = NextClosed(loop, after);
        for (int step = 0; step < n - 2; ++step, walk = NextClosed(loop, walk)) {
            CQEDGE* e = EdgeOf(walk);
            sub = g_slist_prepend(sub, e);
            length += e->EdgeLength();
            CQVertex* d = IsEndOf(previous, e->m_Vertex[0]) ? e->m_Vertex[1] : e->m_Vertex[0];
            previous = e;
            if (d == r) break;
            if (fill.ForDevideSub_CheckNodeConcave_DevideLOOP(r, leaving, d, false) &&
                fill.ForDevideSub_CheckNodeConcave_TotalLOOP(r, before, d, false)) {
                perimeter = length + d->m_Position.distance(r->m_Position);
                *a = forward ? d : r;
                *b = forward ? r : d;
                return g_slist_reverse(sub);
            }
        }
        g_slist_free(sub);
    }
    perimeter = 0.0;
    return nullptr;
}

}  // namespace

GSList* CQFillHole::FindDevideHoleLoop(GSList*& loop, GSList* start, CQVertex*, CQUSurface*,
                                       double& perimeter, CQVertex** a, CQVertex** b) {
    if (!loop || !start) {
        perimeter = 0.0;
        *a = *b = nullptr;
        return nullptr;
    }
    return SearchDivision(*this, loop, start, true, perimeter, a, b);
}

GSList* CQFillHole::FindDevideHoleLoop_Reverse(GSList*& loop, GSList* start, CQVertex*, CQUSurface*,
                                               double& perimeter, CQVertex** a, CQVertex** b) {
    perimeter = 0.0;
    *a = *b = nullptr;
    if (!loop || !start) return nullptr;
    // The same nodes relinked in the other order; restored before returning.
    loop = g_slist_reverse(loop);
    GSList* entry = g_slist_find(loop, start->data);
    GSList* sub = entry ? SearchDivision(*this, loop, entry, false, perimeter, a, b) : nullptr;
    loop = g_slist_reverse(loop);
    return sub;
}

GSList* CQFillHole::AfterDivdeLoopProcessHoleList(GSList*& loop, GSList*& subLoop, CQUSurface*) {
    if (!subLoop) return loop;
    GSList* last = g_slist_last(subLoop);
    auto* divider = static_cast<CQEDGE*>(last->data);
    subLoop = g_slist_delete_link(subLoop, last);
    if (!subLoop) return loop;
    if (GSList* entry = g_slist_find(loop, subLoop->data)) entry->data = divider;
    for (GSList* l = subLoop->next; l; l = l->next) loop = g_slist_remove(loop, l->data);
    return loop;
}

void CQFillHole::Fill_Triangle_With_Input_Main(GSList* loop, CQUSurface* surface,
                                               GSList*& newFaces) {
    if (!loop || !surface) {
        g_slist_free(loop);
        return;
    }
    FaceTableOf(surface);
    std::vector<CQEDGE*> madeDividers;
    // 2. Every division takes at least two loop edges out for one dividing edge, so the loop
    // shrinks with each one.
    while (g_slist_length(loop) > 3) {
        MarkHoleConcaveVertex(surface, loop);
        Offer best;
        auto consider = [&best](GSList* sub, double perimeter, CQVertex* a, CQVertex* b) {
            if (sub && perimeter < best.perimeter) {
                g_slist_free(best.subLoop);
                best = Offer{sub, perimeter, a, b};
            } else {
                g_slist_free(sub);
            }
        };
        for (GSList* l = loop; l; l = l->next) {
            GSList* next = NextClosed(loop, l);
            CQVertex* a = nullptr;
            CQVertex* b = nullptr;
            CQVertex* r = FindJointVertexAndOnterVertex(EdgeOf(l), EdgeOf(next), &a, &b);
            if (!r || !r->m_Flag) continue;
            double perimeter = 0.0;
            GSList* sub = FindDevideHoleLoop(loop, l, r, surface, perimeter, &a, &b);
            consider(sub, perimeter, a, b);
            sub = FindDevideHoleLoop_Reverse(loop, next, r, surface, perimeter, &a, &b);
            consider(g_slist_reverse(sub), perimeter, a, b);
        }
        if (!best.subLoop) break;
        // 3. The dividing edge closes the sub-loop, which is filled; the loop keeps the rest.
        CQEDGE* divider = best.a->FindConnectEdge(best.b);
        if (!divider) {
            divider = CQEDGE::AddEdge(best.a, best.b);
            if (divider) madeDividers.push_back(divider);
        }
        if (!divider) {
            WriteLogToFCPFromView(
                CString(L"Hole filling: a dividing edge could be neither found nor made; the "
                        L"hole is left partly open."));
            g_slist_free(best.subLoop);
            g_slist_free(loop);
            loop = nullptr;
            break;
        }
        divider->m_Vertex[0] = best.a;
        divider->m_Vertex[1] = best.b;
        divider->m_Flag = true;
        GSList* sub = g_slist_append(best.subLoop, divider);
        GSList* update = g_slist_copy(sub);
        loop = AfterDivdeLoopProcessHoleList(loop, update, surface);
        g_slist_free(update);
        Fill_Triangle_With_Input_Data(sub, surface, newFaces);
    }
    // 4. What remains is ear-filled; fewer than three edges close nothing.
    if (g_slist_length(loop) >= 3)
        Fill_Triangle_With_Input_Data(loop, surface, newFaces);
    else
        g_slist_free(loop);
    // A dividing edge made for a part that could not be filled is no edge of the surface.
    for (CQEDGE* e : madeDividers)
        if (e->m_FaceArray.empty()) delete e;
}
