// The engine's process-wide options and mesh statistics, their reset (inival) and the legacy
// option parser (parsar) that turns option tokens into options.
//
// The options are read directly by the engine routines. inival resets every one of them at
// session start except verbosity, optim_level and max_memory_mb, which the session reset
// sets itself.
#pragma once

#include <cstdint>
#include <string>

#include "engine/WorkMesh.h"

namespace polish {

/// \name Bits of EngineOptions::mode_bits
constexpr int MODE_RELATIVE = 1;   ///< sizes relative to the bounding-box diagonal
constexpr int MODE_TOLERANCE = 2;  ///< chordal tolerance active
constexpr int MODE_ISOTROPIC = 4;
constexpr int MODE_REFERENCE_LINES = 8;  ///< tag borders are required lines, not ridges

/// The largest usable uniform subdivision level: one parent becomes level x level triangles,
/// and their slot numbers are 32-bit.
constexpr int MAX_SUBDIVISION_LEVEL = 46340;

struct EngineOptions {
    std::int16_t verbosity = 3;  ///< negative in debug mode
    int optim_level = -99;       ///< pipeline choice (see the parameter check)
    int max_memory_mb = -1;
    int target_points = -1;
    int mode_bits = MODE_TOLERANCE | MODE_ISOTROPIC;
    std::uint8_t fem_correction = 0;
    std::uint8_t ignore_references = 0;
    double cos_ridge_angle = 0.0;  ///< cos 45 degrees after inival
    double geom_approx = 0.04;
    double geom_approx_sin = 0.28;
    double geom_approx_cos = 0.96;
    double tolerance = -2.0;
    double min_size = -2.0;
    double max_size = -2.0;
    double gradation = 1.3;
    double max_ridge_angle = 180.0;
    double cos_max_ridge_angle = -2.0;
    double quality_level_inv = -1.0;
    int debug_element = -1;
    int size_wo_geom = 0;
    int size_is_nodal = 0;
    int near2d_layers = -1;
    double near2d_gradation = -1.0;
    int near3d_layers = -1;
    double near3d_gradation = -1.0;
    int print_skewness = 0;
    int subdiv_level = 2;
    int ridge_on_ref = 0;
    std::int16_t smoothing_iterations = -1;
    int split_edges = 0;  ///< quadratic elements
    double s_level = -1.0;
    double newver_ratio = 0.499;
    int bb_field = -1;  ///< kind of ".bb" solution file
};

/// Constants of the remeshing operators that no option changes but inival resets (some
/// operators replace them for their own passes).
struct EngineConstants {
    double split_ratio = 0.599;   ///< split and collapse checks
    double cos_swap_angle = 0.0;  ///< cos 33 degrees after inival
    double collapse_cos_limit = 0.707106;
    double quality_floor = -1.0;  ///< a triangle of lower quality counts as removed
    double ident_ratio_small = 0.006;
    double ident_ratio_tiny = 6e-5;
    double ident_ratio_large = 10.0;
    int ident_flag_a = 0;
    int ident_flag_b = 0;
    int report_flag_one = 1;
    int report_flag_zero = 0;
    double span_min = 3.4028234663852886e38;
    double span_tiny = 1.1754943508222875e-38;
};

/// What the analysis steps keep about the mesh, read by the reports.
struct MeshStatistics {
    double bbox_min[3] = {0.0, 0.0, 0.0};
    double bbox_max[3] = {0.0, 0.0, 0.0};
    double bbox_diagonal = 0.0;
    double edge_length_min = 0.0;
    double edge_length_max = 0.0;
    int null_normal_count = 0;
    int unused_vertex_count = 0;
    int component_count = 0;
    int flipped_count = 0;
    int flat_count = 0;
    int bad_count = 0;  ///< flat triangles and those below the bad-quality threshold
    int dangling_edge_count = 0;
    int manifold_flag = 1;
    double min_shape_quality = 0.0;
};

/// \name Empty values of the bounding box and length range after inival
constexpr double EMPTY_BOX_MIN = 3.4028234663852886e38;
constexpr double EMPTY_BOX_MAX = -1.7014117331926443e38;

extern EngineOptions engine_options;
extern EngineConstants engine_constants;
extern MeshStatistics mesh_stats;

/// Program name shown by the parser's diagnostics and help.
constexpr const char* PARSER_PROGRAM = "lattix-polish.exe";

/// Resets the options, constants, statistics and the option fields of mesh to their
/// defaults. Always 1.
int inival(WorkMesh* mesh);

/// Reads a single option token from the interface's shared text buffer into the options. An
/// accepted token simply returns; a malformed token prints its diagnostic on standard error and
/// leaves through the current recovery frame with -4000 (exit code 4000, EXE status 40); a help
/// request sends the help text as an information message and leaves with 1.
void parsar(WorkMesh* mesh);

/// Cuts the next item of a -D list at *cursor (blanks, commas and tabs separate items;
/// "key=value" or "key"), advances *cursor past it, and writes the key and value found.
/// Returns the key's index 0..26, or -1 for a key not in the list.
int dparam_next(const char** cursor, std::string& key, std::string& value, bool& has_value);

/// The help text, composed from the options' defaults (it resets the options first).
std::string usage_text(const char* program, WorkMesh* mesh);
std::string param_help_text(WorkMesh* mesh);

}  // namespace polish
