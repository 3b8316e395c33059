// The helper is an ordinary child (win::ChildProcess); its memory files are closed on exec
// in the caller so that helpers of other sessions started at the same time never inherit
// them.
#include "volume/TetgenProcess.h"

#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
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

}  // namespace

std::string helperProgramPath() { return win::KilnboxProgram(kProgramName); }

HelperProcess::HelperProcess(const TetgenRequest& request) {
    Descriptor requestFd(::memfd_create("lattix-tetgen-request", MFD_CLOEXEC));
    answerFd_ = ::memfd_create("lattix-tetgen-answer", MFD_CLOEXEC);
    logFd_ = ::memfd_create("lattix-tetgen-log", MFD_CLOEXEC);
    if (requestFd.get() < 0 || answerFd_ < 0 || logFd_ < 0 ||
        !writeRequest(requestFd.get(), request) || ::lseek(requestFd.get(), 0, SEEK_SET) != 0) {
        failure_.outcome = HelperOutcome::NotStarted;
        failure_.reason = std::string("no memory file for the helper: ") + std::strerror(errno);
        return;
    }
    // Request on standard input, printing into the log, the answer on descriptor 3.
    win::ChildRequest start;
    start.program = helperProgramPath();
    start.descriptors = {{STDIN_FILENO, requestFd.get()},
                         {STDOUT_FILENO, logFd_},
                         {STDERR_FILENO, logFd_},
                         {3, answerFd_}};
    child_ = std::make_unique<win::ChildProcess>(start);
}

HelperProcess::~HelperProcess() {
    child_.reset();  // ends a helper given up while it runs
    if (answerFd_ >= 0) ::close(answerFd_);
    if (logFd_ >= 0) ::close(logFd_);
}

HelperResult HelperProcess::finish(double timeLimit, TetgenAnswer* answer) {
    if (child_ == nullptr) return failure_;
    const win::ChildOutcome ended = child_->finish(timeLimit);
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
    if (::lseek(answerFd_, 0, SEEK_SET) != 0 || !readAnswer(answerFd_, answer)) {
        *answer = TetgenAnswer{};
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

HelperResult runHelper(const TetgenRequest& request, double timeLimit, TetgenAnswer* answer) {
    HelperProcess process(request);
    return process.finish(timeLimit, answer);
}

}  // namespace lattix::volume
