// Exact geometric checks of the input surface, with the orientation predicate that TetGen
// exports (Shewchuk's adaptive-precision orient3d).
#include "volume/SurfaceChecks.h"

#include <tetgen.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "volume/TetgenRun.h"

namespace lattix::volume {

namespace {

// x - y, and whether it was computed without rounding (Knuth's two-difference tail is 0).
bool exactDifference(double x, double y, double* d) {
    *d = x - y;
    const double yVirtual = x - *d;
    const double xVirtual = *d + yVirtual;
    return (x - xVirtual) + (yVirtual - y) == 0.0;
}

// x + y, and whether it was computed without rounding.
bool exactSum(double x, double y, double* s) {
    *s = x + y;
    const double yVirtual = *s - x;
    const double xVirtual = *s - yVirtual;
    return (x - xVirtual) + (y - yVirtual) == 0.0;
}

// x * y, and whether it was computed without rounding.
bool exactProduct(double x, double y, double* p) {
    *p = x * y;
    return std::fma(x, y, -*p) == 0.0;
}

// Sign of Shewchuk's orient3d: positive when d lies below the plane of a, b, c, "below"
// being the side from which a, b, c appear clockwise. First orient3d's own static filter (its
// determinant against its first error bound), which decides nearly every pair of a surface at
// the cost of a plain determinant. Then its determinant again, in its order of operations,
// when every operation in it was exact: coplanar points on flat faces make it 0, which
// orient3d can only confirm through its slow adaptive stages. Last orient3d itself.
int orient(const double* a, const double* b, const double* c, const double* d) {
    {
        const double adx = a[0] - d[0], bdx = b[0] - d[0], cdx = c[0] - d[0];
        const double ady = a[1] - d[1], bdy = b[1] - d[1], cdy = c[1] - d[1];
        const double adz = a[2] - d[2], bdz = b[2] - d[2], cdz = c[2] - d[2];
        const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
        const double cdxady = cdx * ady, adxcdy = adx * cdy;
        const double adxbdy = adx * bdy, bdxady = bdx * ady;
        const double det =
            adz * (bdxcdy - cdxbdy) + bdz * (cdxady - adxcdy) + cdz * (adxbdy - bdxady);
        const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * std::fabs(adz) +
                                 (std::fabs(cdxady) + std::fabs(adxcdy)) * std::fabs(bdz) +
                                 (std::fabs(adxbdy) + std::fabs(bdxady)) * std::fabs(cdz);
        // Shewchuk's o3derrboundA, (7 + 56 eps) eps with eps = 2^-53.
        const double bound = 7.7715611723761027e-16 * permanent;
        if (det > bound || -det > bound) return (det > 0) - (det < 0);
    }
    double ad[3], bd[3], cd[3];
    bool exact = true;
    for (int k = 0; k < 3; ++k) {
        exact &= exactDifference(a[k], d[k], &ad[k]) & exactDifference(b[k], d[k], &bd[k]) &
                 exactDifference(c[k], d[k], &cd[k]);
    }
    if (exact) {
        double p[6], m[3], t[3], sum, det;
        exact = exactProduct(bd[0], cd[1], &p[0]) & exactProduct(cd[0], bd[1], &p[1]) &
                exactProduct(cd[0], ad[1], &p[2]) & exactProduct(ad[0], cd[1], &p[3]) &
                exactProduct(ad[0], bd[1], &p[4]) & exactProduct(bd[0], ad[1], &p[5]) &
                exactDifference(p[0], p[1], &m[0]) & exactDifference(p[2], p[3], &m[1]) &
                exactDifference(p[4], p[5], &m[2]) & exactProduct(ad[2], m[0], &t[0]) &
                exactProduct(bd[2], m[1], &t[1]) & exactProduct(cd[2], m[2], &t[2]) &
                exactSum(t[0], t[1], &sum) & exactSum(sum, t[2], &det);
        if (exact) return (det > 0) - (det < 0);
    }
    double r = orient3d(const_cast<double*>(a), const_cast<double*>(b), const_cast<double*>(c),
                        const_cast<double*>(d));
    return (r > 0) - (r < 0);
}

// Exact orientation of the projections of a, b, c onto the coordinate plane across axis
// (the sign of orient3d of the lifted points (u, v, 0) against (0, 0, 1)). The plain
// determinant decides when it clears Shewchuk's error bound, or when every difference and
// product in it was exact (collinear points on flat faces make it 0, which no bound can
// clear); otherwise orient3d of the lifted points, whose differences are exact.
int orient2(const double* a, const double* b, const double* c, int axis) {
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    const double acx = a[u] - c[u], bcx = b[u] - c[u], acy = a[v] - c[v], bcy = b[v] - c[v];
    const double left = acx * bcy, right = acy * bcx, det = left - right;
    const double bound = 3.3306690738754716e-16 * (std::fabs(left) + std::fabs(right));
    // Counter-clockwise: d above, orient3d < 0.
    if (det > bound || -det > bound) return (det < 0) - (det > 0);
    double unused;
    const bool exact = exactDifference(a[u], c[u], &unused) & exactDifference(b[u], c[u], &unused) &
                           exactDifference(a[v], c[v], &unused) &
                           exactDifference(b[v], c[v], &unused) &&
                       std::fma(acx, bcy, -left) == 0.0 && std::fma(acy, bcx, -right) == 0.0;
    if (exact) return (det < 0) - (det > 0);
    double pa[3] = {a[u], a[v], 0.0}, pb[3] = {b[u], b[v], 0.0}, pc[3] = {c[u], c[v], 0.0};
    const double top[3] = {0.0, 0.0, 1.0};
    return orient(pa, pb, pc, top);
}

// The coordinate axis across which triangle (a, b, c) projects without degenerating, the
// axis of the largest normal component first; -1 when the triangle is flat.
int projectionAxis(const double* a, const double* b, const double* c) {
    double e1[3], e2[3];
    for (int k = 0; k < 3; ++k) {
        e1[k] = b[k] - a[k];
        e2[k] = c[k] - a[k];
    }
    const double n[3] = {std::fabs(e1[1] * e2[2] - e1[2] * e2[1]),
                         std::fabs(e1[2] * e2[0] - e1[0] * e2[2]),
                         std::fabs(e1[0] * e2[1] - e1[1] * e2[0])};
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int x, int y) { return n[x] > n[y]; });
    for (int axis : order) {
        if (orient2(a, b, c, axis) != 0) return axis;
    }
    return -1;
}

