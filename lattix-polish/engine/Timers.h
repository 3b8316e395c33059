// The phase timers of the engine and the CPU time report that reads them at session end.
#pragma once

#include <cstdint>

namespace polish {

/// Seconds from the clock's own origin (a monotonic clock); only differences are used.
class WallClock {
public:
    WallClock();
    double seconds() const;

private:
    std::int64_t origin_ns_;
};

/// Wall-clock seconds of the engine (a monotonic clock; only differences are used).
double wall_clock_seconds();

struct PhaseTimer {
    double elapsed;        ///< accumulated seconds
    double start;          ///< clock reading at the last start; 0 when stopped
    std::int64_t running;  ///< calendar time at the last start; 0 = stopped
    std::int16_t calls;    ///< starts since the last reset
};

/// \name Timer numbers and what they time
enum TimerId {
    T_TOTAL = 0,  ///< engine reset and the whole of compute
    T_STEP = 1,   ///< each pipeline step (without overhead)
    T_INIT_MEM = 2,
    T_OPTIM = 3,
    T_REMESHING = 4,
    T_READ_SAVE = 5,  ///< also the caller's own file time
    T_ENRICH = 6,
    T_SIMPLIFY = 7,
    T_METRIC = 8,
    T_SMOOTHING = 9,
    T_QUADS = 10,
    T_SCANNING = 11,
    TIMER_COUNT = 16
};

extern PhaseTimer phase_timers[TIMER_COUNT];

void timer_reset();
/// Starts (or restarts) timer k and counts the start.
void timer_start(int k);
/// Adds the running interval of timer k to its time; a stopped timer is left alone.
void timer_stop(int k);

/// Sends the CPU report: elapsed time, throughput for the given and resulting triangle
/// counts and, with a negative verbosity, the table of time per phase.
void pritim(int verbosity, int given_triangles, int triangles, const char* input_name, int level);

}  // namespace polish
