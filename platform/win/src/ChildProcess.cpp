// posix_spawn rather than fork: the caller may hold locks in other threads. The child gets
// default signal handling and an empty signal mask whatever the caller set.
#include "win/ChildProcess.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win/KernelObjects.h"
#include "win/ProcessCleanup.h"

extern char** environ;

namespace win {

namespace {

// The caller's environment with the blanked variables set to "" and the others given set.
std::vector<std::string> childEnvironment(const ChildRequest& request) {
    auto isSet = [&request](const std::string& name) {
        return std::any_of(request.variables.begin(), request.variables.end(),
                           [&name](const auto& variable) { return variable.first == name; });
    };
    auto isBlanked = [&request](const std::string& name) {
        const auto& blanked = request.blankedVariables;
        return std::find(blanked.begin(), blanked.end(), name) != blanked.end();
    };
    std::vector<std::string> entries;
    // The name ends at the first '='. A variable that is given or blanked is dropped here and
    // added below, so the child never sees the inherited value beside the new one.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (!isSet(name) && !isBlanked(name)) entries.push_back(std::move(text));
    }
    for (const std::string& name : request.blankedVariables) {
        // A name both blanked and given keeps only its given value.
        if (!isSet(name)) entries.push_back(name + "=");
    }
    for (const auto& [name, value] : request.variables) entries.push_back(name + "=" + value);
    return entries;
}

// Builds the null-terminated array that posix_spawn expects. The pointers lead into the strings of
// `texts`, which must outlive the result and stay unchanged while it is in use.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    result.reserve(texts.size() + 1);
    for (std::string& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Waits (or with `block` false, looks) for the child's end; when it has ended, forgets it
// for the interrupt cleanup before reaping it, so that the cleanup never signals a reused
// id. True when it has ended (or cannot be waited for), *status then its wait status.
bool reap(pid_t pid, bool block, int* status) {
    siginfo_t info{};
    // WNOWAIT leaves an ended child unreaped, so its id cannot pass to another process while the
    // cleanup and the open handles are told below.
    const int flags = WEXITED | WNOWAIT | (block ? 0 : WNOHANG);
    for (;;) {
        info.si_pid = 0;
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, flags) == 0) break;
        if (errno != EINTR) {
            ForgetChild(pid);
            *status = 0;
            return true;
        }
    }
    // With WNOHANG, waitid also succeeds when the child is still running; the id left at 0 tells
    // the two apart.
    if (info.si_pid == 0) return false;
    ForgetChild(pid);
    // Handles opened on the child keep its status: once reaped, its id may name another.
    NoteChildEnded(pid, info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status);
    *status = 0;
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

int waitBlocking(pid_t pid) {
    int status = 0;
    reap(pid, true, &status);
    return status;
}

// Splits the time because the nanosecond field must stay below one second. A signal may cut the
// sleep short, which is harmless since finish looks again after each pause.
void pause(long nanoseconds) {
    timespec interval{nanoseconds / 1000000000L, nanoseconds % 1000000000L};
    ::nanosleep(&interval, nullptr);
}

}  // namespace

ChildProcess::ChildProcess(const ChildRequest& request)
    : started_(std::chrono::steady_clock::now()) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    bool stdinMapped = false;
    for (const auto& [childFd, callerFd] : request.descriptors) {
        posix_spawn_file_actions_adddup2(&actions, callerFd, childFd);
        stdinMapped = stdinMapped || childFd == STDIN_FILENO;
    }
    // Without a mapping for standard input the child reads end of file at once instead of taking
    // the caller's input.
    if (!stdinMapped) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    // The change of folder happens in the child alone; the caller's current folder, shared by its
    // threads, stays as it is.
    if (!request.workingFolder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, request.workingFolder.c_str());
    }
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argvTexts{request.program};
    argvTexts.insert(argvTexts.end(), request.arguments.begin(), request.arguments.end());
    // The texts are named locals because argv and envp point into them until the spawn returns.
    std::vector<std::string> envTexts = childEnvironment(request);
    std::vector<char*> argv = pointers(argvTexts);
    std::vector<char*> envp = pointers(envTexts);
    // Started through the cleanup's table, so that an interrupted host ends the child too
    // (none is started once the cleanup has begun).
    int error = ECANCELED;
    // `error` keeps ECANCELED if the cleanup's table refuses to run the function, so a refused
    // start is reported below like a failed spawn.
    const pid_t started = StartTrackedChild([&]() -> pid_t {
        pid_t pid = -1;
        error = ::posix_spawn(&pid, request.program.c_str(), &actions, &attributes, argv.data(),
                              envp.data());
        return error == 0 ? pid : -1;
    });
    pid_ = started > 0 ? started : -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        pid_ = -1;
        failure_.end = ChildEnd::NotStarted;
        failure_.reason = "cannot start " + request.program + ": " + std::strerror(error);
    }
}

