// The helper is an ordinary child (win::ChildProcess); its memory files are closed on exec
// in the caller so that helpers of other sessions started at the same time never inherit
// them.
#include "volume/TetgenProcess.h"

#include <errno.h>
#include <malloc.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace lattix::volume {

namespace {

constexpr const char* kProgramName = "lattix-tetgen";

// A descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The first line of what the helper printed that says something (an assertion message,
// a sanitizer report's headline), at most 200 characters; empty when it printed nothing.
std::string firstLine(int fd) {
    char text[4096];
    ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return {};
    std::string all(text, static_cast<size_t>(n));
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(start, end - start);
        line.erase(0, line.find_first_not_of(" \t\r"));
        if (!line.empty()) return line.substr(0, 200);
        start = end + 1;
    }
    return {};
}

// Appends the helper's own words, when it printed any.
std::string withOutput(std::string reason, int logFd) {
    std::string line = firstLine(logFd);
    if (!line.empty()) reason += ": " + line;
    return reason;
}

// The helper's memory settings. TetGen grows its pools a block of under a megabyte at a
// time; glibc would map each block apart and the kernel fault it in a small page at a time
// (over a hundred thousand faults for a large mesh, a tenth of the run on a virtual
// machine). Kept on the heap, which lies on large pages, the blocks come in a few hundred.
// The caller's own settings follow, so that they hold.
std::string helperTunables() {
    std::string tunables = "glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=33554432";
    const char* caller = std::getenv("GLIBC_TUNABLES");
    if (caller != nullptr && *caller != '\0') tunables += std::string(":") + caller;
    return tunables;
}

// Waits until the child has ended or `left` seconds have passed (none when not above 0), woken
// by its end rather than looking in growing pauses: a helper of a small job ends in a tenth of
// a second, and a look up to 50 ms after its end would add a fifth to the job. Where the
// system cannot watch a process, it returns at once and the child's own wait looks as before.
void awaitEnd(pid_t pid, double left) {
    if (!(left > 0)) return;
    const int watch = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (watch < 0) return;
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(std::min(left, 1e6)));
    for (;;) {
        const double rest =
            std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count();
        const int wait = rest <= 0 ? 0 : static_cast<int>(std::ceil(1e3 * rest));
        pollfd ended{watch, POLLIN, 0};
        if (::poll(&ended, 1, wait) < 0 && errno == EINTR) continue;
        break;
    }
    ::close(watch);
}

// Hands back to the system what this process has freed, while the helper works. The model
// heap keeps freed memory for the next model (a large surface's text, the request's arrays):
// held now, it would sit resident beside the helper at its peak.
void releaseFreedMemory() { malloc_trim(0); }

}  // namespace

std::string helperProgramPath() { return win::KilnboxProgram(kProgramName); }

HelperProcess::HelperProcess(const TetgenRequest& request) {
    Descriptor requestFd(::memfd_create("lattix-tetgen-request", MFD_CLOEXEC));
    answerFd_ = ::memfd_create("lattix-tetgen-answer", MFD_CLOEXEC);
    logFd_ = ::memfd_create("lattix-tetgen-log", MFD_CLOEXEC);
    int pair[2] = {-1, -1};
    if (request.continued) {
        nextRequestFd_ = ::memfd_create("lattix-tetgen-next", MFD_CLOEXEC);
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) pair[0] = -1;
    }
    signalFd_ = pair[0];
    Descriptor helperEnd(pair[1]);
    if (requestFd.get() < 0 || answerFd_ < 0 || logFd_ < 0 ||
        (request.continued && (nextRequestFd_ < 0 || signalFd_ < 0)) ||
        !writeRequest(requestFd.get(), request) || ::lseek(requestFd.get(), 0, SEEK_SET) != 0) {
        failure_.outcome = HelperOutcome::NotStarted;
        failure_.reason = std::string("no memory file for the helper: ") + std::strerror(errno);
        return;
    }
    // Request on standard input, printing into the log, the answer on descriptor 3; for a
    // continued run the socket on 4 and the second request on 5.
    win::ChildRequest start;
    start.program = helperProgramPath();
    start.descriptors = {{STDIN_FILENO, requestFd.get()},
                         {STDOUT_FILENO, logFd_},
                         {STDERR_FILENO, logFd_},
                         {3, answerFd_}};
    if (request.continued) {
        start.descriptors.push_back({4, helperEnd.get()});
        start.descriptors.push_back({5, nextRequestFd_});
    }
    start.variables = {{"GLIBC_TUNABLES", helperTunables()}};
    started_ = std::chrono::steady_clock::now();
    child_ = std::make_unique<win::ChildProcess>(start);
}