enum class Contact { None, EndpointOn, Crossing, CrossesEdge, ThroughVertex };

// How a segment meets a triangle beyond their shared vertices; index names the segment's
// endpoint (EndpointOn), the triangle's edge (CrossesEdge) or vertex (ThroughVertex).
struct ContactResult {
    Contact kind = Contact::None;
    int index = 0;
};

// Classifies where the line of the segment pierces the triangle from the signs of the
// segment against the three edges: inside, on edge i, through a vertex, or outside.
ContactResult classifyPiercing(const int (&side)[3], Contact inside) {
    int positive = 0, negative = 0, zeros = 0, zeroMask = 0;
    for (int i = 0; i < 3; ++i) {
        positive += side[i] > 0;
        negative += side[i] < 0;
        if (side[i] == 0) {
            ++zeros;
            zeroMask |= 1 << i;
        }
    }
    if (positive > 0 && negative > 0) return {};
    if (inside == Contact::EndpointOn || zeros == 0) return {inside, 0};
    if (zeros == 1) return {Contact::CrossesEdge, zeroMask == 1 ? 0 : zeroMask == 2 ? 1 : 2};
    // Two zero edges meet at a vertex: edges 0,1 at vertex 1; 1,2 at 2; 0,2 at 0.
    return {Contact::ThroughVertex, zeroMask == 3 ? 1 : zeroMask == 6 ? 2 : 0};
}

