// CReplacingFile: a CFile over the system's replacement files.
#include "cad/internal/ReplacingFile.h"

#include <cstdio>

#include "win/ReplacementFile.h"
#include "win/WinApi.h"

namespace cad_internal {

CReplacingFile::~CReplacingFile() { Discard(); }

bool CReplacingFile::Create(const CString& target) {
    if (m_file || target.IsEmpty()) return false;
    m_target = win::NativePath(target.str());
    m_file = win::CreateReplacementFile(m_target, m_temporary);
    if (!m_file) return false;
    m_path = CString::FromUtf8(m_temporary);
    m_flags = modeCreate | modeWrite | typeBinary;
    return true;
}

bool CReplacingFile::Commit() {
    if (!m_file) return false;
    const bool ok = win::CommitReplacementFile(m_file, m_temporary, m_target, true);
    m_file = nullptr;
    m_temporary.clear();
    return ok;
}

void CReplacingFile::Discard() {
    Abort();
    if (!m_temporary.empty()) std::remove(m_temporary.c_str());
    m_temporary.clear();
}

}  // namespace cad_internal
