// The quadrangle conversion driver and the pairing of neighbouring triangles.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/Compaction.h"
#include "engine/EngineOptions.h"
#include "engine/PointerTable.h"
#include "engine/QuadConversion.h"
#include "engine/internal/RoutineName.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {
namespace {

using internal::next3;
using internal::prev3;

// Drives the conversion of a triangle mesh into quadrangles and chooses which neighbouring
// triangles merge. gristq lets make_pairs mark the pairs, then analar_q adds the side midpoints
// and centres, cassar_q cuts the quadrangles, and with the smoothing option updtop_q and optpo1_q
// follow; each step reads what the one before it left in the mesh. A pair is recorded in the
// triangles alone: state holds the side shared with the partner, and adj across that side turns
// negative on both.
constexpr int UNPAIRED = 10;
constexpr double COS_FOLD = 0.978147;                  // cos 12 degrees
constexpr double COS_LINE_CORNER = -0.81915204428899;  // cos 145 degrees
// With THRESHOLD_STEP this gives stage limits of 0.9, 0.617, 0.333 and 0.05, so good pairs are
// settled before poor ones can claim a triangle.
constexpr double FIRST_THRESHOLD = 0.9;
constexpr double THRESHOLD_STEP = 0.2833333333333333;
constexpr int STAGES = 4;

int verbosity() { return std::abs(static_cast<int>(engine_options.verbosity)); }

bool live(const WorkTriangle& T) { return T.v[0] > 0; }
bool paired(const WorkTriangle& T) { return T.state != UNPAIRED; }

// The candidate triangles, in order; a stacked triangle carries mark 1 until taken off.
struct CandidateStack {
    int* entries = nullptr;
    int capacity = 0;
    int count = 0;
};

// In line mode triangles with a flagged side go first, and the others are stacked only when no
// such triangle is left unpaired. The mark test keeps a triangle from being stacked twice.
int fill_stack(WorkMesh* mesh, CandidateStack& stack, bool line_mode) {
    stack.count = 0;
    auto push = [&](int t) {
        if (stack.count >= stack.capacity) return;
        stack.entries[stack.count++] = t;
        mesh->triangles[t].mark = 1;
    };
    if (line_mode) {
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            const WorkTriangle& T = mesh->triangles[t];
            if (!live(T) || paired(T) || T.mark != 0) continue;
            if (T.edge_flags[0] || T.edge_flags[1] || T.edge_flags[2]) push(t);
        }
        if (stack.count > 0) return stack.count;
    }
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        const WorkTriangle& T = mesh->triangles[t];
        // Paired states are side numbers 0 to 2, so this picks out UNPAIRED.
        if (live(T) && T.state >= 4 && T.mark == 0) push(t);
    }
    return stack.count;
}

void point(const WorkMesh* mesh, int v, double p[3]) { internal::point_of(mesh->vertices[v], p); }

// Cosine of the angle at corner c between the directions to a and b.
double corner_cosine(const WorkMesh* mesh, int c, int a, int b) {
    double pc[3], pa[3], pb[3], u[3], w[3];
    point(mesh, c, pc);
    point(mesh, a, pa);
    point(mesh, b, pb);
    internal::sub(pa, pc, u);
    internal::sub(pb, pc, w);
    const double l = internal::norm(u) * internal::norm(w);
    return l > 0.0 ? internal::dot(u, w) / l : 1.0;
}

// Quality of the quadrangle t would make with the triangle across its side e (0: refused).
double candidate_quality(const WorkMesh* mesh, int t, int e) {
    const WorkTriangle& T = mesh->triangles[t];
    if (T.edge_flags[e] != 0) return 0.0;
    const int u = std::abs(T.adj[e]);
    if (u == 0 || u > t) return 0.0;  // each pair is examined from its higher-numbered triangle
    const WorkTriangle& U = mesh->triangles[u];
    if (!live(U) || paired(U)) return 0.0;
    if (internal::dot(T.normal, U.normal) < COS_FOLD) return 0.0;
    const int s = T.adj_edge[e];
    // Side e lies opposite corner e, so p1 and p3 end the shared side and p0 and p2 are the two
    // apexes. For T = (1, 2, 3), e = 0 and apex 9 in U, the quadrangle is (1, 2, 9, 3); cut_pair
    // uses the same order.
    const int p0 = T.v[e], p1 = T.v[next3(e)], p2 = U.v[s], p3 = T.v[prev3(e)];
    // A corner between two line sides keeps its shape only up to 145 degrees.
    if (T.edge_flags[prev3(e)] && U.edge_flags[next3(s)] &&
        corner_cosine(mesh, p1, p0, p2) < COS_LINE_CORNER) {
        return 0.0;
    }
    // The same test at p3, the other end of the shared side, where the line sides are next3(e) of
    // T and prev3(s) of U.
    if (T.edge_flags[next3(e)] && U.edge_flags[prev3(s)] &&
        corner_cosine(mesh, p3, p2, p0) < COS_LINE_CORNER) {
        return 0.0;
    }
    double p[4][3], q = 0.0, n[3];
    point(mesh, p0, p[0]);
    point(mesh, p1, p[1]);
    point(mesh, p2, p[2]);
    point(mesh, p3, p[3]);
    // The score is that of the worst corner. Two flat equilateral triangles give corners of 60 and
    // 120 degrees, scored 60/90 and 2 - 120/90, both 0.667: too low for the 0.9 stage, enough for
    // the 0.617 one.
    return quad_quality(p[0], p[1], p[2], p[3], &q, n) ? q : 0.0;
}

