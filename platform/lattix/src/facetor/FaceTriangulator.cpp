// One face: constrained Delaunay triangulation (CGAL) of the domain that the edge uses
// bound in the face's scaled parameter space, then Delaunay refinement where the sizes and
// shapes are measured in space. New points are placed in the local isometric chart of the
// surface (the circumcentre in the metric of the first fundamental form), so that the
// triangles come out well shaped in space even where the parametrisation is stretched.
// Boundary segments are never split: they are the edges' shared discretisation.
#include "facetor/FaceTriangulator.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <set>

#include "facetor/FaceImprover.h"

namespace lattix::facetor {

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;

// The vertex number of a vertex the triangulation made itself where two constraints cross
// (the face's sides in the parameter space cut one another): it stands for no mesh vertex.
constexpr int kCrossingNode = std::numeric_limits<int>::min();

struct VertexInfo {
    int node = kCrossingNode;  // shared vertex (>= 0), the face's own vertex -1 - k, or a crossing
    Vec2 uv{0.0, 0.0};
    Vec3 xyz{0.0, 0.0, 0.0};
    int depth = 0;  // boundary vertices 0, others one more than the least of their host's
};

struct FaceInfo {
    int nesting = -1;
    bool inDomain() const { return nesting % 2 == 1; }
    // The wanted length at the centre of the triangle of these corners, in this order: the
    // refinement measures a triangle again each time a neighbour is placed, and the sizes
    // evaluate the surface's curvature each time.
    std::array<const void*, 3> sizedFor{nullptr, nullptr, nullptr};
    double size = 0.0;  // the sizes' answer, held to the fine boundary's ceiling
};

using Vb = CGAL::Triangulation_vertex_base_with_info_2<VertexInfo, K>;
using Fbi = CGAL::Triangulation_face_base_with_info_2<FaceInfo, K>;
using Fb = CGAL::Constrained_triangulation_face_base_2<K, Fbi>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<K, Tds, CGAL::Exact_predicates_tag>;
using Point = Cdt::Point;
using FaceHandle = Cdt::Face_handle;
using VertexHandle = Cdt::Vertex_handle;

constexpr double kSizeRatio = 0.72;   // circumradius / wanted length above which we refine
constexpr double kShapeRatio = 1.05;  // circumradius / shortest edge above which we refine
constexpr double kLongest = 1.3;      // longest side / wanted length above which we refine
constexpr double kFrontWidth = 5.0;   // least face width / typical wanted length for the front
constexpr int kFrontDepth = 1;        // least vertex depth of a triangle placed from the front
constexpr double kFrontCrowd = 0.7;   // nearest vertex / wanted length below which a front
                                      // place is given up
// A place the front chooses keeps this share of the wanted length away from every boundary
// segment: segments are never split, so a vertex near one (far from its ends, where the
// vertex check above does not see it) leaves slivers on it; the row along the boundary is
// left to the plain placement.
constexpr double kFrontClearance = 0.8;
// Millimetres: a triangle no higher than this over one of its sides has a corner that the
// closed-surface checks downstream (which take a vertex within 1e-3 mm of a triangle for one
// on it) may find on the triangle across that side.
constexpr double kFlatHeight = 1.5e-3;
// Millimetres: a vertex of the face's own this near another vertex may be merged with it by
// the closeness pass that follows, which can turn the triangles around it over.
constexpr double kNearSide = 1e-2;
constexpr double kFlatTurn = M_PI / 180.0;  // most turn of the normal over a flat face
constexpr double kEvenMetric = 1e-3;        // most change of the fundamental form over a face
                                            // the front's charts unroll
// The refinement inserts at most kPointsPerExpected points per triangle the sizes ask for
// (measured on the first triangulation of the domain), and kPointFloor more: sound faces of
// a few hundred triangles or more insert up to six per triangle asked for, most fewer than
// three.
constexpr double kPointsPerExpected = 10.0;
constexpr double kPointFloor = 20000.0;

// Scaled-space point of uv.
Point toPoint(const FaceFrame& frame, const Vec2& uv) {
    return Point(uv[0] * frame.uScale, uv[1] * frame.vScale);
}

// Distance in space from p to the segment ab.
double segmentDistance(const Vec3& p, const Vec3& a, const Vec3& b) {
    const Vec3 d = sub(b, a);
    const double dd = dot(d, d);
    const double t = dd > 0.0 ? std::clamp(dot(sub(p, a), d) / dd, 0.0, 1.0) : 0.0;
    return distance(p, Vec3{a[0] + t * d[0], a[1] + t * d[1], a[2] + t * d[2]});
}

using BoundaryTest = std::function<bool(const Cdt::Edge&)>;

// Marks the faces reachable from start without crossing the boundary with level index.
void markRegion(FaceHandle start, int index, std::list<Cdt::Edge>& border,
                const BoundaryTest& isBoundary) {
    if (start->info().nesting != -1) return;
    std::list<FaceHandle> queue{start};
    while (!queue.empty()) {
        FaceHandle fh = queue.front();
        queue.pop_front();
        if (fh->info().nesting != -1) continue;
        fh->info().nesting = index;
        for (int i = 0; i < 3; ++i) {
            FaceHandle n = fh->neighbor(i);
            if (n->info().nesting != -1) continue;
            if (isBoundary(Cdt::Edge(fh, i))) {
                border.emplace_back(fh, i);
            } else {
                queue.push_back(n);
            }
        }
    }
}

// Nesting levels of every face: odd levels are inside the trimmed domain.
void markDomain(Cdt& cdt, const BoundaryTest& isBoundary) {
    for (auto f = cdt.all_faces_begin(); f != cdt.all_faces_end(); ++f) f->info().nesting = -1;
    std::list<Cdt::Edge> border;
    markRegion(cdt.infinite_face(), 0, border, isBoundary);
    while (!border.empty()) {
        Cdt::Edge e = border.front();
        border.pop_front();
        FaceHandle n = e.first->neighbor(e.second);
        if (n->info().nesting == -1) markRegion(n, e.first->info().nesting + 1, border, isBoundary);
    }
}

// True when the mesh holds a triangle turned over in the parameter space, one flatter than
// kFlatHeight, one with a side shorter than kNearSide at a vertex of the face's own, or one
// of boundary vertices only that faces against the surface (a sliver of the parameter space
// along a seam or around a pole, spanning the hole in space): a mesh that the closed-surface
// checks may take for crossing itself, or that the closeness pass may fold.
bool suspectMesh(const lattix_cad_face_t* face, const LocalMesh& m) {
    for (const std::array<int, 3>& t : m.triangles) {
        const Vec2& a = m.uv[static_cast<size_t>(t[0])];
        const Vec2& b = m.uv[static_cast<size_t>(t[1])];
        const Vec2& c = m.uv[static_cast<size_t>(t[2])];
        if ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]) <= 0.0) return true;
        const Vec3& p = m.xyz[static_cast<size_t>(t[0])];
        const Vec3& q = m.xyz[static_cast<size_t>(t[1])];
        const Vec3& r = m.xyz[static_cast<size_t>(t[2])];
        const double longest = std::max({distance(p, q), distance(q, r), distance(r, p)});
        const Vec3 normal = cross(sub(q, p), sub(r, p));
        if (norm(normal) < kFlatHeight * longest) return true;
        const std::array<const Vec3*, 3> corner{&p, &q, &r};
        for (int k = 0; k < 3; ++k) {
            const bool own = m.node[static_cast<size_t>(t[k])] < 0 ||
                             m.node[static_cast<size_t>(t[(k + 1) % 3])] < 0;
            if (own && distance(*corner[k], *corner[(k + 1) % 3]) < kNearSide) return true;
        }
        if (m.node[static_cast<size_t>(t[0])] < 0 || m.node[static_cast<size_t>(t[1])] < 0 ||
            m.node[static_cast<size_t>(t[2])] < 0)
            continue;
        Vec3 at{}, du{}, dv{};
        const Vec2 centre{(a[0] + b[0] + c[0]) / 3.0, (a[1] + b[1] + c[1]) / 3.0};
        if (evalFirst(face, centre, &at, &du, &dv) && dot(normal, cross(du, dv)) <= 0.0)
            return true;
    }
    return false;
}

