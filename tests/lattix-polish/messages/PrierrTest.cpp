// The error and warning catalogue, the interface's emitter and the message summary.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "api/Session.h"
#include "engine/EngineOptions.h"
#include "lattix-polish/PolishFixtures.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

using polish::KIND_ERROR;
using polish::KIND_WARNING;

// Checks what prierr, emit_message and the message buffer send to a session's callback, and which
// status values they leave behind. Most tests fill the global message_args, raise a message by
// kind and number, and compare the recorded text exactly. Arguments, repeat counter, routine stack
// and buffer are global state, so the order of calls matters and a test must undo what it pushes.
// Later tests cover the routes around the normal one: no usable callback, a throwing callback, an
// overfull buffer and the debug log.
class Prierr : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // Forgets what arrived while the session was being set up, so tests can count messages
        // from zero.
        log.clear();
        polish::message_args = polish::MessageArgs{};
        // Without this reset, a run of equal numbers begun in an earlier test could carry on into
        // the next one and have its messages withheld too soon.
        polish::last_number = 0;
        polish::repeat_count = 0;
    }
    // Raises one message and returns what reached the callback (number -1 when nothing).
    RecordedMessage raise(int kind, int number, int level = -1) {
        // Clearing first ties the result to this call alone. It also means that a test which wants
        // to look at a whole run of messages must call prierr directly.
        log.clear();
        polish::prierr(kind, number, level);
        return log.messages.empty() ? RecordedMessage{-1, "", {}, {}} : log.messages.back();
    }
    // The switch lives in the parameters of the current session. It turns on both the headers with
    // number and routine and the withholding of repeats.
    void set_legacy(bool on) { polish::current_session->params->use_deprecated_errors = on; }
};

