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

/// A private temporary folder that is the current folder for the object's life: the engine
/// writes its debug log and debug meshes into the current folder. On the way out the
/// previous folder is current again and the folder goes with everything in it.
class WorkFolder {
public:
    WorkFolder();
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::string m_previous;
};

/// Takes every free slot of the engine's pointer table, so that each further allocation is
/// refused, and frees them at the end. It tries no more often than the table has slots: a
/// table that refuses early cannot keep a test spinning.
class FullPointerTable {
public:
    FullPointerTable();
    ~FullPointerTable();
    FullPointerTable(const FullPointerTable&) = delete;
    FullPointerTable& operator=(const FullPointerTable&) = delete;

    /// Whether no slot is left.
    bool full() const;

private:
    std::vector<void*> m_fillers;
};

}  // namespace polish_test
