// A test fixture that runs one host command in a private folder and keeps what it printed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "HostVolumeFiles.h"

namespace host_test {

/// The lines of `text` (its newlines).
inline int LineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class HostCommandTest : public ::testing::Test {
protected:
    /// `command`: the host's command word; `prefix`: the start of the folder's name.
    HostCommandTest(std::string command, const char* prefix)
        : command_(std::move(command)), folder{prefix} {}

    /// Runs `molvex COMMAND ARGS` in the folder; its output goes to `out` and `err`.
    int Run(const std::string& args) {
        const Result r = RunHost(folder.path, command_ + " " + args);
        out = r.out;
        err = r.err;
        return r.status;
    }
    /// A path as one shell word.
    static std::string Quoted(const std::filesystem::path& path) {
        return "'" + path.string() + "'";
    }

private:
    std::string command_;

protected:
    Folder folder;
    std::string out, err;
};

}  // namespace host_test
