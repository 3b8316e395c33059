// Edge discretisation. Vertices are spaced evenly in the metric of the wanted sizes along
// the edge (the smaller of the edge's own size and the sizes of the faces it bounds), so an
// edge gets as many segments as its length measured in wanted lengths, rounded. The uses of
// one edge id share the vertices: they are placed on the reference use and every other use
// finds its parameters by mapping its range onto the reference's (reversed when its curve
// runs the other way).
#include "facetor/EdgeDiscretizer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lattix::facetor {

namespace {

constexpr int kSamples = 64;
// Most samples of one edge, however small its sizes.
constexpr int kMostSamples = 4096;

// Curvature of the circle through three points (0 when they are aligned).
double curvatureOf(const Vec3& a, const Vec3& b, const Vec3& c) {
    double la = distance(b, c), lb = distance(c, a), lc = distance(a, b);
    double area2 = norm(cross(sub(b, a), sub(c, a)));
    double product = la * lb * lc;
    return product > 0.0 ? 2.0 * area2 / product : 0.0;
}

// Parameter of other at the place of parameter t of reference.
double mapParameter(const lattix_cad_edge_t* reference, const lattix_cad_edge_t* other,
                    bool reversed, double t) {
    double length = reference->tmax - reference->tmin;
    double scale = 1e-9 * std::max(1.0, std::fabs(length));
    if (!reversed && std::fabs(reference->tmin - other->tmin) <= scale &&
        std::fabs(reference->tmax - other->tmax) <= scale) {
        return t;
    }
    double s = (t - reference->tmin) / length;
    double span = other->tmax - other->tmin;
    return reversed ? other->tmax - s * span : other->tmin + s * span;
}

// True when other runs against reference (checked at a quarter of the range).
bool runsAgainst(const lattix_cad_edge_t* reference, const lattix_cad_edge_t* other) {
    Vec3 a{}, b{}, q{};
    double r = reference->tmax - reference->tmin;
    if (!evalEdgePoint(reference, reference->tmin + 0.25 * r, &a) ||
        !evalEdgePoint(reference, reference->tmin + 0.75 * r, &b) ||
        !evalEdgePoint(other, other->tmin + 0.25 * (other->tmax - other->tmin), &q)) {
        return false;
    }
    return distance(q, b) < distance(q, a);
}

// The wanted length at parameter t of the reference, over the edge and its faces.
double wantedLength(const std::vector<const lattix_cad_edge_t*>& uses, const EdgeContext& ctx,
                    double t, const Vec3& xyz, double curvature) {
    const lattix_cad_edge_t* reference = uses.front();
    const double feature = ctx.sizes->featureAt(xyz);
    double h = ctx.sizes->onEdge(reference->id, xyz, curvature, feature);
    for (const lattix_cad_edge_t* use : uses) {
        Vec2 uv{};
        double tu = mapParameter(reference, use, false, t);
        if (evalPCurve(use, tu, &uv))
            h = std::min(h, ctx.sizes->onFace(use->face, uv, xyz, feature));
    }
    return h;
}

// Length of the use's p-curve in its face's scaled parameter space.
double scaledLength(const lattix_cad_edge_t* use, const EdgeContext& ctx) {
    auto frame = ctx.frames->find(use->face);
    if (frame == ctx.frames->end() || !frame->second.valid) return 0.0;
    double length = 0.0;
    Vec2 previous{};
    for (int i = 0; i <= kSamples; ++i) {
        Vec2 uv{};
        if (!evalPCurve(use, use->tmin + (use->tmax - use->tmin) * i / kSamples, &uv)) return 0.0;
        if (i > 0) {
            length += std::hypot((uv[0] - previous[0]) * frame->second.uScale,
                                 (uv[1] - previous[1]) * frame->second.vScale);
        }
        previous = uv;
    }
    return length;
}

// Parameters of n segments evenly spaced in the cumulative measure m over the samples t.
std::vector<double> evenlySpaced(const std::vector<double>& t, const std::vector<double>& m,
                                 int n) {
    std::vector<double> out{t.front()};
    size_t k = 1;
    for (int j = 1; j < n; ++j) {
        double target = m.back() * j / n;
        while (k + 1 < m.size() && m[k] < target) ++k;
        double span = m[k] - m[k - 1];
        double s = span > 0.0 ? (target - m[k - 1]) / span : 0.0;
        out.push_back(t[k - 1] + s * (t[k] - t[k - 1]));
    }
    out.push_back(t.back());
    return out;
}

// True when the given vertices are the edge's whole division.
bool isWhole(const lattix_dcad_edge_discretization_t& d) {
    return (d.property & LATTIX_DCAD_EDGE_DISCRETIZATION_PROPERTY_WHOLE) != 0;
}

// Uses the given discretisation of use; false when it does not fit the use's range, or when it
// would make one segment from a vertex to itself (an edge whose ends are one vertex).
bool fromDiscretization(const lattix_cad_edge_t* use, const lattix_dcad_edge_discretization_t& d,
                        VertexTable& vertices, EdgeDiscretization* out) {
    auto list = d.vertices;
    if (list.front().t > list.back().t) std::reverse(list.begin(), list.end());
    double tol = 1e-6 * std::max(1.0, use->tmax - use->tmin);
    if (std::fabs(list.front().t - use->tmin) > tol || std::fabs(list.back().t - use->tmax) > tol) {
        return false;
    }
    for (size_t i = 1; i < list.size(); ++i) {
        if (!(list[i].t > list[i - 1].t)) return false;
    }
    if (list.size() == 2 && vertices.endVertex(use, 0, list.front().xyz) ==
                                vertices.endVertex(use, 1, list.back().xyz)) {
        return false;
    }
    out->reference = use;
    for (size_t i = 0; i < list.size(); ++i) {
        const Vec3& xyz = list[i].xyz;
        int node = i == 0                 ? vertices.endVertex(use, 0, xyz)
                   : i + 1 == list.size() ? vertices.endVertex(use, 1, xyz)
                                          : vertices.add(xyz, 0);
        out->t.push_back(list[i].t);
        out->nodes.push_back(node);
    }
    return true;
}

}  // namespace

