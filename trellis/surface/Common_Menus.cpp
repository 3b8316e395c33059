// The run-time pop-up menu and the icon owner.
#include "trellis/DynamicPopUpMenu.h"
#include "trellis/ImgListHelper.h"

namespace {

// Position -1 (or any negative one) appends.
UINT MenuPosition(int position) {
    return position < 0 ? static_cast<UINT>(-1) : static_cast<UINT>(position);
}

}  // namespace

// ---- CDynamicPopUpMenu ----

CDynamicPopUpMenu::CDynamicPopUpMenu() { CreatePopupMenu(); }

BOOL CDynamicPopUpMenu::InsertMenuItemEx(const wchar_t* text, UINT id, int position, HBITMAP bitmap,
                                         int checked, int enabled) {
    MENUITEMINFOW info;
    info.fMask = MIIM_TYPE | MIIM_ID | MIIM_STATE;
    info.fType = MFT_STRING;
    info.dwTypeData = text;
    info.wID = id;
    info.fState = (checked == 1 ? MFS_CHECKED : 0) | (enabled == 0 ? MFS_GRAYED : MFS_ENABLED);
    if (bitmap) {
        info.fMask |= MIIM_CHECKMARKS;
        info.hbmpChecked = info.hbmpUnchecked = bitmap;
    }
    return InsertMenuItem(MenuPosition(position), &info, TRUE);
}

BOOL CDynamicPopUpMenu::InsertMenuItemEx(const CString& text, UINT id, int position, HBITMAP bitmap,
                                         int checked, int enabled) {
    const CString copy(text);
    return InsertMenuItemEx(copy.GetString(), id, position, bitmap, checked, enabled);
}

BOOL CDynamicPopUpMenu::InsertSeparator(int position) {
    MENUITEMINFOW info;
    info.fMask = MIIM_TYPE;
    info.fType = 0;
    return InsertMenuItem(MenuPosition(position), &info, TRUE);
}

BOOL CDynamicPopUpMenu::InsertSubMenu(const wchar_t* text, HMENU subMenu, int position) {
    MENUITEMINFOW info;
    info.fMask = MIIM_TYPE | MIIM_SUBMENU;
    info.fType = MFT_STRING;
    info.dwTypeData = text;
    info.hSubMenu = subMenu;
    return InsertMenuItem(MenuPosition(position), &info, TRUE);
}

BOOL CDynamicPopUpMenu::InsertSubMenu(const CString& text, HMENU subMenu, int position) {
    const CString copy(text);
    return InsertSubMenu(copy.GetString(), subMenu, position);
}

void CDynamicPopUpMenu::TrackOnCommand(CWnd* owner) {
    CPoint at;
    if (!GetCursorPos(&at)) return;
    TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON, at.x, at.y, owner);
}

void CDynamicPopUpMenu::TrackOnCommand(CWnd* owner, CPoint point) {
    TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, owner);
}

UINT CDynamicPopUpMenu::TrackReturnID(CWnd* owner) {
    CPoint at;
    if (!GetCursorPos(&at)) return 0;
    return static_cast<UINT>(
        TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON | TPM_RETURNCMD, at.x, at.y, owner));
}

UINT CDynamicPopUpMenu::TrackReturnID(CWnd* owner, CPoint point) {
    return static_cast<UINT>(TrackPopupMenu(
        TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, point.x, point.y, owner));
}

// ---- CImgListHelper ----

CImgListHelper::~CImgListHelper() {
    for (HICON icon : m_Icons) DestroyIcon(icon);
}

HICON CImgListHelper::ExtractIconExW(CImageList& list, int index, bool keep) {
    HICON icon = list.ExtractIcon(index);
    if (keep && icon) m_Icons.push_back(icon);
    return icon;
}
