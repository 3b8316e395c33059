// The interrupt cleanup: a handler that only wakes the cleanup's thread through a pipe, and
// the tables of children and private folders that thread works through.
#include "win/ProcessCleanup.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace win {

namespace {

// Attempts at removing a private folder: a thread still working may add a file to it
// between the emptying and the removal.
constexpr int kRemovalAttempts = 8;

// What the cleanup ends and removes. Never destroyed: the cleanup may run while the
// process's static objects are being destroyed at exit.
struct Tables {
    std::mutex mutex;
    bool closing = false;  // the cleanup has begun: no child is started, no folder made
    std::vector<pid_t> children;
    std::vector<std::string> folders;
};

Tables& TablesOf() {
    static Tables* tables = new Tables;
    return *tables;
}

// The signal that started the cleanup (0 while none has), and the pipe that wakes its
// thread.
std::atomic<int> g_signal{0};
int g_wake[2] = {-1, -1};

// The handler: async-signal-safe work only. The first signal wakes the cleanup; later ones
// find it running.
void OnSignal(int signal) {
    int none = 0;
    if (!g_signal.compare_exchange_strong(none, signal)) return;
    const int saved = errno;
    const char byte = 1;
    while (::write(g_wake[1], &byte, 1) < 0 && errno == EINTR) {
    }
    errno = saved;
}

// Ends the children, removes the private folders and ends the process by the signal.
void RunCleanup(int signal) {
    Tables& tables = TablesOf();
    {
        std::lock_guard<std::mutex> lock(tables.mutex);
        tables.closing = true;
        for (const std::string& folder : tables.folders) {
            for (int attempt = 0; attempt < kRemovalAttempts; ++attempt)
                if (RemoveFolderTree(folder)) break;
        }
        // Last, so that the work waiting for a child has little time to go on after it.
        for (pid_t child : tables.children) ::kill(child, SIGKILL);
    }
    // Ended by the signal itself, as without the cleanup; the exit status only if that fails.
    ::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

// At exit: waits for a running cleanup, which ends the process.
void AwaitCleanup() {
    if (g_signal.load() == 0) return;
    for (;;) ::pause();
}

void* CleanupThread(void*) {
    char byte = 0;
    while (::read(g_wake[0], &byte, 1) < 0 && errno == EINTR) {
    }
    RunCleanup(g_signal.load());
    return nullptr;
}

bool Install() {
    if (::pipe2(g_wake, O_CLOEXEC) != 0) return false;
    // The thread is made with SIGINT and SIGTERM blocked, so that the handler runs on
    // another thread and never interrupts the cleanup's own work.
    sigset_t block, previous;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &block, &previous);
    pthread_t thread;
    const bool started = pthread_create(&thread, nullptr, CleanupThread, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!started) return false;
    pthread_detach(thread);
    std::atexit(AwaitCleanup);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 &&
           ::sigaction(SIGTERM, &action, nullptr) == 0;
}

}  // namespace

std::string MakePrivateTemporaryFolder() {
    return MakePrivateFolderIn(TemporaryBase(), "molvex-" + std::to_string(::getpid()));
}

std::string MakePrivateFolderIn(const std::string& parent, const std::string& prefix) {
    Tables& tables = TablesOf();
    std::lock_guard<std::mutex> lock(tables.mutex);
    if (tables.closing) return std::string();
    std::string pattern = parent + "/" + prefix + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) return std::string();
    tables.folders.push_back(pattern);
    return pattern;
}

void ForgetPrivateFolder(const std::string& path) {
    Tables& tables = TablesOf();
    std::lock_guard<std::mutex> lock(tables.mutex);
    tables.folders.erase(std::remove(tables.folders.begin(), tables.folders.end(), path),
                         tables.folders.end());
}

bool InstallInterruptCleanup() {
    static const bool installed = Install();
    return installed;
}

pid_t StartTrackedChild(const std::function<pid_t()>& start) {
    Tables& tables = TablesOf();
    std::lock_guard<std::mutex> lock(tables.mutex);
    if (tables.closing) return -1;
    const pid_t pid = start();
    if (pid > 0) tables.children.push_back(pid);
    return pid;
}

void ForgetChild(pid_t pid) {
    Tables& tables = TablesOf();
    std::lock_guard<std::mutex> lock(tables.mutex);
    auto& children = tables.children;
    children.erase(std::remove(children.begin(), children.end(), pid), children.end());
}

}  // namespace win