int VertexTable::add(const Vec3& xyz, int tag) {
    MeshNode node;
    node.xyz = xyz;
    node.tag = tag;
    nodes_.push_back(node);
    return static_cast<int>(nodes_.size()) - 1;
}

int VertexTable::representative(int id) const {
    for (auto found = mergedInto_.find(id); found != mergedInto_.end();
         found = mergedInto_.find(id))
        id = found->second;
    return id;
}

bool VertexTable::merge(int a, const Vec3& atA, int b, const Vec3& atB, double tolerance) {
    auto placeOf = [this](int id, const Vec3& given) {
        auto merged = mergedAt_.find(id);
        if (merged != mergedAt_.end()) return merged->second;
        auto declared = cad_.vertices->find(id);
        return declared != cad_.vertices->end() ? declared->second : given;
    };
    a = representative(a);
    b = representative(b);
    if (a == b) return true;
    const Vec3 pa = placeOf(a, atA);
    if (distance(pa, placeOf(b, atB)) > tolerance) return false;
    mergedInto_[b] = a;
    mergedAt_[a] = pa;
    return true;
}

std::map<int, int> VertexTable::mergedNodes() const {
    std::map<int, int> out;
    for (const auto& [id, into] : mergedInto_) {
        auto from = byVertexId_.find(id);
        auto to = byVertexId_.find(representative(into));
        if (from != byVertexId_.end() && to != byVertexId_.end() && from->second != to->second)
            out.emplace(from->second, to->second);
    }
    return out;
}

int VertexTable::endVertex(const lattix_cad_edge_t* use, int end, const Vec3& xyz) {
    if (use->hasExtremities) {
        int id = use->extremities[end];
        auto found = byVertexId_.find(id);
        if (found != byVertexId_.end()) return found->second;
        auto declared = cad_.vertices->find(id);
        int tag = use->hasExtremityTags ? use->extremityTags[end] : id;
        int node = add(declared != cad_.vertices->end() ? declared->second : xyz, tag);
        byVertexId_.emplace(id, node);
        return node;
    }
    if ((use->property & LATTIX_CAD_EDGE_PROPERTY_CLOSED) != 0) {
        auto found = byClosedEdge_.find(use->id);
        if (found != byClosedEdge_.end()) return found->second;
        int node = add(xyz, 0);
        byClosedEdge_.emplace(use->id, node);
        return node;
    }
    for (int node : looseEnds_) {
        if (distance(nodes_[node].xyz, xyz) <= tolerance_) return node;
    }
    int node = add(xyz, 0);
    looseEnds_.push_back(node);
    return node;
}

