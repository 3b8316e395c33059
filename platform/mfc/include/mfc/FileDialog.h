// CFileDialog: the class library's file dialog, here the save form only. The dialog is the
// host's (CAfxHost::HostSaveDialog): it answers with a path and the chosen type, or a cancel.
// A dialog for opening is not offered here; DoModal answers IDCANCEL for one.
#pragma once

#include "mfc/AfxHost.h"
#include "mfc/String.h"
#include "win/WinTypes.h"

class CWnd;

constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;

class CFileDialog {
public:
    /// `filter` in the class library's form: pairs "text|patterns|", ended by "|".
    CFileDialog(BOOL openFileDialog, const wchar_t* defaultExtension = nullptr,
                const wchar_t* fileName = nullptr, DWORD flags = 0, const wchar_t* filter = nullptr,
                CWnd* parent = nullptr, DWORD size = 0, BOOL vistaStyle = TRUE);

    /// IDOK when the host gave a path, IDCANCEL otherwise (no host, a cancel, an open dialog).
    int DoModal();

    /// \name The answer (empty before DoModal or after a cancel)
    CString GetPathName() const { return m_path; }
    /// The file name with its extension, without the folder.
    CString GetFileName() const;
    /// The extension without its dot; empty when the name has none.
    CString GetFileExt() const;
    /// The chosen type, from 1.
    int m_nFilterIndex = 1;

private:
    bool m_open;
    DWORD m_flags;
    CString m_defaultExtension, m_fileName, m_filter, m_path;
};
