// The Cartesian mesher: cubes over the input's box, regions by flood fill across the cube
// sides that no triangle blocks, hexahedra for the kept regions.
#include "hexa/HexaGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <utility>

#include "lattix/hexa.h"

namespace lattix::hexa {

namespace {

using volume::SurfaceInput;
using volume::Triangle;
using Vec = std::array<double, 3>;

// Vertex v of the surface as a vector.
Vec at(const SurfaceInput& s, int v) {
    const double* p = s.point(v);
    return {p[0], p[1], p[2]};
}
Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The length of the box diagonal of the surface (1 for an empty one), the scale of the
// tolerances below.
double diagonal(const SurfaceInput& s) {
    Vec lo{}, hi{};
    for (int v = 0; v < s.vertexCount(); ++v) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = v == 0 ? s.point(v)[k] : std::min(lo[k], s.point(v)[k]);
            hi[k] = v == 0 ? s.point(v)[k] : std::max(hi[k], s.point(v)[k]);
        }
    }
    const double d = std::sqrt(dot(sub(hi, lo), sub(hi, lo)));
    return d > 0 ? d : 1.0;
}

// True when the segment p q passes through the inside of triangle t (not merely touching it
// at its edges or corners, or ending on it), with tolerance eps of lengths.
bool segmentCrossesTriangle(const Vec& p, const Vec& q, const Vec& a, const Vec& b, const Vec& c,
                            double eps) {
    Vec n = cross(sub(b, a), sub(c, a));
    const double len = std::sqrt(dot(n, n));
    if (len == 0) return false;
    for (double& x : n) x /= len;
    const double sp = dot(sub(p, a), n), sq = dot(sub(q, a), n);
    if (!((sp > eps && sq < -eps) || (sp < -eps && sq > eps))) return false;
    const double t = sp / (sp - sq);
    const Vec x{p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1]), p[2] + t * (q[2] - p[2])};
    // Each corner's side: x lies inside when it is beyond eps from every edge, inward.
    const Vec* corners[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
        const Vec& u = *corners[k];
        const Vec& w = *corners[(k + 1) % 3];
        const Vec edge = sub(w, u);
        const double el = std::sqrt(dot(edge, edge));
        if (el == 0) return false;
        if (dot(cross(edge, sub(x, u)), n) / el <= eps) return false;
    }
    return true;
}

// True when the segment p q touches triangle a b c (edges and corners included), within eps.
bool segmentTouchesTriangle(const Vec& p, const Vec& q, const Vec& a, const Vec& b, const Vec& c,
                            double eps) {
    Vec n = cross(sub(b, a), sub(c, a));
    const double len = std::sqrt(dot(n, n));
    if (len == 0) return false;
    for (double& x : n) x /= len;
    const double sp = dot(sub(p, a), n), sq = dot(sub(q, a), n);
    if ((sp > eps && sq > eps) || (sp < -eps && sq < -eps)) return false;
    const double t = std::fabs(sp - sq) < 1e-300 ? 0.0 : std::clamp(sp / (sp - sq), 0.0, 1.0);
    const Vec x{p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1]), p[2] + t * (q[2] - p[2])};
    const Vec* corners[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
        const Vec& u = *corners[k];
        const Vec edge = sub(*corners[(k + 1) % 3], u);
        const double el = std::sqrt(dot(edge, edge));
        if (el == 0) return false;
        if (dot(cross(edge, sub(x, u)), n) / el < -eps) return false;
    }
    return true;
}

