// The decimation passes: which edges and vertices are offered to the collapse checks, in
// which order, and the swaps that follow.
#include <cmath>
#include <cstdlib>

#include "engine/Decimation.h"
#include "engine/EngineOptions.h"
#include "engine/SwapPasses.h"
#include "engine/TriangleHeap.h"
#include "engine/internal/CollapseCommon.h"
#include "engine/internal/RoutineName.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {

// Upper limit on the relative length of a side that colar1 offers for collapse. At the start value
// a side of 0.70 is offered and one of 0.71 is not, unless its plain length is below min_size.
double short_edge_ratio = 0.7071;
// colar1 adds to this sum and its count together, and none of the passes here clears them, so they
// run on across passes and calls.
double mean_length_sum = 0.0;
int mean_length_count = 0;

namespace {

using internal::next3;
using internal::prev3;

constexpr int MAX_PASSES = 6;
// Any one of these bits on B stops its removal across a side that is not a ridge. FLAG_REFERENCE
// is not among them, so such a vertex depends on the checks further on.
constexpr std::uint8_t NO_FREE_REMOVAL = VERTEX_CORNER | FLAG_RIDGE | FLAG_REQUIRED;

// Empties the work list (not while the heap keeps its positions in the same fields).
void clear_work_list(WorkMesh* mesh) {
    if (triangle_heap.entries != nullptr && triangle_heap.size > 0) return;
    WorkTriangle* tri = mesh->triangles;
    // Slot k's list_entry holds the k-th listed triangle, which need not be triangle k. With a
    // filled heap the same field is a heap position, and this loop would reset the state of
    // unrelated triangles.
    for (int k = 1; k <= mesh->work_list_size; ++k) tri[tri[k].list_entry].state = 0;
    mesh->work_list_size = 0;
}

// Starts a run: a new stamp S given to every triangle, so that a visit marks S + 1.
std::uint8_t start_run(WorkMesh* mesh) {
    // The stamp is cut to a byte and wraps: a stamp of 256 gives mark 0 and handled value 1.
    // Rewriting every mark here keeps a leftover from an older run from passing for handled.
    const auto stamp = static_cast<std::uint8_t>(++mesh->stamp);
    for (int t = 1; t <= mesh->triangle_count; ++t) mesh->triangles[t].mark = stamp;
    return static_cast<std::uint8_t>(stamp + 1);
}

// Refused lets the caller try the next side, while Failed means an error was raised during the
// collapse and ends the run.
enum class Outcome { Refused, Collapsed, Failed };

// How a side of t is measured and tested: the metric phase (length l in the size field) or
// the Hausdorff-like phases (band d, cone cap c).
struct SideTests {
    bool metric;
    double l, d, c;
    bool line_check_always;  ///< the line check for every flagged side, whatever its length
};

// Offers side i of t: A = t.v[i+1], B = t.v[i+2]. A side on a line collapses along it (A onto
// B, else B onto A); any other side removes B onto A when B is a free vertex.
Outcome offer_side(WorkMesh* mesh, int t, int i, const SideTests& how) {
    const WorkTriangle& T = mesh->triangles[t];
    const int ia = next3(i), ib = prev3(i);
    const int B = T.v[ib];
    double e[3];
    internal::edge_vector(mesh->vertices[T.v[ia]], mesh->vertices[B], e);
    const double L = internal::norm(e);
    // L is the plain length, not the metric one. A flagged side no longer than the tolerance skips
    // the line check unless line_check_always is set.
    const bool check_line =
        T.edge_flags[i] != 0 && (how.line_check_always || L > engine_options.tolerance);
    // The collapse answers 0 both for a quiet refusal and after an error, so the error count taken
    // beforehand tells the two apart. coledg, for example, returns 0 with no message when fewer
    // than two triangles surround the vertex.
    const int errors = error_count;
    auto result = [&](int done) {
        if (done) return Outcome::Collapsed;
        return error_count != errors ? Outcome::Failed : Outcome::Refused;
    };
    CollapseWorkspace ws;
    if (T.edge_flags[i] & FLAG_RIDGE) {
        // Each pair is (corner removed, corner kept). The first direction to pass its checks is
        // final: if coledg then refuses, the other direction is not tried.
        for (const auto& [x, q] : {std::pair{ia, ib}, std::pair{ib, ia}}) {
            if (check_line && !ridge_collapse_check(mesh, t, x, q)) continue;
            const int ok = how.metric ? collapse_check_metric_open(mesh, t, x, q, how.l, &ws)
                                      : collapse_check_band_open(mesh, t, x, q, how.d, how.c, &ws);
            if (ok) return result(coledg(mesh, t, x, q, &ws));
        }
        return Outcome::Refused;
    }
    if (mesh->vertices[B].flags & NO_FREE_REMOVAL) return Outcome::Refused;
    if (check_line && !ridge_collapse_check(mesh, t, ib, ia)) return Outcome::Refused;
    // The check and collapse_vertex share this ball and workspace, so the mesh must not change
    // between the two calls.
    VertexBall ball;
    const int ok = how.metric ? collapse_check_metric(mesh, t, ib, how.l, &ball, &ws)
                              : collapse_check_band(mesh, t, ib, how.d, how.c, &ball, &ws);
    if (!ok) return Outcome::Refused;
    return result(collapse_vertex(mesh, &ball, &ws));
}

// The unfrozen sides of t in order until one collapses (Hausdorff-like phases).
Outcome offer_band_sides(WorkMesh* mesh, int t, double d, double c, bool line_check_always) {
    for (int i = 0; i < 3 && mesh->triangles[t].v[0] > 0; ++i) {
        if (mesh->triangles[t].edge_flags[i] & FLAG_REQUIRED) continue;
        // Emptied before each offer, so that the swaps run by the caller start from the triangles
        // of the latest collapse alone.
        clear_work_list(mesh);
        const Outcome o = offer_side(mesh, t, i, SideTests{false, 0.0, d, c, line_check_always});
        if (o != Outcome::Refused) return o;
    }
    return Outcome::Refused;
}

}  // namespace