// The improvement's wanted length stays a fine segment's own up to kFineRow times its length
// from it, and grows only beyond: the refinement puts one vertex in front of each such
// segment at that height, and a length grown already there makes the row's sides look short,
// so the collapses thin the row out and leave one apex over two or three segments. The
// refinement itself keeps the plain grading: a row held there too crowds
// strips only a few segments wide.
constexpr double kFineRow = 0.87;

// The refinement of one face's triangulation.
class Refiner {
public:
    /// graded: the wanted lengths grade from the fine boundary segments (see fineCeiling);
    /// else the sizes alone rule.
    Refiner(const FaceInput& input, Cdt& cdt, bool graded)
        : in_(input), graded_(graded), cdt_(cdt) {}

    bool insertBoundary();
    /// True when inserting the boundary made a vertex where two of its segments cross (with
    /// inDomainOnly, one that a triangle of the domain uses).
    bool crossed(bool inDomainOnly) const;
    void insertRequired(std::vector<int>* lost);
    /// False when interrupted. A refinement that reaches its bound on the points it inserts
    /// stops there: pointBound() then says how many it was allowed.
    bool refine();
    /// The bound the refinement reached (0: it finished within it).
    long pointBound() const { return bounded_ ? static_cast<long>(pointBound_) : 0; }
    /// The improved mesh; *suspect tells whether it holds a triangle that the closed-surface
    /// checks downstream could take for a crossing (see suspectMesh).
    FaceMesh extract(bool* suspect);
    /// True when the grading changed anything: a fine segment was found.
    bool gradingActed() const { return !fine_.segments.empty(); }

private:
    struct Measure {
        bool bad = false;
        bool degenerate = false;
        double h = 0.0;
    };
    Measure measure(FaceHandle f) const;
    void findSizedSegments();
    double coarseFloor(const Vec3& p) const;
    /// row: how many of a segment's lengths away its own length still holds (see kFineRow).
    double fineCeiling(const Vec3& p, double wanted, double row) const;
    bool placeFor(FaceHandle f, const Measure& m, Vec2* uv) const;
    int frontPlace(FaceHandle f, const Measure& m, Vec2* uv) const;
    bool clearOfBoundary(FaceHandle at, const Vec3& p, double h) const;
    bool frontDomain() const;
    bool insertAt(FaceHandle hint, const Vec2& uv);
    VertexHandle boundaryVertex(const Vec2& uv, int node, double reach = 0.0);
    void addPoleRing(const BoundaryChain& pole);
    bool ringNeighbour(const Vec2& end, int pole, Vec2* uv, int* node) const;
    static std::pair<const void*, const void*> ringKey(VertexHandle a, VertexHandle b) {
        const void* x = &*a;
        const void* y = &*b;
        return x < y ? std::make_pair(x, y) : std::make_pair(y, x);
    }

    const FaceInput& in_;
    const bool graded_;
    Cdt& cdt_;
    std::deque<FaceHandle> queue_;
    bool frontal_ = true;  // interior triangles grow from good ones (off: circumcentres only)
    std::map<int, std::vector<VertexHandle>> byNode_;  // boundary vertices of each shared vertex
    std::set<int> poles_;  // shared vertices met more than twice on the boundary (poles)
    std::set<std::pair<const void*, const void*>> ringEdges_;  // rings around poles
    struct Segment {
        Vec3 a, b;
        double length;
    };
    // Boundary segments longer than the size wants: they are never split, so the wanted
    // length grows towards them (see coarseFloor).
    std::vector<Segment> coarse_;
    // Segments in runs of consecutive ones along the boundary, each run with a ball around
    // it and its shortest length: a place far from a run passes over all of its segments.
    struct SegmentRuns {
        struct Run {
            Vec3 centre;
            double radius, shortest;
            size_t begin, end;
        };
        std::vector<Segment> segments;
        std::vector<Run> runs;
        void close();
    };
    // Boundary segments well shorter than the size wants (short edges, contacts with a finer
    // neighbour): the wanted length grows from them (see fineCeiling); and all the others.
    SegmentRuns fine_;
    SegmentRuns others_;
    int newCount_ = 0;
    double pointBound_ = 0.0;
    bool bounded_ = false;
};

// The vertex for a boundary place: an existing vertex of the same shared node within reach
// (the end of the previous edge use: the p-curves of real parts meet only within their
// tolerance, so a chain's ends reach a fraction of their segment), else a new one.
VertexHandle Refiner::boundaryVertex(const Vec2& uv, int node, double reach) {
    Point p = toPoint(in_.frame, uv);
    double tol = std::max(reach, 1e-7 * (std::fabs(p.x()) + std::fabs(p.y()) + 1.0));
    auto& placed = byNode_[node];
    VertexHandle nearest;
    double best = tol * tol;
    for (VertexHandle v : placed) {
        double d = CGAL::squared_distance(v->point(), p);
        if (d < best) {
            best = d;
            nearest = v;
        }
    }
    if (nearest != VertexHandle()) return nearest;
    VertexHandle v = cdt_.insert(p);
    v->info().node = node;
    v->info().uv = uv;
    v->info().xyz = (*in_.nodes)[static_cast<size_t>(node)].xyz;
    placed.push_back(v);
    return v;
}

// The vertex next to a pole on the boundary chain that leaves the pole at end (uv of a pole
// copy): false when there is none.
bool Refiner::ringNeighbour(const Vec2& end, int pole, Vec2* uv, int* node) const {
    for (const BoundaryChain& chain : in_.chains) {
        size_t n = chain.nodes.size();
        if (n < 2 || chain.nodes.front() == chain.nodes.back()) continue;
        for (int side = 0; side < 2; ++side) {
            size_t at = side == 0 ? 0 : n - 1;
            size_t next = side == 0 ? 1 : n - 2;
            if (chain.nodes[at] != pole || chain.nodes[next] == pole) continue;
            if (std::hypot(chain.uv[at][0] - end[0], chain.uv[at][1] - end[1]) >
                1e-9 * (1.0 + std::fabs(end[0]) + std::fabs(end[1]))) {
                continue;
            }
            *uv = chain.uv[next];
            *node = chain.nodes[next];
            return true;
        }
    }
    return false;
}

