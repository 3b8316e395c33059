// The pipeline state of compute and the phase drivers that start, advance and end the
// engine's work. Every driver returns 0 on success and -1 on failure.
#pragma once

#include <cstdint>

namespace polish {

/// Phase counter, the last stage finished: 0 engine reset, 1 topology prepared,
/// 2 preprocessed, 3 remeshed, 4 optimised, 5 quads recombined. The output calls need 4 or
/// more.
extern std::int16_t phase;

/// Result of the last engine step (non-zero = success).
extern int step_result;

/// Quality below which an element counts as bad; -1.0 when off.
extern double bad_quality_threshold;

/// Stage of the extra-data writer: -1 before compute, 0 during, 1 after post-processing.
extern int extra_data_stage;

/// |optim_level|, taken by compute's preparation.
extern int absolute_level;

/// Apparent volume measured in preprocessing, for compute's volume difference.
extern double apparent_volume_before;

/// Edge lengths (in the metric) above and below which the metric loop splits and collapses;
/// doubled for quadrangle output. compute sets them together with the copies that the
/// analyses and colar1 read (split_state.long_edge_ratio, short_edge_ratio).
extern double metric_edge_long;
extern double metric_edge_short;

/// \name Drivers of the mesh-changing phases: 0, or -1 (a wrong phase sets last_status to
/// -7000 without a message; an operator failure has raised its message)
/// Adjacency, cleaning, surface identification and smoothing (phase 1 to 2).
int preprocess_pipeline(int sand_paper);
/// Size map, enrichment or subdivision, decimation by level (phase 2 to 3, also on failure).
int grist4();
/// Final optimisation and size-map update (phase 3 or 4 to 4).
int optimise_pipeline();

/// Resets the engine at session creation: timers, options, message counts and the phase,
/// then allocates the working mesh (label "grist") into the live session. On failure it
/// raises "NOT ENOUGH MEMORY." (catalogue error 2).
int polish_internal_init();

/// Frees the live session's working mesh with its arrays, the edge hash, and the pointer
/// table with any block still recorded (listed first as leaks in debug mode). Always 0.
int release_work_memory();

}  // namespace polish