namespace {

// Places of the use at n + 1 evenly spaced parameters; false when one cannot be evaluated.
bool polylineOf(const lattix_cad_edge_t* use, int n, std::vector<Vec3>* out) {
    out->resize(static_cast<size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        if (!evalEdgePoint(use, use->tmin + (use->tmax - use->tmin) * i / n, &(*out)[i])) {
            return false;
        }
    }
    return true;
}

// Largest distance of the points from the chord between the first and the last.
double sagitta(const std::vector<Vec3>& xyz) {
    const Vec3& a = xyz.front();
    Vec3 chord = sub(xyz.back(), a);
    double length = norm(chord);
    double worst = 0.0;
    for (const Vec3& p : xyz) {
        Vec3 d = sub(p, a);
        double along = length > 0.0 ? dot(d, chord) / length : 0.0;
        worst = std::max(worst, std::sqrt(std::max(0.0, dot(d, d) - along * along)));
    }
    return worst;
}

// Places of n + 1 evenly spaced parameters of an edge use.
struct EdgeSamples {
    std::vector<double> t;
    std::vector<Vec3> xyz;
    double length = 0.0;
    double smallest = 0.0;  // smallest and largest wanted lengths met by measureOf
    double largest = 0.0;
};

bool sampleEdge(const lattix_cad_edge_t* use, int n, EdgeSamples* out) {
    out->t.resize(static_cast<size_t>(n) + 1);
    out->xyz.resize(static_cast<size_t>(n) + 1);
    out->length = 0.0;
    for (int i = 0; i <= n; ++i) {
        out->t[i] = use->tmin + (use->tmax - use->tmin) * i / n;
        if (!evalEdgePoint(use, out->t[i], &out->xyz[i])) return false;
        if (i > 0) out->length += distance(out->xyz[i], out->xyz[i - 1]);
    }
    return true;
}

// An edge's wanted length grows from the finest end met at each of its corners by this much
// per unit of length along it (as the faces' lengths grow from short boundary segments), and
// is held down to no less than kCornerFloor of its own: a damaged micrometre edge at a corner
// would else fill its neighbours with vertices.
constexpr double kCornerGrading = 0.6;
constexpr double kCornerFloor = 0.1;

// The length of the samples measured in wanted lengths, cumulated from the first, each held
// to the grading from the corners (see kCornerGrading).
std::vector<double> measureOf(const std::vector<const lattix_cad_edge_t*>& uses,
                              const EdgeContext& ctx, EdgeSamples& samples) {
    const std::vector<Vec3>& xyz = samples.xyz;
    const size_t n = xyz.size() - 1;
    std::vector<double> measure(n + 1, 0.0);
    std::vector<double> h(n + 1);
    samples.smallest = std::numeric_limits<double>::infinity();
    samples.largest = 0.0;
    // The finest ends met at the two corners, and the length along the edge from the first.
    const double tolerance = 1e-7 * ctx.diagonal;
    const double corner0 = ctx.corners ? ctx.corners->at(xyz.front(), tolerance) : HUGE_VAL;
    const double corner1 = ctx.corners ? ctx.corners->at(xyz.back(), tolerance) : HUGE_VAL;
    std::vector<double> along(n + 1, 0.0);
    for (size_t i = 1; i <= n; ++i) along[i] = along[i - 1] + distance(xyz[i], xyz[i - 1]);
    for (size_t i = 0; i <= n; ++i) {
        double k = i > 0 && i < n ? curvatureOf(xyz[i - 1], xyz[i], xyz[i + 1]) : 0.0;
        h[i] = wantedLength(uses, ctx, samples.t[i], xyz[i], k);
        const double graded = std::min(corner0 + kCornerGrading * along[i],
                                       corner1 + kCornerGrading * (along[n] - along[i]));
        h[i] = std::min(h[i], std::max(graded, kCornerFloor * h[i]));
        samples.smallest = std::min(samples.smallest, h[i]);
        samples.largest = std::max(samples.largest, h[i]);
        if (i > 0)
            measure[i] = measure[i - 1] + 2.0 * distance(xyz[i], xyz[i - 1]) / (h[i] + h[i - 1]);
    }
    return measure;
}

// Angle (radians) between u and v; pi when one is zero.
double angleBetween(const Vec3& u, const Vec3& v) {
    const double nu = norm(u), nv = norm(v);
    if (nu <= 0.0 || nv <= 0.0) return M_PI;
    return std::acos(std::clamp(dot(u, v) / (nu * nv), -1.0, 1.0));
}

// Smallest angle (radians) of the triangle (a, b, c); 0 when it is degenerate.
double smallestAngle(const Vec3& a, const Vec3& b, const Vec3& c) {
    const Vec3* p[3] = {&a, &b, &c};
    double best = M_PI;
    for (int i = 0; i < 3; ++i) {
        const Vec3 u = sub(*p[(i + 1) % 3], *p[i]), v = sub(*p[(i + 2) % 3], *p[i]);
        const double nu = norm(u), nv = norm(v);
        if (nu <= 0.0 || nv <= 0.0) return 0.0;
        best = std::min(best, std::acos(std::clamp(dot(u, v) / (nu * nv), -1.0, 1.0)));
    }
    return best;
}

// The place where an edge of use's face, other than use's own, that ends at corner has its
// first vertex from corner: the third corner of the triangle that its first segment and use's
// first segment from corner make. An edge one segment long (shorter than 1.5 wanted lengths
// there; a short edge asks for its own length at its ends) has it at its far end; a longer one
// about its length over its count of its own wanted lengths along it from corner (a line and
// an arc leaving a corner tangentially, both longer than the size: the arc's first chord,
// held short by its bend, made a sliver with the line's first segment). A longer edge whose
// first stretch leaves the corner further from first (use's first vertex now) than a chord
// can turn from its curve's tangent is left out: no cusp is there.
std::vector<Vec3> neighbourFirstVertices(const lattix_cad_edge_t* use, const EdgeContext& ctx,
                                         const Vec3& corner, const Vec3& first, double wanted,
                                         double tolerance) {
    // A chord turns at most half the bend limit's 60 degrees from its curve's tangent.
    constexpr double kFarthestLeaving = 60.0 * M_PI / 180.0;
    constexpr int kSteps = 8;
    constexpr int kLongSteps = 32;
    std::vector<Vec3> places;
    for (const auto& e : use->face->edges) {
        if (e->id == use->id) continue;
        Vec3 a{}, b{};
        if (!evalEdgePoint(e.get(), e->tmin, &a) || !evalEdgePoint(e.get(), e->tmax, &b)) continue;
        const bool fromA = distance(a, corner) <= tolerance;
        if (!fromA && distance(b, corner) > tolerance) continue;
        double length = 0.0;
        Vec3 previous = a;
        for (int i = 1; i <= kSteps && length < 1.5 * wanted; ++i) {
            Vec3 p{};
            if (!evalEdgePoint(e.get(), e->tmin + (e->tmax - e->tmin) * i / kSteps, &p)) {
                length = std::numeric_limits<double>::infinity();
                break;
            }
            length += distance(p, previous);
            previous = p;
        }
        if (length < 1.5 * wanted) {
            places.push_back(fromA ? b : a);
            continue;
        }
        // The way it leaves the corner (most corners are no cusp), then its polyline from
        // corner and the arc length of its first segment.
        Vec3 leaving{};
        const double step = (e->tmax - e->tmin) / kLongSteps;
        if (!evalEdgePoint(e.get(), fromA ? e->tmin + step : e->tmax - step, &leaving) ||
            !(angleBetween(sub(leaving, corner), sub(first, corner)) < kFarthestLeaving)) {
            continue;
        }
        std::vector<Vec3> line;
        if (!polylineOf(e.get(), kLongSteps, &line)) continue;
        if (!fromA) std::reverse(line.begin(), line.end());
        std::vector<double> along(line.size(), 0.0);
        for (size_t i = 1; i < line.size(); ++i)
            along[i] = along[i - 1] + distance(line[i - 1], line[i]);
        const double own = wantedLength({e.get()}, ctx, fromA ? e->tmin : e->tmax, corner, 0.0);
        if (!(own > 0.0)) continue;
        const double segment = along.back() / std::max(1.0, std::round(along.back() / own));
        size_t k = 1;
        while (k + 1 < along.size() && along[k] < segment) ++k;
        const double span = along[k] - along[k - 1];
        const double s = span > 0.0 ? (segment - along[k - 1]) / span : 0.0;
        const double t = (fromA ? static_cast<double>(k - 1) + s
                                : static_cast<double>(kLongSteps) - (k - 1) - s) /
                         kLongSteps;
        Vec3 p{};
        if (evalEdgePoint(e.get(), e->tmin + (e->tmax - e->tmin) * t, &p)) places.push_back(p);
    }
    return places;
}

// Where the first vertex from an end of the edge goes when the end is a cusp: the first
// segment of another edge of one of its faces leaves the corner almost along the edge (a line
// and an arc leaving it tangentially). The triangle of that segment and the edge's first one
// then has the angle between their chords at the corner, which a longer first chord opens as
// the edge bends away: the first vertex is placed, up to twice that segment from the corner,
// where that triangle's smallest angle is largest. first is the vertex's parameter now, limit
// the farthest it may go (towards the edge's middle); returns first when nothing is better.
double cuspVertex(const std::vector<const lattix_cad_edge_t*>& uses, const EdgeContext& ctx,
                  const Vec3& corner, double end, double first, double limit) {
    constexpr double kCusp = 20.0 * M_PI / 180.0;
    // Least gain (radians) worth a move: along a straight edge the corner's angle stays as it
    // is, and rounding alone must not move the vertex.
    constexpr double kLeastGain = 1e-3;
    constexpr int kTrials = 48;
    const lattix_cad_edge_t* reference = uses.front();
    Vec3 q{};
    if (!evalEdgePoint(reference, first, &q)) return first;
    const double wanted = wantedLength(uses, ctx, end, corner, 0.0);
    double best = first;
    for (const lattix_cad_edge_t* use : uses) {
        for (const Vec3& far :
             neighbourFirstVertices(use, ctx, corner, q, wanted, 1e-6 * ctx.diagonal)) {
            const double otherFirst = distance(far, corner);
            const Vec3 toFar = sub(far, corner), toFirst = sub(q, corner);
            const double cornerAngle = angleBetween(toFar, toFirst);
            // Elsewhere the corner's own angle holds the triangle, not the first chord.
            if (!(cornerAngle < kCusp)) continue;
            // The farthest parameter within twice that segment of the corner, by bisection: the
            // chord may be longer than the sizes ask (the refinement, which never splits a
            // segment, mends a triangle below about 28 degrees with a vertex beside it).
            const double reach = 2.0 * otherFirst;
            double lo = first, hi = limit;
            for (int k = 0; k < 30; ++k) {
                const double mid = 0.5 * (lo + hi);
                Vec3 p{};
                if (!evalEdgePoint(reference, mid, &p)) return first;
                (distance(p, corner) > reach ? hi : lo) = mid;
            }
            double bestAngle = smallestAngle(corner, far, q);
            for (int k = 1; k <= kTrials; ++k) {
                const double t = first + (lo - first) * k / kTrials;
                Vec3 p{};
                if (!evalEdgePoint(reference, t, &p)) return first;
                const double angle = smallestAngle(corner, far, p);
                if (angle > bestAngle + kLeastGain) {
                    bestAngle = angle;
                    best = t;
                }
            }
        }
    }
    return best;
}

// The measure at parameter t, interpolated between the samples.
double measureAt(const std::vector<double>& t, const std::vector<double>& m, double at) {
    auto it = std::upper_bound(t.begin(), t.end(), at);
    if (it == t.begin()) return m.front();
    if (it == t.end()) return m.back();
    const size_t k = static_cast<size_t>(it - t.begin());
    const double span = t[k] - t[k - 1];
    return span > 0.0 ? m[k - 1] + (m[k] - m[k - 1]) * (at - t[k - 1]) / span : m[k];
}

// Moves the first vertex from each cusp end of the edge (see cuspVertex) and spaces the
// vertices between the two first ones evenly in the measure again: the edge keeps its
// count of segments, so nothing else gets coarser.
void openCusps(const std::vector<const lattix_cad_edge_t*>& uses, const EdgeContext& ctx,
               const EdgeSamples& samples, const std::vector<double>& measure,
               std::vector<double>* params) {
    std::vector<double>& p = *params;
    const size_t n = p.size() - 1;  // segments
    if (n < 2) return;
    // A first vertex moves at most to the edge's middle (of the part left beyond a lone
    // middle vertex), so the two ends never cross.
    const double middle = 0.5 * (p.front() + p.back());
    const double head = cuspVertex(uses, ctx, samples.xyz.front(), p.front(), p[1],
                                   n == 2 ? 0.5 * (p[1] + p.back()) : middle);
    const double tail = cuspVertex(uses, ctx, samples.xyz.back(), p.back(), p[n - 1],
                                   n == 2 ? 0.5 * (p.front() + p[1]) : middle);
    if (head == p[1] && tail == p[n - 1]) return;
    if (n == 2) {
        p[1] = head != p[1] ? head : tail;
        return;
    }
    p[1] = head;
    p[n - 1] = tail;
    const double from = measureAt(samples.t, measure, head);
    const double to = measureAt(samples.t, measure, tail);
    size_t k = 1;
    for (size_t j = 2; j + 1 < n; ++j) {
        const double target = from + (to - from) * static_cast<double>(j - 1) / (n - 2);
        while (k + 1 < measure.size() && measure[k] < target) ++k;
        const double span = measure[k] - measure[k - 1];
        const double s = span > 0.0 ? (target - measure[k - 1]) / span : 0.0;
        p[j] = samples.t[k - 1] + s * (samples.t[k] - samples.t[k - 1]);
    }
}

}  // namespace

