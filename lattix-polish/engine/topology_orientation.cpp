// Orientation, connected components and edge classes of the working mesh.
#include <algorithm>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "engine/EngineOptions.h"
#include "engine/Topology.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {
namespace {

using internal::next3;
using internal::prev3;

// Vertex bit of the walk: reached from two components (cleared when the walk ends).
constexpr std::uint8_t MET_TWICE = 0x40;

struct Walk {
    WorkMesh* mesh;
    WorkTriangle* tri;
    WorkVertex* vx;
    std::uint8_t stamp;   // low byte of the pass stamp: the triangle's orientation is settled
    std::uint8_t border;  // bit that marks tag borders
    std::int16_t component;
    std::vector<int> stack;
    std::vector<std::pair<int, int>> one_sided;  // edges already reported with 1011
};

// Sets bits on side i of t, side j of nb, and on the edge's two end vertices.
void mark_edge(Walk& w, int t, int i, int nb, int j, std::uint8_t bits) {
    WorkTriangle& T = w.tri[t];
    T.edge_flags[i] |= bits;
    w.tri[nb].edge_flags[j] |= bits;
    w.vx[T.v[next3(i)]].flags |= bits;
    w.vx[T.v[prev3(i)]].flags |= bits;
}

// The slot (triangle, side) whose adjacency points at side k of triangle t, found by
// following the ring of the edge (two entries on a manifold edge, more on a non-manifold
// one); {0, 0} on a boundary.
std::pair<int, int> back_reference(const Walk& w, int t, int k) {
    int u = w.tri[t].adj[k], e = w.tri[t].adj_edge[k];
    for (int steps = 0; u != 0 && steps <= w.mesh->triangle_count; ++steps) {
        const WorkTriangle& U = w.tri[u];
        if (U.adj[e] == t && U.adj_edge[e] == k) return {u, e};
        const int next = U.adj[e];
        e = U.adj_edge[e];
        u = next;
    }
    return {0, 0};
}

// Turns triangle nb over by exchanging its corners j+1 and j+2, so that its side j runs the
// other way. Everything that belongs to a corner or a side moves with it, and the neighbours
// across the two exchanged sides learn their new side numbers.
void turn_over(Walk& w, int nb, int j) {
    const int a = next3(j), b = prev3(j);
    const std::pair<int, int> ra = back_reference(w, nb, a), rb = back_reference(w, nb, b);
    WorkTriangle& N = w.tri[nb];
    std::swap(N.v[a], N.v[b]);
    std::swap(N.corner_normal[a], N.corner_normal[b]);
    std::swap(N.adj[a], N.adj[b]);
    std::swap(N.adj_edge[a], N.adj_edge[b]);
    std::swap(N.edge_flags[a], N.edge_flags[b]);
    std::swap(N.edge_tag[a], N.edge_tag[b]);
    for (double& c : N.normal) c = -c;
    if (w.mesh->subdivision_vertices != nullptr) {
        // Extra vertex e lies on the side from corner e to corner e+1.
        std::int32_t* extra = w.mesh->subdivision_vertices + 3 * nb;
        std::swap(extra[j], extra[b]);
    }
    if (ra.first != 0) w.tri[ra.first].adj_edge[ra.second] = static_cast<std::uint8_t>(b);
    if (rb.first != 0) w.tri[rb.first].adj_edge[rb.second] = static_cast<std::uint8_t>(a);
}

void report_edge(int number, int a, int b) {
    message_args.ints[0] = std::min(a, b);
    message_args.ints[1] = std::max(a, b);
    prierr(number == 1010 ? KIND_ERROR : KIND_WARNING, number, -1);
}

// Tag borders and flags that the two sides of an interior edge must agree on.
void reconcile_tags(Walk& w, int t, int i, int nb, int j) {
    WorkTriangle& T = w.tri[t];
    WorkTriangle& N = w.tri[nb];
    bool border = (T.edge_tag[i] != 0 && T.edge_tag[i] != T.tag) ||
                  (N.edge_tag[j] != 0 && N.edge_tag[j] != N.tag);
    if (T.edge_tag[i] != N.edge_tag[j]) {
        border = true;
        if (T.edge_tag[i] == 0) {
            T.edge_tag[i] = N.edge_tag[j];
        } else {
            N.edge_tag[j] = T.edge_tag[i];
        }
    }
    if (border) mark_edge(w, t, i, nb, j, w.border);
    if (T.tag == N.tag && T.edge_flags[i] != N.edge_flags[j]) {
        report_edge(1002, T.v[next3(i)], T.v[prev3(i)]);
        if (T.edge_flags[i] == 0 || N.edge_flags[j] == 0) {
            T.edge_flags[i] = N.edge_flags[j] = T.edge_flags[i] | N.edge_flags[j];
        } else {
            // Both sides insist on their own class: keep both and freeze the edge, on both
            // sides so that they agree from now on and the warning is given once.
            T.edge_flags[i] = N.edge_flags[j] = T.edge_flags[i] | N.edge_flags[j];
            mark_edge(w, t, i, nb, j, FLAG_REQUIRED);
        }
    }
    if (T.tag != N.tag) mark_edge(w, t, i, nb, j, w.border);
}

// Side i of the popped triangle t. False after error 1010.
bool visit_side(Walk& w, int t, int i) {
    WorkTriangle& T = w.tri[t];
    WorkVertex& p = w.vx[T.v[next3(i)]];
    ++p.ball_triangle;
    if (p.mark != 0 && p.mark != w.component && !(p.flags & (VERTEX_CORNER | MET_TWICE))) {
        p.flags |= MET_TWICE;
    }
    p.mark = w.component;

    const int a = T.v[next3(i)], b = T.v[prev3(i)];
    const int nb = T.adj[i], j = T.adj_edge[i];
    if (nb == 0) {
        T.edge_flags[i] |= FLAG_RIDGE;
        w.vx[a].flags |= FLAG_RIDGE;
        w.vx[b].flags |= FLAG_RIDGE;
        return true;
    }
    WorkTriangle& N = w.tri[nb];
    if (T.edge_flags[i] & FLAG_NON_MANIFOLD) {
        // The walk never crosses a non-manifold edge: each sheet is its own component.
        T.edge_flags[i] |= FLAG_RIDGE;
        N.edge_flags[j] |= FLAG_RIDGE | FLAG_NON_MANIFOLD;
        w.vx[a].flags |= FLAG_RIDGE;
        w.vx[b].flags |= FLAG_RIDGE;
        mesh_stats.manifold_flag = 0;
        return true;
    }
    if (N.component == 0) {
        N.component = w.component;
        w.stack.push_back(nb);
    }
    if (N.adj[j] != t) {
        report_edge(1010, a, b);
        return false;
    }
    if (N.v[prev3(j)] != a) {
        if (N.mark == w.stamp) {
            // nb was settled from elsewhere: the surface is one-sided here.
            const std::pair<int, int> edge{std::min(a, b), std::max(a, b)};
            if (std::find(w.one_sided.begin(), w.one_sided.end(), edge) == w.one_sided.end()) {
                w.one_sided.push_back(edge);
                message_args.ints[0] = t;
                prierr(KIND_WARNING, 1011, -1);
            }
            T.edge_flags[i] |= FLAG_REFERENCE;
            N.edge_flags[j] |= FLAG_REFERENCE;
        } else {
            turn_over(w, nb, j);
            ++mesh_stats.flipped_count;
        }
    }
    reconcile_tags(w, t, i, nb, j);
    N.mark = w.stamp;
    return true;
}

// Walks the component that starts at triangle `seed`. False after error 1010.
bool walk_component(Walk& w, int seed) {
    w.tri[seed].component = w.component;
    w.stack.assign(1, seed);
    while (!w.stack.empty()) {
        const int t = w.stack.back();
        w.stack.pop_back();
        w.tri[t].mark = w.stamp;
        for (int i = 0; i < 3; ++i) {
            if (!visit_side(w, t, i)) return false;
        }
    }
    return true;
}

}  // namespace

