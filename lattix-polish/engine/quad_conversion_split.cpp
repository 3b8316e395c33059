// Quadrangle shape quality and the cut of a paired triangle mesh into quadrangles only.
#include <algorithm>
#include <cmath>

#include "engine/EdgeHash.h"
#include "engine/EdgeSplit.h"
#include "engine/MetricAlgebra.h"
#include "engine/PointerTable.h"
#include "engine/QuadConversion.h"
#include "engine/internal/RoutineName.h"
#include "engine/internal/Topology.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {
namespace {

using internal::next3;
using internal::prev3;

constexpr double HALF_PI = 1.5707963267948966;
constexpr int UNPAIRED = 10;

// Quality of the corner at v between a and b, and its unit normal (a - v) x (b - v).
double corner_quality(const double v[3], const double a[3], const double b[3], double n[3]) {
    double u[3], w[3];
    internal::sub(a, v, u);
    internal::sub(b, v, w);
    internal::cross(u, w, n);
    internal::normalise(n);
    const double lu = internal::norm(u), lw = internal::norm(w);
    if (lu <= 0.0 || lw <= 0.0) return 0.0;
    const double c = std::max(-1.0, std::min(1.0, internal::dot(u, w) / (lu * lw)));
    const double t = std::acos(c) / HALF_PI;
    return t <= 1.0 ? t : 2.0 - t;
}

// Centre-vertex normal records, by vertex number; lives from analar_q to the end of cassar_q.
int* centre_normal = nullptr;

void release_centre_table() {
    M_free(centre_normal);
    centre_normal = nullptr;
}

int memory_error(const char* what) {
    message_args.is_error = 1;
    message_args.number = 2;
    message_args.text1 = what;
    prierr(KIND_ERROR, 2, -1);
    return 0;
}

int capacity_error(const char* what) {
    message_args.is_error = 1;
    message_args.number = 4002;
    message_args.text1 = what;
    prierr(KIND_ERROR, 4002, -1);
    return 0;
}

// Room for n more normal records, growing the array when it is short.
bool normal_room(WorkMesh* mesh, int n) {
    while (mesh->normal_count > mesh->normal_capacity - n) {
        if (!zaldy3(mesh, 1)) return false;
    }
    return true;
}

int new_normal(WorkMesh* mesh, const double n[3]) {
    const int k = ++mesh->normal_count;
    WorkNormal& r = mesh->normals[k];
    r = WorkNormal{};
    std::copy(n, n + 3, r.n);
    r.cone = 1.0;
    return k;
}

// Corner normal of a triangle, as a vector (zero when the corner has none).
void corner_normal_of(const WorkMesh* mesh, const WorkTriangle& T, int k, double n[3]) {
    const int r = T.corner_normal[k];
    for (int c = 0; c < 3; ++c) n[c] = r > 0 ? mesh->normals[r].n[c] : T.normal[c];
}

bool live(const WorkTriangle& T) { return T.v[0] > 0; }

// The edge hash record of side i of T (null when the hash lacks it).
EdgeHashRecord* side_record(const WorkTriangle& T, int i) {
    return edge_hash_record(T.v[next3(i)], T.v[prev3(i)]);
}

// Unit mean of the corner normals at the ends of side i of T.
void side_mean_normal(const WorkMesh* mesh, const WorkTriangle& T, int i, double n[3]) {
    double a[3], b[3];
    corner_normal_of(mesh, T, next3(i), a);
    corner_normal_of(mesh, T, prev3(i), b);
    for (int c = 0; c < 3; ++c) n[c] = a[c] + b[c];
    if (internal::normalise(n) <= 0.0) std::copy(T.normal, T.normal + 3, n);
}

// The centre vertex of unpaired triangle t from its three midpoints; false after an error.
bool add_centre(WorkMesh* mesh, int t, const int mid[3], const int mid_normal[3]) {
    WorkTriangle& T = mesh->triangles[t];
    if (mesh->vertex_count > mesh->vertex_capacity - 1) return capacity_error("VERTEX");
    if (!normal_room(mesh, 1)) return capacity_error("POINT GEOM");
    const int c = take_vertex_slot(mesh);
    WorkVertex& C = mesh->vertices[c];
    C = WorkVertex{};
    double size = 0.0, n[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const WorkVertex& m = mesh->vertices[mid[i]];
        C.x += m.x / 3.0;
        C.y += m.y / 3.0;
        C.z += m.z / 3.0;
        size += mesh->vertices[T.v[i]].size / 3.0;
        double ni[3];
        if (mid_normal[i] > 0) {
            std::copy(mesh->normals[mid_normal[i]].n, mesh->normals[mid_normal[i]].n + 3, ni);
        } else {
            side_mean_normal(mesh, T, i, ni);
        }
        for (int k = 0; k < 3; ++k) n[k] += ni[k];
    }
    C.size = size;
    C.mark = static_cast<std::int16_t>(mesh->stamp);
    C.fit_ok = mesh->dimension == 2 ? 0 : 1;
    if (mesh->metrics != nullptr) {
        WorkMetric* mt = mesh->metrics;
        WorkMetric ab = mt[T.v[0]];
        if (!metric_interpolate(mt[T.v[0]], mt[T.v[1]], ab, 0.5)) {
            for (int k = 0; k < 6; ++k) ab.m[k] = 0.5 * (mt[T.v[0]].m[k] + mt[T.v[1]].m[k]);
        }
        WorkMetric abc = ab;
        if (!metric_interpolate(ab, mt[T.v[2]], abc, 0.5)) {
            for (int k = 0; k < 6; ++k) abc.m[k] = 0.5 * (ab.m[k] + mt[T.v[2]].m[k]);
        }
        mt[c] = abc;
    }
    if (internal::normalise(n) <= 0.0) std::copy(T.normal, T.normal + 3, n);
    T.list_entry = c;
    centre_normal[c] = new_normal(mesh, n);
    return true;
}

// One side of a parent (a pair's quadrangle or an unpaired triangle): its midpoint, the
// normal record at the midpoint, and the flags and tag the quadrangle sides along it take.
struct ParentSide {
    int mid = 0, normal = 0, tag = 0;
    std::uint8_t flags = 0;
};

ParentSide parent_side(WorkMesh* mesh, const WorkTriangle& T, int i) {
    ParentSide s;
    const EdgeHashRecord* r = side_record(T, i);
    s.mid = r != nullptr ? r->local_edge : 0;
    s.flags = T.edge_flags[i];
    s.tag = T.edge_tag[i];
    if (s.flags != 0 || r == nullptr || r->triangle <= 0) {
        double n[3];
        side_mean_normal(mesh, T, i, n);
        s.normal = new_normal(mesh, n);
    } else {
        s.normal = r->triangle;
    }
    return s;
}

// The quadrangle around parent corner w: (w, midpoint of the side after w, centre, midpoint
// of the side before w). The outer sides take the parent sides' flags and tags.
void add_quad(WorkMesh* mesh, int w, int w_normal, const ParentSide& after,
              const ParentSide& before, int centre, int centre_normal_record, int tag,
              int component) {
    WorkQuad& Q = mesh->quads[++mesh->quad_count];
    Q = WorkQuad{};
    const int v[4] = {w, after.mid, centre, before.mid};
    const int n[4] = {w_normal, after.normal, centre_normal_record, before.normal};
    std::copy(v, v + 4, Q.v);
    std::copy(n, n + 4, Q.corner_normal);
    Q.tag = tag;
    Q.component = static_cast<std::int16_t>(component);
    Q.edge_flags[0] = after.flags;
    Q.edge_tag[0] = after.tag;
    Q.edge_flags[3] = before.flags;
    Q.edge_tag[3] = before.tag;
    double p[4][3];
    for (int k = 0; k < 4; ++k) internal::point_of(mesh->vertices[v[k]], p[k]);
    if (!quad_quality(p[0], p[1], p[2], p[3], &Q.quality, Q.normal)) {
        message_args.ints[0] = mesh->quad_count;
        prierr(KIND_WARNING, 4009, -1);
    }
}

// Four quadrangles from the pair of t (side e) and u (side s) around the diagonal's midpoint.
void cut_pair(WorkMesh* mesh, int t, int e, int u, int s) {
    const WorkTriangle& T = mesh->triangles[t];
    const WorkTriangle& U = mesh->triangles[u];
    // Corners (t.v[e], t.v[e+1], u.v[s], t.v[e+2]) and the parent sides after each corner.
    const int corner[4] = {T.v[e], T.v[next3(e)], U.v[s], T.v[prev3(e)]};
    const int corner_nrm[4] = {T.corner_normal[e], T.corner_normal[next3(e)], U.corner_normal[s],
                               T.corner_normal[prev3(e)]};
    const ParentSide side[4] = {parent_side(mesh, T, prev3(e)), parent_side(mesh, U, next3(s)),
                                parent_side(mesh, U, prev3(s)), parent_side(mesh, T, next3(e))};
    const EdgeHashRecord* diagonal = side_record(T, e);
    const int centre = diagonal->local_edge, centre_nrm = diagonal->triangle;
    for (int k = 0; k < 4; ++k) {
        add_quad(mesh, corner[k], corner_nrm[k], side[k], side[(k + 3) % 4], centre, centre_nrm,
                 k == 2 ? U.tag : T.tag, T.component);
    }
}

// Three quadrangles from unpaired triangle t around its centre.
void cut_single(WorkMesh* mesh, int t) {
    const WorkTriangle& T = mesh->triangles[t];
    const ParentSide side[3] = {parent_side(mesh, T, 0), parent_side(mesh, T, 1),
                                parent_side(mesh, T, 2)};
    const int centre = T.list_entry;
    for (int k = 0; k < 3; ++k) {
        // Side k + 2 joins corner k and the next; side k + 1 the previous one and corner k.
        add_quad(mesh, T.v[k], T.corner_normal[k], side[prev3(k)], side[next3(k)], centre,
                 centre_normal[centre], T.tag, T.component);
    }
}

}  // namespace

