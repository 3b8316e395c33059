#include "mfc/FileDialog.h"

#include <algorithm>
#include <mutex>

CFileDialog::CFileDialog(BOOL openFileDialog, const wchar_t* defaultExtension,
                         const wchar_t* fileName, DWORD flags, const wchar_t* filter, CWnd*, DWORD,
                         BOOL)
    : m_open(openFileDialog != FALSE),
      m_flags(flags),
      m_defaultExtension(defaultExtension),
      m_fileName(fileName),
      m_filter(filter) {}

int CFileDialog::DoModal() {
    m_path.Empty();
    CAfxHost* host = AfxGetHost();
    if (m_open || !host) return IDCANCEL;
    std::lock_guard<std::recursive_mutex> guard(AfxHostLock());
    CString path;
    int type = 1;
    if (!host->HostSaveDialog(m_filter, m_fileName, path, type) || path.IsEmpty()) return IDCANCEL;
    m_path = path;
    m_nFilterIndex = type;
    return IDOK;
}

CString CFileDialog::GetFileName() const {
    const int slash = std::max(m_path.ReverseFind(L'/'), m_path.ReverseFind(L'\\'));
    return m_path.Mid(slash + 1);
}

CString CFileDialog::GetFileExt() const {
    const CString name = GetFileName();
    const int dot = name.ReverseFind(L'.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}
