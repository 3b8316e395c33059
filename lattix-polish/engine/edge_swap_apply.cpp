// The edge swap: the shared edge of two triangles becomes the other diagonal of their
// quadrilateral. Every refusal comes before the first change, so a failed swap leaves the
// mesh, its adjacency and its edge hash exactly as they were.
#include "engine/EdgeHash.h"
#include "engine/EdgeSwap.h"
#include "engine/TriangleHeap.h"
#include "engine/internal/RoutineName.h"
#include "engine/internal/Topology.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {
namespace {

using internal::next3;
using internal::prev3;

int fail(int number, int first, int second) {
    message_args.ints[0] = first;
    message_args.ints[1] = second;
    prierr(KIND_ERROR, number, -1);
    return 0;
}

// An outer side that takes over a side of the quadrilateral: where it is (0 when the side
// is a boundary) and the side that names it back.
struct Outer {
    int tri = 0, side = 0;
    int back = 0, back_side = 0;
    std::uint8_t flags = 0;
    std::int32_t tag = 0;
};

// Reads side s of t and finds its back reference; false when the adjacency is inconsistent.
bool read_outer(const WorkMesh* mesh, int t, int s, Outer* o) {
    const WorkTriangle& T = mesh->triangles[t];
    o->tri = T.adj[s];
    o->side = T.adj_edge[s];
    o->flags = T.edge_flags[s];
    o->tag = T.edge_tag[s];
    if (o->tri == 0) return true;
    return internal::back_reference(mesh, o->tri, o->side, t, s, &o->back, &o->back_side);
}

// Side s of t takes over the outer side o, whose back reference now names (t, s).
void take_over(WorkMesh* mesh, int t, int s, const Outer& o) {
    WorkTriangle& T = mesh->triangles[t];
    internal::link(mesh, t, s, o.tri, o.side);
    T.edge_flags[s] = o.flags;
    T.edge_tag[s] = o.tag;
    if (o.tri != 0) internal::link(mesh, o.back, o.back_side, t, s);
}

}  // namespace

int edge_swap(WorkMesh* mesh, int t, int i, const double m1[3], const double m2[3], double q1,
              double q2, double hd1, double hd2) {
    const internal::RoutineName routine("edge_swap");
    WorkTriangle* tri = mesh->triangles;
    const int t2 = tri[t].adj[i];
    const int j = tri[t].adj_edge[i];
    const int i1 = next3(i), i2 = prev3(i), j1 = next3(j), j2 = prev3(j);
    const int a = tri[t].v[i], b = tri[t].v[i1], c = tri[t].v[i2];
    // 1. Checks: a consistent pair, its four outer sides, and a hash that can take the swap.
    if (t2 <= 0 || j > 2 || tri[t2].adj[j] != t || tri[t2].adj_edge[j] != i || tri[t2].v[j1] != c ||
        tri[t2].v[j2] != b) {
        return fail(1014, t, t2);
    }
    const int d = tri[t2].v[j];
    Outer across_t, across_t2;  // outer sides on (c, a) and on (b, d)
    if (!read_outer(mesh, t, i1, &across_t)) return fail(1014, t, across_t.tri);
    if (!read_outer(mesh, t2, j1, &across_t2)) return fail(1014, t2, across_t2.tri);
    if (a == d || !edge_hash_find(b, c) || edge_hash_find(a, d)) return fail(1013, t, t2);
    edge_hash_remove(b, c);
    if (!edge_hash_insert(a, d)) {
        // A growth that failed after storing the key leaves it present: take it back out.
        edge_hash_remove(a, d);
        edge_hash_insert(b, c);
        return fail(1013, t, t2);
    }
    // 2. The outer sides change hands: t2's side j takes t's (c, a), t's side i takes t2's
    // (b, d).
    const std::int32_t shared_tag = tri[t].edge_tag[i];
    take_over(mesh, t2, j, across_t);
    take_over(mesh, t, i, across_t2);
    // 3. The new shared edge (a, d): unflagged, with the old edge's tag.
    internal::link(mesh, t, i1, t2, j1);
    internal::link(mesh, t2, j1, t, i1);
    tri[t].edge_flags[i1] = tri[t2].edge_flags[j1] = 0;
    tri[t].edge_tag[i1] = tri[t2].edge_tag[j1] = shared_tag;
    // 4, 5. Marks, normals, qualities, deviations.
    tri[t].mark = tri[t2].mark = static_cast<std::uint8_t>(mesh->stamp);
    for (int k = 0; k < 3; ++k) {
        tri[t].normal[k] = m1[k];
        tri[t2].normal[k] = m2[k];
    }
    tri[t].quality = q1;
    tri[t2].quality = q2;
    tri[t].deviation += hd1;
    tri[t2].deviation += hd2;
    // 6. The heap follows the new deviations.
    if (triangle_heap.entries != nullptr && triangle_heap.size > 0) {
        heap_replace(tri, t);
        heap_replace(tri, t2);
    }
    // 7. Corners: t reads (a, b, d), t2 reads (d, c, a).
    const std::int32_t normal_a = tri[t].corner_normal[i], normal_d = tri[t2].corner_normal[j];
    tri[t].v[i2] = d;
    tri[t].corner_normal[i2] = normal_d;
    tri[t2].v[j2] = a;
    tri[t2].corner_normal[j2] = normal_a;
    return 1;
}

}  // namespace polish