void CornerSizes::close() {
    std::sort(ends_.begin(), ends_.end(),
              [](const End& a, const End& b) { return a.xyz[0] < b.xyz[0]; });
}

double CornerSizes::at(const Vec3& xyz, double tolerance) const {
    auto it = std::lower_bound(ends_.begin(), ends_.end(), xyz[0] - tolerance,
                               [](const End& e, double x) { return e.xyz[0] < x; });
    double least = HUGE_VAL;
    for (; it != ends_.end() && it->xyz[0] <= xyz[0] + tolerance; ++it) {
        if (distance(it->xyz, xyz) <= tolerance) least = std::min(least, it->h);
    }
    return least;
}

CornerSizes cornerSizes(const std::map<int, std::vector<const lattix_cad_edge_t*>>& uses,
                        const EdgeContext& ctx) {
    CornerSizes corners;
    for (const auto& [id, list] : uses) {
        if (list.empty()) continue;
        const lattix_cad_edge_t* reference = list.front();
        for (const double t : {reference->tmin, reference->tmax}) {
            Vec3 xyz{};
            if (!evalEdgePoint(reference, t, &xyz)) continue;
            const double h = wantedLength(list, ctx, t, xyz, 0.0);
            if (h > 0.0 && std::isfinite(h)) corners.add(xyz, h);
        }
    }
    corners.close();
    return corners;
}

