// Validity checker of the working mesh's topology.
#include "lattix-polish/engine/TopologyCheck.h"

#include <map>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "engine/EdgeHash.h"

namespace polish_test {
namespace {

using Edge = std::pair<int, int>;  ///< smaller vertex first
using Side = std::pair<int, int>;  ///< triangle, local side

// Side i lies opposite local vertex i: in triangle (1, 2, 3), side 0 is (2, 3) and side 1 is (1,
// 3). Sorting the ends gives neighbours that run along the edge in opposite directions the same
// key.
Edge edge_of(const polish::WorkTriangle& t, int i) {
    const int a = t.v[(i + 1) % 3], b = t.v[(i + 2) % 3];
    return a < b ? Edge{a, b} : Edge{b, a};
}

// Index 0 stands for no neighbour, and a triangle is deleted when v[0] is not positive. The range
// is tested first, so a corrupt adj value can be passed in without reading outside the used
// triangles.
bool live(const polish::WorkMesh* mesh, int t) {
    return t >= 1 && t <= mesh->triangle_count && mesh->triangles[t].v[0] > 0;
}

std::string where(const char* what, int t, int i) {
    std::ostringstream out;
    out << what << " (triangle " << t << ", side " << i << ")";
    return out.str();
}

// Every edge recorded in the hash, read through the bucket chains.
std::string hashed_edges(std::set<Edge>& edges) {
    const polish::EdgeHash& h = polish::edge_hash;
    if (h.records == nullptr) return "no edge hash";
    for (int bucket = 0; bucket < h.bucket_count; ++bucket) {
        // Bucket 0 has its head at index 0, the same value that ends a chain, so steps == 0 lets
        // the first record of every bucket be read.
        int r = bucket, steps = 0;
        while (r != 0 || steps == 0) {
            const polish::EdgeHashRecord& rec = h.records[r];
            if (rec.key == 0) break;
            // The bucket number is the sum of the two vertex numbers, so a record stores only the
            // smaller one: key 6 in bucket 17 means edge (6, 11), and key 7 in the same bucket
            // means (7, 10).
            const int other = bucket - rec.key;
            if (other <= rec.key) {
                return "hash record with a key not below its partner in bucket " +
                       std::to_string(bucket);
            }
            if (!edges.insert({rec.key, other}).second) {
                return "edge (" + std::to_string(rec.key) + ", " + std::to_string(other) +
                       ") hashed twice";
            }
            r = rec.next;
            if (++steps > h.hash_capacity)
                return "hash chain loops at bucket " + std::to_string(bucket);
            // A link must be 0 or point between bucket_count and hash_capacity, since lower
            // indices are the heads of other buckets. Testing it here comes before the next round
            // uses r as an index.
            if (r != 0 && (r < h.bucket_count || r >= h.hash_capacity)) {
                return "hash chain leaves the overflow area at bucket " + std::to_string(bucket);
            }
        }
    }
    return "";
}

// The non-manifold cycle from side s must visit exactly the sides of its edge.
std::string check_cycle(const polish::WorkMesh* mesh, Side s, const std::vector<Side>& sides) {
    std::set<Side> seen;
    Side cur = s;
    const Edge e = edge_of(mesh->triangles[s.first], s.second);
    do {
        // This catches a walk that falls into a loop without its starting side, such as s, a, b,
        // a, which would never come back to s.
        if (!seen.insert(cur).second)
            return where("non-manifold cycle repeats a side", cur.first, cur.second);
        const polish::WorkTriangle& t = mesh->triangles[cur.first];
        if (!(t.edge_flags[cur.second] & polish::FLAG_NON_MANIFOLD)) {
            return where("side of a non-manifold edge without bit 0x40", cur.first, cur.second);
        }
        const Side next{t.adj[cur.second], t.adj_edge[cur.second]};
        // The order matters: the triangle and side numbers must be in range before edge_of indexes
        // with them. A side with adj 0 fails here as well, so a flagged edge cannot be a boundary.
        if (!live(mesh, next.first) || next.second > 2 ||
            edge_of(mesh->triangles[next.first], next.second) != e) {
            return where("non-manifold cycle leaves its edge", cur.first, cur.second);
        }
        cur = next;
    } while (cur != s && seen.size() <= sides.size());
    // Each side seen was live and on edge e, so it belongs to sides. Equal counts then prove that
    // the cycle holds exactly those sides; a cycle closing after 2 of 3 fails.
    if (cur != s || seen.size() != sides.size()) {
        return where("non-manifold cycle does not hold every side of its edge once", s.first,
                     s.second);
    }
    return "";
}

}  // namespace

// The steps build on each other: the first proves vertex numbers usable and collects the sides of
// each edge, the second compares those edges with the hash, and the third follows the adjacency.
// Only the first breakage is returned, so damage visible to several steps is named by the earliest
// one.
std::string topology_check(const polish::WorkMesh* mesh) {
    // 1. Live triangles and their vertices; the sides on each edge.
    std::map<Edge, std::vector<Side>> sides;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        const polish::WorkTriangle& tri = mesh->triangles[t];
        if (tri.v[0] <= 0) continue;
        for (int k = 0; k < 3; ++k) {
            const int v = tri.v[k];
            // The range test must come before the flags are read, as v is the index into vertices.
            if (v < 1 || v > mesh->vertex_count) return where("vertex out of range", t, k);
            if (mesh->vertices[v].flags & polish::VERTEX_DELETED)
                return where("deleted vertex used", t, k);
            // Comparing each corner with the next one covers all three pairs, and so rules out an
            // edge from a vertex to itself.
            if (v == tri.v[(k + 1) % 3]) return where("repeated vertex", t, k);
        }
        for (int i = 0; i < 3; ++i) sides[edge_of(tri, i)].push_back({t, i});
    }
    // 2. The hash holds exactly the live edges.
    std::set<Edge> hashed;
    const std::string bad_hash = hashed_edges(hashed);
    if (!bad_hash.empty()) return bad_hash;
    for (const auto& [e, on_edge] : sides) {
        if (!hashed.count(e)) {
            return where("live edge missing from the hash", on_edge[0].first, on_edge[0].second);
        }
    }
    // The loop above finds live edges the hash lacks; this one finds leftovers, such as edges of a
    // deleted triangle that were not removed.
    for (const Edge& e : hashed) {
        if (!sides.count(e)) {
            return "hash holds edge (" + std::to_string(e.first) + ", " + std::to_string(e.second) +
                   ") of no live triangle";
        }
    }
    // 3. Adjacency: symmetric pairs, lone boundary sides, intact non-manifold cycles.
    for (const auto& [e, on_edge] : sides) {
        for (const Side& s : on_edge) {
            const polish::WorkTriangle& t = mesh->triangles[s.first];
            const int n = t.adj[s.second], j = t.adj_edge[s.second];
            const bool nm = t.edge_flags[s.second] & polish::FLAG_NON_MANIFOLD;
            if (nm) {
                const std::string bad = check_cycle(mesh, s, on_edge);
                if (!bad.empty()) return bad;
                continue;
            }
            if (n == 0) {
                if (on_edge.size() != 1)
                    return where("boundary side on a shared edge", s.first, s.second);
                continue;
            }
            // A single side that still names a neighbour is also stopped here, since its edge has
            // one entry and not two.
            if (on_edge.size() != 2)
                return where("manifold side on an edge of more than two", s.first, s.second);
            if (!live(mesh, n) || j > 2)
                return where("neighbour deleted or out of range", s.first, s.second);
            const polish::WorkTriangle& u = mesh->triangles[n];
            if (edge_of(u, j) != e)
                return where("neighbour's side is another edge", s.first, s.second);
            if (u.adj[j] != s.first || u.adj_edge[j] != s.second) {
                return where("neighbour does not name the side back", s.first, s.second);
            }
            // This is reached when the unflagged side is visited first. If the flagged side comes
            // first, check_cycle reports the missing bit on its partner.
            if (u.edge_flags[j] & polish::FLAG_NON_MANIFOLD) {
                return where("non-manifold bit on one side of a pair only", s.first, s.second);
            }
        }
    }
    return "";
}

}  // namespace polish_test
