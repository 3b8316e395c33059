// Pinched vertices: the fan round a vertex against the number of triangles that use it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/EngineOptions.h"
#include "engine/SingularPoints.h"
#include "engine/internal/RoutineName.h"
#include "engine/internal/Topology.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {
namespace {

using internal::next3;
using internal::prev3;

// Source name the fan walk prints, as the engine's other debug traces name their file.
constexpr const char* FAN_TRACE_SOURCE = "src/operators/ptmult";

// Walks round P = T.v[k] from t across side `side`, adding each triangle met to *count.
// True when the walk came back to t (the fan is closed).
bool walk_fan(const WorkMesh* mesh, int t, int k, int side, int print, int* count) {
    const WorkTriangle* tri = mesh->triangles;
    const int P = tri[t].v[k];
    int u = t, e = side;
    // A fan never holds more triangles than the mesh: the bound only guards against a
    // corrupt adjacency.
    for (int steps = 0; steps < mesh->triangle_count; ++steps) {
        if (tri[u].edge_flags[e] & FLAG_NON_MANIFOLD) return false;
        const int n = tri[u].adj[e];
        if (print) {
            const WorkTriangle& N = tri[n];
            std::fprintf(stderr, "%s:%d: xxx depart=%d i=%d | ilist=%d adj=%d [%d %d %d]\n",
                         FAN_TRACE_SOURCE, __LINE__, t, k, *count, n, n ? N.v[0] : 0,
                         n ? N.v[1] : 0, n ? N.v[2] : 0);
        }
        if (n <= 0 || tri[n].v[0] <= 0) return false;
        if (n == t) return true;
        ++*count;
        // Leave n across its other side through P.
        const int c = internal::corner_of(tri[n], P);
        if (c < 0) return false;
        const int ne = tri[u].adj_edge[e];
        e = next3(c) == ne ? prev3(c) : next3(c);
        u = n;
    }
    return false;
}

}  // namespace

int fan_count(const WorkMesh* mesh, int t, int k, int print) {
    int count = 1;
    if (walk_fan(mesh, t, k, next3(k), print, &count)) return count;
    walk_fan(mesh, t, k, prev3(k), print, &count);
    return count;
}

int ptmult(WorkMesh* mesh, int /*isotropic*/) {
    const internal::RoutineName routine("ptmult");
    WorkVertex* v = mesh->vertices;
    const WorkTriangle* tri = mesh->triangles;
    const int given = std::min(mesh->input_triangle_count, mesh->triangle_count);
    // 1. Incidence counts; the stamp of this call marks a vertex once examined.
    for (int p = 1; p <= mesh->vertex_count; ++p) v[p].ball_triangle = 0;
    const auto before = static_cast<std::int16_t>(mesh->stamp);
    for (int t = 1; t <= given; ++t) {
        if (tri[t].v[0] <= 0) continue;
        for (int P : tri[t].v) {
            ++v[P].ball_triangle;
            v[P].mark = before;
        }
    }
    const auto seen = static_cast<std::int16_t>(++mesh->stamp);
    // 2, 3. One fan per vertex, from the first triangle that names it.
    int found = 0;
    for (int t = 1; t <= given; ++t) {
        if (tri[t].v[0] <= 0) continue;
        for (int k = 0; k < 3; ++k) {
            WorkVertex& P = v[tri[t].v[k]];
            if (P.flags != 0 || P.mark == seen) continue;
            P.mark = seen;
            const int fan = fan_count(mesh, t, k, 0);
            if (fan == P.ball_triangle) continue;
            P.flags = PINCHED_VERTEX_FLAGS;
            ++found;
            if (engine_options.verbosity < -4) {
                message_args.ints[0] = tri[t].v[k];
                message_args.ints[1] = fan;
                message_args.ints[2] = P.ball_triangle;
                primsg(1098, 0);
                if (engine_options.verbosity < -100) fan_count(mesh, t, k, 1);
            }
        }
    }
    // 4.
    if (found > 0 && std::abs(static_cast<int>(engine_options.verbosity)) > 4) {
        message_args.ints[0] = found;
        primsg(1099, 0);
    }
    return 1;
}

}  // namespace polish