int quad_quality(const double p0[3], const double p1[3], const double p2[3], const double p3[3],
                 double* quality, double normal[3]) {
    double n0[3], n1[3], n2[3], n3[3];
    const double q0 = corner_quality(p0, p1, p3, n0);
    const double q2 = corner_quality(p2, p3, p1, n2);
    const double q1 = corner_quality(p1, p2, p0, n1);
    const double q3 = corner_quality(p3, p0, p2, n3);
    *quality = 0.0;
    normal[0] = normal[1] = normal[2] = 0.0;
    if (internal::dot(n0, n2) <= 0.0 || internal::dot(n1, n0) <= 0.0 || q3 <= 0.0 ||
        internal::dot(n3, n1) <= 0.0) {
        return 0;
    }
    double m[3] = {0.5 * (n0[0] + n2[0]), 0.5 * (n0[1] + n2[1]), 0.5 * (n0[2] + n2[2])};
    if (internal::dot(m, m) < 1e-6) return 0;
    internal::normalise(m);
    std::copy(m, m + 3, normal);
    *quality = std::min(std::min(q0, q1), std::min(q2, q3));
    return *quality > 1e-6 ? 1 : 0;
}

int analar_q(WorkMesh* mesh, int* status) {
    const internal::RoutineName routine("analar_q");
    *status = 0;
    if (edge_hash.records != nullptr) {
        for (int r = 0; r < edge_hash.hash_capacity; ++r) {
            edge_hash.records[r].triangle = 0;
            edge_hash.records[r].local_edge = 0;
        }
    }
    release_centre_table();
    // Indexed by vertex: the normal array may grow while midpoints are made.
    centre_normal = static_cast<int*>(
        M_calloc(std::uint64_t(mesh->vertex_capacity) + 1, sizeof(int), "quads/ntab"));
    if (centre_normal == nullptr) {
        *status = -1;
        return memory_error("quads/ntab");
    }
    int made = 0;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        const WorkTriangle& T = mesh->triangles[t];
        if (!live(T)) continue;
        for (int i = 0; i < 3; ++i) {
            EdgeHashRecord* r = side_record(T, i);
            if (r == nullptr) {
                prierr(KIND_ERROR, 1015, -1);
                release_centre_table();
                *status = -1;
                return made;
            }
            if (r->local_edge > 0) continue;  // made from the triangle across
            EdgePoint p{};
            if (insert_edge_vertex(mesh, t, i, &p, 0.5) == 0) {
                prierr(KIND_WARNING, message_args.number, -1);
                *status = 1;
                return made;
            }
            // The interpolated normal of a new point is not unit; the quadrangles use it as is.
            if (p.normal > 0) internal::normalise(mesh->normals[p.normal].n);
            r->local_edge = p.vertex;
            r->triangle = p.normal;
            ++made;
        }
    }
    int unpaired = 0, paired = 0;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        const WorkTriangle& T = mesh->triangles[t];
        if (!live(T)) continue;
        if (T.state != UNPAIRED) {
            ++paired;
            continue;
        }
        int mid[3], mid_normal[3];
        for (int i = 0; i < 3; ++i) {
            const EdgeHashRecord* r = side_record(T, i);
            mid[i] = r->local_edge;
            mid_normal[i] = r->triangle;
        }
        if (!add_centre(mesh, t, mid, mid_normal)) {
            release_centre_table();
            *status = -1;
            return made;
        }
        ++unpaired;
    }
    mesh->quad_count = 3 * unpaired + 4 * paired;  // the room cassar_q allocates
    if (made == 0) release_centre_table();
    return made;
}

