#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "win/ChildProcess.h"
#include "win/KernelObjects.h"

extern char** environ;

namespace {

constexpr DWORD kAccess = PROCESS_QUERY_INFORMATION | SYNCHRONIZE;

// Starts `argv` with posix_spawn, outside ChildProcess; the child's id, or -1.
pid_t Spawn(const char* const* argv) {
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) !=
        0)
        return -1;
    return pid;
}

// Asks the kernel to hand out `pid` next (root only); false when it cannot be asked.
bool AskNextPid(pid_t pid) {
    std::ofstream next("/proc/sys/kernel/ns_last_pid");
    next << pid - 1;
    next.flush();
    return static_cast<bool>(next);
}

}  // namespace

// The starter reaps its child; a handle on it only looks. Both see the child's own status,
// whichever looks first, and a handle that looks only after the reaping too.
TEST(KernelObjects, AHandleNeverTakesTheStartersExitStatus) {
    win::ChildRequest request;
    request.program = "/bin/sh";
    request.arguments = {"-c", "exit 3"};
    win::ChildProcess child(request);
    ASSERT_TRUE(child.started());
    HANDLE looker = OpenProcess(kAccess, FALSE, static_cast<DWORD>(child.id()));
    HANDLE late = OpenProcess(kAccess, FALSE, static_cast<DWORD>(child.id()));
    ASSERT_NE(looker, nullptr);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(win::WaitForHandle(looker, 5000), 0u);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(looker, &code));
    EXPECT_EQ(code, 3u);

    const win::ChildOutcome outcome = child.finish(5);
    EXPECT_EQ(outcome.end, win::ChildEnd::Exited);
    EXPECT_EQ(outcome.exitCode, 3);

    code = 0;
    EXPECT_TRUE(GetExitCodeProcess(late, &code));
    EXPECT_EQ(code, 3u);
    EXPECT_TRUE(GetExitCodeProcess(looker, &code));
    EXPECT_EQ(code, 3u);
    CloseHandle(looker);
    CloseHandle(late);
}

// Once a process is reaped its id can name another: a handle of the old one still sees it
// ended with its own status, and a new handle sees the new process running.
TEST(KernelObjects, AReusedProcessIdNamesTheNewProcess) {
    const char* quick[] = {"/bin/sh", "-c", "exit 5", nullptr};
    const pid_t first = Spawn(quick);
    ASSERT_GT(first, 0);
    HANDLE old = OpenProcess(kAccess, FALSE, static_cast<DWORD>(first));
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(win::WaitForHandle(old, 5000), 0u);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(old, &code));
    EXPECT_EQ(code, 5u);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);  // looking left it to its starter
    EXPECT_EQ(WEXITSTATUS(status), 5);

    // Other processes of the machine may take the id first: a few tries.
    const char* slow[] = {"/bin/sleep", "10", nullptr};
    pid_t second = -1;
    for (int attempt = 0; attempt < 20 && second != first; ++attempt) {
        if (second > 0) {
            ::kill(second, SIGKILL);
            ::waitpid(second, nullptr, 0);
        }
        if (!AskNextPid(first)) {
            CloseHandle(old);
            GTEST_SKIP() << "reusing a process id needs the right to set the next one";
        }
        second = Spawn(slow);
        ASSERT_GT(second, 0);
    }
    if (second != first) {
        ::kill(second, SIGKILL);
        ::waitpid(second, nullptr, 0);
        CloseHandle(old);
        GTEST_SKIP() << "the id was taken by another process at every try";
    }

    HANDLE fresh = OpenProcess(kAccess, FALSE, static_cast<DWORD>(second));
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(GetExitCodeProcess(fresh, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(win::WaitForHandle(fresh, 0), 258u);
    EXPECT_TRUE(GetExitCodeProcess(old, &code));
    EXPECT_EQ(code, 5u);
    EXPECT_EQ(win::WaitForHandle(old, 0), 0u);

    ::kill(second, SIGKILL);
    EXPECT_EQ(win::WaitForHandle(fresh, 5000), 0u);
    EXPECT_TRUE(GetExitCodeProcess(fresh, &code));
    EXPECT_EQ(code, 128u + SIGKILL);
    ::waitpid(second, nullptr, 0);
    CloseHandle(fresh);
    CloseHandle(old);
}
