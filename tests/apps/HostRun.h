// The host run as a program by the host's tests: its exit status and what it printed.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "HostTestFiles.h"
#include "win/ChildProcess.h"

namespace host_test {

struct Outcome {
    int status = -1;  ///< the exit status; -1 when the run was ended by a signal or its time
    std::string out, err;
};

/// Runs molvex with `args` in `folder` for at most `seconds`, its output kept in files there
/// and removed afterwards. A test build's sanitizer summary is cut off the error text: it is
/// not the command's output.
inline Outcome RunMolvex(const std::filesystem::path& folder, const std::vector<std::string>& args,
                         int seconds) {
    const std::filesystem::path out = folder / ".out", err = folder / ".err";
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    win::ChildRequest request;
    request.program = MOLVEX_EXE;
    request.arguments = args;
    request.workingFolder = folder.string();
    request.descriptors = {{1, o}, {2, e}};
    const win::ChildOutcome outcome = win::RunChildProcess(request, seconds);
    ::close(o);
    ::close(e);
    Outcome r;
    r.status = outcome.end == win::ChildEnd::Exited ? outcome.exitCode : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    r.err = r.err.substr(0, r.err.find("-----------------------------------------------------\n"));
    return r;
}

}  // namespace host_test
