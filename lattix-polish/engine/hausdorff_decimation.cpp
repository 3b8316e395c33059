// Hausdorff-like decimation drivers.
#include <cmath>
#include <cstdlib>

#include "engine/Compaction.h"
#include "engine/Decimation.h"
#include "engine/EngineOptions.h"
#include "engine/HausdorffDecimation.h"
#include "engine/Relocation.h"
#include "engine/SwapPasses.h"
#include "engine/Timers.h"
#include "engine/TriangleHeap.h"
#include "engine/internal/RoutineName.h"
#include "messages/Messages.h"

namespace polish {
namespace {

constexpr double RAD_TO_DEG = 57.29577951308232;
const double EQUILATERAL_QUALITY = std::sqrt(3.0) / 6.0;
// Relocation leaves triangles of up to this quality alone.
const double RELOCATION_QUALITY = EQUILATERAL_QUALITY * 0.6;

constexpr int GRIST2_PASSES = 5;
constexpr int GRIST22_PASSES = 20;
constexpr int GRIST22_STEPS = 20;  // the tolerance is reached in pass 20
constexpr double GRIST22_FIRST_COSINE = 0.9707106;
constexpr double GRIST22_COSINE_STEP = 0.0292894;  // cos 45 degrees in pass 10

int verbosity() { return std::abs(static_cast<int>(engine_options.verbosity)); }

// What one pass did.
struct PassCounts {
    int removed = 0, swapped = 0, moved = 0;
    int sum() const { return removed + swapped + moved; }
};

// The relocation after a pass's removals, booked to the smoothing timer while the
// simplification timer runs.
PassCounts relocate(WorkMesh* mesh, double q, double d, double c) {
    const bool booked = phase_timers[T_SIMPLIFY].running != 0;
    if (booked) {
        timer_stop(T_SIMPLIFY);
        timer_start(T_SMOOTHING);
    }
    PassCounts counts;
    counts.moved = opticu(mesh);
    counts.moved += optpo2(mesh, q, d, c, &counts.swapped);
    if (booked) {
        timer_stop(T_SMOOTHING);
        timer_start(T_SIMPLIFY);
    }
    return counts;
}

bool relocation_allowed(const WorkMesh* mesh) {
    return (mesh->option_bits & (OPT_POINT_SMOOTHING | OPT_SWAPS)) != 0;
}

// The first swaps, under the first pass's distance and bound; not counted in the totals.
void initial_swaps(WorkMesh* mesh, double d, double c) {
    const int swapped = optia2(mesh, d, c);
    if (swapped != 0 && verbosity() > 2) {
        message_args.ints[0] = swapped;
        primsg(2009, 0);
    }
}

void pass_message(const PassCounts& pass, double d, double c) {
    if (verbosity() <= 4 || pass.sum() == 0) return;
    message_args.ints[0] = pass.removed;
    message_args.ints[1] = pass.swapped;
    message_args.ints[2] = pass.moved;
    message_args.reals[0] = std::acos(c) * RAD_TO_DEG;
    message_args.reals[1] = d;
    primsg(4005, 0);
}

void totals_message(const PassCounts& totals) {
    const int v = verbosity();
    if (v < 2 || v > 4 || totals.sum() == 0) return;
    message_args.ints[0] = totals.removed;
    message_args.ints[1] = totals.swapped;
    message_args.ints[2] = totals.moved;
    primsg(4001, 0);
}

void step_message(double d) {
    if (engine_options.verbosity >= -4) return;
    message_args.reals[0] = d;
    primsg(2003, 0);
}

// 1 unless an error raised during the run is the catalogue's last message.
int run_result(int errors_before) {
    return error_count != errors_before && message_args.is_error == 1 ? 0 : 1;
}

// Live vertices: the slots up to vertex_count not marked deleted.
int live_vertex_count(const WorkMesh* mesh) {
    int n = 0;
    for (int p = 1; p <= mesh->vertex_count; ++p) {
        n += (mesh->vertices[p].flags & VERTEX_DELETED) == 0;
    }
    return n;
}

// While it lives, vertex_count holds the live count that the collapses compare with their
// target; the slot bound comes back afterwards, so that no other routine misses a vertex.
class LiveCount {
public:
    LiveCount(WorkMesh* mesh, int live) : mesh_(mesh), slots_(mesh->vertex_count) {
        mesh_->vertex_count = live;
    }
    ~LiveCount() { mesh_->vertex_count = slots_; }
    LiveCount(const LiveCount&) = delete;
    LiveCount& operator=(const LiveCount&) = delete;

private:
    WorkMesh* mesh_;
    int slots_;
};

// Frees the triangle heap on every exit of grist22.
struct HeapRelease {
    ~HeapRelease() { triangle_heap_release(); }
};

}  // namespace

int grist2(WorkMesh* mesh) {
    const internal::RoutineName routine("grist2");
    const int errors_before = error_count;
    if (verbosity() > 3) primsg(2001, 0);
    const double tolerance = engine_options.tolerance;
    const double step = tolerance / GRIST2_PASSES;
    const double cosine_step = (1.0 - engine_constants.cos_swap_angle) / GRIST2_PASSES;
    const int collection_threshold = static_cast<int>(0.2 * mesh->input_vertex_count);
    double d = step, c = 1.0 - cosine_step, q = RELOCATION_QUALITY;
    initial_swaps(mesh, step, c);
    PassCounts totals;
    int removed_since_compaction = 0;
    for (int pass = 1; pass <= GRIST2_PASSES; ++pass) {
        step_message(d);
        int removed = colar2(mesh, d, c);
        if (pass == GRIST2_PASSES) {
            d = tolerance;
            q = EQUILATERAL_QUALITY;
            removed += colver(mesh, 0, tolerance, c);
        }
        PassCounts counts;
        if (relocation_allowed(mesh) && removed != 0) counts = relocate(mesh, q, tolerance, c);
        counts.removed = removed;
        pass_message(counts, d, c);
        d += step;
        c -= cosine_step;
        totals.removed += counts.removed;
        totals.swapped += counts.swapped;
        totals.moved += counts.moved;
        removed_since_compaction += removed;
        if (removed_since_compaction > collection_threshold) {
            removed_since_compaction = 0;
            if (!taspoi(mesh)) return 0;
        }
    }
    totals_message(totals);
    return run_result(errors_before);
}

int grist22(WorkMesh* mesh) {
    const internal::RoutineName routine("grist22");
    const int target = engine_options.target_points;
    if (target > mesh->vertex_count) return 1;
    const HeapRelease release_heap;
    const int errors_before = error_count;
    if (verbosity() > 3) primsg(2001, 0);
    const double step = engine_options.tolerance / GRIST22_STEPS;
    double d = step, c = GRIST22_FIRST_COSINE;
    int live = live_vertex_count(mesh);
    initial_swaps(mesh, step, c);
    PassCounts totals;
    for (int pass = 1; pass <= GRIST22_PASSES && live > target; ++pass) {
        if (!hipini(mesh)) return 0;
        step_message(d);
        PassCounts counts;
        {
            const LiveCount bound(mesh, live);
            const int r1 = colar22(mesh, target, d, c);
            live -= r1;
            mesh->vertex_count = live;
            const int r2 = colver(mesh, target, d, c);
            live -= r2;
            counts.removed = r1 + r2;
        }
        // The heap is rebuilt by the next pass. Emptied now, it no longer holds the fields
        // the work list shares with it, so the relocation's swaps can use the list.
        triangle_heap.size = 0;
        if (relocation_allowed(mesh) && counts.removed != 0) {
            const PassCounts moved = relocate(mesh, RELOCATION_QUALITY, d, c);
            counts.swapped = moved.swapped;
            counts.moved = moved.moved;
        }
        pass_message(counts, d, c);
        totals.removed += counts.removed;
        totals.swapped += counts.swapped;
        totals.moved += counts.moved;
        d += step;
        c -= GRIST22_COSINE_STEP;
    }
    totals_message(totals);
    // Deleted vertices may lie below live ones: compact so that the live vertices are
    // exactly the slots up to vertex_count.
    if (live < mesh->vertex_count && !taspoi(mesh)) return 0;
    return run_result(errors_before);
}

}  // namespace polish