// Pairs of triangles whose boxes (widened by eps) overlap, each pair once: a sweep along x
// over the boxes sorted by their low end.
template <class Visit>
void forEachNearPair(const SurfaceInput& s, double eps, Visit visit) {
    struct Box {
        Vec lo, hi;
        int triangle;
    };
    std::vector<Box> boxes;
    boxes.reserve(s.triangles.size());
    for (size_t t = 0; t < s.triangles.size(); ++t) {
        Box box{};
        box.triangle = static_cast<int>(t);
        for (int k = 0; k < 3; ++k) {
            box.lo[k] = std::numeric_limits<double>::max();
            box.hi[k] = -box.lo[k];
            for (int v : s.triangles[t]) {
                box.lo[k] = std::min(box.lo[k], s.point(v)[k] - eps);
                box.hi[k] = std::max(box.hi[k], s.point(v)[k] + eps);
            }
        }
        boxes.push_back(box);
    }
    std::sort(boxes.begin(), boxes.end(),
              [](const Box& a, const Box& b) { return a.lo[0] < b.lo[0]; });
    for (size_t i = 0; i < boxes.size(); ++i) {
        for (size_t j = i + 1; j < boxes.size() && boxes[j].lo[0] <= boxes[i].hi[0]; ++j) {
            if (boxes[j].lo[1] > boxes[i].hi[1] || boxes[i].lo[1] > boxes[j].hi[1] ||
                boxes[j].lo[2] > boxes[i].hi[2] || boxes[i].lo[2] > boxes[j].hi[2])
                continue;
            if (!visit(boxes[i].triangle, boxes[j].triangle)) return;
        }
    }
}

// True when every corner of triangle ta lies beyond eps on one side of tb's plane: then no
// edge of either can pass through the other.
bool apartFromPlane(const SurfaceInput& s, const Triangle& ta, const Triangle& tb, double eps) {
    const Vec a = at(s, tb[0]);
    Vec n = cross(sub(at(s, tb[1]), a), sub(at(s, tb[2]), a));
    const double len = std::sqrt(dot(n, n));
    if (len == 0) return true;
    int above = 0, below = 0;
    for (int v : ta) {
        const double d = dot(sub(at(s, v), a), n) / len;
        above += d > eps ? 1 : 0;
        below += d < -eps ? 1 : 0;
    }
    return above == 3 || below == 3;
}

// True when an edge of triangle ta that does not end at a vertex of tb passes through tb.
bool edgeOfCrossesOther(const SurfaceInput& s, const Triangle& ta, const Triangle& tb, double eps) {
    if (apartFromPlane(s, ta, tb, eps)) return false;
    const Vec a = at(s, tb[0]), b = at(s, tb[1]), c = at(s, tb[2]);
    for (int k = 0; k < 3; ++k) {
        const int u = ta[k], w = ta[(k + 1) % 3];
        if (std::find(tb.begin(), tb.end(), u) != tb.end() ||
            std::find(tb.begin(), tb.end(), w) != tb.end())
            continue;
        if (segmentCrossesTriangle(at(s, u), at(s, w), a, b, c, eps)) return true;
    }
    return false;
}

// The grid of cubes, padded by one layer of outside cubes on every side; cube (I, J, K) of
// the padded grid has its low corner at origin + (I - 1, J - 1, K - 1) * size.
struct Grid {
    Vec origin{};
    double size = 1;
    std::array<int64_t, 3> n{};  // real cubes per axis
    std::array<int64_t, 3> m{};  // padded: n + 2
    int64_t cells() const { return m[0] * m[1] * m[2]; }
    int64_t index(int64_t i, int64_t j, int64_t k) const { return (k * m[1] + j) * m[0] + i; }
    double centre(int axis, int64_t i) const { return origin[axis] + (double(i) - 0.5) * size; }
};

// Cube counts over the box: a whole number of cubes when the extent is one within 1e-6 of
// a cube, else rounded up; at least one.
bool makeGrid(const SurfaceInput& s, double size, Grid* grid, HexaFault* fault) {
    Vec lo{}, hi{};
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::numeric_limits<double>::max();
        hi[k] = -lo[k];
    }
    for (int v = 0; v < s.vertexCount(); ++v) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], s.point(v)[k]);
            hi[k] = std::max(hi[k], s.point(v)[k]);
        }
    }
    grid->origin = lo;
    grid->size = size;
    double total = 1;
    std::array<double, 3> counts{};
    for (int k = 0; k < 3; ++k) {
        const double cubes = (hi[k] - lo[k]) / size;
        const double whole = std::round(cubes);
        counts[k] = std::max(std::fabs(cubes - whole) <= 1e-6 ? whole : std::ceil(cubes), 1.0);
        total *= counts[k] + 2;
    }
    if (!(total <= double(kLattixHexaMaxCells))) {
        fault->number = kGridTooLarge;
        fault->text = "the grid of cubes would be too large for the cube size\n";
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        grid->n[k] = static_cast<int64_t>(counts[k]);
        grid->m[k] = grid->n[k] + 2;
    }
    return true;
}

