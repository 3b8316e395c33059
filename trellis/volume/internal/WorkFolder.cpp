// The work folder of the exchange files, made private when it is created and refused when it
// is not, and the one-step creation that claims a work-file name.
#include "volume/internal/WorkFolder.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "corvane/DataModelGlobals.h"
#include "win/WinApi.h"

namespace trellis_internal {

namespace {

// The special folder of the common application data.
constexpr int kCommonAppData = 35;

// The folder of the file this library was loaded from, with a trailing separator; empty
// when it cannot be told.
std::string LibraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) == 0 || info.dli_fname == nullptr)
        return std::string();
    const std::string file = info.dli_fname;
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// Makes the folder and its missing parents, each new one readable by its owner only.
bool MakeFolders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// True for a folder of this user that neither its group nor others may write.
bool IsPrivateFolder(const std::string& folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool EnsurePrivateFolder(const std::string& folder) {
    return !folder.empty() && MakeFolders(folder) && IsPrivateFolder(folder);
}

CString WorkFolder() {
    std::string folder = win::NativePath(SHGetFolderPathEx_Zask(kCommonAppData).str());
    if (folder.empty()) folder = LibraryFolder();
    // Only an absolute folder: a relative one would follow the current directory.
    if (folder.empty() || folder[0] != '/') return CString();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (!EnsurePrivateFolder(folder)) return CString();
    return CString::FromUtf8(folder == "/" ? folder : folder + "/");
}

bool CreateFileExclusive(const CString& path) {
    const std::string native = win::NativePath(path.str());
    if (native.empty()) return false;
    // The claim is written whole under a hidden name first and then linked to its name, which
    // fails when the name exists: no one ever sees a claim without its process id.
    static std::atomic<unsigned> counter{0};
    const size_t slash = native.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : native.substr(0, slash + 1);
    const std::string pid = std::to_string(::getpid());
    const std::string hidden = folder + ".claim-" + pid + "-" + std::to_string(counter++);
    const int fd =
        ::open(hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = ::write(fd, pid.data(), pid.size()) == ssize_t(pid.size());
    ::close(fd);
    const bool linked = written && ::link(hidden.c_str(), native.c_str()) == 0;
    ::unlink(hidden.c_str());
    return linked;
}

bool IsClaimOfRunningProcess(const CString& path) {
    const int fd = ::open(win::NativePath(path.str()).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    char text[32] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return false;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    if (end != text + n || pid <= 0) return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

namespace {

// The entries of `folder` named `name` followed by "." and anything (and the bare `name`
// when `withBare`), as full native paths.
std::vector<std::string> FilesOfBase(const CString& folder, const CString& name, bool withBare) {
    std::vector<std::string> found;
    if (!IsPlainFileName(name)) return found;
    const std::string where = win::NativePath(folder.str());
    const std::string bare = win::NativePath(name.str());
    DIR* dir = ::opendir(where.empty() ? "." : where.c_str());
    if (dir == nullptr) return found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string file = entry->d_name;
        const bool withSuffix = file.size() > bare.size() &&
                                file.compare(0, bare.size(), bare) == 0 && file[bare.size()] == '.';
        if ((withBare && file == bare) || withSuffix) found.push_back(where + file);
    }
    ::closedir(dir);
    return found;
}

}  // namespace

bool AnyFileWithSuffix(const CString& folder, const CString& name) {
    return !FilesOfBase(folder, name, false).empty();
}

void DeleteFilesOfBase(const CString& folder, const CString& name, bool keepBare) {
    for (const std::string& file : FilesOfBase(folder, name, !keepBare)) {
        struct stat st {};
        if (::lstat(file.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(file.c_str());
    }
}

bool PathExists(const CString& path) {
    struct stat st {};
    return ::lstat(win::NativePath(path.str()).c_str(), &st) == 0;
}

bool IsPlainFileName(const CString& name) {
    if (name.IsEmpty() || name == L"." || name.FindOneOf(L"/\\:*?") >= 0 || name.Find(L"..") >= 0)
        return false;
    for (int i = 0; i < name.GetLength(); ++i)
        if (name[i] < 32) return false;
    return true;
}

}  // namespace trellis_internal
