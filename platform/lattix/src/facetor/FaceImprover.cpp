// Triangle improvement in space. A change is kept only when every triangle it touches stays
// counter-clockwise in the face's parameter space (so no triangle turns over on the surface)
// and the smallest angle in space among them grows.
#include "facetor/FaceImprover.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

namespace lattix::facetor {

namespace {

constexpr int kPasses = 4;
// Triangles below this smallest angle have their free vertices moved, or are split.
constexpr double kSharpenTarget = 40.0 * M_PI / 180.0;
// The last rounds aim up to this far above a face's smallest angle, and no higher than
// kPolishTarget.
constexpr double kPolishMargin = 2.0 * M_PI / 180.0;
constexpr double kPolishTarget = 42.0 * M_PI / 180.0;
// Sides below kCollapseBelow times the wanted length are collapsed when the shapes allow,
// into sides up to kCollapseReach times it: the refinement's circumcentres alone leave about
// one edge in twenty shorter than 1/sqrt 2 of the wanted length, and the faces denser than
// asked.
constexpr double kCollapseBelow = 0.72;
constexpr double kCollapseReach = 1.35;
// A side below kShortSide times the wanted length with a free end loses that end, collapsed
// onto a free neighbour that is then placed anew: where the refinement's fronts meet, and
// where a front place was crowded and a circumcentre went in instead, a vertex too many
// leaves sides of 0.6 to 0.7 times the wanted length that a collapse onto an end cannot take
// (the ring's sides would grow past kCollapseReach). Just above 1/sqrt 2, so that the moves
// after it do not leave such sides under it again.
constexpr double kShortSide = 0.75;
// Those collapses keep the smallest angle of the triangles they touch at least the lesser of
// what it was and this, and never below the face's smallest angle.
constexpr double kShortSideFloor = 30.0 * M_PI / 180.0;

// The work an improvement may still spend (see kWorkPerTriangle), with the interrupt polled
// every 2^16 units. A charge that would pass the bound is refused and stops the improvement,
// so the work never exceeds it; a refused move is one that does not help.
class WorkBudget {
public:
    WorkBudget(std::uint64_t bound, const std::function<bool()>& interrupted)
        : bound_(bound), interrupted_(interrupted) {}

