// The metric-driven remeshing loop.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/Compaction.h"
#include "engine/Decimation.h"
#include "engine/EngineOptions.h"
#include "engine/MetricAlgebra.h"
#include "engine/MetricLoop.h"
#include "engine/Relocation.h"
#include "engine/SplitPasses.h"
#include "engine/SwapPasses.h"
#include "engine/Timers.h"
#include "engine/TriangleKernels.h"
#include "engine/internal/RoutineName.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"

namespace polish {
namespace {

constexpr int MAX_ITERATION = 15;
constexpr int START_SCALE = 65536;
// Quality of an equilateral triangle (twice the area over the sum of the squared sides).
const double EQUILATERAL = std::sqrt(3.0) / 6.0;
// Quality bound of the swaps and relocations: 70 % of an equilateral triangle's.
const double QUALITY_BOUND = EQUILATERAL * 0.7;
// Shaping rounds after the size rounds: at most MAX_SHAPING, while more than POOR_SHARE of
// the triangles stay under the quality bound, and until MAX_STALLED rounds in a row have not
// lowered that share by POOR_GAIN below its best.
constexpr int MAX_SHAPING = 10;
constexpr double POOR_SHARE = 0.01;
constexpr double POOR_GAIN = 0.005;
constexpr int MAX_STALLED = 2;
// Share of the split checks' quality floor while the loop runs (they keep a hundredth of it
// while edges are split).
constexpr double KEEP_RATIO = 0.599;

// The four counts of one round or of the run.
struct Counts {
    int inserted = 0, removed = 0, swapped = 0, moved = 0;

    int sum() const { return inserted + removed + swapped + moved; }
    void add(const Counts& c) {
        inserted += c.inserted;
        removed += c.removed;
        swapped += c.swapped;
        moved += c.moved;
    }
    void report() const {
        message_args.ints[0] = inserted;
        message_args.ints[1] = removed;
        message_args.ints[2] = swapped;
        message_args.ints[3] = moved;
        primsg(2013, 0);
    }
};

// State of one run; `capacity` is 0 normally, 1 or more while the vertex array is full and
// -1 after a failed analysis.
struct Loop {
    explicit Loop(WorkMesh* m)
        : mesh(m),
          isotropic((engine_options.mode_bits & MODE_ISOTROPIC) != 0),
          saved_long(split_state.long_edge_ratio),
          saved_short(short_edge_ratio) {}

    WorkMesh* mesh;
    bool isotropic;
    double saved_long, saved_short;
    int iteration = 1;
    int scale = START_SCALE;
    int capacity = 0;
    int first_vertex = 1;
    int collection_threshold = 0;
    int removed_since_collection = 0;
    Counts total;
    int shaping = 0;         // shaping rounds begun; 0 while the size rounds run
    double best_poor = 1.0;  // smallest share of poor triangles after a round so far
    int stalled = 0;         // shaping rounds in a row that did not lower it by POOR_GAIN