// Length in space of the straight parameter segment from a along r, and how far it turns
// around centre (the sum of the angles between the directions from centre to its samples).
bool measureRing(const lattix_cad_face_t* face, const Vec2& a, const Vec2& r, const Vec3& centre,
                 double* length, double* turn) {
    constexpr int kSamples = 24;
    Vec3 previous{};
    if (!evalPoint(face, a, &previous)) return false;
    for (int i = 1; i <= kSamples; ++i) {
        Vec3 p{};
        if (!evalPoint(face, {a[0] + r[0] * i / kSamples, a[1] + r[1] * i / kSamples}, &p)) {
            return false;
        }
        *length += distance(p, previous);
        Vec3 u = sub(previous, centre), w = sub(p, centre);
        double nu = norm(u), nw = norm(w);
        if (nu > 0.0 && nw > 0.0) {
            *turn += std::acos(std::clamp(dot(u, w) / (nu * nw), -1.0, 1.0));
        }
        previous = p;
    }
    return true;
}

// Around a pole (a boundary chain that is one point in space), a ring of vertices at the
// distance of the pole's neighbours on the boundary, joined by constraints: the strip
// between the pole line and the ring then triangulates into a regular fan in space.
void Refiner::addPoleRing(const BoundaryChain& pole) {
    if (pole.nodes.size() < 2 || pole.nodes.front() != pole.nodes.back()) return;
    for (int node : pole.nodes) {
        if (node != pole.nodes.front()) return;
    }
    Vec2 a{}, b{};
    int na = 0, nb = 0;
    if (!ringNeighbour(pole.uv.front(), pole.nodes.front(), &a, &na) ||
        !ringNeighbour(pole.uv.back(), pole.nodes.front(), &b, &nb)) {
        return;
    }
    // The ring runs straight from a to b in the parameter space, parallel to the pole line
    // or not (the neighbours may lie at different distances from the pole).
    Vec2 r{b[0] - a[0], b[1] - a[1]};
    const Vec3& centre = (*in_.nodes)[static_cast<size_t>(pole.nodes.front())].xyz;
    double length = 0.0, turn = 0.0;
    if (!measureRing(in_.face, a, r, centre, &length, &turn)) return;
    Vec2 mid{0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1])};
    Vec3 pm{};
    if (!evalPoint(in_.face, mid, &pm)) return;
    double h = in_.sizes->onFace(in_.face, mid, pm);
    // Segments that turn too far around the pole would fold their fan triangles over it.
    constexpr double kMaxTurn = M_PI / 3;
    int count = std::max({na == nb ? 3 : 1, static_cast<int>(std::ceil(turn / kMaxTurn - 1e-9)),
                          static_cast<int>(std::lround(length / h))});
    std::vector<VertexHandle> ring;
    VertexHandle first = boundaryVertex(a, na);
    VertexHandle last = boundaryVertex(b, nb);
    ring.push_back(first);
    for (int j = 1; j < count; ++j) {
        Vec2 uv{a[0] + r[0] * j / count, a[1] + r[1] * j / count};
        Vec3 xyz{};
        if (!evalPoint(in_.face, uv, &xyz)) return;
        VertexHandle v = cdt_.insert(toPoint(in_.frame, uv));
        v->info().node = -1 - newCount_++;
        v->info().uv = uv;
        v->info().xyz = xyz;
        ring.push_back(v);
    }
    ring.push_back(last);
    for (size_t j = 1; j < ring.size(); ++j) {
        cdt_.insert_constraint(ring[j - 1], ring[j]);
        ringEdges_.insert(ringKey(ring[j - 1], ring[j]));
    }
}

bool Refiner::insertBoundary() {
    for (const BoundaryChain& chain : in_.chains) {
        VertexHandle previous;
        const size_t n = chain.uv.size();
        for (size_t i = 0; i < n; ++i) {
            double reach = 0.0;
            if (n >= 2 && (i == 0 || i + 1 == n)) {
                size_t j = i == 0 ? 1 : n - 2;
                reach = 0.25 * std::sqrt(CGAL::squared_distance(toPoint(in_.frame, chain.uv[i]),
                                                                toPoint(in_.frame, chain.uv[j])));
            }
            VertexHandle v = boundaryVertex(chain.uv[i], chain.nodes[i], reach);
            if (i > 0 && v != previous) cdt_.insert_constraint(previous, v);
            previous = v;
        }
    }
    if (cdt_.dimension() != 2) return false;
    for (const auto& [node, placed] : byNode_) {
        if (placed.size() > 2) poles_.insert(node);
    }
    for (const BoundaryChain& chain : in_.chains) addPoleRing(chain);
    markDomain(cdt_, [this](const Cdt::Edge& e) {
        if (!cdt_.is_constrained(e)) return false;
        return ringEdges_.count(ringKey(e.first->vertex((e.second + 1) % 3),
                                        e.first->vertex((e.second + 2) % 3))) == 0;
    });
    for (auto f = cdt_.finite_faces_begin(); f != cdt_.finite_faces_end(); ++f) {
        if (f->info().inDomain()) return true;
    }
    return false;
}

bool Refiner::crossed(bool inDomainOnly) const {
    for (auto v = cdt_.finite_vertices_begin(); v != cdt_.finite_vertices_end(); ++v) {
        if (v->info().node != kCrossingNode) continue;
        if (!inDomainOnly) return true;
        auto f = cdt_.incident_faces(v), done = f;
        do {
            if (!cdt_.is_infinite(f) && f->info().inDomain()) return true;
        } while (++f != done);
    }
    return false;
}

void Refiner::insertRequired(std::vector<int>* lost) {
    for (const RequiredPlace& place : in_.required) {
        Cdt::Locate_type lt;
        int li = 0;
        Point p = toPoint(in_.frame, place.uv);
        FaceHandle f = cdt_.locate(p, lt, li);
        if (lt == Cdt::VERTEX && f->vertex(li)->info().node == place.node) continue;
        if ((lt != Cdt::FACE && lt != Cdt::EDGE) || f == FaceHandle() || cdt_.is_infinite(f) ||
            !f->info().inDomain() || (lt == Cdt::EDGE && cdt_.is_constrained(Cdt::Edge(f, li)))) {
            lost->push_back(place.id);
            continue;
        }
        int nesting = f->info().nesting;
        VertexHandle v = cdt_.insert(p, lt, f, li);
        v->info().node = place.node;
        v->info().uv = place.uv;
        v->info().xyz = (*in_.nodes)[static_cast<size_t>(place.node)].xyz;
        auto fc = cdt_.incident_faces(v), done = fc;
        do {
            fc->info().nesting = nesting;
        } while (++fc != done);
    }
}

