#include <algorithm>
#include <cmath>
#include <functional>

#include "corvane/DataModelGlobals.h"
#include "lumivex/BasicMeshTool.h"
#include "repair/internal/Orientation.h"
#include "trellis/DataProjectCheckSurfaceSituation.h"

namespace {

// Orientation of four nodes by GTS's exact predicate with simulation of simplicity. GTS breaks
// ties by the order of the point addresses, so the copies are laid out in the order of their
// nodes' addresses: the same nodes always get the same tie-break. Most calls are far from a
// tie, and the floating-point determinant settles them first.
int Orientation(const CVertexData* a, const CVertexData* b, const CVertexData* c,
                const CVertexData* d) {
    if (const int sign = repair_internal::CertainOrientation(a->m_Position, b->m_Position,
                                                             c->m_Position, d->m_Position))
        return sign;
    const CVertexData* nodes[4] = {a, b, c, d};
    const CVertexData* sorted[4] = {a, b, c, d};
    std::sort(sorted, sorted + 4, std::less<const CVertexData*>());
    GtsPoint points[4];
    GtsPoint* of[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int i = 0; i < 4; ++i) {
        const int rank = static_cast<int>(std::find(sorted, sorted + 4, nodes[i]) - sorted);
        // A node named twice shares its copy, as GTS would see one point.
        GtsPoint* p = &points[rank];
        p->x = nodes[i]->m_Position.x;
        p->y = nodes[i]->m_Position.y;
        p->z = nodes[i]->m_Position.z;
        of[i] = p;
    }
    return gts_point_orientation_3d_sos(of[0], of[1], of[2], of[3]);
}

// True when the segment p-q and the triangle a-b-c lie apart along an axis across one of the
// triangle's edges or across the segment, in the triangle's plane (two convex sets in a plane
// are apart along one of these), by more than the rounding of the projections can blur: their
// error is below 4e-16 of |w|_1 times the largest coordinate, the margin a thousand times that.
// Sets apart by a positive gap stay apart under any perturbation small enough for simulation
// of simplicity, so the exact test below would answer no. Most pairs of a flat face's
// neighbours are settled here, where every orientation is a tie.
bool ClearlyApart(const Vec3f& p, const Vec3f& q, const Vec3f& a, const Vec3f& b, const Vec3f& c) {
    const Vec3f n = (b - a).cross(c - a);
    const Vec3f axes[4] = {n.cross(b - a), n.cross(c - b), n.cross(a - c), n.cross(q - p)};
    double largest = 0.0;
    for (const Vec3f* v : {&p, &q, &a, &b, &c})
        largest = std::max({largest, std::fabs(v->x), std::fabs(v->y), std::fabs(v->z)});
    for (const Vec3f& w : axes) {
        const double margin = 1e-12 * (std::fabs(w.x) + std::fabs(w.y) + std::fabs(w.z)) * largest;
        const double sp = w.dot(p), sq = w.dot(q);
        const double ta = w.dot(a), tb = w.dot(b), tc = w.dot(c);
        const double segLo = std::min(sp, sq), segHi = std::max(sp, sq);
        const double triLo = std::min({ta, tb, tc}), triHi = std::max({ta, tb, tc});
        if (segLo > triHi + margin || triLo > segHi + margin) return true;
    }
    return false;
}

// GTS's segment-triangle test (boundary counted as inside) for the segment p-q.
bool SegmentCrossesTriangle(const CVertexData* p, const CVertexData* q, const CVertexData* t0,
                            const CVertexData* t1, const CVertexData* t2) {
    // Both ends certainly on one side of the plane, or the two clearly apart: the exact test
    // answers no.
    const int c1 = repair_internal::CertainOrientation(t0->m_Position, t1->m_Position,
                                                       t2->m_Position, q->m_Position);
    if (c1 != 0 && c1 == repair_internal::CertainOrientation(t0->m_Position, t1->m_Position,
                                                             t2->m_Position, p->m_Position))
        return false;
    if (ClearlyApart(p->m_Position, q->m_Position, t0->m_Position, t1->m_Position, t2->m_Position))
        return false;
    int o1 = Orientation(t0, t1, t2, q);
    int o2 = Orientation(t0, t1, t2, p);
    const CVertexData* e = q;  // the end on the positive side
    const CVertexData* d = p;
    if (o1 < 0 || o2 > 0) {
        std::swap(e, d);
        std::swap(o1, o2);
    }
    if (o1 < 0 || o2 > 0) return false;
    return Orientation(t0, d, t2, e) >= 0 && Orientation(t0, t1, d, e) >= 0 &&
           Orientation(t1, t2, d, e) >= 0;
}

// Squared distance from a point to the face: a quadrangle as its two triangles.
double PointFaceDistance2(const Vec3f& p, const CTriangleData* f) {
    const Vec3f& a = f->m_Vertex[0]->m_Position;
    const Vec3f& b = f->m_Vertex[1]->m_Position;
    const Vec3f& c = f->m_Vertex[2]->m_Position;
    double d2 = CBasicMeshTool::PointtriangleDistance2(p, a, b, c);
    if (!f->m_bTriangle && f->m_Vertex[3])
        d2 = std::min(d2,
                      CBasicMeshTool::PointtriangleDistance2(p, c, f->m_Vertex[3]->m_Position, a));
    return d2;
}

// The box of a face's corners and how far a point must lie beyond it, along one axis, to be
// farther than `tolerance` from the face whatever the rounding of the closest point computed
// on it (which lies in the box): the tolerance and a margin of a billionth of the largest
// coordinate, far above that rounding. Most candidate pairs end here, before the exact test.
struct FaceReach {
    double lo[3], hi[3];
    double reach;
    FaceReach(const CTriangleData* f, double tolerance) {
        const Vec3f& first = f->m_Vertex[0]->m_Position;
        lo[0] = hi[0] = first.x, lo[1] = hi[1] = first.y, lo[2] = hi[2] = first.z;
        for (int i = 1; i < (f->m_bTriangle ? 3 : 4); ++i) {
            const Vec3f& q = f->m_Vertex[i]->m_Position;
            const double d[3] = {q.x, q.y, q.z};
            for (int k = 0; k < 3; ++k)
                lo[k] = std::min(lo[k], d[k]), hi[k] = std::max(hi[k], d[k]);
        }
        double largest = 0.0;
        for (int k = 0; k < 3; ++k)
            largest = std::max({largest, std::fabs(lo[k]), std::fabs(hi[k])});
        reach = tolerance * (1.0 + 1e-9) + 1e-9 * (1.0 + largest);
    }
    // True when p is certainly farther than the tolerance from the face.
    bool ClearlyBeyond(const Vec3f& p) const {
        const double c[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k)
            if (lo[k] - c[k] > reach || c[k] - hi[k] > reach) return true;
        return false;
    }
};

bool HasCorners(const CTriangleData* f) {
    return f && f->m_Vertex[0] && f->m_Vertex[1] && f->m_Vertex[2] &&
           (f->m_bTriangle || f->m_Vertex[3]);
}

bool IsNodeOf(const CVertexData* v, const CTriangleData* f) {
    for (int i = 0; i < f->GetNodeCount(); ++i)
        if (f->m_Vertex[i] == v) return true;
    return false;
}

// The first edge of f2 (slots 0, 1, 2) without a node of f1 that crosses f1; null when none.
CEdgeData* FirstCrossingEdge(CTriangleData* f1, CTriangleData* f2) {
    if (f1 == f2 || !HasCorners(f1) || !HasCorners(f2)) return nullptr;
    for (int i = 0; i < 3; ++i) {
        CEdgeData* e = f2->m_Edge[i];
        if (!e || !e->m_Vertex[0] || !e->m_Vertex[1]) continue;
        if (IsNodeOf(e->m_Vertex[0], f1) || IsNodeOf(e->m_Vertex[1], f1)) continue;
        if (CDataProjectCheckSurfaceSituation::segment_triangle_intersection(e, f1)) return e;
    }
    return nullptr;
}

CTriangleData* FaceOf(GtsBBox* box) { return static_cast<CTriangleData*>(box->bounded); }

}  // namespace

