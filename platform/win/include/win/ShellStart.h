// The home platform's "start hidden, then wait on the process" for the meshing family's
// programs, over ChildProcess: the program gets an argument vector (never a shell line), the
// working folder the caller names and an environment in which the named variables are blank;
// its printing is dropped, as a hidden window's would be. The wait ends when the program
// ends, or at the time limit, when the program is killed.
#pragma once

#include <string>
#include <vector>

#include "win/ChildProcess.h"

namespace win {

struct ShellStartRequest {
    std::string program;                        // a path; no search through PATH
    std::vector<std::string> arguments;         // argv[1...]
    std::string workingFolder;                  // empty: the caller's
    std::vector<std::string> blankedVariables;  // set to "" for the program only
    double timeLimit = 0;                       // seconds from the start; 0 for none
};

/// Starts the program and waits for it. The outcome says how it ended; a program that
/// cannot be started gives ChildEnd::NotStarted at once.
ChildOutcome ShellStartAndWait(const ShellStartRequest& request);

}  // namespace win
