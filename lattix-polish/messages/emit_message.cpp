// The interface layer's emitter for texts it has composed itself, with the debug log copy.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "api/Session.h"
#include "messages/Messages.h"

namespace polish {
namespace {

constexpr const char* DEBUG_LOG_NAME = "LX-Polishdbg.txt";
constexpr const char* DEBUG_PREFIX = "LX-Polish: [debug";

// Where the copy for the debug log starts: after a "LX-Polish: [debug...]" head and one
// blank, else at the start.
const char* after_debug_prefix(const char* text) {
    const char* head = std::strstr(text, DEBUG_PREFIX);
    if (head == nullptr) return text;
    const char* close = std::strchr(head, ']');
    if (close == nullptr) return text;
    ++close;
    return *close == ' ' ? close + 1 : close;
}

// Copies text into the debug log, each line under the head "LX-Polish:dbg: <kind> ".
void copy_to_debug_log(PolishParams* params, int number, const char* text) {
    if (params->debug_file == nullptr) params->debug_file = std::fopen(DEBUG_LOG_NAME, "w");
    std::FILE* log = params->debug_file;
    if (log == nullptr) return;  // the next message tries again
    const char* p = after_debug_prefix(text);
    if (*p == '\0') return;
    const char* kind = number < 0 ? "EE" : (number > 999 ? "WW" : "II");
    bool line_start = true;
    for (; *p != '\0'; ++p) {
        if (line_start) {
            std::fprintf(log, "LX-Polish:dbg: %s ", kind);
            if (number != 0) std::fprintf(log, "%8d ", number);
            std::fputs("- ", log);
            line_start = false;
        }
        std::fputc(*p, log);
        if (*p == '\n') line_start = true;
    }
    if (!line_start) std::fputc('\n', log);
    std::fflush(log);
}

}  // namespace

void emit_message(PolishSession* session, int number, const char* text) {
    if (text == nullptr) text = "";
    if (!has_usable_callback(session)) {
        write_without_callback(number, text);
        return;
    }
    if (session->params != nullptr && session->params->debug) {
        copy_to_debug_log(session->params, number, text);
    }
    // Sized from the text and the number, so no number is too long for the wrapper.
    std::string wrapped;
    if (number > 0) {
        int length = std::snprintf(nullptr, 0, "Warning %8d : %s", number, text);
        wrapped.resize(static_cast<std::size_t>(length) + 1);
        std::snprintf(wrapped.data(), wrapped.size(), "Warning %8d : %s", number, text);
        wrapped.resize(static_cast<std::size_t>(length));
    }
    const char* sent = number > 0 ? wrapped.c_str() : text;
    lattix_message_t* message = lattix_message_new(session->context, number, sent, PRODUCT_NAME);
    if (message == nullptr) return;
    try {
        session->message_callback(message, session->message_user_data);
    } catch (...) {
        // The host's callback must not throw through the engine; its message is dropped.
    }
    lattix_message_delete(message);
}

std::string format_text(const char* pattern, ...) {
    std::va_list args;
    va_start(args, pattern);
    std::va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, pattern, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    std::vsnprintf(text.data(), text.size() + 1, pattern, again);
    va_end(again);
    return text;
}

void interface_error(PolishSession* session, int code, const char* text) {
    exit_code = code;
    exe_status = code / 100;
    if (session != nullptr) session->last_status = -code;
    emit_message(session, -(CATALOGUE_BASE + code), text);
}

}  // namespace polish
