// Compaction of the vertex and triangle arrays.
#include <algorithm>

#include "engine/Compaction.h"
#include "engine/EdgeHash.h"
#include "engine/EngineOptions.h"
#include "engine/internal/RoutineName.h"
#include "messages/Messages.h"

namespace polish {
namespace {

bool vertex_deleted(const WorkVertex& v) { return (v.flags & VERTEX_DELETED) != 0; }
bool triangle_deleted(const WorkTriangle& t) { return t.v[0] <= 0; }

// Copies vertex `from` and its per-vertex records into slot `to`.
void move_vertex(WorkMesh* mesh, int from, int to) {
    mesh->vertices[to] = mesh->vertices[from];
    if (mesh->metrics != nullptr) mesh->metrics[to] = mesh->metrics[from];
    if (mesh->proximity != nullptr) mesh->proximity[to] = mesh->proximity[from];
    mesh->vertices[from].flags |= VERTEX_DELETED;
}

// Fills deleted vertex slots from the end; the new number of every slot walked is left in
// its ball_triangle. Whether any vertex moved.
bool compact_vertices(WorkMesh* mesh) {
    WorkVertex* v = mesh->vertices;
    int n = mesh->vertex_count;
    bool moved = false;
    for (int i = 1; i <= n; ++i) {
        v[i].ball_triangle = i;
        if (!vertex_deleted(v[i])) continue;
        while (n > i && vertex_deleted(v[n])) --n;
        if (n == i) {
            n = i - 1;
            break;
        }
        v[n].ball_triangle = i;
        move_vertex(mesh, n, i);
        --n;
        moved = true;
    }
    mesh->vertex_count = n;
    return moved;
}

void compact_triangles(WorkMesh* mesh) {
    WorkTriangle* t = mesh->triangles;
    const WorkVertex* v = mesh->vertices;
    int m = mesh->triangle_count;
    for (int i = 1; i <= m; ++i) {
        if (triangle_deleted(t[i])) {
            while (m > i && triangle_deleted(t[m])) --m;
            if (m == i) {
                m = i - 1;
                break;
            }
            t[i] = t[m];
            t[m].v[0] = 0;
            --m;
        }
        for (int k = 0; k < 3; ++k) {
            t[i].v[k] = v[t[i].v[k]].ball_triangle;
            t[i].adj[k] = 0;
            t[i].adj_edge[k] = 0;
        }
    }
    mesh->triangle_count = m;
}

// 1, or 0 after error 1000 on the first edge the hash refuses.
int rebuild_adjacency(WorkMesh* mesh) {
    if (edge_hash_reset(mesh->vertex_capacity) == 0) return 0;
    WorkTriangle* t = mesh->triangles;
    for (int i = 1; i <= mesh->triangle_count; ++i) {
        for (int k = 0; k < 3; ++k) {
            const int a = t[i].v[(k + 1) % 3];
            const int b = t[i].v[(k + 2) % 3];
            if (edge_hash_insert_adjacent(mesh, a, b, i, k) == 0) {
                message_args.ints[0] = a;
                message_args.ints[1] = b;
                message_args.ints[2] = i;
                prierr(KIND_ERROR, 1000, -1);
                return 0;
            }
        }
    }
    return 1;
}

void renumber_input_edges(WorkMesh* mesh) {
    if (mesh->edges == nullptr) return;
    const WorkVertex* v = mesh->vertices;
    int kept = 0;
    for (int e = 1; e <= mesh->edge_count; ++e) {
        WorkEdge edge = mesh->edges[e];
        if (edge.v[0] == 0 || edge.v[1] == 0) continue;
        edge.v[0] = v[edge.v[0]].ball_triangle;
        edge.v[1] = v[edge.v[1]].ball_triangle;
        mesh->edges[++kept] = edge;
    }
    mesh->edge_count = kept;
}

}  // namespace

int moteur_taspoi(WorkMesh* mesh) {
    routine_stack_push("moteur_taspoi");
    if (engine_options.verbosity < 0) primsg(1030, 0);
    if (mesh->edges != nullptr) {
        for (int e = 1; e <= mesh->edge_count; ++e) {
            const WorkEdge& edge = mesh->edges[e];
            if (edge.v[0] <= 0 || edge.v[1] <= 0) continue;
            mesh->vertices[edge.v[0]].flags &= ~VERTEX_DELETED;
            mesh->vertices[edge.v[1]].flags &= ~VERTEX_DELETED;
        }
    }
    int ok = 1;
    if (compact_vertices(mesh)) {
        compact_triangles(mesh);
        // Renumbered before the adjacency so that a refused edge leaves every array in step.
        renumber_input_edges(mesh);
        ok = rebuild_adjacency(mesh);
    }
    routine_stack_pop();
    return ok;
}

}  // namespace polish

namespace polish {

int taspoi(WorkMesh* mesh) {
    internal::RoutineName routine("taspoi");
    // A pass may have lowered vertex_count to the live count while deleted slots still lie
    // below live vertices: the compaction walks up to the highest slot still referenced.
    int top = mesh->vertex_count;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        const WorkTriangle& T = mesh->triangles[t];
        if (T.v[0] <= 0) continue;
        for (int k = 0; k < 3; ++k) top = std::max(top, T.v[k]);
    }
    if (mesh->edges != nullptr) {
        for (int e = 1; e <= mesh->edge_count; ++e) {
            top = std::max({top, mesh->edges[e].v[0], mesh->edges[e].v[1]});
        }
    }
    mesh->vertex_count = std::min(top, mesh->vertex_capacity);
    return moteur_taspoi(mesh);
}

}  // namespace polish
