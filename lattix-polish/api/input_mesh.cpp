// Reading the input surface mesh into the working mesh.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "api/InputMesh.h"
#include "api/Session.h"
#include "engine/EngineOptions.h"
#include "engine/PointerTable.h"
#include "engine/TriangleKernels.h"
#include "engine/WorkMesh.h"
#include "messages/Messages.h"

namespace polish {
namespace {

constexpr int VERTEX_CODE = 2510;
constexpr int ELEMENT_CODE = 2520;
constexpr int EDGE_CODE = 2540;
constexpr int RIDGE_CODE = 2550;
constexpr int QUERY_FAILED = -1;
constexpr int NO_MEMORY = -5;
constexpr int EMPTY_INPUT = -2;  // answered as -1, after popping the routine name
constexpr int KIND_THREE_EDGE_VERTICES = 2003;

// Frees a scratch block of the pointer table when the reading ends, however it ends.
template <class T>
struct Scratch {
    T* block = nullptr;
    ~Scratch() { M_free(block); }
};

// Everything one reading works with.
struct Reader {
    PolishSession* session = nullptr;
    lattix_mesh_t* in = nullptr;
    WorkMesh* mesh = nullptr;
    int level = 0;
    bool ignore_tags = false;
    int vertex_total = 0;    // input vertices
    int triangle_total = 0;  // input triangles
    int quad_total = 0;      // input quadrangles
    int edge_total = 0;      // input edges
    int discarded = 0;       // elements discarded, for warning 18
    int required_triangles = 0;
    int required_quads = 0;
    Scratch<std::int32_t> vertex_normal;  // input vertex -> its normal record (0 = none)
    // Per input triangle j: 1 when required; per quadrangle q (entry triangles + q): the
    // first of its two triangle slots when required. 0 otherwise.
    Scratch<std::int32_t> required;