// The id is still set only if finish was not called; the child is then killed and reaped, so
// neither a running process nor a zombie stays behind.
ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitBlocking(pid_);
    }
}

// Takes the id out of the object first, so the destructor leaves the child alone and a later call
// returns failure_ without waiting. The limit counts from construction, not from this call: time
// spent reading a child's output beforehand uses it up too.
ChildOutcome ChildProcess::finish(double timeLimit, int pollMs) {
    if (pid_ <= 0) return failure_;
    const pid_t pid = pid_;
    pid_ = -1;
    int status = 0;
    // With neither a limit nor a poll interval there is nothing to check between looks, so one
    // blocking wait is enough.
    if (timeLimit <= 0 && pollMs == 0) {
        status = waitBlocking(pid);
    } else {
        const auto deadline =
            started_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(timeLimit));
        long pauseNs = pollMs > 0 ? pollMs * 1000000L : 1000000L;  // 1 ms growing to 50 ms
        for (;;) {
            // Looked at before the deadline, so a child that has already ended reports its own
            // result even when the limit has passed.
            if (reap(pid, false, &status)) break;
            if (timeLimit > 0 && std::chrono::steady_clock::now() >= deadline) {
                ::kill(pid, SIGKILL);
                // Reaps the killed child; its wait status is dropped because the outcome is the
                // time limit.
                waitBlocking(pid);
                ChildOutcome outcome;
                outcome.end = ChildEnd::TimeLimit;
                char limit[32];
                std::snprintf(limit, sizeof limit, "%g", timeLimit);
                outcome.reason = std::string("still running after ") + limit + " s";
                return outcome;
            }
            // Never sleep past the deadline by more than one short look.
            long step = pauseNs;
            if (timeLimit > 0) {
                const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count();
                // With 3 ms left a 50 ms step shrinks to 3 ms; with nothing left it is still 1 ms,
                // so the loop does not spin.
                step = std::max(1000000L, std::min(step, static_cast<long>(left)));
            }
            pause(step);
            // The pauses grow 1, 2, 4, 8, 16, 32, then 50 ms; an interval set by the caller stays
            // fixed.
            if (pollMs == 0) pauseNs = std::min(pauseNs * 2, 50000000L);
        }
    }
    ChildOutcome outcome;
    if (WIFSIGNALED(status)) {
        outcome.end = ChildEnd::Signalled;
        outcome.signal = WTERMSIG(status);
        // Null for a number without a description, hence the fallback below.
        const char* name = ::sigdescr_np(outcome.signal);
        outcome.reason = "ended by signal " + std::to_string(outcome.signal) + " (" +
                         (name != nullptr ? name : "unknown") + ")";
        return outcome;
    }
    outcome.end = ChildEnd::Exited;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Status 0 leaves the reason empty.
    if (outcome.exitCode != 0) {
        outcome.reason = "exited with status " + std::to_string(outcome.exitCode);
    }
    return outcome;
}

ChildOutcome RunChildProcess(const ChildRequest& request, double timeLimit) {
    ChildProcess child(request);
    return child.finish(timeLimit);
}

// Asks the dynamic loader which file holds this very function and cuts the path after its last
// slash: "/opt/m/libx.so" gives "/opt/m/". The result ends in a slash in every case, so callers
// can append a name directly.
std::string LibraryFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) == 0 ||
        info.dli_fname == nullptr) {
        return "./";
    }
    const std::string library = info.dli_fname;
    const size_t slash = library.find_last_of('/');
    return slash == std::string::npos ? "./" : library.substr(0, slash + 1);
}

std::string KilnboxFolder() {
    const char* folder = std::getenv("MOLVEX_KILNBOX");
    // An empty variable counts as unset. A missing final slash is added, since KilnboxProgram
    // appends the name directly: "/srv/k" becomes "/srv/k/".
    if (folder != nullptr && *folder != '\0') {
        std::string path = folder;
        if (path.back() != '/') path += '/';
        return path;
    }
    return LibraryFolder() + "../Kilnbox/";
}

std::string KilnboxProgram(const std::string& name) { return KilnboxFolder() + name; }

}  // namespace win
