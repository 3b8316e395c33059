// Weighted progress of a compute run and its throttled messages.
#include <cmath>
#include <cstdio>

#include "engine/Timers.h"
#include "lattix/shims.h"
#include "messages/Messages.h"
#include "messages/ProgressBar.h"

namespace polish {

// Turns weighted steps into one percentage and sends it as a message when it has moved far enough
// or enough time has gone by. Steps are declared first and build a running sum of weights. The
// functions that move between steps then pass through prog_bar_update, which computes the
// percentage and leaves it to prog_bar to decide whether to send. A step declared after progress
// has begun raises the total, so the same position then gives a lower percentage. Without a bar,
// or with one not enabled, nothing is sent.
ProgressBar* prog_bar_new(int verbose) {
    auto* bar = static_cast<ProgressBar*>(lattix_calloc(1, sizeof(ProgressBar)));
    if (bar == nullptr) return nullptr;
    bar->trace = verbose > 10;
    bar->enabled = verbose & 1;
    bar->cumulative[0] = 1e-6;  // keeps the total positive when no step is declared
    bar->start_time = wall_clock_seconds();
    bar->last_send_time = -7210.0;
    bar->send_interval = 3600.0;
    // Since -12 + 1 is below 0, the prog_bar call at the end sends 0 % at once on an enabled bar.
    bar->last_sent_percent = -12.0;
    bar->percent_step = 1.0;
    if (bar->trace) {
        std::printf("%s:%d: PROGBAR xxx %d --> %d %d\n", "src/messages/prog_bar", 36, verbose,
                    bar->trace, bar->enabled);
    }
    prog_bar(bar);
    return bar;
}

int prog_bar_add_step(ProgressBar* bar, double weight) {
    // Slot 0 holds the base, so steps are numbered from 1; refusing negative weights keeps the
    // sums from ever falling.
    if (bar == nullptr || bar->step_count >= PROGRESS_MAX_STEPS || weight < 0.0) return -1;
    ++bar->step_count;
    bar->cumulative[bar->step_count] = bar->cumulative[bar->step_count - 1] + weight;
    return bar->step_count;
}

void prog_bar_next(ProgressBar* bar, const char* label) {
    if (bar == nullptr || bar->current_step >= bar->step_count) return;
    ++bar->current_step;
    bar->step_percent = 0.0;
    prog_bar_update(bar, label);
}

void prog_bar_goto(ProgressBar* bar, int step, const char* label) {
    if (bar == nullptr || step > bar->step_count) return;
    // A jump backwards leaves the position alone and only refreshes the message.
    if (step >= bar->current_step) {
        bar->current_step = step;
        bar->step_percent = 0.0;
    }
    prog_bar_update(bar, label);
}

void prog_bar_end(ProgressBar* bar, const char* label) {
    if (bar == nullptr || bar->current_step > bar->step_count) return;
    bar->current_step = bar->step_count;
    bar->step_percent = 0.0;
    prog_bar_update(bar, label);
}

void prog_bar_update(ProgressBar* bar, const char* label) {
    if (bar == nullptr) return;
    if (bar->current_step < bar->step_count) {
        const double total = bar->cumulative[bar->step_count];
        // Interpolates between two sums. With weights 1 and 3, one step finished and step_percent
        // 50, this gives 0.25 * 50 + 1 * 50 = 62.5.
        bar->percent = bar->cumulative[bar->current_step] / total * (100.0 - bar->step_percent) +
                       bar->cumulative[bar->current_step + 1] / total * bar->step_percent;
    } else {
        bar->percent = 100.0;
    }
    if (bar->trace) {
        std::printf("%s: %g %.3g\n", label != nullptr ? label : "",
                    wall_clock_seconds() - bar->start_time, bar->percent);
    }
    prog_bar(bar);
}

int prog_bar(ProgressBar* bar) {
    if (bar == nullptr) return -1;
    if (!bar->enabled) return 0;
    const double now = wall_clock_seconds();
    const bool advanced = bar->last_sent_percent + bar->percent_step <= bar->percent;
    // Lets 100 % out even when a wide percent_step would hold it back: 97 + 5 is beyond 100.
    const bool first_full = bar->percent >= 100.0 && bar->last_sent_percent < 100.0;
    const bool overdue = bar->last_send_time + bar->send_interval <= now;
    if (!advanced && !first_full && !overdue) return 0;
    msgbuf_begin("src/messages/prog_bar", 153);
    message_buffer.real_data[0] = bar->percent;
    message_buffer.real_count = 1;
    msgbuf_append("Progress : %.2lf%%\n", bar->percent);
    msgbuf_send(PROGRESS_NUMBER);
    // Rounding down keeps the thresholds on whole numbers: after sending 41.7, a step of 1 is due
    // at 42, not 42.7.
    bar->last_sent_percent = std::floor(bar->percent);
    bar->last_send_time = now;
    return 0;
}

}  // namespace polish
