// Uniform subdivision of the working mesh.
#include <cstdint>

#include "engine/EdgeHash.h"
#include "engine/PointerTable.h"
#include "engine/TriangleKernels.h"
#include "engine/UniformSubdivision.h"
#include "engine/internal/RoutineName.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {
namespace {

using internal::point_of;

// The work arrays: one row of L + 1 vertex numbers per mesh edge (both ends included),
// and the previous and current lattice rows of the triangle being split.
struct Rows {
    std::int32_t* edge = nullptr;  ///< row r (1-based) at edge + r * (L + 1)
    std::int32_t* lattice = nullptr;
    int used = 0;
    int capacity = 0;
    ~Rows() {
        M_free(edge);
        M_free(lattice);
    }
};

struct Subdivision {
    WorkMesh* mesh;
    int L;
    Rows rows;
    std::int16_t stamp16;

    std::int32_t* row(int r) const { return rows.edge + std::int64_t(r) * (L + 1); }
};

// Appends a vertex at x; the caller has checked the room.
int new_vertex(Subdivision& s, const double x[3], double size, std::uint8_t flags) {
    WorkMesh* mesh = s.mesh;
    const int m = take_vertex_slot(mesh);
    WorkVertex& v = mesh->vertices[m];
    v = WorkVertex{};
    v.x = x[0];
    v.y = x[1];
    v.z = x[2];
    v.size = size;
    v.flags = flags;
    v.mark = s.stamp16;
    v.fit_ok = 1;
    return m;
}

// The row of points on side `side` of t, which runs from corner `from` to corner `to`
// (weights of the corners given by the caller through `weights`); made when the
// neighbour across has not made it yet. Null after error 502.
const std::int32_t* edge_row(Subdivision& s, int t, int side, int from, int to,
                             const double p[3][3]) {
    WorkMesh* mesh = s.mesh;
    const WorkTriangle& T = mesh->triangles[t];
    const int a = T.v[from], b = T.v[to];
    EdgeHashRecord* r = edge_hash_record(a, b);
    if (r == nullptr) {
        message_args.ints[0] = a;
        message_args.ints[1] = b;
        message_args.ints[2] = t;
        message_args.ints[3] = side;
        prierr(KIND_ERROR, 502, -1);
        return nullptr;
    }
    if (r->triangle > 0) return s.row(r->triangle);
    r->triangle = ++s.rows.used;
    std::int32_t* row = s.row(r->triangle);
    row[0] = a;
    row[s.L] = b;
    const double ha = mesh->vertices[a].size, hb = mesh->vertices[b].size;
    for (int k = 1; k < s.L; ++k) {
        const double f = double(k) / s.L;
        double w[3] = {0.0, 0.0, 0.0};
        w[from] = 1.0 - f;
        w[to] = f;
        double x[3];
        point_in_triangle(mesh, t, p[0], p[1], p[2], w[0], w[1], w[2], x);
        row[k] = new_vertex(s, x, ha + (hb - ha) * f, T.edge_flags[side]);
    }
    return row;
}

// Entry k of an edge row read from vertex `start`.
int from_end(const std::int32_t* row, int L, int start, int k) {
    return row[0] == start ? row[k] : row[L - k];
}

void raise_no_room(const WorkMesh* mesh, bool triangles) {
    if (triangles) {
        message_args.text1 = "TRIANGLE";
        message_args.ints[0] = mesh->triangle_count;
        message_args.ints[1] = mesh->triangle_capacity;
        prierr(KIND_ERROR, 4002, -1);
    } else {
        message_args.ints[0] = mesh->vertex_count;
        message_args.ints[1] = mesh->vertex_capacity;
        prierr(KIND_ERROR, 4000, -1);
    }
}

// Splits parent t (3.1 to 3.3); false after error 502.
bool split_parent(Subdivision& s, int t) {
    WorkMesh* mesh = s.mesh;
    const int L = s.L;
    const WorkTriangle parent = mesh->triangles[t];
    const int a = parent.v[0], b = parent.v[1];
    double p[3][3];
    for (int c = 0; c < 3; ++c) point_of(mesh->vertices[parent.v[c]], p[c]);

    // Side 2 is (a, b), side 1 is (a, e), side 0 is (b, e).
    const std::int32_t* ab = edge_row(s, t, 2, 0, 1, p);
    const std::int32_t* ae = ab ? edge_row(s, t, 1, 0, 2, p) : nullptr;
    const std::int32_t* be = ae ? edge_row(s, t, 0, 1, 2, p) : nullptr;
    if (be == nullptr) return false;

    double h[3];
    for (int c = 0; c < 3; ++c) h[c] = mesh->vertices[parent.v[c]].size;
    std::int32_t* P = s.rows.lattice;          // previous row, entries 1..r
    std::int32_t* N = s.rows.lattice + L + 3;  // current row, entries 1..r+1
    P[1] = a;
    bool first = true;
    for (int r = 1; r <= L; ++r) {
        if (r == L) {
            for (int j = 0; j <= L; ++j) N[j + 1] = from_end(be, L, b, j);
        } else {
            N[1] = from_end(ab, L, a, r);
            N[r + 1] = from_end(ae, L, a, r);
            for (int j = 1; j < r; ++j) {
                const double w0 = 1.0 - double(r) / L, w1 = double(r - j) / L, w2 = double(j) / L;
                double x[3];
                point_in_triangle(mesh, t, p[0], p[1], p[2], w0, w1, w2, x);
                N[j + 1] = new_vertex(s, x, w0 * h[0] + w1 * h[1] + w2 * h[2], 0);
            }
        }
        auto emit = [&](int v0, int v1, int v2, bool on_ae, bool on_ab, bool on_be) {
            const int slot = first ? t : ++mesh->triangle_count;
            first = false;
            WorkTriangle& T = mesh->triangles[slot];
            T = WorkTriangle{};
            T.v[0] = v0;
            T.v[1] = v1;
            T.v[2] = v2;
            T.tag = parent.tag;
            T.component = parent.component;
            const bool on[3] = {on_ae, on_ab, on_be};
            const int parent_side[3] = {1, 2, 0};
            for (int i = 0; i < 3; ++i) {
                if (!on[i]) continue;
                T.edge_flags[i] = parent.edge_flags[parent_side[i]];
                T.edge_tag[i] = parent.edge_tag[parent_side[i]];
            }
            double q[3][3];
            for (int c = 0; c < 3; ++c) point_of(mesh->vertices[T.v[c]], q[c]);
            triangle_normal_quality(q[0], q[1], q[2], &T.quality, T.normal);
        };
        for (int j = 1; j <= r; ++j) emit(N[j], N[j + 1], P[j], j == r, j == 1, r == L);
        for (int j = 2; j <= r; ++j) emit(N[j], P[j], P[j - 1], false, false, false);
        std::swap(P, N);
    }
    return true;
}

}  // namespace