Refiner::Measure Refiner::measure(FaceHandle f) const {
    Measure m;
    const Vec3& a = f->vertex(0)->info().xyz;
    const Vec3& b = f->vertex(1)->info().xyz;
    const Vec3& c = f->vertex(2)->info().xyz;
    double la = distance(b, c), lb = distance(c, a), lc = distance(a, b);
    double longest = std::max({la, lb, lc});
    double shortest = std::min({la, lb, lc});
    Vec3 centre{(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
    Vec2 uv{0.0, 0.0};
    for (int i = 0; i < 3; ++i) {
        uv[0] += f->vertex(i)->info().uv[0] / 3;
        uv[1] += f->vertex(i)->info().uv[1] / 3;
    }
    FaceInfo& info = f->info();
    const std::array<const void*, 3> corners{&*f->vertex(0), &*f->vertex(1), &*f->vertex(2)};
    if (info.sizedFor != corners) {
        info.size = fineCeiling(centre, in_.sizes->onFace(in_.face, uv, centre), 0.0);
        info.sizedFor = corners;
    }
    m.h = std::max(info.size, coarseFloor(centre));
    double area = 0.5 * norm(cross(sub(b, a), sub(c, a)));
    m.degenerate = shortest <= 1e-12 * longest || area <= 1e-14 * longest * longest;
    if (m.degenerate) {
        m.bad = longest > 1.5 * m.h;
        return m;
    }
    double radius = la * lb * lc / (4.0 * area);
    bool nearPole = false;
    for (int i = 0; i < 3; ++i) nearPole = nearPole || poles_.count(f->vertex(i)->info().node) != 0;
    if (nearPole) {  // fans around a pole are thin by nature: only their size counts
        m.bad = longest > 1.5 * m.h;
        return m;
    }
    // Too long, too big, or badly shaped; a sliver whose sides are all much shorter than
    // the wanted length is left to the improvement (refining it would only make more).
    m.bad = longest > kLongest * m.h || (radius > kSizeRatio * m.h && shortest > 0.2 * m.h) ||
            (radius > kShapeRatio * shortest && radius > 0.5 * m.h && shortest > 0.2 * m.h);
    return m;
}

// A fixed boundary segment longer than the sizes want (an edge handed over with only its
// ends) cannot take a triangle of the wanted size: the triangle on it is either long or
// flat, and each vertex put in front of it only makes another one. So the wanted length
// near such a segment is the segment's own, shrinking by kCoarseGrading per unit of
// distance from it until the sizes take over: the triangles grade down from the segment.
constexpr double kCoarseGrading = 1.0;
// A segment much shorter than the sizes want (a short edge, a contact with a finer body)
// takes the wanted length's triangles only as needles fanning from one apex, which no
// improvement can open: a vertex across it is shared by the whole fan. So near a segment
// shorter than kFineShare times the wanted length, the wanted length is the segment's own,
// growing by kFineGrading per unit of distance from it.
constexpr double kFineShare = 0.7;
constexpr double kFineGrading = 0.6;
constexpr double kFineFloor = 0.1;

void Refiner::findSizedSegments() {
    for (const BoundaryChain& chain : in_.chains) {
        for (size_t i = 1; i < chain.nodes.size(); ++i) {
            const Vec3& a = (*in_.nodes)[static_cast<size_t>(chain.nodes[i - 1])].xyz;
            const Vec3& b = (*in_.nodes)[static_cast<size_t>(chain.nodes[i])].xyz;
            const double length = distance(a, b);
            const Vec2 mid{0.5 * (chain.uv[i - 1][0] + chain.uv[i][0]),
                           0.5 * (chain.uv[i - 1][1] + chain.uv[i][1])};
            const Vec3 centre{0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), 0.5 * (a[2] + b[2])};
            const double wanted = in_.sizes->onFace(in_.face, mid, centre);
            if (length > kLongest * wanted) {
                coarse_.push_back({a, b, length});
            }
            // A pole's own segments (one vertex at both ends, or one end at a pole) are no
            // short edge: the fans around a pole are thin by nature.
            const bool pole = chain.nodes[i - 1] == chain.nodes[i] ||
                              poles_.count(chain.nodes[i - 1]) != 0 ||
                              poles_.count(chain.nodes[i]) != 0;
            // Grading starts no finer than kFineFloor times the wanted length: from a segment
            // of a damaged edge (a micron, or nothing) it would fill the face with vertices.
            if (graded_ && length < kFineShare * wanted && !pole)
                fine_.segments.push_back({a, b, std::max(length, kFineFloor * wanted)});
            else
                others_.segments.push_back({a, b, length});
        }
    }
    fine_.close();
    others_.close();
}

void Refiner::SegmentRuns::close() {
    constexpr size_t kRun = 16;
    runs.clear();
    for (size_t begin = 0; begin < segments.size(); begin += kRun) {
        const size_t end = std::min(segments.size(), begin + kRun);
        Vec3 low = segments[begin].a, high = low;
        double shortest = segments[begin].length;
        for (size_t k = begin; k < end; ++k) {
            for (const Vec3& p : {segments[k].a, segments[k].b}) {
                for (int i = 0; i < 3; ++i) {
                    low[i] = std::min(low[i], p[i]);
                    high[i] = std::max(high[i], p[i]);
                }
            }
            shortest = std::min(shortest, segments[k].length);
        }
        const Vec3 centre{0.5 * (low[0] + high[0]), 0.5 * (low[1] + high[1]),
                          0.5 * (low[2] + high[2])};
        runs.push_back({centre, 0.5 * distance(low, high), shortest, begin, end});
    }
}

// The wanted length at p, the sizes' answer wanted held down by the fine boundary segments.
// A segment's bound grows with the distance beyond row times its length; the runs are passed
// over with the reach of their shortest segment, the farthest a bound below the ceiling can
// come from (row stays below 1 / kFineGrading).
double Refiner::fineCeiling(const Vec3& p, double wanted, double row) const {
    // A place's distance from a run is at least its distance from the run's centre less the
    // radius: most runs are passed over on that alone.
    const auto beyond = [&](const SegmentRuns::Run& run, double reach) {
        const double r = reach + run.radius;
        const Vec3 d = sub(p, run.centre);
        return dot(d, d) >= r * r;
    };
    double ceiling = wanted;
    double reach = 0.0;
    for (const SegmentRuns::Run& run : fine_.runs) {
        if (run.shortest >= ceiling ||
            beyond(run, (ceiling - run.shortest) / kFineGrading + row * run.shortest))
            continue;
        for (size_t k = run.begin; k < run.end; ++k) {
            const Segment& s = fine_.segments[k];
            if (s.length >= ceiling) continue;
            const double d = segmentDistance(p, s.a, s.b);
            const double grown = s.length + kFineGrading * std::max(0.0, d - row * s.length);
            if (grown < ceiling) {
                ceiling = grown;
                reach = d;
            }
        }
    }
    if (ceiling >= wanted) return wanted;
    // Nearer to a segment that is not fine, the place belongs to it: vertices put there at
    // the fine length would stand close before a segment that cannot be split.
    for (const SegmentRuns::Run& run : others_.runs) {
        if (beyond(run, reach)) continue;
        for (size_t k = run.begin; k < run.end; ++k) {
            const Segment& s = others_.segments[k];
            if (segmentDistance(p, s.a, s.b) < reach) return wanted;
        }
    }
    return ceiling;
}

// The least wanted length at p that the coarse boundary segments impose (0: none).
double Refiner::coarseFloor(const Vec3& p) const {
    double floor = 0.0;
    for (const Segment& s : coarse_) {
        floor = std::max(floor, s.length - kCoarseGrading * segmentDistance(p, s.a, s.b));
    }
    return floor;
}

// The parameters of f's corners in q, and their centroid.
Vec2 corners(FaceHandle f, Vec2 q[3]) {
    Vec2 centroid{0.0, 0.0};
    for (int i = 0; i < 3; ++i) {
        q[i] = f->vertex(i)->info().uv;
        centroid[0] += q[i][0] / 3;
        centroid[1] += q[i][1] / 3;
    }
    return centroid;
}

// The surface's local isometric chart at a place: parameters to lengths in its tangent
// plane, by the first fundamental form (invalid where the form is singular).
struct LocalChart {
    double a = 1.0, b = 0.0, c = 1.0;
    bool at(const lattix_cad_face_t* face, const Vec2& uv) {
        Vec3 p{}, du{}, dv{};
        if (!evalFirst(face, uv, &p, &du, &dv)) return false;
        const double E = dot(du, du), F = dot(du, dv), G = dot(dv, dv);
        if (!(E > 0.0) || !(E * G - F * F > 1e-12 * E * G)) return false;
        a = std::sqrt(E), b = F / a, c = std::sqrt(G - b * b);
        return true;
    }
    Vec2 to(const Vec2& s) const { return Vec2{a * s[0] + b * s[1], c * s[1]}; }
    Vec2 back(const Vec2& w) const {
        const double v = w[1] / c;
        return Vec2{(w[0] - b * v) / a, v};
    }
};

// The place to refine a bad triangle at: in the surface's local isometric chart, the apex
// over a boundary segment of the triangle, else the circumcentre; the centroid where the
// chart is singular.
bool Refiner::placeFor(FaceHandle f, const Measure& m, Vec2* uv) const {
    Vec2 q[3];
    const Vec2 centroid = corners(f, q);
    *uv = centroid;
    LocalChart chart;
    if (m.degenerate || !chart.at(in_.face, centroid)) return true;
    auto back = [&](const Vec2& x) { return chart.back(x); };
    Vec2 w[3] = {chart.to(q[0]), chart.to(q[1]), chart.to(q[2])};
    for (int i = 0; i < 3; ++i) {
        if (!cdt_.is_constrained(Cdt::Edge(f, i))) continue;
        const Vec2& s = w[(i + 1) % 3];
        const Vec2& e = w[(i + 2) % 3];
        Vec2 mid{0.5 * (s[0] + e[0]), 0.5 * (s[1] + e[1])};
        Vec2 n{-(e[1] - s[1]), e[0] - s[0]};
        double len = std::hypot(n[0], n[1]);
        if (len <= 0.0) break;
        double side = (w[i][0] - mid[0]) * n[0] + (w[i][1] - mid[1]) * n[1];
        double height = 0.866 * std::min(len, m.h);
        double scale = (side >= 0 ? height : -height) / len;
        *uv = back({mid[0] + n[0] * scale, mid[1] + n[1] * scale});
        return true;
    }
    double d = 2.0 * (w[0][0] * (w[1][1] - w[2][1]) + w[1][0] * (w[2][1] - w[0][1]) +
                      w[2][0] * (w[0][1] - w[1][1]));
    if (d == 0.0) return true;
    double s0 = w[0][0] * w[0][0] + w[0][1] * w[0][1];
    double s1 = w[1][0] * w[1][0] + w[1][1] * w[1][1];
    double s2 = w[2][0] * w[2][0] + w[2][1] * w[2][1];
    Vec2 cc{(s0 * (w[1][1] - w[2][1]) + s1 * (w[2][1] - w[0][1]) + s2 * (w[0][1] - w[1][1])) / d,
            (s0 * (w[2][0] - w[1][0]) + s1 * (w[0][0] - w[2][0]) + s2 * (w[1][0] - w[0][0])) / d};
    *uv = back(cc);
    return true;
}

// Front-based placement for a bad triangle clear of the boundary: it grows from a side it
// shares with a good triangle (the shortest such side, so the new triangle is the least
// stretched one), the new vertex on that side's bisector where both new sides take the
// wanted length, never beyond the circumcentre. Circumcentres alone leave sides anywhere
// between the refine thresholds; growing from settled triangles keeps them near the
// wanted length. 1: placed; 0: no good neighbour yet (wait for the front); -1: not a
// triangle for the front (near the boundary, a side too long, a singular chart).
int Refiner::frontPlace(FaceHandle f, const Measure& m, Vec2* uv) const {
    if (m.degenerate) return -1;
    for (int i = 0; i < 3; ++i) {
        // The layers along the boundary keep the plain placement: there the boundary's own
        // spacing rules, and a front arriving from inside would squeeze the last row.
        if (f->vertex(i)->info().depth < kFrontDepth) return -1;
        if (cdt_.is_constrained(Cdt::Edge(f, i))) return -1;
    }
    int best = -1;
    double bestLength = 0.0;
    for (int i = 0; i < 3; ++i) {
        FaceHandle n = f->neighbor(i);
        if (cdt_.is_infinite(n) || !n->info().inDomain() || measure(n).bad) continue;
        const double len =
            distance(f->vertex((i + 1) % 3)->info().xyz, f->vertex((i + 2) % 3)->info().xyz);
        if (best < 0 || len < bestLength) best = i, bestLength = len;
    }
    if (best < 0) return 0;
    Vec2 q[3];
    const Vec2 centroid = corners(f, q);
    LocalChart chart;
    if (!chart.at(in_.face, centroid)) return -1;
    const Vec2 w[3] = {chart.to(q[0]), chart.to(q[1]), chart.to(q[2])};
    const Vec2& s = w[(best + 1) % 3];
    const Vec2& e = w[(best + 2) % 3];
    const Vec2& apex = w[best];
    const Vec2 mid{0.5 * (s[0] + e[0]), 0.5 * (s[1] + e[1])};
    Vec2 n{-(e[1] - s[1]), e[0] - s[0]};
    const double len = std::hypot(n[0], n[1]);
    if (!(len > 0.0)) return -1;
    n = {n[0] / len, n[1] / len};
    if ((apex[0] - mid[0]) * n[0] + (apex[1] - mid[1]) * n[1] < 0) n = {-n[0], -n[1]};
    // The circumcentre's distance along the bisector (negative: the triangle is obtuse at
    // the apex, and its circumcentre lies across the side).
    const Vec2 ta{apex[0] - mid[0], apex[1] - mid[1]};
    const double along = ta[0] * n[0] + ta[1] * n[1];
    if (!(along > 0.0)) return -1;
    const double half = 0.5 * len;
    const double toCentre = (ta[0] * ta[0] + ta[1] * ta[1] - half * half) / (2.0 * along);
    const double h = m.h;
    if (h <= half * 1.05) return -1;  // a side this long is for the circumcentre
    double d = std::sqrt(h * h - half * half);
    if (toCentre > 0.0) d = std::min(d, toCentre);
    *uv = chart.back({mid[0] + n[0] * d, mid[1] + n[1] * d});
    // A place that crowds a vertex other than the side's ends would make a short side
    // (often against the boundary layer, whose spacing is its own): the plain placement.
    Vec3 xyz{};
    if (!evalPoint(in_.face, *uv, &xyz)) return -1;
    Cdt::Locate_type lt;
    int li = 0;
    const FaceHandle at = cdt_.locate(toPoint(in_.frame, *uv), lt, li, f);
    if (cdt_.is_infinite(at)) return -1;
    const double reach = kFrontCrowd * h;
    for (int j = -1; j < 3; ++j) {
        const FaceHandle g = j < 0 ? at : at->neighbor(j);
        if (cdt_.is_infinite(g)) continue;
        for (int k = 0; k < 3; ++k) {
            if (distance(g->vertex(k)->info().xyz, xyz) < reach) return -1;
        }
    }
    return clearOfBoundary(at, xyz, h) ? 1 : -1;
}

// True when p keeps clear of every boundary segment by kFrontClearance h; found by a walk
// over the triangles from `at`, the one p falls in, across the sides nearer than that.
bool Refiner::clearOfBoundary(FaceHandle at, const Vec3& p, double h) const {
    const double reach = kFrontClearance * h;
    std::vector<FaceHandle> stack{at};
    std::set<FaceHandle> seen{at};
    while (!stack.empty()) {
        const FaceHandle g = stack.back();
        stack.pop_back();
        for (int i = 0; i < 3; ++i) {
            const double d = segmentDistance(p, g->vertex((i + 1) % 3)->info().xyz,
                                             g->vertex((i + 2) % 3)->info().xyz);
            if (!(d < reach)) continue;
            if (cdt_.is_constrained(Cdt::Edge(g, i))) return false;
            const FaceHandle n = g->neighbor(i);
            if (!cdt_.is_infinite(n) && seen.insert(n).second) stack.push_back(n);
        }
    }
    return true;
}

// True when the front's local charts hold over the whole domain, judged at the centroids of
// the queued triangles (the first triangulation of the domain: places spread over all of
// it): the surface is flat (its normal turns by no more than kFlatTurn), or its first
// fundamental form is the same at all of them (within kEvenMetric: a cylinder in its usual
// parameters, which one chart unrolls exactly). Where the form changes (a sphere, a cone) the
// chart of one place misjudges the lengths at the next, and the rows the front leaves come
// out worse than the circumcentres'.
bool Refiner::frontDomain() const {
    constexpr size_t kSamples = 64;
    const size_t step = std::max<size_t>(1, queue_.size() / kSamples);
    Vec3 first{};
    double e0 = 0.0, f0 = 0.0, g0 = 0.0;
    bool have = false, flat = true, even = true;
    for (size_t k = 0; k < queue_.size(); k += step) {
        Vec2 q[3];
        const Vec2 uv = corners(queue_[k], q);
        Vec3 p{}, du{}, dv{};
        if (!evalFirst(in_.face, uv, &p, &du, &dv)) return false;
        const Vec3 n = cross(du, dv);
        const double length = norm(n);
        if (!(length > 0.0)) return false;
        const Vec3 unit{n[0] / length, n[1] / length, n[2] / length};
        const double e = dot(du, du), f = dot(du, dv), g = dot(dv, dv);
        if (!have) {
            first = unit;
            e0 = e, f0 = f, g0 = g;
            have = true;
            continue;
        }
        flat = flat && dot(unit, first) >= std::cos(kFlatTurn);
        even = even && std::fabs(e - e0) <= kEvenMetric * e0 &&
               std::fabs(g - g0) <= kEvenMetric * g0 &&
               std::fabs(f - f0) <= kEvenMetric * std::sqrt(e0 * g0);
        if (!flat && !even) return false;
    }
    return have;
}

// Inserts a vertex at uv when it falls strictly inside the domain and off its boundary;
// false when it does not (nothing is inserted then).
bool Refiner::insertAt(FaceHandle hint, const Vec2& uv) {
    if (!std::isfinite(uv[0]) || !std::isfinite(uv[1])) return false;
    Point p = toPoint(in_.frame, uv);
    Cdt::Locate_type lt;
    int li = 0;
    FaceHandle f = cdt_.locate(p, lt, li, hint);
    if (lt != Cdt::FACE && lt != Cdt::EDGE) return false;
    if (cdt_.is_infinite(f) || !f->info().inDomain()) return false;
    if (lt == Cdt::EDGE && cdt_.is_constrained(Cdt::Edge(f, li))) return false;
    for (int i = 0; i < 3; ++i) {
        if (poles_.count(f->vertex(i)->info().node) != 0) return false;  // keep pole fans
    }
    // Too near a vertex of the face it falls in: a needle would follow.
    double reach = 0.0;
    for (int i = 0; i < 3; ++i) {
        reach = std::max(
            reach, CGAL::squared_distance(f->vertex(i)->point(), f->vertex((i + 1) % 3)->point()));
    }
    for (int i = 0; i < 3; ++i) {
        if (CGAL::squared_distance(f->vertex(i)->point(), p) < 1e-6 * reach) return false;
    }
    Vec3 xyz{};
    if (!evalPoint(in_.face, uv, &xyz)) return false;
    int nesting = f->info().nesting;
    int depth = std::numeric_limits<int>::max();
    for (int i = 0; i < 3; ++i) depth = std::min(depth, f->vertex(i)->info().depth);
    VertexHandle v = cdt_.insert(p, lt, f, li);
    v->info().depth = depth + 1;
    v->info().node = -1 - newCount_++;
    v->info().uv = uv;
    v->info().xyz = xyz;
    auto fc = cdt_.incident_faces(v), done = fc;
    do {
        fc->info().nesting = nesting;
        if (!cdt_.is_infinite(fc)) queue_.push_back(fc);
        // The triangle across may have been waiting for a good neighbour.
        FaceHandle across = fc->neighbor(fc->index(v));
        if (frontal_ && !cdt_.is_infinite(across) &&
            across->vertex(0)->info().depth >= kFrontDepth &&
            across->vertex(1)->info().depth >= kFrontDepth &&
            across->vertex(2)->info().depth >= kFrontDepth) {
            queue_.push_back(across);
        }
    } while (++fc != done);
    return true;
}

bool Refiner::refine() {
    findSizedSegments();
    for (auto f = cdt_.finite_faces_begin(); f != cdt_.finite_faces_end(); ++f) {
        if (f->info().inDomain()) queue_.push_back(f);
    }
    // A bound on the insertions, far above what the sizes ask for: a safeguard against
    // refinement that cannot settle (sizes far below the boundary's spacing, sizes that
    // shrink where the first triangulation did not look, a damaged surface).
    double expected = 0.0;
    for (FaceHandle f : queue_) {
        const Vec3& a = f->vertex(0)->info().xyz;
        Measure m = measure(f);
        double area =
            0.5 * norm(cross(sub(f->vertex(1)->info().xyz, a), sub(f->vertex(2)->info().xyz, a)));
        expected += area / (0.43 * m.h * m.h);
    }
    pointBound_ = kPointsPerExpected * expected + kPointFloor;
    double area = 0.0, perimeter = 0.0;
    for (FaceHandle f : queue_) {
        const Vec3& a = f->vertex(0)->info().xyz;
        area +=
            0.5 * norm(cross(sub(f->vertex(1)->info().xyz, a), sub(f->vertex(2)->info().xyz, a)));
    }
    for (const BoundaryChain& chain : in_.chains) {
        for (size_t i = 1; i < chain.nodes.size(); ++i) {
            perimeter += distance((*in_.nodes)[static_cast<size_t>(chain.nodes[i - 1])].xyz,
                                  (*in_.nodes)[static_cast<size_t>(chain.nodes[i])].xyz);
        }
    }
    // Narrow faces are all boundary layer: the front is for wide ones only, and for those
    // that one chart unrolls (see frontDomain).
    const double width = perimeter > 0.0 ? 2.0 * area / perimeter : 0.0;
    const double typical = expected > 0.0 ? std::sqrt(area / (0.43 * expected)) : 0.0;
    frontal_ = frontal_ && width > kFrontWidth * typical && frontDomain();
    size_t steps = 0;
    while (true) {
        if (queue_.empty()) {
            if (!frontal_) break;
            // Bad triangles out of the front's reach: refine them the plain way.
            frontal_ = false;
            for (auto g = cdt_.finite_faces_begin(); g != cdt_.finite_faces_end(); ++g) {
                if (g->info().inDomain()) queue_.push_back(g);
            }
            continue;
        }
        if ((++steps & 1023) == 0 && in_.interrupted && in_.interrupted()) return false;
        if (newCount_ > pointBound_) {
            bounded_ = true;
            break;
        }
        FaceHandle f = queue_.front();
        queue_.pop_front();
        // A handle of a face that insertions destroyed may have been reused: check it.
        if (!cdt_.is_face(f->vertex(0), f->vertex(1), f->vertex(2)) || cdt_.is_infinite(f) ||
            !f->info().inDomain()) {
            continue;
        }
        Measure m = measure(f);
        if (!m.bad) continue;
        Vec2 uv{};
        if (frontal_) {
            const int front = frontPlace(f, m, &uv);
            if (front == 0) continue;  // a good neighbour's arrival queues it again
            if (front > 0 && insertAt(f, uv)) continue;
        }
        placeFor(f, m, &uv);
        if (insertAt(f, uv)) continue;
        Vec2 q[3];
        const Vec2 centroid = corners(f, q);
        if (centroid != uv) insertAt(f, centroid);
    }
    return true;
}

FaceMesh Refiner::extract(bool* suspect) {
    LocalMesh local;
    std::map<VertexHandle, int> index;
    for (auto f = cdt_.finite_faces_begin(); f != cdt_.finite_faces_end(); ++f) {
        if (!f->info().inDomain()) continue;
        std::array<int, 3> tri{};
        for (int i = 0; i < 3; ++i) {
            VertexHandle v = f->vertex(i);
            auto [it, added] = index.emplace(v, static_cast<int>(local.uv.size()));
            if (added) {
                local.uv.push_back(v->info().uv);
                local.xyz.push_back(v->info().xyz);
                local.node.push_back(v->info().node);
            }
            tri[i] = it->second;
        }
        local.triangles.push_back(tri);
    }
    for (auto e = cdt_.constrained_edges_begin(); e != cdt_.constrained_edges_end(); ++e) {
        auto a = index.find(e->first->vertex((e->second + 1) % 3));
        auto b = index.find(e->first->vertex((e->second + 2) % 3));
        if (a != index.end() && b != index.end())
            local.fixedEdges.insert(edgeKey(a->second, b->second));
    }
    const SizeCeiling ceiling = [this](const Vec3& p, double wanted) {
        return fineCeiling(p, wanted, kFineRow);
    };
    const ImproveReport report = improveFace(in_.face, *in_.sizes, local, in_.interrupted,
                                             fine_.segments.empty() ? SizeCeiling() : ceiling);
    *suspect = suspectMesh(in_.face, local);
    FaceMesh mesh = toFaceMesh(in_.face, local);
    mesh.improvementBounded = report.bounded;
    return mesh;
}

}  // namespace

