/*
 * Runs popup menus without a display, through a substitute host that answers each tracking request
 * with a preset item, and checks who owns icons extracted from an image list. A tracking call
 * reaches the host through the pointer set with AfxSetHost. The host records the items, flags and
 * position, and the id it returns goes back to the caller or on to the owner window as WM_COMMAND.
 * Each test sets the pick before tracking and reads the record afterwards, since the next tracking
 * call overwrites it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "mfc/AfxHost.h"
#include "trellis/DynamicPopUpMenu.h"
#include "trellis/ImgListHelper.h"

namespace {

// A host with a screen: the user picks the item at `pick` (none when out of range); it
// records what it was shown.
class MenuHost : public CAfxHost {
public:
    int pick = -1;
    bool hasCursor = true;
    std::vector<CMenuItem> shown;
    UINT flags = 0;
    CPoint at;

    int HostMessageBox(const CString&, UINT) override { return IDOK; }
    bool LoadHostString(UINT, CString&) override { return false; }
    UINT HostTrackPopupMenu(const CMenuItemList& menu, UINT f, const CPoint& p) override {
        shown = menu.items;
        flags = f;
        at = p;
        // Id 0 means no choice, so a pick of -1 or one past the last item acts as a dismissed
        // menu.
        return pick >= 0 && pick < static_cast<int>(shown.size()) ? shown[pick].id : 0;
    }
    bool HostCursorPos(CPoint& p) override {
        // The point is filled in even when the result is false, so a caller must go by the return
        // value.
        p = CPoint(40, 50);
        return hasCursor;
    }
};

struct HostScope {
    MenuHost host;
    // Declared after host because its initializer installs that object; the destructor puts the
    // old host back before host itself is destroyed.
    CAfxHost* previous = AfxSetHost(&host);
    ~HostScope() { AfxSetHost(previous); }
};

// A window that records the commands it receives.
class Owner : public CWnd {
public:
    std::vector<WPARAM> commands;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override {
        if (message == WM_COMMAND) commands.push_back(wParam);
        return 0;
    }
};

TEST(CDynamicPopUpMenu, ItemsByPositionAndTheirStates) {
    HostScope scope;
    CDynamicPopUpMenu menu;
    auto* bitmap = reinterpret_cast<HBITMAP>(0x10);
    menu.InsertMenuItemEx(L"Mesh", 101);
    menu.InsertMenuItemEx(CString(L"Delete"), 102, -1, bitmap, 1, 0);
    menu.InsertSeparator(1);
    // Positions count from 0 at the time of each call: Mesh, Delete becomes Mesh, separator,
    // Delete, and this insert shifts all three down by one.
    menu.InsertMenuItemEx(L"First", 100, 0);
    CMenu sub;
    sub.CreatePopupMenu();
    menu.InsertSubMenu(L"More", sub.Detach());  // the parent destroys it
    ASSERT_EQ(menu.GetMenuItemCount(), 5u);

    scope.host.pick = 1;
    Owner owner;
    EXPECT_EQ(menu.TrackReturnID(&owner, CPoint(5, 6)), 101u);
    EXPECT_TRUE(owner.commands.empty());  // returned, not sent
    const std::vector<CMenuItem>& items = scope.host.shown;
    EXPECT_EQ(items[0].text, L"First");
    EXPECT_EQ(items[1].text, L"Mesh");
    EXPECT_EQ(items[2].type, 0u);  // the separator: a text item without text and id 0
    EXPECT_TRUE(items[2].text.IsEmpty());
    EXPECT_EQ(items[2].id, 0u);
    EXPECT_EQ(items[3].id, 102u);
    EXPECT_EQ(items[3].state, MFS_CHECKED | MFS_GRAYED);
    EXPECT_EQ(items[3].checkedBitmap, bitmap);
    EXPECT_EQ(items[1].state, MFS_ENABLED);
    EXPECT_NE(items[4].subMenu, nullptr);
    EXPECT_TRUE(scope.host.flags & TPM_RIGHTBUTTON);
    EXPECT_EQ(scope.host.at, CPoint(5, 6));
}

TEST(CDynamicPopUpMenu, ChoicesReachTheOwnerOrTheCaller) {
    HostScope scope;
    CDynamicPopUpMenu menu;
    menu.InsertMenuItemEx(L"A", 7);
    Owner owner;
    scope.host.pick = 0;
    menu.TrackOnCommand(&owner);  // at the cursor
    EXPECT_EQ(scope.host.at, CPoint(40, 50));
    menu.TrackOnCommand(&owner, CPoint(1, 2));
    EXPECT_EQ(owner.commands, (std::vector<WPARAM>{7, 7}));
    EXPECT_EQ(menu.TrackReturnID(&owner), 7u);
    // Dismissed menu, or no cursor: 0.
    scope.host.pick = -1;
    EXPECT_EQ(menu.TrackReturnID(&owner), 0u);
    scope.host.pick = 0;
    // The pick still names a valid item, so the 0 below can come only from the missing cursor
    // position.
    scope.host.hasCursor = false;
    EXPECT_EQ(menu.TrackReturnID(&owner), 0u);
    menu.TrackOnCommand(&owner);
    EXPECT_EQ(owner.commands.size(), 2u);
}

TEST(CDynamicPopUpMenu, AHeadlessHostChoosesNothing) {
    CAfxHost* previous = AfxSetHost(nullptr);
    CDynamicPopUpMenu menu;
    menu.InsertMenuItemEx(L"A", 7);
    Owner owner;
    EXPECT_EQ(menu.TrackReturnID(&owner, CPoint(1, 1)), 0u);
    menu.TrackOnCommand(&owner, CPoint(1, 1));
    EXPECT_TRUE(owner.commands.empty());
    // Restored by hand, so the checks above are EXPECTs: a failing ASSERT would return early and
    // leave the null host to later tests.
    AfxSetHost(previous);
}

TEST(CImgListHelper, KeptIconsLiveWithTheHelper) {
    CImageList list;
    ASSERT_TRUE(list.Create(2, 2, ILC_COLOR32, 2, 1));
    const uint32_t red[1] = {0xFFFF0000u};
    HICON source = CreateIconFromPixels(1, 1, red);
    ASSERT_EQ(list.Add(source), 0);
    // Destroying the source before extracting shows that the list holds its own copy of the
    // pixels.
    DestroyIcon(source);
    HICON loose = nullptr;
    {
        CImgListHelper helper;
        HICON kept = helper.ExtractIconExW(list, 0, true);
        ASSERT_NE(kept, nullptr);
        // The 1 x 1 source fills the list's 2 x 2 image, hence four equal pixels.
        EXPECT_EQ(kept->pixels, std::vector<uint32_t>(4, 0xFFFF0000u));
        loose = helper.ExtractIconExW(list, 0, false);
        EXPECT_EQ(helper.ExtractIconExW(list, 1, true), nullptr);
    }  // the kept icon is destroyed here; the loose one is the caller's
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->width, 2);
    EXPECT_TRUE(DestroyIcon(loose));
}

}  // namespace
