// Volume proximity through the tetrahedral mesher: a Near3D session over a view of the
// working mesh, its thicknesses turned into vertex sizes.
#include <cstdio>

#include "api/EngineSeam.h"
#include "api/OutputMesh.h"
#include "engine/EngineOptions.h"
#include "engine/Near3DSession.h"
#include "engine/VolumeProximity.h"
#include "lattix/context.h"
#include "lattix/mesh.h"
#include "lattix/message.h"
#include "lattix/shims.h"
#include "messages/Messages.h"

namespace polish {
namespace {

// Warning 32 "INTERNAL ERROR (Near3D): <what>".
int cannot_proceed(const char* what) {
    // The arguments are filled first because prierr takes only the kind and the code. The fixed -1
    // lets a caller report the failure and leave in one return statement.
    message_args.text1 = "Near3D";
    message_args.text2 = what;
    prierr(KIND_WARNING, 32, -1);
    return -1;
}

// The session's messages are shown only when an element is traced.
int print_proximity_message(lattix_message_t* message, void* /*user_data*/) {
    int number = 0;
    const char* text = nullptr;
    lattix_message_get_number(message, &number);
    // The description is fetched only after the cheap tests pass. Number 0 is dropped even while
    // an element is traced.
    if (number != 0 && engine_options.debug_element >= 1 &&
        lattix_message_get_description(message, &text) == 0 && text != nullptr) {
        std::printf("%s:%d: Proximity error message %d:\n\t\t>>> %s", __FILE__, __LINE__, number,
                    text);
    }
    return 0;
}

// The proximity gradation in force: the mesh gradation when unset or below it, and
// 1.2071 when that is below 1. Written back to the option.
double proximity_gradation() {
    double x = engine_options.near3d_gradation;
    // The bound is the smaller of 1 and the mesh gradation. With a mesh gradation of 1.5, an
    // option of 0.5 becomes 1.5, while 1.2 is kept although it is below 1.5. With a mesh gradation
    // of 0.8, an option of -1 first becomes 0.8 and then 1.2071 on the next line.
    if (x < std::min(1.0, engine_options.gradation)) x = engine_options.gradation;
    if (x < 1.0) x = 1.2071067811865475;
    engine_options.near3d_gradation = x;
    return x;
}

// The working mesh as a view of the core library (no copy); null when it cannot be had.
lattix_mesh_t* working_mesh_view(lattix_context_t* context, WorkMesh* mesh) {
    if (mesh == nullptr) return nullptr;
    lattix_mesh_t* view = lattix_mesh_new(context);
    if (view == nullptr) return nullptr;
    // The operator runs before any accessor is installed, and the chain stops at the first
    // failure. Each accessor gets the working mesh itself as its user data, so the mesh must
    // outlive the view.
    if (run_operator(engine_operators.moteur_taspoi, "moteur_taspoi", mesh) == 0 ||
        lattix_mesh_set_get_vertex_count(view, workmesh_get_vertex_count, mesh) != 0 ||
        lattix_mesh_set_get_vertex_coordinates(view, workmesh_get_vertex_coordinates, mesh) != 0 ||
        lattix_mesh_set_get_triangle_count(view, workmesh_get_triangle_count, mesh) != 0 ||
        lattix_mesh_set_get_triangle_vertices(view, workmesh_get_triangle_vertices, mesh) != 0 ||
        lattix_mesh_set_get_triangle_tag(view, workmesh_get_triangle_tag, mesh) != 0 ||
        lattix_mesh_set_get_vertex_tag(view, workmesh_get_vertex_tag, mesh) != 0 ||
        lattix_mesh_set_get_vertex_corner_property(view, workmesh_get_vertex_corner, mesh) != 0 ||
        lattix_mesh_set_get_vertex_required_property(view, workmesh_get_vertex_required, mesh) !=
            0) {
        lattix_mesh_delete(view);
        return nullptr;
    }
    return view;
}

// Lowers every vertex size to its thickness over the divisor (hmax where none was found).
void lower_sizes(Near3DSession* session, WorkMesh* mesh) {
    const Near3DData& d = *session->data;
    for (int i = 1; i <= mesh->vertex_count; ++i) {
        WorkVertex& v = mesh->vertices[i];
        if (v.flags & VERTEX_DELETED) continue;
        // Sizes are indexed by the 1-based vertex number, so a vertex_size_count of 101 serves
        // vertices up to 100. A vertex outside either bound is reported and keeps its size, and
        // the loop goes on.
        if (i >= d.vertex_size_count || i > d.surface_vertex_count) {
            char text[96];
            std::snprintf(text, sizeof text, "%s: invalid range ivtx=%lld\n", "LX-NEAR3D",
                          static_cast<long long>(i));
            lattix_proximity_send_message(session, -99000462, text);
            continue;
        }
        double h = d.vertex_size[i];
        // no_gap is a marker compared exactly, not a thickness. It is replaced by hmax, which is
        // not divided.
        if (h == d.no_gap) {
            h = d.hmax;
        } else if (h > 0.0) {
            h /= d.divisor;
        }
        // Sizes only go down, except that a negative one counts as unset and takes h. With
        // thickness 6 and divisor 3, h is 2: a size of 5 becomes 2, 1 stays, and -1 becomes 2. An
        // h of zero or less changes nothing.
        if (h > 0.0 && (v.size < 0.0 || v.size > h)) v.size = h;
    }
}

// Parameters of the run (their results are not looked at: the defaults stand).
void set_parameters(Near3DSession* session, double gradation) {
    lattix_proximity_set_param(session, "verbose", "0");
    if (engine_options.debug_element >= 1 && engine_options.subdiv_level == 1) {
        lattix_proximity_set_param(session, "verbose", "10");
        lattix_proximity_set_param(session, "debug", "5");
    }
    char text[64];
    std::snprintf(text, sizeof text, "%d", engine_options.near3d_layers);
    lattix_proximity_set_param(session, "nbLayers", text);
    // %g keeps six significant digits, so the fallback gradation is passed as 1.20711.
    std::snprintf(text, sizeof text, "%g", gradation);
    lattix_proximity_set_param(session, "gradation", text);
}

}  // namespace

// Returns -1 when the context, session or view cannot be had, and 1 once the mesher has run,
// whatever its status.
int apply_volume_proximity(WorkMesh* mesh) {
    routine_stack_push("apply_volume_proximity");
    // The destructor pops the routine name on every return path. A returned cannot_proceed call is
    // evaluated first, so its warning is raised with the name still on the stack.
    struct Pop {
        ~Pop() { routine_stack_pop(); }
    } pop;
    // 1. to 4.
    lattix_context_t* context = lattix_context_new();
    if (context != nullptr) lattix_context_set_banner(context, 0);
    // Called before the null test, so the option is updated even when there is no context.
    const double gradation = proximity_gradation();
    if (context == nullptr) return cannot_proceed("unable to proceed with null context");
    // 5. and 6.
    Near3DData* data = static_cast<Near3DData*>(lattix_calloc(1, sizeof(Near3DData)));
    Near3DSession* session = static_cast<Near3DSession*>(lattix_calloc(1, sizeof(Near3DSession)));
    // One of the two blocks may have been obtained, so both are given back. Nothing is attached to
    // the context yet.
    if (data == nullptr || session == nullptr) {
        lattix_free(data);
        lattix_free(session);
        lattix_context_delete(context);
        return cannot_proceed("unable to proceed with null session");
    }
    near3d_data_init(data);
    session->data = data;
    session->context = context;
    lattix_context_get_interrupt_callback(context, &session->interrupt_callback,
                                          &session->interrupt_user_data);
    lattix_context_get_message_callback(context, &session->message_callback,
                                        &session->message_user_data);
    lattix_context_attach_object(context, session, lattix_proximity_session_destroy);
    // This must follow the copying of the context's callbacks, which would otherwise overwrite it.
    // The callback ignores its user data, so the 1 is just a non-null value and is not
    // dereferenced there.
    session->message_callback = print_proximity_message;
    session->message_user_data = reinterpret_cast<void*>(1);
    // 7. and 8.
    set_parameters(session, gradation);
    // Shared by the failure and normal exits; view is null when none was made. The context goes
    // last because the session and the view were both set up on it.
    const auto teardown = [&](lattix_mesh_t* view) {
        lattix_context_delete_attached_object(context, session);
        lattix_proximity_session_destroy(session);
        if (view != nullptr) lattix_mesh_delete(view);
        lattix_context_delete(context);
    };
    lattix_mesh_t* view = working_mesh_view(context, mesh);
    if (view == nullptr) {
        teardown(nullptr);
        return cannot_proceed("unable to proceed with null mesh");
    }
    if (engine_options.debug_element >= 1) {
        std::printf("%s:%d:\t\t*** %s *** \n", __FILE__, __LINE__, "Grist working mesh");
        lattix_mesh_compute_statistics(view);
    }
    // 10. to 14.
    data->surface_mesh = view;
    const int status = lattix_proximity_compute_tetra(session);
    if (engine_options.debug_element >= 1)
        std::printf("%s:%d: proximity return status: %d\n", __FILE__, __LINE__, status);
    // Only -1 leaves the vertex sizes untouched; any other status goes on to lower_sizes. That
    // must happen before the teardown, since it reads the session's data.
    if (status == -1) {
        prierr(KIND_WARNING, 2001, -1);
    } else {
        lower_sizes(session, mesh);
    }
    // 15. The session goes before the view it reads.
    teardown(view);
    return 1;
}

}  // namespace polish
