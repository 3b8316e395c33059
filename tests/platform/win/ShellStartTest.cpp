#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "win/ShellStart.h"

namespace {

TEST(ShellStartAndWait, ReportsExitsLimitsAndMissingPrograms) {
    char pattern[] = "/tmp/shellstart.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    setenv("SHELLSTART_BLANK", "set", 1);
    win::ShellStartRequest request;
    request.program = "/bin/sh";
    request.arguments = {"-c", "echo \"[$SHELLSTART_BLANK]\" > out; echo noise; exit 3"};
    request.workingFolder = folder;
    request.blankedVariables = {"SHELLSTART_BLANK"};
    win::ChildOutcome outcome = win::ShellStartAndWait(request);
    EXPECT_EQ(outcome.end, win::ChildEnd::Exited);
    EXPECT_EQ(outcome.exitCode, 3);
    std::string line;
    std::getline(std::ifstream(folder + "/out"), line);
    EXPECT_EQ(line, "[]");

    request.arguments = {"-c", "exec sleep 30"};
    request.timeLimit = 0.3;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(win::ShellStartAndWait(request).end, win::ChildEnd::TimeLimit);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    request.program = folder + "/missing";
    EXPECT_EQ(win::ShellStartAndWait(request).end, win::ChildEnd::NotStarted);
    unsetenv("SHELLSTART_BLANK");
    std::filesystem::remove_all(folder);
}

}  // namespace
