// The engine's error and warning catalogue: exit codes, texts, repeat withholding and the
// legacy error headers, and the end-of-session message summary.
#include <cmath>
#include <cstdlib>

#include "api/Session.h"
#include "engine/EngineOptions.h"
#include "messages/Messages.h"

namespace polish {
namespace {

constexpr double PI = 3.141592653589793;
// Longest run of one message number that legacy mode prints in full. prierr prints a notice at the
// sixth in a row and drops the text from then on.
constexpr int REPEATS_SHOWN = 5;

// Which arguments of message_args a row's text takes, in order ("P" is the word
// "parameter" of the "OVERRIDING %s" rows, "A" an angle acos(r0) in degrees).
enum class Args {
    None,
    T1,
    I0,
    I0I1,
    I0I1I2,
    T1I0I1,
    I0T1,
    T1T2,
    // Row 502 names the triangle and its edge before the two vertices, while the sender stores the
    // vertices first, hence the swapped order.
    I2I3I0I1,
    R0I0,
    AI0I1,
    I0A,
    P,
    PI0I1,
    PT1R0R1,
    PT1T2,
    PT1T2T3,
};

// One catalogue entry. The conversions in text must agree in number, order and type with what
// append_row passes for args. The format is not a literal there and the warnings about that are
// switched off, so a mismatch compiles and is undefined behaviour at run time.
struct Row {
    int number;
    // Four-digit code that prierr stores in exit_code. Its hundreds become the process status, so
    // 2120 gives 21.
    int exit_code;
    const char* text;
    Args args;
};

// The catalogue, sorted by number. Texts without a final line feed get one when sent,
// except the multi-line rows composed in compose_special.
const Row CATALOGUE[] = {
    {1, 2120, "INPUT DATA EMPTY OR INVALID.", Args::None},
    {3, 1300, "WRONG FILE NAME.", Args::None},
    {4, 9999, "DATA NOT CONSIDERED.", Args::None},
    {5, 1000, "UNABLE TO OPEN FILE.", Args::None},
    {6, 1070, "NO METRIC PROVIDED WHILE OPTION size_wo_geom IS ACTIVATED.", Args::None},
    {8, 2260, "NORMAL (%d) AT VERTEX (%d) DISCARDED.", Args::I0I1},
    {9, 2260, "NORMAL AT TRIANGLE (%d) VERTEX (%d) DISCARDED.", Args::I0I1},
    {10, 2260, "NORMAL AT QUADRANGLE (%d) VERTEX (%d) DISCARDED.", Args::I0I1},
    {16, 2220, "TRIANGLE %d DISCARDED.", Args::I0},
    {17, 3040, "EDGE(S) IGNORED.", Args::None},
    {18, 2221, "%d FACES DISCARDED", Args::I0},
    {19, 9999, "BUCKET NOT USED", Args::None},
    {20, 2211, "QUADRANGLE %d DISCARDED", Args::I0},
    {21, 2240, "INVALID EDGE %d DISCARDED", Args::I0},
    {22, 2242, "%s EDGE %d %d", Args::T1I0I1},
    {23, 2241, "%d %s EDGE(S) FOUND", Args::I0T1},
    {24, 3000, "MEMORY REALLOC PROBLEM.", Args::None},
    {25, 3000, "NOT ENOUGH MEMORY (HASH).", Args::None},
    {26, 3000, "NOT ENOUGH MEMORY (NORMALS)", Args::None},
    {27, 3000, "NOT ENOUGH MEMORY (TANGENTS)", Args::None},
    {28, 3000, "NOT ENOUGH MEMORY (HEAP)", Args::None},
    {29, 3001, "NOT ENOUGH MEMORY TO SPLIT EDGES.  OPERATION CANCELLED.", Args::None},
    {32, 7000, "INTERNAL ERROR (%s): %s", Args::T1T2},
    {401, 4201, "OVERRIDING %s value: switching mesh mode to ANISOTROPIC", Args::P},
    {402, 4201, "OVERRIDING %s value: switching mesh mode to ISOTROPIC", Args::P},
    {403, 4201, "OVERRIDING %s value: switching mesh file format to EXTENDED", Args::P},
    {404, 4201, "OVERRIDING %s value: switching mesh file format to FORMATTED", Args::P},
    {405, 4201, "OVERRIDING %s value: saving METRIC file", Args::P},
    {406, 4201, "OVERRIDING %s value: setting mesh file format to MSH2", Args::P},
    {407, 4201, "OVERRIDING %s value %d Mb of MEMORY SIZE by %d Mb", Args::PI0I1},
    {408, 4201, "OVERRIDING %s value %d of CONNECTED COMPONENT by %d", Args::PI0I1},
    {409, 4201, "MSH2 already set: will override VRML mesh file format", Args::None},
    {410, 4201, "OVERRIDING %s value: setting mesh file format to VRML", Args::P},
    {411, 4201, "OVERRIDING %s value %d of VERBOSE MODE LEVEL by %d", Args::PI0I1},
    {412, 4201, "OVERRIDING %s value: DISABLING point creation MAPPING", Args::P},
    {413, 4201, "OVERRIDING %s value: DISABLING RIDGE DETECTION", Args::P},
    {414, 4201, "OVERRIDING %s value: DISABLING POINT SMOOTHING", Args::P},
    {415, 4201, "OVERRIDING %s value: DISABLING METRIC EVALUATION", Args::P},
    {416, 4201, "OVERRIDING %s value: DISABLING OUTPUT FILES", Args::P},
    {417, 4201, "OVERRIDING %s value %d of OPTIMISATION LEVEL by %d", Args::PI0I1},
    {418, 4201, "OVERRIDING %s %s value %g by %g", Args::PT1R0R1},
    {419, 4201, "OVERRIDING %s value: DISABLING FINITE-ELEMENT CORRECTION", Args::P},
    {420, 4201, "OVERRIDING %s value: ENABLING FINITE-ELEMENT CORRECTION", Args::P},
    {421, 4201, "OVERRIDING %s value %s by %s", Args::PT1T2},
    {422, 4201, "OVERRIDING %s value %d of DESIRED NUMBER OF POINTS by %d", Args::PI0I1},
    {423, 4201, "OVERRIDING %s value: ENABLING QUAD GENERATION", Args::P},
    {424, 4201, "OVERRIDING %s %s value %s by %s", Args::PT1T2T3},
    {426, 4201, "OVERRIDING %s value: CLEARING REFERENCES", Args::P},
    {501, 9999, "EDGE (%d,%d) INCORRECTLY HASHED.", Args::I0I1},
    {502, 7240, "TRIANGLE #%d EDGE #%d (%d,%d) INCORRECTLY HASHED.", Args::I2I3I0I1},
    {503, 9999, "TIME CORRUPTED.", Args::None},
    {504, 5750, "APPROXIMATED PRINCIPAL CURVATURES AND DIRECTIONS COMPUTATION FAILED %s (%s).",
     Args::T1T2},
    {505, 7000, "ABNORMAL EXIT (%s).", Args::T1},
    {601, 4800, "%s: NOT IMPLEMENTED YET", Args::T1},
    {602, 4800, "%s: value '%s' NOT IMPLEMENTED YET", Args::T1T2},
    {603, 2200, "%s %s : NOT VALID", Args::T1T2},
    {606, 4370, "INCOMPATIBLE OPTIONS: sizemap provided is %s and option metric %s is set.",
     Args::T1T2},
    {1000, 5240, "ERROR ON EDGE (%d, %d) OF FACE %d", Args::I0I1I2},
    {1001, 5241, "PROBLEM ON EDGE (%d, %d): FACE %d DISCARDED.", Args::I0I1I2},
    {1002, 2341, "INCONSISTENT TAGS ON EDGE VERTICES (%d, %d)", Args::I0I1},
    {1010, 5260, "ADJACENCY PROBLEM THRU EDGE VERTICES (%d, %d)", Args::I0I1},
    {1011, 5350, "ORIENTATION PROBLEM, %d", Args::I0},
    {1012, 9460, "TOPOLOGY PRESERVATION PREVENTED OPERATION.", Args::None},
    {1013, 7240, "EDGE FLIP PROBLEM, (%d, %d).", Args::I0I1},
    {1014, 7240, "WRONG EDGE TOPOLOGY, (%d, %d).", Args::I0I1},
    {1015, 7240, "EDGE NOT CORRECTLY HASHED.", Args::None},
    {1020, 5560, "NO ROOT FOR COMPONENT %d", Args::I0},
    {2001, 7570, "3D PROXIMITY IGNORED: UNABLE TO COMPUTE", Args::None},
    {4000, 3201, "INSUFFICIENT MEMORY TO CREATE NEW POINT.", Args::None},
    {4001, 3200, "INSUFFICIENT MEMORY TO CREATE NEW TRIANGLE (%d, %d).", Args::I0I1},
    {4002, 3200, "NOT ENOUGH MEMORY TO CREATE NEW %s.", Args::T1},
    {4006, 5620, "POOR SHAPE QUALITY, element %d, vertex %d.", Args::I0I1},
    {4007, 9720, "SURFACE TOO SMALL, (%E, %d).", Args::R0I0},
    {4008, 9620, "SMALL INRADIUS, (%E, %d).", Args::R0I0},
    {4009, 9621, "BAD QUAD %d", Args::I0},
    {4010, 9750, "CURVE TANGENT DEVIATION %.2f deg (%d, %d).", Args::AI0I1},
    {4011, 9760, "NORMAL VARIATION,  (%d, %g deg).", Args::I0A},
    {4012, 7220, "INCONSISTENT BALL OF VERTEX, %d.", Args::I0},
    {4013, 9999, "CORNER / NORMAL  %d", Args::I0},
    {4014, 9761, "ANGULAR DEFECT %.2f deg (%d, %d).", Args::AI0I1},
    {4015, 5310, "%d CORNER(s) IMPOSED.", Args::I0},
    {4016, 5351, "%d TANGENT(s) MODIFIED.", Args::I0},
    {8000, 1200, "UNABLE TO SAVE MESH FILE.", Args::None},
    {8001, 1270, "UNABLE TO SAVE METRIC FILE.", Args::None},
    {8002, 8200, "CURRENT MESH NOT SAVED.", Args::None},
    {9201, 2270, "At vertex %d, sizemap is not a metric tensor.", Args::I0},
};

// Rows whose text is composed in more than one piece.
struct SpecialRow {
    // Must also have a case in append_special. Without one the number would get its exit code from
    // here but the fallback text.
    int number;
    int exit_code;
};
// Order does not matter here because find_special scans the whole table. No number may also appear
// in CATALOGUE, since find_row is asked first and would hide the entry.
const SpecialRow SPECIAL_ROWS[] = {{0, 2120},    {2, 3000},    {7, 4300},    {425, 4300},
                                   {9902, 9000}, {9915, 9000}, {9904, 7400}, {9908, 7400},
                                   {9911, 7400}, {9922, 7400}};

// append_special passes this as the format itself, so each pair of percent signs prints as one and
// the line shows "%% CONTACT HOT LINE.".
constexpr const char* CLOSING_LINES = "  %%%% CONTACT HOT LINE.\n  -- CURRENT MESH NOT SAVED.\n";

// Linear scan that returns the first match, so a lookup does not depend on the sort order. Null is
// a normal result: it sends the callers on to the special rows and the fallbacks.
const Row* find_row(int number) {
    for (const Row& row : CATALOGUE) {
        if (row.number == number) return &row;
    }
    return nullptr;
}

const SpecialRow* find_special(int number) {
    for (const SpecialRow& row : SPECIAL_ROWS) {
        if (row.number == number) return &row;
    }
    return nullptr;
}

// Takes a cosine, as the senders store it in reals[0]: 0.5 gives 60 degrees. A value outside [-1,
// 1] gives NaN.
double acos_degrees(double c) { return std::acos(c) * 180.0 / PI; }

// Passing null to a %s conversion is undefined, so a text the sender left unset prints as nothing.
const char* text_or_empty(const char* text) { return text != nullptr ? text : ""; }

// Appends a plain row's text with its arguments and a line feed.
void append_row(const Row& row) {
    const MessageArgs& a = message_args;
    const char* t1 = text_or_empty(a.text1);
    const char* t2 = text_or_empty(a.text2);
    const char* t3 = text_or_empty(a.text3);
    const char* f = row.text;
    const char* word = "parameter";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    // Each case must pass exactly the arguments its enumerator spells out. There is no default, so
    // a new enumerator without a case would append only the line feed; GCC's -Wswitch can point it
    // out.
    switch (row.args) {
        case Args::None:
            // The text goes in as data and not as a format, so a percent sign in an Args::None row
            // would print as it stands and must not be doubled.
            msgbuf_append("%s", f);
            break;
        case Args::T1:
            msgbuf_append(f, t1);
            break;
        case Args::I0:
            msgbuf_append(f, a.ints[0]);
            break;
        case Args::I0I1:
            msgbuf_append(f, a.ints[0], a.ints[1]);
            break;
        case Args::I0I1I2:
            msgbuf_append(f, a.ints[0], a.ints[1], a.ints[2]);
            break;
        case Args::T1I0I1:
            msgbuf_append(f, t1, a.ints[0], a.ints[1]);
            break;
        case Args::I0T1:
            msgbuf_append(f, a.ints[0], t1);
            break;
        case Args::T1T2:
            msgbuf_append(f, t1, t2);
            break;
        case Args::I2I3I0I1:
            // With ints = {10, 20, 7, 2}, row 502 reads "TRIANGLE #7 EDGE #2 (10,20) INCORRECTLY
            // HASHED.".
            msgbuf_append(f, a.ints[2], a.ints[3], a.ints[0], a.ints[1]);
            break;
        case Args::R0I0:
            msgbuf_append(f, a.reals[0], a.ints[0]);
            break;
        case Args::AI0I1:
            // For row 4010, reals[0] = 0.5 and ints = {3, 4} give "CURVE TANGENT DEVIATION 60.00
            // deg (3, 4).".
            msgbuf_append(f, acos_degrees(a.reals[0]), a.ints[0], a.ints[1]);
            break;
        case Args::I0A:
            msgbuf_append(f, a.ints[0], acos_degrees(a.reals[0]));
            break;
        case Args::P:
            msgbuf_append(f, word);
            break;
        case Args::PI0I1:
            msgbuf_append(f, word, a.ints[0], a.ints[1]);
            break;
        case Args::PT1R0R1:
            // The fixed word comes first, then the name of the parameter: text1 "size" with reals
            // 0.1 and 0.2 reads "OVERRIDING parameter size value 0.1 by 0.2".
            msgbuf_append(f, word, t1, a.reals[0], a.reals[1]);
            break;
        case Args::PT1T2:
            msgbuf_append(f, word, t1, t2);
            break;
        case Args::PT1T2T3:
            msgbuf_append(f, word, t1, t2, t3);
            break;
    }
#pragma GCC diagnostic pop
    // Added without looking at the text, so a catalogue text that ended in a line feed itself
    // would leave a blank line.
    msgbuf_append("\n");
}

// Appends the text of a row composed in pieces, or of a fallback row.
void append_special(int number) {
    const MessageArgs& a = message_args;
    // Cases that return are complete as they stand; those that break go on to the closing lines
    // after the switch.
    switch (number) {
        case 0:
        case 7:
            msgbuf_append("%s", number == 0 ? "INCORRECT INPUT DATA" : "INCOMPATIBLE OPTIONS");
            msgbuf_append("\n  ##    %s %d", text_or_empty(a.text1), a.ints[0]);
            // The second option line is optional. A sender with only one option to report must
            // leave text2 null, or a leftover text would be printed with ints[1].
            if (a.text2 != nullptr) msgbuf_append("\n  ##    %s %d", a.text2, a.ints[1]);
            msgbuf_append("\n  ## **********\n\n");
            return;
        case 2:
            // The place where memory ran out is optional. Without it the brackets are dropped too,
            // rather than printed empty.
            if (a.text1 != nullptr) {
                msgbuf_append("NOT ENOUGH MEMORY (%s).\n", a.text1);
            } else {
                msgbuf_append("NOT ENOUGH MEMORY.\n");
            }
            return;
        case 425:
            msgbuf_append("INCOMPATIBLE OPTIONS\n  ##    %s\n  ##    %s %s\n  ## **********\n\n",
                          text_or_empty(a.text1), text_or_empty(a.text2), text_or_empty(a.text3));
            return;
        case 9902:
        case 9915:
            // Returns before the closing lines, which would repeat "CURRENT MESH NOT SAVED" and
            // add the hot line to a plain kill.
            msgbuf_append("PROGRAM KILLED.\n  -- CURRENT MESH NOT SAVED.\n");
            return;
        case 9904:
            msgbuf_append("ILLEGAL INSTRUCTION.\n");
            break;
        case 9908:
            msgbuf_append("FLOATING-POINT EXCEPTION.\n");
            break;
        case 9911:
            msgbuf_append("SEGMENTATION FAULT.\n");
            break;
        case 9922:
            msgbuf_append("ABNORMAL STOP.\n");
            break;
        default:
            // Numbers from 9901 up stand for 9900 plus a signal number, so an unlisted 9906 prints
            // "signal 6". Anything lower that reaches this point is a number neither table knows.
            if (number < 9901) {
                msgbuf_append("  ## INTERNAL ERROR CODE NOT FOUND %d\n", number);
                return;
            }
            msgbuf_append("PROGRAM KILLED (signal %d)\n", number - 9900);
            break;
    }
    msgbuf_append(CLOSING_LINES);
}

// Name shown for the innermost routine (none pushed yet: "-").
const char* innermost_routine() { return routine_depth > 0 ? routine_stack[routine_depth] : "-"; }

// The legacy header: the error stack and "## ERR" line, or the "## WAR" line.
void append_legacy_header(int kind, int number) {
    if (kind == KIND_ERROR) {
        // With a single routine on the stack the list is left out, as the header line below
        // already names it.
        if (routine_depth > 1) {
            msgbuf_append("\n  -- ERROR STACK\n");
            // Innermost routine first. Entries are counted from 1, so routine_depth is itself the
            // index of the innermost one and slot 0 is not read.
            for (int d = routine_depth; d >= 1; --d) {
                msgbuf_append("  [%2d] proc: %s\n", d, routine_stack[d]);
            }
        }
        // Ends without a line feed so that the row's text continues on the same line. The number
        // is padded to four digits, so message 2 shows as 0002.
        msgbuf_append("\n  ## ERR %.4d, %s, ", number, innermost_routine());
    } else {
        msgbuf_append("  ## WAR %.4d, %s, ", number, innermost_routine());
    }
}

}  // namespace

// Numbers in neither table still get a code: 9999 below 9901 and 7400 from there on. The boundary
// is the one append_special uses for its fallback text, and the two must move together.
int catalogue_exit_code(int number) {
    if (const Row* row = find_row(number)) return row->exit_code;
    if (const SpecialRow* row = find_special(number)) return row->exit_code;
    return number < 9901 ? 9999 : 7400;
}

// Counts the message, composes its text and sends it. The level and the withholding of repeats
// decide only about the text: exit_code, exe_status and last_status are updated and the buffer is
// sent even when nothing is shown. The arguments must already be in message_args when this is
// called.
void prierr(int kind, int number, int level) {
    // The sign of the verbosity is ignored and the comparison is strict: a verbosity of -3 shows
    // level 2 but not level 3.
    bool show = std::abs(static_cast<int>(engine_options.verbosity)) > level;
    const char* word = nullptr;
    if (kind == KIND_ERROR) {
        ++error_count;
        word = "ERROR";
        message_args.is_error = 1;
    } else if (kind == KIND_WARNING) {
        ++warning_count;
        word = "WARNING";
        message_args.is_error = 0;
    } else {
        // Any other kind is only counted. It clears exe_status and leaves before the buffer is
        // opened, so nothing is sent and a running series of repeats is not interrupted.
        ++other_count;
        exe_status = 0;
        return;
    }
    message_args.number = number;
    msgbuf_begin("src/messages/prierr", 61);

    const PolishSession* session = current_session;
    // Repeats are withheld and headers written only in this mode, which needs a session with
    // parameters; without them the messages take the plain form.
    bool legacy = session != nullptr && session->params != nullptr &&
                  session->params->use_deprecated_errors != 0;
    // Outside legacy mode this branch is always taken, which holds repeat_count at 1 so that no
    // message is withheld. Only the number is compared, so an error and a warning that share one
    // continue the same run.
    if (number != last_number || !legacy) {
        last_number = number;
        repeat_count = 1;
    } else {
        ++repeat_count;
        // Must come before show is cleared below. On the sixth occurrence the notice is written in
        // place of the text; on the seventh and later the count no longer matches and nothing is
        // appended.
        if (repeat_count == REPEATS_SHOWN + 1 && show) {
            msgbuf_append("  -- %s #%.4d OCCURRED MORE THAN %d TIMES IN A ROW.\n", word, number,
                          REPEATS_SHOWN);
            msgbuf_append("  -- FOLLOWING IDENTICAL MESSAGES WITHHELD.\n");
        }
        if (repeat_count > REPEATS_SHOWN) show = false;
    }
    // Placed after the repeat check so that a withheld message does not leave a header without
    // text.
    if (legacy && show) append_legacy_header(kind, number);

    exit_code = catalogue_exit_code(number);
    // Adding 100 keeps the two kinds apart: code 2120 gives status 21 as an error and 121 as a
    // warning. The codes in the tables run from 1000 to 9999, so errors stay within 10 to 99 and
    // warnings within 110 to 199.
    exe_status = exit_code / 100 + (kind == KIND_WARNING ? 100 : 0);
    if (show) {
        if (const Row* row = find_row(number)) {
            append_row(*row);
        } else {
            append_special(number);
        }
    }
    // Errors go out negative and warnings positive, the same sign rule as in interface_error.
    int callback_number =
        kind == KIND_ERROR ? -(CATALOGUE_BASE + exit_code) : CATALOGUE_BASE + exit_code;
    // Set for withheld messages too, so the session keeps the real code although the send below
    // then uses 0.
    if (current_session != nullptr) current_session->last_status = callback_number;

    // Only message 1002 carries data: the two vertices of its edge.
    if (number == 1002) {
        // Filled in between msgbuf_begin and msgbuf_send, so that the data belongs to the message
        // being built.
        message_buffer.int_count = 2;
        message_buffer.int_data[0] = message_args.ints[0];
        message_buffer.int_data[1] = message_args.ints[1];
    }
    // From the sixth repeat on the number is 0 and no longer the error or warning code. The call
    // itself is made on every path that opened the buffer.
    msgbuf_send(repeat_count <= REPEATS_SHOWN ? callback_number : 0);
}

// Reads the counters that prierr keeps and leaves them unchanged, so a second call would report
// the same totals again.
void prierr_summary() {
    int total = error_count + warning_count + other_count;
    // A session without messages gets no summary at all, not even an opened buffer.
    if (error_count < 1 && warning_count < 1 && other_count < 1) return;
    msgbuf_begin("src/messages/prierr", 117);
    // The ending covers both noun and verb: a total of 1 gives "1 MESSAGE WAS ISSUED", 3 gives "3
    // MESSAGES WERE ISSUED".
    msgbuf_append("\n -- CAUTION : %d MESSAGE%s ISSUED (", total, total < 2 ? " WAS" : "S WERE");
    if (error_count > 0) {
        // The comma is written only if another group follows. Two errors and one warning read "(2
        // errors, 1 warning)", two errors alone "(2 errors)".
        msgbuf_append("%d %s%s%s", error_count, "error", error_count >= 2 ? "s" : "",
                      warning_count + other_count > 0 ? ", " : "");
    }
    if (warning_count > 0) {
        msgbuf_append("%d %s%s%s", warning_count, "warning", warning_count >= 2 ? "s" : "",
                      other_count > 0 ? ", " : "");
    }
    if (other_count > 0) {
        msgbuf_append("%d %s%s", other_count, "other", other_count >= 2 ? "s" : "");
    }
    msgbuf_append(")\n");
    // Sent with 0 because the summary is neither an error nor a warning and has no code of its
    // own.
    msgbuf_send(0);
}

}  // namespace polish
