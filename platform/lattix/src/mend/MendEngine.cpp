#include "mend/MendEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace lattix::mend {

namespace {

using Point = std::array<double, 3>;
using Triangle = std::array<int, 3>;

Point minus(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Point cross(const Point& a, const Point& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double distance2(const Point& a, const Point& b) {
    const Point d = minus(a, b);
    return dot(d, d);
}

// The key of the undirected edge a-b.
uint64_t edgeKey(int a, int b) {
    if (a > b) std::swap(a, b);
    return (uint64_t(uint32_t(a)) << 32) | uint32_t(b);
}

// The triangles on each undirected edge.
using EdgeMap = std::unordered_map<uint64_t, std::vector<int>>;

// A sorted corner triple: two triangles on the same three vertices share it.
uint64_t cornerSetKey(Triangle t, int vertexCount) {
    std::sort(t.begin(), t.end());
    const uint64_t n = uint64_t(vertexCount) + 1;
    return (uint64_t(t[0]) * n + uint64_t(t[1])) * n + uint64_t(t[2]);
}

// The mesh under repair: removed triangles stay in place until the final compaction.
class Mender {
public:
    Mender(MendMesh& mesh, const MendParameters& parameters) : m_(mesh), p_(parameters) {
        alive_.assign(m_.triangles.size(), 1);
        fixed_.assign(m_.vertexRequired.begin(), m_.vertexRequired.end());
        for (size_t t = 0; t < m_.triangles.size(); ++t)
            if (m_.triangleRequired[t])
                for (int v : m_.triangles[t]) fixed_[size_t(v)] = 1;
    }

    MendReport run() {
        for (int pass = 0; pass < std::max(1, p_.passes); ++pass) {
            // Duplicates first, so that they do not hide the open border from the merging.
            removeDuplicates();
            mergeCoincidentVertices();
            removeRepeatedCorners();
            removeDuplicates();
            removeFlatTriangles();
            fillSmallHoles();
            splitLongEdges();
        }
        compact();
        return report_;
    }

private:
    bool isFree(size_t t) const { return alive_[t] && !m_.triangleRequired[t]; }

    int addVertex(const Point& p) {
        m_.xyz.push_back(p);
        m_.vertexTag.push_back(0);
        m_.vertexRequired.push_back(0);
        fixed_.push_back(0);
        return int(m_.xyz.size()) - 1;
    }

    int addTriangle(const Triangle& t, int tag) {
        m_.triangles.push_back(t);
        m_.triangleTag.push_back(tag);
        m_.triangleRequired.push_back(0);
        alive_.push_back(1);
        return int(m_.triangles.size()) - 1;
    }

    EdgeMap edges() const {
        EdgeMap map;
        for (size_t t = 0; t < m_.triangles.size(); ++t) {
            if (!alive_[t]) continue;
            const Triangle& c = m_.triangles[t];
            for (int k = 0; k < 3; ++k) map[edgeKey(c[k], c[(k + 1) % 3])].push_back(int(t));
        }
        return map;
    }

    // Vertices at one place (within 1e-10 of the box diagonal) become one; a required vertex
    // is never merged into another, and two required ones stay apart.
    void mergeCoincidentVertices() {
        const size_t n = m_.xyz.size();
        if (n < 2) return;
        Point lo = m_.xyz[0], hi = m_.xyz[0];
        for (const Point& p : m_.xyz)
            for (int k = 0; k < 3; ++k)
                lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
        const double tolerance = 1e-10 * std::sqrt(distance2(lo, hi));
        std::vector<char> border(n, 0);
        if (p_.respectTopology)
            for (const auto& [key, faces] : edges())
                if (faces.size() == 1) border[key >> 32] = border[key & 0xffffffffu] = 1;
        std::vector<int> order(n), into(n);
        std::iota(order.begin(), order.end(), 0);
        std::iota(into.begin(), into.end(), 0);
        // Ties by number, so that the earlier of two coincident vertices stays.
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            const double xa = m_.xyz[size_t(a)][0], xb = m_.xyz[size_t(b)][0];
            return xa < xb || (xa == xb && a < b);
        });
        for (size_t a = 0; a < n; ++a) {
            const int i = order[a];
            if (into[size_t(i)] != i) continue;
            for (size_t b = a + 1;
                 b < n && m_.xyz[size_t(order[b])][0] - m_.xyz[size_t(i)][0] <= tolerance; ++b) {
                const int j = order[b];
                if (into[size_t(j)] != j || fixed_[size_t(i)] & fixed_[size_t(j)]) continue;
                if (distance2(m_.xyz[size_t(i)], m_.xyz[size_t(j)]) > tolerance * tolerance)
                    continue;
                if (p_.respectTopology && !(border[size_t(i)] && border[size_t(j)])) continue;
                if (fixed_[size_t(j)]) {
                    into[size_t(i)] = j;  // i goes, j (required) stays and is never merged
                    break;
                }
                into[size_t(j)] = i;
            }
        }
        auto target = [&](int v) {
            while (into[size_t(v)] != v) v = into[size_t(v)];
            return v;
        };
        for (size_t t = 0; t < m_.triangles.size(); ++t)
            if (isFree(t))
                for (int& v : m_.triangles[t]) v = target(v);
        for (size_t v = 0; v < n; ++v) report_.mergedVertices += into[v] != int(v);
    }

    // Triangles that name one vertex twice cover nothing.
    void removeRepeatedCorners() {
        for (size_t t = 0; t < m_.triangles.size(); ++t) {
            const Triangle& c = m_.triangles[t];
            if (isFree(t) && (c[0] == c[1] || c[1] == c[2] || c[0] == c[2])) {
                alive_[t] = 0;
                ++report_.degenerateTriangles;
            }
        }
    }

    // Of triangles on the same three vertices (either way round) the first stays, a required
    // one before any other.
    void removeDuplicates() {
        std::unordered_set<uint64_t> seen;
        const int n = int(m_.xyz.size());
        for (size_t t = 0; t < m_.triangles.size(); ++t)
            if (alive_[t] && m_.triangleRequired[t]) seen.insert(cornerSetKey(m_.triangles[t], n));
        for (size_t t = 0; t < m_.triangles.size(); ++t) {
            if (!isFree(t)) continue;
            if (!seen.insert(cornerSetKey(m_.triangles[t], n)).second) {
                alive_[t] = 0;
                ++report_.duplicateTriangles;
            }
        }
    }

    // A flat triangle (a, b, c) with c on its longest side a-b is removed by splitting the
    // neighbour (b, a, d) across that side at c into (b, c, d) and (c, a, d).
    void removeFlatTriangles() {
        for (int sweep = 0; sweep < 8; ++sweep) {
            const EdgeMap map = edges();
            std::vector<char> touched(m_.triangles.size(), 0);
            bool changed = false;
            for (size_t t = 0; t < touched.size(); ++t) {
                if (!isFree(t) || touched[t]) continue;
                const Triangle c = m_.triangles[t];
                double longest = -1;
                int k = 0;
                for (int e = 0; e < 3; ++e) {
                    const double l =
                        distance2(m_.xyz[size_t(c[e])], m_.xyz[size_t(c[(e + 1) % 3])]);
                    if (l > longest) longest = l, k = e;
                }
                const Point& p0 = m_.xyz[size_t(c[0])];
                const Point n =
                    cross(minus(m_.xyz[size_t(c[1])], p0), minus(m_.xyz[size_t(c[2])], p0));
                if (longest <= 0 || std::sqrt(dot(n, n)) > 1e-10 * longest) continue;
                const int a = c[k], b = c[(k + 1) % 3], apex = c[(k + 2) % 3];
                // An apex at an end of the side is a coincident vertex, not a cap.
                if (distance2(m_.xyz[size_t(apex)], m_.xyz[size_t(a)]) == 0 ||
                    distance2(m_.xyz[size_t(apex)], m_.xyz[size_t(b)]) == 0)
                    continue;
                const std::vector<int>& around = map.at(edgeKey(a, b));
                if (around.size() != 2) continue;
                const size_t u = size_t(around[0] == int(t) ? around[1] : around[0]);
                if (!isFree(u) || touched[u]) continue;
                const Triangle& w = m_.triangles[u];
                int j = 0;
                while (j < 3 && !(w[j] == b && w[(j + 1) % 3] == a)) ++j;
                if (j == 3) continue;  // the neighbour runs the side the same way
                const int d = w[(j + 2) % 3];
                if (d == apex) continue;
                touched[t] = touched[u] = 1;
                alive_[t] = 0;
                m_.triangles[u] = {b, apex, d};
                addTriangle({apex, a, d}, m_.triangleTag[u]);
                ++report_.degenerateTriangles;
                changed = true;
            }
            if (!changed) break;
        }
    }

    // Closed border loops no wider than the minimum hole size get a lid: one triangle for three
    // sides, else a fan around a new vertex at the loop's centre.
    void fillSmallHoles() {
        if (!(p_.minHoleSize > 0)) return;
        // Each open side u->v of a triangle is a side v->u of the hole beside it.
        std::unordered_map<int, std::vector<int>> from;  // vertex -> hole sides starting there
        std::vector<std::pair<int, int>> sides;
        for (const auto& [key, faces] : edges()) {
            if (faces.size() != 1) continue;
            const Triangle& c = m_.triangles[size_t(faces[0])];
            for (int k = 0; k < 3; ++k)
                if (edgeKey(c[k], c[(k + 1) % 3]) == key) {
                    sides.emplace_back(c[(k + 1) % 3], c[k]);
                    from[c[(k + 1) % 3]].push_back(int(sides.size()) - 1);
                }
        }
        std::unordered_set<uint64_t> existing;
        const int n = int(m_.xyz.size());
        for (size_t t = 0; t < m_.triangles.size(); ++t)
            if (alive_[t]) existing.insert(cornerSetKey(m_.triangles[t], n));
        std::vector<char> used(sides.size(), 0);
        for (size_t s = 0; s < sides.size(); ++s) {
            if (used[s]) continue;
            std::vector<int> loop;
            size_t at = s;
            bool closed = false;
            while (!used[at] && loop.size() < 4096) {
                used[at] = 1;
                loop.push_back(sides[at].first);
                const auto next = from.find(sides[at].second);
                if (next == from.end() || next->second.size() != 1) break;  // a pinched border
                at = size_t(next->second[0]);
                if (at == s) {
                    closed = true;
                    break;
                }
            }
            if (closed && loop.size() >= 3 && diameter(loop) <= p_.minHoleSize)
                closeLoop(loop, existing, n);
        }
    }

    double diameter(const std::vector<int>& loop) const {
        double widest = 0;
        for (size_t i = 0; i < loop.size(); ++i)
            for (size_t j = i + 1; j < loop.size(); ++j)
                widest =
                    std::max(widest, distance2(m_.xyz[size_t(loop[i])], m_.xyz[size_t(loop[j])]));
        return std::sqrt(widest);
    }

    void closeLoop(const std::vector<int>& loop, const std::unordered_set<uint64_t>& existing,
                   int vertexCount) {
        if (loop.size() == 3) {
            const Triangle lid = {loop[0], loop[1], loop[2]};
            // The border of a lone triangle is no hole.
            if (existing.count(cornerSetKey(lid, vertexCount))) return;
            addTriangle(lid, 0);
        } else {
            Point centre = {0, 0, 0};
            for (int v : loop)
                for (int k = 0; k < 3; ++k) centre[k] += m_.xyz[size_t(v)][k] / double(loop.size());
            const int c = addVertex(centre);
            for (size_t i = 0; i < loop.size(); ++i)
                addTriangle({loop[i], loop[(i + 1) % loop.size()], c}, 0);
        }
        ++report_.filledHoles;
    }

    bool coplanar(int s, int t) const {
        auto normal = [&](int f) {
            const Triangle& c = m_.triangles[size_t(f)];
            const Point& p = m_.xyz[size_t(c[0])];
            return cross(minus(m_.xyz[size_t(c[1])], p), minus(m_.xyz[size_t(c[2])], p));
        };
        const Point a = normal(s), b = normal(t);
        const double lengths = std::sqrt(dot(a, a) * dot(b, b));
        return lengths > 0 && dot(a, b) >= (1 - 1e-12) * lengths;
    }

    // Sides longer than 4/3 of the resolution are split at their middle, longest first, in
    // sweeps until none is left; sides of required triangles are never split.
    void splitLongEdges() {
        if (!(p_.resolution > 0)) return;
        const double limit = (4.0 / 3.0) * p_.resolution;
        for (int sweep = 0; sweep < 64 && m_.triangles.size() < (size_t(1) << 26); ++sweep) {
            const EdgeMap map = edges();
            std::vector<std::pair<double, uint64_t>> longSides;
            for (const auto& [key, faces] : map) {
                const double l = distance2(m_.xyz[key >> 32], m_.xyz[key & 0xffffffffu]);
                if (l <= limit * limit || faces.size() > 2) continue;
                if (!std::all_of(faces.begin(), faces.end(),
                                 [&](int f) { return isFree(size_t(f)); }))
                    continue;
                if (!p_.remeshPlanes && faces.size() == 2 && coplanar(faces[0], faces[1])) continue;
                longSides.emplace_back(l, key);
            }
            if (longSides.empty()) break;
            std::sort(longSides.begin(), longSides.end(), std::greater<>());
            std::vector<char> touched(m_.triangles.size(), 0);
            for (const auto& [length, key] : longSides) {
                const std::vector<int>& faces = map.at(key);
                if (std::any_of(faces.begin(), faces.end(),
                                [&](int f) { return touched[size_t(f)]; }))
                    continue;
                splitSide(int(key >> 32), int(key & 0xffffffffu), faces);
                for (int f : faces) touched[size_t(f)] = 1;
            }
        }
    }

    void splitSide(int a, int b, const std::vector<int>& faces) {
        Point middle;
        for (int k = 0; k < 3; ++k) middle[k] = 0.5 * (m_.xyz[size_t(a)][k] + m_.xyz[size_t(b)][k]);
        const int m = addVertex(middle);
        for (int f : faces) {
            const Triangle c = m_.triangles[size_t(f)];
            int k = 0;
            while (!((c[k] == a && c[(k + 1) % 3] == b) || (c[k] == b && c[(k + 1) % 3] == a))) ++k;
            const int x = c[k], y = c[(k + 1) % 3], z = c[(k + 2) % 3];
            m_.triangles[size_t(f)] = {x, m, z};
            addTriangle({m, y, z}, m_.triangleTag[size_t(f)]);
        }
        ++report_.splitEdges;
    }

    // Drops removed triangles and the vertices nothing uses (required ones stay).
    void compact() {
        std::vector<char> keep(m_.vertexRequired.begin(), m_.vertexRequired.end());
        for (size_t t = 0; t < m_.triangles.size(); ++t)
            if (alive_[t])
                for (int v : m_.triangles[t]) keep[size_t(v)] = 1;
        std::vector<int> number(m_.xyz.size(), -1);
        MendMesh out;
        for (size_t v = 0; v < m_.xyz.size(); ++v) {
            if (!keep[v]) continue;
            number[v] = int(out.xyz.size());
            out.xyz.push_back(m_.xyz[v]);
            out.vertexTag.push_back(m_.vertexTag[v]);
            out.vertexRequired.push_back(m_.vertexRequired[v]);
        }
        for (size_t t = 0; t < m_.triangles.size(); ++t) {
            if (!alive_[t]) continue;
            const Triangle& c = m_.triangles[t];
            out.triangles.push_back(
                {number[size_t(c[0])], number[size_t(c[1])], number[size_t(c[2])]});
            out.triangleTag.push_back(m_.triangleTag[t]);
            out.triangleRequired.push_back(m_.triangleRequired[t]);
        }
        m_ = std::move(out);
    }

    MendMesh& m_;
    const MendParameters& p_;
    std::vector<char> alive_;
    std::vector<char> fixed_;  // required, or a corner of a required triangle
    MendReport report_;
};

}  // namespace

MendReport fixMesh(MendMesh& mesh, const MendParameters& parameters) {
    return Mender(mesh, parameters).run();
}

std::string describe(const MendReport& r) {
    return "merged " + std::to_string(r.mergedVertices) + " vertices, removed " +
           std::to_string(r.degenerateTriangles) + " degenerate and " +
           std::to_string(r.duplicateTriangles) + " duplicate triangles, filled " +
           std::to_string(r.filledHoles) + " holes, split " + std::to_string(r.splitEdges) +
           " edges\n";
}

}  // namespace lattix::mend
