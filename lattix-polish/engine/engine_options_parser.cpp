// The legacy option parser: one command-line token of the engine per call.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "api/Session.h"
#include "engine/EngineOptions.h"
#include "engine/Recovery.h"
#include "messages/Messages.h"

namespace polish {
namespace {

constexpr double PI = 3.141592653589793;
constexpr double GOLDEN_RATIO = 1.618033988749895;
// Handed to jmp_throw, whereas usage_error puts the positive 4000 in exit_code. Help leaves with
// the different status 1, so a caller can tell it from an error.
constexpr int USAGE_STATUS = -4000;
constexpr int HELP_STATUS = 1;

// Option letters; a letter followed by ':' takes the rest of the token as its argument.
constexpr const char* OPTION_LETTERS = "O:bB:c:efF:uh?m:n:p:v:D:qAIk:";

// The -D keys by index, and which of them take no value.
const char* const DPARAM_KEYS[] = {
    "ridge",        "geomapp",       "tolerance",   "minsize", "maxsize",      "gradation",
    "relative",     "absolute",      "maxridge",    "savQmin", "Qlevel",       "debugE",
    "size_wo_geom", "size_is_nodal", "iso",         "aniso",   "near2D",       "near2Dgrad",
    "near3D",       "near3Dgrad",    "skewness",    "subdiv",  "ridge_on_ref", "nbiter",
    "splitedge",    "Slevel",        "newver_ratio"};
// Must equal the number of entries in DPARAM_KEYS, because dparam_next loops up to it.
constexpr int DPARAM_COUNT = 27;
// Each enumerator is the index of its key in DPARAM_KEYS, and dparam_next returns that index. A
// new key must go in at the same position in both lists.
enum DKey {
    D_RIDGE,
    D_GEOMAPP,
    D_TOLERANCE,
    D_MINSIZE,
    D_MAXSIZE,
    D_GRADATION,
    D_RELATIVE,
    D_ABSOLUTE,
    D_MAXRIDGE,
    D_SAVQMIN,
    D_QLEVEL,
    D_DEBUGE,
    D_SIZE_WO_GEOM,
    D_SIZE_IS_NODAL,
    D_ISO,
    D_ANISO,
    D_NEAR2D,
    D_NEAR2DGRAD,
    D_NEAR3D,
    D_NEAR3DGRAD,
    D_SKEWNESS,
    D_SUBDIV,
    D_RIDGE_ON_REF,
    D_NBITER,
    D_SPLITEDGE,
    D_SLEVEL,
    D_NEWVER_RATIO
};

// The range test covers size_wo_geom, size_is_nodal, iso and aniso, which must stay next to each
// other in DKey. A key that takes a value, if placed between them, would be refused its value.
bool takes_no_value(int key) {
    return key == D_RELATIVE || key == D_ABSOLUTE || (key >= D_SIZE_WO_GEOM && key <= D_ANISO) ||
           key == D_SKEWNESS || key == D_RIDGE_ON_REF;
}

// These characters end a key or a value, and a run of them counts as one separator.
bool is_item_separator(char c) { return c == ' ' || c == ',' || c == '\t'; }

// Ends the parse with a usage error: the hint line, status 4000, out through the frame.
[[noreturn]] void usage_error(const char* program) {
    std::printf("\nUse '%s -h' to get usage.\n", program);
    std::fflush(stdout);
    // The status fields are set before the jump because nothing after jmp_throw runs here.
    exit_code = 4000;
    exe_status = 40;
    // Removes the entry parsar pushed, since the jump skips the pop at the end of parsar.
    routine_stack_pop();
    jmp_throw(USAGE_STATUS, __FILE__, __LINE__);
}

// For a known letter whose argument can't be used. Letter and argument are printed joined, so
// -cxyz is quoted as the user typed it.
[[noreturn]] void misunderstood(char letter, const char* argument) {
    std::fprintf(stderr, "\n*** Argument option '-%c%s' misunderstood ***\n", letter, argument);
    usage_error(PARSER_PROGRAM);
}

// For a token with an unknown letter, or with a letter whose argument is absent; the whole token
// is quoted.
[[noreturn]] void unrecognized(const char* token) {
    std::fprintf(stderr, "\n*** Unrecognized option '%s' ***\n", token);
    usage_error(PARSER_PROGRAM);
}

// The leading integer of an argument ("%d": the rest is ignored); misunderstood without one.
int read_int(char letter, const char* argument) {
    int value = 0;
    if (std::sscanf(argument, "%d", &value) != 1) misunderstood(letter, argument);
    return value;
}

// Sends the help text and leaves through the frame. The library writes nothing of it to
// the host's standard output: it goes to the session's message path like any report.
[[noreturn]] void print_help(WorkMesh* mesh) {
    std::string text = usage_text(PARSER_PROGRAM, mesh);
    msgbuf_begin(__FILE__, __LINE__);
    // The text goes in as an argument, not as the format, so a percent sign in it is printed as it
    // stands.
    msgbuf_append("%s", text.c_str());
    msgbuf_send(0);
    routine_stack_pop();
    jmp_throw(HELP_STATUS, __FILE__, __LINE__);
}

// Stores the approximation with the matching sine and cosine, which must change together. The
// limits use the ridge angle and tolerance mode in force now, so order counts: in
// "ridge=30,geomapp=0.2" the ridge limit of about 0.044 applies, while a ridge given after geomapp
// does not change the stored value.
void apply_geomapp(double v, WorkMesh* mesh) {
    EngineOptions& o = engine_options;
    double g = std::fabs(v);
    // Without tolerance mode the value is capped here, which keeps the cosine stored below at
    // about 0.7071 or more.
    if ((o.mode_bits & MODE_TOLERANCE) == 0) g = std::fmin(g, 0.292893219);
    // A sharper limit applies when ridges are detected and the ridge angle is below 90 degrees.
    // For 45 degrees the cosine is 0.7071, the root is about 0.9146 and the cap about 0.0854.
    if (o.cos_ridge_angle > 0.0 && (mesh->option_bits & OPT_RIDGE_DETECTION) != 0) {
        g = std::fmin(g, 1.0 - std::sqrt(0.49 * (1.0 + o.cos_ridge_angle)));
    }
    o.geom_approx = g;
    // With cosine 1 - g, the sine is sqrt(1 - (1 - g)^2), which equals this product form. For g =
    // 0.02 the sine is about 0.199 and the cosine 0.98.
    o.geom_approx_sin = std::sqrt((2.0 - g) * g);
    o.geom_approx_cos = 1.0 - g;
}

// Applies one -D item; v is its value (0 for keys without one).
void apply_dparam(int key, double v, WorkMesh* mesh) {
    EngineOptions& o = engine_options;
    // The caller has already refused missing, unreadable and out-of-range values, so the
    // conversions to integer below rely on fits_its_field.
    switch (key) {
        case D_RIDGE:
            // A negative angle turns ridge detection off. The stored -2 lies below every real
            // cosine, so it can't be mistaken for an angle. Other values are degrees and turn
            // detection back on, even after -nr.
            if (v < 0.0) {
                o.cos_ridge_angle = -2.0;
                mesh->option_bits &= ~OPT_RIDGE_DETECTION;
            } else {
                o.cos_ridge_angle = std::cos(v * PI / 180.0);
                mesh->option_bits |= OPT_RIDGE_DETECTION;
            }
            break;
        case D_GEOMAPP:
            apply_geomapp(v, mesh);
            break;
        case D_TOLERANCE:
            // Value and mode bit change together; zero or less turns tolerance mode off.
            // apply_geomapp reads the bit, so tolerance must precede geomapp in the list to lift
            // its cap.
            if (v > 0.0) {
                o.tolerance = v;
                o.mode_bits |= MODE_TOLERANCE;
            } else {
                o.tolerance = -1.0;
                o.mode_bits &= ~MODE_TOLERANCE;
            }
            break;
        case D_MINSIZE:
            o.min_size = v;
            break;
        case D_MAXSIZE:
            o.max_size = v;
            break;
        case D_GRADATION:
            // Exactly 1 is replaced by the golden ratio, about 1.618; other values are stored
            // unchanged.
            o.gradation = v == 1.0 ? GOLDEN_RATIO : v;
            break;
        case D_RELATIVE:
            o.mode_bits |= MODE_RELATIVE;
            break;
        case D_ABSOLUTE:
            o.mode_bits &= ~MODE_RELATIVE;
            break;
        case D_ISO:
            o.mode_bits |= MODE_ISOTROPIC;
            break;
        case D_ANISO:
            o.mode_bits &= ~MODE_ISOTROPIC;
            break;
        case D_MAXRIDGE:
            if (v < 0.0) {
                o.max_ridge_angle = 180.0;
                o.cos_max_ridge_angle = -2.0;
            } else {
                o.max_ridge_angle = v;
                o.cos_max_ridge_angle = std::cos(v * PI / 180.0);
            }
            break;
        case D_QLEVEL:
            // Stored as the inverse, so 100 becomes 0.01 and the help text inverts it back. A
            // threshold of 1 or less becomes -1, meaning none.
            o.quality_level_inv = v > 1.0 ? 1.0 / v : -1.0;
            break;
        case D_DEBUGE:
            // Negative input becomes -1 before the conversion, and fractions are cut off, so 7.9
            // gives 7.
            o.debug_element = v < 0.0 ? -1 : static_cast<int>(v);
            break;
        case D_SIZE_WO_GEOM:
            o.size_wo_geom = 1;
            break;
        case D_SIZE_IS_NODAL:
            o.size_is_nodal = 1;
            break;
        case D_SKEWNESS:
            o.print_skewness = 1;
            break;
        case D_RIDGE_ON_REF:
            o.ridge_on_ref = 1;
            break;
        case D_NEAR2D:
            o.near2d_layers = v < 0.0 ? -1 : static_cast<int>(v);
            break;
        case D_NEAR3D:
            o.near3d_layers = v < 0.0 ? -1 : static_cast<int>(v);
            break;
        case D_NEAR2DGRAD:
            o.near2d_gradation = v < 1.0 ? -1.0 : v;
            break;
        case D_NEAR3DGRAD:
            o.near3d_gradation = v < 1.0 ? -1.0 : v;
            break;
        case D_SUBDIV:
            // The level is at least 1: 0.5 gives 1 and 3.7 gives 3.
            o.subdiv_level = v < 1.0 ? 1 : static_cast<int>(v);
            break;
        case D_NBITER:
            o.smoothing_iterations = static_cast<std::int16_t>(static_cast<int>(v));
            break;
        case D_SPLITEDGE:
            // Values other than 0 and 1 leave the setting as it was, with no message.
            if (v == 0.0 || v == 1.0) o.split_edges = static_cast<int>(v);
            break;
        case D_SLEVEL:
            o.s_level = v < 0.0 ? -1.0 : v;
            break;
        case D_NEWVER_RATIO:
            // The vertex analysis needs a ratio near one half; a value far from it is ignored.
            if (v >= 0.3 && v <= 0.6) o.newver_ratio = v;
            break;
        default:
            break;
    }
}

// Whole-number items are stored as integers: a value past the field's range (or not a
// number) is refused like an unreadable one instead of being converted out of range. The
// arrays are sized by the subdivision level squared, hence its own bound.
bool fits_its_field(int key, double v) {
    // Most integer keys need only an upper bound, because apply_dparam replaces low values before
    // converting them. nbiter has no such step and is checked at both ends.
    switch (key) {
        case D_SUBDIV:
            return v <= MAX_SUBDIVISION_LEVEL;
        case D_DEBUGE:
        case D_NEAR2D:
        case D_NEAR3D:
            return v <= std::numeric_limits<int>::max();
        case D_NBITER:
            return v >= std::numeric_limits<std::int16_t>::min() &&
                   v <= std::numeric_limits<std::int16_t>::max();
        default:
            return true;
    }
}

// Parses a -D list item by item; the copy of the list may have any length.
void parse_dparam_list(const char* token, const char* list, WorkMesh* mesh) {
    const std::string copy(list);
    const char* cursor = copy.c_str();
    bool accepted_before = false;
    // Items take effect one by one, so those before a faulty item have already been applied when
    // the error ends the parse. For "ridge=55,iso" the first pass applies ridge with 55 and the
    // second applies iso with no value.
    while (*cursor != '\0') {
        std::string key, value;
        bool has_value = false;
        int index = dparam_next(&cursor, key, value, has_value);
        // An item with an empty name, as in "=5" or a list of separators only, also ends up here.
        if (index < 0) {
            std::fprintf(stderr, "\n*** Parameter name '%s' is incorrect in option -D '%s' ***\n",
                         key.c_str(), list);
            usage_error(PARSER_PROGRAM);
        }
        // savQmin is refused wherever it stands: here after an accepted item, and by the value
        // checks below when it comes first. It therefore never reaches apply_dparam.
        if (index == D_SAVQMIN && accepted_before) {
            std::fprintf(stderr,
                         "\n*** Argument '%s' is incorrect for option '%s' with value '%s' ***\n",
                         token, key.c_str(), value.c_str());
            usage_error(PARSER_PROGRAM);
        }
        // Stays 0 for keys without a value. Otherwise sscanf fills it from the leading number, so
        // "0.02x" is read as 0.02.
        double v = 0.0;
        if (takes_no_value(index)) {
            if (has_value) {
                std::fprintf(stderr,
                             "\n*** Parameter name '%s' does not take a value in option -D '%s' "
                             "***\n",
                             key.c_str(), list);
                usage_error(PARSER_PROGRAM);
            }
        } else if (!has_value) {
            // No equals sign at all ends here, while an equals sign with nothing after it gets the
            // message below.
            std::fprintf(stderr, "\n*** Parameter name '%s' needs a value in option -D '%s' ***\n",
                         key.c_str(), list);
            usage_error(PARSER_PROGRAM);
        } else if (value.empty()) {
            std::fprintf(stderr, "\n*** Parameter name '%s' misses a value in option -D '%s' ***\n",
                         key.c_str(), list);
            usage_error(PARSER_PROGRAM);
        } else if (index == D_SAVQMIN || std::sscanf(value.c_str(), "%lg", &v) != 1 ||
                   !fits_its_field(index, v)) {
            std::fprintf(stderr,
                         "\n*** Value '%s' is incorrect for parameter name '%s' in option -D '%s' "
                         "***\n",
                         value.c_str(), key.c_str(), list);
            usage_error(PARSER_PROGRAM);
        }
        apply_dparam(index, v, mesh);
        accepted_before = true;
    }
}

// Picks the quantity for the 'xxx.bb' file. Nothing is changed until the letter is known, so a
// refused argument leaves the mesh and bb_field untouched.
void parse_B(const char* argument, WorkMesh* mesh) {
    struct Kind {
        char letter;
        int field;
    };
    static const Kind KINDS[] = {{'m', 0}, {'g', 1},  {'f', 2},  {'v', 3},  {'r', 7},
                                 {'q', 8}, {'M', 10}, {'e', 11}, {'P', 12}, {'l', 22}};
    int field = -1;
    // Two kinds start with t and need the second letter: tg gives 9 and tm gives 4. A lone t
    // leaves the field at -1 and is refused.
    if (argument[0] == 't') {
        if (argument[1] == 'g') field = 9;
        if (argument[1] == 'm') field = 4;
    } else {
        // Only the first letter is compared, and case matters: "gc" and "g" both give 1, "m" gives
        // 0 and "M" gives 10.
        for (const Kind& kind : KINDS) {
            if (kind.letter == argument[0]) field = kind.field;
        }
    }
    if (field < 0) misunderstood('B', argument);
    mesh->option_bits |= OPT_SAVE_SOLUTION;
    engine_options.bb_field = field;
}

void parse_n(const char* argument, WorkMesh* mesh) {
    // The whole argument must match, which keeps -no apart from -noREF and -noFEM.
    if (std::strcmp(argument, "m") == 0) {
        mesh->option_bits &= ~OPT_MAPPING;
    } else if (std::strcmp(argument, "r") == 0) {
        mesh->option_bits &= ~OPT_RIDGE_DETECTION;
    } else if (std::strcmp(argument, "s") == 0) {
        mesh->option_bits &= ~OPT_POINT_SMOOTHING;
    } else if (std::strcmp(argument, "o") == 0) {
        mesh->option_bits &= ~OPT_OUTPUT_FILES;
    } else if (std::strcmp(argument, "oREF") == 0) {
        engine_options.ignore_references |= 1;
    } else if (std::strcmp(argument, "oFEM") == 0) {
        // Clears only the lowest bit, the one -FEM sets, and leaves the others alone.
        engine_options.fem_correction &= static_cast<std::uint8_t>(~1u);
    } else {
        std::fprintf(stderr, "\n*** Unrecognized option ignored '-%c%s' ***\n", 'n', argument);
        usage_error(PARSER_PROGRAM);
    }
}

// Acts on an option letter that takes an argument.
void parse_with_argument(char letter, const char* argument, const char* token, WorkMesh* mesh) {
    EngineOptions& o = engine_options;
    switch (letter) {
        case 'B':
            parse_B(argument, mesh);
            break;
        case 'c':
            mesh->save_component = read_int(letter, argument);
            break;
        case 'F':
            // The complete token is compared, so -FEM can't be grouped behind other letters: -eFEM
            // is refused.
            if (std::strcmp(token, "-FEM") != 0) misunderstood(letter, argument);
            o.fem_correction |= 1;
            break;
        case 'k':
            break;  // read and ignored
        case 'm':
            // Three forms share this letter: -msh2 selects that output and drops the binary and
            // extended formats, -mp is accepted without effect, and the rest must start with a
            // number, the memory size.
            if (std::strcmp(argument, "sh2") == 0) {
                mesh->option_bits =
                    (mesh->option_bits & ~(OPT_BINARY_FILE | OPT_EXTENDED_FILE)) | OPT_MSH2_OUTPUT;
            } else if (std::strcmp(argument, "p") != 0) {
                o.max_memory_mb = read_int(letter, argument);
            }
            break;
        case 'n':
            parse_n(argument, mesh);
            break;
        case 'O':
            // Letters stand for fixed levels, so -OG equals -O3 and -OS equals -O9. Upper and
            // lower case s differ: 9 against -9.
            switch (argument[0]) {
                case 'G':
                    o.optim_level = 3;
                    break;
                case 'S':
                    o.optim_level = 9;
                    break;
                case 'U':
                    o.optim_level = 4;
                    break;
                case 's':
                    o.optim_level = -9;
                    break;
                default:
                    o.optim_level = read_int(letter, argument);
                    break;
            }
            break;
        case 'p':
            o.target_points = read_int(letter, argument);
            break;
        case 'v':
            if (std::strcmp(argument, "rml") == 0) {
                // Only a warning: the msh2 bit stays set beside the vrml bit. It appears when
                // -msh2 was handled first, as the -msh2 case makes no such check.
                if ((mesh->option_bits & OPT_MSH2_OUTPUT) != 0) prierr(KIND_WARNING, 409, -1);
                mesh->option_bits =
                    (mesh->option_bits & ~(OPT_BINARY_FILE | OPT_EXTENDED_FILE)) | OPT_VRML_OUTPUT;
            } else {
                o.verbosity = static_cast<std::int16_t>(read_int(letter, argument));
            }
            break;
        case 'D':
            parse_dparam_list(token, argument, mesh);
            break;
        default:
            break;
    }
}

// Acts on an option letter without argument.
void parse_flag(char letter, WorkMesh* mesh) {
    switch (letter) {
        case 'A':
            engine_options.mode_bits &= ~MODE_ISOTROPIC;
            break;
        case 'I':
            engine_options.mode_bits |= MODE_ISOTROPIC;
            break;
        case 'b':
            mesh->option_bits |= OPT_SAVE_SOLUTION;
            engine_options.bb_field = 0;
            break;
        case 'e':
            mesh->option_bits |= OPT_EXTENDED_FILE;
            break;
        case 'f':
            mesh->option_bits &= ~OPT_BINARY_FILE;
            break;
        case 'q':
            mesh->option_bits |= OPT_QUAD_OUTPUT;
            break;
        case 'h':
        case 'u':
        case '?':
            // Does not return, so control can't run on into the default case.
            print_help(mesh);
        default:
            break;
    }
}

// Stores a token that is no option as the input name.
void store_input_name(const char* token, WorkMesh* mesh) {
    // The mesh owns its name as memory from strdup. The old one is freed first, so when several
    // names are given the last one stays.
    std::free(mesh->input_name);
    mesh->input_name = strdup(token);
    // The value -99 marks a verbosity not yet chosen; a level set earlier with -v is kept.
    if (engine_options.verbosity == -99) engine_options.verbosity = 3;
}

}  // namespace

// Reads one item and returns its index in DPARAM_KEYS, or -1 for an unknown key. The cursor moves
// past the item and its separators in both cases, so the caller's loop ends. From "ridge=55, iso"
// it gives key ridge with value 55 and leaves the cursor at iso.
int dparam_next(const char** cursor, std::string& key, std::string& value, bool& has_value) {
    const char* p = *cursor;
    while (is_item_separator(*p)) ++p;
    const char* start = p;
    while (*p != '\0' && !is_item_separator(*p) && *p != '=') ++p;
    key.assign(start, p);
    value.clear();
    has_value = false;
    // The equals sign must follow the key directly: "ridge = 55" gives ridge without a value. The
    // value runs to the next separator and may be empty, which has_value tells apart from no
    // value.
    if (*p == '=') {
        has_value = true;
        const char* v = ++p;
        while (*p != '\0' && !is_item_separator(*p)) ++p;
        value.assign(v, p);
    }
    while (is_item_separator(*p)) ++p;
    *cursor = p;
    for (int i = 0; i < DPARAM_COUNT; ++i) {
        // The match is exact and depends on case, so "qlevel" is not Qlevel.
        if (key == DPARAM_KEYS[i]) return i;
    }
    return -1;
}

void parsar(WorkMesh* mesh) {
    routine_stack_push("parsar");
    // Works on its own copy, so the token stays unchanged even if interface_text is written to
    // during the parse.
    const std::string token(interface_text);
    const char* t = token.c_str();
    // An empty token, a lone "-" and "--" are taken as input names too, not as options.
    if (t[0] != '-' || t[1] == '\0' || token == "--") {
        store_input_name(t, mesh);
        routine_stack_pop();
        return;
    }
    // Letters without argument may be grouped ("-eq"); a letter with one takes the rest.
    for (const char* p = t + 1; *p != '\0'; ++p) {
        const char* entry = std::strchr(OPTION_LETTERS, *p);
        // The colon needs its own test because it occurs in OPTION_LETTERS as a marker and strchr
        // would find it.
        if (entry == nullptr || *p == ':') unrecognized(t);
        if (entry[1] == ':') {
            // The argument must be in the same token: -O3 works, but -O alone is refused. This
            // also ensures that the handlers below get a non-empty argument.
            if (p[1] == '\0') unrecognized(t);
            // In "-eO3" the e has already been applied as a flag, then O takes "3" and the loop
            // stops, since no letters are left.
            parse_with_argument(*p, p + 1, t, mesh);
            break;
        }
        parse_flag(*p, mesh);
    }
    routine_stack_pop();
}

}  // namespace polish