FaceFrame computeFrame(const lattix_cad_face_t* face, const std::vector<Vec2>& samples) {
    FaceFrame frame;
    double su = 0.0, sv = 0.0;
    int count = 0;
    for (const Vec2& uv : samples) {
        Vec3 p{}, du{}, dv{};
        if (!evalFirst(face, uv, &p, &du, &dv)) continue;
        su += norm(du);
        sv += norm(dv);
        ++count;
    }
    if (count == 0 || !(su > 0.0) || !(sv > 0.0)) return frame;
    frame.uScale = su / count;
    frame.vScale = sv / count;
    frame.valid = true;
    return frame;
}

namespace {

// True when the face's boundary encloses no area, measured in its scaled parameter space
// against its length: a face whose edges lie on one another (a sliver of zero width).
bool flatBoundary(const FaceInput& input) {
    double area = 0.0, length = 0.0;
    for (const BoundaryChain& chain : input.chains) {
        for (size_t i = 1; i < chain.uv.size(); ++i) {
            const double x0 = chain.uv[i - 1][0] * input.frame.uScale;
            const double y0 = chain.uv[i - 1][1] * input.frame.vScale;
            const double x1 = chain.uv[i][0] * input.frame.uScale;
            const double y1 = chain.uv[i][1] * input.frame.vScale;
            area += x0 * y1 - x1 * y0;
            length += std::hypot(x1 - x0, y1 - y0);
        }
    }
    return std::fabs(0.5 * area) <= 1e-9 * length * length;
}

// Which parameter collapses at uv: 0 when the surface's u derivative vanishes there (all u
// give one point, as at the top of a sphere), 1 for v, -1 when neither does.
int collapsedParameter(const lattix_cad_face_t* face, const Vec2& uv) {
    constexpr double kVanishing = 1e-8;
    Vec3 p{}, du{}, dv{};
    if (!evalFirst(face, uv, &p, &du, &dv)) return -1;
    if (norm(du) <= kVanishing * norm(dv)) return 0;
    if (norm(dv) <= kVanishing * norm(du)) return 1;
    return -1;
}

// True when the straight stretch from `a` to `b` in the parameter space, along one parameter
// only, stays at one place of the surface: a pole, or a circle of the surface too small to
// be told from one (a revolved curve whose end misses the axis by a rounding). `reach` is a
// length of the face near there; the stretch's points must lie within 1e-4 of it of `a`'s.
bool collapsedStretch(const lattix_cad_face_t* face, const Vec2& a, const Vec2& b, double reach) {
    const double tol =
        1e-9 * (std::fabs(a[0]) + std::fabs(a[1]) + std::fabs(b[0]) + std::fabs(b[1]) + 1.0);
    if (std::fabs(a[0] - b[0]) > tol && std::fabs(a[1] - b[1]) > tol) return false;
    Vec3 pa{};
    if (!(reach > 0.0) || !evalPoint(face, a, &pa)) return false;
    for (const double t : {0.25, 0.5, 0.75, 1.0}) {
        Vec3 p{};
        if (!evalPoint(face, {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])}, &p))
            return false;
        if (norm(sub(p, pa)) > 1e-4 * reach) return false;
    }
    return true;
}

