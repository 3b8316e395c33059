// Adjacency helpers shared by the swap, collapse and split kernels.
#pragma once

#include "engine/WorkMesh.h"

namespace polish {
namespace internal {

/// Finds the side that names side `side` of triangle t as its neighbour, starting from the
/// outer side (outer, outer_side) that t's side names: that side itself, or, round a
/// non-manifold edge, the member of the cycle just before t. False when there is none (the
/// adjacency is inconsistent).
inline bool back_reference(const WorkMesh* mesh, int outer, int outer_side, int t, int side,
                           int* found, int* found_side) {
    int u = outer, e = outer_side;
    for (int steps = 0; steps <= mesh->triangle_count; ++steps) {
        if (u < 1 || u > mesh->triangle_count || e < 0 || e > 2 || u == t) return false;
        const WorkTriangle& T = mesh->triangles[u];
        if (T.adj[e] == t && T.adj_edge[e] == side) {
            *found = u;
            *found_side = e;
            return true;
        }
        if ((T.edge_flags[e] & FLAG_NON_MANIFOLD) == 0) return false;
        const int next = T.adj[e];
        e = T.adj_edge[e];
        u = next;
        if (u == outer && e == outer_side) return false;
    }
    return false;
}

/// Local index of vertex v in triangle t, or -1.
inline int corner_of(const WorkTriangle& t, int v) {
    for (int k = 0; k < 3; ++k) {
        if (t.v[k] == v) return k;
    }
    return -1;
}

/// Makes side s of t name (n, ns) as its neighbour.
inline void link(WorkMesh* mesh, int t, int s, int n, int ns) {
    mesh->triangles[t].adj[s] = n;
    mesh->triangles[t].adj_edge[s] = static_cast<std::uint8_t>(ns);
}

}  // namespace internal
}  // namespace polish
