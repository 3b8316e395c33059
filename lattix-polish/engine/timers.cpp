// The phase timers and the CPU time report.
#include "engine/Timers.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iterator>

#include "messages/Messages.h"

namespace polish {

// Indexed by the T_ constants and shared by timer_reset, timer_start, timer_stop and pritim. The
// zeroed state means stopped, with no calls and no time gathered.
PhaseTimer phase_timers[TIMER_COUNT] = {};

namespace {

std::int64_t now_ns() {
    using namespace std::chrono;
    // The steady clock never runs backwards, so differences between two readings cannot be
    // negative even if the system time is changed.
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// The clock of the timers (its origin is the first use).
const WallClock& timer_clock() {
    // Built on the first call and kept from then on, so all start and stop readings share one
    // origin and can be subtracted.
    static const WallClock clock;
    return clock;
}

// Appends one row of the table: label, share of the elapsed time, seconds, and the calls
// part for the timed rows.
void append_row(const char* label, double t, double elapsed, int calls) {
    msgbuf_append(" %s", label);
    // The divisor must not be 0; pritim ensures this with its floor on elapsed. With t = 2 and
    // elapsed = 8 the row shows 25.00 %.
    msgbuf_append(" %8.2f %%   ", 100.0 * t / elapsed);
    msgbuf_append(" %8.2f s", t);
    if (calls > 0) {
        msgbuf_append("   %3d. calls,  ", calls);
        msgbuf_append(" %.2f sec/call", t / calls);
    }
    msgbuf_append("\n");
}

}  // namespace

WallClock::WallClock() : origin_ns_(now_ns()) {}

// The subtraction is done on whole nanoseconds and only the difference becomes a double, so a
// large clock value costs no precision.
double WallClock::seconds() const { return static_cast<double>(now_ns() - origin_ns_) * 1e-9; }

double wall_clock_seconds() { return timer_clock().seconds(); }

// A timer running at this moment is stopped too, and its open interval is dropped: a later
// timer_stop finds running at 0 and adds nothing.
void timer_reset() { std::fill(std::begin(phase_timers), std::end(phase_timers), PhaseTimer{}); }

void timer_start(int k) {
    PhaseTimer& timer = phase_timers[k];
    timer.start = timer_clock().seconds();
    // A start stamp of 0 means "stopped", so a clock at its epoch still counts as running.
    timer.running = std::max<std::int64_t>(static_cast<std::int64_t>(std::time(nullptr)), 1);
    ++timer.calls;
}

void timer_stop(int k) {
    PhaseTimer& timer = phase_timers[k];
    // A stop without a matching start leaves the elapsed time alone.
    if (timer.running == 0) return;
    // Intervals add up over repeated start and stop pairs, which is why append_row can divide by
    // calls for a mean.
    timer.elapsed += timer_clock().seconds() - timer.start;
    timer.start = 0.0;
    timer.running = 0;
}

void pritim(int verbosity, int given_triangles, int triangles, const char* input_name, int level) {
    routine_stack_push("pritim");
    msgbuf_begin(__FILE__, __LINE__);
    double t[TIMER_COUNT];
    int c[TIMER_COUNT];
    for (int k = 0; k < TIMER_COUNT; ++k) {
        c[k] = phase_timers[k].calls;
        // Only finished intervals are in elapsed; a timer still running adds nothing for its open
        // one.
        t[k] = c[k] != 0 ? phase_timers[k].elapsed : 0.0;
    }
    // The floor of 0.001 s keeps the shares and rates below from dividing by zero when nothing was
    // timed.
    const double elapsed = std::max(t[T_TOTAL] + t[T_READ_SAVE] + t[T_SCANNING], 0.001);
    const double without_overhead = t[T_STEP] + t[T_SCANNING];
    const double sum = t[T_INIT_MEM] + t[T_OPTIM] + t[T_REMESHING] + t[T_READ_SAVE] + t[T_SCANNING];
    const int n = level > 0 ? std::max(given_triangles, triangles) : given_triangles;
    auto shown = [&](int k) { return c[k] != 0 && t[k] > 0.0; };

    // The table needs a negative verbosity, while the elapsed time line further down is written
    // regardless.
    if (verbosity < 0 && elapsed > 0.005 && c[T_TOTAL] > 0) {
        msgbuf_append("\n  -- CPU REQUIREMENTS\n");
        if (sum > 0.0) append_row("total    ", sum, elapsed, 0);
        double rest = sum;
        struct Row {
            const char* label;
            int timer;
        };
        const Row top[] = {{"| init/mem  ", T_INIT_MEM}, {"| scanning  ", T_SCANNING}};
        for (const Row& row : top) {
            if (!shown(row.timer)) continue;
            append_row(row.label, t[row.timer], elapsed, c[row.timer]);
            rest -= t[row.timer];
        }
        if (shown(T_REMESHING)) {
            append_row("| remeshing ", t[T_REMESHING], elapsed, c[T_REMESHING]);
            rest -= t[T_REMESHING];
            const Row inner[] = {{"| | metric     ", T_METRIC},
                                 {"| | enrich     ", T_ENRICH},
                                 {"| | simplify   ", T_SIMPLIFY},
                                 {"| | smoothing  ", T_SMOOTHING},
                                 {"| | quads      ", T_QUADS}};
            // Remeshing time that no inner timer covers: 10 s with 3 s of metric and 5 s of enrich
            // leaves 2 s. The row appears only if an inner row was shown and the remainder reaches
            // 0.005 s.
            double inner_rest = t[T_REMESHING];
            for (const Row& row : inner) {
                if (!shown(row.timer)) continue;
                // The share is still taken of the whole elapsed time, not of the remeshing time.
                append_row(row.label, t[row.timer], elapsed, c[row.timer]);
                inner_rest -= t[row.timer];
            }
            if (inner_rest >= 0.005 && inner_rest < t[T_REMESHING] && inner_rest > 0.0) {
                append_row("| | ...        ", inner_rest, elapsed, 0);
            }
        }
        const Row bottom[] = {{"| optim     ", T_OPTIM}, {"| read/save ", T_READ_SAVE}};
        for (const Row& row : bottom) {
            if (!shown(row.timer)) continue;
            append_row(row.label, t[row.timer], elapsed, c[row.timer]);
            rest -= t[row.timer];
        }
        if (rest >= 0.005 && rest < sum && rest > 0.0) append_row("| ...       ", rest, elapsed, 0);
    }
    msgbuf_append("\n");
    msgbuf_append("   ELAPSED TIME  %.2g SEC. ( %.2g SEC. WITHOUT OVERHEAD)\n", elapsed,
                  without_overhead);
    // Unlike elapsed, without_overhead has no floor and may be 0, so it is tested before dividing.
    if (n > 0 && without_overhead > 0.0) {
        if (elapsed > 10.0) {
            // Multiplying by 60.0 first makes the product a double, so a large count cannot
            // overflow an int. 3000 elements in 20 s give 9000 a minute.
            msgbuf_append("   WITHIN A MINUTE: %d ELEMENTS", static_cast<int>(60.0 * n / elapsed));
            msgbuf_append(" ( %d )", static_cast<int>(60.0 * n / without_overhead));
        } else {
            msgbuf_append("   WITHIN A SECOND: %d ELEMENTS ( %d )", static_cast<int>(n / elapsed),
                          static_cast<int>(n / without_overhead));
        }
        if (input_name != nullptr) msgbuf_append(" FOR %s", input_name);
        msgbuf_append("\n");
    }
    msgbuf_send(0);
    routine_stack_pop();
}

}  // namespace polish