    bool charge(std::uint64_t units) {
        if (stopped_) return false;
        if (units > bound_ - spent_) {
            stopped_ = true;
            reached_ = true;
            return false;
        }
        const std::uint64_t before = spent_;
        spent_ += units;
        if (interrupted_ && (before >> 16) != (spent_ >> 16) && interrupted_()) stopped_ = true;
        return !stopped_;
    }
    bool spent() const { return stopped_; }
    /// True when the bound stopped it (not an interrupt).
    bool reached() const { return reached_; }
    std::uint64_t work() const { return spent_; }

private:
    std::uint64_t bound_;
    std::uint64_t spent_ = 0;
    const std::function<bool()>& interrupted_;
    bool stopped_ = false;
    bool reached_ = false;
};

// Twice the signed area of (a, b, c) in the parameter space.
double orient(const Vec2& a, const Vec2& b, const Vec2& c) {
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// Cosine of the smallest angle of a triangle in space (the largest of its corners' cosines);
// 1 when it is degenerate. Comparing cosines spares an arc cosine per corner. Each side's
// vector and square length serve both its corners: a negated vector gives the negated dot
// product exactly, so the values are those of a corner-by-corner computation.
double smallestAngleCos(const Vec3& a, const Vec3& b, const Vec3& c) {
    const Vec3 ab = sub(b, a), bc = sub(c, b), ca = sub(a, c);
    const double lab = dot(ab, ab), lbc = dot(bc, bc), lca = dot(ca, ca);
    if (lab <= 0.0 || lbc <= 0.0 || lca <= 0.0) return 1.0;
    double largest = -1.0;
    largest = std::max(largest, -dot(ab, ca) / std::sqrt(lab * lca));
    largest = std::max(largest, -dot(bc, ab) / std::sqrt(lbc * lab));
    largest = std::max(largest, -dot(ca, bc) / std::sqrt(lca * lbc));
    return std::clamp(largest, -1.0, 1.0);
}

// smallestAngleCos(a, b, c) into *cosine when it is below limit (at most 1); false as soon
// as one corner's cosine reaches limit: most flips tried fail there, before the others' roots.
bool smallestAngleCosBelow(const Vec3& a, const Vec3& b, const Vec3& c, double limit,
                           double* cosine) {
    const Vec3 ab = sub(b, a), bc = sub(c, b), ca = sub(a, c);
    const double lab = dot(ab, ab), lbc = dot(bc, bc), lca = dot(ca, ca);
    if (lab <= 0.0 || lbc <= 0.0 || lca <= 0.0) return false;  // 1, not below
    const double first = -dot(ab, ca) / std::sqrt(lab * lca);
    if (first >= limit) return false;
    const double second = -dot(bc, ab) / std::sqrt(lbc * lab);
    if (second >= limit) return false;
    const double third = -dot(ca, bc) / std::sqrt(lca * lbc);
    if (third >= limit) return false;
    double largest = -1.0;
    largest = std::max(largest, first);
    largest = std::max(largest, second);
    largest = std::max(largest, third);
    *cosine = std::clamp(largest, -1.0, 1.0);
    return *cosine < limit;
}

double triangleCos(const LocalMesh& m, const std::array<int, 3>& t) {
    return smallestAngleCos(m.xyz[t[0]], m.xyz[t[1]], m.xyz[t[2]]);
}

// Smallest angle (radians) of a triangle in space; 0 when it is degenerate.
double triangleAngle(const LocalMesh& m, const std::array<int, 3>& t) {
    return std::acos(triangleCos(m, t));
}

// True when tri has corner v.
bool holds(const std::array<int, 3>& tri, int v) {
    return tri[0] == v || tri[1] == v || tri[2] == v;
}

// How far apart two cosines must be for their computed arc cosines to compare as the
// cosines do. The arc cosine's slope is at least 1 in size and the library's error below one
// unit in the last place (under 5e-16 for angles up to pi), so cosines 1e-15 apart already
// decide; the wide margin leaves the rare close calls to the arc cosines themselves.
constexpr double kCosMargin = 1e-9;

// True when the arc cosine of a is below that of b, to the bit as computed.
bool smallerAngle(double a, double b) {
    if (a > b + kCosMargin) return true;
    if (a < b - kCosMargin) return false;
    return std::acos(a) < std::acos(b);
}

// The smallest of the arc cosines of the cosines added (pi when none), to the bit, with an
// arc cosine only for the cosines near the largest so far: one further below it has the
// larger angle for sure.
class SmallestAngle {
public:
    void add(double cosine) {
        if (cosine < largest_ - kCosMargin) return;
        angle_ = std::min(angle_, std::acos(cosine));
        largest_ = std::max(largest_, cosine);
    }
    double angle() const { return angle_; }

private:
    double largest_ = -2.0;
    double angle_ = M_PI;
};

bool counterClockwise(const LocalMesh& m, const std::array<int, 3>& t) {
    return orient(m.uv[t[0]], m.uv[t[1]], m.uv[t[2]]) > 0.0;
}

// True when a and b are one point in space (the same shared vertex).
bool sameNode(const LocalMesh& m, int a, int b) {
    return a == b || (m.node[a] >= 0 && m.node[a] == m.node[b]);
}

// An edge and its first two triangles (count: how many it has).
struct EdgeUse {
    std::uint64_t key = 0;
    std::array<int, 2> tris{-1, -1};
    int count = 0;
    bool fixed = false;  // a boundary segment or a ring around a pole
};

// What the passes rebuild each time, kept from pass to pass so that after the first they
// allocate nothing.
struct Scratch {
    std::vector<std::vector<int>> around;              // the triangles of each vertex
    std::vector<std::pair<std::uint64_t, int>> sides;  // (edge key, triangle)
    std::vector<int> start, next;                      // sides' buckets by smaller vertex
    std::vector<EdgeUse> edges;
    std::vector<double> cosines;  // the smallest angle's cosine of each triangle
    EdgeSet made;
    SizeMemo sizes;            // the wanted length at each vertex
    std::vector<int> corners;  // cornersOf's answer
    // The short-side collapses refused on this face, by (b, a): the work each cost, the
    // largest reach that refuses it too, then what it read (see shortSideReads).
    std::unordered_map<std::uint64_t, std::vector<double>> refused;
    // The vertices the sharpening last left where they were, on this face: the work that
    // cost, then what it read (see ringReads).
    std::unordered_map<int, std::vector<double>> settled;
    // The vertices whose paired collapse was refused in this face's rescue passes: the work
    // that cost, then what it read (see pairReads).
    std::unordered_map<int, std::vector<double>> unpaired;
    // The wanted length the collapse passes asked for each side (b onto a: at a, halfway in
    // (u, v)), with the places it was asked at.
    struct SideSize {
        Vec2 mid;
        Vec3 at;
        double size;
    };
    std::unordered_map<std::uint64_t, SideSize> sideSizes;
    std::vector<int> near;  // pairReads' vertices
};

// The edges of the mesh with their triangles, in increasing order of key, into s.edges: the
// sides bucketed by their smaller vertex (the key's high half) and each small bucket sorted,
// and one merge with the fixed edges (a sorted set).
void edgeTriangles(const LocalMesh& m, Scratch& s) {
    s.start.assign(m.uv.size() + 1, 0);
    for (const auto& tri : m.triangles) {
        for (int i = 0; i < 3; ++i) ++s.start[std::min(tri[i], tri[(i + 1) % 3]) + 1];
    }
    for (size_t v = 0; v < m.uv.size(); ++v) s.start[v + 1] += s.start[v];
    s.sides.resize(3 * m.triangles.size());
    s.next.assign(s.start.begin(), s.start.end() - 1);
    for (size_t t = 0; t < m.triangles.size(); ++t) {
        const auto& tri = m.triangles[t];
        for (int i = 0; i < 3; ++i) {
            const int a = tri[i], b = tri[(i + 1) % 3];
            s.sides[s.next[std::min(a, b)]++] = {edgeKey(a, b), static_cast<int>(t)};
        }
    }
    for (size_t v = 0; v < m.uv.size(); ++v)
        std::sort(s.sides.begin() + s.start[v], s.sides.begin() + s.start[v + 1]);
    s.edges.clear();
    for (const auto& [key, t] : s.sides) {
        if (s.edges.empty() || s.edges.back().key != key) s.edges.push_back({key, {-1, -1}, 0});
        EdgeUse& e = s.edges.back();
        if (e.count < 2) e.tris[static_cast<size_t>(e.count)] = t;
        ++e.count;
    }
    auto fixed = m.fixedEdges.begin();
    for (EdgeUse& e : s.edges) {
        while (fixed != m.fixedEdges.end() && *fixed < e.key) ++fixed;
        e.fixed = fixed != m.fixedEdges.end() && *fixed == e.key;
    }
}

EdgeUse* findEdge(std::vector<EdgeUse>& edges, std::uint64_t key) {
    auto it = std::lower_bound(edges.begin(), edges.end(), key,
                               [](const EdgeUse& e, std::uint64_t k) { return e.key < k; });
    return it != edges.end() && it->key == key ? &*it : nullptr;
}

// The corner of tri that is neither a nor b.
int opposite(const std::array<int, 3>& tri, int a, int b) {
    for (int v : tri) {
        if (v != a && v != b) return v;
    }
    return -1;
}

// One pass of flips; the number made.
int flipPass(LocalMesh& m, Scratch& s, WorkBudget& work) {
    edgeTriangles(m, s);
    std::vector<EdgeUse>& edges = s.edges;
    s.cosines.resize(m.triangles.size());
    for (size_t t = 0; t < m.triangles.size(); ++t) s.cosines[t] = triangleCos(m, m.triangles[t]);
    s.made.clear();  // edges the pass's flips made
    int flips = 0;
    for (EdgeUse& e : edges) {
        if (e.count != 2 || e.fixed) continue;
        if (!work.charge(4)) break;
        const int i1 = e.tris[0], i2 = e.tris[1];
        auto& t1 = m.triangles[i1];
        auto& t2 = m.triangles[i2];
        int a = static_cast<int>(e.key >> 32), b = static_cast<int>(e.key & 0xffffffffu);
        const int c = opposite(t1, a, b), d = opposite(t2, a, b);
        if (c < 0 || d < 0 || sameNode(m, c, d)) continue;
        // Orient the pair as (a, b, c) and (b, a, d).
        if (!(t1[0] == a && t1[1] == b) && !(t1[1] == a && t1[2] == b) &&
            !(t1[2] == a && t1[0] == b)) {
            std::swap(a, b);
        }
        const std::array<int, 3> n1{a, d, c}, n2{b, c, d};
        // Cosines first: most candidates do not raise the smallest angle at all, and the
        // first new triangle alone rejects most of them.
        const double cosBefore = std::max(s.cosines[i1], s.cosines[i2]);
        double cos1 = 0.0;
        if (!smallestAngleCosBelow(m.xyz[n1[0]], m.xyz[n1[1]], m.xyz[n1[2]], cosBefore, &cos1))
            continue;
        const double cos2 = triangleCos(m, n2);
        const double cosAfter = std::max(cos1, cos2);
        if (cosAfter >= cosBefore || std::acos(cosAfter) <= std::acos(cosBefore) * 1.02) continue;
        const std::uint64_t cd = edgeKey(c, d);
        if (!counterClockwise(m, n1) || !counterClockwise(m, n2) ||
            findEdge(edges, cd) != nullptr || s.made.contains(cd)) {
            continue;
        }
        // The edge a-b disappears and c-d appears: keep the table usable for this pass.
        t1 = n1;
        t2 = n2;
        s.cosines[i1] = cos1;
        s.cosines[i2] = cos2;
        s.made.insert(cd);
        auto replace = [&](int x, int y, int from, int to) {
            EdgeUse* side = findEdge(edges, edgeKey(x, y));
            if (side == nullptr) return;
            std::replace(side->tris.begin(), side->tris.end(), from, to);
        };
        replace(b, c, i1, i2);
        replace(a, d, i2, i1);
        e.count = 0;
        ++flips;
    }
    return flips;
}

// The vertices on fixed edges. Own ones (rings around poles) neither move nor go: moving or
// collapsing one would undo the ring and let triangles fold over the pole.
std::vector<bool> pinnedVertices(const LocalMesh& m) {
    std::vector<bool> pinned(m.uv.size(), false);
    for (std::uint64_t key : m.fixedEdges) {
        pinned[static_cast<size_t>(key >> 32)] = true;
        pinned[static_cast<size_t>(key & 0xffffffffu)] = true;
    }
    return pinned;
}

// The triangles around each vertex, into around (the lists keep their storage).
void vertexTriangles(const LocalMesh& m, std::vector<std::vector<int>>& around) {
    for (auto& list : around) list.clear();
    around.resize(m.uv.size());
    for (size_t t = 0; t < m.triangles.size(); ++t) {
        for (int v : m.triangles[t]) around[v].push_back(static_cast<int>(t));
    }
}

// The corners of the triangles tris, each once, in increasing order, into corners (which
// keeps its storage): a sorted vector in place of a tree node per corner.
const std::vector<int>& cornersOf(const LocalMesh& m, const std::vector<int>& tris,
                                  std::vector<int>& corners) {
    corners.clear();
    for (int t : tris) corners.insert(corners.end(), m.triangles[t].begin(), m.triangles[t].end());
    std::sort(corners.begin(), corners.end());
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
    return corners;
}

// Cosine of the smallest angle among the triangles tris (-1 for none): the largest of theirs.
double ringCos(const LocalMesh& m, const std::vector<int>& tris) {
    double largest = -1.0;
    for (int t : tris) largest = std::max(largest, triangleCos(m, m.triangles[t]));
    return largest;
}

// True when the smallest angle of the triangles tris is below the arc cosine of before, as
// the arc cosines compute: a triangle clearly worse ends the count.
bool ringWorse(const LocalMesh& m, const std::vector<int>& tris, double before) {
    const double limit = before + kCosMargin;
    if (limit > 1.0) return smallerAngle(ringCos(m, tris), before);
    double largest = -1.0;
    for (int t : tris) {
        const auto& tri = m.triangles[t];
        double c = 1.0;
        if (!smallestAngleCosBelow(m.xyz[tri[0]], m.xyz[tri[1]], m.xyz[tri[2]], limit, &c))
            return true;
        largest = std::max(largest, c);
    }
    return smallerAngle(largest, before);
}

// One pass of smoothing of the face's own vertices towards the mean of their neighbours.
void smoothPass(const lattix_cad_face_t* face, LocalMesh& m, Scratch& s, WorkBudget& work) {
    std::vector<bool> pinned = pinnedVertices(m);
    vertexTriangles(m, s.around);
    const auto& incident = s.around;
    for (size_t v = 0; v < m.uv.size(); ++v) {
        if (m.node[v] >= 0 || pinned[v] || incident[v].empty()) continue;
        if (!work.charge(2 * incident[v].size())) break;
        Vec2 mean{0.0, 0.0};
        int count = 0;
        for (int t : incident[v]) {
            for (int w : m.triangles[t]) {
                if (w == static_cast<int>(v)) continue;
                mean[0] += m.uv[w][0];
                mean[1] += m.uv[w][1];
                ++count;
            }
        }
        // The smallest angle is the arc cosine of the largest cosine; the arc cosines are
        // compared only when the cosines are too close to decide.
        const double before = ringCos(m, incident[v]);
        mean = {mean[0] / count, mean[1] / count};
        Vec3 xyz{};
        if (!evalPoint(face, mean, &xyz)) continue;
        Vec2 oldUv = m.uv[v];
        Vec3 oldXyz = m.xyz[v];
        m.uv[v] = mean;
        m.xyz[v] = xyz;
        bool valid = true;
        for (int t : incident[v]) valid = valid && counterClockwise(m, m.triangles[t]);
        if (!valid || ringWorse(m, incident[v], before)) {
            m.uv[v] = oldUv;
            m.xyz[v] = oldXyz;
        }
    }
}

// The largest smallest-angle cosine (-1 for none) among the triangles tris with v at uv (xyz
// on the surface), into *largest, and the place in tris of the triangle that has it into
// *worst; false when one of them turns over in (u, v), or, for a limit of at most 1, as soon
// as one's cosine reaches it. The triangles are measured from tris[first] on: the one that
// was worst at a nearby place most often rejects a place at once.
bool ringCosAt(LocalMesh& m, const std::vector<int>& tris, int v, const Vec2& uv, const Vec3& xyz,
               double limit, size_t first, double* largest, size_t* worst) {
    const Vec2 oldUv = m.uv[v];
    const Vec3 oldXyz = m.xyz[v];
    m.uv[v] = uv;
    m.xyz[v] = xyz;
    double largestCos = -1.0;
    bool fine = true;
    const size_t n = tris.size();
    for (size_t k = 0, i = first < n ? first : 0; k < n; ++k, i = i + 1 < n ? i + 1 : 0) {
        const auto& tri = m.triangles[tris[i]];
        double c = 0.0;
        if (!counterClockwise(m, tri)) {
            fine = false;
        } else if (limit > 1.0) {
            c = triangleCos(m, tri);
        } else {
            fine = smallestAngleCosBelow(m.xyz[tri[0]], m.xyz[tri[1]], m.xyz[tri[2]], limit, &c);
        }
        if (!fine) {
            *worst = i;
            break;
        }
        if (c > largestCos) *worst = i;
        largestCos = std::max(largestCos, c);
    }
    m.uv[v] = oldUv;
    m.xyz[v] = oldXyz;
    *largest = largestCos;
    return fine;
}

// Smallest angle among the triangles tris with v at uv (xyz on the surface); -1 when one of
// them turns over in (u, v) or the work is spent.
double ringAngle(LocalMesh& m, const std::vector<int>& tris, int v, const Vec2& uv, const Vec3& xyz,
                 WorkBudget& work) {
    double largestCos = -1.0;
    size_t worst = 0;
    if (!work.charge(tris.size()) || !ringCosAt(m, tris, v, uv, xyz, 2.0, 0, &largestCos, &worst))
        return -1.0;
    return std::acos(largestCos);
}

// Moves own vertex v where the smallest angle of its triangles is largest: its neighbours'
// mean, then a compass search (eight directions, the step halved when none helps) from the
// best place so far. Bounded by kSearchSteps surface evaluations.
void sharpenVertex(const lattix_cad_face_t* face, LocalMesh& m, const std::vector<int>& tris, int v,
                   WorkBudget& work) {
    constexpr int kSearchSteps = 40;
    // The eight directions' cosines and sines, computed once rather than per place tried.
    struct Compass {
        double cosine[8], sine[8];
        Compass() {
            for (int i = 0; i < 8; ++i) {
                const double a = i * M_PI / 4;
                cosine[i] = std::cos(a);
                sine[i] = std::sin(a);
            }
        }
    };
    static const Compass compass;
    Vec2 mean{0.0, 0.0};
    double reach = 0.0;
    int count = 0;
    for (int t : tris) {
        for (int w : m.triangles[t]) {
            if (w == v) continue;
            mean[0] += m.uv[w][0];
            mean[1] += m.uv[w][1];
            reach += std::hypot(m.uv[w][0] - m.uv[v][0], m.uv[w][1] - m.uv[v][1]);
            ++count;
        }
    }
    if (count == 0) return;
    mean = {mean[0] / count, mean[1] / count};
    reach /= count;
    // The best place's smallest angle and its cosine (past 1 while there is none: a place
    // that turns a triangle over, or no work left, has angle -1). A place whose cosine is
    // clearly larger is worse whatever the arc cosines round to, and is dropped at the first
    // triangle that shows it.
    double best = -1.0, bestCos = 2.0;
    size_t worst = 0;  // the triangle that rejected the last place, or limits the best
    if (work.charge(tris.size()) &&
        ringCosAt(m, tris, v, m.uv[v], m.xyz[v], 2.0, 0, &bestCos, &worst)) {
        best = std::acos(bestCos);
    } else {
        bestCos = 2.0;
    }
    Vec2 bestUv = m.uv[v];
    Vec3 bestXyz = m.xyz[v];
    auto tryPlace = [&](const Vec2& uv) {
        Vec3 xyz{};
        if (!evalPoint(face, uv, &xyz) || !work.charge(tris.size())) return false;
        double cosine = 0.0;
        if (!ringCosAt(m, tris, v, uv, xyz, bestCos + kCosMargin, worst, &cosine, &worst))
            return false;
        const double angle = std::acos(cosine);
        if (angle <= best) return false;
        best = angle;
        bestCos = cosine;
        bestUv = uv;
        bestXyz = xyz;
        return true;
    };
    tryPlace(mean);
    // Each round polls the directions from the last that helped and takes the first better
    // place: a move costs few evaluations.
    int evaluations = 1, direction = 0;
    for (double step = 0.2 * reach;
         step > 0.01 * reach && evaluations < kSearchSteps && !work.spent();) {
        const Vec2 from = bestUv;
        bool moved = false;
        for (int k = 0; k < 8 && !moved; ++k) {
            const int i = (direction + k) % 8;
            moved =
                tryPlace({from[0] + step * compass.cosine[i], from[1] + step * compass.sine[i]});
            if (moved) direction = (direction + k) % 8;
            ++evaluations;
        }
        if (!moved) step *= 0.5;
    }
    m.uv[v] = bestUv;
    m.xyz[v] = bestXyz;
}

// The memos of refused or idle searches keep, after a few values of their own, every value
// the search read (passed in order by a reads function: true while it goes on). A search whose
// reads match those kept would find what it found then.
template <class Reads>
bool readsMatch(const std::vector<double>& record, size_t from, Reads&& reads) {
    size_t k = from;
    return reads([&](double x) {
               return k < record.size() && std::memcmp(&record[k++], &x, sizeof(double)) == 0;
           }) &&
           k == record.size();
}

template <class Reads>
void recordReads(std::vector<double>& record, Reads&& reads) {
    reads([&record](double x) {
        record.push_back(x);
        return true;
    });
}

// Passes everything sharpenVertex reads of the mesh in order while it returns true: the
// triangles' count, then each triangle's corners and the place of each. Equal reads give an
// equal search, bit for bit.
template <class Read>
bool ringReads(const LocalMesh& m, const std::vector<int>& tris, Read&& read) {
    if (!read(static_cast<double>(tris.size()))) return false;
    for (int s : tris) {
        for (int w : m.triangles[s]) {
            if (!read(static_cast<double>(w)) || !read(m.uv[w][0]) || !read(m.uv[w][1]) ||
                !read(m.xyz[w][0]) || !read(m.xyz[w][1]) || !read(m.xyz[w][2])) {
                return false;
            }
        }
    }
    return true;
}

// sharpenVertex for the sharpening passes: a vertex whose search found no better place is
// left again, without a search, while nothing the search reads has changed (its triangles
// and their corners' places), and charged the work the search cost. A settled vertex is met
// again and again as the passes repeat around its neighbours.
void sharpenUnlessSettled(const lattix_cad_face_t* face, LocalMesh& m, Scratch& scratch, int v,
                          WorkBudget& work) {
    const std::vector<int>& tris = scratch.around[v];
    const auto reads = [&](auto&& read) { return ringReads(m, tris, read); };
    auto found = scratch.settled.find(v);
    if (found != scratch.settled.end() && readsMatch(found->second, 1, reads)) {
        work.charge(static_cast<std::uint64_t>(found->second[0]));
        return;
    }
    const Vec2 uv = m.uv[v];
    const Vec3 xyz = m.xyz[v];
    const std::uint64_t before = work.work();
    sharpenVertex(face, m, tris, v, work);
    const bool stayed =
        std::memcmp(&uv, &m.uv[v], sizeof uv) == 0 && std::memcmp(&xyz, &m.xyz[v], sizeof xyz) == 0;
    if (!stayed || work.spent()) {
        if (found != scratch.settled.end()) scratch.settled.erase(found);
        return;
    }
    std::vector<double>& record = scratch.settled[v];
    record.assign({static_cast<double>(work.work() - before)});
    recordReads(record, reads);
}

// Moves the face's own free vertices of triangles whose smallest angle is below target,
// worst triangles first: the general smoothing towards the mean leaves a few of these, most
// of them next to the CAD edges, whose vertices stay.
void sharpenPass(const lattix_cad_face_t* face, LocalMesh& m, Scratch& scratch, double target,
                 WorkBudget& work) {
    const double cosTarget = std::cos(target);
    std::vector<bool> pinned = pinnedVertices(m);
    vertexTriangles(m, scratch.around);
    auto& around = scratch.around;
    std::vector<std::pair<double, int>> poor;  // (cosine, triangle), largest cosine first
    for (size_t t = 0; t < m.triangles.size(); ++t) {
        const double c = triangleCos(m, m.triangles[t]);
        if (c > cosTarget) poor.emplace_back(-c, static_cast<int>(t));
    }
    std::sort(poor.begin(), poor.end());
    for (const auto& [unused, t] : poor) {
        if (work.spent()) break;
        if (triangleCos(m, m.triangles[t]) <= cosTarget) continue;
        for (int v : m.triangles[t]) {
            if (m.node[v] >= 0 || pinned[v] || around[v].empty()) continue;
            sharpenUnlessSettled(face, m, scratch, v, work);
        }
    }
}

// True when own vertex v has a side shorter than kShortSide times the wanted length at it.
bool hasShortSide(const LocalMesh& m, const std::vector<int>& tris, int v, SizeMemo& sizes) {
    const double least = kShortSide * sizes.at(v, m.uv[v], m.xyz[v]);
    for (int t : tris) {
        for (int w : m.triangles[static_cast<size_t>(t)]) {
            if (w != v && distance(m.xyz[v], m.xyz[w]) < least) return true;
        }
    }
    return false;
}

// Splits the longest side of triangle t that is no boundary segment (a side of two
// triangles) with a new own vertex, placed by sharpenVertex; kept when the smallest angle of
// the two triangles grows by 2%, and, for triangles already at kShortSideFloor or above,
// when the new vertex's sides keep kShortSide of the wanted length. A triangle whose corners
// all lie on CAD edges (or rings around poles) cannot be mended by moving them: a vertex
// inside can. Across a strip a little narrower than the wanted length (a fillet), the
// triangles spanning it have some 35 degrees, and a vertex in each would leave a row of sides
// at 0.6 of the wanted length for a few degrees.
bool splitTriangle(const lattix_cad_face_t* face, LocalMesh& m,
                   std::vector<std::vector<int>>& around, int t, int& nextNode, SizeMemo& sizes,
                   WorkBudget& work) {
    using Tri = std::array<int, 3>;
    const Tri tri = m.triangles[static_cast<size_t>(t)];
    std::array<int, 3> order{0, 1, 2};  // sides i -> i + 1, longest first
    auto side = [&](int i) { return distance(m.xyz[tri[i]], m.xyz[tri[(i + 1) % 3]]); };
    std::sort(order.begin(), order.end(), [&](int i, int j) { return side(i) > side(j); });
    for (int i : order) {
        const int a = tri[i], b = tri[(i + 1) % 3], c = tri[(i + 2) % 3];
        if (m.fixedEdges.count(edgeKey(a, b)) != 0 || sameNode(m, a, b)) continue;
        if (!work.charge(around[a].size())) return false;
        int other = -1;
        for (int s : around[a]) {
            const Tri& o = m.triangles[static_cast<size_t>(s)];
            if (s != t && holds(o, b)) other = s;
        }
        if (other < 0) continue;
        const Tri otherTri = m.triangles[static_cast<size_t>(other)];
        const int d = opposite(otherTri, a, b);
        const Vec2 uv{0.5 * (m.uv[a][0] + m.uv[b][0]), 0.5 * (m.uv[a][1] + m.uv[b][1])};
        Vec3 xyz{};
        if (d < 0 || sameNode(m, c, d) || !evalPoint(face, uv, &xyz)) continue;
        const double before = std::min(triangleAngle(m, tri), triangleAngle(m, otherTri));
        const int p = static_cast<int>(m.uv.size());
        const int t1 = static_cast<int>(m.triangles.size()), t2 = t1 + 1;
        const std::array<std::vector<int>, 4> saved{around[a], around[b], around[c], around[d]};
        m.uv.push_back(uv);
        m.xyz.push_back(xyz);
        m.node.push_back(nextNode);
        // (a, b, c) and (b, a, d) become (a, p, c), (p, b, c), (b, p, d), (p, a, d).
        m.triangles[static_cast<size_t>(t)] = {a, p, c};
        m.triangles[static_cast<size_t>(other)] = {b, p, d};
        m.triangles.push_back({p, b, c});
        m.triangles.push_back({p, a, d});
        std::replace(around[a].begin(), around[a].end(), other, t2);
        std::replace(around[b].begin(), around[b].end(), t, t1);
        around[c].push_back(t1);
        around[d].push_back(t2);
        around.push_back({t, t1, other, t2});
        sharpenVertex(face, m, around[p], p, work);
        if (ringAngle(m, around[p], p, m.uv[p], m.xyz[p], work) > before * 1.02 &&
            (before < kShortSideFloor || !hasShortSide(m, around[p], p, sizes))) {
            --nextNode;
            return true;
        }
        around.pop_back();
        around[a] = saved[0];
        around[b] = saved[1];
        around[c] = saved[2];
        around[d] = saved[3];
        m.triangles.resize(m.triangles.size() - 2);
        m.triangles[static_cast<size_t>(t)] = tri;
        m.triangles[static_cast<size_t>(other)] = otherTri;
        m.uv.pop_back();
        m.xyz.pop_back();
        m.node.pop_back();
    }
    return false;
}

// Splits triangles below target none of whose corners may move; the number split.
int splitPass(const lattix_cad_face_t* face, LocalMesh& m, Scratch& scratch, double target,
              WorkBudget& work) {
    const double cosTarget = std::cos(target);
    std::vector<bool> pinned = pinnedVertices(m);
    vertexTriangles(m, scratch.around);
    auto& around = scratch.around;
    int nextNode = -1;
    for (int node : m.node) nextNode = std::min(nextNode, node - 1);
    int splits = 0;
    const size_t count = m.triangles.size();
    for (size_t t = 0; t < count && !work.spent(); ++t) {
        pinned.resize(m.uv.size(), false);  // vertices split in are free
        const auto& tri = m.triangles[t];
        bool stuck = true;
        for (int v : tri) stuck = stuck && (m.node[v] >= 0 || pinned[v]);
        if (!stuck || triangleCos(m, tri) <= cosTarget) continue;
        splits += splitTriangle(face, m, around, static_cast<int>(t), nextNode, scratch.sizes, work)
                      ? 1
                      : 0;
    }
    return splits;
}

// True when triangle t collapses in space onto one shared vertex (at a pole): the result
// drops it, so its angles count for nothing.
bool collapsed(const LocalMesh& m, const std::array<int, 3>& t) {
    return sameNode(m, t[0], t[1]) || sameNode(m, t[1], t[2]) || sameNode(m, t[2], t[0]);
}

// The smallest angle (radians) of the triangles tris that do not collapse.
double patchAngle(const LocalMesh& m, const std::vector<int>& tris) {
    double largestCos = -1.0;
    for (int t : tris) {
        if (!collapsed(m, m.triangles[t])) {
            largestCos = std::max(largestCos, triangleCos(m, m.triangles[t]));
        }
    }
    return std::acos(largestCos);
}

// True when the face has a pole: a shared vertex met more than twice, or a triangle
// collapsing onto one. Vertices placed anew for their sides' length folded triangles over near
// a cone's tip, where the parameter space tears.
bool hasPole(const LocalMesh& m) {
    std::map<int, int> uses;
    for (int node : m.node) {
        if (node >= 0 && ++uses[node] > 2) return true;
    }
    for (const auto& tri : m.triangles) {
        if (collapsed(m, tri)) return true;
    }
    return false;
}

// Flips the side v-w of own vertex v and places the free vertices of the four triangles
// anew by sharpenVertex; kept when the smallest angle of the triangles of v, w and the two
// opposite corners does not fall (a second flip may be what lifts it). Around a vertex of
// many triangles the angles at it are small whatever its place (nine triangles round a
// vertex of a plane average 40 degrees there): each flip of one of its sides takes one
// triangle from it. False when nothing changed.
bool flipAndPlace(const lattix_cad_face_t* face, LocalMesh& m,
                  std::vector<std::vector<int>>& around, const std::vector<bool>& pinned, int v,
                  int w, WorkBudget& work) {
    using Tri = std::array<int, 3>;
    if (m.fixedEdges.count(edgeKey(v, w)) != 0) return false;
    std::vector<int> side;
    for (int s : around[v]) {
        if (holds(m.triangles[s], w)) side.push_back(s);
    }
    if (side.size() != 2) return false;
    const int i1 = side[0], i2 = side[1];
    const Tri t1 = m.triangles[i1], t2 = m.triangles[i2];
    int a = v, b = w;
    // Orient the pair as (a, b, c) and (b, a, d).
    if (!(t1[0] == a && t1[1] == b) && !(t1[1] == a && t1[2] == b) && !(t1[2] == a && t1[0] == b)) {
        std::swap(a, b);
    }
    const int c = opposite(t1, a, b), d = opposite(t2, a, b);
    if (c < 0 || d < 0 || collapsed(m, t1) || collapsed(m, t2) || sameNode(m, c, d)) return false;
    // c and d gain a triangle each: they must not become crowded in turn.
    if (around[c].size() > 6 || around[d].size() > 6) return false;
    for (int s : around[c]) {
        if (holds(m.triangles[s], d)) return false;  // c-d is a side already
    }
    const Tri n1{a, d, c}, n2{b, c, d};
    if (!counterClockwise(m, n1) || !counterClockwise(m, n2) || collapsed(m, n1) ||
        collapsed(m, n2)) {
        return false;
    }
    const std::array<int, 4> corners{v, w, c, d};
    std::vector<int> patch;
    for (int x : corners) patch.insert(patch.end(), around[x].begin(), around[x].end());
    std::sort(patch.begin(), patch.end());
    patch.erase(std::unique(patch.begin(), patch.end()), patch.end());
    if (!work.charge(2 * patch.size())) return false;
    const double before = patchAngle(m, patch);
    std::array<Vec2, 4> oldUv{};
    std::array<Vec3, 4> oldXyz{};
    for (size_t k = 0; k < 4; ++k) {
        oldUv[k] = m.uv[corners[k]];
        oldXyz[k] = m.xyz[corners[k]];
    }
    m.triangles[i1] = n1;
    m.triangles[i2] = n2;
    auto ringOf = [&](int x) {
        std::vector<int> ring;
        for (int s : patch) {
            if (holds(m.triangles[s], x)) ring.push_back(s);
        }
        return ring;
    };
    for (int x : corners) {
        if (m.node[x] < 0 && !pinned[x]) sharpenVertex(face, m, ringOf(x), x, work);
    }
    if (patchAngle(m, patch) >= before) {
        for (int x : corners) around[x] = ringOf(x);
        return true;
    }
    m.triangles[i1] = t1;
    m.triangles[i2] = t2;
    for (size_t k = 0; k < 4; ++k) {
        m.uv[corners[k]] = oldUv[k];
        m.xyz[corners[k]] = oldXyz[k];
    }
    return false;
}

// Flips sides away from the own free vertices of eight or more triangles that touch a
// triangle below target, the neighbour with most triangles first; the number of flips kept.
int valencePass(const lattix_cad_face_t* face, LocalMesh& m, Scratch& scratch, double target,
                WorkBudget& work) {
    constexpr size_t kCrowded = 8;
    const double cosTarget = std::cos(target);
    std::vector<bool> pinned = pinnedVertices(m);
    vertexTriangles(m, scratch.around);
    auto& around = scratch.around;
    std::vector<bool> done(m.uv.size(), false);
    int flips = 0;
    for (size_t t = 0; t < m.triangles.size() && !work.spent(); ++t) {
        const std::array<int, 3> tri = m.triangles[t];  // flips may change the triangle
        if (triangleCos(m, tri) <= cosTarget) continue;
        for (int v : tri) {
            if (m.node[v] >= 0 || pinned[v] || done[v] || around[v].size() < kCrowded) continue;
            done[v] = true;
            std::vector<std::pair<size_t, int>> order;  // (triangles of w, w), most first
            for (int w : cornersOf(m, around[v], scratch.corners)) {
                if (w != v) order.emplace_back(around[w].size(), w);
            }
            std::sort(order.rbegin(), order.rend());
            for (const auto& [count, w] : order) {
                if (around[v].size() < kCrowded) break;
                flips += flipAndPlace(face, m, around, pinned, v, w, work) ? 1 : 0;
            }
        }
    }
    return flips;
}

// The vertices other than a and b that triangles of both aroundA and aroundB hold, each
// counted once; counting stops past 2. Scans without sets: a vertex has a few triangles.
int commonNeighbours(const LocalMesh& m, const std::vector<int>& aroundA,
                     const std::vector<int>& aroundB, int a, int b) {
    auto anyHolds = [&m](const std::vector<int>& tris, size_t end, int v) {
        for (size_t k = 0; k < end; ++k) {
            if (holds(m.triangles[tris[k]], v)) return true;
        }
        return false;
    };
    constexpr size_t kScanned = 32;
    if (aroundA.size() + aroundB.size() > kScanned) {
        // Around a crowded vertex the scans would cost the square of its triangles.
        std::set<int> na, nb;
        for (int s : aroundA) na.insert(m.triangles[s].begin(), m.triangles[s].end());
        for (int s : aroundB) nb.insert(m.triangles[s].begin(), m.triangles[s].end());
        int common = 0;
        for (int v : nb) common += na.count(v) != 0 && v != a && v != b ? 1 : 0;
        return common;
    }
    int common = 0;
    for (size_t k = 0; k < aroundB.size() && common <= 2; ++k) {
        for (int v : m.triangles[aroundB[k]]) {
            if (v != a && v != b && !anyHolds(aroundB, k, v) &&
                anyHolds(aroundA, aroundA.size(), v)) {
                ++common;
            }
        }
    }
    return common;
}

// True when a and b share exactly the two triangles of their side and two neighbours (the
// collapse of b onto a keeps the surface a manifold); false too once the work is spent.
bool linkHolds(const LocalMesh& m, const std::vector<std::vector<int>>& around, int a, int b,
               WorkBudget& work) {
    if (!work.charge(around[a].size() + around[b].size())) return false;
    int shared = 0;
    for (int s : around[b]) shared += holds(m.triangles[s], a) ? 1 : 0;
    return shared == 2 && commonNeighbours(m, around[a], around[b], a, b) == 2;
}

// Whether collapsing own vertex b onto a keeps the triangles valid and well shaped: every
// triangle of b not also of a stays counter-clockwise in (u, v), no side grows past reach,
// and the smallest angle does not fall below both floor (radians) and what it was.
bool collapseKeepsShape(const LocalMesh& m, const std::vector<int>& aroundB, int a, int b,
                        double reach, double floor, WorkBudget& work) {
    if (!work.charge(aroundB.size())) return false;
    SmallestAngle before, after;
    for (int t : aroundB) before.add(triangleCos(m, m.triangles[t]));
    // A triangle whose cosine is clearly above that of the angle asked for fails, whatever
    // the arc cosines round to (the cosine's error is as small as the arc cosine's).
    const double least = std::min(before.angle(), floor);
    const double limit = std::cos(least) + kCosMargin;
    for (int t : aroundB) {
        auto tri = m.triangles[t];
        if (holds(tri, a)) continue;
        std::replace(tri.begin(), tri.end(), b, a);
        if (!counterClockwise(m, tri)) return false;
        for (int v : tri) {
            if (v != a && distance(m.xyz[v], m.xyz[a]) > reach) return false;
        }
        double c = 1.0;
        if (limit <= 1.0 &&
            !smallestAngleCosBelow(m.xyz[tri[0]], m.xyz[tri[1]], m.xyz[tri[2]], limit, &c)) {
            return false;
        }
        after.add(limit <= 1.0 ? c : triangleCos(m, tri));
    }
    return after.angle() >= least;
}

// Collapses own vertex b onto its neighbour a: the triangles of b that hold a are marked
// removed, the others take a for b, and every vertex they touch is marked touched.
void collapseOnto(LocalMesh& m, const std::vector<int>& aroundB, int a, int b,
                  std::vector<bool>& touched, std::vector<bool>& removed) {
    for (int s : aroundB) {
        auto& tri = m.triangles[s];
        if (holds(tri, a)) {
            removed[s] = true;
        } else {
            std::replace(tri.begin(), tri.end(), b, a);
        }
        for (int v : tri) touched[v] = true;
    }
    touched[a] = touched[b] = true;
}

// Drops the triangles marked removed, in place.
void dropRemoved(LocalMesh& m, const std::vector<bool>& removed) {
    size_t kept = 0;
    for (size_t t = 0; t < m.triangles.size(); ++t) {
        if (!removed[t]) m.triangles[kept++] = m.triangles[t];
    }
    m.triangles.resize(kept);
}

// One pass of collapses of sides much shorter than wanted onto one of the face's own
// vertices; the number made. Vertices next to a collapse wait for the next pass.
int collapsePass(const SizeField& sizes, LocalMesh& m, Scratch& scratch, WorkBudget& work) {
    vertexTriangles(m, scratch.around);
    auto& around = scratch.around;
    std::vector<bool> touched(m.uv.size(), false), removed(m.triangles.size(), false);
    std::vector<bool> pinned = pinnedVertices(m);
    const double largest = std::max(sizes.global(), sizes.minimum());
    int collapses = 0;
    for (size_t t = 0; t < m.triangles.size() && !work.spent(); ++t) {
        if (removed[t]) continue;
        for (int i = 0; i < 3; ++i) {
            int a = m.triangles[t][i], b = m.triangles[t][(i + 1) % 3];
            if (m.node[b] >= 0) std::swap(a, b);
            if (m.node[b] >= 0 || pinned[b] || touched[a] || touched[b]) {
                continue;
            }
            // No place asks for more than the largest length: most sides are long enough
            // without an evaluation of the size field.
            const double side = distance(m.xyz[a], m.xyz[b]);
            Vec2 mid{0.5 * (m.uv[a][0] + m.uv[b][0]), 0.5 * (m.uv[a][1] + m.uv[b][1])};
            if (side >= kCollapseBelow * largest) {
                // Debug and test builds check the bound the skip relies on.
                assert(scratch.sizes.wanted(mid, m.xyz[a]) <= largest);
                continue;
            }
            const std::uint64_t key =
                (static_cast<std::uint64_t>(static_cast<std::uint32_t>(b)) << 32) |
                static_cast<std::uint32_t>(a);
            auto [known, added] = scratch.sideSizes.try_emplace(key);
            Scratch::SideSize& asked = known->second;
            if (added || std::memcmp(&asked.mid, &mid, sizeof mid) != 0 ||
                std::memcmp(&asked.at, &m.xyz[a], sizeof asked.at) != 0)
                asked = {mid, m.xyz[a], scratch.sizes.wanted(mid, m.xyz[a])};
            const double h = asked.size;
            if (side >= kCollapseBelow * h || !linkHolds(m, around, a, b, work)) continue;
            // Into sides up to 1.3 h unless an angle falls below 20 degrees, or up to
            // kCollapseReach h when no angle falls at all.
            const bool kept =
                collapseKeepsShape(m, around[b], a, b, 1.3 * h, 20.0 * M_PI / 180.0, work) ||
                collapseKeepsShape(m, around[b], a, b, kCollapseReach * h, M_PI, work);
            if (!kept) continue;
            collapseOnto(m, around[b], a, b, touched, removed);
            ++collapses;
            break;
        }
    }
    dropRemoved(m, removed);
    return collapses;
}

// Smallest angle of the triangles tris once own vertex b is collapsed onto its neighbour a
// (those of both a and b go); -1 when one would turn over in (u, v) or get a side longer
// than reach, or the work is spent.
double angleAfterCollapse(const LocalMesh& m, const std::vector<int>& tris, int a, int b,
                          double reach, WorkBudget& work) {
    if (!work.charge(tris.size())) return -1.0;
    SmallestAngle after;
    for (int t : tris) {
        auto tri = m.triangles[t];
        if (holds(tri, a)) continue;
        std::replace(tri.begin(), tri.end(), b, a);
        if (!counterClockwise(m, tri)) return -1.0;
        for (int v : tri) {
            if (v != a && distance(m.xyz[v], m.xyz[a]) > reach) return -1.0;
        }
        after.add(triangleCos(m, tri));
    }
    return after.angle();
}

// Passes everything collapsePair(b) reads, in order while it returns true: for each vertex
// up to two sides away from b (those next to b first) its number, its marks, its place and
// its triangles' corners. The pairs look no further: they collapse b onto a neighbour c and c
// onto one of its own.
template <class Read>
bool pairReads(const LocalMesh& m, Scratch& scratch, const std::vector<bool>& pinned,
               const std::vector<bool>& touched, int b, Read&& read) {
    const auto& around = scratch.around;
    std::vector<int>& near = scratch.near;
    near = cornersOf(m, around[b], scratch.corners);
    const size_t first = near.size();
    for (size_t k = 0; k < first; ++k)
        for (int s : around[near[k]])
            near.insert(near.end(), m.triangles[s].begin(), m.triangles[s].end());
    std::sort(near.begin() + first, near.end());
    near.erase(std::unique(near.begin() + first, near.end()), near.end());
    for (int w : near) {
        if (!read(static_cast<double>(w)) || !read(static_cast<double>(m.node[w])) ||
            !read(pinned[w] ? 1.0 : 0.0) || !read(touched[w] ? 1.0 : 0.0) || !read(m.uv[w][0]) ||
            !read(m.uv[w][1]) || !read(m.xyz[w][0]) || !read(m.xyz[w][1]) || !read(m.xyz[w][2]) ||
            !read(static_cast<double>(around[w].size())))
            return false;
        for (int s : around[w])
            for (int v : m.triangles[s])
                if (!read(static_cast<double>(v))) return false;
    }
    return true;
}

// Collapses own vertex b onto its own neighbour c and then c onto the neighbour that
// raises the smallest angle of their triangles most (at least 2%): in a strip narrower than
// the wanted size two free vertices side by side squeeze it together, and neither can go
// alone. False when no such pair helps (nothing changed then).
bool collapsePair(LocalMesh& m, Scratch& scratch, const std::vector<std::vector<int>>& around,
                  const std::vector<bool>& pinned, std::vector<bool>& touched,
                  std::vector<bool>& removed, int b, WorkBudget& work) {
    using Tri = std::array<int, 3>;
    for (int c : cornersOf(m, around[b], scratch.corners)) {
        if (c == b || m.node[c] >= 0 || pinned[c] || touched[c] ||
            !linkHolds(m, around, c, b, work)) {
            continue;
        }
        // The triangles of b and c, and what the first collapse makes of them (-1: gone).
        std::vector<int> patch = around[b];
        for (int s : around[c]) {
            if (!holds(m.triangles[s], b)) patch.push_back(s);
        }
        SmallestAngle smallest;
        std::vector<Tri> first;
        for (int s : patch) {
            Tri tri = m.triangles[s];
            smallest.add(triangleCos(m, tri));
            if (holds(tri, b) && holds(tri, c)) {
                tri = {-1, -1, -1};
            } else {
                std::replace(tri.begin(), tri.end(), b, c);
            }
            first.push_back(tri);
        }
        std::vector<int> cNeighbours;  // sorted, each once
        for (const Tri& tri : first) {
            if (tri[0] >= 0) cNeighbours.insert(cNeighbours.end(), tri.begin(), tri.end());
        }
        std::sort(cNeighbours.begin(), cNeighbours.end());
        cNeighbours.erase(std::unique(cNeighbours.begin(), cNeighbours.end()), cNeighbours.end());
        const double reach = 1.3 * scratch.sizes.at(c, m.uv[c], m.xyz[c]);
        int best = -1;
        double bestAngle = smallest.angle() * 1.02;
        for (int a : cNeighbours) {
            if (a == c || touched[a]) continue;
            if (!work.charge(around[a].size() + first.size())) return false;
            // Link condition after the first collapse.
            int shared = 0;
            for (const Tri& tri : first) shared += tri[0] >= 0 && holds(tri, a) ? 1 : 0;
            if (shared != 2) continue;
            // a's neighbours after the first collapse, against c's.
            auto aHolds = [&](int v) {
                for (int s : around[a]) {
                    const Tri& tri = m.triangles[s];
                    if (holds(tri, b) && holds(tri, c)) continue;
                    if (holds(tri, v) || (v == c && holds(tri, b))) return true;
                }
                return false;
            };
            int common = 0;
            for (int v : cNeighbours) common += v != a && v != c && aHolds(v) ? 1 : 0;
            if (common != 2) continue;
            SmallestAngle smallestAfter;
            bool fine = true;
            for (Tri tri : first) {
                if (tri[0] < 0 || holds(tri, a)) continue;
                std::replace(tri.begin(), tri.end(), c, a);
                fine = counterClockwise(m, tri);
                for (int v : tri) fine = fine && (v == a || distance(m.xyz[v], m.xyz[a]) <= reach);
                if (!fine) break;
                smallestAfter.add(triangleCos(m, tri));
            }
            const double after = fine ? smallestAfter.angle() : -1.0;
            if (after > bestAngle) {
                bestAngle = after;
                best = a;
            }
        }
        if (best < 0) continue;
        for (size_t k = 0; k < patch.size(); ++k) {
            Tri& tri = m.triangles[static_cast<size_t>(patch[k])];
            for (int v : tri) touched[v] = true;
            if (first[k][0] < 0 || holds(first[k], best)) {
                removed[static_cast<size_t>(patch[k])] = true;
            } else {
                tri = first[k];
                std::replace(tri.begin(), tri.end(), c, best);
            }
        }
        touched[best] = touched[b] = touched[c] = true;
        return true;
    }
    return false;
}

// True when triangle tri faces the way of the surface's normal (du x dv) at its centroid in
// (u, v); true too where the surface has no normal there.
bool facesWithSurface(const lattix_cad_face_t* face, const LocalMesh& m,
                      const std::array<int, 3>& tri) {
    const Vec2 uv{(m.uv[tri[0]][0] + m.uv[tri[1]][0] + m.uv[tri[2]][0]) / 3,
                  (m.uv[tri[0]][1] + m.uv[tri[1]][1] + m.uv[tri[2]][1]) / 3};
    Vec3 p{}, du{}, dv{};
    if (!evalFirst(face, uv, &p, &du, &dv)) return true;
    const Vec3 n = cross(sub(m.xyz[tri[1]], m.xyz[tri[0]]), sub(m.xyz[tri[2]], m.xyz[tri[0]]));
    return dot(n, cross(du, dv)) > 0.0;
}

// Collapses own vertex b onto its own neighbour a and places a anew by sharpenVertex; kept
// when the smallest angle of their triangles grows by 2% and no side grows past reach. At a
// CAD corner split among one triangle too many, neither vertex of the extra one helps where
// it is, but one vertex in their stead does.
bool collapseAndPlace(const lattix_cad_face_t* face, LocalMesh& m,
                      const std::vector<std::vector<int>>& around, std::vector<bool>& touched,
                      std::vector<bool>& removed, int a, int b, double reach, WorkBudget& work,
                      double floor = -1.0, double* refusedUpTo = nullptr) {
    if (!work.charge(around[a].size() + around[b].size())) return false;
    SmallestAngle smallest;
    std::vector<int> ring, moved;
    for (int s : around[a]) {
        smallest.add(triangleCos(m, m.triangles[s]));
        if (!holds(m.triangles[s], b)) ring.push_back(s);
    }
    for (int s : around[b]) {
        if (holds(m.triangles[s], a)) continue;
        smallest.add(triangleCos(m, m.triangles[s]));
        ring.push_back(s);
        moved.push_back(s);
    }
    for (int s : moved) std::replace(m.triangles[s].begin(), m.triangles[s].end(), b, a);
    const Vec2 oldUv = m.uv[a];
    const Vec3 oldXyz = m.xyz[a];
    sharpenVertex(face, m, ring, a, work);
    const double after = ringAngle(m, ring, a, m.uv[a], m.xyz[a], work);
    bool kept =
        floor < 0.0 ? after > smallest.angle() * 1.02 : after >= std::min(smallest.angle(), floor);
    // The largest reach that would refuse the collapse too: any, but where only a side too
    // long refused it.
    if (refusedUpTo) *refusedUpTo = HUGE_VAL;
    const bool angleKept = kept;
    for (int s : ring) {
        for (int v : m.triangles[s]) kept = kept && distance(m.xyz[v], m.xyz[a]) <= reach;
    }
    if (refusedUpTo && angleKept && !kept) *refusedUpTo = reach;
    // Sides placed for their length may span a fast turn of the surface (near a cone's tip)
    // where a triangle keeps its turn in (u, v) but faces against the surface in space.
    for (size_t k = 0; k < ring.size() && kept && floor >= 0.0; ++k) {
        const auto& tri = m.triangles[ring[k]];
        kept = facesWithSurface(face, m, tri);
    }
    if (!kept) {
        for (int s : moved) std::replace(m.triangles[s].begin(), m.triangles[s].end(), a, b);
        m.uv[a] = oldUv;
        m.xyz[a] = oldXyz;
        return false;
    }
    for (int s : around[b]) {
        if (holds(m.triangles[s], b)) removed[s] = true;  // those of both a and b
        for (int v : m.triangles[s]) touched[v] = true;
    }
    for (int s : around[a]) {
        for (int v : m.triangles[s]) touched[v] = true;
    }
    touched[a] = touched[b] = true;
    return true;
}

// collapsePair for the rescue passes: a vertex whose pairs were all refused is refused again,
// without a search, while nothing the search reads has changed, and charged the work the
// search cost. A vertex of several poor triangles is met once for each.
bool pairUnlessRefused(LocalMesh& m, Scratch& scratch, const std::vector<bool>& pinned,
                       std::vector<bool>& touched, std::vector<bool>& removed, int b,
                       WorkBudget& work) {
    const auto reads = [&](auto&& read) { return pairReads(m, scratch, pinned, touched, b, read); };
    auto found = scratch.unpaired.find(b);
    if (found != scratch.unpaired.end() && readsMatch(found->second, 1, reads)) {
        work.charge(static_cast<std::uint64_t>(found->second[0]));
        return false;
    }
    const std::uint64_t before = work.work();
    if (collapsePair(m, scratch, scratch.around, pinned, touched, removed, b, work)) return true;
    if (work.spent()) return false;
    // A refused search changed nothing: what it read is still there to record.
    std::vector<double>& record = scratch.unpaired[b];
    record.assign({static_cast<double>(work.work() - before)});
    recordReads(record, reads);
    return false;
}

// Collapses of own vertices of triangles below kSharpenTarget onto the neighbour that raises
// their smallest angle most, whatever the side's length: next to CAD edges and corners,
// and across strips narrower than the wanted size, a vertex too many is what keeps the
// angles small, and moving it cannot help. The number made.
int rescuePass(const lattix_cad_face_t* face, LocalMesh& m, Scratch& scratch, WorkBudget& work) {
    const double cosTarget = std::cos(kSharpenTarget);
    const double cosPairs = std::cos(35.0 * M_PI / 180.0);
    vertexTriangles(m, scratch.around);
    auto& around = scratch.around;
    std::vector<bool> touched(m.uv.size(), false), removed(m.triangles.size(), false);
    std::vector<bool> pinned = pinnedVertices(m);
    int collapses = 0;
    for (size_t t = 0; t < m.triangles.size() && !work.spent(); ++t) {
        if (removed[t] || triangleCos(m, m.triangles[t]) <= cosTarget) continue;
        for (int b : m.triangles[t]) {
            if (m.node[b] >= 0 || pinned[b] || touched[b]) continue;
            if (!work.charge(around[b].size())) break;
            const double before = std::acos(ringCos(m, around[b]));
            const double reach = 1.6 * scratch.sizes.at(b, m.uv[b], m.xyz[b]);
            int best = -1;
            double bestAngle = before * 1.02;
            for (int a : cornersOf(m, around[b], scratch.corners)) {
                if (a == b || touched[a]) continue;
                const double after = angleAfterCollapse(m, around[b], a, b, reach, work);
                if (after > bestAngle && linkHolds(m, around, a, b, work)) {
                    bestAngle = after;
                    best = a;
                }
            }
            if (best < 0) {
                // Placed collapses onto the triangle's other corners, and pairs, only below
                // 35 degrees: they cost far more.
                if (triangleCos(m, m.triangles[t]) <= cosPairs) continue;
                bool done = false;
                for (int a : m.triangles[t]) {
                    done = done ||
                           (a != b && m.node[a] < 0 && !pinned[a] && !touched[a] &&
                            linkHolds(m, around, a, b, work) &&
                            collapseAndPlace(face, m, around, touched, removed, a, b, reach, work));
                }
                if (!done && !pairUnlessRefused(m, scratch, pinned, touched, removed, b, work)) {
                    continue;
                }
                ++collapses;
                break;
            }
            collapseOnto(m, around[b], best, b, touched, removed);
            ++collapses;
            break;
        }
    }
    dropRemoved(m, removed);
    return collapses;
}

// False when no place is within reach of every neighbour that a would have once b is
// collapsed onto it: two of them are more than twice reach apart. Far cheaper than the
// placement that would find out.
bool withinReach(const LocalMesh& m, const std::vector<std::vector<int>>& around, int a, int b,
                 double reach, Scratch& scratch) {
    std::vector<int>& ring = scratch.corners;
    ring.clear();
    for (int v : {a, b}) {
        for (int s : around[v])
            ring.insert(ring.end(), m.triangles[s].begin(), m.triangles[s].end());
    }
    std::sort(ring.begin(), ring.end());
    ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
    const double span = 4.0 * reach * reach;
    for (size_t i = 0; i < ring.size(); ++i) {
        if (ring[i] == a || ring[i] == b) continue;
        for (size_t j = i + 1; j < ring.size(); ++j) {
            if (ring[j] == a || ring[j] == b) continue;
            const Vec3 d = sub(m.xyz[ring[i]], m.xyz[ring[j]]);
            if (dot(d, d) > span) return false;
        }
    }
    return true;
}

// Passes everything collapseAndPlace(a, b) reads but the face and reach to read, in order
// while it returns true: the corners of the triangles of a and of b, and the place of each.
// Equal reads give an equal placement and angle, bit for bit.
template <class Read>
bool shortSideReads(const LocalMesh& m, const std::vector<std::vector<int>>& around, int a, int b,
                    Read&& read) {
    for (int v : {a, b}) {
        if (!read(static_cast<double>(around[v].size()))) return false;
        for (int s : around[v]) {
            for (int w : m.triangles[s]) {
                if (!read(static_cast<double>(w)) || !read(m.uv[w][0]) || !read(m.uv[w][1]) ||
                    !read(m.xyz[w][0]) || !read(m.xyz[w][1]) || !read(m.xyz[w][2])) {
                    return false;
                }
            }
        }
    }
    return true;
}

// collapseAndPlace for the short-side pass, floor being the face's: a refused collapse is
// refused again while nothing it reads has changed (the same pair met from another short
// side, or in the next pass), for its angle whatever the reach, for a side too long at no
// larger reach. Such a repeat is answered from what the first read, and charged the work the
// first spent.
bool shortSideCollapse(const lattix_cad_face_t* face, LocalMesh& m, Scratch& scratch,
                       std::vector<bool>& touched, std::vector<bool>& removed, int a, int b,
                       double reach, double floor, WorkBudget& work) {
    const auto& around = scratch.around;
    const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(b)) << 32) |
                              static_cast<std::uint32_t>(a);
    const auto reads = [&](auto&& read) { return shortSideReads(m, around, a, b, read); };
    auto found = scratch.refused.find(key);
    if (found != scratch.refused.end() && readsMatch(found->second, 2, reads) &&
        reach <= found->second[1]) {
        work.charge(static_cast<std::uint64_t>(found->second[0]));
        return false;
    }
    const std::uint64_t before = work.work();
    double refusedUpTo = 0.0;
    const bool kept =
        collapseAndPlace(face, m, around, touched, removed, a, b, reach, work, floor, &refusedUpTo);
    // A refused collapse leaves the mesh as it found it.
    if (!kept && !work.spent()) {
        std::vector<double>& record = scratch.refused[key];
        record.assign({static_cast<double>(work.work() - before), refusedUpTo});
        recordReads(record, reads);
    }
    return kept;
}

// Free vertices too many: for a side shorter than kShortSide times the wanted length with an
// own free end b, b is collapsed onto an own free neighbour a (the other end first) and a is
// placed anew (see collapseAndPlace); kept when no side of a grows past reach times the
// wanted length and the smallest angle of their triangles stays at least the lesser of what
// it was and floor. The number made.
int shortSidePass(const lattix_cad_face_t* face, const SizeField& sizes, LocalMesh& m,
                  Scratch& scratch, double floor, WorkBudget& work) {
    const double largest = std::max(sizes.global(), sizes.minimum());
    vertexTriangles(m, scratch.around);
    auto& around = scratch.around;
    std::vector<bool> touched(m.uv.size(), false), removed(m.triangles.size(), false);
    std::vector<bool> pinned = pinnedVertices(m);
    // Faces with a pole keep what the passes before gave (see hasPole).
    if (hasPole(m)) return 0;
    const auto free = [&](int v) { return m.node[v] < 0 && !pinned[v] && !touched[v]; };
    int collapses = 0;
    std::vector<int> candidates;
    for (size_t t = 0; t < m.triangles.size() && !work.spent(); ++t) {
        if (removed[t]) continue;
        bool done = false;
        for (int i = 0; i < 3 && !done; ++i) {
            const int x = m.triangles[t][i], y = m.triangles[t][(i + 1) % 3];
            // A free side has two triangles, and is taken from the one it runs up in.
            if (x > y || (!free(x) && !free(y))) continue;
            // No place asks for more than the largest length: most sides are long enough
            // without an evaluation of the size field.
            const double side = distance(m.xyz[x], m.xyz[y]);
            if (side >= kShortSide * largest) continue;
            const int sized = free(x) ? x : y;
            const double h = scratch.sizes.at(sized, m.uv[sized], m.xyz[sized]);
            if (side >= kShortSide * h) continue;
            for (const int b : {x, y}) {
                if (done || !free(b)) continue;
                const int other = b == x ? y : x;
                candidates.clear();
                if (free(other)) candidates.push_back(other);
                for (int a : cornersOf(m, around[b], scratch.corners)) {
                    if (a != b && a != other && free(a)) candidates.push_back(a);
                }
                for (int a : candidates) {
                    if (!withinReach(m, around, a, b, kCollapseReach * h, scratch)) continue;
                    if (linkHolds(m, around, a, b, work) &&
                        shortSideCollapse(face, m, scratch, touched, removed, a, b,
                                          kCollapseReach * h, floor, work)) {
                        done = true;
                        break;
                    }
                }
            }
        }
        collapses += done ? 1 : 0;
    }
    dropRemoved(m, removed);
    return collapses;
}

// How many sides of vertex v, to the corners given, are out of [h / sqrt 2, h sqrt 2], and
// the one furthest out (-1 for none; its length into *length).
int sidesOutOfRange(const LocalMesh& m, const std::vector<int>& corners, int v, double h,
                    int* furthest, double* length) {
    const double low = h / std::sqrt(2.0), high = h * std::sqrt(2.0);
    int out = 0;
    double worst = 1.0;
    *furthest = -1;
    for (int w : corners) {
        if (w == v) continue;
        const double side = distance(m.xyz[v], m.xyz[w]);
        const double by = side < low ? low / side : side / high;
        if (!(by > 1.0)) continue;
        ++out;
        if (by > worst) worst = by, *furthest = w, *length = side;
    }
    return out;
}

// Own free vertices with sides out of [h / sqrt 2, h sqrt 2] (h wanted at the vertex): the
// vertex is moved along its side furthest out, in the parameter space, until that side is
// kLengthTarget or 1 / kLengthTarget of h long, or half as far; kept when fewer of its sides
// are out of range and the smallest angle of its triangles stays at least the lesser of what
// it was and floor. Collapses cannot mend a side of 0.65 h where the vertices are as many as
// the sizes want (their ring would stretch past the reach): the vertices only stand unevenly.
// The number moved.
int lengthPass(const lattix_cad_face_t* face, LocalMesh& m, Scratch& scratch, double floor,
               WorkBudget& work) {
    constexpr double kLengthTarget = 0.8;
    if (hasPole(m)) return 0;
    std::vector<bool> pinned = pinnedVertices(m);
    vertexTriangles(m, scratch.around);
    const auto& around = scratch.around;
    int moved = 0;
    for (size_t i = 0; i < m.uv.size() && !work.spent(); ++i) {
        const int v = static_cast<int>(i);
        if (m.node[v] >= 0 || pinned[v] || around[v].empty()) continue;
        const std::vector<int>& corners = cornersOf(m, around[v], scratch.corners);
        if (!work.charge(corners.size())) break;
        int w = -1;
        double side = 0.0;
        const double h = scratch.sizes.at(v, m.uv[v], m.xyz[v]);
        const int out = sidesOutOfRange(m, corners, v, h, &w, &side);
        if (out == 0 || !(side > 0.0)) continue;
        const double before = patchAngle(m, around[v]);
        const double least = std::min(before, floor);
        const double target = side < h ? kLengthTarget * h : h / kLengthTarget;
        const Vec2 from = m.uv[v], at = m.uv[w];
        for (const double share : {1.0, 0.5}) {
            const double t = 1.0 + share * (target / side - 1.0);
            const Vec2 uv{at[0] + t * (from[0] - at[0]), at[1] + t * (from[1] - at[1])};
            Vec3 xyz{};
            if (!evalPoint(face, uv, &xyz)) continue;
            const double angle = ringAngle(m, around[v], v, uv, xyz, work);
            if (angle < 0.0 || angle < least) continue;
            const Vec2 oldUv = m.uv[v];
            const Vec3 oldXyz = m.xyz[v];
            m.uv[v] = uv;
            m.xyz[v] = xyz;
            int far = -1;
            double length = 0.0;
            if (sidesOutOfRange(m, corners, v, scratch.sizes.at(v, uv, xyz), &far, &length) < out) {
                ++moved;
                break;
            }
            m.uv[v] = oldUv;
            m.xyz[v] = oldXyz;
        }
    }
    return moved;
}

}  // namespace

