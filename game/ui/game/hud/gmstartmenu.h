// The start menu: the game view's launcher for its main windows. The bar (HUD child "StartMenuBar") opens a
// popup listing the items the situation shows; an item dragged out of the popup onto the game view is pinned
// there as an icon button, whose place the item's window preference keeps. The game view performs the items
// (GmViewActivateStartMenuItem) and routes their key actions.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "game/pref/prapi.h"

constexpr u32 START_MENU_ITEMS = 17;
constexpr u32 START_MENU_NONE = START_MENU_ITEMS; // no item; a separator in the popup order
constexpr u32 START_MENU_NO_OS_KEY = 117;         // an item's key action bound to no key

// Styles of the icons in a popup row: no tooltip (the row names the item), the hover cursor. Pinned icons
// have neither.
constexpr u32 START_MENU_ICON_STYLE_NO_TIP = 0x800000;
constexpr u32 START_MENU_ICON_STYLE_POPUP = 0x1000000;

// Drag kinds: an item out of the popup, a pinned icon.
constexpr u32 START_MENU_DRAG_KIND_ITEM = 9;
constexpr u32 START_MENU_DRAG_KIND_ICON = 10;

enum : u32 {
    GM_START_MENU_BAR_MSG_TOGGLE = 81,    // opens or closes the popup
    GM_START_MENU_MSG_CHOOSE = 70,        // popup; data: const FrameVec2 * point in the popup
    GM_START_MENU_MSG_HIGHLIGHT = 71,     // popup; data: const FrameVec2 * point in the popup
    GM_START_MENU_MSG_QUERY = 72,         // popup; out: GmStartMenuPopupState
    GM_START_MENU_ROW_MSG_HIGHLIGHT = 70, // row; data: flag
    GM_START_MENU_ICON_MSG_DRAG_MODEL = 81, // icon; data: const GmStartMenuDragModelParam *, out: HGrModel
    GM_START_MENU_ICON_MSG_HOVER = 82,      // icon; data: flag
};

// Notifications: the bar to the game view, a pinned icon to the game view.
enum : u32 {
    GM_START_MENU_NOTIFY_PIN = 9,      // bar: value1 the item, value2 const FrameVec2 * point in the view
    GM_START_MENU_NOTIFY_PERFORM = 10, // bar: value1 the item
    GM_START_MENU_ICON_NOTIFY_PERFORM = 6,
    GM_START_MENU_ICON_NOTIFY_UNPIN = 9,
    GM_START_MENU_ICON_NOTIFY_MOVED = 11, // value2 const FrameVec2 * point in the view
};

struct GmStartMenuPopupState {
    u32 highlighted;  // START_MENU_NONE: none
    bool above;       // stands above the bar
    bool mirrorX;     // art mirrored left-right (bar right of its parent's centre)
    bool mirrorY;     // art mirrored bottom-top (bar above its parent's centre)
};
struct GmStartMenuDragModelParam {
    FrameVec2 size, hotSpot;
};

// An item's row of the table.
struct GmStartMenuItemRow {
    u32 nameText;
    u32 keyAction;
    u32 windowPref;
    u32 iconRow;
    u32 flags;
};
const GmStartMenuItemRow &GmStartMenuItemGetRow(u32 item);

bool GmStartMenuItemIsShown(u32 item);
bool GmStartMenuItemIsAvailable(u32 item);
bool GmStartMenuItemIsEnabled(u32 item);
bool GmStartMenuItemIsPinned(u32 item);
const wchar *GmStartMenuItemGetName(u32 item);
void GmStartMenuItemGetWindowPref(u32 item, PrefWindow *window);
// The key action and the first OS key bound to it (START_MENU_NO_OS_KEY when none).
void GmStartMenuItemGetKey(u32 item, u32 *keyAction, u32 *osKey);
// The position-th item (from 0, in item order) whose key action is the given one; advances the position.
// START_MENU_NONE when no further item matches.
u32 GmStartMenuFindItemByKey(u32 keyAction, u32 *position);
// Every item bound to a key action, a bit per item (the game view's seam).
u32 GmStartMenuFindItemsByKey(u32 keyAction);

// Pinned icons under the game view: created from the window preference (only when the item is shown and
// pinned), created at a point (the preference then stores the place), and reset (unpinned).
void GmStartMenuCreateIcon(u32 item, u32 parent, u32 childCode);
void GmStartMenuCreateIconAt(u32 item, u32 parent, u32 childCode, FrameVec2 point);
void GmStartMenuItemReset(u32 item, u32 parent, u32 childCode);
// The view's seam: creates the icon when the item is shown and pinned.
void GmStartMenuRestoreIcon(u32 item, u32 parent, u32 childCode);

i32 GmStartMenuBarProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmStartMenuProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmStartMenuRowProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmStartMenuIconProc(const FrameMsgHdr &hdr, void *data, void *out);
