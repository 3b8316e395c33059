// File access of the volume-line files.
#include "channels/internal/ChannelFiles.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "trellis/ReadFailure.h"
#include "win/FileKinds.h"
#include "win/ReplacementFile.h"
#include "win/WinApi.h"

namespace channels_internal {

// Reads a whole file into a string, and writes one through a temporary file that takes the
// target's place only when complete. Reading repeats until the size found at opening is reached,
// since one read may return less; a failure leaves the string empty and a reason in
// SetReadFailure. Writing hands the open temporary to the caller's function.
bool ReadWholeFile(const CString& path, std::string& data) {
    data.clear();
    if (path.IsEmpty()) {
        trellis::SetReadFailure("no file name");
        return false;
    }
    // Only a regular file, and no more than its size: a FIFO would block the read, a device
    // such as /dev/zero would never end it.
    const std::string native = win::NativePath(path.str());
    std::uint64_t size = 0;
    std::string why;
    const int fd = win::OpenRegularFile(native, &size, &why);
    if (fd < 0) {
        trellis::SetReadFailure(why == "no such file" ? "cannot open the file" : why);
        return false;
    }
    data.resize(static_cast<size_t>(size));
    size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, &data[got], data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    const bool read = got == data.size();
    ::close(fd);
    if (!read) {
        trellis::SetReadFailure("cannot read the file after byte " + std::to_string(got));
        data.clear();
    }
    return read;
}

// The callback returns false to give up. The target's own content is not touched before the
// commit.
bool WriteWholeFile(const CString& path, const std::function<bool(std::FILE*)>& write) {
    if (path.IsEmpty()) return false;
    const std::string target = win::NativePath(path.str());
    std::string temporary;
    std::FILE* file = win::CreateReplacementFile(target, temporary);
    if (!file) return false;
    bool written = false;
    // An exception from the callback must not leave the open stream or the temporary behind, so
    // both are cleaned up before it travels on.
    try {
        written = write(file);
    } catch (...) {
        std::fclose(file);
        std::remove(temporary.c_str());
        throw;
    }
    if (!written) {
        std::fclose(file);
        std::remove(temporary.c_str());
        return false;
    }
    return win::CommitReplacementFile(file, temporary, target, false);
}

}  // namespace channels_internal
