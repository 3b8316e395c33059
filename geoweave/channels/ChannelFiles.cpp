// File access of the volume-line files.
#include "channels/internal/ChannelFiles.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "trellis/ReadFailure.h"
#include "win/ReplacementFile.h"
#include "win/WinApi.h"

namespace channels_internal {

bool ReadWholeFile(const CString& path, std::string& data) {
    data.clear();
    if (path.IsEmpty()) {
        trellis::SetReadFailure("no file name");
        return false;
    }
    // A folder opens like a file here and fails only at the first read.
    const std::string native = win::NativePath(path.str());
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(native, error);
    if (status.type() == std::filesystem::file_type::directory) {
        trellis::SetReadFailure("a folder, not a file");
        return false;
    }
    std::FILE* file = std::fopen(native.c_str(), "rb");
    if (!file) {
        trellis::SetReadFailure("cannot open the file");
        return false;
    }
    char buffer[1 << 16];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.append(buffer, got);
    const bool read = !std::ferror(file);
    std::fclose(file);
    if (!read) {
        trellis::SetReadFailure("cannot read the file after byte " + std::to_string(data.size()));
        data.clear();
    }
    return read;
}

bool WriteWholeFile(const CString& path, const std::function<bool(std::FILE*)>& write) {
    if (path.IsEmpty()) return false;
    const std::string target = win::NativePath(path.str());
    std::string temporary;
    std::FILE* file = win::CreateReplacementFile(target, temporary);
    if (!file) return false;
    bool written = false;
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
