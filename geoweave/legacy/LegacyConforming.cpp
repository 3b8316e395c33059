// Making the legacy triangles of one object slot agree with a touching slot's (a diagonal
// swapped for a missing edge, an edge flipped to a triangle the other slot has) and cutting
// holes around marked required points, whose rims are closed in a surface of their own.
#include "legacy/internal/LegacyConforming.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "corvane/Vec3f.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "legacy/internal/LegacyMeshArrays.h"
#include "lumivex/ANNTtool.h"
#include "pipes/internal/GtsSurfaceUtilities.h"
#include "surfacemesh/internal/FcxRequiredPoints.h"
#include "trellis/Progress.h"

GtsSurface* LegacyHoleFillSurface = nullptr;

namespace {

using legacy_internal::CheckTriangleCorners;
using legacy_internal::CornerCheck;
using Corners = std::array<int, 3>;

// One log line for a refused call or slot.
void LogRefused(const char* where, const std::string& why) {
    WriteLogToFCPFromView(CString((std::string(where) + ": " + why + "; nothing changed").c_str()));
}

// The slot's counts fit its arrays and `count` triangles fit its count.
bool SlotFits(const LegacyObjectSlot& s, int count) {
    return s.PointCount >= 0 && s.Points.size() >= 3 * static_cast<size_t>(s.PointCount) &&
           s.TriangleCount >= 0 && s.Triangles.size() >= 3 * static_cast<size_t>(s.TriangleCount) &&
           count >= 0 && count <= s.TriangleCount;
}

bool IsPointIndex(const LegacyObjectSlot& s, int i) { return i >= 0 && i < s.PointCount; }

int Corner(const LegacyObjectSlot& s, int t, int k) {
    return s.Triangles[3 * static_cast<size_t>(t) + static_cast<size_t>(k)];
}

void SetTriangle(LegacyObjectSlot& s, int t, int a, int b, int c) {
    int32_t* to = &s.Triangles[3 * static_cast<size_t>(t)];
    to[0] = a, to[1] = b, to[2] = c;
}

// The corners c run from a to b (b follows a in their cyclic order).
bool RunsFrom(const Corners& c, int a, int b) {
    for (size_t k = 0; k < 3; ++k)
        if (c[k] == a && c[(k + 1) % 3] == b) return true;
    return false;
}

Corners CornersOf(const LegacyObjectSlot& s, int t) {
    return {Corner(s, t, 0), Corner(s, t, 1), Corner(s, t, 2)};
}

// Rewrites two triangles that trade a diagonal for the new edge `made`: `first` gets the
// corners f and `second` the corners g, each reversed where needed so that `first` runs along
// its edge `kept` (an edge of its old corners) as before and `second` runs along `made` against
// `first`. Two triangles running one way along a shared edge would leave the surface
// inconsistently oriented for every later step.
void RewriteOrientedPair(LegacyObjectSlot& s, int first, Corners f, std::pair<int, int> kept,
                         int second, Corners g, std::pair<int, int> made) {
    if (RunsFrom(f, kept.first, kept.second) !=
        RunsFrom(CornersOf(s, first), kept.first, kept.second))
        std::swap(f[0], f[1]);
    if (RunsFrom(g, made.first, made.second) == RunsFrom(f, made.first, made.second))
        std::swap(g[0], g[1]);
    SetTriangle(s, first, f[0], f[1], f[2]);
    SetTriangle(s, second, g[0], g[1], g[2]);
}

// Point i (0-based) has a non-zero flag; a point without a flag entry counts as unflagged.
bool Flagged(const LegacyObjectSlot& s, int i) {
    return i >= 0 && static_cast<size_t>(i) < s.PointFlags.size() &&
           s.PointFlags[static_cast<size_t>(i)] != 0;
}

// Triangle t names existing points and all three are flagged.
bool Present(const LegacyObjectSlot& s, int t) {
    if (CheckTriangleCorners(s, t, nullptr) != CornerCheck::Valid) return false;
    for (int k = 0; k < 3; ++k)
        if (!Flagged(s, Corner(s, t, k) - 1)) return false;
    return true;
}

bool HasCorner(const LegacyObjectSlot& s, int t, int n) {
    return Corner(s, t, 0) == n || Corner(s, t, 1) == n || Corner(s, t, 2) == n;
}

// Triangle t has points a and b (1-based) as corners, in either direction.
bool HasEdge(const LegacyObjectSlot& s, int t, int a, int b) {
    return a != b && HasCorner(s, t, a) && HasCorner(s, t, b);
}

// The first corner of t that is neither a nor b.
int ThirdCorner(const LegacyObjectSlot& s, int t, int a, int b) {
    for (int k = 0; k < 3; ++k) {
        const int c = Corner(s, t, k);
        if (c != a && c != b) return c;
    }
    return 0;
}

// Some present triangle among the first `count` has the edge (a, b).
bool PresentEdge(const LegacyObjectSlot& s, int count, int a, int b) {
    for (int t = 0; t < count; ++t)
        if (Present(s, t) && HasEdge(s, t, a, b)) return true;
    return false;
}

// The first present triangle among the first `count` with the corners a, b and c, or -1.
int FindPresentTriangle(const LegacyObjectSlot& s, int count, int a, int b, int c) {
    if (a == b || b == c || a == c) return -1;
    for (int t = 0; t < count; ++t)
        if (Present(s, t) && HasCorner(s, t, a) && HasCorner(s, t, b) && HasCorner(s, t, c))
            return t;
    return -1;
}

Vec3f PointOf(const LegacyObjectSlot& s, int i) {
    return Vec3f(&s.Points[3 * static_cast<size_t>(i)]);
}

// The data point of LegacyKdSearch nearest to `p` that is a point of `s`, or -1; `distance`
// receives its distance.
int NearestKdPoint(const LegacyObjectSlot& s, const Vec3f& p, double& distance) {
    int index = -1;
    distance = ANNTtool::AnnSearchClosedis(LegacyKdSearch.Tree, p, index);
    return IsPointIndex(s, index) ? index : -1;
}

// The A triangles on the edge (q, u): the first two present ones, with their third corners.
struct EdgeNeighbours {
    int Triangle[2] = {-1, -1};
    int Third[2] = {0, 0};
};
EdgeNeighbours FirstTwoOnEdge(const LegacyObjectSlot& s, int count, int a, int b) {
    EdgeNeighbours n;
    int found = 0;
    for (int t = 0; t < count && found < 2; ++t) {
        if (!Present(s, t) || !HasEdge(s, t, a, b)) continue;
        n.Triangle[found] = t;
        n.Third[found] = ThirdCorner(s, t, a, b);
        ++found;
    }
    return n;
}

// Step 5 of the swap: the quadrilateral (q, u, x, w) split along (q, x) is split along (u, w).
// Of the pair, the other two triangles must not share their third corner, or the choice of x
// would be ambiguous; a missing partner cannot share one.
void SwapAroundCommonCorner(LegacyObjectSlot& a, int count, int q, int u, int w) {
    const EdgeNeighbours onU = FirstTwoOnEdge(a, count, q, u);
    const EdgeNeighbours onW = FirstTwoOnEdge(a, count, q, w);
    const int order[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (const auto& pair : order) {
        const int i = pair[0], j = pair[1];
        if (onU.Triangle[i] < 0 || onW.Triangle[j] < 0) continue;
        if (onU.Third[i] != onW.Third[j]) continue;
        const bool othersExist = onU.Triangle[1 - i] >= 0 && onW.Triangle[1 - j] >= 0;
        if (othersExist && onU.Third[1 - i] == onW.Third[1 - j]) continue;
        const int x = onU.Third[i];
        RewriteOrientedPair(a, onU.Triangle[i], {u, w, q}, {q, u}, onW.Triangle[j], {u, w, x},
                            {u, w});
        return;
    }
}

// The nearest slot point to (x, y, z), the first on ties.
int NearestSlotPoint(const LegacyObjectSlot& s, double x, double y, double z) {
    int best = -1;
    double bestDistance = DBL_MAX;
    for (int i = 0; i < s.PointCount; ++i) {
        const double* p = &s.Points[3 * static_cast<size_t>(i)];
        const double d =
            std::sqrt((p[0] - x) * (p[0] - x) + (p[1] - y) * (p[1] - y) + (p[2] - z) * (p[2] - z));
        if (d < bestDistance) best = i, bestDistance = d;
    }
    return best;
}

// Twice the signed area of (a, b, c) in the plane coordinates.
double Cross2(const std::array<double, 2>& a, const std::array<double, 2>& b,
              const std::array<double, 2>& c) {
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// p lies inside or on the triangle (a, b, c), which turns counter-clockwise.
bool InTriangle(const std::array<double, 2>& p, const std::array<double, 2>& a,
                const std::array<double, 2>& b, const std::array<double, 2>& c) {
    return Cross2(a, b, p) >= 0.0 && Cross2(b, c, p) >= 0.0 && Cross2(c, a, p) >= 0.0;
}

void AddFillTriangle(GtsVertex* a, GtsVertex* b, GtsVertex* c, GSList** buckets, int count) {
    AddTriangleToGtsSurface(LegacyHoleFillSurface, GTS_POINT(a), GTS_POINT(b), GTS_POINT(c),
                            buckets, count);
}

// A new empty LegacyHoleFillSurface; the old one is released with its flags and reserved
// pointers cleared first.
void ReplaceHoleFillSurface() {
    if (LegacyHoleFillSurface != nullptr) {
        FcxGroupGtsSurface old;
        old.Surface = LegacyHoleFillSurface;
    }
    LegacyHoleFillSurface = gts_surface_new(gts_surface_class(), gts_face_class(), gts_edge_class(),
                                            gts_vertex_class());
}

// The GTS surface of the slot's remaining triangles, vertices carrying their point numbers;
// `vertexOf[n]` is the vertex of point n (null when no triangle uses it).
GtsSurface* BuildRemainingSurface(const LegacyObjectSlot& s, std::vector<GtsVertex*>& vertexOf) {
    GtsSurface* surface = gts_surface_new(gts_surface_class(), gts_face_class(), gts_edge_class(),
                                          gts_vertex_class());
    vertexOf.assign(static_cast<size_t>(s.PointCount) + 1, nullptr);
    for (int t = 0; t < s.TriangleCount; ++t) {
        if (CheckTriangleCorners(s, t, nullptr) != CornerCheck::Valid) continue;
        const int n[3] = {Corner(s, t, 0), Corner(s, t, 1), Corner(s, t, 2)};
        if (n[0] == n[1] || n[1] == n[2] || n[0] == n[2]) continue;
        GtsVertex* v[3];
        for (int k = 0; k < 3; ++k) {
            GtsVertex*& at = vertexOf[static_cast<size_t>(n[k])];
            if (at == nullptr) {
                const Vec3f p = PointOf(s, n[k] - 1);
                at = gts_vertex_new(surface->vertex_class, p.x, p.y, p.z);
                legacy_internal::SetReservedInt(at, n[k]);
            }
            v[k] = at;
        }
        GtsEdge* e1 = FindOrCreateGtsEdge(surface, v[0], v[1]);
        GtsEdge* e2 = FindOrCreateGtsEdge(surface, v[1], v[2]);
        GtsEdge* e3 = FindOrCreateGtsEdge(surface, v[2], v[0]);
        gts_surface_add_face(surface, gts_face_new(surface->face_class, e1, e2, e3));
    }
    return surface;
}

// The closed loops of the rim edges, each edge once; a chain that does not close is dropped.
std::vector<std::vector<int>> ChainRimLoops(std::multimap<int, int> next) {
    std::vector<std::vector<int>> loops;
    while (!next.empty()) {
        auto first = next.begin();
        const int start = first->first;
        int at = first->second;
        next.erase(first);
        std::vector<int> loop = {start};
        while (at != start) {
            auto step = next.find(at);
            if (step == next.end()) break;
            loop.push_back(at);
            at = step->second;
            next.erase(step);
        }
        if (at == start && loop.size() >= 3) loops.push_back(std::move(loop));
    }
    return loops;
}

// One rim loop closed into LegacyHoleFillSurface: split at its marked vertices (kept points)
// into pieces from one marked vertex to the next, each closed by the chord between them, and
// the polygon of the marked vertices themselves, so that the pieces cover the hole.
void FillRimLoop(const std::vector<GtsVertex*>& loop, GSList** buckets, int count) {
    std::vector<size_t> marked;
    for (size_t i = 0; i < loop.size(); ++i)
        if (legacy_internal::IsLegacyMarked(loop[i])) marked.push_back(i);
    if (marked.size() < 2) {
        TriangulateLoopIntoGtsSurface(loop, buckets, count);
        return;
    }
    std::vector<GtsVertex*> inner;
    for (size_t m = 0; m < marked.size(); ++m) {
        const size_t from = marked[m], to = marked[(m + 1) % marked.size()];
        std::vector<GtsVertex*> piece;
        for (size_t i = from;; i = (i + 1) % loop.size()) {
            piece.push_back(loop[i]);
            if (i == to) break;
        }
        TriangulateLoopIntoGtsSurface(piece, buckets, count);
        inner.push_back(loop[from]);
    }
    TriangulateLoopIntoGtsSurface(inner, buckets, count);
}

// Closes the rims that the deleted triangles `removed` opened in slot `s`: the edges of
// deleted triangles that are boundary edges of the remaining surface, in the deleted
// triangles' direction so that the fill turns the way the slot did.
void CloseHoleRims(const LegacyObjectSlot& s, const std::vector<Corners>& removed,
                   const std::vector<FacetorRestrictPt>& kept) {
    if (removed.empty()) return;
    std::vector<GtsVertex*> vertexOf;
    GtsSurface* walked = BuildRemainingSurface(s, vertexOf);
    // Kept points mark their nearest vertex: the rim is split there.
    for (const FacetorRestrictPt& k : kept) {
        NearestGtsVertexSearch search;
        search.X = k.x, search.Y = k.y, search.Z = k.z;
        search.Distance = DBL_MAX;
        gts_surface_foreach_vertex(walked, FindNearestGtsVertexCallback, &search);
        if (search.Nearest < 0) continue;
        GtsObjectAtIndex mark;
        mark.Wanted = search.Nearest;
        gts_surface_foreach_vertex(walked, MarkGtsObjectAtIndexCallback, &mark);
    }
    std::set<std::pair<int, int>> seen;
    std::multimap<int, int> next;
    for (const Corners& c : removed) {
        for (int k = 0; k < 3; ++k) {
            const int a = c[static_cast<size_t>(k)], b = c[static_cast<size_t>((k + 1) % 3)];
            GtsVertex* va = vertexOf[static_cast<size_t>(a)];
            GtsVertex* vb = vertexOf[static_cast<size_t>(b)];
            if (va == nullptr || vb == nullptr || !seen.insert({a, b}).second) continue;
            GtsSegment* edge = gts_vertices_are_connected(va, vb);
            if (edge != nullptr && gts_edge_is_boundary(GTS_EDGE(edge), walked) != nullptr)
                next.emplace(a, b);
        }
    }
    const int count = std::max(1, s.TriangleCount / 20);
    std::vector<GSList*> buckets(static_cast<size_t>(count), nullptr);
    for (const std::vector<int>& numbers : ChainRimLoops(next)) {
        std::vector<GtsVertex*> loop;
        for (int n : numbers) loop.push_back(vertexOf[static_cast<size_t>(n)]);
        FillRimLoop(loop, buckets.data(), count);
    }
    for (GSList* bucket : buckets) g_slist_free(bucket);
    gts_surface_foreach_vertex(walked, FreeGtsVertexReserved, nullptr);
    FcxGroupGtsSurface holder;
    holder.Surface = walked;
}

// Snaps slot `o`'s required points onto its points, deletes the triangles around its hole
// centre and closes the rims opened.
void CutHoleInSlot(int o) {
    LegacyObjectSlot& s = LegacyObjectSlots[o];
    if (s.PointCount <= 0) return;
    if (!SlotFits(s, 0)) {
        LogRefused("hole cutting",
                   "legacy slot " + std::to_string(o) + " has counts beyond its arrays");
        return;
    }
    // 1. Snap; the last record marked as centre wins.
    std::vector<FacetorRestrictPt> kept;
    FacetorRestrictPt centre;
    int centrePoint = -1;
    for (int i = 0; i < FacetorRestrictPtTable.GetSize(); ++i) {
        FacetorRestrictPt& r = FacetorRestrictPtTable[i];
        if (r.ObjectIndex != o) continue;
        const int nearest = NearestSlotPoint(s, r.x, r.y, r.z);
        const Vec3f p = PointOf(s, nearest);
        r.x = p.x, r.y = p.y, r.z = p.z;
        if (r.Flag == 0) {
            kept.push_back(r);
        } else {
            centre = r;
            centrePoint = nearest;
        }
    }
    if (centrePoint < 0) return;
    // 2. The centre's triangles, then the walk from each of their corners.
    std::vector<Corners> removed;
    for (int t = 0; t < s.TriangleCount; ++t) {
        if (CheckTriangleCorners(s, t, nullptr) != CornerCheck::Valid) continue;
        if (!HasCorner(s, t, centrePoint + 1)) continue;
        const Corners c = {Corner(s, t, 0), Corner(s, t, 1), Corner(s, t, 2)};
        SetTriangle(s, t, 0, 0, 0);
        removed.push_back(c);
        for (int n : c)
            if (n != centrePoint + 1)
                RemoveLegacyTrianglesNearPoint(n - 1, s, centre, kept, removed);
    }
    // 3.
    CloseHoleRims(s, removed, kept);
}

}  // namespace

void TriangulateLoopIntoGtsSurface(const std::vector<GtsVertex*>& loop, GSList** buckets,
                                   int count) {
    if (LegacyHoleFillSurface == nullptr || loop.size() < 3) return;
    // Newell's normal of the loop: the loop turns counter-clockwise about it.
    double n[3] = {0.0, 0.0, 0.0};
    for (size_t i = 0; i < loop.size(); ++i) {
        const GtsPoint* a = GTS_POINT(loop[i]);
        const GtsPoint* b = GTS_POINT(loop[(i + 1) % loop.size()]);
        n[0] += (a->y - b->y) * (a->z + b->z);
        n[1] += (a->z - b->z) * (a->x + b->x);
        n[2] += (a->x - b->x) * (a->y + b->y);
    }
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0.0)) return;  // a loop without area closes nothing
    for (double& c : n) c /= length;
    // Plane axes e1, e2 with e1 x e2 = n.
    double e1[3] = {0.0, 0.0, 0.0};
    const int smallest = std::fabs(n[0]) <= std::fabs(n[1])
                             ? (std::fabs(n[0]) <= std::fabs(n[2]) ? 0 : 2)
                             : (std::fabs(n[1]) <= std::fabs(n[2]) ? 1 : 2);
    double axis[3] = {0.0, 0.0, 0.0};
    axis[smallest] = 1.0;
    e1[0] = axis[1] * n[2] - axis[2] * n[1];
    e1[1] = axis[2] * n[0] - axis[0] * n[2];
    e1[2] = axis[0] * n[1] - axis[1] * n[0];
    const double l1 = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
    for (double& c : e1) c /= l1;
    const double e2[3] = {n[1] * e1[2] - n[2] * e1[1], n[2] * e1[0] - n[0] * e1[2],
                          n[0] * e1[1] - n[1] * e1[0]};
    std::vector<std::array<double, 2>> plane;
    for (GtsVertex* v : loop) {
        const GtsPoint* p = GTS_POINT(v);
        plane.push_back({p->x * e1[0] + p->y * e1[1] + p->z * e1[2],
                         p->x * e2[0] + p->y * e2[1] + p->z * e2[2]});
    }
    // Ear clipping.
    std::vector<size_t> left(loop.size());
    for (size_t i = 0; i < left.size(); ++i) left[i] = i;
    while (left.size() > 3) {
        bool clipped = false;
        for (size_t i = 0; i < left.size() && !clipped; ++i) {
            const size_t a = left[(i + left.size() - 1) % left.size()];
            const size_t b = left[i];
            const size_t c = left[(i + 1) % left.size()];
            if (Cross2(plane[a], plane[b], plane[c]) <= 0.0) continue;
            bool empty = true;
            for (size_t o : left) {
                if (o == a || o == b || o == c || plane[o] == plane[a] || plane[o] == plane[b] ||
                    plane[o] == plane[c])
                    continue;
                if (InTriangle(plane[o], plane[a], plane[b], plane[c])) {
                    empty = false;
                    break;
                }
            }
            if (!empty) continue;
            AddFillTriangle(loop[a], loop[b], loop[c], buckets, count);
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
        }
        if (!clipped) break;  // no ear in a self-touching loop: the fan below closes it
    }
    for (size_t i = 1; i + 1 < left.size(); ++i)
        AddFillTriangle(loop[left[0]], loop[left[i]], loop[left[i + 1]], buckets, count);
}

