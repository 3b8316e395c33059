// The work folder of the exchange files, made private when it is created and refused when it
// is not, and the one-step creation that claims a work-file name.
#include "volume/internal/WorkFolder.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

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
    const int fd =
        ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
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
