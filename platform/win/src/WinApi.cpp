// System services over POSIX.
#include "win/WinApi.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The injected sources of the system figures; null means the system's own.
std::atomic<win::MemoryStatusSource> g_memoryStatusSource{nullptr};
std::atomic<win::WorkingSetSource> g_workingSetSource{nullptr};
std::atomic<win::ComputerNameSource> g_computerNameSource{nullptr};
std::atomic<win::LocalTimeSource> g_localTimeSource{nullptr};

// Current and peak resident size of this process from /proc/self/status (VmRSS, VmHWM, kB).
BOOL ReadWorkingSet(PROCESS_MEMORY_COUNTERS* counters) {
    std::FILE* file = std::fopen("/proc/self/status", "r");
    if (!file) return FALSE;
    char line[256];
    int found = 0;
    while (std::fgets(line, sizeof(line), file)) {
        unsigned long long kb = 0;
        if (std::sscanf(line, "VmRSS: %llu kB", &kb) == 1)
            counters->WorkingSetSize = static_cast<size_t>(kb) << 10, ++found;
        else if (std::sscanf(line, "VmHWM: %llu kB", &kb) == 1)
            counters->PeakWorkingSetSize = static_cast<size_t>(kb) << 10, ++found;
    }
    std::fclose(file);
    return found == 2;
}

// Copies text with its terminator into a caller's buffer of `size` characters; returns the
// length without terminator, or the size needed with terminator when it does not fit.
DWORD CopyOut(const std::wstring& text, LPWSTR buffer, DWORD size) {
    if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
    std::wmemcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

bool StatPath(LPCWSTR path, struct stat* st) {
    return path && ::stat(win::NativePath(path).c_str(), st) == 0;
}

// One open wildcard search: the folder's matching names, handed out one by one.
struct FindState {
    std::string folder;
    std::vector<std::string> names;
    size_t next = 0;
};

bool MatchesPattern(const std::string& pattern, const std::string& name) {
    if (fnmatch(pattern.c_str(), name.c_str(), 0) == 0) return true;
    // The home platform lets "name.*" match "name" without an extension.
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0) {
        const std::string stem = pattern.substr(0, pattern.size() - 2);
        return name.find('.') == std::string::npos && fnmatch(stem.c_str(), name.c_str(), 0) == 0;
    }
    return false;
}

bool FillFindData(FindState& state, WIN32_FIND_DATAW* data) {
    while (state.next < state.names.size()) {
        const std::string& name = state.names[state.next++];
        struct stat st {};
        const std::string full = state.folder + "/" + name;
        if (::stat(full.c_str(), &st) != 0) continue;  // vanished since the listing
        const std::wstring wide = win::Utf8ToWide(name);
        if (wide.size() >= MAX_PATH) continue;
        std::memset(data, 0, sizeof(*data));
        std::wmemcpy(data->cFileName, wide.c_str(), wide.size() + 1);
        data->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY
                                                     : FILE_ATTRIBUTE_ARCHIVE;
        if (!(st.st_mode & S_IWUSR)) data->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
        const auto size = static_cast<uint64_t>(st.st_size);
        data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
        data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
        return true;
    }
    return false;
}

// The folder a host set in place of the environment's application-data folder.
std::mutex g_applicationDataMutex;
std::wstring g_applicationData;

std::wstring ApplicationDataFolder() {
    std::lock_guard<std::mutex> lock(g_applicationDataMutex);
    return g_applicationData;
}

std::wstring EnvWide(const char* name) {
    const char* value = std::getenv(name);
    return value ? win::Utf8ToWide(value) : std::wstring();
}

}  // namespace

LRESULT SendMessageW(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return hWnd ? hWnd->WindowProc(message, wParam, lParam) : 0;
}

DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer) {
    std::vector<char> path(4096);
    if (!::getcwd(path.data(), path.size())) return 0;
    return CopyOut(win::Utf8ToWide(path.data()), buffer, bufferLength);
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
    return path && ::chdir(win::NativePath(path).c_str()) == 0;
}

