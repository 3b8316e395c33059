// Session life: creation, deletion and teardown under the one-live-session rule, and the
// banner, callback and input calls of the function interface.
#include "api/Session.h"

#include <cstdlib>

#include "api/ApiGuard.h"
#include "api/PhaseDrivers.h"
#include "engine/EngineOptions.h"
#include "engine/PointerTable.h"
#include "engine/Timers.h"
#include "lattix-polish/polish.h"
#include "messages/Banner.h"
#include "messages/Messages.h"

namespace polish {

// Keeps at most one optimiser session alive per process and carries it from creation to teardown.
// Creation takes the slot, builds a record with default parameters, attaches it to the context
// with the teardown as destructor, then starts the engine on it through current_session. The calls
// that take a handle first compare it with current_session, so a null or stale handle is refused
// without being read. Deletion sends the closing messages, detaches the record from the context
// and tears it down. The teardown releases the engine's memory first and gives the slot back last.
PolishSession* current_session = nullptr;
int live_session_count = 0;
std::mutex session_lock;
char interface_text[INTERFACE_TEXT_SIZE] = {};

namespace {

// Gives the session slot back.
void release_session_count() {
    std::lock_guard<std::mutex> lock(session_lock);
    // The test keeps the count from going below zero should a slot be given back twice.
    if (live_session_count > 0) --live_session_count;
}

// Takes the session slot for context; false when a session lives already or the context is
// null (the slot is then not taken).
bool take_session_count(lattix_context_t* context) {
    // Test and take happen under one lock, so two threads creating sessions at once cannot both
    // find the count at 0.
    std::lock_guard<std::mutex> lock(session_lock);
    if (live_session_count != 0 || context == nullptr) return false;
    live_session_count = 1;
    return true;
}

// Frees the owned text parameter values.
void free_text_params(PolishParams* p) {
    // Exactly the char* parameters of the record. A new text parameter must be added here, or its
    // copy outlives the session.
    char** texts[] = {&p->data_parameters,
                      &p->in,
                      &p->metric,
                      &p->geometric_size_mode,
                      &p->physical_size_mode,
                      &p->tags,
                      &p->optimisation,
                      &p->split_overconstrained_elements,
                      &p->element_order,
                      &p->element_generation};
    for (char** text : texts) {
        std::free(*text);
        *text = nullptr;
    }
}

// A new session record with default parameters on context, attached to it; null (nothing
// attached) when memory is short or the context refuses the attachment.
PolishSession* make_session(lattix_context_t* context) {
    // Zeroed memory is required: params_set_defaults starts by freeing the text fields, which must
    // be null in a fresh record.
    auto* params = static_cast<PolishParams*>(lattix_calloc(1, sizeof(PolishParams)));
    auto* session = static_cast<PolishSession*>(lattix_calloc(1, sizeof(PolishSession)));
    if (params == nullptr || session == nullptr) {
        lattix_free(params);
        lattix_free(session);
        return nullptr;
    }
    params_set_defaults(params);
    session->params = params;
    session->context = context;
    lattix_context_get_interrupt_callback(context, &session->interrupt_callback,
                                          &session->interrupt_user_data);
    lattix_context_get_message_callback(context, &session->message_callback,
                                        &session->message_user_data);
    // Attaching is the last step that can fail. On refusal the two records are freed directly
    // rather than by session_teardown, because the caller gives the slot back itself when it
    // receives null.
    if (lattix_context_attach_object(context, session, session_teardown) != 0) {
        lattix_free(params);
        lattix_free(session);
        return nullptr;
    }
    lattix_context_get_banner(context, &session->banner_mode);
    return session;
}

// Ends a session that could not be made whole: detached, torn down, slot released.
void abandon_session(PolishSession* session) {
    // Detaching comes first: once the record is freed, the context must no longer hold it or it
    // would call the destructor again.
    lattix_context_delete_attached_object(session->context, session);
    session_teardown(session);
}

// The reports, the message summary and the end banner of a session being deleted.
void send_closing_messages(PolishSession* session) {
    const WorkMesh* mesh = session->params->work_mesh;
    const int verbosity = engine_options.verbosity;
    // Verbosity is negative in debug mode and 0 when silent. At -3 both the memory report and the
    // timing call run, at 3 only the latter, at 0 neither; the summary and the end banner below do
    // not depend on it.
    if (verbosity != 0 && mesh != nullptr) {
        if (verbosity < 0) memory_report(mesh->vertex_capacity);
        pritim(verbosity, mesh->input_triangle_count, mesh->triangle_count, mesh->input_name,
               engine_options.optim_level);
    }
    prierr_summary();
    send_session_banner(session, false);
}

}  // namespace

// Texts are freed before the fields are reset, so the record must be zeroed or hold valid copies.
// Inputs, outputs, the working mesh and input_read are left as they are.
void params_set_defaults(PolishParams* p) {
    free_text_params(p);
    p->debug = 0;
    p->dump = 0;
    p->verbose = 3;
    p->use_deprecated_errors = 0;
    p->max_memory = -2;
    p->min_size = -2.0;
    p->max_size = -2.0;
    p->gradation = 1.3;
    p->use_surface_proximity = 0;
    p->surface_proximity_layers = -2;
    p->surface_proximity_gradation = -2.0;
    p->use_volume_proximity = 0;
    p->volume_proximity_layers = -2;
    p->volume_proximity_gradation = -2.0;
    p->chordal_error = -2.0;
    p->geometric_approximation_angle = -2.0;
    p->ridge_on_reference_lines = 0;
    p->size_wo_geom = 0;
    p->uniform_subdivision = 0;
    p->uniform_subdivide_level = 2;
    p->save_connex_component = 0;
    p->ridge_angle = 45.0;
    p->remove_bad_input_surface_elements = 0;
    // A negative ratio stands for no value given; the option tokens of the parameter check test
    // for it when bad elements are to be removed.
    p->bad_input_surface_element_aspect_ratio = -2.0;
    p->sizemap_is_nodal = 0;
    p->swap_surface_edges = 1;
    p->enrich = 1;
    p->Hausdorff_like = 0;
    p->sand_paper = 0;
    p->create_nodes_on_flat_edge = 0;
    p->compute_ridges = 1;
    p->target_vertex_count = 1;
    p->print_skewness = 0;
    p->extended_mesh = 0;
    p->file_io_time = 0.0;
    // The parameter check sends most values to the engine only when their entry here is non-zero,
    // so clearing the entries keeps the defaults above from being passed as explicit options.
    for (int& set : p->was_set) set = 0;
}

// Only the pointer values are compared, so a handle to a session already freed is never
// dereferenced.
PolishSession* live_session(PolishSession* handle) {
    return handle != nullptr && handle == current_session ? handle : nullptr;
}

void session_teardown(void* object) {
    auto* session = static_cast<PolishSession*>(object);
    if (session == nullptr) return;
    PolishParams* p = session->params;
    if (p->debug_file != nullptr) {
        std::fclose(p->debug_file);
        p->debug_file = nullptr;
    }
    // The engine's release works on the live session, which this one is.
    current_session = session;
    // Must run while the parameter record still exists, since it finds the working mesh through
    // current_session->params and clears that field.
    release_work_memory();
    // The input mesh and size map belong to the caller, so their pointers are dropped and not
    // freed.
    p->input_mesh = nullptr;
    p->input_sizemap = nullptr;
    p->output_mesh = nullptr;
    p->output_sizemap = nullptr;
    p->proximity_sizemap = nullptr;
    p->proximity_sizemap_aniso = nullptr;
    p->output_mesh_refs = p->output_sizemap_refs = 0;
    p->proximity_sizemap_refs = p->proximity_sizemap_aniso_refs = 0;
    p->input_read = 0;
    if (p->work_mesh != nullptr) {
        M_free(p->work_mesh);
        p->work_mesh = nullptr;
    }
    free_text_params(p);
    lattix_free(p);
    lattix_free(session);
    // No engine routine may reach a freed session.
    current_session = nullptr;
    // The slot goes back last, after current_session is null, so another thread cannot start a new
    // session while this one is still being dismantled.
    release_session_count();
}

}  // namespace polish

