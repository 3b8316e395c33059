// Pop-up menus of the class library. A menu is a list of items kept here; showing it is the
// host's task (CAfxHost::HostTrackPopupMenu). Without a host, or on a host without a screen,
// a shown menu is dismissed at once: nothing is chosen.
#pragma once

#include <vector>

#include "mfc/Geometry.h"
#include "mfc/String.h"
#include "mfc/Wnd.h"

struct HBITMAP__;
using HBITMAP = HBITMAP__*;

class CMenuItemList;
using HMENU = CMenuItemList*;

/// \name Item types, states and flags
constexpr UINT MFT_STRING = 0x0000;
constexpr UINT MFT_SEPARATOR = 0x0800;
constexpr UINT MFS_ENABLED = 0x0000;
constexpr UINT MFS_GRAYED = 0x0003;
constexpr UINT MFS_DISABLED = MFS_GRAYED;
constexpr UINT MFS_CHECKED = 0x0008;
constexpr UINT MIIM_STATE = 0x0001;
constexpr UINT MIIM_ID = 0x0002;
constexpr UINT MIIM_SUBMENU = 0x0004;
constexpr UINT MIIM_CHECKMARKS = 0x0008;
constexpr UINT MIIM_TYPE = 0x0010;
constexpr UINT MIIM_STRING = 0x0040;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;
/// The message a window receives for a chosen menu command (wParam: the command id).
constexpr UINT WM_COMMAND = 0x0111;

/// What an item insertion gives; fMask says which fields count.
struct MENUITEMINFOW {
    UINT cbSize = sizeof(MENUITEMINFOW);
    UINT fMask = 0;
    UINT fType = MFT_STRING;
    UINT fState = MFS_ENABLED;
    UINT wID = 0;
    HMENU hSubMenu = nullptr;
    HBITMAP hbmpChecked = nullptr;
    HBITMAP hbmpUnchecked = nullptr;
    const wchar_t* dwTypeData = nullptr;
    UINT cch = 0;
};

/// One item of a menu as the host sees it.
struct CMenuItem {
    UINT type = MFT_STRING;
    UINT state = MFS_ENABLED;
    UINT id = 0;
    CString text;
    HMENU subMenu = nullptr;
    HBITMAP checkedBitmap = nullptr;
    HBITMAP uncheckedBitmap = nullptr;
};

/// The data behind a menu handle: its items in order.
class CMenuItemList {
public:
    std::vector<CMenuItem> items;
};

class CMenu {
public:
    HMENU m_hMenu = nullptr;

    CMenu() = default;
    /// Destroys the attached menu.
    virtual ~CMenu() { DestroyMenu(); }
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    /// A new empty pop-up menu attached to the object (the old one destroyed first).
    BOOL CreatePopupMenu();
    BOOL Attach(HMENU menu);
    HMENU Detach();
    /// Destroys the attached menu with its sub-menus; FALSE when none is attached.
    BOOL DestroyMenu();
    HMENU GetSafeHmenu() const { return m_hMenu; }
    /// Inserts before the item at `item` (by position; past the end or -1 appends). Only
    /// insertion by position is known. FALSE without a menu or info.
    BOOL InsertMenuItem(UINT item, const MENUITEMINFOW* info, BOOL byPosition = TRUE);
    UINT GetMenuItemCount() const;
    /// Shows the menu through the host at (x, y). With TPM_RETURNCMD the chosen id is the
    /// result (0 for none); otherwise a choice is sent to `owner` as WM_COMMAND (unless
    /// TPM_NONOTIFY) and the result is TRUE when something was chosen.
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const CRect* rect = nullptr);
};

/// The cursor position in screen pixels as the host reports it; FALSE when there is none
/// (no host, or a host without a pointer).
BOOL GetCursorPos(CPoint* point);
