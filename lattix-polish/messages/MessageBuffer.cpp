// The message buffer and its send step, the routine-name stack and the status values.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "api/Session.h"
#include "messages/Messages.h"

namespace polish {

// Holds the process-wide message state and carries one message at a time from composition to the
// caller. msgbuf_begin opens the shared buffer, msgbuf_append adds text, and msgbuf_send hands
// text and numeric data to the current session's callback, or writes the text to standard error
// when no callback is usable. A length of 0 marks the buffer as closed, so these calls must run in
// that order, one message finished before the next begins. The globals carry no lock and must not
// be used from two threads at once.
MessageArgs message_args{};
MessageBuffer message_buffer{};
int exit_code = 0;
int exe_status = 0;
int error_count = 0;
int warning_count = 0;
int other_count = 0;
int last_number = 0;
int repeat_count = 0;
int routine_depth = 0;
char routine_stack[ROUTINE_STACK_SLOTS][ROUTINE_NAME_SIZE] = {};

void routine_stack_push(const char* name) {
    if (routine_depth >= ROUTINE_STACK_SLOTS - 1) return;
    // Incrementing first leaves slot 0 unused and makes routine_depth the index of the top name. A
    // null name still takes a slot, as an empty string, so its pop stays paired.
    ++routine_depth;
    char* slot = routine_stack[routine_depth];
    int i = 0;
    for (; name != nullptr && name[i] != '\0' && i < ROUTINE_NAME_SIZE - 1; ++i) {
        // The cast matters because toupper is undefined for negative char values other than EOF.
        slot[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    }
    slot[i] = '\0';
}

void routine_stack_pop() {
    if (routine_depth <= 0) return;
    routine_stack[routine_depth][0] = '\0';
    --routine_depth;
}

bool has_usable_callback(const PolishSession* session) {
    return session != nullptr && session->context != nullptr &&
           session->message_callback != nullptr && session->message_user_data != nullptr;
}

void write_without_callback(int number, const char* text) {
    std::fprintf(stderr, "%s: [no message callback yet] ", PRODUCT_NAME);
    if (number < 0) std::fputs("ERROR ", stderr);
    if (number > 0) std::fputs("WARNING ", stderr);
    std::fprintf(stderr, "%d: %s\n", number, text != nullptr ? text : "");
}

void reset_message_counts() {
    error_count = 0;
    warning_count = 0;
    other_count = 0;
    message_args.is_error = 0;
    message_args.number = 0;
}

void msgbuf_begin(const char* source, int line) {
    MessageBuffer& buffer = message_buffer;
    if (buffer.length != 0) {
        std::fprintf(stderr, "%s:%d: ", source, line);
        std::fprintf(stderr, "[internal] BUFPO not empty (len=%d)\n",
                     static_cast<int>(buffer.length));
        // Text and data counts of the open message are kept, so the next send carries both texts
        // under one number.
        return;
    }
    buffer.text[0] = '\0';
    buffer.length = 0;
    buffer.send_status = 0;
    // Sending does not clear the counts; without this reset, old data would go out with the new
    // message.
    buffer.int_count = 0;
    buffer.real_count = 0;
    if (current_session != nullptr) current_session->last_status = 0;
}

void msgbuf_append(const char* format, ...) {
    MessageBuffer& buffer = message_buffer;
    // Warns once the length passes 40960 / 1.1, that is from 37237 characters on, but still
    // appends.
    if (static_cast<double>(buffer.length) * 1.1 > static_cast<double>(MESSAGE_TEXT_SIZE)) {
        std::fputs("[internal] BUFPOLEN insufficient\n", stderr);
    }
    if (buffer.length + 1 >= MESSAGE_TEXT_SIZE) return;
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(buffer.text + buffer.length, MESSAGE_TEXT_SIZE - buffer.length, format, args);
    va_end(args);
    // vsnprintf returns the untruncated length, so the text is measured instead: with 10 bytes
    // free, a piece of 50 stores 9 characters but returns 50.
    buffer.length = std::strlen(buffer.text);
}

namespace {

// Reports a message that could not be handed to the callback, with its text on stdout.
void report_unsent(int number, int status, const char* text) {
    std::fprintf(stderr, "\n*** Unable to send message %d (status %d) ***\n", number, status);
    std::printf("%s", text);
    std::fflush(stderr);
    std::fflush(stdout);
}

// Creates the core message with its data and hands it to the callback; the send status.
int deliver(PolishSession* session, int number, const MessageBuffer& buffer) {
    lattix_message_t* message =
        lattix_message_new(session->context, number, buffer.text, PRODUCT_NAME);
    if (message == nullptr) {
        report_unsent(number, -1, buffer.text);
        return -1;
    }
    int status = 0;
    if (buffer.int_count > 0) {
        status = lattix_message_set_integer_data(message, buffer.int_data, buffer.int_count);
    }
    // A failed integer step skips the real data and the callback; the text then goes to standard
    // output through report_unsent.
    if (status == 0 && buffer.real_count > 0) {
        status = lattix_message_set_real_data(message, buffer.real_data, buffer.real_count);
    }
    if (status != 0) {
        report_unsent(number, status, buffer.text);
    } else {
        // The host's callback must not throw through the engine; a throw counts as a failure.
        try {
            status = session->message_callback(message, session->message_user_data);
        } catch (...) {
            status = -1;
        }
    }
    // Reached on success and failure alike, so a callback must not keep the message pointer after
    // it returns.
    lattix_message_delete(message);
    return status;
}

}  // namespace

int msgbuf_send(int number) {
    MessageBuffer& buffer = message_buffer;
    if (buffer.length == 0) return 0;
    PolishSession* session = current_session;
    if (has_usable_callback(session)) {
        // The buffer is still open while the callback runs, so code reached from it must not
        // compose another message.
        buffer.send_status = deliver(session, number, buffer);
    } else {
        write_without_callback(number, buffer.text);
        buffer.send_status = 0;
    }
    buffer.pending = nullptr;
    // Closes the buffer even after a failed send, so the message is not retried and the next
    // msgbuf_begin starts empty.
    buffer.length = 0;
    return buffer.send_status;
}

}  // namespace polish
