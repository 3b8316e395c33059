#include "surface/internal/RemesherExchange.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "hostview/HostMessages.h"
#include "lumivex/MainView.h"
#include "win/ReplacementFile.h"
#include "win/WinApi.h"

namespace trellis_internal {

std::string FormatLine(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return std::string(buffer, n > 0 ? std::min<size_t>(n, sizeof buffer - 1) : 0);
}

bool WriteWholeFile(const CString& path, const std::string& text) {
    const std::string target = win::NativePath(path.GetString());
    std::string temporary;
    std::FILE* f = win::CreateReplacementFile(target, temporary);
    if (!f) return false;
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
        std::fclose(f);
        std::remove(temporary.c_str());
        return false;
    }
    return win::CommitReplacementFile(f, temporary, target, false);
}

bool RegularFileExists(const CString& path) {
    struct stat st;
    return stat(win::NativePath(path.GetString()).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

CString PlainWorkName(const CString& base) {
    const std::string path = win::NativePath(base.GetString());
    return CString::FromUtf8(path.substr(path.find_last_of('/') + 1));
}

std::string QuotedArgument(const std::string& path) {
    std::string q = "\"";
    for (char c : path) q += c == '"' ? std::string("\\\"") : std::string(1, c);
    return q + "\"";
}

void SendProgressStep() {
    if (m_mainframwindows_view)
        SendMessageW(m_mainframwindows_view->GetSafeHwnd(), hostview::MSG_PROGRESS_STEP, 0, 0);
}

}  // namespace trellis_internal