TEST_F(Prierr, CatalogueRowsGiveNumberStatusAndText) {
    // In these rows the numbers follow from exit_code: the callback number is 6000000 plus it,
    // negative for errors, and exe_status is its hundreds, with 100 added for warnings. So 7220
    // gives 6007220 and 72 + 100 = 172, while error 9999 gives -6009999 and 99.
    struct Case {
        int kind, number, verbosity, level;
        int sent;  // callback number, or -1 when nothing is sent
        int exit_code, exe_status, last_status;
        const char* text;
    };
    // Stays set for all rows; a row such as 5 simply has no place for it in its text.
    polish::message_args.text1 = "split edges";
    const Case cases[] = {
        {KIND_ERROR, 5, 3, -1, -6001000, 1000, 10, -6001000, "UNABLE TO OPEN FILE.\n"},
        {KIND_WARNING, 5, 3, -1, 6001000, 1000, 110, 6001000, "UNABLE TO OPEN FILE.\n"},
        // Level 4 at verbosity 3: nothing shown, the status values set all the same.
        {KIND_WARNING, 4012, 3, 4, -1, 7220, 172, 6007220, ""},
        {KIND_WARNING, 4012, -5, 4, 6007220, 7220, 172, 6007220,
         "INCONSISTENT BALL OF VERTEX, 0.\n"},
        {KIND_ERROR, 505, 3, -1, -6007000, 7000, 70, -6007000, "ABNORMAL EXIT (split edges).\n"},
        {KIND_ERROR, 2, 3, -1, -6003000, 3000, 30, -6003000, "NOT ENOUGH MEMORY (split edges).\n"},
        {KIND_ERROR, 77, 3, -1, -6009999, 9999, 99, -6009999,
         "  ## INTERNAL ERROR CODE NOT FOUND 77\n"},
        {KIND_ERROR, 9906, 3, -1, -6007400, 7400, 74, -6007400,
         "PROGRAM KILLED (signal 6)\n  %% CONTACT HOT LINE.\n  -- CURRENT MESH NOT SAVED.\n"},
        {KIND_ERROR, 9902, 3, -1, -6009000, 9000, 90, -6009000,
         "PROGRAM KILLED.\n  -- CURRENT MESH NOT SAVED.\n"},
        {KIND_WARNING, 418, 3, -1, 6004201, 4201, 142, 6004201,
         "OVERRIDING parameter split edges value 0.5 by 2\n"},
        {KIND_WARNING, 4010, 3, -1, 6009750, 9750, 197, 6009750,
         "CURVE TANGENT DEVIATION 60.00 deg (7, 8).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // Level 4 is held back at verbosity 3 but sent at -5, so a negative verbosity does not
        // mean a quieter one.
        polish::engine_options.verbosity = static_cast<std::int16_t>(c.verbosity);
        polish::message_args.reals[0] = 0.5;  // acos(0.5) is 60 degrees
        polish::message_args.reals[1] = 2.0;
        // Row 4012 prints this integer as its vertex and expects 0, while 4010 expects the pair
        // (7, 8).
        polish::message_args.ints[0] = c.number == 4010 ? 7 : 0;
        polish::message_args.ints[1] = 8;
        RecordedMessage m = raise(c.kind, c.number, c.level);
        EXPECT_EQ(m.number, c.sent);
        EXPECT_EQ(m.text, c.text);
        EXPECT_EQ(polish::exit_code, c.exit_code);
        EXPECT_EQ(polish::exe_status, c.exe_status);
        EXPECT_EQ(lattix_polish_get_EXE_status(), c.exe_status);
        // Compared with its own column because a withheld message still updates the status: the
        // first 4012 row sends nothing, yet leaves 6007220 here.
        EXPECT_EQ(polish::current_session->last_status, c.last_status);
        EXPECT_EQ(polish::message_args.is_error, c.kind == KIND_ERROR ? 1 : 0);
        EXPECT_EQ(polish::message_args.number, c.number);
    }
}

TEST_F(Prierr, OtherKindOnlyCountsAndClearsTheStatus) {
    raise(KIND_ERROR, 5);
    ASSERT_EQ(polish::exe_status, 10);
    // Kind 3 is neither error nor warning. It sends nothing and resets exe_status, but exit_code
    // keeps the 1000 of the error before it.
    RecordedMessage m = raise(3, 5);
    EXPECT_EQ(m.number, -1);
    EXPECT_EQ(polish::exe_status, 0);
    EXPECT_EQ(polish::exit_code, 1000);
    EXPECT_EQ(polish::other_count, 1);
    log.clear();
    polish::prierr_summary();
    // A category with no messages is left out, so no "0 warnings" appears between the two counts.
    EXPECT_EQ(log.texts(0), "\n -- CAUTION : 2 MESSAGES WERE ISSUED (1 error, 1 other)\n");
}

TEST_F(Prierr, SummaryWordsItsCounts) {
    polish::prierr_summary();
    EXPECT_TRUE(log.messages.empty());  // nothing issued, nothing said
    raise(KIND_ERROR, 5);
    raise(KIND_WARNING, 17);
    // Repeats count one by one, giving 1 + 2 = 3 messages. The wording follows each count: "1
    // error" but "2 warnings".
    raise(KIND_WARNING, 17);
    log.clear();
    polish::prierr_summary();
    EXPECT_EQ(log.texts(0), "\n -- CAUTION : 3 MESSAGES WERE ISSUED (1 error, 2 warnings)\n");
}

TEST_F(Prierr, RepeatsAreWithheldOnlyWithDeprecatedErrors) {
    int sent = 0;
    // Each comparison adds 0 or 1, so the sum is the number of warnings that arrived under their
    // own number.
    for (int i = 0; i < 10; ++i) sent += raise(KIND_WARNING, 17).number == 6003040;
    EXPECT_EQ(sent, 10);

    set_legacy(true);
    raise(KIND_WARNING, 21);  // a different number starts a new run
    std::vector<int> numbers;
    // Of eight equal warnings, five arrive, the sixth is replaced by a notice with number 0, and
    // the last two leave the log empty, which raise reports as -1.
    for (int i = 0; i < 8; ++i) numbers.push_back(raise(KIND_WARNING, 17).number);
    EXPECT_EQ(numbers, (std::vector<int>{6003040, 6003040, 6003040, 6003040, 6003040, 0, -1, -1}));
    EXPECT_EQ(polish::current_session->last_status, 6003040);  // set although withheld
    log.clear();
    // Direct calls keep the whole run in the log: one message 21, five times 17 and then the
    // notice make 7, so the notice has index 6.
    polish::prierr(KIND_WARNING, 21, -1);
    polish::prierr(KIND_WARNING, 17, -1);
    for (int i = 0; i < 5; ++i) polish::prierr(KIND_WARNING, 17, -1);
    ASSERT_EQ(log.messages.size(), 7u);
    EXPECT_EQ(log.messages[6].number, 0);
    EXPECT_EQ(log.messages[6].text,
              "  -- WARNING #0017 OCCURRED MORE THAN 5 TIMES IN A ROW.\n"
              "  -- FOLLOWING IDENTICAL MESSAGES WITHHELD.\n");
}

TEST_F(Prierr, LegacyHeaderShowsTheRoutineStack) {
    set_legacy(true);
    // The stack may already hold routines when the test starts, so the expected listing runs from
    // base + 3 down to 1 instead of assuming three entries.
    int base = polish::routine_depth;
    polish::routine_stack_push("grist4");
    polish::routine_stack_push("grist3");
    polish::routine_stack_push("analfa");
    polish::message_args.text1 = "sident";
    RecordedMessage m = raise(KIND_ERROR, 505);
    std::ostringstream expected;
    expected << "\n  -- ERROR STACK\n";
    for (int d = base + 3; d >= 1; --d) {
        char line[64];
        std::snprintf(line, sizeof line, "  [%2d] proc: %s\n", d, polish::routine_stack[d]);
        expected << line;
    }
    // The header pads the number to four digits and names the routine on top of the stack in
    // capitals, so analfa becomes ANALFA.
    expected << "\n  ## ERR 0505, ANALFA, ABNORMAL EXIT (sident).\n";
    EXPECT_EQ(m.text, expected.str());
    // A warning gets the same one-line header but no stack listing.
    m = raise(KIND_WARNING, 17);
    EXPECT_EQ(m.text, "  ## WAR 0017, ANALFA, EDGE(S) IGNORED.\n");
    // The stack outlives this test, so each push needs its pop; the depth check catches an
    // imbalance.
    for (int i = 0; i < 3; ++i) polish::routine_stack_pop();
    EXPECT_EQ(polish::routine_depth, base);
}

TEST_F(Prierr, OnlyMessage1002CarriesData) {
    // Both messages print the same two integers in their text, but only the first also hands them
    // to the callback as data.
    polish::message_args.ints[0] = 12;
    polish::message_args.ints[1] = 34;
    RecordedMessage tags = raise(KIND_WARNING, 1002);
    EXPECT_EQ(tags.ints, (std::vector<int>{12, 34}));
    EXPECT_EQ(tags.text, "INCONSISTENT TAGS ON EDGE VERTICES (12, 34)\n");
    RecordedMessage adjacency = raise(KIND_ERROR, 1010);
    EXPECT_TRUE(adjacency.ints.empty());
    EXPECT_EQ(adjacency.text, "ADJACENCY PROBLEM THRU EDGE VERTICES (12, 34)\n");
}

TEST_F(Prierr, MultiLineRows) {
    // The second and third texts share one line of the message, joined by a blank.
    polish::message_args.text1 = "element_generation full_quad";
    polish::message_args.text2 = "optimisation";
    polish::message_args.text3 = "only";
    EXPECT_EQ(raise(KIND_ERROR, 425).text,
              "INCOMPATIBLE OPTIONS\n  ##    element_generation full_quad\n"
              "  ##    optimisation only\n  ## **********\n\n");
    polish::message_args.text1 = "vertices";
    polish::message_args.ints[0] = 3;
    polish::message_args.text2 = nullptr;
    EXPECT_EQ(raise(KIND_ERROR, 0).text,
              "INCORRECT INPUT DATA\n  ##    vertices 3\n  ## **********\n\n");
    // With no text the bracketed part disappears, blank included; the catalogue test shows the
    // same row as "NOT ENOUGH MEMORY (split edges)."
    polish::message_args.text1 = nullptr;
    EXPECT_EQ(raise(KIND_ERROR, 2).text, "NOT ENOUGH MEMORY.\n");
}

TEST_F(Prierr, WithoutUsableCallbackTheMessageGoesToStandardError) {
    // A context without user data: the session cannot call back.
    lattix_polish_set_message_callback(session, MessageLog::callback, nullptr);
    testing::internal::CaptureStderr();
    polish::prierr(KIND_ERROR, 5, -1);
    // The text already ends in a newline and the fallback adds another, hence the empty line after
    // each entry in the expected output.
    polish::emit_message(polish::current_session, -6003020, "unable to allocate surface memory\n");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "LX-Polish: [no message callback yet] ERROR -6001000: UNABLE TO OPEN FILE.\n\n"
              "LX-Polish: [no message callback yet] ERROR -6003020: "
              "unable to allocate surface memory\n\n");
    EXPECT_TRUE(log.messages.empty());
    // Still the value from prierr: the later emit_message with -6003020 does not touch
    // last_status.
    EXPECT_EQ(polish::current_session->last_status, -6001000);
    lattix_polish_set_message_callback(session, nullptr, nullptr);
}

