#include "win/ShellStart.h"

#include <fcntl.h>
#include <unistd.h>

namespace win {

ChildOutcome ShellStartAndWait(const ShellStartRequest& request) {
    ChildRequest start;
    start.program = request.program;
    start.arguments = request.arguments;
    start.workingFolder = request.workingFolder;
    start.blankedVariables = request.blankedVariables;
    // A hidden program's output has nowhere to go.
    const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (sink >= 0) start.descriptors = {{STDOUT_FILENO, sink}, {STDERR_FILENO, sink}};
    ChildProcess child(start);
    if (sink >= 0) ::close(sink);
    return child.finish(request.timeLimit);
}

}  // namespace win
