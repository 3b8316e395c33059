// The parameter check at the start of compute.
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "api/ApiGuard.h"
#include "api/InputMesh.h"
#include "api/InputSizemap.h"
#include "api/ParamCheck.h"
#include "engine/EngineOptions.h"
#include "engine/Recovery.h"
#include "engine/Timers.h"
#include "engine/WorkMesh.h"
#include "messages/Messages.h"

namespace polish {
namespace {

// Turns a session's parameters into engine options and reads its inputs, once per session. Under a
// recovery frame, the check first settles or refuses contradictory parameters, then picks the
// optimisation level and hands a first batch of option tokens to the parser. It next reads the
// mesh and size map, sends the tokens that depend on the size of the input, fixes the option bits
// and sizes the working arrays. The order matters, because later steps read values that earlier
// tokens and the mesh reading have put in engine_options, mesh_stats and the working mesh.
// Failures either return false or -1 after their message, or throw a status to the frame.
constexpr double E = 2.718281828459045;
constexpr double PI = 3.141592653589793;
constexpr int ALREADY_READ_STATUS = -7000;

// True for both modes of a size key, 1 absolute and 2 relative, as well as for the plain 1 of
// other keys.
bool set(const PolishParams* p, ParamKey k) { return p->was_set[k] != 0; }
bool is(const char* text, const char* word) {
    return text != nullptr && std::strcmp(text, word) == 0;
}
// Prefix match, false for null. "aniso" does not begin with "iso", so the two metric tests used
// below cannot both hold.
bool begins(const char* text, const char* head) {
    return text != nullptr && std::strncmp(text, head, std::strlen(head)) == 0;
}

// An interface warning (number +(6000000 + code)): the status values, the text, the buffer.
void interface_warning(PolishSession* session, int code, const std::string& text) {
    exit_code = code;
    // For code 4301 the integer division gives 43, hence an exit status of 143. The code stays
    // positive, so last_status does not read as an error.
    exe_status = code / 100 + 100;
    session->last_status = code;
    emit_message(session, CATALOGUE_BASE + code, text.c_str());
    interface_text[0] = '\0';
}

// Raises a catalogue error and throws its status to the check's frame.
[[noreturn]] void raise_and_throw(int number) {
    // The message arguments must be filled before the call. The status thrown is the one left in
    // last_status once the error has been raised.
    prierr(KIND_ERROR, number, -1);
    jmp_throw(current_session->last_status, __FILE__, __LINE__);
}

// Hands one token to the option parser through the shared text buffer.
void send_token(WorkMesh* mesh, const std::string& token) {
    // The parser takes its text from the shared buffer, so each token overwrites the previous one
    // and must be parsed before the next is sent. Text beyond 4095 characters would be cut.
    std::snprintf(interface_text, INTERFACE_TEXT_SIZE, "%s", token.c_str());
    parsar(mesh);
}

// 2. and 3. Warnings that change nothing, or only enrich.
void warn_and_settle(PolishSession* session, PolishParams* p) {
    // Multiplying by e tests for a value below 1/e, about 0.368, without a division. A gradation
    // of 3 exceeds 2.718 and warns, but is still used; the default is not tested because the key
    // must have been set.
    if (set(p, P_GRADATION) && (p->gradation * E < 1.0 || p->gradation > E)) {
        interface_warning(
            session, 4301,
            format_text("%s: %s value '%g' may be out of range ([1/e;e] is the usual range, with "
                        "e=%g).\n",
                        PRODUCT_NAME, "gradation", p->gradation, E));
    }
    // Writes the outcome into p->enrich, which the full_quad test and choose_level read later.
    // When both switches are on, sand_paper decides and enrich becomes 0. The warning appears
    // whenever enrich was set, even if its value agrees.
    if (p->sand_paper || p->uniform_subdivision) {
        if (set(p, P_ENRICH)) {
            interface_warning(session, 4201,
                              format_text("%s yes has precedence over enrich yes or no.\n",
                                          p->sand_paper ? "sand_paper" : "uniform_subdivision"));
        }
        p->enrich = p->sand_paper ? 0 : 1;
    }
}

// 4. and 5. Values not implemented and a size map that physical_size_mode none contradicts;
// each throws.
void refuse_unimplemented(const PolishParams* p) {
    auto not_implemented = [](const char* key, const char* value) {
        message_args.text1 = key;
        // A key that was set to a null text matches none of the accepted words, so it can reach
        // this point and needs a printable value.
        message_args.text2 = value != nullptr ? value : "(null)";
        raise_and_throw(602);
    };
    if (set(p, P_TAGS) && is(p->tags, "ignore")) not_implemented("tags", p->tags);
    if (set(p, P_GEOMETRIC_SIZE_MODE) && is(p->geometric_size_mode, "local")) {
        not_implemented("geometric_size_mode", p->geometric_size_mode);
    }
    if (set(p, P_PHYSICAL_SIZE_MODE) && is(p->physical_size_mode, "global")) {
        not_implemented("physical_size_mode", p->physical_size_mode);
    }
    const char* order = p->element_order;
    // The accepted words are the ones the token builder knows how to translate; a new order needs
    // a change in both places.
    if (set(p, P_ELEMENT_ORDER) && !is(order, "linear") && !is(order, "quadratic") &&
        !is(order, "order(1)") && !is(order, "order(2)") && !is(order, "unspecified")) {
        not_implemented("element_order", order);
    }
    const char* generation = p->element_generation;
    // Any word starting with "tria" is accepted, whereas the other two must match exactly.
    if (set(p, P_ELEMENT_GENERATION) && !begins(generation, "tria") &&
        !is(generation, "full_quad") && !is(generation, "unspecified")) {
        not_implemented("element_generation", generation);
    }
    // Asking for no physical sizes while supplying a size map is contradictory, so it is an error
    // rather than a silently ignored map.
    if (set(p, P_PHYSICAL_SIZE_MODE) && is(p->physical_size_mode, "none") &&
        p->input_sizemap != nullptr) {
        message_args.text1 = "provided sizemap";
        message_args.text2 = "physical_size_mode";
        message_args.text3 = "none";
        raise_and_throw(425);
    }
}

// 6. to 8. Contradictions that fail the check without a throw; false after the message.
bool consistent(PolishSession* session, const PolishParams* p) {
    if (set(p, P_METRIC) && p->input_sizemap != nullptr) {
        int type = 0;
        if (lattix_sizemap_get_type(p->input_sizemap, &type) == -1) {
            interface_error(session, 2570,
                            format_text("%s: unable to get sizemap type\n", PRODUCT_NAME).c_str());
            return false;
        }
        // Type 4 is reported as isotropic and type 8 as anisotropic. A map of type 4 with a metric
        // starting with "aniso" thus raises error 606.
        if ((type == 4 && begins(p->metric, "aniso")) || (type == 8 && begins(p->metric, "iso"))) {
            message_args.text1 = type == 4 ? "iso" : "aniso";
            message_args.text2 = p->metric;
            prierr(KIND_ERROR, 606, -1);
            return false;
        }
    }
    // Sizes that ignore the geometry have to come from somewhere, so this switch requires a size
    // map.
    if (p->size_wo_geom && p->input_sizemap == nullptr) {
        prierr(KIND_ERROR, 6, -1);
        return false;
    }
    if (set(p, P_ELEMENT_GENERATION) && is(p->element_generation, "full_quad")) {
        const char* key = nullptr;
        const char* value = "yes";
        // Only the first conflict in this chain is reported. sand_paper is tested before enrich
        // because warn_and_settle has already set enrich to 0 for it; in the other order the
        // message would blame a key the user may never have set.
        if (p->sand_paper) {
            key = "sand_paper";
        } else if (p->uniform_subdivision) {
            key = "uniform_subdivision";
        } else if (p->Hausdorff_like) {
            key = "Hausdorff_like";
        } else if (!p->enrich) {
            key = "enrich", value = "no";
        } else if (set(p, P_OPTIMISATION) && !is(p->optimisation, "yes")) {
            key = "optimisation", value = p->optimisation;
        } else if (set(p, P_ELEMENT_ORDER) &&
                   (is(p->element_order, "quadratic") || is(p->element_order, "order(2)"))) {
            key = "element_order", value = p->element_order;
        }
        if (key != nullptr) {
            message_args.text1 = "element_generation full_quad";
            message_args.text2 = key;
            message_args.text3 = value;
            prierr(KIND_ERROR, 425, -1);
            return false;
        }
    }
    return true;
}

// 10. The optimisation level, with the enrichment and smoothing bits it implies.
int choose_level(const PolishParams* p, WorkMesh* mesh) {
    int level;
    // With the defaults the level is 1; Hausdorff_like raises it to 2 and uniform_subdivision to
    // 4. Without enrichment, sand_paper gives 9, Hausdorff_like gives -2 and otherwise the level
    // is -1.
    if (p->enrich || p->uniform_subdivision) {
        mesh->option_bits |= OPT_ENRICHMENT;
        level = p->uniform_subdivision ? 4 : p->Hausdorff_like ? 2 : 1;
    } else {
        mesh->option_bits &= ~OPT_ENRICHMENT;
        level = p->sand_paper ? 9 : p->Hausdorff_like ? -2 : -1;
    }
    // These words replace the level chosen above but leave the enrichment bit as it was set. "yes"
    // and "no" change nothing here; "no" is passed on later as the token "-ns".
    if (set(p, P_OPTIMISATION) && p->optimisation != nullptr) {
        if (is(p->optimisation, "check_only")) level = 5;
        if (is(p->optimisation, "geometry")) level = 3;
        if (is(p->optimisation, "only_swaps")) {
            level = 0;
            mesh->option_bits &= ~OPT_POINT_SMOOTHING;
        }
        if (is(p->optimisation, "only")) level = 0;
    }
    return level;
}

// 12. Reads the mesh (throwing on failure) and the size map; false after a size-map failure.
bool read_inputs(PolishSession* session, WorkMesh* mesh, int level) {
    PolishParams* p = session->params;
    timer_start(T_SCANNING);
    // A failed read throws before input_read is set. The timer is stopped on each way out of this
    // function so that it does not keep running.
    if (inmesh(session, mesh, engine_options.max_memory_mb, level) != 0) {
        timer_stop(T_SCANNING);
        jmp_throw(session->last_status, __FILE__, __LINE__);
    }
    // Set as soon as the mesh is in, before the size map is read: if the map then fails, a further
    // check on this session is refused with ALREADY_READ_STATUS.
    p->input_read = 1;
    // The working counts start from the input counts.
    mesh->triangle_count = mesh->input_triangle_count;
    mesh->vertex_count = mesh->input_vertex_count;
    mesh->sizemap_vertex_count = 0;
    // Level 5 is check_only, for which the size map is not read at all.
    if (p->input_sizemap != nullptr && level != 5 && inbbf(session, mesh) != 0) {
        timer_stop(T_SCANNING);
        interface_error(session, 2570,
                        format_text("%s: unable to get sizemap\n", PRODUCT_NAME).c_str());
        return false;
    }
    timer_stop(T_SCANNING);
    if (engine_options.verbosity != 0) {
        // The reported time is the sum of two timers, reading and scanning.
        const double seconds = phase_timers[T_READ_SAVE].elapsed + phase_timers[T_SCANNING].elapsed;
        emit_message(session, 0,
                     format_text("     NUMBER OF GIVEN VERTICES    %8d\n     NUMBER OF GIVEN "
                                 "TRIANGLES   %8d\n  -- DATA READING COMPLETED.     %.2f sec.\n",
                                 mesh->input_vertex_count, mesh->input_triangle_count, seconds)
                         .c_str());
    }
    return true;
}

// The whole check, run under the frame; 0 or -1.
int check(PolishSession* session) {
    PolishParams* p = session->params;
    WorkMesh* mesh = p->work_mesh;
    // Must come first, since it may change enrich, on which the tests and the level below depend.
    warn_and_settle(session, p);
    refuse_unimplemented(p);
    if (!consistent(session, p)) return -1;
    // 9. Verbosity.
    engine_options.verbosity = static_cast<std::int16_t>(p->debug ? -p->verbose : p->verbose);
    // 10. and 11. The level and the tokens known before reading.
    const int level = choose_level(p, mesh);
    // Sent before reading because the mesh reader is given the memory limit and the level found in
    // engine_options.
    for (const std::string& token : option_tokens_before_reading(p, level)) send_token(mesh, token);
    // A neutral diagonal before the mesh is read: relative sizes are multiplied by it after
    // reading, and a factor of 1 leaves them unchanged.
    mesh_stats.bbox_diagonal = 1.0;
    // 12. The inputs.
    if (!read_inputs(session, mesh, engine_options.optim_level)) return -1;
    // 13. The tokens that need the input's size. A data_parameters list may name only the
    // parser's -D keys: other text would reach the parser as options of its own.
    if (set(p, P_DATA_PARAMETERS) && p->data_parameters != nullptr) {
        const std::string item = refused_data_parameter(p->data_parameters);
        // An empty result means the whole list was accepted; otherwise it names the offending
        // item, which must stay alive until the error text has been printed.
        if (!item.empty()) {
            message_args.text1 = "data_parameters";
            message_args.text2 = item.c_str();
            raise_and_throw(603);
        }
    }
    // Built only now because relative sizes need the diagonal of the mesh.
    for (const std::string& token : option_tokens_after_reading(p, mesh_stats.bbox_diagonal)) {
        send_token(mesh, token);
    }
    // 14. Option bits.
    const int final_level = engine_options.optim_level;
    // The level is taken after the second batch, which may itself contain "-O0". Levels from 1 up
    // switch enrichment on, except 9, the sand_paper level. Nothing is cleared here, so a bit set
    // earlier survives a level of 0.
    if (final_level >= 1 && final_level != 9) mesh->option_bits |= OPT_ENRICHMENT;
    // The parameter decides in both directions, whatever the tokens have done to this bit.
    if (p->swap_surface_edges) {
        mesh->option_bits |= OPT_SWAPS;
    } else {
        mesh->option_bits &= ~OPT_SWAPS;
    }
    // Among the levels chosen above this concerns 5 and 9, which run without point smoothing
    // unless quadrangles are to be output.
    if (std::abs(final_level) > 4 && !(mesh->option_bits & OPT_QUAD_OUTPUT)) {
        mesh->option_bits &= ~OPT_POINT_SMOOTHING;
    }
    p->input_read = 1;
    // 15. The arrays for the final options.
    timer_start(T_INIT_MEM);
    // Sized last, from the input counts and the final level, so that the option bits are settled
    // before the arrays are made. Zero means failure.
    const int sized = zaldy1(mesh->input_triangle_count, mesh->input_vertex_count,
                             mesh->normal_reserve, engine_options.max_memory_mb, mesh, final_level);
    timer_stop(T_INIT_MEM);
    if (!sized) {
        interface_error(
            session, 3020,
            format_text("%s: unable to allocate surface memory\n", PRODUCT_NAME).c_str());
        jmp_throw(session->last_status, __FILE__, __LINE__);
    }
    return 0;
}

}  // namespace

// With default parameters and level 1 the list is "-Dabsolute", "-O1"; a max_memory set to 512
// adds "-m512".
std::vector<std::string> option_tokens_before_reading(const PolishParams* p, int level) {
    std::vector<std::string> tokens = {"-Dabsolute", format_text("-O%d", level)};
    if (set(p, P_TAGS) && is(p->tags, "clear")) tokens.push_back("-noREF");
    if (set(p, P_MAX_MEMORY)) tokens.push_back(format_text("-%s%d", "m", p->max_memory));
    return tokens;
}

std::vector<std::string> option_tokens_after_reading(const PolishParams* p, double diagonal) {
    std::vector<std::string> t;
    // Writes a size option only if the key was set. In relative mode the value is a fraction of
    // the diagonal: a min_size of 0.01 with a diagonal of 200 gives "-Dminsize=2".
    auto size = [&](ParamKey k, const char* name, double value) {
        const int mode = p->was_set[k];
        if (mode != 0)
            t.push_back(format_text("-D%s=%g", name, mode == 2 ? value * diagonal : value));
    };
    // The free list goes first, ahead of the tokens for the dedicated keys. The caller has already
    // had it examined by refused_data_parameter.
    if (set(p, P_DATA_PARAMETERS) && p->data_parameters != nullptr) {
        t.push_back(format_text("-D%s", p->data_parameters));
    }
    if (set(p, P_MAX_MEMORY)) t.push_back(format_text("-%s%d", "m", p->max_memory));
    size(P_MIN_SIZE, "minsize", p->min_size);
    size(P_MAX_SIZE, "maxsize", p->max_size);
    if (set(p, P_GRADATION)) t.push_back(format_text("-D%s=%g", "gradation", p->gradation));
    if (set(p, P_METRIC)) {
        if (begins(p->metric, "aniso"))
            t.push_back("-Daniso");
        else if (begins(p->metric, "iso"))
            t.push_back("-Diso");
    }
    // Both the switch and the key are needed: a layer count or gradation set while its proximity
    // switch is off is not sent.
    if (p->use_surface_proximity && set(p, P_SURFACE_PROXIMITY_LAYERS)) {
        t.push_back(format_text("-D%s=%d", "near2D", p->surface_proximity_layers));
    }
    if (p->use_surface_proximity && set(p, P_SURFACE_PROXIMITY_GRADATION)) {
        t.push_back(format_text("-D%s=%g", "near2Dgrad", p->surface_proximity_gradation));
    }
    if (p->use_volume_proximity && set(p, P_VOLUME_PROXIMITY_LAYERS)) {
        t.push_back(format_text("-D%s=%d", "near3D", p->volume_proximity_layers));
    }
    if (p->use_volume_proximity && set(p, P_VOLUME_PROXIMITY_GRADATION)) {
        t.push_back(format_text("-D%s=%g", "near3Dgrad", p->volume_proximity_gradation));
    }
    if (set(p, P_GEOMETRIC_SIZE_MODE) && is(p->geometric_size_mode, "none")) {
        t.push_back("-Dsize_wo_geom");
    }
    size(P_CHORDAL_ERROR, "tolerance", p->chordal_error);
    // The angle in degrees is passed as one minus its cosine: 60 degrees becomes "-Dgeomapp=0.5".
    if (set(p, P_GEOMETRIC_APPROXIMATION_ANGLE)) {
        t.push_back(format_text("-D%s=%g", "geomapp",
                                1.0 - std::cos(p->geometric_approximation_angle * PI / 180.0)));
    }
    if (set(p, P_RIDGE_ON_REFERENCE_LINES) && p->ridge_on_reference_lines) {
        t.push_back("-Dridge_on_ref");
    }
    if (set(p, P_SIZE_WO_GEOM) && p->size_wo_geom) t.push_back("-Dsize_wo_geom");
    if (p->uniform_subdivision && set(p, P_UNIFORM_SUBDIVIDE_LEVEL)) {
        t.push_back(format_text("-D%s=%d", "subdiv", p->uniform_subdivide_level));
    }
    if (set(p, P_SAVE_CONNEX_COMPONENT)) {
        t.push_back(format_text("-%s%d", "c", p->save_connex_component));
    }
    if (set(p, P_RIDGE_ANGLE)) t.push_back(format_text("-D%s=%g", "ridge", p->ridge_angle));
    if (set(p, P_TAGS) && is(p->tags, "clear")) t.push_back("-noREF");
    const bool remove_bad = p->remove_bad_input_surface_elements != 0;
    // Removal switched off sends -1; removal switched on without a ratio, whose default is
    // negative, sends 200. With a ratio of 50 this block stays silent and the next one sends
    // "-DQlevel=50".
    if (set(p, P_REMOVE_BAD_INPUT_SURFACE_ELEMENTS)) {
        if (!remove_bad) {
            t.push_back("-DQlevel=-1");
        } else if (p->bad_input_surface_element_aspect_ratio < 0.0) {
            t.push_back("-DQlevel=200");
        }
    }
    // A ratio has effect only together with removal; set on its own it sends -1.
    if (set(p, P_BAD_INPUT_SURFACE_ELEMENT_ASPECT_RATIO)) {
        t.push_back(
            remove_bad ? format_text("-D%s=%g", "Qlevel", p->bad_input_surface_element_aspect_ratio)
                       : std::string("-DQlevel=-1"));
    }
    if (set(p, P_SIZEMAP_IS_NODAL) && p->sizemap_is_nodal) t.push_back("-Dsize_is_nodal");
    if (set(p, P_OPTIMISATION) && is(p->optimisation, "no")) t.push_back("-ns");
    if (set(p, P_SPLIT_OVERCONSTRAINED_ELEMENTS)) {
        const char* fem = p->split_overconstrained_elements;
        if (is(fem, "yes")) t.push_back("-FEM");
        if (is(fem, "no")) t.push_back("-noFEM");
        // Also sends a new level, 0, after the one sent before reading. That is why the check
        // takes its final level from engine_options and not from choose_level.
        if (is(fem, "only")) t.insert(t.end(), {"-FEM", "-O0", "-ns"});
    }
    if (set(p, P_ELEMENT_ORDER)) {
        const char* order = p->element_order;
        // Second order asks for split edges with 1; the linear words and "unspecified" send an
        // explicit 0.
        if (is(order, "quadratic") || is(order, "order(2)")) t.push_back("-Dsplitedge=1");
        if (is(order, "linear") || is(order, "order(1)") || is(order, "unspecified")) {
            t.push_back("-Dsplitedge=0");
        }
    }
    if (set(p, P_ELEMENT_GENERATION) && is(p->element_generation, "full_quad")) t.push_back("-q");
    if (set(p, P_CREATE_NODES_ON_FLAT_EDGE) && p->create_nodes_on_flat_edge) t.push_back("-nm");
    // On by default, so a token is needed just to switch ridges off.
    if (set(p, P_COMPUTE_RIDGES) && !p->compute_ridges) t.push_back("-nr");
    if (set(p, P_TARGET_VERTEX_COUNT))
        t.push_back(format_text("-%s%d", "p", p->target_vertex_count));
    if (set(p, P_PRINT_SKEWNESS) && p->print_skewness) t.push_back("-Dskewness");
    if (set(p, P_EXTENDED_MESH) && p->extended_mesh) t.push_back("-e");
    return t;
}

// Walks the list with the parser's own item reader and stops at the first item it refuses. Returns
// an empty string when the list is acceptable, including an empty list.
std::string refused_data_parameter(const char* text) {
    // The 3 covers the "-D" prefix and the terminating zero: 4093 characters just fit the buffer
    // of 4096, while 4094 are refused. Without this test send_token would cut the list short.
    if (std::strlen(text) + 3 > static_cast<std::size_t>(INTERFACE_TEXT_SIZE)) return "(too long)";
    const char* cursor = text;
    std::string key, value;
    bool has_value = false;
    while (*cursor != '\0') {
        // Remembered because dparam_next moves the cursor, and the message needs the item from its
        // beginning.
        const char* start = cursor;
        if (dparam_next(&cursor, key, value, has_value) < 0) {
            // The item as written, up to its separator.
            const char* end = start;
            while (*end == ' ' || *end == ',' || *end == '\t') ++end;
            const char* stop = end;
            while (*stop != '\0' && *stop != ' ' && *stop != ',' && *stop != '\t') ++stop;
            // For a refused remainder such as " foo, x" the result is "foo". A remainder made only
            // of separators would give an empty string, which the caller takes as acceptance,
            // hence the placeholder.
            return std::string(end, stop).empty() ? std::string("(empty)") : std::string(end, stop);
        }
    }
    return "";
}

}  // namespace polish

extern "C" int polish_internal_check_params(PolishSession* handle) {
    using namespace polish;
    return guard_status([&] {
        PolishSession* session = live_session(handle);
        if (session == nullptr) return -1;
        // Inputs are read once per session, so a repeated check fails here with its status alone
        // and no message.
        if (session->params->input_read) {
            session->last_status = ALREADY_READ_STATUS;
            return -1;
        }
        errno = 0;
        interface_text[0] = '\0';
        if (session->params->debug) {
            emit_message(session, 0,
                         format_text("%s: [debug] checking parameters\n", PRODUCT_NAME).c_str());
        }
        // The frame catches statuses thrown at any depth of the check, including those from the
        // option parser, and turns them into a return value.
        const FrameResult r =
            run_in_recovery_frame(__FILE__, __LINE__, [&] { return check(session); });
        if (r.thrown) {
            // The status the throw carried; a parser usage error throws its own.
            if (r.value < 0) session->last_status = r.value;
            return -1;
        }
        // Without a throw this is the result of check itself, 0 or -1, whose failures have raised
        // their own message.
        return r.value;
    });
}