bool discretizeEdge(const std::vector<const lattix_cad_edge_t*>& uses, const EdgeContext& ctx,
                    VertexTable& vertices, EdgeDiscretization* out, bool* refused) {
    *refused = false;
    for (const lattix_cad_edge_t* use : uses) {
        const auto* d = findDiscretization(ctx.dcad, use);
        // A discretisation of the two ends alone fixes nothing between them (the group pass of
        // touching bodies hands every edge without points so): the edge is divided at its
        // sizes like any other, which keeps its ends. A caller that wants the edge whole says
        // so with the whole bit.
        if (d == nullptr || (d->vertices.size() <= 2 && !isWhole(*d))) continue;
        EdgeDiscretization given;
        if (fromDiscretization(use, *d, vertices, &given)) {
            *out = std::move(given);
            return true;
        }
        *refused = true;
    }
    const lattix_cad_edge_t* reference = uses.front();
    EdgeSamples samples;
    if (!sampleEdge(reference, kSamples, &samples)) return false;
    const std::vector<double>& t = samples.t;
    out->reference = reference;
    int first = vertices.endVertex(reference, 0, samples.xyz.front());
    int last = vertices.endVertex(reference, 1, samples.xyz.back());
    int segments = 1;
    if (samples.length <= 1e-9 * ctx.diagonal) {
        // A pole: one point in space, but a line in the parameter space whose division
        // keeps the triangles next to it well shaped there.
        out->degenerate = true;
        double h = wantedLength(uses, ctx, t.front(), samples.xyz.front(), 0.0);
        segments =
            std::clamp(static_cast<int>(std::ceil(scaledLength(reference, ctx) / h)), 1, 512);
        for (int j = 0; j <= segments; ++j) {
            out->t.push_back(reference->tmin + (reference->tmax - reference->tmin) * j / segments);
            out->nodes.push_back(first);
        }
        return true;
    }
    std::vector<double> measure = measureOf(uses, ctx, samples);
    // Sizes that change faster than the samples (near a short edge or a narrow face) are
    // measured again with samples a fraction of the smallest size apart.
    double smallest = std::min(samples.smallest, samples.length);
    int dense = static_cast<int>(
        std::min<double>(kMostSamples, std::ceil(4.0 * samples.length / smallest)));
    if (samples.smallest < 0.5 * samples.largest && dense > kSamples) {
        EdgeSamples finer;
        if (!sampleEdge(reference, dense, &finer)) return false;
        samples = std::move(finer);
        measure = measureOf(uses, ctx, samples);
    }
    const std::vector<Vec3>& xyz = samples.xyz;
    segments = std::max(1, static_cast<int>(std::lround(measure.back())));
    if (first == last) segments = std::max(segments, 3);
    // A curved edge shorter than the size still gets a middle vertex: two arcs between the
    // same two vertices (a circle in halves) would else be one segment twice, and no domain.
    if (segments == 1 && sagitta(xyz) > 0.05 * distance(xyz.front(), xyz.back())) segments = 2;
    std::vector<double> params = evenlySpaced(samples.t, measure, segments);
    if (first != last) openCusps(uses, ctx, samples, measure, &params);
    for (size_t j = 0; j < params.size(); ++j) {
        int node = first;
        if (j + 1 == params.size()) {
            node = last;
        } else if (j > 0) {
            Vec3 p{};
            if (!evalEdgePoint(reference, params[j], &p)) return false;
            node = vertices.add(p, 0);
        }
        out->t.push_back(params[j]);
        out->nodes.push_back(node);
    }
    return true;
}

