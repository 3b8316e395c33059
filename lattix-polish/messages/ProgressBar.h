// The weighted progress of one compute run: declared steps, each with a weight, advanced in
// order; "Progress : <percent>%" messages (callback number 9001, the percentage as one real
// datum) are sent when the whole percentage has advanced by at least one point, when 100 is
// first reached, or an hour after the last one.
#pragma once

namespace polish {

constexpr int PROGRESS_MAX_STEPS = 100;

struct ProgressBar {
    int current_step;  ///< index of the step reached
    int step_count;    ///< declared steps, at most PROGRESS_MAX_STEPS
    int trace;         ///< print a trace line on standard output at each update
    int enabled;       ///< send progress messages at all
    double percent;    ///< overall percentage, 0 to 100
    double step_percent;
    double cumulative[PROGRESS_MAX_STEPS + 1];  ///< [k] = [k-1] + weight of step k; [0] = 1e-6
    double start_time;
    double last_send_time;
    double send_interval;
    double last_sent_percent;  ///< whole part of the percentage last sent
    double percent_step;
};

/// A new record for the session's verbose parameter (messages only for an odd verbose, a
/// trace above 10); sends the 0 % message. Null when memory is short: every operation below
/// accepts null and does nothing. Freed with lattix_free.
ProgressBar* prog_bar_new(int verbose);
/// Declares a step of weight; its index 1..100, or -1 (nothing added) for a null bar, a full
/// bar or a negative weight.
int prog_bar_add_step(ProgressBar* bar, double weight);
/// Moves to the next declared step and updates.
void prog_bar_next(ProgressBar* bar, const char* label);
/// Moves forward to step (never back) and updates; a step beyond the declared ones does
/// nothing.
void prog_bar_goto(ProgressBar* bar, int step, const char* label);
/// Moves to the last step (100 %) and updates.
void prog_bar_end(ProgressBar* bar, const char* label);
/// Recomputes the percentage and sends the message when it is due.
void prog_bar_update(ProgressBar* bar, const char* label);
/// Sends the progress message when due; -1 for a null bar, else 0.
int prog_bar(ProgressBar* bar);

}  // namespace polish
