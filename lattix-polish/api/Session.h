// The session record of the function interface, its parameter and input/output record,
// and the process-wide state of the interface (one live session per process).
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "lattix/core.h"

namespace polish {
struct WorkMesh;

/// The parameter keys, in record order; one field and one was_set entry each.
enum ParamKey {
    P_DATA_PARAMETERS,
    P_DEBUG,
    P_DUMP,
    P_VERBOSE,
    P_IN,
    P_USE_DEPRECATED_ERRORS,
    P_MAX_MEMORY,
    P_MIN_SIZE,
    P_MAX_SIZE,
    P_GRADATION,
    P_METRIC,
    P_USE_SURFACE_PROXIMITY,
    P_SURFACE_PROXIMITY_LAYERS,
    P_SURFACE_PROXIMITY_GRADATION,
    P_USE_VOLUME_PROXIMITY,
    P_VOLUME_PROXIMITY_LAYERS,
    P_VOLUME_PROXIMITY_GRADATION,
    P_GEOMETRIC_SIZE_MODE,
    P_CHORDAL_ERROR,
    P_GEOMETRIC_APPROXIMATION_ANGLE,
    P_PHYSICAL_SIZE_MODE,
    P_RIDGE_ON_REFERENCE_LINES,
    P_SIZE_WO_GEOM,
    P_UNIFORM_SUBDIVISION,
    P_UNIFORM_SUBDIVIDE_LEVEL,
    P_SAVE_CONNEX_COMPONENT,
    P_RIDGE_ANGLE,
    P_TAGS,
    P_REMOVE_BAD_INPUT_SURFACE_ELEMENTS,
    P_BAD_INPUT_SURFACE_ELEMENT_ASPECT_RATIO,
    P_SIZEMAP_IS_NODAL,
    P_OPTIMISATION,
    P_SPLIT_OVERCONSTRAINED_ELEMENTS,
    P_SWAP_SURFACE_EDGES,
    P_ELEMENT_ORDER,
    P_ELEMENT_GENERATION,
    P_ENRICH,
    P_HAUSDORFF_LIKE,
    P_SAND_PAPER,
    P_CREATE_NODES_ON_FLAT_EDGE,
    P_COMPUTE_RIDGES,
    P_TARGET_VERTEX_COUNT,
    P_PRINT_SKEWNESS,
    P_EXTENDED_MESH,
    P_FILE_IO_TIME,
    PARAM_KEY_COUNT
};

}  // namespace polish

/// Parameters and inputs/outputs of a session. Texts are owned copies (malloc'd by the
/// parameter setter, null when unset); switches are 0/1.
struct PolishParams {
    lattix_mesh_t* input_mesh;        ///< not owned
    lattix_sizemap_t* input_sizemap;  ///< not owned
    std::FILE* debug_file;            ///< "LX-Polishdbg.txt", opened on the first debug line
    lattix_mesh_t* output_mesh;
    lattix_sizemap_t* output_sizemap;
    lattix_sizemap_t* proximity_sizemap;
    lattix_sizemap_t* proximity_sizemap_aniso;
    unsigned output_mesh_refs;
    unsigned output_sizemap_refs;
    unsigned proximity_sizemap_refs;
    unsigned proximity_sizemap_aniso_refs;
    int input_read;  ///< 1 once compute has read the inputs: inputs and parameters frozen
    polish::WorkMesh* work_mesh;

    /// \name One field per parameter key, in key order
    char* data_parameters;
    int debug;
    int dump;
    int verbose;
    char* in;
    int use_deprecated_errors;
    int max_memory;
    double min_size;
    double max_size;
    double gradation;
    char* metric;
    int use_surface_proximity;
    int surface_proximity_layers;
    double surface_proximity_gradation;
    int use_volume_proximity;
    int volume_proximity_layers;
    double volume_proximity_gradation;
    char* geometric_size_mode;
    double chordal_error;
    double geometric_approximation_angle;
    char* physical_size_mode;
    int ridge_on_reference_lines;
    int size_wo_geom;
    int uniform_subdivision;
    int uniform_subdivide_level;
    int save_connex_component;
    double ridge_angle;
    char* tags;
    int remove_bad_input_surface_elements;
    double bad_input_surface_element_aspect_ratio;
    int sizemap_is_nodal;
    char* optimisation;
    char* split_overconstrained_elements;
    int swap_surface_edges;
    char* element_order;
    char* element_generation;
    int enrich;
    int Hausdorff_like;
    int sand_paper;
    int create_nodes_on_flat_edge;
    int compute_ridges;
    int target_vertex_count;
    int print_skewness;
    int extended_mesh;
    double file_io_time;

    /// 0 until the key is set, then 1; the size keys hold their mode (1 absolute, 2 relative).
    int was_set[polish::PARAM_KEY_COUNT];
};

/// One optimiser session (the handle of the function interface).
struct PolishSession {
    lattix_context_t* context;                       ///< not owned
    int banner_mode;                                 ///< 0, 1 or 2
    lattix_interrupt_callback_t interrupt_callback;  ///< kept, never called
    void* interrupt_user_data;
    lattix_message_callback_t message_callback;
    void* message_user_data;
    int last_status;       ///< status of the last message (negative: an error was raised)
    PolishParams* params;  ///< owned
};

namespace polish {

/// Product and version texts of the interface.
constexpr const char* VERSION_STRING = "LX-Polish 2025 1.0.0";
constexpr const char* FAMILY_VERSION = "Lattix 2025 1.0.0 (November, 2024)";

/// The session every engine routine reaches; null when none lives.
extern PolishSession* current_session;

/// Live sessions (0 or 1), guarded by session_lock.
extern int live_session_count;
extern std::mutex session_lock;

/// The shared text buffer in which the interface formats its messages and option tokens.
constexpr int INTERFACE_TEXT_SIZE = 4096;
extern char interface_text[INTERFACE_TEXT_SIZE];

/// Sets every parameter field to its default and clears every was_set entry.
void params_set_defaults(PolishParams* params);

/// The debug line "LX-Polish: [<tag>] <key> == <value>" (a size with its mode word) of
/// parameter k; a text key without a value shows unset.
std::string param_value_line(const PolishParams* params, int k, const char* tag, const char* unset);

/// Frees a session and everything it owns and releases the session count (also the
/// destructor the context calls for a session still attached). Null does nothing.
void session_teardown(void* session);

/// The live session behind a handle, or null for a null or stale handle.
PolishSession* live_session(PolishSession* handle);

}  // namespace polish