DWORD GetFileAttributesW(LPCWSTR path) {
    struct stat st {};
    if (!StatPath(path, &st)) return INVALID_FILE_ATTRIBUTES;
    DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes;
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
    struct stat st {};
    if (!StatPath(path, &st)) return FALSE;
    mode_t mode = st.st_mode & 07777;
    mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
    return ::chmod(win::NativePath(path).c_str(), mode) == 0;
}

BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists) {
    if (!existing || !target) return FALSE;
    const int in = ::open(win::NativePath(existing).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return FALSE;
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0);
    const int out = ::open(win::NativePath(target).c_str(), flags, 0644);
    if (out < 0) {
        ::close(in);
        return FALSE;
    }
    bool ok = true;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0 || ::write(out, buffer.data(), static_cast<size_t>(n)) != n) {
            ok = false;
            break;
        }
    }
    ::close(in);
    if (::close(out) != 0) ok = false;
    return ok;
}

BOOL MoveFileW(LPCWSTR existing, LPCWSTR target) {
    return existing && target &&
           ::rename(win::NativePath(existing).c_str(), win::NativePath(target).c_str()) == 0;
}

BOOL DeleteFileW(LPCWSTR path) { return path && ::unlink(win::NativePath(path).c_str()) == 0; }

BOOL CreateDirectoryW(LPCWSTR path, void*) {
    return path && ::mkdir(win::NativePath(path).c_str(), 0755) == 0;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
    return path && ::rmdir(win::NativePath(path).c_str()) == 0;
}

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
    if (!pattern || !data) return INVALID_HANDLE_VALUE;
    const std::string full = win::NativePath(pattern);
    const size_t slash = full.rfind('/');
    auto* state = new FindState;
    state->folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : full.substr(0, slash));
    const std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
    if (DIR* dir = ::opendir(state->folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (MatchesPattern(name, entry->d_name)) state->names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    if (!FillFindData(*state, data)) {
        delete state;
        return INVALID_HANDLE_VALUE;
    }
    return state;
}

BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* data) {
    if (!search || search == INVALID_HANDLE_VALUE || !data) return FALSE;
    return FillFindData(*static_cast<FindState*>(search), data);
}

BOOL FindClose(HANDLE search) {
    if (!search || search == INVALID_HANDLE_VALUE) return FALSE;
    delete static_cast<FindState*>(search);
    return TRUE;
}

HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path) {
    if (folder != CSIDL_COMMON_APPDATA || !path) return E_FAIL;
    std::wstring root = ApplicationDataFolder();
    if (root.empty()) root = EnvWide("MOLVEX_DATA");
    if (root.empty()) root = EnvWide("XDG_DATA_HOME");
    if (root.empty()) {
        const std::wstring home = EnvWide("HOME");
        if (home.empty()) return E_FAIL;
        root = home + L"/.local/share";
    }
    if (root.size() >= MAX_PATH) return E_FAIL;
    std::wmemcpy(path, root.c_str(), root.size() + 1);
    return S_OK;
}

void GetSystemInfo(SYSTEM_INFO* info) {
    if (!info) return;
    const unsigned n = std::thread::hardware_concurrency();
    info->dwNumberOfProcessors = n ? n : 1;
    info->dwPageSize = static_cast<DWORD>(::sysconf(_SC_PAGESIZE));
}

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
    if (!status) return FALSE;
    if (const win::MemoryStatusSource source = g_memoryStatusSource.load()) return source(status);
    struct sysinfo si {};
    if (::sysinfo(&si) != 0) return FALSE;
    const ULONGLONG unit = si.mem_unit ? si.mem_unit : 1;
    status->ullTotalPhys = si.totalram * unit;
    status->ullAvailPhys = (si.freeram + si.bufferram) * unit;
    status->ullTotalPageFile = (si.totalram + si.totalswap) * unit;
    status->ullAvailPageFile = (si.freeram + si.bufferram + si.freeswap) * unit;
    // A 64-bit process's address space is not what limits it: report memory plus swap.
    status->ullTotalVirtual = status->ullTotalPageFile;
    status->ullAvailVirtual = status->ullAvailPageFile;
    status->ullAvailExtendedVirtual = 0;
    status->dwMemoryLoad =
        status->ullTotalPhys
            ? static_cast<DWORD>(100 - (100 * status->ullAvailPhys) / status->ullTotalPhys)
            : 0;
    return TRUE;
}

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