// Segment (s0, s1) against triangle t, both in the triangle's plane (projected across axis).
ContactResult coplanarContact(const SurfaceInput& s, const int (&seg)[2], const Triangle& t,
                              int axis, const bool (&shared)[2]) {
    const double* T[3] = {s.point(t[0]), s.point(t[1]), s.point(t[2])};
    const double* S[2] = {s.point(seg[0]), s.point(seg[1])};
    const int turn = orient2(T[0], T[1], T[2], axis);
    for (int k = 0; k < 2; ++k) {
        if (shared[k]) continue;
        bool inside = true;
        for (int i = 0; i < 3 && inside; ++i) {
            inside = orient2(T[i], T[(i + 1) % 3], S[k], axis) * turn >= 0;
        }
        if (inside) return {Contact::EndpointOn, k};
    }
    for (int i = 0; i < 3; ++i) {
        const double* a = T[i];
        const double* b = T[(i + 1) % 3];
        if (orient2(S[0], S[1], a, axis) * orient2(S[0], S[1], b, axis) < 0 &&
            orient2(a, b, S[0], axis) * orient2(a, b, S[1], axis) < 0) {
            return {Contact::CrossesEdge, i};
        }
    }
    return {};
}

// Segment (s0, s1) against triangle t: contacts at vertices the two share do not count.
ContactResult segmentContact(const SurfaceInput& s, int s0, int s1, const Triangle& t, int axis) {
    auto isShared = [&t](int v) { return v == t[0] || v == t[1] || v == t[2]; };
    const bool shared[2] = {isShared(s0), isShared(s1)};
    if (shared[0] && shared[1]) return {};
    const double* T[3] = {s.point(t[0]), s.point(t[1]), s.point(t[2])};
    const double* S[2] = {s.point(s0), s.point(s1)};
    const int o0 = shared[0] ? 0 : orient(T[0], T[1], T[2], S[0]);
    const int o1 = shared[1] ? 0 : orient(T[0], T[1], T[2], S[1]);
    if (o0 * o1 > 0) return {};
    if (o0 == 0 && o1 == 0) return coplanarContact(s, {s0, s1}, t, axis, shared);
    int side[3];
    if (o0 != 0 && o1 != 0) {  // the segment crosses the plane between its ends
        for (int i = 0; i < 3; ++i) side[i] = orient(S[0], S[1], T[i], T[(i + 1) % 3]);
        return classifyPiercing(side, Contact::Crossing);
    }
    const int k = o0 == 0 ? 0 : 1;  // one end in the plane, the other off it
    if (shared[k]) return {};
    for (int i = 0; i < 3; ++i) side[i] = orient(S[k], S[1 - k], T[i], T[(i + 1) % 3]);
    ContactResult r = classifyPiercing(side, Contact::EndpointOn);
    if (r.kind != Contact::None) r.index = k;
    return r;
}

// The diagnostic for an edge (a, b) of one triangle meeting triangle t = other.
Diagnostic contactDiagnostic(const ContactResult& r, int a, int b, const Triangle& own,
                             const Triangle& other) {
    const int ends[2] = {a + 1, b + 1};
    const std::vector<int> face = {other[0] + 1, other[1] + 1, other[2] + 1};
    switch (r.kind) {
        case Contact::EndpointOn:
            return {DiagnosticKind::PointOnFace, {ends[r.index], face[0], face[1], face[2]}};
        case Contact::Crossing:
            return {DiagnosticKind::EdgeCrossesFace, {ends[0], ends[1], face[0], face[1], face[2]}};
        case Contact::CrossesEdge:
            return {DiagnosticKind::EdgesCross,
                    {ends[0], ends[1], face[r.index], face[(r.index + 1) % 3]}};
        default:  // a vertex of other lies on this edge, so on this triangle
            return {DiagnosticKind::PointOnFace,
                    {face[r.index], own[0] + 1, own[1] + 1, own[2] + 1}};
    }
}

// Whether triangles A and B (with their projection axes) meet improperly; the first contact
// found goes to *out.
bool trianglesMeet(const SurfaceInput& s, const Triangle& A, int axisA, const Triangle& B,
                   int axisB, Diagnostic* out) {
    for (int pass = 0; pass < 2; ++pass) {
        const Triangle& own = pass == 0 ? A : B;
        const Triangle& other = pass == 0 ? B : A;
        const int axis = pass == 0 ? axisB : axisA;
        for (int j = 0; j < 3; ++j) {
            ContactResult r = segmentContact(s, own[j], own[(j + 1) % 3], other, axis);
            if (r.kind != Contact::None) {
                *out = contactDiagnostic(r, own[j], own[(j + 1) % 3], own, other);
                return true;
            }
        }
    }
    return false;
}

