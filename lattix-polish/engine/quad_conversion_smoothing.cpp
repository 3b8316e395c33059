// Smoothing of the quadrangle mesh: free vertices move in their tangent planes towards the
// mean of the ideal apex positions over the sides facing them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/EngineOptions.h"
#include "engine/QuadConversion.h"
#include "engine/SizeMap.h"
#include "engine/internal/RoutineName.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {
namespace {

// Improves quadrangle shapes by moving vertices in up to six sweeps. optpo1_q visits the vertices
// through their quadrangles and calls relocate, which collects the surrounding quadrangles,
// averages a wished position over them and tries ever shorter steps until acceptable passes one.
// The walk relies on adj and adj_edge, so updtop_q has to run first. Positions, qualities and
// normals are written only for an accepted step, and the done flags that step clears decide what
// is looked at again.
constexpr int SWEEPS = 6;
constexpr int BALL_LIMIT = 64;
const double APEX = std::sqrt(3.0) / 2.0;

struct Corner {
    int quad, k;  ///< the vertex is corner k of quad
};

// Quadrangles around the vertex at corner k of q, walking forward across side k of each;
// false when the walk does not close (boundary, non-manifold or too many) or has fewer than
// two quadrangles.
bool quad_ball(const WorkMesh* mesh, int q, int k, std::vector<Corner>& ball) {
    ball.clear();
    int c = q, j = k;
    do {
        ball.push_back({c, j});
        const WorkQuad& Q = mesh->quads[c];
        if (Q.edge_flags[j] & FLAG_NON_MANIFOLD) return false;
        const int next = Q.adj[j];
        if (next <= 0 || static_cast<int>(ball.size()) > BALL_LIMIT) return false;
        // Side i runs from corner i to i + 1, and a consistently oriented neighbour runs along the
        // shared side the other way, so the vertex is at that side's end: adj_edge 3 gives corner
        // 0.
        j = (Q.adj_edge[j] + 1) % 4;
        c = next;
    } while (c != q || j != k);
    return ball.size() >= 2;
}

void position(const WorkMesh* mesh, int v, double p[3]) {
    internal::point_of(mesh->vertices[v], p);
}

// Local frame at a vertex: unit normal n and tangents t1, t2.
struct Frame {
    double n[3], t1[3], t2[3];
};

bool make_frame(const double normal[3], Frame& f) {
    std::copy(normal, normal + 3, f.n);
    if (internal::normalise(f.n) <= 0.0) return false;
    // Building on the largest component keeps t1 from vanishing. For n = (0, 0, 1), big is 2 and a
    // is 0, giving t1 = (1, 0, 0) and t2 = (0, 1, 0).
    int big = 0;
    for (int c = 1; c < 3; ++c)
        if (std::fabs(f.n[c]) > std::fabs(f.n[big])) big = c;
    if (std::fabs(f.n[big]) <= 0.01) return false;
    const int a = (big + 1) % 3;
    f.t1[0] = f.t1[1] = f.t1[2] = 0.0;
    f.t1[big] = -f.n[a];
    f.t1[a] = f.n[big];
    internal::normalise(f.t1);
    internal::cross(f.n, f.t1, f.t2);
    return true;
}

// Height w = c0 u^2 + c1 u v + c2 v^2 fitted over the neighbours in the frame at p.
bool fit_height(const WorkMesh* mesh, const std::vector<Corner>& ball, const double p[3],
                const Frame& f, double coef[3]) {
    double a[6] = {0, 0, 0, 0, 0, 0}, rhs[3] = {0, 0, 0};
    int samples = 0;
    for (const Corner& c : ball) {
        const WorkQuad& Q = mesh->quads[c.quad];
        // Corners k + 1 and k + 3 are joined to the vertex by a side; the opposite corner is left
        // out. In a closed ball each neighbour comes in twice, from the two quadrangles on its
        // side, which weights all alike.
        for (int side : {1, 3}) {
            double x[3], d[3];
            position(mesh, Q.v[(c.k + side) % 4], x);
            internal::sub(x, p, d);
            const double u = internal::dot(d, f.t1), v = internal::dot(d, f.t2);
            const double w = internal::dot(d, f.n);
            const double b[3] = {u * u, u * v, v * v};
            a[0] += b[0] * b[0], a[1] += b[0] * b[1], a[2] += b[0] * b[2];
            a[3] += b[1] * b[1], a[4] += b[1] * b[2], a[5] += b[2] * b[2];
            for (int r = 0; r < 3; ++r) rhs[r] += b[r] * w;
            ++samples;
        }
    }
    return samples >= 3 && sym3_solve(a, rhs, coef) != 0;
}

// Ideal position of p from the quadrangle around it: the apex of the equilateral triangle
// on its two neighbours, on p's side. False when the neighbours coincide or p lies on their
// line.
bool ideal_point(const WorkMesh* mesh, const Corner& c, const double p[3], double out[3]) {
    const WorkQuad& Q = mesh->quads[c.quad];
    double a[3], b[3], ab[3], mid[3], d[3];
    position(mesh, Q.v[(c.k + 1) % 4], a);
    position(mesh, Q.v[(c.k + 3) % 4], b);
    internal::sub(b, a, ab);
    const double l = internal::norm(ab);
    if (l <= 0.0) return false;
    for (int i = 0; i < 3; ++i) mid[i] = 0.5 * (a[i] + b[i]);
    internal::sub(p, mid, d);
    // Removing the part along ab leaves the direction at right angles to it. With a = (0, 0), b =
    // (2, 0) and p = (1.5, 0.5), along is 0.25, d becomes (0, 0.5) and the apex is (1, 1.732).
    const double along = internal::dot(d, ab) / (l * l);
    for (int i = 0; i < 3; ++i) d[i] -= along * ab[i];
    if (internal::normalise(d) <= 0.0) return false;
    for (int i = 0; i < 3; ++i) out[i] = mid[i] + APEX * l * d[i];
    return true;
}

// Working state for one optpo1_q run. relocate fills ball and acceptable reads it, so entry i of
// the quality and normal arrays belongs to ball[i]. The done flags are indexed by the mesh's own
// numbers, from 1.
struct Smoother {
    WorkMesh* mesh;
    std::vector<char> quad_done, vertex_done;
    std::vector<Corner> ball;
    double quality_factor = 1.0;