// The segment of `chain` at its end `at`: its length in the face's scaled parameter space
// and in space (both 0 when the chain has no segment or cannot be evaluated there).
struct EndSegment {
    double scaled = 0.0, spatial = 0.0;
};
EndSegment endSegment(const FaceInput& input, const BoundaryChain& chain, size_t at) {
    EndSegment s;
    const size_t n = chain.uv.size();
    if (n < 2) return s;
    const Vec2& a = chain.uv[at];
    const Vec2& b = chain.uv[at == 0 ? 1 : n - 2];
    Vec3 p{}, q{};
    if (!evalPoint(input.face, a, &p) || !evalPoint(input.face, b, &q)) return s;
    s.scaled = std::sqrt(CGAL::squared_distance(toPoint(input.frame, a), toPoint(input.frame, b)));
    s.spatial = norm(sub(p, q));
    return s;
}

// A chain of the pole `node` alone, from `a` to `b` in the parameter space.
BoundaryChain poleChain(const lattix_cad_edge_t* use, int node, const Vec2& a, const Vec2& b) {
    BoundaryChain pole;
    pole.use = use;
    pole.uv = {a, b};
    pole.nodes = {node, node};
    return pole;
}

// Where two edges meet at a pole of the surface with no edge of the pole between them (a
// host gives none: it has no edges of no length), the p-curves give the pole one arbitrary
// place in the parameter space, and straight segments to it can cross the face's other sides
// there. Each chain end at such a pole is moved along the collapsed parameter to the value of
// its neighbour on the chain (the way the edge comes in), and the two ends are joined by a
// chain of the pole alone, as an edge of the pole would be. Where the p-curves already end
// apart along one parameter at one place of the surface (two meridians of a surface of
// revolution meeting at its pole), nothing closes the boundary between them: the two ends
// are joined the same way. With outsideOnly, only a pole given outside the two ways in (its
// collapsed parameter beyond both ends' values: the triangles fanning from it would fold over
// in space, beyond the face); else, for faces that fail as given, every such pole. True when
// a pole was opened.
bool openPoles(FaceInput* input, bool outsideOnly) {
    std::map<int, std::vector<std::pair<size_t, size_t>>> ends;  // pole node -> (chain, index)
    std::set<int> poleEdges;  // nodes that an edge of the pole (a chain of one node) has
    for (size_t c = 0; c < input->chains.size(); ++c) {
        const BoundaryChain& chain = input->chains[c];
        const size_t n = chain.nodes.size();
        if (n < 2) continue;
        if (std::all_of(chain.nodes.begin(), chain.nodes.end(),
                        [&](int node) { return node == chain.nodes.front(); })) {
            poleEdges.insert(chain.nodes.front());
            continue;
        }
        for (size_t at : {size_t{0}, n - 1}) ends[chain.nodes[at]].emplace_back(c, at);
    }
    std::vector<BoundaryChain> added;
    for (const auto& [node, list] : ends) {
        if (list.size() != 2 || poleEdges.count(node) != 0) continue;
        const Vec2 place = input->chains[list[0].first].uv[list[0].second];
        const Vec2 other = input->chains[list[1].first].uv[list[1].second];
        if (place != other) {
            if (outsideOnly) continue;
            // Apart: the p-curves tell the way in. Ends closer than a quarter of their
            // segments become one vertex anyway; farther ones that stay at one place of the
            // surface are the two sides of a pole with its own side missing.
            const EndSegment s0 = endSegment(*input, input->chains[list[0].first], list[0].second);
            const EndSegment s1 = endSegment(*input, input->chains[list[1].first], list[1].second);
            const double apart = std::sqrt(
                CGAL::squared_distance(toPoint(input->frame, place), toPoint(input->frame, other)));
            if (apart > 0.25 * std::min(s0.scaled, s1.scaled) &&
                collapsedStretch(input->face, place, other, std::min(s0.spatial, s1.spatial)))
                added.push_back(poleChain(input->chains[list[0].first].use, node, place, other));
            continue;
        }
        const int collapsed = collapsedParameter(input->face, place);
        if (collapsed < 0) continue;
        std::array<Vec2, 2> moved{};
        for (int k = 0; k < 2; ++k) {
            const auto [c, at] = list[static_cast<size_t>(k)];
            const BoundaryChain& chain = input->chains[c];
            const Vec2& next = chain.uv[at == 0 ? 1 : at - 1];
            moved[static_cast<size_t>(k)] = place;
            moved[static_cast<size_t>(k)][static_cast<size_t>(collapsed)] =
                next[static_cast<size_t>(collapsed)];
        }
        if (moved[0] == moved[1]) continue;  // both come in the same way
        // Outside by more than rounding (a pole given at 0 for ways in at 1e-14 and pi).
        const double given = place[static_cast<size_t>(collapsed)];
        const double low = std::min(moved[0][static_cast<size_t>(collapsed)],
                                    moved[1][static_cast<size_t>(collapsed)]);
        const double high = std::max(moved[0][static_cast<size_t>(collapsed)],
                                     moved[1][static_cast<size_t>(collapsed)]);
        const double slack = 1e-6 * (high - low);
        if (outsideOnly && given >= low - slack && given <= high + slack) continue;
        for (int k = 0; k < 2; ++k) {
            const auto [c, at] = list[static_cast<size_t>(k)];
            input->chains[c].uv[at] = moved[static_cast<size_t>(k)];
        }
        added.push_back(poleChain(input->chains[list[0].first].use, node, moved[0], moved[1]));
    }
    const bool opened = !added.empty();
    for (BoundaryChain& pole : added) input->chains.push_back(std::move(pole));
    return opened;
}