// The vertices two triangles share: count, and for each shared vertex its place in A and B.
struct Sharing {
    int count = 0;
    int inA[3] = {0, 0, 0}, inB[3] = {0, 0, 0};
};

Sharing sharedVertices(const Triangle& A, const Triangle& B) {
    Sharing s;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (A[i] == B[j]) {
                s.inA[s.count] = i;
                s.inB[s.count] = j;
                ++s.count;
            }
        }
    }
    return s;
}

// True when the closed sector of the non-flat triangle (apex, p, q), projected across axis,
// holds the ray from apex through r (apex excluded).
bool sectorHolds(const double* apex, const double* p, const double* q, const double* r, int axis) {
    const int turn = orient2(apex, p, q, axis);
    return orient2(apex, p, r, axis) * turn >= 0 && orient2(apex, r, q, axis) * turn >= 0;
}

// The given triangles in groups of one plane each: neighbours across an edge of exactly two
// of them join when they are coplanar (exactly; coplanarity of such neighbours is
// transitive). Knowing two triangles coplanar spares the exact predicates, which are
// slowest on coplanar points, at every pair of a flat face.
class PlanarGroups {
public:
    PlanarGroups(const SurfaceInput& s, const std::vector<int>& triangles)
        : parent_(triangles.size()) {
        std::iota(parent_.begin(), parent_.end(), 0);
        for (const EdgeNeighbours& n : edgeNeighbours(s, triangles)) {
            const Triangle& A = s.triangles[static_cast<size_t>(triangles[n.first])];
            const Triangle& B = s.triangles[static_cast<size_t>(triangles[n.second])];
            int off = B[0];
            for (int v : B) {
                if (v != A[0] && v != A[1] && v != A[2]) off = v;
            }
            if (orient(s.point(A[0]), s.point(A[1]), s.point(A[2]), s.point(off)) == 0) {
                parent_[static_cast<size_t>(find(n.first))] = find(n.second);
            }
        }
    }
    bool together(int i, int j) { return find(i) == find(j); }

private:
    int find(int i) {
        while (parent_[static_cast<size_t>(i)] != i) {
            int& up = parent_[static_cast<size_t>(i)];
            up = parent_[static_cast<size_t>(up)];
            i = up;
        }
        return i;
    }
    std::vector<int> parent_;
};

// Whether triangles a and b, in one plane and projected across axis (where both keep their
// area), lie on the two sides of the line through an edge of either, the other's vertices
// strictly beyond it: then they do not meet.
bool separatedInPlane(const double* const (&a)[3], const double* const (&b)[3], int axis) {
    for (int pass = 0; pass < 2; ++pass) {
        const double* const(&p)[3] = pass == 0 ? a : b;
        const double* const(&q)[3] = pass == 0 ? b : a;
        for (int i = 0; i < 3; ++i) {
            const double* e0 = p[i];
            const double* e1 = p[(i + 1) % 3];
            const int inside = orient2(e0, e1, p[(i + 2) % 3], axis);
            bool beyond = inside != 0;
            for (int k = 0; k < 3 && beyond; ++k) beyond = orient2(e0, e1, q[k], axis) * inside < 0;
            if (beyond) return true;
        }
    }
    return false;
}

