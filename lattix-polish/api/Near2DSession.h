// The proximity session behind lattix_proximity2D_*: its records, its messages and the
// parameters of the optimiser run that computes the sizes.
#pragma once

#include <string>
#include <vector>

#include "lattix-polish/polish.h"
#include "lattix-polish/proximity2d.h"

struct Near2DData {
    lattix_mesh_t* input_mesh;  ///< the caller's
    int verbose;
    int debug;
    char accelerator;
    lattix_polish_session_t* inner_session;  ///< from the compute to the teardown
    lattix_mesh_t* output_mesh;              ///< one reference of the inner session
    lattix_sizemap_t* iso_sizemap;           ///< one reference of the inner session
    lattix_sizemap_t* aniso_sizemap;         ///< one reference of the inner session
    int vertex_count;
    double bbox_diagonal;
    double ridge_angle;  ///< degrees; negative: no ridge detection
    double min_size;     ///< not positive: unset
    double max_size;     ///< not positive: the bounding-box diagonal
    int nb_layers;
    double gradation;
    char text[4096];  ///< the message being sent, formatted with a bound
};

struct Near2DSession {
    lattix_context_t* context;
    lattix_interrupt_callback_t interrupt_callback;
    void* interrupt_user_data;
    lattix_message_callback_t message_callback;
    void* message_user_data;
    Near2DData* data;
};

namespace polish {

/// Program name of the interface's messages.
constexpr const char* NEAR2D = "Near2D";

/// The values a new session starts with.
void near2d_data_init(Near2DData* data);

/// Sends the session's text buffer as number (1 information, positive warning, negative
/// error) through its message callback, or to standard error without one.
void near2d_emit(Near2DSession* session, int number);
/// Formats into the session's text buffer (cut, never overrun) and sends it as number.
void near2d_say(Near2DSession* session, int number, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

/// The message callback of the optimiser run (user data: the Near2D session): passes each
/// message on, the progress lines only from verbose 2 on. Returns 0.
int near2d_message_relay(lattix_message_t* message, void* session);

/// Frees what the session holds (size maps, output mesh, optimiser session), then the session.
void near2d_session_teardown(void* session);

/// One parameter of the optimiser run, with the error sent when it is refused.
struct InnerParam {
    const char* key;
    std::string value;
    int error;
    const char* text;
};
/// The parameters of the optimiser run after its surface mesh, in the order they are set.
std::vector<InnerParam> near2d_inner_params(const Near2DData& data);

}  // namespace polish
