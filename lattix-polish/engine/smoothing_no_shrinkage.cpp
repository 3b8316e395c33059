// Smoothing without shrinkage.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/EdgeHash.h"
#include "engine/EngineOptions.h"
#include "engine/PointerTable.h"
#include "engine/Smoothing.h"
#include "engine/SurfaceIdentification.h"
#include "engine/TriangleKernels.h"
#include "engine/internal/RoutineName.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {
namespace {

// A vertex carrying any of these flags is refused by movable_ball and so keeps its position
// throughout.
constexpr std::uint8_t FROZEN = VERTEX_CORNER | FLAG_RIDGE | FLAG_REQUIRED;

// The work arrays, freed on every exit.
struct Work {
    // The positions on entry. They are not updated during the run, because the tolerance limits
    // the total distance from them.
    double* start = nullptr;  ///< 3 per vertex
    double* q = nullptr;      ///< 3 per vertex: the inflated positions
    // Set when the inflating step has moved the vertex in q, and cleared when the deflating step
    // has dealt with it.
    std::uint8_t* inflated = nullptr;
    ~Work() {
        M_free(start);
        M_free(q);
        M_free(inflated);
    }
};

// Keeps the ball walk stopping at ridges while the smoothing runs.
class StopAtRidges {
public:
    // Saves the global setting and restores it in the destructor, so any return from noshrk puts
    // it back. Copying is deleted because a second object would restore it again at another time.
    StopAtRidges() : saved_(ball_stops_at_ridges) { ball_stops_at_ridges = 1; }
    ~StopAtRidges() { ball_stops_at_ridges = saved_; }
    StopAtRidges(const StopAtRidges&) = delete;
    StopAtRidges& operator=(const StopAtRidges&) = delete;

private:
    int saved_;
};

// Centre of the neighbours of corner k of t, read from pos (3 per vertex; null: the current
// positions): the mean of the ring for a closed ball; for an open one (a vertex on a line)
// the middle of its two line neighbours, only when t's side from corner k to k + 1 is the
// flagged line side. False when there is no centre to move to.
bool centre(const WorkMesh* mesh, int t, int k, const VertexBall& ball, const double* pos,
            double m[3]) {
    m[0] = m[1] = m[2] = 0.0;
    auto add = [&](int q, double w) {
        double x[3];
        if (pos == nullptr) internal::point_of(mesh->vertices[q], x);
        // With pos given, x is left unfilled and the coordinates come from pos. Vertex q starts at
        // 3 * q, as in the work arrays.
        for (int c = 0; c < 3; ++c) m[c] += w * (pos ? pos[3 * q + c] : x[c]);
    };
    if (ball.closed) {
        // The count is at least 1 here, because callers go through movable_ball first.
        const double w = 1.0 / ball.count;
        for (int b = 1; b <= ball.count; ++b) {
            const WorkTriangle& B = mesh->triangles[ball.triangle[b]];
            add(B.v[(ball.vertex_index[b] + 1) % 3], w);
        }
        return true;
    }
    // Side i lies opposite corner i, so for k = 0 this is side 2, joining corners 0 and 1. In an
    // open ball this picks the triangle at one end, and its other triangles return false.
    if (mesh->triangles[t].edge_flags[(k + 2) % 3] == 0) return false;
    const WorkTriangle& first = mesh->triangles[ball.triangle[1]];
    const WorkTriangle& last = mesh->triangles[ball.triangle[ball.count]];
    // The open fan's outer vertices are the next corner in its first triangle and the previous
    // corner in its last one; each gets half the weight.
    add(first.v[(ball.vertex_index[1] + 1) % 3], 0.5);
    add(last.v[(ball.vertex_index[ball.count] + 2) % 3], 0.5);
    return true;
}

// The ball of corner k of t when p may move there; false otherwise.
bool movable_ball(const WorkMesh* mesh, int t, int k, VertexBall* ball) {
    const WorkVertex& P = mesh->vertices[mesh->triangles[t].v[k]];
    return collect_vertex_ball(mesh, t, k, ball) >= 1 && !(P.flags & FROZEN);
}

// Rebuilds the box from an empty one, so it can shrink as well as grow. Deleted vertices are left
// out, as their coordinates must not stretch it.
void refresh_box(const WorkMesh* mesh) {
    for (int c = 0; c < 3; ++c) {
        mesh_stats.bbox_min[c] = EMPTY_BOX_MIN;
        mesh_stats.bbox_max[c] = EMPTY_BOX_MAX;
    }
    for (int p = 1; p <= mesh->vertex_count; ++p) {
        const WorkVertex& v = mesh->vertices[p];
        if (v.flags & VERTEX_DELETED) continue;
        const double x[3] = {v.x, v.y, v.z};
        for (int c = 0; c < 3; ++c) {
            mesh_stats.bbox_min[c] = std::min(mesh_stats.bbox_min[c], x[c]);
            mesh_stats.bbox_max[c] = std::max(mesh_stats.bbox_max[c], x[c]);
        }
    }
    double d[3];
    internal::sub(mesh_stats.bbox_max, mesh_stats.bbox_min, d);
    mesh_stats.bbox_diagonal = internal::norm(d);
}

// New quality and normal of every live triangle; a normal that turned keeps no corner
// normals, so that norpoi makes them again.
void refresh_triangles(WorkMesh* mesh) {
    // The limit is never below 0.9999, a turn of about 0.8 degrees: a geom_approx_cos of 0.95 has
    // no effect here, while 0.99995 makes the test stricter.
    const double limit = std::max(engine_options.geom_approx_cos, 0.9999);
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        WorkTriangle& T = mesh->triangles[t];
        if (T.v[0] <= 0) continue;
        double p[3][3], n[3];
        for (int c = 0; c < 3; ++c) internal::point_of(mesh->vertices[T.v[c]], p[c]);
        triangle_normal_quality(p[0], p[1], p[2], &T.quality, n);
        // The quality is replaced in any case, the normal only past the limit. A turn of 2 degrees
        // gives about 0.9994 and replaces it; smaller turns keep the old normal together with its
        // corner normals.
        if (internal::dot(T.normal, n) < limit) {
            std::copy(n, n + 3, T.normal);
            for (int& c : T.corner_normal) c = 0;
        }
    }
}

}  // namespace