    // True after the interface error when status is the failure -1 of a query.
    bool failed(int status, int code, const char* what) const {
        if (status != -1) return false;
        fail(code, what);
        return true;
    }
    void fail(int code, const char* what) const {
        char text[160];
        std::snprintf(text, sizeof text, "%s: %s\n", PRODUCT_NAME, what);
        interface_error(session, code, text);
    }
    bool valid_vertex(int v) const { return v >= 1 && v <= vertex_total; }
};

// A new normal record from an input normal: unit when it has a length, else kept as given
// and counted as null. Its number, or 0 when the normals could not grow (zaldy3 said why).
int new_normal(WorkMesh* mesh, const double n[3]) {
    if (mesh->normal_count + 1 > mesh->normal_capacity && zaldy3(mesh, 1) == 0) return 0;
    const int k = ++mesh->normal_count;
    WorkNormal& record = mesh->normals[k];
    record.n[0] = n[0];
    record.n[1] = n[1];
    record.n[2] = n[2];
    record.cone = 1.0;
    const double length2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    if (length2 > 0.0) {
        const double length = std::sqrt(length2);
        for (double& c : record.n) c /= length;
    } else {
        ++mesh_stats.null_normal_count;
    }
    return k;
}

bool is_given(const double n[3]) { return n[0] != 0.0 || n[1] != 0.0 || n[2] != 0.0; }

// 1. and 2. The counts, and the refusal of an empty or invalid input.
int read_counts(Reader& r) {
    WorkMesh* mesh = r.mesh;
    mesh->input_triangle_count = 0;
    mesh->dimension = 3;
    if (r.failed(lattix_mesh_get_vertex_count(r.in, &r.vertex_total), VERTEX_CODE,
                 "unable to get surface vertex count") ||
        r.failed(lattix_mesh_get_triangle_count(r.in, &r.triangle_total), ELEMENT_CODE,
                 "unable to get surface triangle count") ||
        r.failed(lattix_mesh_get_quadrangle_count(r.in, &r.quad_total), ELEMENT_CODE,
                 "unable to get surface quadrangle count") ||
        r.failed(lattix_mesh_get_edge_count(r.in, &r.edge_total), EDGE_CODE,
                 "unable to get surface edge count")) {
        return QUERY_FAILED;
    }
    const std::int64_t slots = std::int64_t{r.triangle_total} + 2 * std::int64_t{r.quad_total};
    // Counts that cannot be slot numbers are as invalid as negative ones.
    if (r.vertex_total < 0 || r.triangle_total < 0 || r.quad_total < 0 || r.edge_total < 0 ||
        slots > INT32_MAX / 4 || r.vertex_total > INT32_MAX / 4) {
        prierr(KIND_ERROR, 1, -1);
        return EMPTY_INPUT;
    }
    if (r.vertex_total == 0) {
        r.fail(2110, "unable to find surface vertices");
        return EMPTY_INPUT;
    }
    if (slots == 0) {
        r.fail(2120, "unable to find surface elements");
        return EMPTY_INPUT;
    }
    mesh->input_vertex_count = r.vertex_total;
    mesh->input_triangle_count = static_cast<int>(slots);
    return 0;
}

// 3. and 4. The arrays and the scratch arrays; an array that cannot be had fails the
// reading rather than leaving a slot unwritten.
int allocate(Reader& r, int budget_mb) {
    WorkMesh* mesh = r.mesh;
    const int slots = mesh->input_triangle_count;
    mesh->normal_reserve = static_cast<int>(std::max<std::int64_t>(
        3 * std::int64_t{slots}, (150 * std::int64_t{r.vertex_total}) / 100));
    bool ok = zaldy1(slots, r.vertex_total, mesh->normal_reserve, budget_mb, mesh, r.level) != 0;
    if (ok && r.level == 4) {
        mesh->subdivision_kinds = static_cast<std::int32_t*>(
            M_calloc(std::uint64_t(slots) + 1, sizeof(std::int32_t), "inmesh"));
        mesh->subdivision_vertices = static_cast<std::int32_t*>(
            M_calloc(3 * (std::uint64_t(slots) + 1), sizeof(std::int32_t), "inmesh"));
        ok = mesh->subdivision_kinds != nullptr && mesh->subdivision_vertices != nullptr;
    }
    mesh->normal_count = 0;
    if (ok) {
        r.vertex_normal.block = static_cast<std::int32_t*>(
            M_calloc(std::uint64_t(r.vertex_total) + 1, sizeof(std::int32_t), "inmesh"));
        r.required.block = static_cast<std::int32_t*>(
            M_calloc(std::uint64_t(r.triangle_total) + std::uint64_t(r.quad_total) + 1,
                     sizeof(std::int32_t), "inmesh"));
        ok = r.vertex_normal.block != nullptr && r.required.block != nullptr;
    }
    if (!ok) {
        r.fail(3020, "unable to allocate surface memory");
        return NO_MEMORY;
    }
    return 0;
}

// 5. and 6. Vertices, their normals and the bounding box.
int read_vertices(Reader& r) {
    WorkMesh* mesh = r.mesh;
    for (int i = 1; i <= r.vertex_total; ++i) {
        WorkVertex& v = mesh->vertices[i];
        double xyz[3] = {0.0, 0.0, 0.0};
        int tag = 0, corner = 0, required = 0;
        if (r.failed(lattix_mesh_get_vertex_coordinates(r.in, i, xyz), VERTEX_CODE,
                     "unable to get surface vertex coordinates") ||
            r.failed(lattix_mesh_get_vertex_tag(r.in, i, &tag), VERTEX_CODE,
                     "unable to get surface vertex tag")) {
            return QUERY_FAILED;
        }
        v.x = xyz[0];
        v.y = xyz[1];
        v.z = xyz[2];
        v.tag = tag;
        v.size = -1.0;
        v.tangent = 0;
        v.mark = 0;
        v.flags = VERTEX_DELETED;  // until an element uses it
        v.fit_ok = 1;
        for (int k = 0; k < 3; ++k) {
            mesh_stats.bbox_min[k] = std::min(mesh_stats.bbox_min[k], xyz[k]);
            mesh_stats.bbox_max[k] = std::max(mesh_stats.bbox_max[k], xyz[k]);
        }
        if (r.failed(lattix_mesh_get_vertex_corner_property(r.in, i, &corner), VERTEX_CODE,
                     "unable to get surface vertex corner")) {
            return QUERY_FAILED;
        }
        if (corner == 1) v.flags |= VERTEX_CORNER;
        if (r.failed(lattix_mesh_get_vertex_required_property(r.in, i, &required), VERTEX_CODE,
                     "unable to get surface vertex required")) {
            return QUERY_FAILED;
        }
        if (required == 1) v.flags |= FLAG_REQUIRED;
        double n[3] = {0.0, 0.0, 0.0};
        if (r.failed(lattix_mesh_get_vertex_normal_coordinates(r.in, i, n), VERTEX_CODE,
                     "unable to get surface vertex normal")) {
            return QUERY_FAILED;
        }
        if (is_given(n)) {
            const int k = new_normal(mesh, n);
            if (k == 0) return NO_MEMORY;
            r.vertex_normal.block[i] = k;
        }
    }
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double d = mesh_stats.bbox_max[k] - mesh_stats.bbox_min[k];
        d2 += d * d;
    }
    mesh_stats.bbox_diagonal = std::sqrt(d2);
    return 0;
}

// The normal record of a corner: the vertex's input normal, else the element's own corner
// normal when given, else 0. A negative result is the reading's failure status.
int corner_normal(Reader& r, int vertex, bool quadrangle, int element, int corner) {
    if (const int k = r.vertex_normal.block[vertex]) return k;
    double n[3] = {0.0, 0.0, 0.0};
    const int status =
        quadrangle ? lattix_mesh_get_quadrangle_vertex_normal_coordinates(r.in, element, corner, n)
                   : lattix_mesh_get_triangle_vertex_normal_coordinates(r.in, element, corner, n);
    if (r.failed(status, ELEMENT_CODE, "unable to get surface triangle normal")) {
        return QUERY_FAILED;
    }
    if (!is_given(n)) return 0;
    const int k = new_normal(r.mesh, n);
    return k != 0 ? k : NO_MEMORY;
}

// Marks the corners of an element used, and required when the element is.
void use_corners(WorkMesh* mesh, const int* v, int count, bool required) {
    for (int c = 0; c < count; ++c) {
        std::uint8_t& flags = mesh->vertices[v[c]].flags;
        flags &= static_cast<std::uint8_t>(~VERTEX_DELETED);
        if (required) flags |= FLAG_REQUIRED;
    }
}

// Warning 16/20/21 for element number, counted for warning 18 (edges excepted).
void discard(Reader& r, int warning, int number) {
    message_args.ints[0] = number;
    prierr(KIND_WARNING, warning, -1);
    if (warning != 21) ++r.discarded;
}

// The extra vertices of triangle j at level 4: kind (0 for none) and up to three vertices.
// The count the core announces must fit the three-vertex contract, else the triangle is
// invalid (false in *ok).
int read_extra_vertices(Reader& r, int j, int& kind, int extra[3], bool& ok) {
    if (r.failed(lattix_mesh_get_triangle_extra_vertices(r.in, j, &kind, extra), ELEMENT_CODE,
                 "unable to get surface triangle extra vertices")) {
        return QUERY_FAILED;
    }
    const int count = kind % 1000;
    ok = count >= 0 && count <= 3;
    for (int e = 0; ok && e < count; ++e) ok = r.valid_vertex(extra[e]);
    return 0;
}

// 7. Triangles, one slot each (a discarded one keeps its slot with vertices 0).
int read_triangles(Reader& r) {
    WorkMesh* mesh = r.mesh;
    mesh->input_triangle_count = 0;
    for (int j = 1; j <= r.triangle_total; ++j) {
        int v[3] = {0, 0, 0};
        int kind = 0;
        int extra[3] = {0, 0, 0};
        if (r.failed(lattix_mesh_get_triangle_vertices(r.in, j, v), ELEMENT_CODE,
                     "unable to get surface triangle vertices")) {
            return QUERY_FAILED;
        }
        bool ok = r.valid_vertex(v[0]) && r.valid_vertex(v[1]) && r.valid_vertex(v[2]);
        if (r.level == 4) {
            bool extras_ok = true;
            if (read_extra_vertices(r, j, kind, extra, extras_ok) != 0) return QUERY_FAILED;
            ok = ok && extras_ok;
        }
        const int slot = ++mesh->input_triangle_count;
        WorkTriangle& t = mesh->triangles[slot];
        if (!ok) {
            discard(r, 16, j);
            t.v[0] = t.v[1] = t.v[2] = 0;
            continue;
        }
        int tag = 0, required = 0;
        if (!r.ignore_tags && r.failed(lattix_mesh_get_triangle_tag(r.in, j, &tag), ELEMENT_CODE,
                                       "unable to get surface triangle tag")) {
            return QUERY_FAILED;
        }
        t.tag = tag;
        for (int c = 0; c < 3; ++c) t.v[c] = v[c];
        if (kind == KIND_THREE_EDGE_VERTICES) {
            mesh->subdivision_kinds[slot] = kind;
            for (int e = 0; e < 3; ++e) mesh->subdivision_vertices[3 * slot + e] = extra[e];
        }
        t.corner_normal[0] = t.corner_normal[1] = t.corner_normal[2] = 0;
        if (r.failed(lattix_mesh_get_triangle_required_property(r.in, j, &required), ELEMENT_CODE,
                     "unable to get surface triangle required")) {
            return QUERY_FAILED;
        }
        if (required != 0) {
            ++r.required_triangles;
            r.required.block[j] = 1;
        }
        use_corners(mesh, v, 3, required != 0);
        for (int c = 0; c < 3; ++c) {
            const int k = corner_normal(r, v[c], false, j, c + 1);
            if (k < 0) return k;
            t.corner_normal[c] = k;
        }
    }
    return 0;
}

// Fills the next triangle slot with vertices and corner normals.
void put_half(WorkMesh* mesh, int tag, int a, int b, int c, int na, int nb, int nc, int state) {
    WorkTriangle& t = mesh->triangles[++mesh->input_triangle_count];
    t.v[0] = a;
    t.v[1] = b;
    t.v[2] = c;
    t.corner_normal[0] = na;
    t.corner_normal[1] = nb;
    t.corner_normal[2] = nc;
    t.tag = tag;
    t.state = static_cast<std::uint8_t>(state);
}

// The unit normal of triangle (a, b, c) of the working mesh; zero when degenerate.
void unit_normal(const WorkMesh* mesh, int a, int b, int c, double n[3]) {
    const WorkVertex& A = mesh->vertices[a];
    const WorkVertex& B = mesh->vertices[b];
    const WorkVertex& C = mesh->vertices[c];
    const double pa[3] = {A.x, A.y, A.z}, pb[3] = {B.x, B.y, B.z}, pc[3] = {C.x, C.y, C.z};
    double q = 0.0;
    triangle_normal_quality(pa, pb, pc, &q, n);
}

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// 8. Quadrangles, each cut along the diagonal whose halves agree better.
int read_quadrangles(Reader& r) {
    WorkMesh* mesh = r.mesh;
    for (int q = 1; q <= r.quad_total; ++q) {
        int v[4] = {0, 0, 0, 0};
        if (r.failed(lattix_mesh_get_quadrangle_vertices(r.in, q, v), ELEMENT_CODE,
                     "unable to get surface quadrangle vertices")) {
            return QUERY_FAILED;
        }
        if (!std::all_of(v, v + 4, [&r](int x) { return r.valid_vertex(x); })) {
            discard(r, 20, q);
            continue;
        }
        int tag = 0, required = 0;
        if (!r.ignore_tags && r.failed(lattix_mesh_get_quadrangle_tag(r.in, q, &tag), ELEMENT_CODE,
                                       "unable to get surface quadrangle tag")) {
            return QUERY_FAILED;
        }
        const int a = v[0], b = v[1], c = v[2], d = v[3];
        double n1[3], n2[3], n3[3], n4[3];
        unit_normal(mesh, a, b, c, n1);
        unit_normal(mesh, a, c, d, n2);
        unit_normal(mesh, a, b, d, n3);
        unit_normal(mesh, b, c, d, n4);
        const double s1 = dot(n1, n2);
        const double s2 = dot(n3, n4);
        int n[4];
        for (int k = 0; k < 4; ++k) {
            n[k] = corner_normal(r, v[k], true, q, k + 1);
            if (n[k] < 0) return n[k];
        }
        if (s1 > s2) {
            put_half(mesh, tag, a, b, c, n[0], n[1], n[2], 1);
            put_half(mesh, tag, a, c, d, n[0], n[2], n[3], 3);
        } else {
            put_half(mesh, tag, a, b, d, n[0], n[1], n[3], 2);
            put_half(mesh, tag, b, c, d, n[1], n[2], n[3], 4);
        }
        if (r.failed(lattix_mesh_get_quadrangle_required_property(r.in, q, &required), ELEMENT_CODE,
                     "unable to get surface quadrangle required")) {
            return QUERY_FAILED;
        }
        if (required != 0) {
            ++r.required_quads;
            r.required.block[r.triangle_total + q] = mesh->input_triangle_count - 1;
        }
        use_corners(mesh, v, 4, required != 0);
    }
    return 0;
}

// A vertex where tagged lines of two tags meet is required. The mark holds 16 bits, so a
// tag beyond them never equals it and two edges of such a tag also make the vertex required.
void meet_tagged_line(WorkVertex& v, int tag) {
    if (v.mark == 0) {
        v.mark = static_cast<std::int16_t>(tag);
    } else if (v.mark != tag) {
        v.flags |= FLAG_REQUIRED;
    }
}

// 10. The input edges.
int read_edges(Reader& r) {
    WorkMesh* mesh = r.mesh;
    for (int e = 1; e <= mesh->edge_count; ++e) {
        WorkEdge& edge = mesh->edges[e];
        if (r.failed(lattix_mesh_get_edge_vertices(r.in, e, edge.v), EDGE_CODE,
                     "unable to get surface edge vertices")) {
            return QUERY_FAILED;
        }
        if (!r.valid_vertex(edge.v[0]) || !r.valid_vertex(edge.v[1])) {
            discard(r, 21, e);
            edge.v[0] = 0;
            continue;
        }
        int tag = 0, required = 0, ridge = 0;
        if (!r.ignore_tags && r.failed(lattix_mesh_get_edge_tag(r.in, e, &tag), EDGE_CODE,
                                       "unable to get surface edge tag")) {
            return QUERY_FAILED;
        }
        edge.tag = tag;
        if (r.failed(lattix_mesh_get_edge_required_property(r.in, e, &required), EDGE_CODE,
                     "unable to get surface edge required")) {
            return QUERY_FAILED;
        }
        if (required != 0) {
            edge.flags |= FLAG_REQUIRED;
            mesh->vertices[edge.v[0]].flags |= FLAG_REQUIRED;
            mesh->vertices[edge.v[1]].flags |= FLAG_REQUIRED;
        }
        if (r.failed(lattix_mesh_get_edge_ridge_property(r.in, e, &ridge), RIDGE_CODE,
                     "unable to get surface edge ridge")) {
            return QUERY_FAILED;
        }
        if (ridge != 0) edge.flags |= FLAG_RIDGE;
        if (tag != 0) {
            edge.flags |= FLAG_REFERENCE;
            meet_tagged_line(mesh->vertices[edge.v[0]], tag);
            meet_tagged_line(mesh->vertices[edge.v[1]], tag);
        }
    }
    return 0;
}

// Appends the required side (a, b).
void add_side(WorkMesh* mesh, int a, int b) {
    WorkEdge& edge = mesh->edges[++mesh->edge_count];
    edge.v[0] = a;
    edge.v[1] = b;
    edge.tag = 0;
    edge.flags = FLAG_REQUIRED;
}

// 11. The sides of the required elements, from what the element pass recorded: the input is
// not asked again, so the table holds exactly the records it was sized for.
void add_required_sides(Reader& r) {
    WorkMesh* mesh = r.mesh;
    for (int j = 1; j <= r.triangle_total; ++j) {
        if (!r.required.block[j]) continue;
        const int* v = mesh->triangles[j].v;
        add_side(mesh, v[0], v[1]);
        add_side(mesh, v[1], v[2]);
        add_side(mesh, v[2], v[0]);
    }
    for (int q = 1; q <= r.quad_total; ++q) {
        const int slot = r.required.block[r.triangle_total + q];
        if (slot == 0) continue;
        const WorkTriangle& h1 = mesh->triangles[slot];
        const WorkTriangle& h2 = mesh->triangles[slot + 1];
        // Halves (a, b, c), (a, c, d) in states 1 and 3, else (a, b, d), (b, c, d).
        const int a = h1.v[0], b = h1.v[1];
        const int c = h1.state == 1 ? h1.v[2] : h2.v[1];
        const int d = h1.state == 1 ? h2.v[2] : h1.v[2];
        add_side(mesh, a, b);
        add_side(mesh, b, c);
        add_side(mesh, c, d);
        add_side(mesh, d, a);
    }
}

// 10. and 11. The edge table: input edges, then the sides of required elements. When it
// cannot be had, the feature edges and sides are lost with warning 17.
int read_edge_table(Reader& r) {
    WorkMesh* mesh = r.mesh;
    const std::uint64_t records = std::uint64_t(r.edge_total) +
                                  3 * std::uint64_t(r.required_triangles) +
                                  4 * std::uint64_t(r.required_quads) + 1;
    mesh->edge_count = r.edge_total;
    mesh->edges = static_cast<WorkEdge*>(M_calloc(records, sizeof(WorkEdge), "inmesh"));
    if (mesh->edges == nullptr) {
        if (records > 1) prierr(KIND_WARNING, 17, -1);
        mesh->edge_count = 0;
        return 0;
    }
    if (read_edges(r) != 0) return QUERY_FAILED;
    add_required_sides(r);
    return 0;
}

// 12. and 13. Unused vertices and the discard summary.
void finish(Reader& r) {
    const WorkMesh* mesh = r.mesh;
    for (int i = 1; i <= r.vertex_total; ++i) {
        if (mesh->vertices[i].flags & VERTEX_DELETED) ++mesh_stats.unused_vertex_count;
    }
    if (r.discarded > 0) {
        message_args.ints[0] = r.discarded;
        prierr(KIND_WARNING, 18, 0);
    }
}

}  // namespace

int inmesh(PolishSession* session, WorkMesh* mesh, int budget_mb, int level) {
    routine_stack_push("inmesh");
    Reader r;
    r.session = session;
    r.in = session != nullptr ? session->params->input_mesh : nullptr;
    r.mesh = mesh;
    r.level = level;
    r.ignore_tags = engine_options.ignore_references != 0;
    // A failing query returns with the routine name still on the stack.
    int status = read_counts(r);
    if (status == 0) status = allocate(r, budget_mb);
    if (status == EMPTY_INPUT || status == NO_MEMORY) {
        routine_stack_pop();
        return status == EMPTY_INPUT ? QUERY_FAILED : NO_MEMORY;
    }
    if (status == 0) status = read_vertices(r);
    if (status == 0) status = read_triangles(r);
    if (status == 0) status = read_quadrangles(r);
    if (status == 0) status = read_edge_table(r);
    if (status != 0) return status;
    finish(r);
    routine_stack_pop();
    return 0;
}

}  // namespace polish