// Repeats sweeps until one collapses nothing, at most MAX_PASSES times. A handled triangle is
// skipped later unless a change gives it the run's stamp again, as coledg does for those it moves,
// so later sweeps mostly cost a mark test.
int colar1(WorkMesh* mesh, int limit) {
    const internal::RoutineName routine("colar1");
    const std::uint8_t handled = start_run(mesh);
    WorkTriangle* tri = mesh->triangles;
    int total = 0;
    for (int pass = 0; pass < MAX_PASSES; ++pass) {
        int collapsed = 0;
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            if (tri[t].v[0] <= 0 || tri[t].mark == handled) continue;
            tri[t].mark = handled;
            double sum = 0.0;
            Outcome o = Outcome::Refused;
            for (int i = 0; i < 3 && o == Outcome::Refused; ++i) {
                const WorkTriangle& T = tri[t];
                if (T.edge_flags[i] & FLAG_REQUIRED) continue;
                const int A = T.v[next3(i)], B = T.v[prev3(i)];
                // A side is left alone only when both ends lie above limit: with limit 100, side
                // (101, 102) is skipped but (100, 101) is still measured.
                if (A > limit && B > limit) continue;
                double e[3];
                internal::edge_vector(mesh->vertices[A], mesh->vertices[B], e);
                const double L = internal::norm(e);
                const double l = internal::relative_length(mesh, A, B);
                sum += l;
                if (!(L < engine_options.min_size || l < short_edge_ratio)) continue;
                clear_work_list(mesh);
                o = offer_side(mesh, t, i, SideTests{true, l, 0.0, 0.0, false});
            }
            if (o == Outcome::Failed) return total + collapsed;
            if (o == Outcome::Collapsed) ++collapsed;
            // Triangles with long sides stay out of the statistics: lengths 1.0, 1.2 and 1.4 add
            // 1.2, while three of 1.5 add nothing.
            if (sum / 3.0 <= 1.41) {
                mean_length_sum += sum / 3.0;
                ++mean_length_count;
            }
            list_swaps_flipa1(mesh, 0);
        }
        total += collapsed;
        if (collapsed == 0) break;
    }
    return total;
}