void RemoveLegacyTrianglesNearPoint(int point, LegacyObjectSlot& slot,
                                    const FacetorRestrictPt& centre,
                                    const std::vector<FacetorRestrictPt>& kept,
                                    std::vector<Corners>& removed) {
    if (!IsPointIndex(slot, point) || !SlotFits(slot, 0)) return;
    // The triangles at each point, so that a wide radius does not rescan the slot per point.
    std::vector<std::vector<int>> around(static_cast<size_t>(slot.PointCount));
    for (int t = 0; t < slot.TriangleCount; ++t) {
        if (CheckTriangleCorners(slot, t, nullptr) != CornerCheck::Valid) continue;
        for (int k = 0; k < 3; ++k)
            around[static_cast<size_t>(Corner(slot, t, k) - 1)].push_back(t);
    }
    // A deleted triangle is never found again, so the walk ends without a visited set.
    std::vector<int> stack = {point};
    while (!stack.empty()) {
        const int p = stack.back();
        stack.pop_back();
        const Vec3f at = PointOf(slot, p);
        const bool isKept = std::any_of(kept.begin(), kept.end(), [&](const FacetorRestrictPt& k) {
            return k.x == at.x && k.y == at.y && k.z == at.z;
        });
        const double d = std::sqrt((at.x - centre.x) * (at.x - centre.x) +
                                   (at.y - centre.y) * (at.y - centre.y) +
                                   (at.z - centre.z) * (at.z - centre.z));
        if (isKept || d > centre.Value) continue;
        for (int t : around[static_cast<size_t>(p)]) {
            if (CheckTriangleCorners(slot, t, nullptr) != CornerCheck::Valid) continue;
            const Corners c = {Corner(slot, t, 0), Corner(slot, t, 1), Corner(slot, t, 2)};
            SetTriangle(slot, t, 0, 0, 0);
            removed.push_back(c);
            for (int n : c)
                if (n != p + 1) stack.push_back(n - 1);
        }
    }
}

