#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "win/ChildProcess.h"

namespace {

// What the child wrote into a memory file.
std::string contents(int fd) {
    char text[4096];
    const ssize_t n = ::pread(fd, text, sizeof text, 0);
    return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
}

// Runs a small shell script as the program (a script is just a program here: the
// arguments still go as a vector), its output captured.
win::ChildOutcome runScript(const std::string& script, std::string* output,
                            win::ChildRequest request = {}, double timeLimit = 0) {
    const int fd = ::memfd_create("child-output", MFD_CLOEXEC);
    request.program = "/bin/sh";
    request.arguments.insert(request.arguments.begin(), {"-c", script, "script"});
    request.descriptors.push_back({STDOUT_FILENO, fd});
    const win::ChildOutcome outcome = win::RunChildProcess(request, timeLimit);
    *output = contents(fd);
    ::close(fd);
    return outcome;
}

TEST(ChildProcess, ArgumentsTravelAsOneTokenEach) {
    win::ChildRequest request;
    request.arguments = {"a b", "$HOME", "\"quoted\"", ";ls"};
    std::string output;
    const auto outcome = runScript("for a in \"$@\"; do echo \"[$a]\"; done", &output, request);
    EXPECT_EQ(outcome.end, win::ChildEnd::Exited);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(outcome.reason.empty());
    EXPECT_EQ(output, "[a b]\n[$HOME]\n[\"quoted\"]\n[;ls]\n");
}

TEST(ChildProcess, WorkingFolderAndBlankedVariablesAreTheChildsOnly) {
    ::setenv("MOLVEX_CHILD_TEST", "set", 1);
    win::ChildRequest request;
    request.workingFolder = "/tmp";
    request.blankedVariables = {"MOLVEX_CHILD_TEST"};
    std::string output;
    runScript("pwd; echo \"<${MOLVEX_CHILD_TEST-unset}>\"", &output, request);
    EXPECT_EQ(output, "/tmp\n<>\n");
    EXPECT_STREQ(std::getenv("MOLVEX_CHILD_TEST"), "set");
    ::unsetenv("MOLVEX_CHILD_TEST");
}

TEST(ChildProcess, SetVariablesReplaceTheCallersForTheChildOnly) {
    ::setenv("MOLVEX_CHILD_SET", "caller", 1);
    ::setenv("MOLVEX_CHILD_BOTH", "caller", 1);
    win::ChildRequest request;
    request.blankedVariables = {"MOLVEX_CHILD_BOTH"};
    request.variables = {{"MOLVEX_CHILD_SET", "child"}, {"MOLVEX_CHILD_BOTH", "given"},
                         {"MOLVEX_CHILD_NEW", "a=b c"}};
    std::string output;
    runScript("env | grep '^MOLVEX_CHILD_' | sort", &output, request);
    EXPECT_EQ(output,
              "MOLVEX_CHILD_BOTH=given\nMOLVEX_CHILD_NEW=a=b c\nMOLVEX_CHILD_SET=child\n");
    EXPECT_STREQ(std::getenv("MOLVEX_CHILD_SET"), "caller");
    EXPECT_EQ(std::getenv("MOLVEX_CHILD_NEW"), nullptr);
    ::unsetenv("MOLVEX_CHILD_SET");
    ::unsetenv("MOLVEX_CHILD_BOTH");
}

TEST(ChildProcess, EveryEndComesBackAsAnOutcome) {
    std::string output;
    auto exited = runScript("exit 3", &output);
    EXPECT_EQ(exited.end, win::ChildEnd::Exited);
    EXPECT_EQ(exited.exitCode, 3);
    EXPECT_EQ(exited.reason, "exited with status 3");

    auto aborted = runScript("kill -ABRT $$", &output);
    EXPECT_EQ(aborted.end, win::ChildEnd::Signalled);
    EXPECT_EQ(aborted.signal, SIGABRT);

    auto endless = runScript("while :; do :; done", &output, {}, 0.2);
    EXPECT_EQ(endless.end, win::ChildEnd::TimeLimit);
    EXPECT_EQ(endless.reason, "still running after 0.2 s");

    win::ChildRequest missing;
    missing.program = "/nonexistent/program";
    auto notStarted = win::RunChildProcess(missing);
    EXPECT_EQ(notStarted.end, win::ChildEnd::NotStarted);
    EXPECT_NE(notStarted.reason.find("/nonexistent/program"), std::string::npos);
}

TEST(ChildProcess, KilnboxFolderFollowsTheVariable) {
    const char* before = std::getenv("MOLVEX_KILNBOX");
    const std::string saved = before != nullptr ? before : "";
    ::setenv("MOLVEX_KILNBOX", "/opt/programs", 1);
    EXPECT_EQ(win::KilnboxProgram("tool"), "/opt/programs/tool");
    ::unsetenv("MOLVEX_KILNBOX");
    EXPECT_EQ(win::KilnboxFolder(), win::LibraryFolder() + "../Kilnbox/");
    if (before != nullptr) ::setenv("MOLVEX_KILNBOX", saved.c_str(), 1);
}

}  // namespace
