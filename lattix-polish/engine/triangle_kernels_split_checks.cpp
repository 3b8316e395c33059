// Checks of planned edge splits: each sub-triangle must keep a share of its parent's quality
// and stay close to the vertex normals, or the splits that make it are cancelled.
#include <algorithm>

#include "engine/EdgeHash.h"
#include "engine/EngineOptions.h"
#include "engine/TriangleKernels.h"
#include "engine/internal/Vector3.h"

namespace polish {
namespace {

using internal::dot;
using internal::next3;
using internal::prev3;

// One check on triangle t: its vertices and planned splits, the thresholds, and the kernel
// that measures sub-triangles (shape quality or metric in-radius).
struct SplitCheck {
    WorkMesh* mesh;
    int t;
    int* new_vertex;
    const int* new_normal;
    bool metric;
    double q0;      ///< the least quality a sub-triangle keeps
    double cosmin;  ///< the least cosine between two sub-triangles
    double dmin;    ///< the least cosine between a vertex normal and a sub-triangle

    SplitCheck(WorkMesh* m, int tri, int* nv, const int* nn, double limit, bool aniso)
        : mesh(m), t(tri), new_vertex(nv), new_normal(nn), metric(aniso) {
        const WorkTriangle& T = mesh->triangles[t];
        q0 = engine_constants.split_ratio * 0.01 * T.quality;
        cosmin = std::max(engine_options.cos_ridge_angle, 0.707106);
        double cone = limit;
        for (int k = 0; k < 3; ++k) cone = std::min(cone, mesh->normals[T.corner_normal[k]].cone);
        dmin = cone - 1e-6;
    }

    const WorkTriangle& tri() const { return mesh->triangles[t]; }
    int vertex(int k) const { return tri().v[k]; }
    bool flagged(int side) const { return tri().edge_flags[side] != 0; }
    // Normal that t uses at its corner k, and that of the vertex planned on side e.
    const double* corner_normal(int k) const { return mesh->normals[tri().corner_normal[k]].n; }
    const double* split_normal(int e) const { return mesh->normals[new_normal[e]].n; }

    // Whether the sub-triangle (p, q, r) passes; its unit normal into n.
    bool passes(int p, int q, int r, double n[3]) const {
        double a[3], b[3], c[3], quality = 0.0;
        internal::point_of(mesh->vertices[p], a);
        internal::point_of(mesh->vertices[q], b);
        internal::point_of(mesh->vertices[r], c);
        const int ok =
            metric ? triangle_metric_inradius(a, b, c, mesh->metrics[p].m, mesh->metrics[q].m,
                                              mesh->metrics[r].m, &quality, n)
                   : triangle_normal_quality(a, b, c, &quality, n);
        return ok != 0 && quality >= q0;
    }