TEST_F(Prierr, CallbackThatThrowsDoesNotUnwindTheEngine) {
    // Captures nothing, so it converts to the plain function pointer that the callback setter
    // takes.
    auto throwing = [](lattix_message_t*, void*) -> int { throw 1; };
    lattix_polish_set_message_callback(session, throwing, &log);
    EXPECT_NO_THROW(polish::prierr(KIND_ERROR, 5, -1));
    // The exception is swallowed, and its only trace here is this failed send status.
    EXPECT_EQ(polish::message_buffer.send_status, -1);
    EXPECT_NO_THROW(polish::emit_message(polish::current_session, 0, "line\n"));
}

TEST_F(Prierr, BufferLeftOpenIsReportedAndSentTogether) {
    polish::msgbuf_begin("first", 1);
    // These 4 characters are still unsent when the second begin comes. That call reports them
    // under its own name and line, but keeps them in front of the new text.
    polish::msgbuf_append("old ");
    testing::internal::CaptureStderr();
    polish::msgbuf_begin("second", 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "second:2: [internal] BUFPO not empty (len=4)\n");
    polish::msgbuf_append("new\n");
    polish::msgbuf_send(0);
    EXPECT_EQ(log.texts(0), "old new\n");
    EXPECT_EQ(polish::message_buffer.length, 0u);
}

