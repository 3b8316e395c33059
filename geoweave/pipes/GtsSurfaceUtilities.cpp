// GTS surface utilities beside the channel code: hash-shared surface building, face copies,
// marks collected into the global tables, boundary zipping, the three-ray inside test and the
// conversion into a CSurfaceData.
#include "pipes/internal/GtsSurfaceUtilities.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "corvane/SurfaceData.h"
#include "legacy/internal/LegacyMeshArrays.h"
#include "pipes/internal/RouteLabelling.h"
#include "trellis/GtsDataTool.h"

// Builds, copies, marks and joins GTS triangle meshes. New faces go through one path that hashes
// each corner into a bucket, reuses a matching vertex or makes one, and then shares edges between
// vertices that already existed. Most other functions are callbacks for the GTS walks: they read
// and set one mark per object and collect results in the global tables defined here, which callers
// must reset between runs. Zipping uses the same mark for open edges and used vertices, and adds
// its triangles through the shared builder.
MarkedPointTableState MarkedPointTable;
CrossingFaceTableState CrossingFaceTable;
NearestTriangleTableState NearestTriangleTable;
// Keyed by vertex address, so entries must go before their vertices are destroyed; otherwise a new
// vertex at the same address would inherit the old class.
std::unordered_map<const GtsVertex*, int> GtsVertexClassTable;

namespace {

// How a builder resolves its corners.
struct CornerRule {
    bool rounded = false;          // coordinates through single precision
    double tolerance = -1.0;       // < 0: exact lookup; else within this distance
    GtsVertex* source = nullptr;   // the copied vertex (for its mark), when copying
    bool counter = false;          // new vertices carry a heap counter set to 0
    const int* numbers = nullptr;  // per corner, a number for the reserved pointer of a new vertex
    int corner = 0;
};

// The vertex at `p` in its bucket, made and prepended when none matches.
GtsVertex* ResolveCorner(const double p[3], GSList** buckets, int n, GtsSurface* surface,
                         const CornerRule& rule, bool& found) {
    // A reference to the bucket's head, so that prepending a vertex updates the caller's array.
    // The array must have n entries and be used with the same n throughout, or vertices stored
    // earlier are looked up in the wrong bucket.
    GSList*& bucket = buckets[GtsCoordinateBucket(p[0], p[1], p[2], n)];
    GtsVertex* v = rule.tolerance < 0.0
                       ? SearchSamePositionVertex(bucket, p[0], p[1], p[2])
                       : SearchNearPositionVertex(bucket, p[0], p[1], p[2], rule.tolerance);
    found = v != nullptr;
    // A vertex that is found keeps its own mark and number: the first face to create it decides
    // both.
    if (found) return v;
    v = gts_vertex_new(surface->vertex_class, p[0], p[1], p[2]);
    if (rule.source != nullptr) SetGtsMark(v, IsGtsMarked(rule.source));
    if (rule.counter) legacy_internal::SetReservedInt(v, 0);
    // Counter and number occupy the same reserved pointer, so with both set the number would
    // overwrite the 0. The rules built in this code set at most one of them.
    if (rule.numbers != nullptr) legacy_internal::SetReservedInt(v, rule.numbers[rule.corner]);
    bucket = g_slist_prepend(bucket, v);
    return v;
}

// The face (V1, V2, V3) of resolved corners: edges e1 (V3, V2), e2 (V1, V3), e3 (V2, V1), an
// edge between two found corners reused. Nothing (false) when two corners are one vertex.
bool AddResolvedFace(GtsSurface* surface, GtsVertex* const v[3], const bool found[3]) {
    // Two corners become one vertex when the lookup merges them, for instance after rounding.
    // Vertices made for a refused face stay in their buckets and can be reused later.
    if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) return false;
    // A corner that was just created has no segments yet, so no existing edge can join it and the
    // search is skipped.
    auto edge = [&](int a, int b) {
        return found[a] && found[b] ? FindOrCreateGtsEdge(surface, v[a], v[b])
                                    : gts_edge_new(surface->edge_class, v[a], v[b]);
    };
    GtsEdge* e1 = edge(2, 1);
    GtsEdge* e2 = edge(0, 2);
    GtsEdge* e3 = edge(1, 0);
    gts_surface_add_face(surface, gts_face_new(surface->face_class, e1, e2, e3));
    return true;
}