FaceMesh failedMesh(std::string why) {
    FaceMesh mesh;
    mesh.failed = true;
    mesh.why = std::move(why);
    return mesh;
}

// One triangulation of the face as its chains give it, graded or not (see Refiner); `crossed`
// tells whether it failed because its sides cross, `open` whether because they enclose
// nothing, `plainWanted` whether the grading acted and left a mesh that may be taken for
// crossing itself, or a refinement that reached its bound.
FaceMesh triangulateOnce(const FaceInput& input, bool graded, bool* crossed, bool* open,
                         bool* plainWanted) {
    *plainWanted = false;
    Cdt cdt;
    Refiner refiner(input, cdt, graded);
    const bool enclosed = refiner.insertBoundary();
    *open = false;
    // A vertex where the sides cross stands for no place of the face's edges: the faces
    // beyond would not meet it, so no mesh is better than a torn one. One outside the domain
    // (sides that touch beyond it) takes no triangle and does no harm.
    *crossed = refiner.crossed(enclosed);
    if (*crossed) return failedMesh("its boundary crosses itself in the parameter space");
    if (!enclosed) {
        *open = true;
        return failedMesh(flatBoundary(input)
                              ? "it has no area (its edges run over one another)"
                              : "its boundary in the parameter space encloses no area");
    }
    std::vector<int> lost;
    refiner.insertRequired(&lost);
    if (!refiner.refine()) {
        FaceMesh stopped;
        stopped.interrupted = true;
        return stopped;
    }
    // Triangles short of the sizes would be a mesh that only looks finished.
    if (refiner.pointBound() > 0) {
        *plainWanted = graded && refiner.gradingActed();
        return failedMesh("its refinement reached its work bound of " +
                          std::to_string(refiner.pointBound()) + " points");
    }
    bool suspect = false;
    FaceMesh mesh = refiner.extract(&suspect);
    *plainWanted = graded && suspect && refiner.gradingActed();
    if (mesh.triangles.empty()) return failedMesh("its domain has no triangle");
    mesh.lostRequired = std::move(lost);
    return mesh;
}

