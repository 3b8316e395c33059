// Adjacency through the edge hash, cleaning of repeated triangles, the input edges, the mesh
// measures and the default sizes.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/EdgeHash.h"
#include "engine/EngineOptions.h"
#include "engine/PointerTable.h"
#include "engine/Topology.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {
namespace {

using internal::next3;
using internal::prev3;

// An empty edge hash for vertex capacity n, made or grown as needed. 1, or 0 after the
// allocation's own error.
int empty_edge_hash(int n) {
    if (edge_hash.records == nullptr && zaldy2(n) == 0) return 0;
    while (edge_hash_reset(n) == 0) {
        if (zaldy2(0) == 0) return 0;
    }
    return 1;
}

// Clears the adjacency of triangle slots 1..triangle_count.
void clear_adjacency(WorkMesh* mesh) {
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        WorkTriangle& T = mesh->triangles[t];
        std::fill(T.adj, T.adj + 3, 0);
        std::fill(T.adj_edge, T.adj_edge + 3, std::uint8_t{0});
    }
}

void warn_face(int a, int b, int t) {
    message_args.ints[0] = a;
    message_args.ints[1] = b;
    message_args.ints[2] = t;
    prierr(KIND_WARNING, 1001, -1);
}

// Whether a triangle already entered has the same three vertices as t: it holds side 0 of t
// with the same opposite vertex. Looked up before t touches the hash, so that a refused
// triangle leaves nothing behind.
bool repeats_entered_triangle(const WorkMesh* mesh, int t) {
    const WorkTriangle* tri = mesh->triangles;
    const WorkTriangle& T = tri[t];
    const EdgeHashRecord* r = edge_hash_record(T.v[1], T.v[2]);
    if (r == nullptr) return false;
    int u = r->triangle, e = r->local_edge;
    for (int steps = 0; u != 0 && steps <= mesh->triangle_count; ++steps) {
        if (tri[u].v[e] == T.v[0]) return true;
        const int next = tri[u].adj[e];
        e = tri[u].adj_edge[e];
        u = next;
        if (u == r->triangle) break;
    }
    return false;
}

struct Measures {
    double shortest2 = std::numeric_limits<double>::max();
    double longest2 = 0.0;
    int deleted = 0;
};

// Normal, quality and the statistics of the surviving triangle t.
void measure_triangle(WorkMesh* mesh, int t, double threshold, Measures& m) {
    WorkTriangle& T = mesh->triangles[t];
    const WorkVertex* vx = mesh->vertices;
    double p[3][3];
    for (int k = 0; k < 3; ++k) internal::point_of(vx[T.v[k]], p[k]);
    double e[3][3];
    double sides = 0.0;
    for (int i = 0; i < 3; ++i) {
        internal::sub(p[prev3(i)], p[next3(i)], e[i]);
        const double l2 = internal::dot(e[i], e[i]);
        sides += l2;
        m.shortest2 = std::min(m.shortest2, l2);
        m.longest2 = std::max(m.longest2, l2);
    }
    double n[3], ab[3], ac[3];
    internal::sub(p[1], p[0], ab);
    internal::sub(p[2], p[0], ac);
    internal::cross(ab, ac, n);
    const double length = internal::normalise(n);
    if (length == 0.0) {
        std::fill(T.normal, T.normal + 3, 0.0);
        T.quality = 0.0;
        ++mesh_stats.flat_count;
        ++mesh_stats.bad_count;
    } else {
        std::copy(n, n + 3, T.normal);
        T.quality = length / (1.34 * sides);
        if (T.quality < threshold) ++mesh_stats.bad_count;
    }
    mesh_stats.min_shape_quality = std::min(mesh_stats.min_shape_quality, T.quality);
}

