// The proximity session: creation and teardown, messages, parameters and the input mesh.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "api/Near2DSession.h"
#include "api/Session.h"
#include "lattix/context.h"
#include "lattix/mesh.h"
#include "lattix/message.h"
#include "lattix/shims.h"

namespace polish {
namespace {

// Creates a proximity session as two zeroed blocks attached to a context, fills it through
// setters, and frees it from one teardown routine. The setters turn text into fields of the data
// record, which the compute reads later. Messages are formatted into a single buffer in that
// record, then go to the callback or, without one, to stderr. The surface mesh can be given once,
// and its vertex count and bounding box diagonal are worked out at that point. Callbacks start as
// the context's and return to them when null is set.
constexpr int REFUSED = -99000321;
constexpr int UNKNOWN = -99000314;

// A number read from the start of value, trailing characters ignored: false with errno set
// when none can be read or it is out of range.
bool read_integer(const char* value, int& out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(value, &end, 10);
    // No digits were read, as with "abc". strtol need not set errno here, so EINVAL is supplied to
    // give the refusal message a cause.
    if (end == value) {
        if (errno == 0) errno = EINVAL;
        return false;
    }
    // Where long is wider than int, 3000000000 passes strtol without error and has to be caught
    // here.
    if (errno == 0 && (v < INT_MIN || v > INT_MAX)) errno = ERANGE;
    // Written even when the result is false, so callers read into a local and copy it only on
    // success.
    out = static_cast<int>(v);
    return errno == 0;
}

bool read_real(const char* value, double& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtod(value, &end);
    if (end == value) {
        if (errno == 0) errno = EINVAL;
        return false;
    }
    // A value beyond double, such as "1e999", leaves ERANGE in errno and is refused.
    return errno == 0;
}

void refuse_unreadable(Near2DSession* s, const char* name, const char* key, const char* value) {
    // Copied first, because the calls that follow may change errno.
    const int e = errno;
    near2d_say(s, REFUSED, "%s: %s ('%s') invalid value '%s' (errno=%d: %s)\n", NEAR2D, name, key,
               value, e, std::strerror(e));
}

// A count that may not be negative: debug, nb_layers, verbose.
int set_count(Near2DSession* s, const char* name, int& field, const char* key, const char* value) {
    int v = 0;
    if (!read_integer(value, v)) {
        refuse_unreadable(s, name, key, value);
        return -1;
    }
    // Zero is accepted; only values below it are refused, and the field then keeps its old value.
    if (v < 0) {
        near2d_say(s, REFUSED, "%s: %s ('%s') '%s' out of range (%s must be positive)\n", NEAR2D,
                   name, key, value, name);
        return -1;
    }
    // Stored before the debug test, so setting debug to 3 already prints its own line, while
    // lowering it from 3 to 0 prints none.
    field = v;
    if (s->data->debug >= 3)
        near2d_say(s, 1, "%s: [debug3] %s ('%s') := %d\n", NEAR2D, name, key, v);
    return 0;
}

// A real; shown_name is the word of the debug line, refused_name that of the refusal.
int set_real(Near2DSession* s, const char* shown_name, const char* refused_name, double& field,
             const char* key, const char* value) {
    double v = 0.0;
    if (!read_real(value, v)) {
        refuse_unreadable(s, refused_name, key, value);
        return -1;
    }
    // The address tells which field is being set. The other reals take a negative value without a
    // word; for the two sizes it means unset in near2d_inner_params.
    if (&field == &s->data->ridge_angle && v < 0.0) {
        // Said, and kept: a negative angle turns the ridge detection off.
        near2d_say(s, 99000223, "%s: ridge_angle ('%s') '%s' out of range (should be positive)\n",
                   NEAR2D, key, value);
    }
    field = v;
    if (s->data->debug >= 3)
        near2d_say(s, 1, "%s: [debug3] %s ('%s') := %g\n", NEAR2D, shown_name, key, v);
    return 0;
}

}  // namespace

void near2d_data_init(Near2DData* d) {
    *d = Near2DData{};
    d->accelerator = 'S';
    // Negative until a mesh has been counted, so that an empty mesh, with 0, stays distinct.
    d->vertex_count = -1;
    d->bbox_diagonal = -1.0;
    // Negative values mean not chosen: ridges stay off, no minimum size is sent and the maximum
    // falls back to the box diagonal.
    d->ridge_angle = -1.0;
    d->min_size = -1.0;
    d->max_size = -1.0;
    d->nb_layers = 1;
    d->gradation = 1.05;
}

void near2d_emit(Near2DSession* s, int number) {
    const char* text = s->data->text;
    if (s->context != nullptr && s->message_callback != nullptr) {
        lattix_message_t* m = lattix_message_new(s->context, number, text, NEAR2D);
        // If the message object cannot be made the text is dropped; the return below keeps it from
        // going to stderr.
        if (m != nullptr) {
            s->message_callback(m, s->message_user_data);
            lattix_message_delete(m);
        }
        return;
    }
    // The sign and size of the number choose the prefix: -99000321 is an error, 99000223 a
    // warning, and 0 or 1 gets none.
    std::fprintf(stderr, "%s: [no message callback yet] %s%d: %s", NEAR2D,
                 number < 0   ? "ERROR "
                 : number > 1 ? "WARNING "
                              : "",
                 number, text);
}

void near2d_say(Near2DSession* s, int number, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Longer text is cut to the buffer, and the next message overwrites it.
    std::vsnprintf(s->data->text, sizeof s->data->text, format, args);
    va_end(args);
    near2d_emit(s, number);
}

int near2d_message_relay(lattix_message_t* message, void* user_data) {
    auto* s = static_cast<Near2DSession*>(user_data);
    if (s == nullptr || s->message_callback == nullptr) return 0;
    int number = 0;
    // If the number cannot be read it may stay 0, which matches neither filter, and the message is
    // passed on.
    lattix_message_get_number(message, &number);
    // The run's progress lines are noise to a proximity caller unless it asked for detail.
    if ((number == 1001001 || number == 1003500) && s->data->verbose < 2) return 0;
    s->message_callback(message, s->message_user_data);
    return 0;
}

void near2d_session_teardown(void* object) {
    auto* s = static_cast<Near2DSession*>(object);
    if (s == nullptr) return;
    if (Near2DData* d = s->data) {
        // The outputs are references of the optimiser session: given back before it goes,
        // each once. A session the context already deleted took its outputs with it.
        lattix_polish_session_t* inner = live_session(d->inner_session);
        // The regain calls need a live optimiser session, so without one only the two blocks are
        // freed.
        if (inner != nullptr) {
            if (d->iso_sizemap != nullptr) lattix_polish_regain_sizemap(inner, d->iso_sizemap);
            if (d->aniso_sizemap != nullptr) lattix_polish_regain_sizemap(inner, d->aniso_sizemap);
            if (d->output_mesh != nullptr) lattix_polish_regain_mesh(inner, d->output_mesh);
            lattix_polish_session_delete(inner);
        }
        // Freed after its last use above, and before s, which holds the pointer to it.
        lattix_free(d);
    }
    lattix_free(s);
}

}  // namespace polish