namespace {

// Parameter of the use nearest to p: the nearest sample, then golden sections around it.
double nearestParameter(const lattix_cad_edge_t* use, const Vec3& p) {
    constexpr int kSteps = 64;
    const double step = (use->tmax - use->tmin) / kSteps;
    double bestT = use->tmin, best = std::numeric_limits<double>::infinity();
    for (int i = 0; i <= kSteps; ++i) {
        Vec3 q{};
        double t = use->tmin + step * i;
        if (evalEdgePoint(use, t, &q) && distance(p, q) < best) {
            best = distance(p, q);
            bestT = t;
        }
    }
    double lo = std::max(use->tmin, bestT - step), hi = std::min(use->tmax, bestT + step);
    const double ratio = 0.5 * (std::sqrt(5.0) - 1.0);
    auto at = [&](double t) {
        Vec3 q{};
        return evalEdgePoint(use, t, &q) ? distance(p, q) : std::numeric_limits<double>::infinity();
    };
    for (int k = 0; k < 40; ++k) {
        double a = hi - ratio * (hi - lo), b = lo + ratio * (hi - lo);
        if (at(a) < at(b)) {
            hi = b;
        } else {
            lo = a;
        }
    }
    return 0.5 * (lo + hi);
}

}  // namespace

double farthestFrom(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
    double worst = 0.0;
    for (const Vec3& p : a) {
        double d = std::numeric_limits<double>::infinity();
        for (size_t i = 1; i < b.size(); ++i) d = std::min(d, segmentDistance(p, b[i - 1], b[i]));
        if (b.size() == 1) d = distance(p, b.front());
        worst = std::max(worst, d);
    }
    return worst;
}

