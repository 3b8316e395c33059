// A child started with its standard output and error led into one pipe that the caller reads
// to its end (the home platform's anonymous pipe with inherited handles).
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

#include "win/ChildProcess.h"

namespace win {

ChildOutcome RunChildProcessCaptured(ChildRequest request, std::string* output, double timeLimit) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        ChildOutcome failed;
        failed.reason = "cannot create a pipe for the program's output";
        return failed;
    }
    request.descriptors.erase(
        std::remove_if(request.descriptors.begin(), request.descriptors.end(),
                       [](const auto& d) { return d.first == 1 || d.first == 2; }),
        request.descriptors.end());
    request.descriptors.push_back({1, fds[1]});
    request.descriptors.push_back({2, fds[1]});
    ChildProcess child(request);
    close(fds[1]);
    const auto start = std::chrono::steady_clock::now();
    char chunk[4096];
    for (bool open = child.started(); open;) {
        if (timeLimit > 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >
                timeLimit)
            break;  // finish kills the child at the limit
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n > 0 && output != nullptr) output->append(chunk, size_t(n));
        open = n > 0 || (n < 0 && errno == EINTR);
    }
    close(fds[0]);
    return child.finish(timeLimit);
}

}  // namespace win
