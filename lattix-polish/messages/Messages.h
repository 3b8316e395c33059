// Everything the optimiser says to its caller: the message buffer and its send step, the
// interface layer's emitter (emit_message), the engine's error and warning catalogue
// (prierr) with its counters and status values, and the routine-name stack.
//
// A message reaches the session's callback only when the session has a context, a message
// callback and non-null user data; otherwise it is written to standard error after the
// line head "LX-Polish: [no message callback yet] ". Callback numbers: -(6000000 + code)
// for an error, 6000000 + code for a warning, 0 for information, 9001 for progress.
#pragma once

#include <cstddef>
#include <string>

struct PolishSession;

namespace polish {

/// Name every message carries as its prefix.
constexpr const char* PRODUCT_NAME = "LX-Polish";

/// \name Callback numbers
constexpr int CATALOGUE_BASE = 6000000;
constexpr int PROGRESS_NUMBER = 9001;

/// \name prierr kinds
constexpr int KIND_ERROR = 1;
constexpr int KIND_WARNING = 2;

/// Arguments a caller leaves for the catalogues; they read only what their text uses.
struct MessageArgs {
    double reals[6];
    int ints[6];
    int is_error;       ///< 1 for a raised or pending error, 0 for a warning
    int number;         ///< internal number of the last raise, or the pending one
    const char* text1;  ///< not owned; valid until the call returns
    const char* text2;
    const char* text3;
};

constexpr std::size_t MESSAGE_TEXT_SIZE = 40960;

/// The one buffer in which a message is composed; closed (length 0) between messages.
struct MessageBuffer {
    char text[MESSAGE_TEXT_SIZE];
    std::size_t length;
    void* pending;  ///< the core message being sent
    int send_status;
    int int_data[10];
    int int_count;
    double real_data[10];
    int real_count;
};

extern MessageArgs message_args;
extern MessageBuffer message_buffer;

/// \name Status values of the last message
extern int exit_code;   ///< four-digit code of the last catalogue row or interface error
extern int exe_status;  ///< exit_code / 100, plus 100 for a warning; 0 after "other"

/// \name prierr calls by kind since the session started
extern int error_count;
extern int warning_count;
extern int other_count;

/// \name Repeat detection of prierr (kept across sessions)
extern int last_number;
extern int repeat_count;

/// \name Routine-name stack: slots 1..ROUTINE_STACK_SLOTS-1 hold upper-cased names
constexpr int ROUTINE_STACK_SLOTS = 26;
constexpr int ROUTINE_NAME_SIZE = 30;
extern int routine_depth;
extern char routine_stack[ROUTINE_STACK_SLOTS][ROUTINE_NAME_SIZE];

/// Pushes name, upper-cased and cut to 29 characters; at depth 25 nothing is pushed.
void routine_stack_push(const char* name);
/// Clears the top name when the depth is above 0.
void routine_stack_pop();

/// Opens the buffer and sets the live session's last_status to 0. When the buffer is still
/// open it reports "<source>:<line>: [internal] BUFPO not empty" on standard error and
/// keeps appending after the old text.
void msgbuf_begin(const char* source, int line);
/// Appends formatted text; what does not fit in the buffer is cut.
void msgbuf_append(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Sends the buffer with number and its data, closes it, and returns the send status (0,
/// -1 when the message could not be made, else the core's or the callback's status). An
/// empty buffer sends nothing and returns 0.
int msgbuf_send(int number);

/// True when messages of session can go through its callback.
bool has_usable_callback(const PolishSession* session);
/// Writes a message that has no usable callback to standard error.
void write_without_callback(int number, const char* text);

/// Sends an already composed text from the interface layer with number; in debug mode a
/// copy goes to the debug log "LX-Polishdbg.txt". A positive number wraps the text as
/// "Warning %8d : <text>".
void emit_message(PolishSession* session, int number, const char* text);

/// Raises catalogue message number as kind (KIND_ERROR, KIND_WARNING, other) with the
/// arguments in message_args. Sets exit_code, exe_status and the session's last_status
/// whether or not the text is shown; the text is sent only when |verbosity| > level.
void prierr(int kind, int number, int level);

/// Sends information message number of the catalogue with the arguments in message_args
/// (callback number 0); flag matters only for 1022 (non-zero adds its second line). An
/// unknown number sends "  ## MESSAGE INDEX NOT FOUND <number>".
void primsg(int number, int flag);

/// printf-style text of exactly the length it needs (caller texts of any length fit).
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Sends an error of the interface layer: exit_code = code, exe_status = code / 100, the
/// session's last_status = -code, text through emit_message with -(6000000 + code).
void interface_error(PolishSession* session, int code, const char* text);

/// Sends the count of messages issued in the session, when there were any.
void prierr_summary();

/// Clears the counters and the pending message at session start.
void reset_message_counts();

/// Catalogue row of an internal message number (fallback rows for unknown numbers).
int catalogue_exit_code(int number);

}  // namespace polish