void SizeMemo::reset(const lattix_cad_face_t* face, const SizeField& field,
                     const SizeCeiling* ceiling) {
    face_ = face;
    field_ = &field;
    ceiling_ = ceiling != nullptr && *ceiling ? ceiling : nullptr;
    answers_.clear();
    asked_ = 0;
}

double SizeMemo::at(int vertex, const Vec2& uv, const Vec3& xyz) {
    if (answers_.size() <= static_cast<size_t>(vertex)) answers_.resize(vertex + 1);
    Answer& answer = answers_[static_cast<size_t>(vertex)];
    if (!answer.known || std::memcmp(&answer.uv, &uv, sizeof(Vec2)) != 0 ||
        std::memcmp(&answer.xyz, &xyz, sizeof(Vec3)) != 0) {
        answer = {uv, xyz, wanted(uv, xyz), true};
        ++asked_;
    }
    return answer.size;
}

double SizeMemo::wanted(const Vec2& uv, const Vec3& xyz) const {
    const double size = field_->onFace(face_, uv, xyz);
    return ceiling_ != nullptr ? (*ceiling_)(xyz, size) : size;
}

ImproveReport improveFace(const lattix_cad_face_t* face, const SizeField& sizes, LocalMesh& mesh,
                          const std::function<bool()>& interrupted, const SizeCeiling& ceiling) {
    ImproveReport report;
    report.bound = kWorkPerTriangle * mesh.triangles.size() + kWorkFloor;
    WorkBudget work(report.bound, interrupted);
    // One scratch record per thread, kept from face to face: a face's passes then allocate
    // only where it is larger than every face before it on that thread.
    thread_local Scratch scratch;
    scratch.sizes.reset(face, sizes, &ceiling);
    scratch.settled.clear();
    scratch.unpaired.clear();
    scratch.sideSizes.clear();
    for (int pass = 0; pass < kPasses && !work.spent(); ++pass) {
        int flips = flipPass(mesh, scratch, work);
        int collapses = collapsePass(sizes, mesh, scratch, work);
        smoothPass(face, mesh, scratch, work);
        if (flips == 0 && collapses == 0 && pass > 0) break;
    }
    flipPass(mesh, scratch, work);
    for (int pass = 0; pass < 2 && !work.spent(); ++pass) {
        sharpenPass(face, mesh, scratch, kSharpenTarget, work);
        if (flipPass(mesh, scratch, work) == 0) break;
    }
    for (int pass = 0; pass < 3 && !work.spent(); ++pass) {
        if (rescuePass(face, mesh, scratch, work) == 0) break;
        flipPass(mesh, scratch, work);
        sharpenPass(face, mesh, scratch, kSharpenTarget, work);
    }
    for (int pass = 0; pass < 2 && !work.spent(); ++pass) {
        if (splitPass(face, mesh, scratch, kSharpenTarget, work) == 0) break;
        flipPass(mesh, scratch, work);
        sharpenPass(face, mesh, scratch, kSharpenTarget, work);
    }
    // Vertices too many where the sizes are met: once the angles are settled, so that the
    // face's smallest angle is known and no collapse goes below it.
    {
        std::vector<int> all(mesh.triangles.size());
        for (size_t t = 0; t < all.size(); ++t) all[t] = static_cast<int>(t);
        const double floor = std::max(patchAngle(mesh, all), kShortSideFloor);
        scratch.refused.clear();
        for (int pass = 0; pass < 3 && !work.spent(); ++pass) {
            if (shortSidePass(face, sizes, mesh, scratch, floor, work) == 0) break;
            flipPass(mesh, scratch, work);
        }
    }
    // Moves settle one another's neighbours: a few more rounds until no flip helps. They never
    // lower the smallest angle of what they touch, so a face near the target aims a little
    // above it, and crowded free vertices give up sides.
    std::vector<int> all(mesh.triangles.size());
    for (size_t t = 0; t < all.size(); ++t) all[t] = static_cast<int>(t);
    const double target =
        std::clamp(patchAngle(mesh, all) + kPolishMargin, kSharpenTarget, kPolishTarget);
    for (int pass = 0; pass < 3 && !work.spent(); ++pass) {
        valencePass(face, mesh, scratch, target, work);
        sharpenPass(face, mesh, scratch, target, work);
        if (flipPass(mesh, scratch, work) == 0) break;
    }
    // Sides out of the size range where moving a vertex mends them: last, so that no triangle
    // falls below the polished smallest angle or kPolishTarget.
    {
        std::vector<int> all(mesh.triangles.size());
        for (size_t t = 0; t < all.size(); ++t) all[t] = static_cast<int>(t);
        const double floor = std::max(patchAngle(mesh, all), kPolishTarget);
        for (int pass = 0; pass < 2 && !work.spent(); ++pass) {
            if (lengthPass(face, mesh, scratch, floor, work) == 0) break;
        }
    }
    report.work = work.work();
    report.stopped = work.spent();
    report.bounded = work.reached();
    return report;
}