// Adds the triangle of three corner positions (sources: the copied vertices or null).
bool AddCornerTriangle(GtsSurface* surface, const double p[3][3], GtsVertex* const sources[3],
                       GSList** buckets, int n, CornerRule rule) {
    GtsVertex* v[3];
    bool found[3];
    for (int k = 0; k < 3; ++k) {
        // Works on a copy, so rounding leaves the caller's coordinates alone. Through float, 0.1
        // becomes about 0.1000000015; corners that differ by less than single precision can then
        // match in the exact lookup.
        double q[3] = {p[k][0], p[k][1], p[k][2]};
        if (rule.rounded)
            for (double& c : q) c = static_cast<float>(c);
        rule.source = sources[k];
        rule.corner = k;
        v[k] = ResolveCorner(q, buckets, n, surface, rule, found[k]);
    }
    return AddResolvedFace(surface, v, found);
}

// A face's three corner vertices and their positions.
void FaceCorners(gpointer face, GtsVertex* v[3], double p[3][3]) {
    GtsEdge *e1, *e2, *e3;
    gts_triangle_vertices_edges(GTS_TRIANGLE(face), nullptr, &v[0], &v[1], &v[2], &e1, &e2, &e3);
    for (int k = 0; k < 3; ++k) {
        p[k][0] = GTS_POINT(v[k])->x;
        p[k][1] = GTS_POINT(v[k])->y;
        p[k][2] = GTS_POINT(v[k])->z;
    }
}

// The exact copy of a face into the surface named by data {surface, int* n, buckets}.
void CopyFaceExactly(gpointer face, gpointer data, bool counter) {
    // The word order here differs from that of CopyOutsideGtsFace, so the two data arrays cannot
    // be exchanged. Coordinates are rounded to single precision; what is exact is the vertex
    // lookup. With `counter` the sources are null, so marks are not carried over and new vertices
    // start at 0 instead.
    auto** words = static_cast<gpointer*>(data);
    GtsVertex* v[3];
    double p[3][3];
    FaceCorners(face, v, p);
    CornerRule rule;
    rule.rounded = true;
    rule.counter = counter;
    GtsVertex* const sources[3] = {counter ? nullptr : v[0], counter ? nullptr : v[1],
                                   counter ? nullptr : v[2]};
    AddCornerTriangle(static_cast<GtsSurface*>(words[0]), p, sources,
                      static_cast<GSList**>(words[2]), *static_cast<int*>(words[1]), rule);
}

double Distance(GtsVertex* a, GtsVertex* b) {
    return gts_point_distance(GTS_POINT(a), GTS_POINT(b));
}

// The other end of segment s from v.
GtsVertex* OtherEnd(GtsSegment* s, GtsVertex* v) { return s->v1 == v ? s->v2 : s->v1; }

// One zipping candidate: the triangle (first, second, third) over the open edge `edge`.
struct ZipCandidate {
    GtsVertex* v[3] = {nullptr, nullptr, nullptr};
    GtsEdge* edge = nullptr;
    // Starting at the largest double lets the first open edge replace the empty candidate.
    double distance = DBL_MAX;
};

// Candidates over the open edges at `at`: triangle (other, w, at) at |other - w|; only a
// strictly smaller distance replaces `best`.
void OpenEdgeCandidates(GtsVertex* at, GtsVertex* other, ZipCandidate& best) {
    // A marked edge counts as open. The distance measured is that of the new side the triangle
    // would create, since its other two sides are the open edge and the line between the given
    // vertices. Calling this twice with the same `best` compares the edges at both vertices, and a
    // tie keeps the earlier one.
    for (GSList* i = at->segments; i != nullptr; i = i->next) {
        GtsSegment* s = GTS_SEGMENT(i->data);
        if (!GTS_IS_EDGE(s) || !IsGtsMarked(s)) continue;
        GtsVertex* w = OtherEnd(s, at);
        const double d = Distance(other, w);
        if (d < best.distance) {
            best.distance = d;
            best.v[0] = other, best.v[1] = w, best.v[2] = at;
            best.edge = GTS_EDGE(s);
        }
    }
}

