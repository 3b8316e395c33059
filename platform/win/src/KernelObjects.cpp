// Named file mappings and process handles over POSIX shared memory and process ids.
#include "win/KernelObjects.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "win/WinApi.h"

namespace {

// One open handle of this file; the registry below knows every live one, so a value that
// is not in it is never taken for one.
struct KernelHandle {
    win::HandleKind kind = win::HandleKind::None;
    // Mapping: its descriptor, its shm name ("/..."; empty when unnamed), whether this handle
    // created it (and removes the name when closed), whether it was opened read-only.
    int fd = -1;
    std::string name;
    bool creator = false;
    bool readOnly = false;
    // Process: its id and start time (together they name one process: an id alone can be
    // reused once its process is reaped), and its exit status once this handle has seen it.
    pid_t pid = -1;
    unsigned long long startTime = 0;
    bool ended = false;
    int exitStatus = 0;
};

std::mutex g_mutex;
std::map<const void*, KernelHandle*> g_handles;  // every live handle
std::map<const void*, size_t> g_views;           // view address -> mapped length

HANDLE Register(KernelHandle* handle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_handles[handle] = handle;
    return handle;
}

// The registered handle behind `handle`, or null.
KernelHandle* Find(HANDLE handle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = g_handles.find(handle);
    return it == g_handles.end() ? nullptr : it->second;
}

// "/" + the UTF-8 name; empty for a name the system cannot take.
std::string ShmName(LPCWSTR name) {
    std::string narrow = "/" + win::WideToUtf8(name);
    if (narrow.size() < 2 || narrow.size() > NAME_MAX || narrow.find('/', 1) != std::string::npos)
        return {};
    return narrow;
}

// False when the object behind `fd` belongs to another user: a name squatted by someone else
// is never used.
bool OwnedByCaller(int fd, struct stat& info) {
    return ::fstat(fd, &info) == 0 && info.st_uid == ::geteuid();
}

DWORD ErrorOf(int error) {
    switch (error) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM:
            return ERROR_ACCESS_DENIED;
        case ENOMEM:
        case ENOSPC:
        case EFBIG:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_INVALID_PARAMETER;
    }
}

// Opens an existing mapping for the handle; null (last error set) when it is missing or
// another user's.
HANDLE OpenExisting(const std::string& name, bool readOnly) {
    const int fd = ::shm_open(name.c_str(), readOnly ? O_RDONLY : O_RDWR, 0);
    if (fd < 0) {
        SetLastError(ErrorOf(errno));
        return nullptr;
    }
    struct stat info {};
    if (!OwnedByCaller(fd, info)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    auto* handle = new KernelHandle;
    handle->kind = win::HandleKind::Mapping;
    handle->fd = fd;
    handle->name = name;
    handle->readOnly = readOnly;
    return Register(handle);
}

// The start time of process `pid` (clock ticks since boot) and whether it is a zombie;
// false when there is no such process.
bool ReadProcessStart(pid_t pid, unsigned long long& start, bool& zombie) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    // The name in parentheses may hold spaces: fields are counted after its closing one.
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return false;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    fields >> field;
    zombie = field == "Z";
    // Fields 4 to 21 lie between the state (3) and the start time (22).
    for (int skip = 4; skip <= 21; ++skip) fields >> field;
    return static_cast<bool>(fields >> start);
}

// The status of a child from its wait record (a signal counts as 128 + its number).
int StatusOfRecord(const siginfo_t& info) {
    return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

// True while the process of the handle runs; `code` receives its exit status once it has
// ended. The caller holds g_mutex. Nothing here reaps: a child belongs to whoever started it,
// which reaps it (ChildProcess tells the handles first, NoteChildEnded); a child still
// unreaped is only looked at (WNOWAIT), so its starter still gets its status.
bool ProcessRunning(KernelHandle& handle, DWORD& code) {
    if (!handle.ended) {
        unsigned long long start = 0;
        bool zombie = false;
        if (!ReadProcessStart(handle.pid, start, zombie) || start != handle.startTime) {
            // Gone, or its id now names another process: ended, its status unknown here.
            handle.ended = true;
            handle.exitStatus = 0;
        } else if (zombie) {
            siginfo_t info{};
            handle.ended = true;
            handle.exitStatus = 0;  // not our child: its status is not ours to read
            if (::waitid(P_PID, static_cast<id_t>(handle.pid), &info,
                         WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == handle.pid)
                handle.exitStatus = StatusOfRecord(info);
        }
    }
    code = static_cast<DWORD>(handle.exitStatus);
    return !handle.ended;
}

// ProcessRunning on the handle, under the lock; ended when the handle was closed meanwhile.
bool HandleRunning(HANDLE process, DWORD& code) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = g_handles.find(process);
    code = 0;
    if (it == g_handles.end() || it->second->kind != win::HandleKind::Process) return false;
    return ProcessRunning(*it->second, code);
}

}  // namespace

