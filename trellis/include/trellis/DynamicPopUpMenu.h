// CDynamicPopUpMenu: a pop-up menu built at run time and shown through the host. Positions:
// -1 means after the last item. On a host without a screen (or without a host) a shown menu
// is dismissed at once: nothing is chosen, no command is sent, TrackReturnID gives 0.
#pragma once

#include "mfc/Geometry.h"
#include "mfc/Menu.h"
#include "mfc/String.h"

class CDynamicPopUpMenu : public CMenu {
public:
    /// An empty pop-up menu; the destructor destroys it.
    CDynamicPopUpMenu();

    /// Inserts a text item with its command id; checked 1 shows it checked; a bitmap serves
    /// as its check-mark bitmaps; enabled 0 makes it disabled and grey.
    BOOL InsertMenuItemEx(const wchar_t* text, UINT id, int position = -1, HBITMAP bitmap = nullptr,
                          int checked = 0, int enabled = 1);
    BOOL InsertMenuItemEx(const CString& text, UINT id, int position = -1, HBITMAP bitmap = nullptr,
                          int checked = 0, int enabled = 1);
    /// Inserts an item of type 0 only: a text item without text and with id 0.
    BOOL InsertSeparator(int position = -1);
    BOOL InsertSubMenu(const wchar_t* text, HMENU subMenu, int position = -1);
    BOOL InsertSubMenu(const CString& text, HMENU subMenu, int position = -1);

    /// Shows the menu at the cursor (left-aligned, left button); a choice reaches the owner
    /// as WM_COMMAND. Nothing is shown when the cursor position cannot be read.
    void TrackOnCommand(CWnd* owner);
    /// Shows the menu at the point, tracking the right button; a choice reaches the owner.
    void TrackOnCommand(CWnd* owner, CPoint point);
    /// Pops the menu up where the cursor is and returns the id the user picked; 0 without a
    /// pick or when the cursor position is unknown.
    UINT TrackReturnID(CWnd* owner);
    /// Shows the menu at the point (right button, no notification) and returns the chosen id.
    UINT TrackReturnID(CWnd* owner, CPoint point);
};