// 3. Every live triangle into the hash, with its normal and quality; repeated ones deleted.
// 0 when the hash fails.
int enter_triangles(WorkMesh* mesh, double threshold, Measures& m) {
    WorkTriangle* tri = mesh->triangles;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        WorkTriangle& T = tri[t];
        if (T.v[0] <= 0) continue;
        bool refused = false;
        for (int i = 0; i < 3 && !refused; ++i) {
            if (T.v[next3(i)] == T.v[prev3(i)]) {
                warn_face(T.v[next3(i)], T.v[prev3(i)], t);
                refused = true;
            }
        }
        if (!refused && repeats_entered_triangle(mesh, t)) {
            warn_face(T.v[1], T.v[2], t);
            refused = true;
        }
        if (refused) {
            T.v[0] = 0;
            ++m.deleted;
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            WorkVertex& corner = mesh->vertices[T.v[i]];
            if (T.corner_normal[i] == 0 && corner.ball_triangle > 0) {
                T.corner_normal[i] = corner.ball_triangle;
            }
            if (edge_hash_insert_adjacent(mesh, T.v[next3(i)], T.v[prev3(i)], t, i) == 0) {
                return 0;
            }
        }
        for (int k = 0; k < 3; ++k) {
            mesh->vertices[T.v[k]].flags &= static_cast<std::uint8_t>(~VERTEX_DELETED);
        }
        measure_triangle(mesh, t, threshold, m);
    }
    return 1;
}

// 5. The input edges: tag and flags onto every side on the edge; found records are cleared,
// the others stay as dangling edges.
void attach_input_edges(WorkMesh* mesh) {
    mesh_stats.dangling_edge_count = 0;
    if (mesh->edges != nullptr && mesh->edge_count > 0) {
        WorkTriangle* tri = mesh->triangles;
        for (int k = 1; k <= mesh->edge_count; ++k) {
            WorkEdge& edge = mesh->edges[k];
            if (edge.v[0] <= 0 || edge.v[1] <= 0) continue;
            const EdgeHashRecord* r = edge_hash_record(edge.v[0], edge.v[1]);
            if (r == nullptr || r->triangle == 0) {
                message_args.text1 = "DANGLING";
                message_args.ints[0] = edge.v[0];
                message_args.ints[1] = edge.v[1];
                prierr(KIND_WARNING, 22, -1);
                ++mesh_stats.dangling_edge_count;
                continue;
            }
            const int first = r->triangle;
            int u = first, e = r->local_edge;
            for (int steps = 0; u != 0 && steps <= mesh->triangle_count; ++steps) {
                tri[u].edge_tag[e] = edge.tag;
                tri[u].edge_flags[e] |= static_cast<std::uint8_t>(edge.flags);
                const int next = tri[u].adj[e];
                e = tri[u].adj_edge[e];
                u = next;
                if (u == first) break;
            }
            edge.v[0] = edge.v[1] = 0;
        }
        if (mesh_stats.dangling_edge_count > 0) {
            message_args.ints[0] = mesh_stats.dangling_edge_count;
            message_args.text1 = "DANGLING";
            prierr(KIND_WARNING, 23, -1);
            return;
        }
    }
    M_free(mesh->edges);
    mesh->edges = nullptr;
    mesh->edge_count = 0;
}

// 6. The box of the live vertices and its diagonal; the vertices' scratch is cleared.
void measure_box(WorkMesh* mesh) {
    double lo[3], hi[3];
    std::fill(lo, lo + 3, EMPTY_BOX_MIN);
    std::fill(hi, hi + 3, EMPTY_BOX_MAX);
    bool any = false;
    for (int v = 1; v <= mesh->vertex_count; ++v) {
        WorkVertex& P = mesh->vertices[v];
        if (P.flags & VERTEX_DELETED) continue;
        const double p[3] = {P.x, P.y, P.z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
        P.mark = 0;
        P.ball_triangle = 0;
        any = true;
    }
    if (any) {
        std::copy(lo, lo + 3, mesh_stats.bbox_min);
        std::copy(hi, hi + 3, mesh_stats.bbox_max);
    }
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double d = mesh_stats.bbox_max[k] - mesh_stats.bbox_min[k];
        if (d > 0.0) d2 += d * d;
    }
    mesh_stats.bbox_diagonal = std::sqrt(d2);
}

