// The working mesh read in place through the core's get-callbacks.
#include "api/OutputMesh.h"
#include "engine/EngineOptions.h"
#include "engine/WorkMesh.h"

namespace polish {
namespace {

// Answers questions about a working mesh handed over as an untyped pointer, one small function per
// question, each returning 0 or, for an index outside 1..count, -1. Triangle slots that are
// deleted or of too low quality keep their number, and their corners are replaced by those of a
// passing triangle. That triangle is remembered in a file-wide variable shared by the calls.
const WorkMesh& as_mesh(void* mesh) { return *static_cast<const WorkMesh*>(mesh); }

// A deleted triangle has v[0] = 0 and fails here, as does one below the quality floor.
bool passes(const WorkTriangle& t) {
    return t.v[0] > 0 && t.quality >= engine_constants.quality_floor;
}

// The stand-in for slots that do not pass: remembered with the mesh it belongs to, and
// searched again when that mesh changed it.
struct Replacement {
    const WorkMesh* mesh = nullptr;
    // 0 means that no triangle passed, which works because slots are numbered from 1.
    int triangle = 0;
};
Replacement replacement;

// The remembered triangle is tested again on each call, since the mesh may have changed; otherwise
// the first passing slot is taken.
int replacement_for(const WorkMesh& mesh) {
    const int t = replacement.triangle;
    if (replacement.mesh == &mesh && t >= 1 && t <= mesh.triangle_count &&
        passes(mesh.triangles[t])) {
        return t;
    }
    replacement = Replacement{&mesh, 0};
    for (int k = 1; k <= mesh.triangle_count; ++k) {
        if (passes(mesh.triangles[k])) {
            replacement.triangle = k;
            break;
        }
    }
    return replacement.triangle;
}

bool vertex_in_range(const WorkMesh& m, int i) { return i >= 1 && i <= m.vertex_count; }
bool triangle_in_range(const WorkMesh& m, int i) { return i >= 1 && i <= m.triangle_count; }

}  // namespace

int workmesh_get_vertex_count(int* count, void* mesh) {
    *count = as_mesh(mesh).vertex_count;
    return 0;
}

int workmesh_get_vertex_coordinates(int i, double* xyz, void* mesh) {
    const WorkMesh& m = as_mesh(mesh);
    if (!vertex_in_range(m, i)) return -1;
    xyz[0] = m.vertices[i].x;
    xyz[1] = m.vertices[i].y;
    xyz[2] = m.vertices[i].z;
    return 0;
}

int workmesh_get_vertex_tag(int i, int* tag, void* mesh) {
    const WorkMesh& m = as_mesh(mesh);
    if (!vertex_in_range(m, i)) return -1;
    *tag = m.vertices[i].tag;
    return 0;
}

int workmesh_get_vertex_required(int i, int* value, void* mesh) {
    const WorkMesh& m = as_mesh(mesh);
    // The result is the masked bit, so it should be tested against zero, not compared with 1.
    if (!vertex_in_range(m, i)) return -1;
    *value = m.vertices[i].flags & FLAG_REQUIRED;
    return 0;
}

int workmesh_get_vertex_corner(int i, int* value, void* mesh) {
    const WorkMesh& m = as_mesh(mesh);
    if (!vertex_in_range(m, i)) return -1;
    *value = m.vertices[i].flags & VERTEX_CORNER;
    return 0;
}

int workmesh_get_triangle_count(int* count, void* mesh) {
    *count = as_mesh(mesh).triangle_count;
    return 0;
}

int workmesh_get_triangle_vertices(int i, int* vertices, void* mesh) {
    const WorkMesh& m = as_mesh(mesh);
    if (!triangle_in_range(m, i)) return -1;
    int t = i;
    if (!passes(m.triangles[i])) {
        t = replacement_for(m);
        // Fails only when the mesh has no passing triangle at all.
        if (t == 0) return -1;
    }
    for (int k = 0; k < 3; ++k) vertices[k] = m.triangles[t].v[k];
    return 0;
}

int workmesh_get_triangle_tag(int i, int* tag, void* mesh) {
    const WorkMesh& m = as_mesh(mesh);
    if (!triangle_in_range(m, i)) return -1;
    *tag = m.triangles[i].tag;
    return 0;
}

}  // namespace polish
