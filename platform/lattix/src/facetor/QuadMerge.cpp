// Quadrangle-dominant output of the CAD-surface mesher: neighbouring triangles of one face
// merged in pairs.
#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "facetor/SurfaceMesh.h"

namespace lattix::facetor {

namespace {

using EdgeKey = std::pair<int, int>;

EdgeKey key(int a, int b) { return a < b ? EdgeKey{a, b} : EdgeKey{b, a}; }

// The corner of triangle t that is not on the edge (a, b); -1 when t does not hold that edge
// as a -> b in its own turning order.
int apexAcross(const std::array<int, 3>& t, int a, int b) {
    for (int i = 0; i < 3; ++i)
        if (t[i] == a && t[(i + 1) % 3] == b) return t[(i + 2) % 3];
    return -1;
}

// True when the quadrangle q turns the same way at all four corners as `normal`: convex, and
// with the orientation of the triangles it replaces.
bool convexAlong(const std::vector<MeshNode>& nodes, const std::array<int, 4>& q,
                 const Vec3& normal) {
    for (int i = 0; i < 4; ++i) {
        const Vec3& prev = nodes[static_cast<size_t>(q[(i + 3) % 4])].xyz;
        const Vec3& here = nodes[static_cast<size_t>(q[i])].xyz;
        const Vec3& next = nodes[static_cast<size_t>(q[(i + 1) % 4])].xyz;
        if (dot(cross(sub(here, prev), sub(next, here)), normal) <= 0.0) return false;
    }
    return true;
}

}  // namespace

void mergeTrianglePairs(SurfaceResult* r) {
    std::set<EdgeKey> onCad;
    for (const auto& e : r->edges) onCad.insert(key(e[0], e[1]));
    std::map<EdgeKey, std::vector<size_t>> around;
    for (size_t t = 0; t < r->triangles.size(); ++t)
        for (int i = 0; i < 3; ++i)
            around[key(r->triangles[t][i], r->triangles[t][(i + 1) % 3])].push_back(t);

    std::vector<bool> used(r->triangles.size(), false);
    for (size_t t = 0; t < r->triangles.size(); ++t) {
        if (used[t]) continue;
        const auto& tri = r->triangles[t];
        // The best partner: across the longest shared edge that gives a sound quadrangle.
        double longest = -1.0;
        size_t partner = t;
        std::array<int, 4> quad{};
        for (int i = 0; i < 3; ++i) {
            const int a = tri[i], b = tri[(i + 1) % 3], c = tri[(i + 2) % 3];
            const auto& pair = around[key(a, b)];
            if (pair.size() != 2 || onCad.count(key(a, b)) != 0) continue;
            const size_t other = pair[0] == t ? pair[1] : pair[0];
            if (used[other] || r->triangleTags[other] != r->triangleTags[t]) continue;
            const int d = apexAcross(r->triangles[other], b, a);
            if (d < 0 || d == c) continue;
            const std::array<int, 4> q{b, c, a, d};
            const Vec3& pa = r->nodes[static_cast<size_t>(a)].xyz;
            const Vec3& pb = r->nodes[static_cast<size_t>(b)].xyz;
            const Vec3& pc = r->nodes[static_cast<size_t>(c)].xyz;
            const Vec3& pd = r->nodes[static_cast<size_t>(d)].xyz;
            const Vec3 n1 = cross(sub(pb, pa), sub(pc, pa));
            const Vec3 n2 = cross(sub(pa, pb), sub(pd, pb));
            const Vec3 normal{n1[0] + n2[0], n1[1] + n2[1], n1[2] + n2[2]};
            if (!convexAlong(r->nodes, q, normal)) continue;
            const double length = distance(pa, pb);
            if (length > longest) {
                longest = length;
                partner = other;
                quad = q;
            }
        }
        if (partner == t) continue;
        used[t] = used[partner] = true;
        r->quadrangles.push_back(quad);
        r->quadrangleTags.push_back(r->triangleTags[t]);
    }
    // The triangles left over, in their order.
    std::vector<std::array<int, 3>> keptTriangles;
    std::vector<int> keptTags;
    for (size_t t = 0; t < r->triangles.size(); ++t) {
        if (used[t]) continue;
        keptTriangles.push_back(r->triangles[t]);
        keptTags.push_back(r->triangleTags[t]);
    }
    r->triangles.swap(keptTriangles);
    r->triangleTags.swap(keptTags);
}

}  // namespace lattix::facetor