HelperProcess::~HelperProcess() {
    child_.reset();  // ends a helper given up while it runs
    for (int fd : {answerFd_, logFd_, signalFd_, nextRequestFd_}) {
        if (fd >= 0) ::close(fd);
    }
}

HelperResult HelperProcess::firstAnswer(double timeLimit, AnswerRecord* answer) {
    if (child_ == nullptr) return failure_;
    releaseFreedMemory();
    for (;;) {
        int wait = -1;
        if (timeLimit > 0) {
            const double left =
                timeLimit -
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
            wait = left <= 0 ? 0 : static_cast<int>(std::ceil(1e3 * std::min(left, 1e6)));
        }
        pollfd ready{signalFd_, POLLIN, 0};
        const int n = ::poll(&ready, 1, wait);
        if (n < 0 && errno == EINTR) continue;
        char byte = 0;
        if (n > 0 && ::recv(signalFd_, &byte, 1, 0) == 1 && ::lseek(answerFd_, 0, SEEK_SET) == 0 &&
            answer->read(answerFd_)) {
            return {HelperOutcome::Answered, {}};
        }
        break;
    }
    // No announced answer: the helper ended, failed or ran out of time; finish tells which.
    ::shutdown(signalFd_, SHUT_RDWR);
    return finish(timeLimit, answer);
}

bool HelperProcess::continueWith(const TetgenRequest& request) {
    stageStart_ =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    const char go = 1;
    return nextRequestFd_ >= 0 && writeRequest(nextRequestFd_, request) &&
           ::lseek(nextRequestFd_, 0, SEEK_SET) == 0 &&
           ::send(signalFd_, &go, 1, MSG_NOSIGNAL) == 1;
}

HelperResult HelperProcess::finish(double timeLimit, AnswerRecord* answer) {
    if (child_ == nullptr) return failure_;
    releaseFreedMemory();
    // The child's clock runs from its start: the second stage's limit counts from its own.
    const double limit = timeLimit > 0 ? timeLimit + stageStart_ : 0;
    if (limit > 0 && child_->started()) {
        const double since =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        awaitEnd(child_->id(), limit - since);
    }
    const win::ChildOutcome ended = child_->finish(limit);
    HelperResult result;
    switch (ended.end) {
        case win::ChildEnd::NotStarted:
            result.outcome = HelperOutcome::NotStarted;
            result.reason = ended.reason;
            return result;
        case win::ChildEnd::TimeLimit: {
            result.outcome = HelperOutcome::TimeLimit;
            char limit[32];
            std::snprintf(limit, sizeof limit, "%g", timeLimit);
            result.reason = std::string(limit) + " s";
            return result;
        }
        case win::ChildEnd::Signalled:
            result.outcome = HelperOutcome::Signalled;
            result.reason = withOutput(ended.reason, logFd_);
            return result;
        case win::ChildEnd::Exited:
            break;
    }
    // A whole, well-formed answer counts whatever the exit status (a leak checker in a
    // sanitised build may change it after the answer was written); a cut one never does.
    if (::lseek(answerFd_, 0, SEEK_SET) != 0 || !answer->read(answerFd_)) {
        answer->clear();
        result.outcome = HelperOutcome::NoAnswer;
        result.reason = withOutput(
            ended.exitCode == 0
                ? "its answer is malformed"
                : "it exited with status " + std::to_string(ended.exitCode) + " without an answer",
            logFd_);
        return result;
    }
    result.outcome = HelperOutcome::Answered;
    return result;
}

HelperResult runHelper(const TetgenRequest& request, double timeLimit, AnswerRecord* answer) {
    HelperProcess process(request);
    return process.finish(timeLimit, answer);
}

}  // namespace lattix::volume