// A quick exact proof that triangles A and B (none flat, not the same vertex set) meet only
// at the vertices and the edge they share; false when none is found, and trianglesMeet
// then decides. Flat surfaces make most neighbouring pairs coplanar, where the general
// segment tests spend many exact predicates on each pair; the rules here need a few.
// coplanar: A and B are known to lie in one plane.
bool provenApart(const SurfaceInput& s, const Triangle& A, int axisA, const Triangle& B,
                 bool coplanar) {
    const double* a[3] = {s.point(A[0]), s.point(A[1]), s.point(A[2])};
    const double* b[3] = {s.point(B[0]), s.point(B[1]), s.point(B[2])};
    const Sharing shared = sharedVertices(A, B);
    if (shared.count == 2) {
        // Across the shared edge, B's third vertex off A's plane leaves the two meeting only
        // along that edge; in the plane they are apart when the third vertices lie on
        // opposite sides of the edge.
        const int ca = 3 - shared.inA[0] - shared.inA[1];
        const int cb = 3 - shared.inB[0] - shared.inB[1];
        if (!coplanar && orient(a[0], a[1], a[2], b[cb]) != 0) return true;
        const double* e0 = a[shared.inA[0]];
        const double* e1 = a[shared.inA[1]];
        return orient2(e0, e1, a[ca], axisA) * orient2(e0, e1, b[cb], axisA) < 0;
    }
    if (shared.count == 1) {
        const int ia = shared.inA[0], ib = shared.inB[0];
        const double* apex = a[ia];
        const double* pa = a[(ia + 1) % 3];
        const double* qa = a[(ia + 2) % 3];
        const double* pb = b[(ib + 1) % 3];
        const double* qb = b[(ib + 2) % 3];
        // One triangle's other two vertices strictly on one side of the other's plane: that
        // plane holds only the shared vertex of it.
        const int p1 = coplanar ? 0 : orient(b[0], b[1], b[2], pa);
        const int q1 = coplanar ? 0 : orient(b[0], b[1], b[2], qa);
        if (p1 * q1 > 0) return true;
        if (p1 != 0 || q1 != 0) {
            const int p2 = orient(a[0], a[1], a[2], pb), q2 = orient(a[0], a[1], a[2], qb);
            return p2 * q2 > 0;
        }
        // Coplanar (A lies in B's plane): two sectors at the shared apex (each under a half-turn)
        // meet beyond it exactly when one holds a bounding ray of the other.
        return !sectorHolds(apex, pa, qa, pb, axisA) && !sectorHolds(apex, pa, qa, qb, axisA) &&
               !sectorHolds(apex, pb, qb, pa, axisA) && !sectorHolds(apex, pb, qb, qa, axisA);
    }
    if (shared.count == 0 && !coplanar) {
        // All of one triangle strictly on one side of the other's plane.
        int sum = 0, offPlane = 0;
        for (const double* p : b) {
            const int side = orient(a[0], a[1], a[2], p);
            sum += side;
            offPlane += side != 0;
        }
        if (sum == 3 || sum == -3) return true;
        if (offPlane == 0) return separatedInPlane(a, b, axisA);
        sum = 0;
        for (const double* p : a) sum += orient(b[0], b[1], b[2], p);
        return sum == 3 || sum == -3;
    }
    // Coplanar without a shared vertex: most such pairs of a flat face lie side by side.
    if (shared.count == 0) return separatedInPlane(a, b, axisA);
    return false;
}

// Axis-aligned box of a triangle.
struct Box {
    double low[3], high[3];
    bool overlaps(const Box& o) const {
        for (int k = 0; k < 3; ++k) {
            if (high[k] < o.low[k] || o.high[k] < low[k]) return false;
        }
        return true;
    }
};

// A uniform grid over the triangles' boxes, its cells' members listed in triangle order.
// Pairs come out in a fixed order (by the first triangle, then the second), so that a
// search cut short at its limit reports the same pairs on every run.
class TriangleGrid {
public:
    explicit TriangleGrid(const std::vector<Box>& boxes) : boxes_(boxes) {
        double extent = 0.0;
        std::fill_n(low_, 3, HUGE_VAL);
        std::fill_n(high_, 3, -HUGE_VAL);
        for (const Box& b : boxes) {
            double size = 0.0;
            for (int k = 0; k < 3; ++k) {
                low_[k] = std::min(low_[k], b.low[k]);
                high_[k] = std::max(high_[k], b.high[k]);
                size = std::max(size, b.high[k] - b.low[k]);
            }
            extent += size;
        }
        cell_ = boxes.empty() ? 1.0 : extent / static_cast<double>(boxes.size());
        if (!(cell_ > 0.0)) cell_ = 1.0;
        for (int k = 0; k < 3; ++k) {
            double n = std::floor((high_[k] - low_[k]) / cell_) + 1.0;
            cells_[k] = static_cast<long long>(std::clamp(n, 1.0, 512.0));
        }
        // Each box's cell range, found once: the pair search asks for it at every candidate.
        ranges_.resize(boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i) {
            for (int k = 0; k < 3; ++k) {
                ranges_[i].low[k] = index(boxes[i].low[k], k);
                ranges_[i].high[k] = index(boxes[i].high[k], k);
            }
        }
        fill();
    }