TEST_F(Prierr, OverlongTextIsCutAtTheBufferEnd) {
    std::string line(1000, 'x');
    testing::internal::CaptureStderr();
    polish::msgbuf_begin("long", 1);
    // 60 times 1000 characters must exceed MESSAGE_TEXT_SIZE for this test to mean anything;
    // enlarging the buffer beyond that calls for more rounds.
    for (int i = 0; i < 60; ++i) polish::msgbuf_append("%s", line.c_str());
    polish::msgbuf_send(0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[internal] BUFPOLEN insufficient"), std::string::npos);
    ASSERT_EQ(log.messages.size(), 1u);
    // One place of the buffer is kept for the terminating null, and the shortened text is still
    // sent as one message.
    EXPECT_EQ(log.messages[0].text.size(), polish::MESSAGE_TEXT_SIZE - 1);
}

TEST_F(Prierr, EmitMessageWrapsWarningsOnly) {
    // The sign decides: a positive number gets the warning prefix, a negative one passes
    // unchanged. The number is padded to eight places, so the seven digits of 6004201 follow two
    // blanks.
    polish::emit_message(polish::current_session, 6004201, "sand_paper yes has precedence\n");
    polish::emit_message(polish::current_session, -6003020, "unable to allocate\n");
    polish::emit_message(polish::current_session, 2000000000, "long number\n");
    ASSERT_EQ(log.messages.size(), 3u);
    EXPECT_EQ(log.messages[0].text, "Warning  6004201 : sand_paper yes has precedence\n");
    EXPECT_EQ(log.messages[1].text, "unable to allocate\n");
    // Numbers longer than eight digits are not cut.
    EXPECT_EQ(log.messages[2].text, "Warning 2000000000 : long number\n");
}

TEST_F(Prierr, DebugModeCopiesMessagesToTheDebugLog) {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array.
    char folder[] = "/tmp/polish_debug_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // The debug log is created in the working directory, so the test moves into its own folder
    // before switching debug on and returns at the end.
    ASSERT_EQ(chdir(folder), 0);
    polish::current_session->params->debug = 1;
    // The two lines become two log entries, each with its own prefix. The leading product and
    // debug tag are stripped, and the missing last newline is supplied.
    polish::emit_message(polish::current_session, 0, "LX-Polish: [debug3] first line\nsecond line");
    polish::emit_message(polish::current_session, -6004000, "unknown parameter\n");
    // Closing flushes the entries to disk before they are read back. The pointer is then cleared
    // so that the closed stream is not used again through the session.
    std::fclose(polish::current_session->params->debug_file);
    polish::current_session->params->debug_file = nullptr;
    std::ifstream file(std::string(folder) + "/LX-Polishdbg.txt");
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_EQ(content.str(),
              "LX-Polish:dbg: II - first line\n"
              "LX-Polish:dbg: II - second line\n"
              "LX-Polish:dbg: EE -6004000 - unknown parameter\n");
    // rmdir removes only an empty folder, so the log has to go first.
    std::remove((std::string(folder) + "/LX-Polishdbg.txt").c_str());
    ASSERT_EQ(chdir(previous), 0);
    rmdir(folder);
}

}  // namespace
}  // namespace polish_test
