// What the class library asks of the application that hosts it: message boxes and string
// resources. The host view layer installs one; without a host, message boxes answer as a
// user who declines (IDOK for a plain notice, IDNO or IDCANCEL for a question) and no string
// resource exists.
#pragma once

#include <mutex>

#include "mfc/String.h"

class CMenuItemList;
struct CPoint;

class CAfxHost {
public:
    virtual ~CAfxHost() = default;
    /// Shows a message box of the given MB_* type and returns the IDOK/IDYES/... answer.
    virtual int HostMessageBox(const CString& text, UINT type) = 0;
    /// Fills `text` with string resource `id`; false when the host has none.
    virtual bool LoadHostString(UINT id, CString& text) = 0;
    /// Shows the pop-up menu at the screen point and returns the chosen command id; the
    /// default is a host without a screen, whose user can choose nothing (0).
    virtual UINT HostTrackPopupMenu(const CMenuItemList& menu, UINT flags, const CPoint& at) {
        (void)menu, (void)flags, (void)at;
        return 0;
    }
    /// The cursor position in screen pixels; false (the default) for a host without a pointer.
    virtual bool HostCursorPos(CPoint& point) {
        (void)point;
        return false;
    }
    /// A save dialog over the filter ("Text|patterns|..."): fills `path` and `filterIndex` (the
    /// chosen type, from 1) and answers true, or false for a cancel (the default: a host without
    /// a screen, whose user can choose nothing).
    virtual bool HostSaveDialog(const CString& filter, const CString& fileName, CString& path,
                                int& filterIndex) {
        (void)filter, (void)fileName, (void)path, (void)filterIndex;
        return false;
    }
};

/// The one lock held by every call into the host: message boxes, string resources, menus and
/// the host view's window messages. Worker threads (parallel repair and meshing loops) ask the
/// host too, and a host handles one call at a time. Recursive, so that a handler may call the
/// host again on its own thread.
std::recursive_mutex& AfxHostLock();

/// Installs the host (null removes it); returns the previous one.
CAfxHost* AfxSetHost(CAfxHost* host);
CAfxHost* AfxGetHost();

/// \name Message boxes. Any thread may ask; the host gets the boxes one at a time (a box is
/// modal), on the asking thread.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_TYPEMASK = 0xF;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

/// Shows `text` through the host and returns its answer.
int AfxMessageBox(const wchar_t* text, UINT type = MB_OK, UINT helpId = 0);
/// Shows string resource `promptId` (empty when the host has none).
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = 0);