// Closes the candidate's open edge, marks its vertices and adds its triangle to the target.
void TakeCandidate(const ZipCandidate& c, GSList** buckets, int n, GtsSurface* target) {
    // Clearing the mark keeps this edge from being chosen again, which is also what makes the
    // zipping walk end. The vertex marks stop a later search from starting at the same place.
    SetGtsMark(c.edge, false);
    for (GtsVertex* v : c.v) SetGtsMark(v, true);
    AddTriangleToGtsSurface(target, GTS_POINT(c.v[0]), GTS_POINT(c.v[1]), GTS_POINT(c.v[2]),
                            buckets, n);
}

// Counts the tree's triangles crossed by the segment from p to `far`; frees the box list.
int CountCrossings(GSList* boxes, GtsPoint* p, GtsPoint* far) {
    int count = 0;
    for (GSList* i = boxes; i != nullptr; i = i->next)
        count +=
            CGtsDataTool::ray_intersects_triangle(p, far, GTS_TRIANGLE(GTS_BBOX(i->data)->bounded));
    // Frees the list cells alone; the boxes still belong to the tree.
    g_slist_free(boxes);
    return count;
}

// The second argument is a flag in pointer form: null clears the mark, another value sets it.
gint MarkObject(gpointer object, gpointer on) {
    SetGtsMark(object, on != nullptr);
    return 0;
}

}  // namespace

// Hashes a position to a bucket from 0 to n - 1. For (0.25, 0.5, 1) and n = 100 the key is (1.5 +
// 0.25 + 5) * 100 = 675, which gives bucket 75. Equal coordinates always land together, which the
// exact lookup relies on. An n of zero or less and coordinates that are not finite give bucket 0.
int GtsCoordinateBucket(double x, double y, double z, int n) {
    if (n <= 0) return 0;
    double key = ((3.0 * y + x) + 5.0 * z) * n;
    if (!std::isfinite(key)) return 0;
    // The remainder is what subtracting whole multiples leaves, computed exactly: a 32-bit
    // quotient would itself overflow for keys beyond about 4.6e18.
    if (key > 2147483647.0)
        key = std::fmod(key, 2147483647.0);
    else if (key < -2147483648.0)
        key = std::fmod(key, 2147483648.0);
    const long long whole = static_cast<long long>(std::trunc(key));
    // The absolute value is needed because the remainder of a negative number is negative in C++
    // and would index before the array.
    return static_cast<int>(std::llabs(whole) % n);
}

// Every segment listed at `a` has `a` as one end, so finding `b` at either end is enough. The two
// vertices must differ, otherwise the first segment at `a` would match; AddResolvedFace refuses
// equal corners before it comes here.
GtsEdge* FindOrCreateGtsEdge(GtsSurface* surface, GtsVertex* a, GtsVertex* b) {
    for (GSList* i = a->segments; i != nullptr; i = i->next) {
        GtsSegment* s = GTS_SEGMENT(i->data);
        if (s->v1 == b || s->v2 == b) return GTS_EDGE(s);
    }
    return gts_edge_new(surface->edge_class, a, b);
}

// Uses the default rule: full double coordinates and exact lookup. In a bucket array that also
// holds rounded vertices, a corner at 0.1 does not match one stored as the float nearest to 0.1.
void AddTriangleToGtsSurface(GtsSurface* surface, GtsPoint* p1, GtsPoint* p2, GtsPoint* p3,
                             GSList** buckets, int n) {
    const double p[3][3] = {{p1->x, p1->y, p1->z}, {p2->x, p2->y, p2->z}, {p3->x, p3->y, p3->z}};
    GtsVertex* const none[3] = {nullptr, nullptr, nullptr};
    AddCornerTriangle(surface, p, none, buckets, n, CornerRule());
}

// Returns false, with no face added, when two corners share a vertex after rounding. numbers[k]
// reaches corner k only if that vertex is new.
bool AddRoundedTriangleToGtsSurface(GtsSurface* surface, const double p[3][3], const int numbers[3],
                                    GSList** buckets, int n) {
    CornerRule rule;
    rule.rounded = true;
    rule.numbers = numbers;
    GtsVertex* const none[3] = {nullptr, nullptr, nullptr};
    return AddCornerTriangle(surface, p, none, buckets, n, rule);
}

// New vertices take the mark of the vertex they were copied from.
gint CopyGtsFaceKeepFlags(gpointer face, gpointer data) {
    CopyFaceExactly(face, data, false);
    return 0;
}

// New vertices start unmarked by the copy, with a counter of 0 in the reserved pointer.
gint CopyGtsFaceWithCounter(gpointer face, gpointer data) {
    CopyFaceExactly(face, data, true);
    return 0;
}