int cassar_q(WorkMesh* mesh) {
    const internal::RoutineName routine("cassar_q");
    M_free(mesh->quads);
    mesh->quads = static_cast<WorkQuad*>(
        M_calloc(std::uint64_t(mesh->quad_count) + 1, sizeof(WorkQuad), "cassar_q/sm->quad"));
    if (mesh->quads == nullptr) {
        mesh->quad_count = 0;
        release_centre_table();
        return memory_error("quads");
    }
    mesh->quad_count = 0;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        const WorkTriangle& T = mesh->triangles[t];
        if (!live(T)) continue;
        if (!normal_room(mesh, 5)) {
            release_centre_table();
            return capacity_error("POINT GEOM");
        }
        if (T.state == UNPAIRED) {
            if (T.list_entry <= 0) continue;  // no centre was made
            cut_single(mesh, t);
            continue;
        }
        const int e = T.state, u = std::abs(T.adj[e]);
        if (u <= t) continue;  // the pair is cut from its lower-numbered triangle
        cut_pair(mesh, t, e, u, mesh->triangles[u].state);
    }
    release_centre_table();
    return mesh->quad_count;
}

int updtop_q(WorkMesh* mesh) {
    const internal::RoutineName routine("updtop_q");
    // The mesh has grown by the new vertices: the table may have to grow with it.
    for (int grow = 0; !edge_hash_reset(mesh->vertex_count); ++grow) {
        if (grow == 16 || !zaldy2(0)) return memory_error("quads/hash");
    }
    for (int q = 1; q <= mesh->quad_count; ++q) {
        WorkQuad& Q = mesh->quads[q];
        for (int i = 0; i < 4; ++i) Q.adj[i] = 0;
    }
    for (int q = 1; q <= mesh->quad_count; ++q) {
        const WorkQuad& Q = mesh->quads[q];
        if (Q.v[0] <= 0) continue;
        for (int i = 0; i < 4; ++i) {
            const int a = Q.v[i], b = Q.v[(i + 1) % 4];
            if (!edge_hash_insert_adjacent_quad(mesh, a, b, q, i)) {
                message_args.ints[0] = a;
                message_args.ints[1] = b;
                message_args.ints[2] = q;
                prierr(KIND_WARNING, 1001, -1);
                return 0;
            }
        }
    }
    return 1;
}

}  // namespace polish