gint FindNearestGtsVertexCallback(gpointer vertex, gpointer search) {
    auto* s = static_cast<NearestGtsVertexSearch*>(search);
    const GtsPoint* p = GTS_POINT(vertex);
    const double d = std::sqrt((p->x - s->X) * (p->x - s->X) + (p->y - s->Y) * (p->y - s->Y) +
                               (p->z - s->Z) * (p->z - s->Z));
    if (d < s->Distance) {
        s->Distance = d;
        s->Nearest = s->Counter;
    }
    ++s->Counter;
    return 0;
}

gint MarkGtsObjectAtIndexCallback(gpointer object, gpointer index) {
    auto* i = static_cast<GtsObjectAtIndex*>(index);
    if (i->Counter == i->Wanted) legacy_internal::SetLegacyMark(object, true);
    ++i->Counter;
    return 0;
}

void COCCGeometry::SwapDiagonalForMissingEdge(int slotA, int countA, int slotB, int countB,
                                              int skipB, int b0, int b1, int b2, int a0, int a1,
                                              int a2, double tolerance) {
    constexpr const char* kWhere = "diagonal swap";
    if (!facade_internal::IsLegacySlot(slotA) || !facade_internal::IsLegacySlot(slotB))
        return LogRefused(kWhere, "a slot outside 0 to 399");
    LegacyObjectSlot& a = LegacyObjectSlots[slotA];
    const LegacyObjectSlot& b = LegacyObjectSlots[slotB];
    if (!SlotFits(a, countA) || !SlotFits(b, countB))
        return LogRefused(kWhere, "a triangle count beyond its slot's arrays");
    if (!IsPointIndex(b, b0 - 1) || !IsPointIndex(b, b1 - 1) || !IsPointIndex(b, b2 - 1) ||
        !IsPointIndex(a, a0) || !IsPointIndex(a, a1) || !IsPointIndex(a, a2))
        return LogRefused(kWhere, "a point outside its slot");
    // 1. Which edges of the triple A has (1-based numbers from here on).
    const int n0 = a0 + 1, n1 = a1 + 1, n2 = a2 + 1;
    const bool has0 = PresentEdge(a, countA, n0, n1);
    const bool has1 = PresentEdge(a, countA, n1, n2);
    const bool has2 = PresentEdge(a, countA, n2, n0);
    // 2. Exactly one missing: its ends (u, w), the pivot q and B's matching edge.
    if (has0 + has1 + has2 != 2) return;
    int u, w, q, bu, bw;
    if (!has2)
        u = n0, w = n2, q = n1, bu = b0, bw = b2;
    else if (!has0)
        u = n0, w = n1, q = n2, bu = b0, bw = b1;
    else
        u = n1, w = n2, q = n0, bu = b1, bw = b2;
    // 3. B's far corner across that edge.
    int far = -1;
    for (int t = 0; t < countB && far < 0; ++t) {
        if (t == skipB || CheckTriangleCorners(b, t, nullptr) == CornerCheck::OutOfRange) continue;
        if (HasEdge(b, t, bu, bw)) far = ThirdCorner(b, t, bu, bw);
    }
    if (far <= 0) return;
    if (Flagged(b, far - 1)) {
        // 4. Its A point, when close enough, is the far corner of the two A triangles.
        double distance = 0.0;
        const int p = NearestKdPoint(a, PointOf(b, far - 1), distance);
        if (p < 0 || !(distance < tolerance / 20) || !Flagged(a, p)) return;
        const int t1 = FindPresentTriangle(a, countA, q, p + 1, u);
        const int t2 = FindPresentTriangle(a, countA, q, p + 1, w);
        if (t1 < 0 || t2 < 0) return;
        RewriteOrientedPair(a, t1, {u, w, q}, {q, u}, t2, {u, w, p + 1}, {u, w});
        return;
    }
    // 5.
    SwapAroundCommonCorner(a, countA, q, u, w);
}

