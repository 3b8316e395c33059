#include "mfc/Menu.h"

#include "mfc/AfxHost.h"

namespace {

// Frees the menu and every sub-menu reachable from it.
void FreeMenu(HMENU menu) {
    if (!menu) return;
    for (CMenuItem& item : menu->items) FreeMenu(item.subMenu);
    delete menu;
}

}  // namespace

BOOL CMenu::CreatePopupMenu() {
    DestroyMenu();
    m_hMenu = new CMenuItemList;
    return TRUE;
}

BOOL CMenu::Attach(HMENU menu) {
    if (!menu || m_hMenu) return FALSE;
    m_hMenu = menu;
    return TRUE;
}

HMENU CMenu::Detach() {
    HMENU menu = m_hMenu;
    m_hMenu = nullptr;
    return menu;
}

BOOL CMenu::DestroyMenu() {
    if (!m_hMenu) return FALSE;
    FreeMenu(Detach());
    return TRUE;
}

BOOL CMenu::InsertMenuItem(UINT item, const MENUITEMINFOW* info, BOOL byPosition) {
    if (!m_hMenu || !info || !byPosition) return FALSE;
    CMenuItem entry;
    if (info->fMask & MIIM_TYPE) {
        entry.type = info->fType;
        if (info->fType == MFT_STRING && info->dwTypeData) entry.text = info->dwTypeData;
    }
    if ((info->fMask & MIIM_STRING) && info->dwTypeData) entry.text = info->dwTypeData;
    if (info->fMask & MIIM_STATE) entry.state = info->fState;
    if (info->fMask & MIIM_ID) entry.id = info->wID;
    if (info->fMask & MIIM_SUBMENU) entry.subMenu = info->hSubMenu;
    if (info->fMask & MIIM_CHECKMARKS) {
        entry.checkedBitmap = info->hbmpChecked;
        entry.uncheckedBitmap = info->hbmpUnchecked;
    }
    std::vector<CMenuItem>& items = m_hMenu->items;
    const size_t at = item < items.size() ? item : items.size();
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), entry);
    return TRUE;
}

UINT CMenu::GetMenuItemCount() const {
    return m_hMenu ? static_cast<UINT>(m_hMenu->items.size()) : 0;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const CRect*) {
    if (!m_hMenu) return FALSE;
    CAfxHost* host = AfxGetHost();
    UINT chosen = 0;
    if (host) {
        std::lock_guard<std::recursive_mutex> guard(AfxHostLock());
        chosen = host->HostTrackPopupMenu(*m_hMenu, flags, CPoint(x, y));
    }
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    if (chosen != 0 && owner && !(flags & TPM_NONOTIFY)) owner->SendMessage(WM_COMMAND, chosen, 0);
    return chosen != 0;
}

BOOL GetCursorPos(CPoint* point) {
    CAfxHost* host = AfxGetHost();
    if (!point || !host) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(AfxHostLock());
    return host->HostCursorPos(*point);
}