// Data is {buckets, int* n, surface, double* tolerance}. Corners are merged within the tolerance
// and marks are not copied.
gint CopyOutsideGtsFace(gpointer face, gpointer data) {
    auto** words = static_cast<gpointer*>(data);
    GtsVertex* v[3];
    double p[3][3];
    FaceCorners(face, v, p);
    int classified = 0, first = 0;
    for (GtsVertex* corner : v) {
        const int c = GtsVertexClassOf(corner);
        classified += c == 1 || c == 2;
        first += c == 1;
    }
    // A face is dropped when its three corners are in class 1 or 2 and not all of them in class 1.
    // So (1, 1, 1) is copied, (1, 1, 2) and (2, 2, 2) are dropped, and (2, 2, 0) is copied because
    // one corner has no class.
    if (classified == 3 && first != 3) return 0;
    CornerRule rule;
    rule.tolerance = *static_cast<double*>(words[3]);
    GtsVertex* const none[3] = {nullptr, nullptr, nullptr};
    AddCornerTriangle(static_cast<GtsSurface*>(words[2]), p, none, static_cast<GSList**>(words[0]),
                      *static_cast<int*>(words[1]), rule);
    return 0;
}

void ConvertGtsSurfaceToSurfaceData(GtsSurface* surface, CSurfaceData* target) {
    if (surface == nullptr || target == nullptr) return;
    // An existing table is kept and the new faces are added beside its entries. Null hash and
    // compare functions make the triangle's address the key.
    if (target->m_FaceTable == nullptr) target->m_FaceTable = g_hash_table_new(nullptr, nullptr);
    struct Walk {
        CSurfaceData* target;
        std::unordered_map<GtsVertex*, CVertexData*> nodes;
    } walk{target, {}};
    gts_surface_foreach_face(
        surface,
        [](gpointer face, gpointer data) -> gint {
            auto* w = static_cast<Walk*>(data);
            GtsVertex *a, *b, *c;
            gts_triangle_vertices(GTS_TRIANGLE(face), &a, &b, &c);
            auto* t = new CTriangleData();
            t->m_bTriangle = true;
            GtsVertex* corners[3] = {a, b, c};
            for (int k = 0; k < 3; ++k) {
                // A reference into the map: a corner seen for the first time reads as null and is
                // filled in place, so neighbouring triangles share one node.
                CVertexData*& node = w->nodes[corners[k]];
                if (node == nullptr) {
                    const GtsPoint* p = GTS_POINT(corners[k]);
                    node = new CVertexData(p->x, p->y, p->z);
                }
                t->m_Vertex[k] = node;
            }
            const Vec3f& n0 = t->m_Vertex[0]->m_Position;
            const Vec3f& n1 = t->m_Vertex[1]->m_Position;
            const Vec3f& n2 = t->m_Vertex[2]->m_Position;
            // The direction follows the corner order: (0,0,0), (1,0,0), (0,1,0) gives (1,0,0) x
            // (-1,1,0) = (0,0,1).
            t->m_Normal = (n1 - n0).cross(n2 - n1);
            t->m_Normal.normalize();
            g_hash_table_insert(w->target->m_FaceTable, t, t);
            return 0;
        },
        &walk);
    target->HastableUpdataVector(nullptr);
}

// The two arrays are parallel, so both must grow together or later pairs would be matched wrongly.
void CrossingFaceTableState::AddUnique(int32_t face, int32_t number) {
    if (!Contains(face, number)) {
        FaceNumbers.Add(face);
        Numbers.Add(number);
    }
}

bool CrossingFaceTableState::Contains(int32_t face, int32_t number) const {
    for (int i = 0; i < FaceNumbers.GetSize(); ++i)
        if (FaceNumbers[i] == face && Numbers[i] == number) return true;
    return false;
}

// Uses find and not the index operator, so asking about an unknown vertex does not add an entry.
int GtsVertexClassOf(const GtsVertex* vertex) {
    const auto found = GtsVertexClassTable.find(vertex);
    return found == GtsVertexClassTable.end() ? 0 : found->second;
}