    /// Calls visit(i, j) for each pair i < j of overlapping boxes once, by i and then j;
    /// stops when it answers false.
    template <class Visit>
    void forEachPair(Visit visit) const {
        std::vector<int> partners;
        for (size_t i = 0; i < boxes_.size(); ++i) {
            partners.clear();
            const Box& b = boxes_[i];
            forEachCell(i, [&](long long key) {
                const size_t slot = slotOf(key);
                // Members are in triangle order: those after i follow the first found.
                const int* first = &members_[begin_[slot]];
                const int* last = &members_[begin_[slot + 1]];
                for (const int* m = std::upper_bound(first, last, static_cast<int>(i)); m != last;
                     ++m) {
                    // Each pair once: in the lowest cell both boxes cover.
                    if (boxes_[*m].overlaps(b) && firstCommonCell(static_cast<int>(i), *m) == key)
                        partners.push_back(*m);
                }
            });
            std::sort(partners.begin(), partners.end());
            for (int j : partners) {
                if (!visit(static_cast<int>(i), j)) return;
            }
        }
    }

private:
    long long index(double value, int axis) const {
        double n = std::floor((value - low_[axis]) / cell_);
        return static_cast<long long>(std::clamp(n, 0.0, static_cast<double>(cells_[axis] - 1)));
    }
    long long key(long long x, long long y, long long z) const {
        return x + cells_[0] * (y + cells_[1] * z);
    }
    long long firstCommonCell(int i, int j) const {
        const CellRange& a = ranges_[static_cast<size_t>(i)];
        const CellRange& b = ranges_[static_cast<size_t>(j)];
        return key(std::max(a.low[0], b.low[0]), std::max(a.low[1], b.low[1]),
                   std::max(a.low[2], b.low[2]));
    }
    template <class Visit>
    void forEachCell(size_t box, Visit visit) const {
        const CellRange& r = ranges_[box];
        for (long long z = r.low[2]; z <= r.high[2]; ++z) {
            for (long long y = r.low[1]; y <= r.high[1]; ++y) {
                for (long long x = r.low[0]; x <= r.high[0]; ++x) visit(key(x, y, z));
            }
        }
    }
    // The slot of a cell in begin_: the cell itself when the grid is stored whole, else its
    // rank among the occupied cells.
    size_t slotOf(long long key) const {
        if (occupied_.empty()) return static_cast<size_t>(key);
        return static_cast<size_t>(std::lower_bound(occupied_.begin(), occupied_.end(), key) -
                                   occupied_.begin());
    }
    // Lists each cell's members (counted, then placed in triangle order). A grid much larger
    // than its entries keeps only its occupied cells, found by binary search.
    void fill() {
        std::vector<long long> keys;
        for (size_t i = 0; i < boxes_.size(); ++i)
            forEachCell(i, [&](long long k) { keys.push_back(k); });
        const long long all = cells_[0] * cells_[1] * cells_[2];
        if (all > (1 << 20) + 2 * static_cast<long long>(keys.size())) {
            occupied_ = keys;
            std::sort(occupied_.begin(), occupied_.end());
            occupied_.erase(std::unique(occupied_.begin(), occupied_.end()), occupied_.end());
        }
        const size_t slots = occupied_.empty() ? static_cast<size_t>(all) : occupied_.size();
        begin_.assign(slots + 1, 0);
        for (long long k : keys) ++begin_[slotOf(k) + 1];
        for (size_t c = 0; c < slots; ++c) begin_[c + 1] += begin_[c];
        std::vector<size_t> next(begin_.begin(), begin_.end() - 1);
        members_.resize(keys.size());
        size_t at = 0;
        for (size_t i = 0; i < boxes_.size(); ++i) {
            forEachCell(
                i, [&](long long) { members_[next[slotOf(keys[at++])]++] = static_cast<int>(i); });
        }
    }