    // Quality of every quadrangle of the ball with p at x; false when one fails the floor.
    bool acceptable(int p, const double x[3], const double n[3], double floor,
                    std::vector<double>& qualities, std::vector<double>& normals) {
        for (size_t i = 0; i < ball.size(); ++i) {
            const WorkQuad& Q = mesh->quads[ball[i].quad];
            double c[4][3];
            for (int k = 0; k < 4; ++k) {
                // The trial position stands in for p here, so a rejected step leaves the mesh as
                // it was.
                if (Q.v[k] == p) {
                    std::copy(x, x + 3, c[k]);
                } else {
                    position(mesh, Q.v[k], c[k]);
                }
            }
            if (!quad_quality(c[0], c[1], c[2], c[3], &qualities[i], &normals[3 * i]) ||
                qualities[i] < floor) {
                return false;
            }
            for (int side : {1, 3}) {
                double e[3];
                internal::sub(c[(ball[i].k + side) % 4], x, e);
                const double l = internal::norm(e);
                if (l <= 0.0) return false;
                // Runs from 2 for a side in the tangent plane down to 0 for one along the normal;
                // a side 30 degrees out of the plane gives 2 (1 - 0.5) = 1. geom_approx is the
                // lower limit.
                const double steep = 2.0 * (1.0 - std::fabs(internal::dot(n, e)) / l);
                if (steep < engine_options.geom_approx - 1e-6) return false;
            }
        }
        return true;
    }