// Vertices, edges and faces carry the same kind of mark, and its meaning changes with the stage:
// on a boundary, inside, open or already used. Marks left from one stage are read by the next
// unless they are cleared.
bool IsGtsMarked(gpointer object) { return legacy_internal::IsLegacyMarked(object); }
void SetGtsMark(gpointer object, bool on) { legacy_internal::SetLegacyMark(object, on); }

// Count, not the vector's size, is the write position. Setting Count to 0 reuses the storage,
// after which Points can be longer than Count.
gint CollectGtsVertexPoint(gpointer vertex, gpointer data) {
    auto* out = static_cast<CollectedGtsPoints*>(data);
    const GtsPoint* p = GTS_POINT(vertex);
    const size_t at = static_cast<size_t>(out->Count);
    if (out->Points.size() <= at) out->Points.resize(at + 1);
    out->Points[at] = {p->x, p->y, p->z};
    ++out->Count;
    return 0;
}

// Raises the same Count that CollectMarkedGtsVertex writes at, so Count must be reset between
// counting and collecting.
gint CountMarkedGtsObject(gpointer object, gpointer) {
    if (IsGtsMarked(object)) ++MarkedPointTable.Count;
    return 0;
}

gint CollectMarkedGtsVertex(gpointer vertex, gpointer) {
    if (!IsGtsMarked(vertex)) return 0;
    const GtsPoint* p = GTS_POINT(vertex);
    const size_t at = static_cast<size_t>(MarkedPointTable.Count);
    if (MarkedPointTable.Points.size() <= at) MarkedPointTable.Points.resize(at + 1);
    MarkedPointTable.Points[at] = {p->x, p->y, p->z};
    ++MarkedPointTable.Count;
    return 0;
}

// Data is the address of the surface pointer. An edge is a boundary when it belongs to a single
// face of that surface. Marks are only set here, so old ones remain.
gint MarkBoundaryGtsEdge(gpointer edge, gpointer data) {
    GtsSurface* surface = *static_cast<GtsSurface**>(data);
    if (gts_edge_is_boundary(GTS_EDGE(edge), surface) == nullptr) return 0;
    SetGtsMark(edge, true);
    SetGtsMark(GTS_SEGMENT(edge)->v1, true);
    SetGtsMark(GTS_SEGMENT(edge)->v2, true);
    return 0;
}

// Data is a pointer to a pointer to the number. A triangle with marked and unmarked corners
// contributes the shape face number held in its reserved pointer; values below 1 are left out
// since face numbers start at 1.
gint RecordMixedGtsFace(gpointer face, gpointer data) {
    const int32_t number = **static_cast<int32_t**>(data);
    GtsTriangle* t = GTS_TRIANGLE(face);
    bool mixed = false;
    for (GtsEdge* e : {t->e1, t->e2, t->e3})
        mixed |= IsGtsMarked(GTS_SEGMENT(e)->v1) != IsGtsMarked(GTS_SEGMENT(e)->v2);
    const int faceNumber = legacy_internal::ReservedInt(face);
    if (mixed && faceNumber >= 1) CrossingFaceTable.AddUnique(faceNumber, number);
    return 0;
}

gint RecordNearestGtsTriangle(gpointer vertex, gpointer data) {
    GNode* tree = *static_cast<GNode**>(data);
    if (!IsGtsMarked(vertex) || tree == nullptr) return 0;
    // The boxes are only candidates for the closest triangle; the exact distance below makes the
    // choice, and the first of equal distances wins.
    GSList* boxes = gts_bb_tree_point_closest_bboxes(tree, GTS_POINT(vertex));
    GtsTriangle* best = nullptr;
    double bestDistance = DBL_MAX;
    for (GSList* i = boxes; i != nullptr; i = i->next) {
        GtsTriangle* t = GTS_TRIANGLE(GTS_BBOX(i->data)->bounded);
        const double d = gts_point_triangle_distance(GTS_POINT(vertex), t);
        if (d < bestDistance) bestDistance = d, best = t;
    }
    g_slist_free(boxes);
    if (best != nullptr) {
        // The two lists are parallel: triangle i is the nearest one to vertex i.
        NearestTriangleTable.Triangles.push_back(best);
        NearestTriangleTable.Vertices.push_back(GTS_VERTEX(vertex));
    }
    return 0;
}