bool CDataProjectCheckSurfaceSituation::segment_triangle_intersection(CEdgeData* edge,
                                                                      CTriangleData* face) {
    if (!edge || !edge->m_Vertex[0] || !edge->m_Vertex[1] || !HasCorners(face)) return false;
    const CVertexData* p = edge->m_Vertex[0];
    const CVertexData* q = edge->m_Vertex[1];
    CVertexData* const* t = face->m_Vertex;
    if (SegmentCrossesTriangle(p, q, t[0], t[1], t[2])) return true;
    // A quadrangle is crossed when either of its triangles is.
    if (!face->m_bTriangle && SegmentCrossesTriangle(p, q, t[2], t[3], t[0])) return true;
    return CheckEdgeNodeTooClose(edge, face);
}

bool CDataProjectCheckSurfaceSituation::CheckEdgeNodeTooClose(CEdgeData* edge,
                                                              CTriangleData* face) {
    if (!edge || !edge->m_Vertex[0] || !edge->m_Vertex[1] || !HasCorners(face)) return false;
    const double limit = G_TooClose_Tolerance * G_TooClose_Tolerance;
    const FaceReach box(face, std::fabs(G_TooClose_Tolerance));
    const auto tooClose = [&](const Vec3f& p) {
        return !box.ClearlyBeyond(p) && PointFaceDistance2(p, face) < limit;
    };
    return tooClose(edge->m_Vertex[0]->m_Position) || tooClose(edge->m_Vertex[1]->m_Position);
}

bool CDataProjectCheckSurfaceSituation::FaceEdgeCrossesFace(CTriangleData* f1, CTriangleData* f2) {
    return FirstCrossingEdge(f1, f2) != nullptr;
}

void CDataProjectCheckSurfaceSituation::CheckSelfIntersection(GtsBBox* box1, GtsBBox* box2,
                                                              gpointer array) {
    CTriangleData* f1 = FaceOf(box1);
    CTriangleData* f2 = FaceOf(box2);
    if (!FirstCrossingEdge(f1, f2)) return;
    g_ptr_array_add(static_cast<GPtrArray*>(array), f1);
    g_ptr_array_add(static_cast<GPtrArray*>(array), f2);
}

void CDataProjectCheckSurfaceSituation::CheckSelfIsIntersection(GtsBBox* box1, GtsBBox* box2,
                                                                gpointer flag) {
    int* found = static_cast<int*>(flag);
    if (*found) return;
    if (FirstCrossingEdge(FaceOf(box1), FaceOf(box2))) *found = 1;
}
