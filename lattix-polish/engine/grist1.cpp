// The metric-driven remeshing loop.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/Compaction.h"
#include "engine/Decimation.h"
#include "engine/EngineOptions.h"
#include "engine/MetricLoop.h"
#include "engine/Relocation.h"
#include "engine/SplitPasses.h"
#include "engine/SwapPasses.h"
#include "engine/Timers.h"
#include "engine/internal/RoutineName.h"
#include "messages/Messages.h"

namespace polish {
namespace {

constexpr int MAX_ITERATION = 15;
constexpr int START_SCALE = 65536;
// Quality bound of the swaps and relocations: 70 % of an equilateral triangle's.
const double QUALITY_BOUND = std::sqrt(3.0) / 6.0 * 0.7;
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
    while (split_state.long_edge_ratio > 2.0 * loop.saved_long) {
        marked = loop.analyse(c);
        if (loop.capacity == -1) return fail();
        if (marked == 0) {
            loop.divide_ratios(std::min(loop.scale, 3));
            loop.scale /= 2;
            loop.iteration = 0;
        }
        if (split_state.long_edge_ratio < loop.saved_long) loop.restore_ratios();
        if (marked > 0 || loop.capacity != 0) break;
    }
    if (marked == 0 && loop.capacity == 0) {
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
// *swaps becomes the relocation pass's own swaps.
int relocate(Loop& loop, double c, int* swaps) {
    const bool simplify_running = phase_timers[T_SIMPLIFY].running != 0;
    timer_stop(T_SIMPLIFY);
    timer_start(T_SMOOTHING);
    *swaps = 0;
    int moved = opticu(loop.mesh);
    moved += loop.isotropic ? optpo1(loop.mesh, loop.first_vertex, QUALITY_BOUND, c, swaps)
                            : optlen(loop.mesh, loop.first_vertex, QUALITY_BOUND, c, swaps);
    timer_stop(T_SMOOTHING);
    if (simplify_running) timer_start(T_SIMPLIFY);
    return moved;
}

enum class Next { Go, Stop, Fail };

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
        if (loop.iteration > 3 && may_relocate) round.moved = relocate(loop, c, &swaps);
        round.swapped = swaps;
        loop.total.add(round);
        loop.first_vertex = start_count + 1;
        if ((round.sum() > 0 && std::abs(verbosity) >= 3) || verbosity < 0) round.report();

        const Next next = after_round(loop, round);
        if (next == Next::Fail) return 0;
        if (next == Next::Stop) break;
    }
    if (loop.total.sum() != 0 && std::abs(verbosity) == 2) loop.total.report();
    engine_constants.split_ratio = KEEP_RATIO;
    return 1;
}

}  // namespace polish
