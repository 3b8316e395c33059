// A message recorder and a session on a context for the optimiser's tests.
#include "lattix-polish/PolishFixtures.h"

#include <unistd.h>

#include <filesystem>

#include "api/Session.h"
#include "engine/PointerTable.h"
#include "messages/Messages.h"

namespace polish_test {

// Supports the optimiser's tests with a message recorder, a session opened and closed around a
// test, a temporary working folder and a way to use up the engine's pointer table. open()
// registers the log as the callback's user data, so the log has to outlive the context that
// close() deletes. The routine stack is shared by the tests of one process, so a listener empties
// it before each one starts.
int MessageLog::callback(lattix_message_t* message, void* user_data) {
    auto* log = static_cast<MessageLog*>(user_data);
    RecordedMessage recorded;
    const char* text = nullptr;
    lattix_message_get_number(message, &recorded.number);
    lattix_message_get_description(message, &text);
    recorded.text = text != nullptr ? text : "";
    int count = 0;
    lattix_message_get_integer_data_count(message, &count);
    if (count > 0) {
        recorded.ints.resize(count);
        // Items are asked for from 1 to count, and the call writes straight into the vector's
        // buffer, so the resize has to come first.
        lattix_message_get_integer_data(message, 1, count, recorded.ints.data());
    }
    lattix_message_get_real_data_count(message, &count);
    if (count > 0) {
        recorded.reals.resize(count);
        lattix_message_get_real_data(message, 1, count, recorded.reals.data());
    }
    log->messages.push_back(recorded);
    return 0;
}

std::string MessageLog::texts(int number) const {
    std::string all;
    for (const RecordedMessage& m : messages) {
        if (m.number == number) all += m.text;
    }
    return all;
}

std::vector<RecordedMessage> MessageLog::with_number(int number) const {
    std::vector<RecordedMessage> found;
    for (const RecordedMessage& m : messages) {
        if (m.number == number) found.push_back(m);
    }
    return found;
}

void SessionTest::open(int banner_mode) {
    context = lattix_context_new();
    ASSERT_NE(context, nullptr);
    // Set before the session is made, so that messages sent while it is being created are recorded
    // too.
    lattix_context_set_message_callback(context, MessageLog::callback, &log);
    lattix_context_set_banner(context, banner_mode);
    session = lattix_polish_session_new(context);
    ASSERT_NE(session, nullptr);
}

void SessionTest::close() {
    // A test may have deleted the session itself; comparing with the engine's current session
    // avoids a second delete. The context goes last because the session was made on it.
    if (session != nullptr && polish::current_session == session) {
        lattix_polish_session_delete(session);
    }
    session = nullptr;
    lattix_context_delete(context);
    context = nullptr;
}

WorkFolder::WorkFolder() {
    char previous[4096];
    if (getcwd(previous, sizeof previous) == nullptr) {
        ADD_FAILURE() << "no current folder";
        return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "polish_test_XXXXXX").string();
    // mkdtemp replaces the X's inside pattern, so the chdir after it already uses the real folder
    // name.
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
        ADD_FAILURE() << "no temporary folder " << pattern;
        return;
    }
    // Set only after both steps succeeded: an empty m_path tells the destructor that there is
    // nothing to undo.
    m_previous = previous;
    m_path = pattern;
}

WorkFolder::~WorkFolder() {
    if (m_path.empty()) return;
    // The old folder becomes current before the temporary one is removed, and the error_code
    // overload keeps a failed removal from throwing out of a destructor.
    EXPECT_EQ(chdir(m_previous.c_str()), 0);
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

FullPointerTable::FullPointerTable() {
    for (int tries = 0; tries < polish::POINTER_TABLE_SLOTS && !full(); ++tries) {
        void* block = polish::M_malloc(8, "filler");
        if (block == nullptr) break;
        m_fillers.push_back(block);
    }
}

FullPointerTable::~FullPointerTable() {
    for (void* block : m_fillers) polish::M_free(block);
}

// A table that does not exist yet counts as not full, which lets the constructor's loop make its
// first allocation.
bool FullPointerTable::full() const {
    return polish::pointer_table != nullptr && polish::pointer_count >= polish::POINTER_TABLE_SLOTS;
}

namespace {

// Each test starts with the routine stack of a fresh process. An input routine that fails keeps
// its name on the stack, as the error reports expect, and several tests share one process.
class FreshRoutineStack : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        while (polish::routine_depth > 0) polish::routine_stack_pop();
    }
};

// The lambda runs during static initialisation for its side effect alone. The listener list owns
// what is appended to it, so nothing here deletes the listener.
const bool kFreshRoutineStackListens = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRoutineStack);
    return true;
}();

}  // namespace

}  // namespace polish_test
