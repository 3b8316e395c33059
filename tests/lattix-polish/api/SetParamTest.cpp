// Parameters by name: kinds, special rules, refusals and their messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "api/Session.h"
#include "engine/Timers.h"
#include "lattix-polish/PolishFixtures.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

// A session whose working folder is a private temporary one, so that the debug log the
// debug parameter opens lands there.
class PolishSetParam : public SessionTest {
protected:
    // The order matters: the previous folder is noted before leaving it, and the process enters
    // the new folder before the session opens, so that files with relative names land there.
    // Messages sent while opening are cleared, so each test starts with an empty log.
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so folder holds the real path from here
        // on.
        ASSERT_NE(mkdtemp(folder), nullptr);
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(folder), 0);
        SessionTest::SetUp();
        // Borrowed from the session and valid only while that session lives.
        params = polish::current_session->params;
        log.clear();
    }
    // Undoes SetUp in reverse. The session closes first, while the process is still in the folder,
    // then the log is removed by its full path, and the folder goes last because rmdir accepts
    // only an empty one.
    void TearDown() override {
        SessionTest::TearDown();
        // The result is ignored because a test that does not switch debugging on may leave no such
        // file.
        std::remove((std::string(folder) + "/LX-Polishdbg.txt").c_str());
        EXPECT_EQ(chdir(previous), 0);
        rmdir(folder);
    }
    int set(const char* name, const char* value) {
        return lattix_polish_set_param(session, name, value);
    }

    // Must be a writable array because mkdtemp edits it; the path takes 24 characters and a
    // terminator.
    char folder[32] = "/tmp/polish_param_XXXXXX";
    char previous[4096] = {};
    PolishParams* params = nullptr;
};

// Sends accepted texts through set and reads back the typed field that belongs to the key.
// Numbers, integers and switches are widened to double so that one comparison serves them all;
// words and texts are checked separately for ownership of the copy.
TEST_F(PolishSetParam, ValuesByKind) {
    struct Case {
        const char* name;
        const char* value;
        polish::ParamKey key;
        double number;  // the stored number (switches and integers too)
        int was_set;    // sizes: 1 absolute, 2 relative
    };
    // Sizes may be relative: "0.5r" stores 0.5 and "5%" stores 5 / 100 = 0.05, both with was_set
    // 2. The plain "2" after them also shows that an absolute size turns the mark back to 1.
    // Integers take C prefixes, so "0x10" is 16 and "010" is 8.
    const Case cases[] = {
        {"min_size", "0.5r", polish::P_MIN_SIZE, 0.5, 2},
        {"min_size", "5%", polish::P_MIN_SIZE, 0.05, 2},
        {"min_size", "2", polish::P_MIN_SIZE, 2.0, 1},
        {"chordal_error", "0", polish::P_CHORDAL_ERROR, 0.0, 1},
        {"verbose", "0x10", polish::P_VERBOSE, 16, 1},
        {"verbose", "010", polish::P_VERBOSE, 8, 1},
        {"max_memory", "-7", polish::P_MAX_MEMORY, -7, 1},
        {"gradation", "1.5e0", polish::P_GRADATION, 1.5, 1},
        {"swap_surface_edges", "false", polish::P_SWAP_SURFACE_EDGES, 0, 1},
        {"enrich", "0", polish::P_ENRICH, 0, 1},
        {"Hausdorff_like", "1", polish::P_HAUSDORFF_LIKE, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value);
        ASSERT_EQ(set(c.name, c.value), 0);
        double stored = 0.0;
        switch (c.key) {
            case polish::P_MIN_SIZE:
                stored = params->min_size;
                break;
            case polish::P_CHORDAL_ERROR:
                stored = params->chordal_error;
                break;
            case polish::P_VERBOSE:
                stored = params->verbose;
                break;
            case polish::P_MAX_MEMORY:
                stored = params->max_memory;
                break;
            case polish::P_GRADATION:
                stored = params->gradation;
                break;
            case polish::P_SWAP_SURFACE_EDGES:
                stored = params->swap_surface_edges;
                break;
            case polish::P_ENRICH:
                stored = params->enrich;
                break;
            case polish::P_HAUSDORFF_LIKE:
                stored = params->Hausdorff_like;
                break;
            default:
                // A new row whose key has no branch above fails here instead of being compared
                // with the initial 0.0.
                FAIL();
        }
        EXPECT_DOUBLE_EQ(stored, c.number);
        EXPECT_EQ(params->was_set[c.key], c.was_set);
    }
    // Words and texts keep an owned copy of the text as given.
    const char* words[][2] = {{"element_order", "order(7)"}, {"element_generation", "triangles"},
                              {"metric", "aniso"},           {"tags", "ignore"},
                              {"in", "part.mesh"},           {"data_parameters", ""}};
    for (const auto& w : words) {
        std::string value = w[1];
        ASSERT_EQ(set(w[0], value.c_str()), 0) << w[0];
        // Overwrites the caller's text after the call. Had the session kept the pointer instead of
        // a copy, the comparisons below would not find the original words.
        value.assign(value.size(), 'x');
    }
    EXPECT_STREQ(params->element_order, "order(7)");
    EXPECT_STREQ(params->element_generation, "triangles");
    EXPECT_STREQ(params->metric, "aniso");
    EXPECT_STREQ(params->tags, "ignore");
    EXPECT_STREQ(params->in, "part.mesh");
    EXPECT_STREQ(params->data_parameters, "");
    EXPECT_EQ(params->was_set[polish::P_IN], 1);
    // Without debugging, a successful call sends no message.
    EXPECT_TRUE(log.messages.empty());
}