gint ClassifyInsideGtsPoint(gpointer vertex, gpointer data) {
    GNode* tree = *static_cast<GNode**>(data);
    if (tree == nullptr) return 0;
    GtsPoint* p = GTS_POINT(vertex);
    // Either test is enough, and the three-ray test runs only when the GTS test says outside.
    const bool inside = gts_point_is_inside_surface(p, tree, FALSE) ||
                        point_is_inside_surface_three_axes(p, tree, false) == 1;
    if (!inside) return 0;
    SetGtsMark(vertex, true);
    int& c = GtsVertexClassTable[GTS_VERTEX(vertex)];
    // Class 1 is kept; a vertex without a class reads as 0 here and becomes 2.
    if (c != 1) c = 2;
    return 0;
}

gint TestClosedGtsEdge(gpointer edge, gpointer data) {
    auto** words = static_cast<gpointer*>(data);
    const GtsPoint* a = static_cast<GtsPoint*>(words[0]);
    const GtsPoint* b = static_cast<GtsPoint*>(words[1]);
    const GtsPoint* e1 = GTS_POINT(GTS_SEGMENT(edge)->v1);
    const GtsPoint* e2 = GTS_POINT(GTS_SEGMENT(edge)->v2);
    // Ends are compared by coordinates because the points asked about may be other vertex objects
    // than those of the surface walked.
    auto same = [](const GtsPoint* p, const GtsPoint* q) {
        return p->x == q->x && p->y == q->y && p->z == q->z;
    };
    const bool joins = (same(e1, a) && same(e2, b)) || (same(e1, b) && same(e2, a));
    if (joins && g_slist_length(GTS_EDGE(edge)->triangles) == 2)
        *static_cast<bool*>(words[2]) = false;
    return 0;
}

// Open is the starting answer, so it also holds when no edge joins the points or the surface is
// null. One matching edge with exactly two triangles turns it to false.
bool IsGtsEdgeOpen(GtsPoint* a, GtsPoint* b, GtsSurface* surface) {
    bool open = true;
    gpointer data[3] = {a, b, &open};
    if (surface != nullptr) gts_surface_foreach_edge(surface, TestClosedGtsEdge, data);
    return open;
}

int point_is_inside_surface_three_axes(GtsPoint* p, GNode* tree, bool isOpen) {
    if (p == nullptr || tree == nullptr) return 0;
    // The root box encloses the whole tree, so its upper limits show how far a ray has to reach.
    // The margin is a tenth of the limit's absolute value: 50 gives 55 and -20 gives -18.
    const GtsBBox* root = GTS_BBOX(tree->data);
    GtsPoint* far[3] = {
        gts_point_new(gts_point_class(), root->x2 + std::fabs(root->x2) / 10.0, p->y, p->z),
        gts_point_new(gts_point_class(), p->x, root->y2 + std::fabs(root->y2) / 10.0, p->z),
        gts_point_new(gts_point_class(), p->x, p->y, root->z2 + std::fabs(root->z2) / 10.0)};
    const int counts[3] = {
        CountCrossings(CGtsDataTool::gts_bb_tree_stabbed_xplus(tree, p), p, far[0]),
        CountCrossings(CGtsDataTool::gts_bb_tree_stabbed_yplus(tree, p), p, far[1]),
        CountCrossings(CGtsDataTool::gts_bb_tree_stabbed_zplus(tree, p), p, far[2])};
    for (GtsPoint* f : far) gts_object_destroy(GTS_OBJECT(f));
    // An odd number of crossings along an axis votes for inside, and two votes decide: counts of
    // 1, 2 and 3 hold two odd values, so the result is 1. With isOpen the answer is reversed, and
    // 1 means at most one odd count.
    const int odd = (counts[0] & 1) + (counts[1] & 1) + (counts[2] & 1);
    return isOpen ? (odd <= 1 ? 1 : 0) : (odd >= 2 ? 1 : 0);
}

void ZipGtsSurfaceBoundaries(GtsSurface* a, GtsSurface* b, GSList** buckets, int n,
                             double tolerance, GtsSurface* target, GNode* treeA) {
    if (a == nullptr || b == nullptr) return;
    for (GtsSurface* s : {a, b}) {
        GSList* boundary = gts_surface_boundary(s);
        for (GSList* i = boundary; i != nullptr; i = i->next) {
            // Passing the edge as its own flag sets its mark, meaning open; the null flags clear
            // its ends, meaning not used yet. Other edges are not touched, so inner edges must
            // come in unmarked or they would be taken for open ones.
            MarkObject(i->data, i->data);
            MarkObject(GTS_SEGMENT(i->data)->v1, nullptr);
            MarkObject(GTS_SEGMENT(i->data)->v2, nullptr);
        }
        g_slist_free(boundary);
    }
    ZipFromClosestBoundaryPair(a, b, buckets, n, tolerance, target, treeA);
}