void COCCGeometry::FlipEdgeToMatchOtherObject(int corner, int slotB, int countB, int slotA,
                                              int countA, int tA, int n0, int n1, int n2, int p0,
                                              int p1, int p2) {
    constexpr const char* kWhere = "edge flip";
    if (!facade_internal::IsLegacySlot(slotA) || !facade_internal::IsLegacySlot(slotB))
        return LogRefused(kWhere, "a slot outside 0 to 399");
    LegacyObjectSlot& a = LegacyObjectSlots[slotA];
    const LegacyObjectSlot& b = LegacyObjectSlots[slotB];
    if (!SlotFits(a, countA) || !SlotFits(b, countB) || tA < 0 || tA >= countA)
        return LogRefused(kWhere, "a triangle or count beyond its slot's arrays");
    if (corner < 0 || corner > 2) return LogRefused(kWhere, "a corner other than 0 to 2");
    if (!IsPointIndex(a, n0 - 1) || !IsPointIndex(a, n1 - 1) || !IsPointIndex(a, n2 - 1) ||
        !IsPointIndex(b, p0) || !IsPointIndex(b, p1) || !IsPointIndex(b, p2))
        return LogRefused(kWhere, "a point outside its slot");
    // 1. The corner, the other two in their order and their B matches (1-based from here on).
    const int n[3] = {n0, n1, n2}, m[3] = {p0 + 1, p1 + 1, p2 + 1};
    const int c = n[corner];
    const int i1 = corner == 0 ? 1 : 0, i2 = corner == 2 ? 1 : 2;
    const int o1 = n[i1], o2 = n[i2], m1 = m[i1], m2 = m[i2];
    // 2. and 3. Candidates in triangle order.
    for (int t = 0; t < countA; ++t) {
        if (t == tA || CheckTriangleCorners(a, t, nullptr) != CornerCheck::Valid) continue;
        if (!HasCorner(a, t, c)) continue;
        const bool side0 = HasCorner(a, t, o1);
        if (!side0 && !HasCorner(a, t, o2)) continue;
        const int x = ThirdCorner(a, t, c, side0 ? o1 : o2);
        if (x == o1 || x == o2 || !Flagged(a, x - 1)) continue;
        // a. A already has the flipped triangle.
        if (FindPresentTriangle(a, countA, o1, o2, x) >= 0) continue;
        // b. and c.
        double distance = 0.0;
        const int qb = NearestKdPoint(b, PointOf(a, x - 1), distance) + 1;
        if (qb <= 0) continue;
        if (!PresentEdge(b, countB, m1, m2) || !PresentEdge(b, countB, m2, qb) ||
            !PresentEdge(b, countB, qb, m1))
            continue;
        const int y = side0 ? o1 : o2, other = side0 ? o2 : o1;
        RewriteOrientedPair(a, t, {o1, o2, x}, {y, x}, tA, {x, c, other}, {other, x});
        return;
    }
}

void COCCGeometry::CutHolesAtRestrictPoints() {
    // One fill for the whole call: every slot's holes are closed in it.
    ReplaceHoleFillSurface();
    const int last = std::min(LegacyLastSlot, kLegacySlotCount - 1);
    for (int o = 0; o <= last; ++o) CutHoleInSlot(o);
}