// A refused value changes nothing in the parameter and sends one message, -6004200, with status 42
// and last_status -4200. Two valid values are stored first so that there is something for the
// refusals to preserve.
TEST_F(PolishSetParam, RefusedValuesKeepTheKeyAndSayWhy) {
    ASSERT_EQ(set("min_size", "3"), 0);
    ASSERT_EQ(set("element_order", "linear"), 0);
    // The whole text has to be consumed, so a blank before the unit or trailing letters spoil a
    // number. "3.5" is no integer, "99999999999" does not fit a 32-bit one, and switch words are
    // matched exactly, including case and leading blanks.
    const char* refused[][2] = {
        {"min_size", "-1"},
        {"min_size", "2 r"},
        {"min_size", "2x"},
        {"min_size", ""},
        {"min_size", "r"},
        {"gradation", "1.3abc"},
        {"gradation", ""},
        {"verbose", "3.5"},
        {"verbose", "99999999999"},
        {"element_order", "cubic"},
        {"debug", "Yes"},
        {"debug", " yes"},
        {"debug", nullptr},
        {"gradation", nullptr},
        // A text key given null keeps its value and stays unset.
        {"in", nullptr},
        {"element_order", nullptr},
    };
    for (const auto& r : refused) {
        // Null is replaced by a word because building a std::string from a null pointer is
        // undefined.
        SCOPED_TRACE(std::string(r[0]) + " '" + (r[1] != nullptr ? r[1] : "(null)") + "'");
        log.clear();
        EXPECT_EQ(set(r[0], r[1]), -1);
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].number, -6004200);
        EXPECT_EQ(lattix_polish_get_EXE_status(), 42);
        EXPECT_EQ(polish::current_session->last_status, -4200);
    }
    EXPECT_EQ(params->min_size, 3.0);
    EXPECT_EQ(params->was_set[polish::P_MIN_SIZE], 1);
    // No gradation was accepted in this test, so 1.3 is the value the session started with.
    EXPECT_EQ(params->gradation, 1.3);
    EXPECT_EQ(params->debug, 0);
    EXPECT_STREQ(params->element_order, "linear");
    EXPECT_EQ(params->in, nullptr);
    EXPECT_EQ(params->was_set[polish::P_IN], 0);

    log.clear();
    set("gradation", "1.3abc");
    // Malformed text is reported as EINVAL, with its number 22 written out, while a number out of
    // range is reported as ERANGE. The wording is taken from strerror at run time because it
    // belongs to the platform.
    EXPECT_EQ(log.messages[0].text,
              "polish_set_param: gradation invalid value '1.3abc' (errno=22: " +
                  std::string(std::strerror(EINVAL)) + ")\n");
    log.clear();
    set("verbose", "99999999999");
    EXPECT_EQ(log.messages[0].text,
              "polish_set_param: verbose invalid value '99999999999' (errno=" +
                  std::to_string(ERANGE) + ": " + std::strerror(ERANGE) + ")\n");
}

// Names are matched exactly: another case, a trailing blank, an empty name and a null one are all
// unknown. This has its own number, -6004000 with status 40, apart from the 42 of a bad value.
TEST_F(PolishSetParam, UnknownNames) {
    // The cast gives the braced list one element type; with a bare nullptr the type of the list
    // could not be deduced.
    for (const char* name : {"Debug", "", "debug ", static_cast<const char*>(nullptr)}) {
        log.clear();
        EXPECT_EQ(set(name, "yes"), -1);
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].number, -6004000);
        EXPECT_EQ(lattix_polish_get_EXE_status(), 40);
        EXPECT_EQ(polish::current_session->last_status, -4000);
    }
    log.clear();
    set("Debug", "yes");
    EXPECT_EQ(log.messages[0].text, "polish_set_param: unknown parameter 'Debug'\n");
    EXPECT_EQ(params->debug, 0);
    EXPECT_EQ(lattix_polish_set_param(nullptr, "debug", "yes"), -1);
}

