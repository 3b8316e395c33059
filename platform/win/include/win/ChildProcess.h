// Starting outside programs: an argument vector through posix_spawn (never a shell), an
// optional working folder, variables blanked or set for the child only, descriptors handed over,
// and a wait with an optional time limit after which the child is killed. Whatever ends the
// child (an exit status, a signal, the limit) comes back to the caller; nothing here can
// take the caller down.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace win {

/// What to start.
struct ChildRequest {
    std::string program;                        // a path; no search through PATH
    std::vector<std::string> arguments;         // argv[1...]; argv[0] is the program
    std::string workingFolder;                  // empty: the caller's
    std::vector<std::string> blankedVariables;  // set to "" in the child's environment only
    /// {name, value} set in the child's environment only (after the blanking).
    std::vector<std::pair<std::string, std::string>> variables;
    /// Descriptors the child gets: {child's number, caller's descriptor}. Standard input
    /// becomes /dev/null and output the caller's unless mapped here.
    std::vector<std::pair<int, int>> descriptors;
};

/// How a child ended.
enum class ChildEnd {
    Exited,      // exitCode holds its status
    Signalled,   // signal holds the signal (an abort, a crash)
    TimeLimit,   // still running at the limit; it was killed
    NotStarted,  // reason says why
};

struct ChildOutcome {
    ChildEnd end = ChildEnd::NotStarted;
    int exitCode = -1;
    int signal = 0;
    std::string reason;  // empty for an exit with status 0; else what happened, in words
};

/// One running child: started when made, waited for by finish. Destroying a child that was
/// not finished kills it (a step given up while the program works).
class ChildProcess {
public:
    explicit ChildProcess(const ChildRequest& request);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t id() const { return pid_; }

    /// Waits for the child; timeLimit in seconds from the start, 0 for none. pollMs, when
    /// not 0, is the fixed interval between looks (the caller's own progress rhythm);
    /// otherwise quick runs are seen quickly and long ones looked at every 50 ms. Once only.
    ChildOutcome finish(double timeLimit = 0, int pollMs = 0);

private:
    pid_t pid_ = -1;
    std::chrono::steady_clock::time_point started_;
    ChildOutcome failure_;  // why it could not be started
};

/// Starts the program and waits for it.
ChildOutcome RunChildProcess(const ChildRequest& request, double timeLimit = 0);

/// Starts the program with its standard output and standard error led into one pipe, reads
/// the pipe to its end into `output` (when given) and waits for the child. With a time limit
/// the child is killed when it passes it (the output read so far is kept). Descriptors the
/// request maps for 1 and 2 are replaced by the pipe.
ChildOutcome RunChildProcessCaptured(ChildRequest request, std::string* output,
                                     double timeLimit = 0);

/// The folder of the meshing family's programs: $MOLVEX_KILNBOX when set, else Kilnbox/ in
/// the parent of the folder that holds the engine's libraries. Ends with '/'.
std::string KilnboxFolder();

/// KilnboxFolder() + name.
std::string KilnboxProgram(const std::string& name);

/// The folder that holds the engine's libraries (the home platform's program folder), with
/// a trailing '/'.
std::string LibraryFolder();

}  // namespace win
