// Parameters by name: the 45 keys, their kinds and the parsing of their text values.
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "api/ApiGuard.h"
#include "api/Session.h"
#include "engine/EngineOptions.h"
#include "engine/Timers.h"
#include "lattix-polish/polish.h"
#include "messages/Messages.h"

namespace polish {
namespace {

// Sets one session parameter from a pair of texts, a name and a value. The name is looked up in a
// table that gives each key its kind and the member of PolishParams it fills; the value is then
// parsed by kind, stored, and followed by the few effects one key has on other state. The table
// index doubles as the ParamKey number and as the index into was_set, so the table order must
// match that enumeration. A refused value is reported through interface_error and leaves the
// parameter as it was.
constexpr const char* SETTER = "polish_set_param";

// Selects the parser in store and the format in param_value_line. Size differs from Real in
// accepting a relative suffix and refusing negative values; Word differs from Text in checking the
// value against lists.
enum class Kind { Switch, Integer, Real, Size, Word, Text };

// One key: its kind and its field (the one member pointer of the kind's type).
struct Key {
    const char* name;
    Kind kind;
    // Read by store for the Integer kind alone; the lower limit there is INT_MIN, so negative
    // values pass this stage.
    int largest;  // largest usable value (Integer kind)
    int PolishParams::*int_field;
    double PolishParams::*real_field;
    char* PolishParams::*text_field;
    const char* const* words;     // accepted words, null-terminated (Word kind)
    const char* const* prefixes;  // accepted beginnings, null-terminated (Word kind)
};

const char* const METRIC_WORDS[] = {"iso", "isotropic", "aniso", "anisotropic", nullptr};
const char* const SIZE_MODE_WORDS[] = {"none", "local", "global", nullptr};
const char* const TAGS_WORDS[] = {"respect", "clear", "ignore", nullptr};
const char* const OPTIMISATION_WORDS[] = {"yes",      "no",         "only", "check_only",
                                          "geometry", "only_swaps", nullptr};
const char* const SPLIT_WORDS[] = {"yes", "no", "only", nullptr};
const char* const ORDER_WORDS[] = {"linear", "quadratic", "unspecified", nullptr};
// Only the beginning is compared, so "order(3)" is accepted and whatever follows the parenthesis
// is stored unchecked.
const char* const ORDER_PREFIXES[] = {"order(", nullptr};
// An empty list rather than a null pointer, because in_list reads the first entry without testing
// the list itself.
const char* const NO_WORDS[] = {nullptr};
const char* const GENERATION_PREFIXES[] = {"tria", "full_quad", "unspecified", "quad_dominant",
                                           nullptr};

constexpr Key sw(const char* n, int PolishParams::*f) {
    return {n, Kind::Switch, 1, f, nullptr, nullptr, nullptr, nullptr};
}
// Without an explicit limit the int range alone bounds the value.
constexpr Key integer(const char* n, int PolishParams::*f, int largest = INT_MAX) {
    return {n, Kind::Integer, largest, f, nullptr, nullptr, nullptr, nullptr};
}
constexpr Key real(const char* n, double PolishParams::*f) {
    return {n, Kind::Real, 0, nullptr, f, nullptr, nullptr, nullptr};
}
constexpr Key size(const char* n, double PolishParams::*f) {
    return {n, Kind::Size, 0, nullptr, f, nullptr, nullptr, nullptr};
}
constexpr Key word(const char* n, char* PolishParams::*f, const char* const* words,
                   const char* const* prefixes = NO_WORDS) {
    return {n, Kind::Word, 0, nullptr, nullptr, f, words, prefixes};
}
constexpr Key text(const char* n, char* PolishParams::*f) {
    return {n, Kind::Text, 0, nullptr, nullptr, f, nullptr, nullptr};
}

using P = PolishParams;

// The keys in record order: KEYS[k] belongs to ParamKey k.
const Key KEYS[PARAM_KEY_COUNT] = {
    text("data_parameters", &P::data_parameters),
    sw("debug", &P::debug),
    sw("dump", &P::dump),
    integer("verbose", &P::verbose),
    text("in", &P::in),
    sw("use_deprecated_errors", &P::use_deprecated_errors),
    integer("max_memory", &P::max_memory),
    size("min_size", &P::min_size),
    size("max_size", &P::max_size),
    real("gradation", &P::gradation),
    word("metric", &P::metric, METRIC_WORDS),
    sw("use_surface_proximity", &P::use_surface_proximity),
    integer("surface_proximity_layers", &P::surface_proximity_layers),
    real("surface_proximity_gradation", &P::surface_proximity_gradation),
    sw("use_volume_proximity", &P::use_volume_proximity),
    integer("volume_proximity_layers", &P::volume_proximity_layers),
    real("volume_proximity_gradation", &P::volume_proximity_gradation),
    word("geometric_size_mode", &P::geometric_size_mode, SIZE_MODE_WORDS),
    size("chordal_error", &P::chordal_error),
    real("geometric_approximation_angle", &P::geometric_approximation_angle),
    word("physical_size_mode", &P::physical_size_mode, SIZE_MODE_WORDS),
    sw("ridge_on_reference_lines", &P::ridge_on_reference_lines),
    sw("size_wo_geom", &P::size_wo_geom),
    sw("uniform_subdivision", &P::uniform_subdivision),
    integer("uniform_subdivide_level", &P::uniform_subdivide_level, MAX_SUBDIVISION_LEVEL),
    integer("save_connex_component", &P::save_connex_component),
    real("ridge_angle", &P::ridge_angle),
    word("tags", &P::tags, TAGS_WORDS),
    sw("remove_bad_input_surface_elements", &P::remove_bad_input_surface_elements),
    real("bad_input_surface_element_aspect_ratio", &P::bad_input_surface_element_aspect_ratio),
    sw("sizemap_is_nodal", &P::sizemap_is_nodal),
    word("optimisation", &P::optimisation, OPTIMISATION_WORDS),
    word("split_overconstrained_elements", &P::split_overconstrained_elements, SPLIT_WORDS),
    sw("swap_surface_edges", &P::swap_surface_edges),
    word("element_order", &P::element_order, ORDER_WORDS, ORDER_PREFIXES),
    word("element_generation", &P::element_generation, NO_WORDS, GENERATION_PREFIXES),
    sw("enrich", &P::enrich),
    sw("Hausdorff_like", &P::Hausdorff_like),
    sw("sand_paper", &P::sand_paper),
    sw("create_nodes_on_flat_edge", &P::create_nodes_on_flat_edge),
    sw("compute_ridges", &P::compute_ridges),
    integer("target_vertex_count", &P::target_vertex_count),
    sw("print_skewness", &P::print_skewness),
    sw("extended_mesh", &P::extended_mesh),
    real("file_io_time", &P::file_io_time),
};

// These modes are stored in was_set for Size keys and index SIZE_MODE_NAMES, where 0 stands for a
// key not yet set. The numbers and the order of the names must change together.
constexpr int SIZE_ABSOLUTE = 1;
constexpr int SIZE_RELATIVE = 2;
const char* const SIZE_MODE_NAMES[] = {"unset", "absolute", "relative"};

// Passing a null pointer to a %s format is undefined, so messages that print caller text go
// through here.
const char* shown(const char* text) { return text != nullptr ? text : "(null)"; }

// The value must not be null; store tests that before each call. In prefix mode the list entry's
// length sets how much is compared, so "tria" accepts "triangles" but not "tri".
bool in_list(const char* value, const char* const* list, bool prefix) {
    for (; *list != nullptr; ++list) {
        const std::size_t n = std::strlen(*list);
        if (prefix ? std::strncmp(value, *list, n) == 0 : std::strcmp(value, *list) == 0) {
            return true;
        }
    }
    return false;
}

// The whole text as a number (strtod); false with errno set when it is not one.
bool parse_real(const char* value, double& out, const char** rest) {
    if (value == nullptr || *value == '\0') {
        errno = EINVAL;
        return false;
    }
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an older ERANGE
    // would otherwise refuse a good number.
    errno = 0;
    // Parsing stops at the first character that cannot belong to the number. "5%" gives 5 with end
    // at "%", and the caller decides through rest whether that remainder is acceptable.
    out = std::strtod(value, &end);
    if (end == value) {
        errno = EINVAL;
        return false;
    }
    if (errno == ERANGE) return false;
    *rest = end;
    return true;
}

// Parses value by the key's kind and stores it; false with errno saying why.
bool store(PolishParams* p, int k, const char* value) {
    const Key& key = KEYS[k];
    switch (key.kind) {
        case Kind::Switch: {
            const char* const yes[] = {"yes", "1", "true", nullptr};
            const char* const no[] = {"no", "0", "false", nullptr};
            // The comparison is exact and case-sensitive: "YES" or "on" is refused with EINVAL.
            if (value != nullptr && in_list(value, yes, false)) {
                p->*key.int_field = 1;
            } else if (value != nullptr && in_list(value, no, false)) {
                p->*key.int_field = 0;
            } else {
                errno = EINVAL;
                return false;
            }
            p->was_set[k] = 1;
            return true;
        }
        case Kind::Integer: {
            if (value == nullptr || *value == '\0') {
                errno = EINVAL;
                return false;
            }
            char* end = nullptr;
            errno = 0;
            // Base 0 lets the text choose its base: "0x10" is 16 and "010" is octal, hence 8.
            const long v = std::strtol(value, &end, 0);
            // Beyond the key's usable range is a range error like beyond the int's.
            if (errno == ERANGE || v < INT_MIN || v > key.largest) {
                errno = ERANGE;
                return false;
            }
            // Catches text with no digits, such as "abc", and trailing characters, such as "12x".
            // The range test comes first, so a number that is both too large and badly ended
            // reports ERANGE.
            if (end == value || *end != '\0') {
                errno = EINVAL;
                return false;
            }
            p->*key.int_field = static_cast<int>(v);
            p->was_set[k] = 1;
            return true;
        }
        case Kind::Real:
        case Kind::Size: {
            double v = 0.0;
            const char* rest = nullptr;
            if (!parse_real(value, v, &rest)) return false;
            int mode = SIZE_ABSOLUTE;
            // Both suffixes give a relative size, "r" as a plain factor and "%" in hundredths:
            // "0.1r" and "10%" both store 0.1 with mode 2. The remainder must be exactly the
            // suffix, so "10 %" falls through to the refusal below.
            if (key.kind == Kind::Size && std::strcmp(rest, "r") == 0) {
                mode = SIZE_RELATIVE;
            } else if (key.kind == Kind::Size && std::strcmp(rest, "%") == 0) {
                mode = SIZE_RELATIVE;
                v /= 100.0;
            } else if (*rest != '\0') {
                errno = EINVAL;
                return false;
            }
            if (key.kind == Kind::Size && v < 0.0) {
                errno = EINVAL;
                return false;
            }
            p->*key.real_field = v;
            // For sizes was_set carries the mode as well as the fact of being set, so code that
            // reads it must not assume the value 1.
            p->was_set[k] = key.kind == Kind::Size ? mode : 1;
            return true;
        }
        case Kind::Word:
        case Kind::Text: {
            // A refused value (not a listed word, null, or no memory for the copy) leaves
            // the key as it was, set or not.
            if (value == nullptr || (key.kind == Kind::Word && !in_list(value, key.words, false) &&
                                     !in_list(value, key.prefixes, true))) {
                errno = EINVAL;
                return false;
            }
            // The parameter record owns its texts: each is a malloc copy, released when replaced,
            // so the caller may reuse its buffer after the call.
            char* copy = static_cast<char*>(std::malloc(std::strlen(value) + 1));
            if (copy == nullptr) {
                errno = ENOMEM;
                return false;
            }
            std::strcpy(copy, value);
            // The old text goes only after the copy is complete. This keeps the key intact when
            // memory runs out, and also allows value to point at the text currently stored. The
            // field must hold null or a malloc pointer.
            std::free(p->*key.text_field);
            p->*key.text_field = copy;
            p->was_set[k] = 1;
            return true;
        }
    }
    return false;
}

// The rules that reach beyond the key itself.
void apply_side_effects(PolishParams* p, int k) {
    // This works one way: switching debug off later leaves dump at 1.
    if (k == P_DEBUG && p->debug) p->dump = 1;
    // A negative verbosity asks for debug mode too: "-5" ends as debug 1 and verbose 5. INT_MIN
    // has no positive counterpart in an int, so it becomes INT_MAX instead of overflowing.
    if (k == P_VERBOSE && p->verbose < 0) {
        p->debug = 1;
        p->verbose = p->verbose == INT_MIN ? INT_MAX : -p->verbose;
    }
    if (k == P_FILE_IO_TIME) {
        // The time is added, not assigned. Setting the key to 2 and then to 3 raises the timer by
        // 5 and its call count by 2, while the parameter itself holds 3.
        phase_timers[T_READ_SAVE].elapsed += p->file_io_time;
        ++phase_timers[T_READ_SAVE].calls;
    }
}

}  // namespace

// Builds one line ending in a newline, with the value formatted by kind; a relative 0.1 for
// min_size ends in "min_size == 0.1 (relative)". The caller's unset text replaces a null Word or
// Text value. k must be a valid table index, as it is not checked.
std::string param_value_line(const PolishParams* p, int k, const char* tag, const char* unset) {
    const Key& key = KEYS[k];
    const char* head = "%s: [%s] %s == ";
    std::string line = format_text(head, PRODUCT_NAME, tag, key.name);
    switch (key.kind) {
        case Kind::Switch:
            return line + (p->*key.int_field ? "yes" : "no") + "\n";
        case Kind::Integer:
            return line + format_text("%d\n", p->*key.int_field);
        case Kind::Real:
            return line + format_text("%g\n", p->*key.real_field);
        case Kind::Size:
            return line +
                   format_text("%g (%s)\n", p->*key.real_field, SIZE_MODE_NAMES[p->was_set[k]]);
        case Kind::Word:
        case Kind::Text: {
            const char* text = p->*key.text_field;
            return line + (text != nullptr ? text : unset) + "\n";
        }
    }
    return line;
}

namespace {

// Returns the table index, which is also the ParamKey, or -1 for a null or unknown name. Names
// match exactly, case included.
int key_of(const char* name) {
    if (name == nullptr) return -1;
    for (int k = 0; k < PARAM_KEY_COUNT; ++k) {
        if (std::strcmp(name, KEYS[k].name) == 0) return k;
    }
    return -1;
}

int set_param(PolishSession* session, const char* name, const char* value) {
    PolishParams* p = session->params;
    if (p->debug && p->verbose >= 3) {
        emit_message(session, 0,
                     format_text("%s: [debug3] asking for parameter '%s' to be set to '%s'\n",
                                 SETTER, shown(name), shown(value))
                         .c_str());
    }
    const int k = key_of(name);
    // file_io_time is the one key accepted without asking inputs_open. An unknown name has k = -1
    // and so goes through that test before it is reported as unknown.
    if (k != P_FILE_IO_TIME && !inputs_open(session)) return -1;
    interface_text[0] = '\0';
    errno = 0;
    if (k < 0) {
        interface_error(session, 4000,
                        format_text("%s: unknown parameter '%s'\n", SETTER, shown(name)).c_str());
        return -1;
    }
    if (!store(p, k, value)) {
        // errno is copied at once because the formatting and reporting calls below may change it.
        // EINVAL stands in should it be 0.
        const int error = errno != 0 ? errno : EINVAL;
        interface_error(session, 4200,
                        format_text("%s: %s invalid value '%s' (errno=%d: %s)\n", SETTER, name,
                                    shown(value), error, std::strerror(error))
                            .c_str());
        return -1;
    }
    // Runs only after a successful store, since it reads the new value from the record. The echo
    // below therefore shows the final state: after "-5" for verbose it prints 5.
    apply_side_effects(p, k);
    if (p->debug && p->verbose >= 3)
        emit_message(session, 0, param_value_line(p, k, "debug3", "(null)").c_str());
    return 0;
}

}  // namespace
}  // namespace polish

extern "C" int lattix_polish_set_param(lattix_polish_session_t* handle, const char* name,
                                       const char* value) {
    // The handle is turned into a session before anything is read from it; when live_session gives
    // null the result is -1 and set_param is not entered.
    return polish::guard_status([&] {
        PolishSession* session = polish::live_session(handle);
        return session != nullptr ? polish::set_param(session, name, value) : -1;
    });
}