    // Cancels the split planned on side e (once).
    void cancel(int e) const {
        const int m = new_vertex[e];
        if (m <= 0) return;
        new_vertex[e] = -m;
        mesh->vertices[m].flags = VERTEX_DELETED;
        if (EdgeHashRecord* r = edge_hash_record(vertex(next3(e)), vertex(prev3(e)))) {
            r->triangle = 0;
            r->local_edge = 0;
        }
    }
    int reject(int e) const {
        cancel(e);
        return 0;
    }
    int reject(int e, int f) const {
        cancel(e);
        cancel(f);
        return 0;
    }
};

bool below(const double* n, const double* m, double bound) { return dot(n, m) < bound; }

int check_one(SplitCheck c, int i) {
    const int a = c.vertex(i), b = c.vertex(next3(i)), cc = c.vertex(prev3(i));
    const int m = c.new_vertex[i];
    double n1[3], n2[3];
    // 1. Both halves keep their quality.
    if (!c.passes(a, b, m, n1) || !c.passes(a, m, cc, n2)) return c.reject(i);
    // 2. They stay close to the corner normals and to each other.
    const double* na = c.corner_normal(i);
    if (below(na, n1, c.dmin) || below(c.corner_normal(next3(i)), n1, c.dmin) ||
        below(na, n2, c.dmin) || below(c.corner_normal(prev3(i)), n2, c.dmin) ||
        dot(n1, n2) < c.cosmin) {
        return c.reject(i);
    }
    // 3. The new vertex's normal agrees, unless the side is a special line.
    if (c.flagged(i)) return 1;
    const double* nm = c.split_normal(i);
    return dot(nm, n1) >= c.dmin && dot(nm, n2) >= c.dmin ? 1 : c.reject(i);
}

int check_two(SplitCheck c, int i) {
    const int ia = i, ib = next3(i), ic = prev3(i);
    const int a = c.vertex(ia), b = c.vertex(ib), cc = c.vertex(ic);
    const int side_ab = ic, side_ac = ib;  // the sides opposite c and b
    const int p = c.new_vertex[side_ab], q = c.new_vertex[side_ac];
    double n1[3], n2[3], n3[3];
    // 1.-2. The three sub-triangles keep their quality.
    if (!c.passes(a, p, q, n1) || !c.passes(p, b, q, n2)) return c.reject(side_ab, side_ac);
    if (!c.passes(q, b, cc, n3)) return c.reject(side_ac);
    // 3. Normals.
    if (dot(c.corner_normal(ia), n1) >= c.dmin && dot(c.corner_normal(ib), n2) >= c.dmin &&
        dot(n1, n2) >= c.cosmin) {
        if (below(c.corner_normal(ic), n3, c.dmin) || below(c.corner_normal(ib), n3, c.dmin) ||
            dot(n3, n2) < c.cosmin) {
            return c.reject(side_ac);
        }
        const double* np = c.split_normal(side_ab);
        if (!c.flagged(side_ab) && (below(np, n1, c.dmin) || below(np, n2, c.dmin))) {
            return c.reject(side_ab);
        }
        if (c.flagged(side_ac)) return 1;
        const double* nq = c.split_normal(side_ac);
        return dot(nq, n1) >= c.dmin && dot(nq, n2) >= c.dmin && dot(nq, n3) >= c.dmin
                   ? 1
                   : c.reject(side_ac);
    }
    // 4.
    return c.reject(side_ab, side_ac);
}

int check_three(SplitCheck c) {
    const int a = c.vertex(0), b = c.vertex(1), cc = c.vertex(2);
    const int m0 = c.new_vertex[0], m1 = c.new_vertex[1], m2 = c.new_vertex[2];
    double na[3], nb[3], nc[3], nm[3];
    // 1.-4. The corner triangles and the middle one.
    if (!c.passes(a, m2, m1, na) || below(c.corner_normal(0), na, c.dmin)) return c.reject(2, 1);
    if (!c.passes(m2, b, m0, nb) || below(c.corner_normal(1), nb, c.dmin)) return c.reject(2, 0);
    if (!c.passes(m1, m0, cc, nc) || below(c.corner_normal(2), nc, c.dmin)) return c.reject(1, 0);
    if (!c.passes(m0, m1, m2, nm)) {
        c.cancel(0);
        return c.reject(1, 2);
    }
    // 5. The middle triangle against each corner triangle.
    if (dot(nm, na) < c.cosmin) return c.reject(2, 1);
    if (dot(nm, nb) < c.cosmin) return c.reject(2, 0);
    if (dot(nm, nc) < c.cosmin) return c.reject(1, 0);
    // 6. The new vertices' normals, unless on special lines.
    int kept = 1;
    const double* n2 = c.split_normal(2);
    if (!c.flagged(2) &&
        (below(n2, na, c.dmin) || below(n2, nb, c.dmin) || below(n2, nm, c.dmin))) {
        kept = c.reject(2);
    }
    const double* n1 = c.split_normal(1);
    if (!c.flagged(1) &&
        (below(n1, na, c.dmin) || below(n1, nc, c.dmin) || below(n1, nm, c.dmin))) {
        kept = c.reject(1);
    }
    if (c.flagged(0)) return kept;
    const double* n0 = c.split_normal(0);
    if (below(n0, nb, c.dmin) || below(n0, nc, c.dmin) || below(n0, nm, c.dmin)) {
        return c.reject(0);
    }
    return kept;
}

}  // namespace

int split_check_1(WorkMesh* mesh, int t, int i, int nv[3], const int nn[3], double limit) {
    return check_one(SplitCheck(mesh, t, nv, nn, limit, false), i);
}
int split_check_2(WorkMesh* mesh, int t, int i, int nv[3], const int nn[3], double limit) {
    return check_two(SplitCheck(mesh, t, nv, nn, limit, false), i);
}
int split_check_3(WorkMesh* mesh, int t, int, int nv[3], const int nn[3], double limit) {
    return check_three(SplitCheck(mesh, t, nv, nn, limit, false));
}
int split_check_1_a(WorkMesh* mesh, int t, int i, int nv[3], const int nn[3], double limit) {
    return check_one(SplitCheck(mesh, t, nv, nn, limit, true), i);
}
int split_check_2_a(WorkMesh* mesh, int t, int i, int nv[3], const int nn[3], double limit) {
    return check_two(SplitCheck(mesh, t, nv, nn, limit, true), i);
}
int split_check_3_a(WorkMesh* mesh, int t, int, int nv[3], const int nn[3], double limit) {
    return check_three(SplitCheck(mesh, t, nv, nn, limit, true));
}

}  // namespace polish