    // The cells a box covers, from low to high on each axis.
    struct CellRange {
        long long low[3], high[3];
    };

    const std::vector<Box>& boxes_;
    std::vector<CellRange> ranges_;
    double low_[3], high_[3], cell_ = 1.0;
    long long cells_[3] = {1, 1, 1};
    std::vector<long long> occupied_;  // sorted; empty when every cell has its slot
    std::vector<size_t> begin_;        // per slot, where its members start; one more at the end
    std::vector<int> members_;
};

}  // namespace

std::vector<Diagnostic> findFlatTriangles(const SurfaceInput& surface,
                                          const std::vector<int>& triangles) {
    useExactPredicates();
    std::vector<Diagnostic> flat;
    for (int t : triangles) {
        const Triangle& tri = surface.triangles[static_cast<size_t>(t)];
        const double* p[3] = {surface.point(tri[0]), surface.point(tri[1]), surface.point(tri[2])};
        if (projectionAxis(p[0], p[1], p[2]) >= 0) continue;
        double e1[3], e2[3], perimeter = 0.0;
        for (int k = 0; k < 3; ++k) {
            e1[k] = p[1][k] - p[0][k];
            e2[k] = p[2][k] - p[0][k];
        }
        for (int j = 0; j < 3; ++j) {
            const double* a = p[j];
            const double* b = p[(j + 1) % 3];
            perimeter += std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
        }
        double twiceArea = std::hypot(e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                      e1[0] * e2[1] - e1[1] * e2[0]);
        flat.push_back({DiagnosticKind::FlatFace,
                        {tri[0] + 1, tri[1] + 1, tri[2] + 1},
                        t + 1,
                        perimeter > 0.0 ? twiceArea / perimeter : 0.0});
    }
    return flat;
}

std::vector<Diagnostic> findSelfIntersections(const SurfaceInput& surface,
                                              const std::vector<int>& triangles, size_t limit,
                                              const std::function<bool()>& interrupted,
                                              bool* stopped) {
    *stopped = false;
    useExactPredicates();
    std::vector<Box> boxes(triangles.size());
    std::vector<int> axes(triangles.size());
    for (size_t i = 0; i < triangles.size(); ++i) {
        const Triangle& tri = surface.triangles[static_cast<size_t>(triangles[i])];
        for (int k = 0; k < 3; ++k) {
            boxes[i].low[k] = boxes[i].high[k] = surface.point(tri[0])[k];
            for (int j = 1; j < 3; ++j) {
                boxes[i].low[k] = std::min(boxes[i].low[k], surface.point(tri[j])[k]);
                boxes[i].high[k] = std::max(boxes[i].high[k], surface.point(tri[j])[k]);
            }
        }
        axes[i] =
            projectionAxis(surface.point(tri[0]), surface.point(tri[1]), surface.point(tri[2]));
    }
    PlanarGroups planes(surface, triangles);
    std::vector<Diagnostic> found;
    size_t visited = 0;
    TriangleGrid(boxes).forEachPair([&](int i, int j) {
        if ((++visited & 0xfff) == 0 && interrupted()) {
            *stopped = true;
            return false;
        }
        const Triangle& A = surface.triangles[static_cast<size_t>(triangles[i])];
        const Triangle& B = surface.triangles[static_cast<size_t>(triangles[j])];
        if (provenApart(surface, A, axes[i], B, planes.together(i, j))) return true;
        Diagnostic d;
        if (trianglesMeet(surface, A, axes[i], B, axes[j], &d)) found.push_back(std::move(d));
        return found.size() < limit;
    });
    return found;
}

}  // namespace lattix::volume