// The parameters act on each other in one direction: debug yes raises dump, but debug no does not
// lower it. A negative verbose switches debug on and stores the absolute value.
TEST_F(PolishSetParam, DebugDumpAndNegativeVerbose) {
    ASSERT_EQ(set("debug", "no"), 0);
    EXPECT_EQ(params->dump, 0);
    ASSERT_EQ(set("dump", "yes"), 0);
    ASSERT_EQ(set("debug", "no"), 0);
    EXPECT_EQ(params->dump, 1);  // debug no leaves dump alone
    // dump is lowered first, so the 1 found below can only come from debug yes.
    ASSERT_EQ(set("dump", "no"), 0);
    ASSERT_EQ(set("debug", "yes"), 0);
    EXPECT_EQ(params->dump, 1);
    // debug is off before the negative verbose, so the 1 found afterwards comes from verbose: -5
    // gives debug 1 and verbose 5.
    ASSERT_EQ(set("debug", "no"), 0);
    ASSERT_EQ(set("verbose", "-5"), 0);
    EXPECT_EQ(params->debug, 1);
    EXPECT_EQ(params->verbose, 5);
    // The absolute value would be 2147483648, one more than an int holds, so the stored value
    // stops at 2147483647.
    ASSERT_EQ(set("verbose", "-2147483648"), 0);
    EXPECT_EQ(params->verbose, 2147483647);
}

// With debug on, a successful call sends two lines under number 0: first the text as given, then
// the value as stored. For "5%" the second line reads 0.05 (relative), which shows the conversion.
TEST_F(PolishSetParam, DebugLinesSayWhatWasAskedAndStored) {
    ASSERT_EQ(set("debug", "yes"), 0);  // verbose 3: its own line already
    log.clear();
    ASSERT_EQ(set("min_size", "5%"), 0);
    // A positive verbose must leave debug on, or the lines for the parameters after it would be
    // missing.
    ASSERT_EQ(set("verbose", "4"), 0);
    ASSERT_EQ(set("gradation", "1.25"), 0);
    ASSERT_EQ(set("metric", "iso"), 0);
    ASSERT_EQ(set("enrich", "no"), 0);
    EXPECT_EQ(log.texts(0),
              "polish_set_param: [debug3] asking for parameter 'min_size' to be set to '5%'\n"
              "LX-Polish: [debug3] min_size == 0.05 (relative)\n"
              "polish_set_param: [debug3] asking for parameter 'verbose' to be set to '4'\n"
              "LX-Polish: [debug3] verbose == 4\n"
              "polish_set_param: [debug3] asking for parameter 'gradation' to be set to '1.25'\n"
              "LX-Polish: [debug3] gradation == 1.25\n"
              "polish_set_param: [debug3] asking for parameter 'metric' to be set to 'iso'\n"
              "LX-Polish: [debug3] metric == iso\n"
              "polish_set_param: [debug3] asking for parameter 'enrich' to be set to 'no'\n"
              "LX-Polish: [debug3] enrich == no\n");
    // Texts of any length are echoed whole: nothing is formatted into a fixed buffer.
    log.clear();
    const std::string long_name(10000, 'k');
    const std::string long_value(10000, 'v');
    EXPECT_EQ(set(long_name.c_str(), long_value.c_str()), -1);
    // The request line and the refusal, with no stored-value line, because an unknown name stores
    // nothing.
    ASSERT_EQ(log.messages.size(), 2u);
    EXPECT_NE(log.messages[0].text.find(long_value + "'\n"), std::string::npos);
    EXPECT_EQ(log.messages[1].text, "polish_set_param: unknown parameter '" + long_name + "'\n");
}

// Once the input is read or an output mesh is held, set refuses with -1 and sends no message,
// unlike an unknown name or a bad value. file_io_time is the exception, since the caller can know
// it only after the files were read.
TEST_F(PolishSetParam, FrozenInputsAcceptOnlyTheFileTime) {
    // The timers are globals outside the session, so the test compares with their values at the
    // start instead of with zero.
    const double before = polish::phase_timers[polish::T_READ_SAVE].elapsed;
    const int calls = polish::phase_timers[polish::T_READ_SAVE].calls;
    params->input_read = 1;
    EXPECT_EQ(set("gradation", "1.5"), -1);
    EXPECT_EQ(set("Debug", "yes"), -1);  // frozen before the name is even looked at
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(params->gradation, 1.3);
    ASSERT_EQ(set("file_io_time", "1.5"), 0);
    EXPECT_EQ(params->file_io_time, 1.5);
    // The given time is added to the timer and counted as one more call, besides being stored in
    // the parameter.
    EXPECT_DOUBLE_EQ(polish::phase_timers[polish::T_READ_SAVE].elapsed, before + 1.5);
    EXPECT_EQ(polish::phase_timers[polish::T_READ_SAVE].calls, calls + 1);
    params->input_read = 0;
    // input_read was cleared just before, so this refusal comes from the held output mesh alone.
    params->output_mesh_refs = 1;
    EXPECT_EQ(set("gradation", "1.5"), -1);
    params->output_mesh_refs = 0;
}

}  // namespace
}  // namespace polish_test