double edgeLength(const lattix_cad_edge_t* use, int steps) {
    std::vector<Vec3> line;
    if (!polylineOf(use, steps, &line)) return -1.0;
    double length = 0.0;
    for (size_t i = 1; i < line.size(); ++i) length += distance(line[i - 1], line[i]);
    return length;
}

bool discretizeAsOneSegment(const lattix_cad_edge_t* reference, VertexTable& vertices,
                            EdgeDiscretization* out) {
    Vec3 a{}, b{};
    if (!evalEdgePoint(reference, reference->tmin, &a) ||
        !evalEdgePoint(reference, reference->tmax, &b))
        return false;
    out->reference = reference;
    out->t = {reference->tmin, reference->tmax};
    out->nodes = {vertices.endVertex(reference, 0, a), vertices.endVertex(reference, 1, b)};
    return true;
}

bool comparisonPlaces(const lattix_cad_edge_t* use, std::vector<Vec3>* places) {
    constexpr int kSteps = 16;
    return polylineOf(use, kSteps, places);
}

bool liesOn(const lattix_cad_edge_t* a, const lattix_cad_edge_t* b, double tolerance) {
    std::vector<Vec3> pa, pb;
    if (!comparisonPlaces(a, &pa) || !comparisonPlaces(b, &pb)) return false;
    return farthestFrom(pa, pb) <= tolerance && farthestFrom(pb, pa) <= tolerance;
}

