// The helper is an ordinary child: posix_spawn (no fork of the caller, which may hold locks
// in other threads), memory files closed on exec in the caller so that helpers of other
// sessions started at the same time never inherit them, and default signal handling in the
// child.
#include "volume/TetgenProcess.h"

#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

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

// Waits for the child; with a time limit, kills it once the limit has passed. Returns the
// wait status, and sets *expired when the child was killed for the limit.
int waitForChild(pid_t pid, std::chrono::steady_clock::time_point started, double timeLimit,
                 bool* expired) {
    *expired = false;
    int status = 0;
    if (timeLimit <= 0) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }
    const auto deadline = started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(timeLimit));
    long pauseNs = 1000000;  // 1 ms, growing to 50 ms: quick runs answer quickly
    for (;;) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0 && errno != EINTR) return status;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            *expired = true;
            return status;
        }
        timespec pause{0, pauseNs};
        ::nanosleep(&pause, nullptr);
        pauseNs = std::min(pauseNs * 2, 50000000L);
    }
}

// Starts the helper with the request on standard input, its printing into logFd and the
// answer descriptor on 3. Returns 0 or an errno value.
int spawnHelper(const std::string& program, int requestFd, int logFd, int answerFd, pid_t* pid) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, requestFd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, logFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, logFd, STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, answerFd, 3);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string name = program;
    char* argv[] = {name.data(), nullptr};
    int error = ::posix_spawn(pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

}  // namespace

std::string helperProgramPath() {
    const char* folder = std::getenv("MOLVEX_KILNBOX");
    if (folder != nullptr && *folder != '\0') return std::string(folder) + "/" + kProgramName;
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&helperProgramPath), &info) == 0 ||
        info.dli_fname == nullptr) {
        return kProgramName;
    }
    std::string library = info.dli_fname;
    std::string libraryFolder = library.substr(0, library.find_last_of('/') + 1);
    return libraryFolder + "../Kilnbox/" + kProgramName;
}

HelperProcess::HelperProcess(const TetgenRequest& request)
    : started_(std::chrono::steady_clock::now()) {
    Descriptor requestFd(::memfd_create("lattix-tetgen-request", MFD_CLOEXEC));
    answerFd_ = ::memfd_create("lattix-tetgen-answer", MFD_CLOEXEC);
    logFd_ = ::memfd_create("lattix-tetgen-log", MFD_CLOEXEC);
    if (requestFd.get() < 0 || answerFd_ < 0 || logFd_ < 0 ||
        !writeRequest(requestFd.get(), request) || ::lseek(requestFd.get(), 0, SEEK_SET) != 0) {
        failure_.outcome = HelperOutcome::NotStarted;
        failure_.reason = std::string("no memory file for the helper: ") + std::strerror(errno);
        return;
    }
    const std::string program = helperProgramPath();
    int error = spawnHelper(program, requestFd.get(), logFd_, answerFd_, &pid_);
    if (error != 0) {
        pid_ = -1;
        failure_.outcome = HelperOutcome::NotStarted;
        failure_.reason = "cannot start " + program + ": " + std::strerror(error);
    }
}

HelperProcess::~HelperProcess() {
    if (pid_ > 0) {  // given up while it runs
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (answerFd_ >= 0) ::close(answerFd_);
    if (logFd_ >= 0) ::close(logFd_);
}

HelperResult HelperProcess::finish(double timeLimit, TetgenAnswer* answer) {
    if (pid_ <= 0) return failure_;
    HelperResult result;
    bool expired = false;
    const int status = waitForChild(pid_, started_, timeLimit, &expired);
    pid_ = -1;
    if (expired) {
        result.outcome = HelperOutcome::TimeLimit;
        char limit[32];
        std::snprintf(limit, sizeof limit, "%g", timeLimit);
        result.reason = std::string(limit) + " s";
        return result;
    }
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = ::sigdescr_np(signal);
        result.outcome = HelperOutcome::Signalled;
        result.reason = withOutput("ended by signal " + std::to_string(signal) + " (" +
                                       (name != nullptr ? name : "unknown") + ")",
                                   logFd_);
        return result;
    }
    const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A whole, well-formed answer counts whatever the exit status (a leak checker in a
    // sanitised build may change it after the answer was written); a cut one never does.
    if (::lseek(answerFd_, 0, SEEK_SET) != 0 || !readAnswer(answerFd_, answer)) {
        *answer = TetgenAnswer{};
        result.outcome = HelperOutcome::NoAnswer;
        result.reason = withOutput(
            exitCode == 0
                ? "its answer is malformed"
                : "it exited with status " + std::to_string(exitCode) + " without an answer",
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