using polish::live_session;

extern "C" {

lattix_polish_session_t* lattix_polish_session_new(lattix_context_t* context) {
    if (!polish::take_session_count(context)) return nullptr;
    // Cleared only after the slot is taken: a refused call must not wipe the text buffer of the
    // session that is living.
    polish::interface_text[0] = '\0';
    PolishSession* session = nullptr;
    try {
        session = polish::make_session(context);
        if (session == nullptr) {
            polish::release_session_count();
            return nullptr;
        }
        polish::send_session_banner(session, true);
        // Needed before the engine starts, because polish_internal_init stores the working mesh in
        // the current session's parameters.
        polish::current_session = session;
        // A session whose engine cannot start is not handed out, and leaves nothing behind.
        if (polish::polish_internal_init() != 0) {
            polish::abandon_session(session);
            return nullptr;
        }
        return session;
    } catch (...) {
        // A null session means the exception came before make_session returned, so there is just
        // the slot to give back. Otherwise abandon_session releases the slot as part of the
        // teardown.
        if (session != nullptr) {
            polish::abandon_session(session);
        } else {
            polish::release_session_count();
        }
        return nullptr;
    }
}

void lattix_polish_session_delete(lattix_polish_session_t* handle) {
    PolishSession* session = live_session(handle);
    if (session == nullptr) return;
    try {
        polish::send_closing_messages(session);
    } catch (...) {
        // The session ends whatever its closing messages do.
    }
    // Detached before the teardown, so that the context does not later destroy the same record
    // again.
    if (session->context != nullptr) {
        lattix_context_delete_attached_object(session->context, session);
    }
    polish::session_teardown(session);
}

int lattix_polish_session_set_banner(lattix_polish_session_t* handle, int mode) {
    // The range is tested before the handle; a mode outside 0 to 2 leaves the current one
    // unchanged.
    if (mode < 0 || mode > 2) return -1;
    PolishSession* session = live_session(handle);
    if (session == nullptr) return -1;
    session->banner_mode = mode;
    return 0;
}

int lattix_polish_session_get_banner(lattix_polish_session_t* handle, int* mode) {
    PolishSession* session = live_session(handle);
    if (session == nullptr || mode == nullptr) return -1;
    *mode = session->banner_mode;
    return 0;
}

int lattix_polish_set_message_callback(lattix_polish_session_t* handle,
                                       lattix_message_callback_t callback, void* user_data) {
    PolishSession* session = live_session(handle);
    if (session == nullptr) return -1;
    // A null callback restores the context's own callback together with its user data; the
    // user_data argument is then ignored.
    if (callback == nullptr) {
        lattix_context_get_message_callback(session->context, &session->message_callback,
                                            &session->message_user_data);
    } else {
        session->message_callback = callback;
        session->message_user_data = user_data;
    }
    return 0;
}

int lattix_polish_set_interrupt_callback(lattix_polish_session_t* handle,
                                         lattix_interrupt_callback_t callback, void* user_data) {
    PolishSession* session = live_session(handle);
    if (session == nullptr) return -1;
    // Same rule as for messages: null goes back to the context's callback and user data as a pair.
    if (callback == nullptr) {
        lattix_context_get_interrupt_callback(session->context, &session->interrupt_callback,
                                              &session->interrupt_user_data);
    } else {
        session->interrupt_callback = callback;
        session->interrupt_user_data = user_data;
    }
    return 0;
}

int lattix_polish_set_surface_mesh(lattix_polish_session_t* handle, lattix_mesh_t* mesh) {
    PolishSession* session = live_session(handle);
    if (session == nullptr || !polish::inputs_open(session) || mesh == nullptr) return -1;
    // One mesh per session: a second call fails and the first mesh stays. Only the pointer is
    // kept, so the mesh must remain valid at least until compute has read it.
    if (session->params->input_mesh != nullptr) return -1;
    session->params->input_mesh = mesh;
    return 0;
}

int lattix_polish_set_sizemap(lattix_polish_session_t* handle, lattix_sizemap_t* sizemap) {
    PolishSession* session = live_session(handle);
    if (session == nullptr || !polish::inputs_open(session) || sizemap == nullptr) return -1;
    // Also settable once. Whether the map agrees with the metric and size-mode parameters is
    // tested later, in the parameter check, so a contradictory map is still accepted here.
    if (session->params->input_sizemap != nullptr) return -1;
    session->params->input_sizemap = sizemap;
    return 0;
}

}  // extern "C"
