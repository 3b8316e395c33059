// The Cartesian mesher: cubes over the input's box, regions by flood fill across the cube
// sides that no triangle blocks, hexahedra for the kept regions.
#include "hexa/HexaGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <unordered_set>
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

// Pairs of triangles whose boxes share a bucket of a uniform grid, each pair once.
template <class Visit>
void forEachNearPair(const SurfaceInput& s, double bucket, Visit visit) {
    std::map<std::array<int64_t, 3>, std::vector<int>> buckets;
    for (size_t t = 0; t < s.triangles.size(); ++t) {
        std::array<int64_t, 3> lo{}, hi{};
        for (int k = 0; k < 3; ++k) {
            double mn = std::numeric_limits<double>::max(), mx = -mn;
            for (int v : s.triangles[t]) {
                mn = std::min(mn, s.point(v)[k]);
                mx = std::max(mx, s.point(v)[k]);
            }
            lo[k] = static_cast<int64_t>(std::floor(mn / bucket));
            hi[k] = static_cast<int64_t>(std::floor(mx / bucket));
        }
        for (int64_t i = lo[0]; i <= hi[0]; ++i)
            for (int64_t j = lo[1]; j <= hi[1]; ++j)
                for (int64_t k = lo[2]; k <= hi[2]; ++k)
                    buckets[{i, j, k}].push_back(static_cast<int>(t));
    }
    std::unordered_set<uint64_t> seen;
    for (const auto& entry : buckets) {
        const std::vector<int>& list = entry.second;
        for (size_t i = 0; i < list.size(); ++i) {
            for (size_t j = i + 1; j < list.size(); ++j) {
                const uint64_t key =
                    (static_cast<uint64_t>(list[i]) << 32) | static_cast<uint32_t>(list[j]);
                if (seen.insert(key).second && !visit(list[i], list[j])) return;
            }
        }
    }
}

// True when an edge of triangle ta that does not end at a vertex of tb passes through tb.
bool edgeOfCrossesOther(const SurfaceInput& s, const Triangle& ta, const Triangle& tb, double eps) {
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

// Link flags per padded cube: bit k set when the side towards the next cube along axis k
// touches a triangle.
std::vector<uint8_t> blockLinks(const SurfaceInput& s, const Grid& g, double eps) {
    std::vector<uint8_t> blocked(static_cast<size_t>(g.cells()), 0);
    for (const Triangle& t : s.triangles) {
        const Vec a = at(s, t[0]), b = at(s, t[1]), c = at(s, t[2]);
        std::array<int64_t, 3> lo{}, hi{};
        for (int k = 0; k < 3; ++k) {
            const double mn = std::min({a[k], b[k], c[k]}) - eps;
            const double mx = std::max({a[k], b[k], c[k]}) + eps;
            // Cubes whose centre lies within [mn - size, mx].
            lo[k] = std::clamp<int64_t>(
                static_cast<int64_t>(std::floor((mn - g.origin[k]) / g.size + 0.5)) - 1, 0,
                g.m[k] - 1);
            hi[k] = std::clamp<int64_t>(
                static_cast<int64_t>(std::floor((mx - g.origin[k]) / g.size + 0.5)) + 1, 0,
                g.m[k] - 1);
        }
        for (int axis = 0; axis < 3; ++axis) {
            for (int64_t k = lo[2]; k <= hi[2]; ++k) {
                for (int64_t j = lo[1]; j <= hi[1]; ++j) {
                    for (int64_t i = lo[0]; i <= hi[0]; ++i) {
                        const std::array<int64_t, 3> at3{i, j, k};
                        if (at3[axis] + 1 >= g.m[axis]) continue;
                        const size_t id = static_cast<size_t>(g.index(i, j, k));
                        if (blocked[id] & (1u << axis)) continue;
                        Vec p{g.centre(0, i), g.centre(1, j), g.centre(2, k)};
                        Vec q = p;
                        q[axis] += g.size;
                        if (segmentTouchesTriangle(p, q, a, b, c, eps))
                            blocked[id] |= static_cast<uint8_t>(1u << axis);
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
    double mean = 0;
    for (const Triangle& t : s.triangles)
        for (int k = 0; k < 3; ++k) {
            const Vec d = sub(at(s, t[k]), at(s, t[(k + 1) % 3]));
            mean += std::sqrt(dot(d, d));
        }
    mean /= std::max<size_t>(1, 3 * s.triangles.size());
    const double eps = 1e-9 * diagonal(s);
    bool crossing = false;
    forEachNearPair(s, std::max(2.0 * mean, 1e-12), [&](int i, int j) {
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