bool discretizeOnto(const std::vector<const lattix_cad_edge_t*>& uses,
                    const EdgeDiscretization& onto, const std::vector<MeshNode>& nodes, int first,
                    int last, EdgeDiscretization* out) {
    const lattix_cad_edge_t* reference = uses.front();
    std::vector<std::pair<double, int>> placed;
    for (size_t i = 0; i < onto.nodes.size(); ++i) {
        const int node = onto.nodes[i];
        placed.emplace_back(nearestParameter(reference, nodes[static_cast<size_t>(node)].xyz),
                            node);
    }
    // The ends are the edge's own ends, whichever way it runs against onto.
    bool reversed = placed.front().first > placed.back().first;
    if (reversed) std::reverse(placed.begin(), placed.end());
    placed.front().first = reference->tmin;
    placed.back().first = reference->tmax;
    if (first >= 0) placed.front().second = first;
    if (last >= 0) placed.back().second = last;
    out->reference = reference;
    out->degenerate = onto.degenerate;
    for (size_t i = 0; i < placed.size(); ++i) {
        if (i > 0 && !(placed[i].first > placed[i - 1].first)) return false;
        out->t.push_back(placed[i].first);
        out->nodes.push_back(placed[i].second);
    }
    return true;
}

bool chainOf(const lattix_cad_edge_t* use, const EdgeDiscretization& edge,
             const lattix_dcad_t* dcad, BoundaryChain* chain) {
    chain->use = use;
    const auto* given = use == edge.reference ? findDiscretization(dcad, use) : nullptr;
    bool reversed = use != edge.reference && !edge.degenerate && runsAgainst(edge.reference, use);
    for (size_t i = 0; i < edge.t.size(); ++i) {
        Vec2 uv{};
        bool fromGiven = false;
        if (given != nullptr) {
            // The given vertices may be listed from tmax down: match by parameter.
            for (const auto& v : given->vertices) {
                if (v.t == edge.t[i] && v.hasUv) {
                    uv = {v.uv[0] + use->shift[0], v.uv[1] + use->shift[1]};
                    fromGiven = true;
                }
            }
        }
        if (!fromGiven &&
            !evalPCurve(use, mapParameter(edge.reference, use, reversed, edge.t[i]), &uv)) {
            return false;
        }
        chain->uv.push_back(uv);
        chain->nodes.push_back(edge.nodes[i]);
    }
    return true;
}

}  // namespace lattix::facetor