    void set_ratios(double factor) {
        split_state.long_edge_ratio = factor * saved_long;
        short_edge_ratio = factor * saved_short;
    }
    void restore_ratios() { set_ratios(1.0); }
    void divide_ratios(int d) {
        split_state.long_edge_ratio /= d;
        short_edge_ratio /= d;
    }
    int full_state() const { return mesh->vertex_count > mesh->vertex_capacity - 4 ? 1 : 0; }
    int analyse(double c) {
        return isotropic ? analar(mesh, c, &capacity) : analar_a(mesh, c, &capacity);
    }
};

// Cosine bound of the split checks and relocations in this round: from near the ridge
// cosine towards the geometric one by step, never below the geometric cosine.
double cosine_bound(const Loop& loop, double step) {
    return std::max(engine_options.geom_approx_cos,
                    engine_options.cos_ridge_angle + std::max(loop.iteration, 1) * step);
}

// 1. Splitting: the coarse-to-fine search for over-long edges, then the cut. The number of
// new vertices, or -1 on failure; the ratios are back at their saved values either way.
int split_long_edges(Loop& loop, double c) {
    const auto fail = [&loop] {
        loop.restore_ratios();
        return -1;
    };
    split_state.split_analysis_count = 0;
    engine_constants.split_ratio = KEEP_RATIO;
    loop.set_ratios(loop.scale);
    int marked = 0;
    if (loop.shaping > 0) {
        // Relocations and collapses leave a few edges over the ratio itself: one analysis there.
        loop.restore_ratios();
        marked = loop.analyse(c);
        if (loop.capacity == -1) return -1;
    }
    // The mesh stays as it is while the search finds nothing, so its longest side tells
    // which of the coarse analyses would find nothing, without their passes.
    double longest = -1.0;
    while (loop.shaping == 0 && split_state.long_edge_ratio > 2.0 * loop.saved_long) {
        if (longest < 0.0) longest = longest_side(loop.mesh, !loop.isotropic);
        marked = longest <= split_state.long_edge_ratio ? 0 : loop.analyse(c);
        if (loop.capacity == -1) return fail();
        if (marked == 0) {
            loop.divide_ratios(std::min(loop.scale, 3));
            loop.scale /= 2;
            loop.iteration = 0;
        }
        if (split_state.long_edge_ratio < loop.saved_long) loop.restore_ratios();
        if (marked > 0 || loop.capacity != 0) break;
    }
    if (loop.shaping == 0 && marked == 0 && loop.capacity == 0) {
        marked = loop.analyse(c);
        if (loop.capacity == -1) return fail();
    }
    loop.restore_ratios();
    if (marked > 0) {
        const int cut = loop.isotropic ? cassar(loop.mesh) : cassar_a(loop.mesh);
        if (cut == 0) return -1;
    }
    return marked;
}

// 2. Relocation along lines and of free vertices, timed as smoothing. The vertices moved;
// *swaps becomes the relocation pass's own swaps. Shaping rounds offer every vertex of every
// triangle short of equilateral, as the final pass does.
int relocate(Loop& loop, double c, int* swaps) {
    const double q = loop.shaping > 0 ? EQUILATERAL : QUALITY_BOUND;
    const bool simplify_running = phase_timers[T_SIMPLIFY].running != 0;
    timer_stop(T_SIMPLIFY);
    timer_start(T_SMOOTHING);
    *swaps = 0;
    int moved = opticu(loop.mesh);
    moved += loop.isotropic ? optpo1(loop.mesh, loop.first_vertex, q, c, swaps)
                            : optlen(loop.mesh, loop.first_vertex, q, c, swaps);
    timer_stop(T_SMOOTHING);
    if (simplify_running) timer_start(T_SIMPLIFY);
    return moved;
}

enum class Next { Go, Stop, Fail };

// Share of the live triangles that are poor: shape quality under the quality bound, or a side
// longer than long_ratio in the size map.
double poor_share(const WorkMesh* mesh, double long_ratio) {
    int poor = 0, live = 0;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        const WorkTriangle& T = mesh->triangles[t];
        if (T.v[0] <= 0) continue;
        double p[3][3], q = 0.0, n[3];
        for (int k = 0; k < 3; ++k) internal::point_of(mesh->vertices[T.v[k]], p[k]);
        triangle_normal_quality(p[0], p[1], p[2], &q, n);
        ++live;
        bool too_long = false;
        for (int k = 0; k < 3; ++k) {
            const WorkVertex& a = mesh->vertices[T.v[k]];
            too_long |= iso_edge_length(a, mesh->vertices[T.v[(k + 1) % 3]]) > long_ratio;
        }
        poor += q < QUALITY_BOUND || too_long;
    }
    return live > 0 ? static_cast<double>(poor) / live : 0.0;
}

// After the size rounds have stopped, or after a shaping round: whether to go on shaping.
// The size rounds end as soon as the lengths fit, and on a coarse flat input that is before
// relocation ever ran, with the thin shapes of the input's subdivision still there.
// Once the ratio scale is down to 2 they also leave sides of up to twice the long ratio, which
// the shaping rounds split when splitting is allowed.
bool shape_more(Loop& loop, const Counts& round, bool may_relocate, bool may_split) {
    if (!loop.isotropic || !may_relocate || loop.shaping >= MAX_SHAPING) return false;
    const bool splits = may_split && loop.capacity == 0;
    const double long_ratio = splits ? loop.saved_long : std::numeric_limits<double>::infinity();
    const double poor = poor_share(loop.mesh, long_ratio);
    if (poor <= POOR_SHARE || (loop.shaping > 0 && round.sum() == 0)) return false;
    loop.stalled = poor < loop.best_poor - POOR_GAIN ? 0 : loop.stalled + 1;
    loop.best_poor = std::min(loop.best_poor, poor);
    if (loop.stalled >= MAX_STALLED) return false;
    ++loop.shaping;
    loop.first_vertex = 1;
    return true;
}

// 3. The stop tests after a round, with the compactions they call for.
Next after_round(Loop& loop, const Counts& round) {
    const int d = std::abs(round.removed - round.inserted);
    if (round.removed == 0 && round.inserted == 0) return Next::Stop;
    if (loop.iteration > 5) {
        if (d < 5 || 0.05 * round.removed > d) return Next::Stop;
        if (loop.capacity == 0 && loop.iteration > 7 && round.removed > round.inserted)
            return Next::Stop;
    }
    if (loop.capacity != 0) {
        ++loop.capacity;
        if (round.removed == 0 || loop.capacity > 3) {
            if (taspoi(loop.mesh) == 0) return Next::Fail;
            loop.capacity = loop.full_state();
        }
    }
    if (loop.removed_since_collection > loop.collection_threshold) {
        loop.removed_since_collection = 0;
        if (taspoi(loop.mesh) == 0) return Next::Fail;
    }
    if (round.inserted == round.removed && loop.iteration > 5) return Next::Stop;
    return ++loop.iteration > MAX_ITERATION ? Next::Stop : Next::Go;
}

}  // namespace