FaceMesh toFaceMesh(const lattix_cad_face_t* face, const LocalMesh& m) {
    FaceMesh out;
    // The face's own vertex k -> its number in out (-1: not used yet). Own vertices are
    // numbered -1, -2, ... as they are made, so a table as long as the vertices nearly
    // always holds them all; it grows when not.
    std::vector<int> renumber(m.node.size(), -1);
    auto ref = [&](int local) {
        int node = m.node[local];
        if (node >= 0) return node;
        const size_t own = static_cast<size_t>(-1 - node);
        if (own >= renumber.size()) renumber.resize(own + 1, -1);
        if (renumber[own] < 0) {
            renumber[own] = static_cast<int>(out.newXyz.size());
            out.newXyz.push_back(m.xyz[local]);
            out.newUv.push_back(m.uv[local]);
        }
        return -1 - renumber[own];
    };
    for (const auto& t : m.triangles) {
        if (sameNode(m, t[0], t[1]) || sameNode(m, t[1], t[2]) || sameNode(m, t[2], t[0])) continue;
        std::array<int, 3> tri{ref(t[0]), ref(t[1]), ref(t[2])};
        if (face->orientation < 0) std::swap(tri[1], tri[2]);
        out.triangles.push_back(tri);
    }
    out.newTags.assign(out.newXyz.size(), 0);
    return out;
}

}  // namespace lattix::facetor