// True when (pu, pw) lies in the triangle projected onto the (u, w) plane, edges included
// (within eps of lengths).
bool insideProjected(const Vec& a, const Vec& b, const Vec& c, int u, int w, double pu, double pw,
                     double eps) {
    const Vec* corners[3] = {&a, &b, &c};
    const double area = (b[u] - a[u]) * (c[w] - a[w]) - (b[w] - a[w]) * (c[u] - a[u]);
    if (area == 0) return false;
    const double sign = area > 0 ? 1.0 : -1.0;
    for (int k = 0; k < 3; ++k) {
        const Vec& p = *corners[k];
        const Vec& q = *corners[(k + 1) % 3];
        const double eu = q[u] - p[u], ew = q[w] - p[w];
        const double len = std::sqrt(eu * eu + ew * ew);
        if (len == 0) return false;
        if (sign * (eu * (pw - p[w]) - ew * (pu - p[u])) / len < -eps) return false;
    }
    return true;
}

// Link flags per padded cube: bit k set when the side towards the next cube along axis k
// touches a triangle. Each triangle is met by the lines through the cube centres along each
// axis: where such a line passes through it, the link around the crossing point is blocked
// (both links when the point is a cube centre). A triangle parallel to an axis blocks no
// link along it; the triangles around it do.
std::vector<uint8_t> blockLinks(const SurfaceInput& s, const Grid& g, double eps) {
    std::vector<uint8_t> blocked(static_cast<size_t>(g.cells()), 0);
    // The padded cube index range whose centres lie within [lo, hi] along an axis.
    const auto centres = [&g](int axis, double lo, double hi, int64_t* first, int64_t* last) {
        *first = std::max<int64_t>(
            0, static_cast<int64_t>(std::ceil((lo - g.origin[axis]) / g.size + 0.5)));
        *last = std::min<int64_t>(
            g.m[axis] - 1, static_cast<int64_t>(std::floor((hi - g.origin[axis]) / g.size + 0.5)));
    };
    for (const Triangle& t : s.triangles) {
        const Vec a = at(s, t[0]), b = at(s, t[1]), c = at(s, t[2]);
        const Vec n = cross(sub(b, a), sub(c, a));
        for (int axis = 0; axis < 3; ++axis) {
            const int u = (axis + 1) % 3, w = (axis + 2) % 3;
            if (std::fabs(n[axis]) <= 1e-12 * std::sqrt(dot(n, n))) continue;
            int64_t j0, j1, k0, k1;
            centres(u, std::min({a[u], b[u], c[u]}) - eps, std::max({a[u], b[u], c[u]}) + eps, &j0,
                    &j1);
            centres(w, std::min({a[w], b[w], c[w]}) - eps, std::max({a[w], b[w], c[w]}) + eps, &k0,
                    &k1);
            for (int64_t j = j0; j <= j1; ++j) {
                for (int64_t k = k0; k <= k1; ++k) {
                    const double pu = g.centre(u, j), pw = g.centre(w, k);
                    if (!insideProjected(a, b, c, u, w, pu, pw, eps)) continue;
                    const double x = a[axis] - (n[u] * (pu - a[u]) + n[w] * (pw - a[w])) / n[axis];
                    // The links around the crossing: link i joins the centres of cubes i and
                    // i + 1; a crossing within eps of a centre blocks the links on both sides.
                    const auto link = [&](double at) {
                        return static_cast<int64_t>(
                            std::floor((at - g.origin[axis]) / g.size + 0.5));
                    };
                    const int64_t from = std::max<int64_t>(0, link(x - eps));
                    const int64_t to = std::min<int64_t>(g.m[axis] - 2, link(x + eps));
                    for (int64_t i = from; i <= to; ++i) {
                        std::array<int64_t, 3> idx{};
                        idx[axis] = i;
                        idx[u] = j;
                        idx[w] = k;
                        blocked[static_cast<size_t>(g.index(idx[0], idx[1], idx[2]))] |=
                            static_cast<uint8_t>(1u << axis);
                    }
                }
            }
        }
    }
    return blocked;
}