BOOL GetProcessMemoryInfo(HANDLE process, PROCESS_MEMORY_COUNTERS* counters, DWORD size) {
    if (process != GetCurrentProcess() || !counters || size < sizeof(PROCESS_MEMORY_COUNTERS))
        return FALSE;
    std::memset(counters, 0, sizeof(*counters));
    counters->cb = sizeof(*counters);
    if (const win::WorkingSetSource source = g_workingSetSource.load()) return source(counters);
    return ReadWorkingSet(counters);
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) return FALSE;
    count->QuadPart = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    frequency->QuadPart = 1000000000LL;
    return TRUE;
}

DWORD GetTickCount() {
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count());
}

void Sleep(DWORD milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

BOOL GetComputerNameW(LPWSTR buffer, DWORD* size) {
    if (!size) return FALSE;
    std::wstring wide;
    if (const win::ComputerNameSource source = g_computerNameSource.load()) {
        if (!source(wide)) return FALSE;
    } else {
        char name[256] = {};
        if (::gethostname(name, sizeof(name) - 1) != 0) return FALSE;
        wide = win::Utf8ToWide(name);
    }
    if (!buffer || *size <= wide.size()) {
        *size = static_cast<DWORD>(wide.size() + 1);
        return FALSE;
    }
    std::wmemcpy(buffer, wide.c_str(), wide.size() + 1);
    *size = static_cast<DWORD>(wide.size());
    return TRUE;
}

void GetLocalTime(SYSTEMTIME* time) {
    if (!time) return;
    if (const win::LocalTimeSource source = g_localTimeSource.load()) return source(time);
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local {};
    ::localtime_r(&seconds, &local);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) %
                    1000;
    time->wYear = static_cast<WORD>(local.tm_year + 1900);
    time->wMonth = static_cast<WORD>(local.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    time->wDay = static_cast<WORD>(local.tm_mday);
    time->wHour = static_cast<WORD>(local.tm_hour);
    time->wMinute = static_cast<WORD>(local.tm_min);
    time->wSecond = static_cast<WORD>(local.tm_sec);
    time->wMilliseconds = static_cast<WORD>(ms.count());
}

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
    if (!name) return 0;
    const char* value = std::getenv(win::WideToUtf8(name).c_str());
    if (!value) return 0;
    return CopyOut(win::Utf8ToWide(value), buffer, size);
}

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
    if (!name || !*name) return FALSE;
    const std::string key = win::WideToUtf8(name);
    if (!value) return ::unsetenv(key.c_str()) == 0;
    return ::setenv(key.c_str(), win::WideToUtf8(value).c_str(), 1) == 0;
}

namespace win {

MemoryStatusSource SetMemoryStatusSource(MemoryStatusSource source) {
    return g_memoryStatusSource.exchange(source);
}
WorkingSetSource SetWorkingSetSource(WorkingSetSource source) {
    return g_workingSetSource.exchange(source);
}
ComputerNameSource SetComputerNameSource(ComputerNameSource source) {
    return g_computerNameSource.exchange(source);
}
LocalTimeSource SetLocalTimeSource(LocalTimeSource source) {
    return g_localTimeSource.exchange(source);
}

void SetApplicationDataFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_applicationDataMutex);
    g_applicationData = Utf8ToWide(folder);
}

}  // namespace win
