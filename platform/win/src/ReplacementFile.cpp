#include "win/ReplacementFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "win/FileKinds.h"

namespace win {

namespace {

// A temporary name beside `target`, distinct per process, call and attempt.
std::string TemporaryName(const std::string& target, int attempt) {
    static std::atomic<unsigned> counter{0};
    return target + ".part" + std::to_string(static_cast<long>(::getpid())) + "_" +
           std::to_string(counter.fetch_add(1)) + "_" + std::to_string(attempt);
}

}  // namespace

std::FILE* CreateReplacementFile(const std::string& target, std::string& temporary) {
    if (target.empty()) return nullptr;
    // The rename at the end would replace a device, FIFO or socket node itself.
    if (!NotReplaceable(target).empty()) {
        errno = EEXIST;
        return nullptr;
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = TemporaryName(target, attempt);
        const int fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        std::FILE* file = ::fdopen(fd, "wb");
        if (!file) {
            ::close(fd);
            ::unlink(name.c_str());
            return nullptr;
        }
        temporary = name;
        return file;
    }
    return nullptr;
}

bool CommitReplacementFile(std::FILE* file, const std::string& temporary, const std::string& target,
                           bool sync) {
    bool ok = std::fflush(file) == 0 && !std::ferror(file);
    if (sync) ok = ::fsync(::fileno(file)) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    // Checked again: the target may have changed kind while the file was written.
    ok = ok && NotReplaceable(target).empty() && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

}  // namespace win