// Region number per padded cube (from 0; region 0 holds the padding, the outside), by flood
// fill across unblocked sides. Returns the region count.
int labelRegions(const Grid& g, const std::vector<uint8_t>& blocked, std::vector<int>* region) {
    region->assign(static_cast<size_t>(g.cells()), -1);
    int regions = 0;
    std::deque<int64_t> queue;
    const int64_t stride[3] = {1, g.m[0], g.m[0] * g.m[1]};
    for (int64_t start = 0; start < g.cells(); ++start) {
        if ((*region)[start] >= 0) continue;
        (*region)[start] = regions;
        queue.push_back(start);
        while (!queue.empty()) {
            const int64_t id = queue.front();
            queue.pop_front();
            const int64_t idx[3] = {id % g.m[0], (id / g.m[0]) % g.m[1], id / (g.m[0] * g.m[1])};
            for (int axis = 0; axis < 3; ++axis) {
                if (idx[axis] + 1 < g.m[axis] && !(blocked[id] & (1u << axis))) {
                    const int64_t next = id + stride[axis];
                    if ((*region)[next] < 0) {
                        (*region)[next] = regions;
                        queue.push_back(next);
                    }
                }
                if (idx[axis] > 0) {
                    const int64_t prev = id - stride[axis];
                    if (!(blocked[prev] & (1u << axis)) && (*region)[prev] < 0) {
                        (*region)[prev] = regions;
                        queue.push_back(prev);
                    }
                }
            }
        }
        ++regions;
    }
    return regions;
}

// The region on the given side of a seed triangle: the cube near the triangle's centroid,
// just off its face on that side, whose centre that point reaches without touching a
// triangle. -1 when none does.
int seedRegion(const SurfaceInput& s, const Grid& g, const std::vector<int>& region,
               const Triangle& t, int orientation, double eps) {
    const Vec a = at(s, t[0]), b = at(s, t[1]), c = at(s, t[2]);
    Vec n = cross(sub(b, a), sub(c, a));
    const double len = std::sqrt(dot(n, n));
    if (len == 0) return -1;
    Vec p{};
    for (int k = 0; k < 3; ++k)
        p[k] = (a[k] + b[k] + c[k]) / 3.0 + orientation * n[k] / len * (1e-3 * g.size);
    int64_t base[3];
    for (int k = 0; k < 3; ++k)
        base[k] = static_cast<int64_t>(std::floor((p[k] - g.origin[k]) / g.size)) + 1;
    std::vector<std::pair<double, int64_t>> candidates;
    for (int dk = -1; dk <= 1; ++dk)
        for (int dj = -1; dj <= 1; ++dj)
            for (int di = -1; di <= 1; ++di) {
                const int64_t i = base[0] + di, j = base[1] + dj, k = base[2] + dk;
                if (i < 0 || j < 0 || k < 0 || i >= g.m[0] || j >= g.m[1] || k >= g.m[2]) continue;
                const Vec q{g.centre(0, i), g.centre(1, j), g.centre(2, k)};
                candidates.push_back({dot(sub(q, p), sub(q, p)), g.index(i, j, k)});
            }
    std::sort(candidates.begin(), candidates.end());
    for (const auto& candidate : candidates) {
        const int64_t id = candidate.second;
        const Vec q{g.centre(0, id % g.m[0]), g.centre(1, (id / g.m[0]) % g.m[1]),
                    g.centre(2, id / (g.m[0] * g.m[1]))};
        bool clear = true;
        for (const Triangle& other : s.triangles) {
            if (segmentTouchesTriangle(p, q, at(s, other[0]), at(s, other[1]), at(s, other[2]),
                                       eps)) {
                clear = false;
                break;
            }
        }
        if (clear) return region[static_cast<size_t>(id)];
    }
    return -1;
}