HANDLE CreateFileMappingW(HANDLE file, void*, DWORD protect, DWORD maxHigh, DWORD maxLow,
                          LPCWSTR name) {
    if (file != INVALID_HANDLE_VALUE || maxHigh != 0 || maxLow == 0 ||
        (protect != PAGE_READWRITE && protect != PAGE_READONLY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string shm;
    int fd = -1;
    if (name) {
        shm = ShmName(name);
        if (shm.empty()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        fd = ::shm_open(shm.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0 && errno == EEXIST) {
            HANDLE existing = OpenExisting(shm, false);
            if (existing) SetLastError(ERROR_ALREADY_EXISTS);
            return existing;
        }
    } else {
        fd = ::memfd_create("mapping", MFD_CLOEXEC);
    }
    if (fd < 0) {
        SetLastError(ErrorOf(errno));
        return nullptr;
    }
    if (::ftruncate(fd, static_cast<off_t>(maxLow)) != 0) {
        const int error = errno;
        if (!shm.empty()) ::shm_unlink(shm.c_str());
        ::close(fd);
        SetLastError(ErrorOf(error));
        return nullptr;
    }
    auto* handle = new KernelHandle;
    handle->kind = win::HandleKind::Mapping;
    handle->fd = fd;
    handle->name = shm;
    handle->creator = !shm.empty();
    SetLastError(0);
    return Register(handle);
}

HANDLE OpenFileMappingW(DWORD access, BOOL, LPCWSTR name) {
    const std::string shm = name ? ShmName(name) : std::string();
    if (shm.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool readOnly = (access & FILE_MAP_WRITE) == 0 && (access & FILE_MAP_READ) != 0;
    return OpenExisting(shm, readOnly);
}

void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes) {
    KernelHandle* handle = Find(mapping);
    const int64_t size = win::FileMappingSize(mapping);
    const bool write = (access & FILE_MAP_WRITE) != 0 || access == FILE_MAP_ALL_ACCESS;
    if (!handle || size < 0 || offsetHigh != 0 || (write && handle->readOnly) ||
        offsetLow % static_cast<DWORD>(::sysconf(_SC_PAGESIZE)) != 0 ||
        static_cast<int64_t>(offsetLow) >= size) {
        SetLastError(handle ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const size_t available = static_cast<size_t>(size - offsetLow);
    if (bytes == 0) bytes = available;
    if (bytes > available) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    void* view = ::mmap(nullptr, bytes, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
                        handle->fd, static_cast<off_t>(offsetLow));
    if (view == MAP_FAILED) {
        SetLastError(ErrorOf(errno));
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_views[view] = bytes;
    return view;
}

BOOL UnmapViewOfFile(const void* view) {
    size_t length = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const auto it = g_views.find(view);
        if (it == g_views.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        length = it->second;
        g_views.erase(it);
    }
    return ::munmap(const_cast<void*>(view), length) == 0 ? TRUE : FALSE;
}

HANDLE OpenProcess(DWORD, BOOL, DWORD processId) {
    const pid_t pid = static_cast<pid_t>(processId);
    unsigned long long start = 0;
    bool zombie = false;
    if (pid <= 0 || !ReadProcessStart(pid, start, zombie)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* handle = new KernelHandle;
    handle->kind = win::HandleKind::Process;
    handle->pid = pid;
    handle->startTime = start;
    return Register(handle);
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
    KernelHandle* handle = Find(process);
    if (!handle || handle->kind != win::HandleKind::Process || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD code = 0;
    *exitCode = HandleRunning(process, code) ? STILL_ACTIVE : code;
    return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
    KernelHandle* object = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const auto it = g_handles.find(handle);
        if (it != g_handles.end()) {
            object = it->second;
            g_handles.erase(it);
        }
    }
    if (!object) {
        // A thread handle is its thread object; anything else is no handle of ours.
        if (handle && handle != INVALID_HANDLE_VALUE) return TRUE;
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (object->kind == win::HandleKind::Mapping) {
        if (object->creator) ::shm_unlink(object->name.c_str());
        ::close(object->fd);
    }
    delete object;
    return TRUE;
}

namespace win {

HandleKind KindOfHandle(HANDLE handle) {
    const KernelHandle* object = Find(handle);
    return object ? object->kind : HandleKind::None;
}

DWORD WaitForHandle(HANDLE handle, DWORD milliseconds) {
    constexpr DWORD kWaitObject = 0, kWaitTimeout = 258, kWaitFailed = 0xFFFFFFFFu;
    const KernelHandle* object = Find(handle);
    if (!object || object->kind != HandleKind::Process) return kWaitFailed;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        DWORD code = 0;
        if (!HandleRunning(handle, code)) return kWaitObject;
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        if (milliseconds != 0xFFFFFFFFu && waited.count() >= static_cast<int64_t>(milliseconds))
            return kWaitTimeout;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void NoteChildEnded(pid_t pid, int exitStatus) {
    unsigned long long start = 0;
    bool zombie = false;
    if (!ReadProcessStart(pid, start, zombie)) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto& [key, handle] : g_handles) {
        if (handle->kind == HandleKind::Process && handle->pid == pid &&
            handle->startTime == start && !handle->ended) {
            handle->ended = true;
            handle->exitStatus = exitStatus;
        }
    }
}

int64_t FileMappingSize(HANDLE mapping) {
    const KernelHandle* object = Find(mapping);
    if (!object || object->kind != HandleKind::Mapping) return -1;
    struct stat info {};
    if (::fstat(object->fd, &info) != 0) return -1;
    return static_cast<int64_t>(info.st_size);
}

}  // namespace win
