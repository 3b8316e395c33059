// A test fixture that runs one host command in a private folder and keeps what it printed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

#ifdef MAKE_CHANNEL_NETWORK
// Lines given as make_channel_network takes them ("ax ay az bx by bz ra rb [arc mx my mz]"),
// written to `name` in the test's folder.
inline std::filesystem::path WriteNetwork(const std::filesystem::path& folder,
                                          const std::string& name,
                                          const std::vector<std::string>& lines) {
    const std::filesystem::path bea = folder / name;
    std::string make = "printf '%s\\n'";
    for (const std::string& line : lines) make += " '" + line + "'";
    make +=
        " | '" + std::string(MAKE_CHANNEL_NETWORK) + "' --lines '" + bea.string() + "' >/dev/null";
    EXPECT_EQ(std::system(make.c_str()), 0);
    return bea;
}
#endif

}  // namespace host_test
