// Vertex normals: one record per vertex and smooth sector, the triangles around it weighted
// by the angle they make there, bent towards triangles that turn away too far.
#include <algorithm>
#include <cmath>

#include "engine/EdgeHash.h"
#include "engine/EngineOptions.h"
#include "engine/SurfaceIdentification.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {
namespace {

using internal::dot;
using internal::next3;
using internal::prev3;

constexpr int CORRECTION_PASSES = 5;
constexpr double REQUIRED_WEIGHT = 100.0;

// Weight of ball triangle k at P: its angle there, through a factor that favours wide
// corners; 0 when the triangle is flat at P.
double corner_weight(const WorkMesh* mesh, const VertexBall& ball, int k) {
    const WorkTriangle& T = mesh->triangles[ball.triangle[k]];
    const int j = ball.vertex_index[k];
    const WorkVertex& P = mesh->vertices[T.v[j]];
    double a[3], b[3], axb[3];
    internal::edge_vector(P, mesh->vertices[T.v[next3(j)]], a);
    internal::edge_vector(P, mesh->vertices[T.v[prev3(j)]], b);
    internal::cross(a, b, axb);
    const double cross_length = internal::norm(axb);
    if (!(cross_length > 0.0)) return 0.0;
    const double c = std::clamp(dot(a, b) / (internal::norm(a) * internal::norm(b)), -1.0, 1.0);
    const double alpha = std::acos(c);
    const double r = cross_length / alpha;
    const double q = (r - 1.0) * std::sqrt(r * r + 6.0 * r + 1.0) + r * r + 2.0 * r + 1.0;
    double w = alpha;
    if (q > 0.0 && 4.0 * r / q > 0.0) w = 4.0 * r / q;
    if ((T.edge_flags[next3(j)] | T.edge_flags[prev3(j)]) & FLAG_REQUIRED) w *= REQUIRED_WEIGHT;
    return w;
}

// 2.4 Bends n towards the ball triangles it makes more than the ridge angle with; true when
// the vertex must become a corner. Counts the corrections made.
bool correct_normal(const WorkMesh* mesh, const VertexBall& ball, double cmin, double n[3],
                    int* corrections) {
    bool corrected = false;
    for (int pass = 0; pass < CORRECTION_PASSES; ++pass) {
        double dmin = 1.0, dmax = 0.0;
        for (int k = 1; k <= ball.count; ++k) {
            const double d = dot(n, mesh->triangles[ball.triangle[k]].normal);
            dmin = std::min(dmin, d);
            dmax = std::max(dmax, d);
        }
        if (dmin > cmin) return corrected;
        if (dmax < cmin) return true;
        ++*corrections;
        corrected = true;
        double m[3] = {0, 0, 0};
        for (int k = 1; k <= ball.count; ++k) {
            const double* tn = mesh->triangles[ball.triangle[k]].normal;
            const double w = (1.05 - dot(n, tn)) * (1.05 - dot(n, tn));
            for (int c = 0; c < 3; ++c) m[c] += w * tn[c];
        }
        internal::normalise(m);
        for (int c = 0; c < 3; ++c) n[c] = 0.7 * n[c] + 0.3 * m[c];
        internal::normalise(n);
    }
    return true;
}

}  // namespace

int norpoi(WorkMesh* mesh, int, int correct) {
    routine_stack_push("norpoi");
    ++mesh->stamp;
    // 1.
    if (correct == 1 && engine_options.verbosity < -4) primsg(1011, 0);
    mesh_stats.null_normal_count = 0;
    const double cmin = std::min(0.0, engine_options.cos_ridge_angle);
    int corrections = 0;
    VertexBall ball;
    // 2. One record per corner not yet covered by the sector of an earlier one.
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        for (int i = 0; i < 3; ++i) {
            WorkTriangle& T = mesh->triangles[t];
            if (T.v[0] <= 0 || T.corner_normal[i] != 0) continue;
            const int p = T.v[i];
            // 2.1
            if (mesh->normal_count > mesh->normal_capacity - 2 && zaldy3(mesh, 1) == 0) {
                routine_stack_pop();
                return 0;
            }
            const int record = ++mesh->normal_count;
            WorkNormal& N = mesh->normals[record];
            N.n[0] = N.n[1] = N.n[2] = 0.0;
            N.cone = 1.0;
            // 2.2 The sector shares the record.
            T.corner_normal[i] = record;
            const int count = collect_vertex_ball(mesh, t, i, &ball);
            if (count <= 0) {
                std::copy(T.normal, T.normal + 3, N.n);
                continue;
            }
            for (int k = 1; k <= count; ++k) {
                mesh->triangles[ball.triangle[k]].corner_normal[ball.vertex_index[k]] = record;
            }
            // 2.3 Weighted sum of the triangle normals.
            int counted = 0;
            for (int k = 1; k <= count; ++k) {
                const WorkTriangle& B = mesh->triangles[ball.triangle[k]];
                if (B.quality < 1e-6) continue;
                const double w = corner_weight(mesh, ball, k);
                if (w == 0.0) continue;
                for (int c = 0; c < 3; ++c) N.n[c] += w * B.normal[c];
                ++counted;
            }
            // 2.4
            if (counted == 0) {
                std::copy(T.normal, T.normal + 3, N.n);
            } else if (internal::normalise(N.n) == 0.0) {
                ++mesh_stats.null_normal_count;
            }
            if (mesh->vertices[p].flags & VERTEX_CORNER) continue;
            if (correct == 1 && correct_normal(mesh, ball, cmin, N.n, &corrections)) {
                mesh->vertices[p].flags |= VERTEX_CORNER;
            }
            // 2.5
            N.cone = std::min(N.cone, dot(N.n, T.normal));
        }
    }
    // 3.
    if (corrections > 0 && engine_options.verbosity < 0) {
        message_args.ints[0] = corrections;
        prierr(KIND_WARNING, 4015, -1);
    }
    routine_stack_pop();
    return 1;
}

}  // namespace polish