int grist1(WorkMesh* mesh) {
    const internal::RoutineName routine("GRIST1");
    const int verbosity = engine_options.verbosity;
    if (std::abs(verbosity) >= 3) primsg(4010, 0);
    if (verbosity < -4) primsg(4011, 0);

    Loop loop(mesh);
    loop.capacity = loop.full_state();
    loop.collection_threshold = static_cast<int>(0.2 * mesh->input_vertex_count);
    const bool may_split = (mesh->option_bits & OPT_ENRICHMENT) != 0;
    const bool may_relocate = (mesh->option_bits & (OPT_POINT_SMOOTHING | OPT_SWAPS)) != 0;

    const double step =
        (engine_options.geom_approx_cos - engine_options.cos_ridge_angle) / MAX_ITERATION;

    for (;;) {
        const int start_count = mesh->vertex_count;
        const double c = cosine_bound(loop, step);
        Counts round;
        if (loop.capacity == 0 && may_split) {
            round.inserted = split_long_edges(loop, c);
            if (round.inserted < 0) return 0;
        }
        engine_constants.split_ratio = KEEP_RATIO;
        int swaps = optia1(mesh, QUALITY_BOUND);
        round.removed = colar1(mesh, mesh->vertex_count);
        loop.removed_since_collection += round.removed;
        if ((loop.iteration > 3 || loop.shaping > 0) && may_relocate)
            round.moved = relocate(loop, c, &swaps);
        round.swapped = swaps;
        loop.total.add(round);
        if (loop.shaping == 0) loop.first_vertex = start_count + 1;
        if ((round.sum() > 0 && std::abs(verbosity) >= 3) || verbosity < 0) round.report();

        const Next next = loop.shaping > 0 ? Next::Stop : after_round(loop, round);
        if (next == Next::Fail) return 0;
        if (next == Next::Stop && !shape_more(loop, round, may_relocate, may_split)) break;
    }
    if (loop.total.sum() != 0 && std::abs(verbosity) == 2) loop.total.report();
    engine_constants.split_ratio = KEEP_RATIO;
    return 1;
}

}  // namespace polish