void ZipFromClosestBoundaryPair(GtsSurface* a, GtsSurface* b, GSList** buckets, int n,
                                double tolerance, GtsSurface* target, GNode* treeA) {
    if (a == nullptr || b == nullptr || treeA == nullptr) return;
    // 1. The closest unmarked pair of boundary ends, q on b and u on a.
    GtsVertex *uBest = nullptr, *qBest = nullptr;
    // Each boundary end of b is compared with boundary ends of a on the triangles whose boxes in
    // treeA are nearest, so treeA must hold the triangles of a.
    double best = DBL_MAX;
    GSList* boundary = gts_surface_boundary(b);
    for (GSList* i = boundary; i != nullptr; i = i->next) {
        for (GtsVertex* q : {GTS_SEGMENT(i->data)->v1, GTS_SEGMENT(i->data)->v2}) {
            GSList* boxes = gts_bb_tree_point_closest_bboxes(treeA, GTS_POINT(q));
            for (GSList* j = boxes; j != nullptr; j = j->next) {
                GtsTriangle* t = GTS_TRIANGLE(GTS_BBOX(j->data)->bounded);
                for (GtsEdge* e : {t->e1, t->e2, t->e3}) {
                    if (gts_edge_is_boundary(e, a) == nullptr) continue;
                    for (GtsVertex* u : {GTS_SEGMENT(e)->v1, GTS_SEGMENT(e)->v2}) {
                        // Vertices already used in a zip are marked, so calling this again with
                        // the marks intact starts at a stretch not yet joined.
                        if (IsGtsMarked(u) || IsGtsMarked(q)) continue;
                        const double d = Distance(q, u);
                        if (d < best) best = d, uBest = u, qBest = q;
                    }
                }
            }
            g_slist_free(boxes);
        }
    }
    g_slist_free(boundary);
    if (uBest == nullptr || best > 2.0 * tolerance) return;
    // 2. The first triangle over an open edge at u or at q.
    ZipCandidate first;
    // Both vertices are tried, so the triangle may use an open edge of either surface. A tie goes
    // to the edge at uBest.
    OpenEdgeCandidates(uBest, qBest, first);
    OpenEdgeCandidates(qBest, uBest, first);
    if (first.edge == nullptr || first.distance > 2.0 * tolerance) return;
    TakeCandidate(first, buckets, n, target);
    // 3. The walk along the gap.
    GtsVertex* va = first.v[0];
    // If the triangle was (q, w, u) over the open edge u-w, the pair carried on is q and w, the
    // side still facing the gap.
    GtsVertex* vb = first.v[1];
    for (bool more = true; more;)
        ZipBoundaryStep(va, vb, buckets, n, tolerance, target, more, va, vb);
}

// Adds one triangle beside the line va-vb and hands back the next pair. The caller passes the same
// variables as input and output, which works because va and vb are taken by value.
void ZipBoundaryStep(GtsVertex* va, GtsVertex* vb, GSList** buckets, int n, double tolerance,
                     GtsSurface* target, bool& more, GtsVertex*& nextA, GtsVertex*& nextB) {
    // Cleared first, so that each early return below ends the caller's loop.
    more = false;
    // When the target already has two triangles on this line, the walk has met a closed part and
    // stops.
    if (!IsGtsEdgeOpen(GTS_POINT(va), GTS_POINT(vb), target)) return;
    if (va->segments == nullptr || vb->segments == nullptr) return;
    ZipCandidate c;
    OpenEdgeCandidates(va, vb, c);
    OpenEdgeCandidates(vb, va, c);
    if (c.edge == nullptr || c.distance > 2.0 * tolerance) return;
    TakeCandidate(c, buckets, n, target);
    nextA = c.v[0];
    nextB = c.v[1];
    more = true;
}

// Passes `handle` on as an array of pointers. The result is a fixed 0 and says nothing about how
// the labelling went.
unsigned int LabelRoutesThenClearLinesProc(void* handle) {
    LabelRoutesThenClearLines(static_cast<void**>(handle));
    return 0;
}