int colar2(WorkMesh* mesh, double d, double c) {
    const internal::RoutineName routine("colar2");
    const std::uint8_t handled = start_run(mesh);
    WorkTriangle* tri = mesh->triangles;
    int total = 0;
    for (int pass = 0; pass < MAX_PASSES; ++pass) {
        int collapsed = 0;
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            if (tri[t].v[0] <= 0 || tri[t].mark == handled) continue;
            tri[t].mark = handled;
            const Outcome o = offer_band_sides(mesh, t, d, c, false);
            if (o == Outcome::Failed) return total + collapsed;
            if (o == Outcome::Collapsed) ++collapsed;
            if (mesh->work_list_size > 0) list_swaps_flipa2(mesh, d, c);
        }
        total += collapsed;
        if (collapsed == 0) break;
    }
    return total;
}

// Takes triangles in heap order instead of sweeping the slots. A refused triangle is not put back
// by this loop; coledg passes those it moves to heap_replace once their deviation has grown.
int colar22(WorkMesh* mesh, int target, double d, double c) {
    const internal::RoutineName routine("colar22");
    ++mesh->stamp;
    if (mesh->vertex_count <= target) return 0;
    WorkTriangle* tri = mesh->triangles;
    int total = 0;
    // Collapses are counted in total and subtracted here: with 1000 vertices and a target of 900,
    // the loop ends at total 100.
    while (mesh->vertex_count - total > target) {
        const int t = heap_take_root(tri);
        if (t == 0) break;
        // coledg deletes a triangle by clearing v[0] without taking it out of the heap, so dead
        // entries can surface here.
        if (tri[t].v[0] <= 0 || tri[t].deviation > d) continue;
        const Outcome o = offer_band_sides(mesh, t, d, c, true);
        if (o == Outcome::Failed) break;
        if (o == Outcome::Collapsed) ++total;
        // The work list shares its fields with the heap: it stays empty while the heap is
        // in use, so no swaps follow here.
        if (mesh->work_list_size > 0) list_swaps_flipa2(mesh, d, c);
    }
    return total;
}

// Removes unflagged vertices with a closed umbrella of three or four triangles, at most one per
// triangle visited, and tests the target before each visit so that it is not overshot.
int colver(WorkMesh* mesh, int target, double d, double c) {
    const internal::RoutineName routine("colver");
    if (mesh->vertex_count <= target) return 0;
    if (engine_options.verbosity < -4) primsg(2004, 0);
    const std::uint8_t handled = start_run(mesh);
    WorkTriangle* tri = mesh->triangles;
    const WorkVertex* v = mesh->vertices;
    int total = 0;
    for (int pass = 0; pass < MAX_PASSES && mesh->vertex_count - total > target; ++pass) {
        int removed = 0;
        for (int t = 1; t <= mesh->triangle_count && mesh->vertex_count - total - removed > target;
             ++t) {
            if (tri[t].v[0] <= 0 || tri[t].mark == handled) continue;
            tri[t].mark = handled;
            const int errors = error_count;
            bool done = false;
            for (int p = 0; p < 3 && !done && tri[t].v[0] > 0; ++p) {
                if (v[tri[t].v[p]].flags != 0) continue;
                VertexBall ball;
                const int count = collect_vertex_ball(mesh, t, p, &ball);
                if (!ball.closed) continue;
                if (count == 3) {
                    // The three triangles become one, kept in slot t and stamped again, so the
                    // next pass looks at its corners anew.
                    done = remove_valence3(mesh, t, p, &ball, d) != 0;
                } else if (count == 4) {
                    for (int k = 1; k <= 4 && !done; ++k) {
                        const int u = ball.triangle[k], l = ball.vertex_index[k];
                        // Corner l is the vertex to remove and corner prev3(l) the neighbour it
                        // would move onto, which must be unflagged too. The four umbrella
                        // triangles offer the four neighbours in turn.
                        if (tri[u].edge_flags[l] != 0 || v[tri[u].v[prev3(l)]].flags != 0) continue;
                        VertexBall around;
                        CollapseWorkspace ws;
                        if (!collapse_check_band(mesh, u, l, d, c, &around, &ws)) continue;
                        if (!collapse_vertex(mesh, &around, &ws)) return 0;
                        done = true;
                    }
                }
                // remove_valence3 also answers 0 after an error, so only the error count shows
                // that the run must stop.
                if (error_count != errors) return total + removed;
            }
            if (done) ++removed;
        }
        total += removed;
        if (removed == 0) break;
    }
    return total;
}

}  // namespace polish