    // Tries to move the vertex at corner k of q; the squared move, or -1 when it stays.
    double relocate(int q, int k) {
        const WorkQuad& start = mesh->quads[q];
        const int p = start.v[k];
        WorkVertex& V = mesh->vertices[p];
        const int record = start.corner_normal[k];
        Frame f;
        if (record <= 0 || !make_frame(mesh->normals[record].n, f)) return -1.0;
        if (!quad_ball(mesh, q, k, ball)) return -1.0;
        double x[3];
        position(mesh, p, x);
        double coef[3] = {0, 0, 0};
        bool lifted = false;
        // A failed fit clears fit_ok, so later tries skip the fit and the vertex moves in the flat
        // tangent plane.
        if (V.fit_ok == 1) {
            lifted = fit_height(mesh, ball, x, f, coef);
            if (!lifted) V.fit_ok = 0;
        }
        double target[3] = {0, 0, 0}, qmin = 1.0;
        for (const Corner& c : ball) {
            double ideal[3];
            if (!ideal_point(mesh, c, x, ideal)) return -1.0;
            for (int i = 0; i < 3; ++i) target[i] += ideal[i] / double(ball.size());
            qmin = std::min(qmin, mesh->quads[c.quad].quality);
        }
        double d[3];
        internal::sub(target, x, d);
        const double du = internal::dot(d, f.t1), dv = internal::dot(d, f.t2);
        // The worst quality around the vertex must rise by at least 1 %. The sweep factor takes
        // over from the fourth sweep, at about 1.028, 1.049 and 1.070, so later moves must gain
        // more.
        const double floor = qmin * std::max(1.01, quality_factor);
        std::vector<double> qualities(ball.size()), normals(3 * ball.size());
        for (double step = 0.6; step > 0.0; step -= 0.1) {
            const double u = step * du, v = step * dv;
            double cand[3], n[3];
            const double w = lifted ? coef[0] * u * u + coef[1] * u * v + coef[2] * v * v : 0.0;
            // The slope of the fitted height tilts the normal.
            const double wu = lifted ? 2.0 * coef[0] * u + coef[1] * v : 0.0;
            const double wv = lifted ? coef[1] * u + 2.0 * coef[2] * v : 0.0;
            for (int i = 0; i < 3; ++i) {
                cand[i] = x[i] + u * f.t1[i] + v * f.t2[i] + w * f.n[i];
                n[i] = f.n[i] - wu * f.t1[i] - wv * f.t2[i];
            }
            internal::normalise(n);
            if (!acceptable(p, cand, n, floor, qualities, normals)) continue;
            const double moved2 = internal::distance2(x, cand);
            V.x = cand[0], V.y = cand[1], V.z = cand[2];
            // Reopens the vertex, its neighbours and the quadrangles around it, since their best
            // positions may have changed; higher-numbered quadrangles are met again within the
            // same sweep.
            vertex_done[size_t(p)] = 0;
            for (size_t i = 0; i < ball.size(); ++i) {
                WorkQuad& Q = mesh->quads[ball[i].quad];
                Q.quality = qualities[i];
                std::copy(&normals[3 * i], &normals[3 * i] + 3, Q.normal);
                quad_done[size_t(ball[i].quad)] = 0;
                for (int side : {1, 3}) vertex_done[size_t(Q.v[(ball[i].k + side) % 4])] = 0;
                const int r = Q.corner_normal[ball[i].k];
                if (r > 0) {
                    std::copy(n, n + 3, mesh->normals[r].n);
                    mesh->normals[r].cone = 1.0;
                }
            }
            // A second loop, because quadrangles may share a normal record: resetting cone to 1
            // while taking the minimum would wipe out values from earlier quadrangles.
            for (const Corner& c : ball) {
                const int r = mesh->quads[c.quad].corner_normal[c.k];
                if (r > 0) {
                    mesh->normals[r].cone = std::min(mesh->normals[r].cone,
                                                     internal::dot(n, mesh->quads[c.quad].normal));
                }
            }
            return moved2;
        }
        return -1.0;
    }
};

}  // namespace

int optpo1_q(WorkMesh* mesh, double factor) {
    (void)factor;  // the quality factor follows the sweep number alone
    const internal::RoutineName routine("optpo1_q");
    Smoother s{mesh,
               std::vector<char>(size_t(mesh->quad_count) + 1, 0),
               std::vector<char>(size_t(mesh->vertex_count) + 1, 0),
               {},
               1.0};
    // Compared with squared moves: a tolerance of 0.01 gives 1e-10, so a move under 0.00001 counts
    // as a move but adds nothing to the residual.
    const double threshold = engine_options.tolerance * engine_options.tolerance * 1e-6;
    int total = 0;
    double total_residual = 0.0, first_residual = 0.0;
    for (int sweep = 0; sweep < SWEEPS; ++sweep) {
        s.quality_factor = 0.95 * std::pow(1.02, sweep + 1);
        int moves = 0, candidates = 0;
        double residual = 0.0;
        for (int q = 1; q <= mesh->quad_count; ++q) {
            if (mesh->quads[q].v[0] <= 0 || s.quad_done[size_t(q)]) continue;
            // Set before the corners are tried, because relocate clears it again when a vertex
            // moves.
            s.quad_done[size_t(q)] = 1;
            for (int k = 0; k < 4; ++k) {
                const int p = mesh->quads[q].v[k];
                if (mesh->vertices[p].flags != 0 || s.vertex_done[size_t(p)]) continue;
                s.vertex_done[size_t(p)] = 1;
                ++candidates;
                const double moved2 = s.relocate(q, k);
                if (moved2 < 0.0) continue;
                if (moved2 > threshold) residual += moved2;
                ++moves;
            }
        }
        total += moves;
        total_residual += residual;
        if (moves > 0 && std::abs(static_cast<int>(engine_options.verbosity)) > 2) {
            message_args.ints[0] = moves;
            message_args.reals[0] = residual;
            primsg(4008, 0);
        }
        if (moves == 0) break;
        // Stops when the residual falls below 1 % of the first sweep's, or when under 1 % of the
        // candidates moved: with 500 candidates, 4 moves end it.
        if (sweep == 0) {
            first_residual = residual;
        } else if (0.01 * first_residual > residual || 0.01 * candidates > moves) {
            break;
        }
    }
    // gristq sets only ints[0] before message 4008, so the summed residual must already be in
    // place.
    message_args.reals[0] = total_residual;
    return total;
}

}  // namespace polish