int pairing_pass(WorkMesh* mesh, CandidateStack& stack, double threshold) {
    int pairs = 0;
    for (int k = 0; k < stack.count && stack.entries[k] != 0; ++k) {
        const int t = stack.entries[k];
        WorkTriangle& T = mesh->triangles[t];
        // Cleared before the checks, so a triangle that stays unpaired can be stacked by the next
        // fill.
        T.mark = 0;
        if (!live(T) || paired(T)) continue;
        int best_side = -1;
        // A side must beat the limit strictly; refused sides score 0 and cannot win, and a tie
        // keeps the lower side.
        double best = threshold;
        for (int e = 0; e < 3; ++e) {
            const double q = candidate_quality(mesh, t, e);
            if (q > best) {
                best = q;
                best_side = e;
            }
        }
        if (best_side < 0) continue;
        const int u = std::abs(T.adj[best_side]), s = T.adj_edge[best_side];
        WorkTriangle& U = mesh->triangles[u];
        // Both halves are written together because cassar_q starts from the lower-numbered
        // triangle and reads the partner's state.
        T.adj[best_side] = -u;
        U.adj[s] = -t;
        T.state = static_cast<std::uint8_t>(best_side);
        U.state = static_cast<std::uint8_t>(s);
        ++pairs;
    }
    return pairs;
}

int live_vertex_count(const WorkMesh* mesh) {
    int n = 0;
    for (int v = 1; v <= mesh->vertex_count; ++v)
        n += (mesh->vertices[v].flags & VERTEX_DELETED) == 0;
    return n;
}

// Pairs triangles in stages of falling quality threshold; the number of pairs, or -1 when
// the stack cannot be had.
int make_pairs(WorkMesh* mesh) {
    CandidateStack stack;
    stack.capacity = mesh->triangle_count;
    stack.entries =
        static_cast<int*>(M_calloc(std::uint64_t(stack.capacity) + 1, sizeof(int), "quads/stack"));
    if (stack.entries == nullptr) {
        message_args.is_error = 1;
        message_args.number = 2;
        message_args.text1 = "quads/stack";
        prierr(KIND_ERROR, 2, -1);
        return -1;
    }
    if (engine_options.verbosity < -4) primsg(4013, 0);
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        mesh->triangles[t].mark = 0;
        mesh->triangles[t].state = UNPAIRED;
    }
    int pairs = 0;
    double threshold = FIRST_THRESHOLD;
    for (int stage = 0; stage < STAGES; ++stage, threshold -= THRESHOLD_STEP) {
        int stage_pairs = 0, filled = 0;
        // Each further round needs at least one new pair, so the loop ends; with none made, the
        // limit is lowered.
        for (;;) {
            filled = fill_stack(mesh, stack, stage == 0);
            if (filled == 0) break;
            const int made = pairing_pass(mesh, stack, threshold);
            stage_pairs += made;
            if (made == 0) break;
        }
        if (stage_pairs > 0 && verbosity() >= 3) {
            message_args.ints[0] = filled;
            message_args.ints[1] = stage_pairs;
            primsg(2014, 0);
        }
        pairs += stage_pairs;
    }
    M_free(stack.entries);
    return pairs;
}

}  // namespace

int gristq(WorkMesh* mesh, int isotropic) {
    (void)isotropic;  // both kinds of run convert alike
    const internal::RoutineName routine("gristq");
    if (verbosity() > 3) primsg(4027, 0);
    if (live_vertex_count(mesh) < mesh->vertex_count && !taspoi(mesh)) return 0;
    const int pairs = make_pairs(mesh);
    if (pairs < 0) return 0;
    if (pairs > 0 && verbosity() == 2) {
        message_args.ints[0] = mesh->triangle_count - 2 * pairs;
        message_args.ints[1] = pairs;
        primsg(2014, 0);
    }
    if (engine_options.verbosity < -4) primsg(4014, 0);
    int status = 0;
    analar_q(mesh, &status);
    // At -1 analar_q has already reported the error itself.
    if (status == -1) return 0;
    if (status != 0) {
        // The vertex room ran out: the capacity warning becomes an error.
        message_args.is_error = 1;
        message_args.number = 4002;
        message_args.text1 = "VERTEX";
        prierr(KIND_ERROR, 4002, -1);
        return 0;
    }
    // The result is the quadrangle count, so 0 covers both an error and a mesh with no live
    // triangle.
    if (cassar_q(mesh) == 0) return 0;
    if (mesh->option_bits & OPT_POINT_SMOOTHING) {
        if (verbosity() > 3) primsg(4028, 0);
        // cassar_q leaves the quadrangles without adjacency, which the walk around a vertex in
        // optpo1_q depends on.
        if (!updtop_q(mesh)) return 0;
        const int moved = optpo1_q(mesh, 0.95);
        if (moved > 0 && verbosity() == 2) {
            message_args.ints[0] = moved;
            primsg(4008, 0);
        }
    }
    return 1;
}

}  // namespace polish