using namespace polish;

extern "C" {

lattix_proximity2D_session_t* lattix_proximity2D_session_new(lattix_context_t* context) {
    if (context == nullptr) return nullptr;
    auto* s = static_cast<Near2DSession*>(lattix_calloc(1, sizeof(Near2DSession)));
    auto* d = static_cast<Near2DData*>(lattix_calloc(1, sizeof(Near2DData)));
    // One test serves both allocations; on failure both pointers are released, whichever of them
    // succeeded.
    if (s == nullptr || d == nullptr) {
        lattix_free(s);
        lattix_free(d);
        return nullptr;
    }
    near2d_data_init(d);
    s->context = context;
    s->data = d;
    lattix_context_get_interrupt_callback(context, &s->interrupt_callback, &s->interrupt_user_data);
    lattix_context_get_message_callback(context, &s->message_callback, &s->message_user_data);
    if (lattix_context_attach_object(context, s, near2d_session_teardown) != 0) {
        // The attachment failed, so the session is torn down here and the caller gets null.
        near2d_session_teardown(s);
        return nullptr;
    }
    return s;
}

void lattix_proximity2D_session_delete(lattix_proximity2D_session_t* s) {
    if (s == nullptr) return;
    // Must come first: s and its context field are gone once teardown has run.
    lattix_context_delete_attached_object(s->context, s);
    near2d_session_teardown(s);
}

int lattix_proximity2D_set_surface_mesh(lattix_proximity2D_session_t* s, lattix_mesh_t* mesh) {
    // A second mesh is refused without a message, so the count and diagonal always belong to the
    // first.
    if (s == nullptr || mesh == nullptr || s->data->input_mesh != nullptr) return -1;
    Near2DData& d = *s->data;
    d.input_mesh = mesh;
    int count = 0;
    if (lattix_mesh_get_vertex_count(mesh, &count) != 0) {
        near2d_say(s, -99000065, "%s: unable to get surface vertex count\n", NEAR2D);
        return -1;
    }
    d.vertex_count = count;
    double low[3], high[3];
    // The limits start inverted, so the first vertex replaces both on each axis.
    for (int k = 0; k < 3; ++k) {
        low[k] = std::numeric_limits<double>::max();
        high[k] = -std::numeric_limits<double>::max();
    }
    for (int i = 1; i <= count; ++i) {
        double xyz[3];
        if (lattix_mesh_get_vertex_coordinates(mesh, i, xyz) != 0) {
            near2d_say(s, -99000074, "%s: unable to get surface vertex coords\n", NEAR2D);
            return -1;
        }
        for (int k = 0; k < 3; ++k) {
            // fmin and fmax return the other operand when one is NaN, so such a coordinate does
            // not spoil the box.
            low[k] = std::fmin(low[k], xyz[k]);
            high[k] = std::fmax(high[k], xyz[k]);
        }
    }
    // A box of 3 by 4 by 12 gives 13. With no vertices the limits are still inverted and the
    // formula would overflow, so 0 is used.
    d.bbox_diagonal = count > 0 ? std::sqrt((high[0] - low[0]) * (high[0] - low[0]) +
                                            (high[1] - low[1]) * (high[1] - low[1]) +
                                            (high[2] - low[2]) * (high[2] - low[2]))
                                : 0.0;
    return 0;
}

int lattix_proximity2D_set_param(lattix_proximity2D_session_t* s, const char* key,
                                 const char* value) {
    if (s == nullptr || key == nullptr || value == nullptr) return -1;
    Near2DData& d = *s->data;
    // Echoed before parsing, at the debug level in force before this call, so unknown and refused
    // values show up too.
    if (d.debug >= 3)
        near2d_say(s, 1, "%s: [debug3] parameter '%s' :=? '%s'\n", NEAR2D, key, value);
    // Only the first letter decides, plus the second for m: "maxsize" and "max_size" both set
    // max_size, and "gradation" is reached by any key starting with g.
    switch (key[0]) {
        case 'a':
            d.accelerator = value[0];
            return 0;
        case 'd':
            return set_count(s, "debug", d.debug, key, value);
        case 'g':
            return set_real(s, "gradation", "gradation", d.gradation, key, value);
        case 'm':
            if (key[1] == 'a') return set_real(s, "maxsize", "Maxsize", d.max_size, key, value);
            if (key[1] == 'i') return set_real(s, "minsize", "minsize", d.min_size, key, value);
            break;
        case 'n':
            return set_count(s, "nb_layers", d.nb_layers, key, value);
        case 'r':
            return set_real(s, "ridge_angle", "ridge_angle", d.ridge_angle, key, value);
        case 'v':
            return set_count(s, "verbose", d.verbose, key, value);
        default:
            break;
    }
    near2d_say(s, UNKNOWN, "%s: unknown parameter '%s'\n", NEAR2D, key);
    return -1;
}

int lattix_proximity2D_set_message_callback(lattix_proximity2D_session_t* s,
                                            lattix_message_callback_t callback, void* user_data) {
    if (s == nullptr) return -1;
    // The callback and its user data change as a pair, so a callback is never left with another's
    // data.
    if (callback != nullptr) {
        s->message_callback = callback;
        s->message_user_data = user_data;
    } else {
        lattix_context_get_message_callback(s->context, &s->message_callback,
                                            &s->message_user_data);
    }
    return 0;
}

int lattix_proximity2D_set_interrupt_callback(lattix_proximity2D_session_t* s,
                                              lattix_interrupt_callback_t callback,
                                              void* user_data) {
    if (s == nullptr) return -1;
    if (callback != nullptr) {
        s->interrupt_callback = callback;
        s->interrupt_user_data = user_data;
    } else {
        // Null restores the context's pair, as in the message setter.
        lattix_context_get_interrupt_callback(s->context, &s->interrupt_callback,
                                              &s->interrupt_user_data);
    }
    return 0;
}

}  // extern "C"