// The tag per region: 0 for regions left empty.
bool tagRegions(const SurfaceInput& s, const Grid& g, const std::vector<int>& region, int regions,
                const std::vector<uint8_t>& blocked, const GridOptions& options, double eps,
                std::vector<int>* tags, HexaFault* fault) {
    tags->assign(static_cast<size_t>(regions), 0);
    if (s.subdomains.empty()) {
        // Regions that border the outside across a blocked side.
        std::vector<char> outer(static_cast<size_t>(regions), 0);
        const int64_t stride[3] = {1, g.m[0], g.m[0] * g.m[1]};
        for (int64_t id = 0; id < g.cells(); ++id) {
            for (int axis = 0; axis < 3; ++axis) {
                if (!(blocked[id] & (1u << axis))) continue;
                const int r0 = region[id], r1 = region[id + stride[axis]];
                if (r0 == 0) outer[r1] = 1;
                if (r1 == 0) outer[r0] = 1;
            }
        }
        for (int r = 1; r < regions; ++r) (*tags)[r] = !options.outerOnly || outer[r] ? 1 : 0;
        return true;
    }
    for (size_t d = 0; d < s.subdomains.size(); ++d) {
        const core::Subdomain& sd = s.subdomains[d];
        if (sd.seedType != LATTIX_SUBDOMAIN_SEED_TRIANGLE || sd.seedId < 1 ||
            sd.seedId > static_cast<int>(s.triangles.size())) {
            fault->number = kBadSeed;
            fault->text = "subdomain " + std::to_string(d + 1) + ": seed " +
                          std::to_string(sd.seedId) + " is not a triangle of the input\n";
            fault->integers = {static_cast<int>(d) + 1, sd.seedId};
            return false;
        }
        const int r =
            seedRegion(s, g, region, s.triangles[sd.seedId - 1], sd.orientation < 0 ? -1 : 1, eps);
        if (r > 0 && (*tags)[r] == 0) (*tags)[r] = sd.tag;
    }
    return true;
}