int setvoi(WorkMesh* mesh, int /*isotropic*/) {
    routine_stack_push("setvoi");
    if (engine_options.verbosity < -4) primsg(1010, 0);
    // 1. A fresh stamp that no triangle carries yet.
    if ((++mesh->stamp & 0xFF) == 0) ++mesh->stamp;
    Walk w{mesh,
           mesh->triangles,
           mesh->vertices,
           static_cast<std::uint8_t>(mesh->stamp & 0xFF),
           (engine_options.mode_bits & MODE_REFERENCE_LINES) ? FLAG_RIDGE : FLAG_REFERENCE,
           0,
           {},
           {}};
    for (int v = 1; v <= mesh->vertex_count; ++v) w.vx[v].ball_triangle = 0;
    for (int t = 1; t <= mesh->triangle_count; ++t) w.tri[t].mark = 0;

    // 2. One depth-first walk per component, seeded in slot order. The stack grows as needed.
    int ok = 1;
    try {
        for (int t = 1; ok && t <= mesh->triangle_count; ++t) {
            if (w.tri[t].v[0] <= 0 || w.tri[t].component != 0) continue;
            ++mesh_stats.component_count;
            // Numbers past the 16-bit field share its largest value.
            w.component = static_cast<std::int16_t>(
                std::min(mesh_stats.component_count,
                         static_cast<int>(std::numeric_limits<std::int16_t>::max())));
            ok = walk_component(w, t) ? 1 : 0;
        }
    } catch (const std::bad_alloc&) {
        message_args.text1 = "setvoi stack";
        prierr(KIND_ERROR, 2, -1);
        ok = 0;
    }

    // 3. The walk's vertex scratch is released.
    for (int v = 1; v <= mesh->vertex_count; ++v) {
        w.vx[v].flags &= static_cast<std::uint8_t>(~MET_TWICE);
        w.vx[v].ball_triangle = 0;
    }
    routine_stack_pop();
    return ok;
}

}  // namespace polish
