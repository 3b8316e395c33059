// Private folders: emptying and removing them without ever following a symbolic link, and
// removing those a process that has ended left under the temporary folder.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "win/ProcessCleanup.h"
#include "win/WinApi.h"

namespace win {

namespace {

// Sub-folders deeper than this below the emptied folder are left (each level holds a
// descriptor open).
constexpr int kMaxDepth = 64;

// The prefix of private temporary folders; the process id and mkdtemp's six letters follow.
constexpr char kPrefix[] = "molvex";

// Deletes the entries of the folder open as `fd` (closed here), sub-folders first emptied.
void EmptyOpenFolder(int fd, int depth) {
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    const int dirFd = ::dirfd(dir);
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(st.st_mode)) {
            ::unlinkat(dirFd, name.c_str(), 0);  // files and links alike: the entry itself
            continue;
        }
        if (depth < kMaxDepth) {
            const int sub =
                ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                // A read-only sub-folder would keep its entries.
                ::fchmod(sub, (st.st_mode & 07777) | S_IRWXU);
                EmptyOpenFolder(sub, depth + 1);
            }
        }
        ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
    }
    ::closedir(dir);
}

// The process id in a private folder's name, PREFIX-PID-XXXXXX; 0 for any other name.
pid_t OwnerOf(const std::string& name, const std::string& start) {
    const size_t prefix = start.size() + 1;
    if (name.compare(0, start.size(), start) != 0 || name.size() <= prefix ||
        name[start.size()] != '-')
        return 0;
    const size_t dash = name.find('-', prefix);
    if (dash == std::string::npos || dash == prefix || name.size() != dash + 7) return 0;
    long pid = 0;
    for (size_t k = prefix; k < dash; ++k) {
        if (name[k] < '0' || name[k] > '9' || pid > 99999999) return 0;
        pid = pid * 10 + (name[k] - '0');
    }
    return static_cast<pid_t>(pid);
}

// True when no process of that id exists (a process of another user answers EPERM).
bool ProcessIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

std::string TemporaryBase() {
    const char* base = std::getenv("TMPDIR");
    std::string folder = base && *base ? base : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

bool IsOwnPrivateFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

void EmptyFolder(const std::string& path) {
    if (path.empty()) return;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) EmptyOpenFolder(fd, 0);
}

bool RemoveFolderTree(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return true;
    if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0;
    EmptyFolder(path);
    return ::rmdir(path.c_str()) == 0;
}

int RemoveStaleTemporaryFolders() { return RemoveStalePrivateFolders(TemporaryBase(), kPrefix); }

int RemoveStalePrivateFolders(const std::string& base, const std::string& prefix) {
    DIR* dir = ::opendir(base.c_str());
    if (!dir) return 0;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = OwnerOf(entry->d_name, prefix);
        if (owner <= 0 || owner == ::getpid()) continue;
        const std::string path = base + "/" + entry->d_name;
        if (IsOwnPrivateFolder(path) && ProcessIsGone(owner)) stale.push_back(path);
    }
    ::closedir(dir);
    int removed = 0;
    for (const std::string& path : stale) removed += RemoveFolderTree(path) ? 1 : 0;
    return removed;
}

JobWorkFolder::JobWorkFolder() : m_path(MakePrivateTemporaryFolder()) {
    if (!m_path.empty()) SetApplicationDataFolder(m_path);
}

JobWorkFolder::~JobWorkFolder() {
    if (m_path.empty()) return;
    SetApplicationDataFolder(std::string());
    if (IsOwnPrivateFolder(m_path)) RemoveFolderTree(m_path);
    ForgetPrivateFolder(m_path);
}

}  // namespace win