int point_in_triangle(const WorkMesh* mesh, int t, const double p0[3], const double p1[3],
                      const double p2[3], double w0, double w1, double w2, double out[3]) {
    const bool curved = (mesh->option_bits & OPT_MAPPING) && mesh->subdivision_kinds != nullptr &&
                        mesh->subdivision_vertices != nullptr && t <= mesh->input_triangle_count &&
                        mesh->subdivision_kinds[t] == KIND_QUADRATIC_TRIANGLE;
    const std::int32_t* nodes = curved ? mesh->subdivision_vertices + 3 * t : nullptr;
    bool nodes_ok = curved;
    for (int e = 0; nodes_ok && e < 3; ++e) {
        nodes_ok = nodes[e] >= 1 && nodes[e] <= mesh->vertex_capacity;
    }
    for (int k = 0; k < 3; ++k) {
        out[k] = w0 * p0[k] + w1 * p1[k] + w2 * p2[k];
        if (!nodes_ok) continue;
        // Control point of edge (i, j) with edge node m: (4 m - p_i - p_j) / 2.
        double m[3];
        for (int e = 0; e < 3; ++e) {
            const WorkVertex& v = mesh->vertices[nodes[e]];
            m[e] = k == 0 ? v.x : k == 1 ? v.y : v.z;
        }
        const double c01 = (4.0 * m[0] - p0[k] - p1[k]) / 2.0;
        const double c12 = (4.0 * m[1] - p1[k] - p2[k]) / 2.0;
        const double c20 = (4.0 * m[2] - p2[k] - p0[k]) / 2.0;
        out[k] = w0 * w0 * p0[k] + w1 * w1 * p1[k] + w2 * w2 * p2[k] + 2.0 * w0 * w1 * c01 +
                 2.0 * w1 * w2 * c12 + 2.0 * w2 * w0 * c20;
    }
    return 1;
}

int subdvd(WorkMesh* mesh, int level) {
    if (level < 2) return 0;
    const internal::RoutineName name("subdvd");
    ++mesh->stamp;
    Subdivision s{mesh, level, {}, static_cast<std::int16_t>(mesh->stamp)};
    const int L = level;
    const int given = mesh->triangle_count;
    // Every edge of the mesh gets at most one row; a row of a closed mesh is shared.
    s.rows.capacity = 3 * given + 1;
    s.rows.edge = static_cast<std::int32_t*>(M_calloc(
        std::uint64_t(s.rows.capacity) * std::uint64_t(L + 1), sizeof(std::int32_t), "subdvd"));
    s.rows.lattice = static_cast<std::int32_t*>(
        M_calloc(2 * std::uint64_t(L + 3), sizeof(std::int32_t), "subdvd"));
    if (s.rows.edge == nullptr || s.rows.lattice == nullptr) {
        prierr(KIND_ERROR, 25, -1);
        return 0;
    }
    // 2. No edge has a row yet; unused slots are free.
    for (int k = 0; k <= edge_hash.hash_capacity && edge_hash.records; ++k) {
        edge_hash.records[k].triangle = 0;
    }
    for (int p = mesh->vertex_count + 1; p <= mesh->vertex_capacity; ++p) {
        mesh->vertices[p].flags = VERTEX_DELETED;
    }
    // 3. Each parent of the mesh at entry; the room for its points and triangles is checked
    // before it is touched.
    const std::int64_t most_vertices = 3 * std::int64_t(L - 1) + std::int64_t(L - 1) * (L - 2) / 2;
    for (int t = 1; t <= given; ++t) {
        if (mesh->triangles[t].v[0] <= 0) continue;
        if (std::int64_t(mesh->triangle_count) + std::int64_t(L) * L - 1 >
            mesh->triangle_capacity) {
            raise_no_room(mesh, true);
            return 0;
        }
        if (mesh->vertex_count + most_vertices > mesh->vertex_capacity) {
            raise_no_room(mesh, false);
            return 0;
        }
        if (!split_parent(s, t)) return 0;
    }
    return mesh->vertex_count - mesh->input_vertex_count;
}

}  // namespace polish