// Each iteration pushes the vertices away from the centre of their neighbours and then pulls them
// back slightly more, which evens out bumps without the steady shrinking of plain averaging. Box,
// triangles and normals are rebuilt afterwards. Returns 0 on a failed allocation, otherwise
// norpoi's result. The changed iteration count, min_size and gradation stay in engine_options
// after the return.
int noshrk(WorkMesh* mesh) {
    const internal::RoutineName name("noshrk");
    const int verbosity = engine_options.verbosity;
    if (verbosity < -4) primsg(1050, 0);
    // A request for 100 iterations becomes 256, while 200 stays 200.
    if (engine_options.smoothing_iterations < 150) engine_options.smoothing_iterations = 256;
    const int iterations = engine_options.smoothing_iterations;
    const int nv = mesh->vertex_count;

    Work w;
    w.start = static_cast<double*>(M_calloc(3 * (std::uint64_t(nv) + 1), sizeof(double), "noshrk"));
    w.q = static_cast<double*>(M_calloc(3 * (std::uint64_t(nv) + 1), sizeof(double), "noshrk"));
    w.inflated = static_cast<std::uint8_t*>(M_calloc(std::uint64_t(nv) + 1, 1, "noshrk"));
    if (w.start == nullptr || w.q == nullptr || w.inflated == nullptr) {
        message_args.text1 = "noshrk";
        prierr(KIND_ERROR, 2, -1);
        return 0;
    }
    double* start = w.start;
    double* Q = w.q;
    for (int p = 1; p <= nv; ++p) {
        WorkVertex& v = mesh->vertices[p];
        internal::point_of(v, start + 3 * p);
        // During this routine size holds the distance from the start position at the last accepted
        // move, so a vertex that never moves ends with 0.
        v.size = 0.0;
    }
    const std::int16_t S = static_cast<std::int16_t>(++mesh->stamp);

    const double tolerance = engine_options.tolerance;
    // A diagonal of 100 and a tolerance of 0.05 give min(0.1, 0.05) = 0.05, and a min_size of
    // 0.000005.
    const double scale = std::min(mesh_stats.bbox_diagonal / 1000.0, tolerance);
    engine_options.min_size = scale / 10000.0;
    engine_options.gradation = -1.0;
    // These starting values only let the first iteration run; it then sets both from the measured
    // movement.
    double residual = 2.0, target = 1.0;
    const StopAtRidges stop;
    VertexBall ball;

    // Without a positive tolerance no vertex may move at all.
    for (int it = 1; it <= iterations && residual > target && scale > 0.0; ++it) {
        // Inflating step.
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            const WorkTriangle& T = mesh->triangles[t];
            if (T.v[0] <= 0) continue;
            for (int k = 0; k < 3; ++k) {
                const int p = T.v[k];
                if (w.inflated[p]) continue;
                WorkVertex& P = mesh->vertices[p];
                // Q is filled before the tests that may skip the vertex, because the deflating
                // step reads the neighbours from Q, including those that are not allowed to move.
                internal::point_of(P, Q + 3 * p);
                if (T.edge_flags[(k + 2) % 3] & FLAG_REQUIRED) continue;
                if (!movable_ball(mesh, t, k, &ball)) continue;
                double m[3];
                if (!centre(mesh, t, k, ball, nullptr, m)) continue;
                double* q = Q + 3 * p;
                // A vertex at 1.0 with its centre at 0 goes to 1.33. The centre comes from the
                // mesh, which this step leaves unchanged, so the order of the triangles does not
                // matter to it.
                for (int c = 0; c < 3; ++c) q[c] += 0.33 * (q[c] - m[c]);
                w.inflated[p] = 1;
            }
        }
        // Deflating step.
        double largest = 0.0;
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            const WorkTriangle& T = mesh->triangles[t];
            if (T.v[0] <= 0) continue;
            for (int k = 0; k < 3; ++k) {
                const int p = T.v[k];
                if (!w.inflated[p]) continue;
                if (T.edge_flags[(k + 2) % 3] & FLAG_REQUIRED) continue;
                if (!movable_ball(mesh, t, k, &ball)) {
                    w.inflated[p] = 0;
                    continue;
                }
                double m[3];
                // The flag stays set here, so that the triangle holding the flagged line side can
                // still finish this vertex.
                if (!centre(mesh, t, k, ball, Q, m)) continue;
                // Cleared before the tolerance test, so a refused move is not tried again from
                // another triangle.
                w.inflated[p] = 0;
                double x[3];
                // Following the example above, 1.33 with a centre still at 0 becomes 0.8778,
                // slightly nearer the centre than the original 1.0.
                for (int c = 0; c < 3; ++c) x[c] = Q[3 * p + c] - 0.34 * (Q[3 * p + c] - m[c]);
                const double moved = std::sqrt(internal::distance2(x, start + 3 * p));
                // Measured from the start position, so small steps cannot add up beyond the
                // tolerance. The negated form also refuses a distance that is not a number; the
                // vertex then keeps its last accepted position.
                if (!(moved < tolerance)) continue;
                WorkVertex& P = mesh->vertices[p];
                double here[3];
                internal::point_of(P, here);
                largest = std::max(largest, internal::distance2(x, here));
                P.size = moved;
                // Writing into the mesh at once does not disturb later vertices, as their centres
                // are read from Q.
                P.x = x[0];
                P.y = x[1];
                P.z = x[2];
            }
        }
        // largest is a squared distance: a greatest move of 0.01 with scale 0.05 gives 0.0001 /
        // 0.05 = 0.002.
        residual = largest / scale;
        // With 256 iterations a first residual of 0.8 sets the target to 0.8 / 16 = 0.05, and one
        // of 40 is capped at 1. If nothing moved, both are 0 and the loop ends.
        if (it == 1) target = std::min(1.0, residual / std::sqrt(double(iterations)));
        if (std::abs(verbosity) > 4) {
            message_args.ints[0] = it;
            message_args.reals[0] = residual;
            message_args.reals[1] = target;
            primsg(10, 0);
        }
    }
    if (std::abs(verbosity) > 4) primsg(11, 0);
    for (int p = 1; p <= nv; ++p) mesh->vertices[p].mark = S;

    // The order matters: both refreshes need the final positions, and norpoi must come last to
    // refill the corner normals that refresh_triangles cleared.
    refresh_box(mesh);
    refresh_triangles(mesh);
    return norpoi(mesh, 0, 1);
}

}  // namespace polish
