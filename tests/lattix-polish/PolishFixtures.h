// A message recorder and a session on a context for the optimiser's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lattix-polish/polish.h"

namespace polish_test {

struct RecordedMessage {
    int number = 0;
    std::string text;
    std::vector<int> ints;
    std::vector<double> reals;
};

/// Collects every message sent to its callback.
struct MessageLog {
    std::vector<RecordedMessage> messages;

    static int callback(lattix_message_t* message, void* user_data);
    /// Texts of the messages with number, joined.
    std::string texts(int number) const;
    /// Messages with number.
    std::vector<RecordedMessage> with_number(int number) const;
    void clear() { messages.clear(); }
};

/// A context whose callback records into log (banner mode 0 unless asked) and one session
/// on it; both are deleted at the end of the test.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override { open(0); }
    void TearDown() override { close(); }

    /// Makes the context with the banner mode and the session on it.
    void open(int banner_mode);
    /// Deletes the session (when still live) and the context.
    void close();

    MessageLog log;
    lattix_context_t* context = nullptr;
    lattix_polish_session_t* session = nullptr;
};

}  // namespace polish_test