// The hexahedra of the tagged cubes and their boundary quadrangles, vertices numbered in
// first use.
void buildResult(const Grid& g, const std::vector<int>& region, const std::vector<int>& tags,
                 HexaResult* result) {
    *result = HexaResult{};
    const int64_t nx = g.m[0] + 1, ny = g.m[1] + 1;  // corners per axis of the padded grid
    std::vector<int> number(static_cast<size_t>(nx * ny * (g.m[2] + 1)), -1);
    auto vertex = [&](int64_t i, int64_t j, int64_t k) {
        int& v = number[static_cast<size_t>((k * ny + j) * nx + i)];
        if (v < 0) {
            v = static_cast<int>(result->points.size() / 3);
            result->points.push_back(g.origin[0] + double(i - 1) * g.size);
            result->points.push_back(g.origin[1] + double(j - 1) * g.size);
            result->points.push_back(g.origin[2] + double(k - 1) * g.size);
        }
        return v;
    };
    auto tagOf = [&](int64_t i, int64_t j, int64_t k) {
        if (i < 0 || j < 0 || k < 0 || i >= g.m[0] || j >= g.m[1] || k >= g.m[2]) return 0;
        return tags[static_cast<size_t>(region[static_cast<size_t>(g.index(i, j, k))])];
    };
    for (int64_t k = 1; k + 1 < g.m[2]; ++k) {
        for (int64_t j = 1; j + 1 < g.m[1]; ++j) {
            for (int64_t i = 1; i + 1 < g.m[0]; ++i) {
                const int tag = tagOf(i, j, k);
                if (tag == 0) continue;
                result->hexahedra.push_back({vertex(i, j, k), vertex(i + 1, j, k),
                                             vertex(i + 1, j + 1, k), vertex(i, j + 1, k),
                                             vertex(i, j, k + 1), vertex(i + 1, j, k + 1),
                                             vertex(i + 1, j + 1, k + 1), vertex(i, j + 1, k + 1)});
                result->hexahedronTags.push_back(tag);
                for (int axis = 0; axis < 3; ++axis) {
                    const int u = (axis + 1) % 3, w = (axis + 2) % 3;
                    for (int side = 0; side < 2; ++side) {
                        std::array<int64_t, 3> cell{i, j, k};
                        std::array<int64_t, 3> next = cell;
                        next[axis] += side == 0 ? -1 : 1;
                        if (tagOf(next[0], next[1], next[2]) == tag) continue;
                        std::array<int64_t, 3> p = cell;
                        p[axis] += side;
                        auto corner = [&](int du, int dw) {
                            std::array<int64_t, 3> c = p;
                            c[u] += du;
                            c[w] += dw;
                            return vertex(c[0], c[1], c[2]);
                        };
                        // (u, w) turns about +axis: the high side runs that way, the low the
                        // other, so that each quadrangle's normal points out of its cube.
                        if (side == 1)
                            result->quadrangles.push_back(
                                {corner(0, 0), corner(1, 0), corner(1, 1), corner(0, 1)});
                        else
                            result->quadrangles.push_back(
                                {corner(0, 0), corner(0, 1), corner(1, 1), corner(1, 0)});
                        result->quadrangleTags.push_back(tag);
                    }
                }
            }
        }
    }
}

}  // namespace

bool checkSurface(const SurfaceInput& s, HexaFault* fault) {
    std::map<std::pair<int, int>, int> edges;
    for (const Triangle& t : s.triangles)
        for (int k = 0; k < 3; ++k)
            ++edges[{std::min(t[k], t[(k + 1) % 3]), std::max(t[k], t[(k + 1) % 3])}];
    for (const auto& e : edges) {
        if (e.second == 1) {
            fault->number = kOpenSurface;
            fault->text = "the surface is open at the edge of vertices " +
                          std::to_string(e.first.first + 1) + " and " +
                          std::to_string(e.first.second + 1) + "\n";
            fault->integers = {e.first.first + 1, e.first.second + 1};
            return false;
        }
    }
    const double eps = 1e-9 * diagonal(s);
    bool crossing = false;
    forEachNearPair(s, eps, [&](int i, int j) {
        const Triangle& a = s.triangles[i];
        const Triangle& b = s.triangles[j];
        if (edgeOfCrossesOther(s, a, b, eps) || edgeOfCrossesOther(s, b, a, eps)) {
            fault->number = kSelfCrossing;
            fault->text =
                "triangles " + std::to_string(i + 1) + " and " + std::to_string(j + 1) + " cross\n";
            fault->integers = {i + 1, j + 1};
            crossing = true;
            return false;
        }
        return true;
    });
    return !crossing;
}

bool meshGrid(const SurfaceInput& s, const GridOptions& options, HexaResult* result,
              HexaFault* fault) {
    Grid grid;
    if (!makeGrid(s, options.cellSize, &grid, fault)) return false;
    const double eps = 1e-9 * diagonal(s);
    const std::vector<uint8_t> blocked = blockLinks(s, grid, eps);
    std::vector<int> region;
    const int regions = labelRegions(grid, blocked, &region);
    std::vector<int> tags;
    if (!tagRegions(s, grid, region, regions, blocked, options, eps, &tags, fault)) return false;
    buildResult(grid, region, tags, result);
    if (result->hexahedra.empty()) {
        *result = HexaResult{};
        fault->number = kNoHexahedron;
        fault->text = "the result holds no hexahedron\n";
        return false;
    }
    return true;
}

}  // namespace lattix::hexa