// 7. Sizes and tolerance left unset take their defaults from the diagonal.
void default_sizes() {
    EngineOptions& o = engine_options;
    const double d = mesh_stats.bbox_diagonal;
    if (o.mode_bits & MODE_RELATIVE) {
        for (double* x : {&o.tolerance, &o.min_size, &o.max_size}) {
            if (*x > 0.0) *x *= d * 0.001;
        }
        // From here on the sizes are lengths; a second preparation must not scale them again.
        o.mode_bits &= ~MODE_RELATIVE;
    }
    if (o.tolerance <= 0.0) o.tolerance = 0.001 * d;
    if (o.min_size < 0.0) {
        o.min_size = 5.0 * 0.001 * d;
        if (o.max_size > 0.0) o.min_size = std::min(o.min_size, 0.5 * o.max_size);
    }
    if (o.max_size <= 0.0) o.max_size = d;
    if (!(o.mode_bits & MODE_TOLERANCE)) o.tolerance = d;
    // A maximum below twice the minimum is raised to leave the size map room to adapt; equal
    // sizes ask for one size everywhere and are kept as they are.
    if (2.0 * o.min_size > o.max_size && o.max_size != o.min_size) {
        message_args.text1 = "maxsize";
        message_args.reals[0] = o.max_size;
        message_args.reals[1] = 2.0 * o.min_size;
        prierr(KIND_WARNING, 418, -1);
        o.max_size = 2.0 * o.min_size;
    }
}

}  // namespace

int tabvo2(WorkMesh* mesh, double* bad_quality_threshold) {
    routine_stack_push("tabvo2");
    // 1. The hash, empty, and no adjacency yet.
    if (empty_edge_hash(mesh->vertex_capacity) == 0) {
        routine_stack_pop();
        return 0;
    }
    clear_adjacency(mesh);

    // 2. Without a metric the anisotropic threshold is measured against gradated sizes.
    double threshold = *bad_quality_threshold;
    if (!(engine_options.mode_bits & MODE_ISOTROPIC) && mesh->metrics == nullptr &&
        threshold > 0.0) {
        threshold *= 0.5;
        const double g = engine_options.gradation;
        threshold = g < 1.0 ? threshold * g : threshold / g;
    }
    if (threshold > 0.0 && std::abs(engine_options.verbosity) > 4) {
        message_args.reals[0] = std::sqrt(3.0) / 6.0 / threshold;
        primsg(3, 0);
    }
    *bad_quality_threshold = threshold;

    // 3. and 4. Triangles and their measures.
    mesh_stats.min_shape_quality = 2.0;
    mesh_stats.flat_count = 0;
    mesh_stats.bad_count = 0;
    Measures m;
    if (enter_triangles(mesh, threshold, m) == 0) {
        routine_stack_pop();
        return 0;
    }
    if (m.longest2 > 0.0 || m.shortest2 < std::numeric_limits<double>::max()) {
        mesh_stats.edge_length_min = std::sqrt(m.shortest2);
        mesh_stats.edge_length_max = std::sqrt(m.longest2);
    }
    if (m.deleted > 0) {
        message_args.ints[0] = m.deleted;
        prierr(KIND_WARNING, 18, -1);
    }

    attach_input_edges(mesh);
    measure_box(mesh);
    default_sizes();
    routine_stack_pop();
    return 1;
}

int updtop(WorkMesh* mesh) {
    routine_stack_push("updtop");
    if (empty_edge_hash(mesh->vertex_capacity) == 0) {
        routine_stack_pop();
        return 0;
    }
    clear_adjacency(mesh);
    WorkTriangle* tri = mesh->triangles;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        WorkTriangle& T = tri[t];
        if (T.v[0] <= 0) continue;
        for (int i = 0; i < 3; ++i) {
            const int a = T.v[next3(i)], b = T.v[prev3(i)];
            if (edge_hash_insert_adjacent(mesh, a, b, t, i) == 0) {
                warn_face(a, b, t);
                routine_stack_pop();
                return 0;
            }
        }
    }
    routine_stack_pop();
    return 1;
}

}  // namespace polish
