// The merging of a result's vertices (those the preparation made one, the ends of sides
// shorter than the closeness length) and the flips of slivers flatter than it.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "facetor/SurfaceMesh.h"

namespace lattix::facetor {

namespace {

// How firmly a vertex is held where it is: at a CAD vertex (on two edges or more), on one
// edge, inside a face. The less firmly held end of a collapsed side goes.
int holding(const MeshNode& node) {
    return std::min<int>(2, static_cast<int>(node.onEdges.size()));
}

// True when vertex a may become b: a lies inside a face, or b lies on every edge a lies on
// (a vertex of an edge onto the next along it, or onto the edge's end). A vertex of another
// edge stays: across a strip narrower than the closeness length, it would leave its edge for
// the other side's and fold the strip's triangles.
bool mayGoOnto(const MeshNode& a, const MeshNode& b) {
    return std::all_of(a.onEdges.begin(), a.onEdges.end(), [&](const EdgeLocation& on) {
        return std::any_of(b.onEdges.begin(), b.onEdges.end(),
                           [&](const EdgeLocation& other) { return other.uid == on.uid; });
    });
}

// Normal (not unit) of the triangle with vertex `moved` at `at`.
Vec3 normalWith(const SurfaceResult& r, const std::array<int, 3>& tri, int moved, const Vec3& at) {
    Vec3 p[3];
    for (int k = 0; k < 3; ++k)
        p[k] = tri[k] == moved ? at : r.nodes[static_cast<size_t>(tri[k])].xyz;
    return cross(sub(p[1], p[0]), sub(p[2], p[0]));
}

// One pass: side by side from the shortest, each side shorter than `shortest` whose collapse
// keeps the surface a surface (the ends' common neighbours are the far corners of the
// triangles on the side) and turns no triangle over; the triangles around a collapse take no
// other in the pass. Returns the vertex each going end becomes.
std::map<int, int> collapsesOfOnePass(const SurfaceResult& r, double shortest) {
    std::vector<std::pair<double, std::pair<int, int>>> sides;
    for (const auto& t : r.triangles)
        for (int k = 0; k < 3; ++k) {
            const auto side = std::minmax(t[k], t[(k + 1) % 3]);
            const double length = distance(r.nodes[static_cast<size_t>(side.first)].xyz,
                                           r.nodes[static_cast<size_t>(side.second)].xyz);
            if (length < shortest) sides.push_back({length, side});
        }
    std::map<int, int> into;
    if (sides.empty()) return into;
    std::sort(sides.begin(), sides.end());
    std::map<int, std::vector<size_t>> around;  // vertex -> its triangles
    for (size_t t = 0; t < r.triangles.size(); ++t)
        for (int v : r.triangles[t]) around[v].push_back(t);
    std::set<int> taken;
    for (const auto& [length, side] : sides) {
        (void)length;
        int a = side.first, b = side.second;  // plain names: lambdas below capture them
        if (taken.count(a) != 0 || taken.count(b) != 0) continue;
        if (holding(r.nodes[static_cast<size_t>(a)]) > holding(r.nodes[static_cast<size_t>(b)]))
            std::swap(a, b);  // a goes, b stays
        if (!mayGoOnto(r.nodes[static_cast<size_t>(a)], r.nodes[static_cast<size_t>(b)])) continue;
        std::set<int> farCorners, neighboursA, neighboursB;
        for (size_t t : around[a]) {
            const auto& tri = r.triangles[t];
            const bool onSide = std::find(tri.begin(), tri.end(), b) != tri.end();
            for (int v : tri) {
                if (v == a || v == b) continue;
                neighboursA.insert(v);
                if (onSide) farCorners.insert(v);
            }
        }
        for (size_t t : around[b])
            for (int v : r.triangles[t])
                if (v != a && v != b) neighboursB.insert(v);
        std::vector<int> common;
        std::set_intersection(neighboursA.begin(), neighboursA.end(), neighboursB.begin(),
                              neighboursB.end(), std::back_inserter(common));
        if (!std::equal(common.begin(), common.end(), farCorners.begin(), farCorners.end()))
            continue;
        const Vec3& at = r.nodes[static_cast<size_t>(b)].xyz;
        const bool turns = std::any_of(around[a].begin(), around[a].end(), [&](size_t t) {
            const auto& tri = r.triangles[t];
            if (std::find(tri.begin(), tri.end(), b) != tri.end()) return false;
            return !(dot(normalWith(r, tri, a, at),
                         normalWith(r, tri, a, r.nodes[static_cast<size_t>(a)].xyz)) > 0.0);
        });
        if (turns) continue;
        into.emplace(a, b);
        for (int end : {a, b})
            for (size_t t : around[end])
                for (int v : r.triangles[t]) taken.insert(v);
    }
    return into;
}

// The first j for which corner j + 2 of tri lies within reach of the line through corners j
// and j + 1, its foot between them; -1 when there is none.
int sliverBase(const SurfaceResult& r, const std::array<int, 3>& tri, double reach) {
    for (int j = 0; j < 3; ++j) {
        const Vec3& a = r.nodes[static_cast<size_t>(tri[j])].xyz;
        const Vec3 d = sub(r.nodes[static_cast<size_t>(tri[(j + 1) % 3])].xyz, a);
        const double length2 = dot(d, d);
        if (!(length2 > 0.0)) continue;
        const Vec3 toApex = sub(r.nodes[static_cast<size_t>(tri[(j + 2) % 3])].xyz, a);
        const double along = dot(toApex, d);
        if (along < 0.0 || along > length2) continue;
        if (norm(cross(toApex, d)) <= reach * std::sqrt(length2)) return j;
    }
    return -1;
}

// Normal (not unit) of a triangle of the result.
Vec3 normalOf(const SurfaceResult& r, const std::array<int, 3>& tri) {
    return normalWith(r, tri, -1, Vec3{});
}

}  // namespace

void flipSlivers(double reach, SurfaceResult* r) {
    // Most results have no sliver: the side table is built only for those that do.
    if (!(reach > 0.0) ||
        std::none_of(r->triangles.begin(), r->triangles.end(), [&](const std::array<int, 3>& tri) {
            return sliverBase(*r, tri, reach) >= 0;
        }))
        return;
    std::map<std::pair<int, int>, std::vector<size_t>> bySide;
    for (size_t t = 0; t < r->triangles.size(); ++t)
        for (int k = 0; k < 3; ++k)
            bySide[std::minmax(r->triangles[t][k], r->triangles[t][(k + 1) % 3])].push_back(t);
    std::set<std::pair<int, int>> onEdges;
    for (const auto& segment : r->edges) onEdges.insert(std::minmax(segment[0], segment[1]));
    std::vector<char> gone(r->triangles.size(), 0);
    std::vector<std::array<int, 3>> added;
    std::vector<int> addedTags;
    for (size_t t = 0; t < r->triangles.size(); ++t) {
        if (gone[t]) continue;
        const std::array<int, 3>& tri = r->triangles[t];
        const int j = sliverBase(*r, tri, reach);
        if (j < 0) continue;
        const int a = tri[j], b = tri[(j + 1) % 3], apex = tri[(j + 2) % 3];
        // The base must be a side inside one face, between this sliver and one neighbour.
        const auto side = std::minmax(a, b);
        const std::vector<size_t>& on = bySide[side];
        if (onEdges.count(side) != 0 || on.size() != 2) continue;
        const size_t n = on[0] == t ? on[1] : on[0];
        if (gone[n] || r->triangleTags[n] != r->triangleTags[t]) continue;
        const std::array<int, 3>& other = r->triangles[n];
        int far = -1;
        for (int k = 0; k < 3; ++k)
            if (other[k] == a && other[(k + 2) % 3] == b) far = other[(k + 1) % 3];
        if (far < 0 || far == apex) continue;  // the neighbour runs the base the same way
        // The base flipped to apex - far; neither new triangle may face away from the
        // neighbour (the pair is not convex there).
        const std::array<int, 3> first{a, far, apex}, second{far, b, apex};
        const Vec3 facing = normalOf(*r, other);
        if (!(dot(normalOf(*r, first), facing) > 0.0) || !(dot(normalOf(*r, second), facing) > 0.0))
            continue;
        gone[t] = gone[n] = 1;
        for (const auto& made : {first, second}) {
            added.push_back(made);
            addedTags.push_back(r->triangleTags[t]);
        }
    }
    if (added.empty()) return;
    keepTriangles(r, [&](size_t t, std::array<int, 3>&) { return !gone[t]; });
    r->triangles.insert(r->triangles.end(), added.begin(), added.end());
    r->triangleTags.insert(r->triangleTags.end(), addedTags.begin(), addedTags.end());
}

void mergeNodes(const std::map<int, int>& merged, SurfaceResult* r) {
    auto as = [&merged](int node) {
        auto found = merged.find(node);
        return found != merged.end() ? found->second : node;
    };
    keepTriangles(r, [&](size_t, std::array<int, 3>& tri) {
        for (int& v : tri) v = as(v);
        return tri[0] != tri[1] && tri[1] != tri[2] && tri[2] != tri[0];
    });
    keepEdges(r, [&](size_t, std::array<int, 2>& segment) {
        for (int& v : segment) v = as(v);
        return segment[0] != segment[1];
    });
}

void collapseShortSides(double shortest, SurfaceResult* r) {
    // Each pass at least halves what is left near one another; a few passes end any cluster.
    constexpr int kPasses = 8;
    if (!(shortest > 0.0)) return;
    for (int pass = 0; pass < kPasses; ++pass) {
        const std::map<int, int> into = collapsesOfOnePass(*r, shortest);
        if (into.empty()) return;
        mergeNodes(into, r);
    }
}

}  // namespace lattix::facetor
