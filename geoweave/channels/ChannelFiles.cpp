// File access of the volume-line files.
#include "channels/internal/ChannelFiles.h"

#include <fstream>
#include <iterator>

#include "win/ReplacementFile.h"
#include "win/WinApi.h"

namespace channels_internal {

bool ReadWholeFile(const CString& path, std::string& data) {
    if (path.IsEmpty()) return false;
    std::ifstream in(win::NativePath(path.str()), std::ios::binary);
    if (!in) return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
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
