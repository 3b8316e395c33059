// Denoising along the vertex normals.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/EdgeHash.h"
#include "engine/EngineOptions.h"
#include "engine/PointerTable.h"
#include "engine/Smoothing.h"
#include "engine/SurfaceIdentification.h"
#include "engine/internal/RoutineName.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {
namespace {

// Width of the Gaussian in model units, for the distance and the height alike.
constexpr double WIDTH = 0.8;

struct Work {
    double* q = nullptr;  ///< 3 per vertex: the new positions
    // Set to 1 once the vertex has received its new position in the current iteration; a vertex
    // that no closed ball reaches keeps 0 and stays put.
    std::uint8_t* done = nullptr;
    ~Work() {
        // The struct owns both arrays, so the return after a failed allocation also releases the
        // one that succeeded. A copy would hold the same pointers, so pass it by reference only.
        M_free(q);
        M_free(done);
    }
};

// The new position of corner k of t (whose ball is closed) into q.
void denoised_position(const WorkMesh* mesh, int t, int k, const VertexBall& ball, double q[3]) {
    const WorkTriangle& T = mesh->triangles[t];
    const double* n = mesh->normals[T.corner_normal[k]].n;
    const double g = 1.0 / (2.0 * WIDTH * WIDTH);
    double P[3];
    internal::point_of(mesh->vertices[T.v[k]], P);
    double W = 0.0, H = 0.0;
    for (int b = 1; b <= ball.count; ++b) {
        const WorkTriangle& B = mesh->triangles[ball.triangle[b]];
        double x[3], d[3];
        // Ball entries count from 1. Taking the corner after the centre vertex in each triangle
        // visits each ring neighbour of a closed ball once.
        internal::point_of(mesh->vertices[B.v[(ball.vertex_index[b] + 1) % 3]], x);
        internal::sub(P, x, d);
        const double h = internal::dot(n, d);
        // With WIDTH 0.8, g is 0.78125. A neighbour 0.8 away in the tangent plane weighs
        // exp(-0.5), about 0.61; one 0.8 away straight along the normal weighs exp(-1), about
        // 0.37, so neighbours across a step pull less.
        const double w = std::exp(-g * internal::dot(d, d)) * std::exp(-g * h * h);
        W += w;
        H += w * h;
    }
    for (int c = 0; c < 3; ++c) q[c] = P[c];
    // Guards the division below. A lone neighbour at distance 7 and height 0 weighs about 2e-17,
    // so the vertex keeps its position.
    if (W < 1e-14) return;
    // The step runs along n only, by the weighted mean height: a vertex standing 0.1 above its
    // neighbours on average goes down by 0.1 and does not slide sideways.
    for (int c = 0; c < 3; ++c) q[c] -= H / W * n[c];
}

}  // namespace

// Each iteration computes the new positions into q from the old coordinates and writes them back
// together. norpoi runs once before the loop, and the iterations read the corner normals it
// leaves. Returns 1 when the loop has ended, 0 when norpoi or an allocation fails.
int denois(WorkMesh* mesh) {
    const internal::RoutineName name("denois");
    const int nv = mesh->vertex_count;
    for (int p = 1; p <= nv; ++p) mesh->vertices[p].mark = static_cast<std::int16_t>(mesh->stamp);
    if (!norpoi(mesh, 0, 0)) return 0;
    Work w;
    // Vertices are numbered from 1, hence the extra entry. Widening nv first keeps the product out
    // of int range limits.
    w.q = static_cast<double*>(M_calloc(3 * (std::uint64_t(nv) + 1), sizeof(double), "denois"));
    w.done = static_cast<std::uint8_t*>(M_calloc(std::uint64_t(nv) + 1, 1, "denois"));
    if (w.q == nullptr || w.done == nullptr) {
        message_args.text1 = "quads/coo";
        prierr(KIND_ERROR, 2, -1);
        return 0;
    }
    double* Q = w.q;
    const bool talk = std::abs(engine_options.verbosity) > 4;
    double residual = 1.0, first = 0.0;
    VertexBall ball;
    // Stops once an iteration's movement falls to 1% of the first one's, or grows beyond twice it.
    for (int it = 1;
         it <= engine_options.smoothing_iterations && 0.01 < residual && residual <= 2.0; ++it) {
        const std::int16_t S = static_cast<std::int16_t>(++mesh->stamp);
        // Every vertex stays unless a closed ball moves it (unused ones included).
        for (int p = 1; p <= nv; ++p) {
            internal::point_of(mesh->vertices[p], Q + 3 * p);
            w.done[p] = 0;
        }
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            const WorkTriangle& T = mesh->triangles[t];
            if (T.v[0] <= 0) continue;
            for (int k = 0; k < 3; ++k) {
                const int p = T.v[k];
                if (w.done[p]) continue;
                if (collect_vertex_ball(mesh, t, k, &ball) < 1 || !ball.closed) continue;
                // Without a normal this corner cannot be used, but done stays 0, so another
                // triangle at the same vertex may still supply one.
                if (T.corner_normal[k] <= 0) continue;
                w.done[p] = 1;
                mesh->vertices[p].mark = static_cast<std::int16_t>(S + 1);
                // Neighbours are read from the mesh, not from Q, so no vertex sees one already
                // moved in this iteration.
                denoised_position(mesh, t, k, ball, Q + 3 * p);
            }
        }
        double r = 0.0;
        for (int p = 1; p <= nv; ++p) {
            WorkVertex& v = mesh->vertices[p];
            double x[3];
            internal::point_of(v, x);
            r += internal::distance2(x, Q + 3 * p);
            v.x = Q[3 * p];
            v.y = Q[3 * p + 1];
            v.z = Q[3 * p + 2];
        }
        if (it == 1) first = r;
        // With a first sum of 4, a later sum of 0.03 gives 0.0075 and ends the loop. A first sum
        // of at most 1e-6 is used undivided, which ends it at once.
        residual = first > 1e-6 ? r / first : r;
        if (talk) {
            message_args.ints[0] = it;
            message_args.reals[0] = residual;
            primsg(1051, 0);
        }
    }
    if (talk) primsg(11, 0);
    return 1;
}

}  // namespace polish
