// Mid-vertices of the edges for 6-node triangles.
#include <cstdint>

#include "api/QuadraticTriangles.h"
#include "engine/EdgeHash.h"
#include "engine/EdgeSplit.h"
#include "engine/internal/RoutineName.h"
#include "messages/Messages.h"

namespace polish {

// Gives each edge of the live triangles one extra vertex and returns how many edges were counted,
// or -1 on failure. The edge hash is borrowed as scratch memory: its element fields are zeroed
// first, then local_edge holds the number of the vertex inserted on that edge, so the second
// triangle on an edge finds it non-zero and skips it. The edges must already be in the hash, since
// a missing one ends the run with error 502.
int tria3to6(WorkMesh* mesh) {
    const internal::RoutineName name("tria3to6");
    if (edge_hash.records != nullptr) {
        for (int k = 1; k <= edge_hash.hash_capacity; ++k) {
            edge_hash.records[k].triangle = 0;
            edge_hash.records[k].local_edge = 0;
        }
    }
    if (mesh->triangle_count < 1) return 0;
    for (int t = 1; t <= mesh->triangle_count; ++t) mesh->triangles[t].state = 0;
    // The mark is 8 bits wide and wraps: a stamp of 255 gives 0.
    const std::uint8_t mark = static_cast<std::uint8_t>(mesh->stamp + 1);
    int count = 0;
    bool failed = false;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        WorkTriangle& T = mesh->triangles[t];
        if (T.v[0] == 0) continue;
        T.mark = mark;
        for (int i = 0; i < 3; ++i) {
            const int a = T.v[i], b = T.v[(i + 1) % 3];
            EdgeHashRecord* r = edge_hash_record(a, b);
            if (r == nullptr) {
                message_args.ints[0] = a;
                message_args.ints[1] = b;
                message_args.ints[2] = t;
                message_args.ints[3] = i;
                prierr(KIND_ERROR, 502, -1);
                return -1;
            }
            if (r->local_edge != 0) continue;
            if (!failed) {
                // Side (i + 2) mod 3 of t joins a and b.
                EdgePoint point{};
                if (insert_edge_vertex(mesh, t, (i + 2) % 3, &point, 0.5)) {
                    r->local_edge = point.vertex;
                } else {
                    failed = true;
                }
            }
            ++count;
        }
    }
    return failed ? -1 : count;
}

}  // namespace polish
