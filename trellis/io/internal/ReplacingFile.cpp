#include "io/internal/ReplacingFile.h"

#include "win/ReplacementFile.h"
#include "win/WinApi.h"

namespace trellis_internal {

namespace {

constexpr size_t kStreamBuffer = size_t(1) << 20;

}  // namespace

ReplacingFile::~ReplacingFile() { Discard(); }

bool ReplacingFile::Open(const CString& target) {
    if (m_file || target.IsEmpty()) return false;
    m_target = win::NativePath(target.str());
    m_file = win::CreateReplacementFile(m_target, m_temporary);
    if (!m_file) return false;
    std::setvbuf(m_file, nullptr, _IOFBF, kStreamBuffer);
    return true;
}

bool ReplacingFile::Commit() {
    if (!m_file) return false;
    const bool ok = win::CommitReplacementFile(m_file, m_temporary, m_target, false);
    m_file = nullptr;
    m_temporary.clear();
    return ok;
}

void ReplacingFile::Discard() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    if (!m_temporary.empty()) std::remove(m_temporary.c_str());
    m_temporary.clear();
}

}  // namespace trellis_internal
