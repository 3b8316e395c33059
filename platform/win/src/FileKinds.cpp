#include "win/FileKinds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace win {

namespace {

// The kind of a node that is not a regular file, as a user names it.
const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "something other than a file";
}

// Why the last call on a path failed.
std::string Reason(int error) {
    return error == ENOENT ? std::string("no such file") : std::string(std::strerror(error));
}

}  // namespace

std::string NotARegularFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Reason(errno);
    if (!S_ISREG(st.st_mode)) return std::string(KindOf(st.st_mode)) + ", not a file";
    return {};
}

int OpenRegularFile(const std::string& path, std::uint64_t* size, std::string* why) {
    // Non-blocking, so that opening a FIFO without a writer returns at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // A socket cannot be opened at all: say what it is rather than the system's reason.
        const int error = errno;
        const std::string kind = NotARegularFile(path);
        *why = kind.empty() ? Reason(error) : kind;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *why = Reason(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = std::string(KindOf(st.st_mode)) + ", not a file";
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *size = static_cast<std::uint64_t>(st.st_size);
    return fd;
}

std::string NotReplaceable(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    const bool link = S_ISLNK(st.st_mode);
    // A link to nothing is replaced as a link; a link to a node takes that node's kind.
    if (link && ::stat(path.c_str(), &st) != 0) return {};
    if (S_ISREG(st.st_mode)) return {};
    return link ? std::string("a link to ") + KindOf(st.st_mode) + " is in the way"
                : std::string(KindOf(st.st_mode)) + " of that name is in the way";
}

}  // namespace win