// The graded triangulation, or the plain one where the grading left a suspect mesh or one
// short of the sizes: the finer triangles by short segments, and the triangles left whole
// before them, can come out flat or turned over where the plain sizes give a mesh that closes.
FaceMesh triangulateChains(const FaceInput& input, bool* crossed, bool* open) {
    bool plainWanted = false;
    FaceMesh mesh = triangulateOnce(input, true, crossed, open, &plainWanted);
    if (!plainWanted || mesh.interrupted) return mesh;
    return triangulateOnce(input, false, crossed, open, &plainWanted);
}

}  // namespace

FaceMesh triangulateFace(const FaceInput& input) {
    if (!input.frame.valid || input.chains.empty()) {
        return failedMesh("its surface or p-curves cannot be evaluated");
    }
    try {
        bool crossed = false, open = false;
        FaceInput outside = input;
        if (openPoles(&outside, true)) {
            FaceMesh mesh = triangulateChains(outside, &crossed, &open);
            if (!mesh.failed) return mesh;
        }
        FaceMesh mesh = triangulateChains(input, &crossed, &open);
        if (!crossed && !open) return mesh;
        // The sides may cross, or leave the boundary open, only at a pole that the p-curves
        // put at one arbitrary place or leave unjoined: give each edge its own way into the
        // pole, join the ends there, and try again.
        FaceInput opened = input;
        if (!openPoles(&opened, false)) return mesh;
        FaceMesh again = triangulateChains(opened, &crossed, &open);
        return again.failed ? mesh : again;
    } catch (const std::bad_alloc&) {
        return failedMesh("memory is short");
    } catch (...) {
        // The triangulation's own checks (a boundary too far from what it can represent).
        return failedMesh("its triangulation in the parameter space failed");
    }
}

}  // namespace lattix::facetor
