/*
 * Runs a menu bar button, the popup of item rows it opens, and the icons that stand for the same
 * items outside the popup. An item is an index into s_items, and that index also serves as the
 * child code of its row and its bit in item masks. Choices and drags travel upwards: a row
 * notifies the popup, the popup notifies the bar, and the bar notifies its own parent, closes the
 * popup and leaves the action itself to that parent. Points sent along are converted at each step
 * to the coordinates of the frame being notified. Whether an item is pinned lives only in its
 * window preference. The icon images are one counted list shared by all icon frames, while the bar
 * images belong to the bar's frame class.
 */
#include "game/ui/game/hud/gmstartmenu.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmodel.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/text/text.h"
#include "game/const/constmission.h"
#include "game/const/programmer/constkey.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/controls/gmskimage.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/uiart.h"
#include "game/ui/uitip.h"

#include <algorithm>
#include <cmath>

namespace {

// Flag bits of the item table.
constexpr u32 FLAG_DEVELOPER = 0x1;
constexpr u32 FLAG_DEVELOPER_OR_GM = 0x2;
constexpr u32 FLAG_NOT_MAP_TYPE_4 = 0x4;
constexpr u32 FLAG_NOT_DECK_GAME = 0x8;
constexpr u32 FLAG_GAME_MAP = 0x10;
// This bit and the next differ in effect: this one only makes the item unavailable, so its row is
// still listed but grey, while 0x80 keeps the row from being created. The outpost bits 0x200
// (hidden) and 0x400 (grey) form the same kind of pair.
constexpr u32 FLAG_NOT_OBSERVER_AVAILABLE = 0x40;
constexpr u32 FLAG_NOT_OBSERVER = 0x80;
constexpr u32 FLAG_OBSERVER = 0x100;
constexpr u32 FLAG_OUTPOST = 0x200;
constexpr u32 FLAG_OUTPOST_AVAILABLE = 0x400;
constexpr u32 FLAG_SCORED_GAME = 0x800;
constexpr u32 FLAG_NOT_MAP_FLAG_80000 = 0x1000;
constexpr u32 FLAG_SCORE_HISTORY = 0x2000;

// The ITEM_ constants are indices into s_items and must follow if rows of that table are moved.
constexpr u32 ITEM_DECK_BUILDER = 2;
constexpr u32 ITEM_PARTY_SEARCH = 14;
constexpr u32 NAME_DECK_MODE = 78943;

// The row number is the item's identity, so reordering also affects s_popupOrder, the child codes
// and the ITEM_ constants. Items 10 and 11 share one key action and one window preference, as do
// 13 and 14. Their flags are meant for opposite situations (0x80 against 0x100, 0x10 against
// 0x200), so one key and one stored place serve whichever of the two is shown.
const GmStartMenuItemRow s_items[START_MENU_ITEMS] = {
    {843, 184, 35, 2, 0x48},    {844, 138, 36, 0, 0x48},    {35893, 143, 37, 3, 0x40}, {846, 135, 38, 9, 0},
    {847, 185, 39, 8, 0},       {848, 186, 40, 7, 0},       {69098, 228, 41, 17, 0},   {849, 139, 42, 1, 0x48},
    {850, 140, 43, 6, 0},       {851, 182, 44, 12, 0x4},    {852, 194, 45, 14, 0x480}, {853, 194, 45, 15, 0x100},
    {854, 141, 46, 11, 0},      {855, 191, 47, 13, 0x10},   {47732, 191, 47, 13, 0x1200},
    {856, 142, 49, 5, 0x40},    {1151, 189, 50, 10, 0x2000},
};

// Creation order of the popup's children. START_MENU_NONE stands for a separator, and an item left
// out of this list would get no row even when it is shown.
constexpr u32 s_popupOrder[] = {3,  12, 6,  START_MENU_NONE, 16, 13, 14, 5, 4, START_MENU_NONE, 10,
                                11, 9,  8,  START_MENU_NONE, 15, 2,  0,  7, 1};

// Art.
constexpr u32 ART_BAR = 143780;   // 128 x 128: four 128 x 27 images
constexpr u32 ART_ICONS = 143781; // 256 x 256: 72 images of 24 x 24
constexpr u32 ART_POPUP = 143778; // 128 x 128, nine parts
constexpr u32 ART_CURSOR_ARROW = 8957;
constexpr u32 ART_CURSOR_REFUSE_FILE = 89820;
constexpr u32 ART_CURSOR_DROP = 9075;
constexpr u32 ART_CURSOR_HAND = 134684;
constexpr u32 ART_MODE = 7;

constexpr u32 TEXT_BAR_CAPTION = 842;
constexpr u32 TEXT_COLOR = 0xFFF0F0F0;
constexpr u32 ROW_COLOR_AVAILABLE = 0xFFFFEAB8;
constexpr u32 ROW_COLOR_UNAVAILABLE = 0xFFA0A0A0;
constexpr i32 ROW_TEXT_STYLE = 7;
// Distances are compared squared to save a root: 16 means the mouse has moved 4 pixels from the
// press, and the 64 below means 8, so a lone icon needs a longer pull than a row before it is
// dragged.
constexpr f32 DRAG_START_BAR = 16;  // squared pixels
constexpr f32 DRAG_START_ICON = 64; // squared pixels

constexpr u32 NOTIFY_DESTROYING = FRAME_NOTIFY_DESTROYING;
// Carries the item in value1 and a pointer to a point in value2. The point is already in the
// notified frame's coordinates and is a local variable of the sender, so it must be read during
// the notification.
constexpr u32 NOTIFY_DRAGGED_OUT = 6;
constexpr u32 NOTIFY_CHOSEN = 7;
constexpr u32 NOTIFY_CANCEL = 8;
constexpr u32 NOTIFY_HOVER = 10;

HFrameImageList s_barImages;
HFrameImageList s_icons;
// Counts live icon frames, both those inside rows and those standing alone; s_icons exists exactly
// while this is above zero.
u32 s_instanceCount;

const MissionCliProcs &Mission() {
    return *g_missionCliSeam.Get();
}

// Returns null when the map id is out of the table's range, so callers have to test the row before
// using it.
const ConstMissionClientData *MapRow() {
    const u32 mapId = Mission().missionCliGetMapId();
    return mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
}
// Without a map row the flags read as 0, which makes every flag test on them fail quietly.
u32 MapFlags() {
    const ConstMissionClientData *row = MapRow();
    return row ? row->flags : 0;
}
bool ScoredGame() {
    return Mission().missionCliGetMap() == MISSION_MAP_GAME && (MapFlags() & 0x40000);
}

f32 Distance2(FrameVec2 a, FrameVec2 b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

template <class T> T *Instance(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "obj");
    return (T *)*hdr.param;
}

FrameVec2 ClientSize(u32 frameId) {
    const FrameRect r = FrameGetClientRect(frameId);
    return {r.x1 - r.x0, r.y1 - r.y0};
}

// The centre of a frame in its parent's client coordinates, and the parent's client size.
void CentreInParent(u32 frameId, FrameVec2 *centre, FrameVec2 *parentSize) {
    FrameVec2 pos{}, size{}, parent{};
    FrameGetLayout(frameId, &pos, &size, &parent, nullptr);
    *centre = {pos.x + size.x / 2, pos.y + size.y / 2};
    *parentSize = parent;
}

// The value starts at 0, so a frame that does not answer the query counts as "no".
bool ButtonQuery(u32 frameId, u32 msg) {
    u32 value = 0;
    FrameSendMessage(frameId, msg, nullptr, &value);
    return value != 0;
}

// Called once for each icon frame created and matched by ReleaseIcons when it is destroyed. The
// first call loads the images; an unmatched call would keep them loaded for good or free them
// while icons still draw from them.
void TakeIcons() {
    if (s_instanceCount++ == 0) {
        ASSERTMSG(!s_icons, "!s_icons");
        s_icons = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ART_MODE, 0, {24, 24}, {256, 256},
                                              UiArtFile(ART_ICONS), 72);
    }
    ASSERTMSG(s_icons, "s_icons");
}
void ReleaseIcons() {
    ASSERTMSG(s_instanceCount, "s_instanceCount");
    if (--s_instanceCount == 0) {
        HandleCloseSafe(s_icons);
        s_icons = nullptr;
    }
}

// ---- Bar -------------------------------------------------------------------------------------------------

struct Bar {
    u32 frameId;
    // Where the left button went down, in the bar's coordinates; the start of the distance test
    // for dragging into the popup.
    FrameVec2 press{};
    // Set once a held press has moved far enough over an open popup. It tells a
    // press-drag-release, which chooses on release, from a plain click, which leaves the popup
    // open.
    bool dragged = false;
    bool leftHalf = true;
};

// The popup is the bar's child with code 0, and its existence is the only record of the menu being
// open.
u32 Popup(u32 barId) {
    return FrameGetChild(barId, 0);
}

// Does nothing when the menu is closed. Destroying the popup makes the frame system notify the
// bar, which then clears its checked look in BarOnNotify.
void ClosePopup(u32 barId) {
    if (const u32 popup = Popup(barId)) FrameDestroy(popup);
}

void GmStartMenuOpen(u32 barId) {
    const u32 popup = FrameCreate(barId, 0x300, 0, GmStartMenuProc, nullptr, nullptr);
    if (!popup) return;
    // Creating the popup has already created its rows, so this measurement covers the items shown
    // now.
    const FrameVec2 size = FrameMeasureUnbounded(popup);
    FrameVec2 centre{}, parent{};
    CentreInParent(barId, &centre, &parent);
    const FrameVec2 bar = ClientSize(barId);
    // The y axis points up. With the bar in the lower half the popup starts 15 below the bar's top
    // edge, at y = 6 for a bar 21 high, and grows upwards. In the upper half its top edge sits at
    // y = 15 and it hangs down.
    const f32 y = centre.y <= parent.y / 2 ? bar.y - 15 : 15 - size.y;
    // Left edges are aligned on the left half of the parent and right edges otherwise, so the
    // popup opens towards the middle: a popup 200 wide on a bar 84 wide gets x = 84 - 200 = -116.
    const f32 x = centre.x < parent.x / 2 ? 0 : bar.x - size.x;
    // The popup lies over everything: its place is on the screen.
    FrameSetPosition(popup, FrameMapPoint(barId, {x, y}, FrameGetRootId()), size);
    FrameGamepadFocusBegin(popup);
}

void BarPaintImage(const FrameMsgHdr &hdr, const FrameAddContentData &add) {
    const Bar *bar = Instance<Bar>(hdr);
    const u32 id = hdr.frameId;
    // Checked holds while the menu is open and pushed while the button is down; either shows the
    // pressed image.
    const bool pressed = ButtonQuery(id, CTL_BTN_MSG_IS_CHECKED) || ButtonQuery(id, CTL_BTN_MSG_IS_PUSHED);
    const bool lit = FrameIsMouseOver(id) || FrameHasKeyFocus(id);
    // Picks one of the four images: 0 plain, 1 lit, 2 pressed, 3 pressed and lit.
    const u32 image = (pressed ? 2u : 0u) + (lit ? 1u : 0u);
    const FrameRect &r = add.rect;
    // The art is drawn for a bar 21 units high, so u is the scale. The image is 27 units high and
    // sticks out 3 units above and below; it is 128 units wide and is fixed to the bar's outer
    // side, with the rest reaching past the inner side.
    const f32 u = (r.y1 - r.y0) / 21;
    FrameRect art{r.x0, r.y0 - 3 * u, r.x0 + 128 * u, r.y1 + 3 * u};
    if (!bar->leftHalf) art = {r.x1 - 128 * u, r.y0 - 3 * u, r.x1, r.y1 + 3 * u};
    FrameAddImage(id, art, s_barImages, image, add.layer, nullptr);
}

void BarDrawCaption(const FrameMsgHdr &hdr, const FrameTextMsgData &text, void *out) {
    const Bar *bar = Instance<Bar>(hdr);
    FrameTextMsgData caption = text;
    const f32 width = caption.rect.x1 - caption.rect.x0;
    const FrameVec2 measured = FrameMeasureText(hdr.frameId, caption.text, (u32)-1, caption.rect, 0x40,
                                                ROW_TEXT_STYLE, 0, nullptr);
    // The outer side gets up to 22 units of margin and the inner side 9, but the outer margin
    // gives way to long text. At width 84, a text 50 wide leaves 25 and gets the full 22, one 60
    // wide gets 15, and one 80 wide gets 0.
    const f32 inset = std::max(0.0f, std::min(22.0f, width - 9 - measured.x));
    if (bar->leftHalf) {
        caption.rect.x0 += inset;
        caption.rect.x1 -= 9;
    } else {
        caption.rect.x0 += 9;
        caption.rect.x1 -= inset;
    }
    FrameAddText(hdr.frameId, caption.text, (u32)-1, caption.rect, 0x40, ROW_TEXT_STYLE, 0, TEXT_COLOR, nullptr,
                 nullptr, 0);
    (void)out;
}

void BarOnNotify(u32 barId, const FrameNotifyData &n) {
    switch (n.notifyId) {
    // Runs however the popup went away, so the checked look cannot outlast the menu. The null
    // argument means unchecked.
    case NOTIFY_DESTROYING: FrameSendMessage(barId, CTL_BTN_MSG_SET_CHECKED, nullptr, nullptr); break;
    case NOTIFY_DRAGGED_OUT: {
        FrameVec2 point = *(const FrameVec2 *)n.value2;
        // Has to come before ClosePopup, since the conversion starts from the popup's parent,
        // which is looked up through the popup's frame.
        point = FrameMapPoint(FrameGetParent(n.childId), point, FrameGetParent(barId));
        FrameNotifyParent(barId, GM_START_MENU_NOTIFY_PIN, n.value1, (unsigned_ptr)&point);
        ClosePopup(barId);
        break;
    }
    case NOTIFY_CHOSEN:
        // Choosing a grey item is ignored and leaves the popup open.
        if (n.value1 < START_MENU_ITEMS && GmStartMenuItemIsAvailable(n.value1)) {
            FrameNotifyParent(barId, GM_START_MENU_NOTIFY_PERFORM, n.value1, 0);
            ClosePopup(barId);
        }
        break;
    case NOTIFY_CANCEL: ClosePopup(barId); break;
    }
}

// ---- Popup -----------------------------------------------------------------------------------------------

struct Menu {
    u32 frameId;
    // The item lit by dragging from the bar, or START_MENU_NONE. Rows lit by their own mouse hover
    // are not recorded here.
    u32 highlighted = START_MENU_NONE;
    // Separators made so far; used only to give each one its own child code.
    i32 separators = 0;
};

// Decides by the bar's place in its parent, not the popup's own, because the popup itself is
// positioned on the screen. Painting, insets and the state query all use this answer and so agree
// with one another.
void MenuMirror(u32 popupId, bool *mirrorX, bool *mirrorY) {
    FrameVec2 centre{}, parent{};
    CentreInParent(FrameGetParent(popupId), &centre, &parent);
    *mirrorX = centre.x > parent.x / 2;
    *mirrorY = centre.y > parent.y / 2;
}

// The item of the row under a point of the popup (separators and gaps: none).
u32 MenuItemAt(u32 popupId, FrameVec2 point) {
    for (u32 child = FrameGetRelative(popupId, 1, 0); child; child = FrameGetRelative(popupId, 5, child)) {
        const u32 code = FrameGetChildCode(child);
        const FrameRect r = FrameGetClientRect(child);
        const FrameVec2 p = FrameMapPoint(popupId, point, child);
        // The upper edges are excluded, so a point on the border of two touching rows belongs to
        // just one of them. A hit on a separator ends the search with no item.
        if (p.x >= 0 && p.x < r.x1 - r.x0 && p.y >= 0 && p.y < r.y1 - r.y0)
            return code < START_MENU_ITEMS ? code : START_MENU_NONE;
    }
    return START_MENU_NONE;
}

// Puts out the old row before lighting the new one and returns early when nothing changes, so it
// can be called on each mouse move. Either side may be START_MENU_NONE or have no row.
void MenuHighlight(Menu *menu, u32 item) {
    if (item == menu->highlighted) return;
    if (menu->highlighted < START_MENU_ITEMS)
        if (const u32 row = FrameGetChild(menu->frameId, menu->highlighted))
            FrameSendMessage(row, GM_START_MENU_ROW_MSG_HIGHLIGHT, nullptr, nullptr);
    if (item < START_MENU_ITEMS)
        if (const u32 row = FrameGetChild(menu->frameId, item))
            FrameSendMessage(row, GM_START_MENU_ROW_MSG_HIGHLIGHT, (void *)1, nullptr);
    menu->highlighted = item;
}

void MenuCreate(const FrameMsgHdr &hdr) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    Menu *menu = new Menu{hdr.frameId};
    *hdr.param = menu;
    FrameSetMouseFlags(hdr.frameId, 0, (u32)-1);
    for (u32 item : s_popupOrder) {
        if (item == START_MENU_NONE) {
            // Codes count up from -16; as unsigned numbers they lie far above START_MENU_ITEMS,
            // and the test "code < START_MENU_ITEMS" is what tells rows from separators throughout
            // the popup.
            FrameCreate(hdr.frameId, 0x300, (u32)(menu->separators++ - 16), UiCtlBorderProc, nullptr, nullptr);
        } else if (GmStartMenuItemIsShown(item)) {
            FrameCreate(hdr.frameId, 0x300, item, GmStartMenuRowProc, (void *)(unsigned_ptr)item, nullptr);
        }
    }
}

// Stacks the children without gaps at full width, the first one visited at y = 0, which is the
// bottom edge. Heights are measured again at the final width.
void MenuLayout(u32 popupId, const FrameMsgSize &size) {
    f32 y = 0;
    for (u32 child = FrameGetRelative(popupId, 1, 0); child; child = FrameGetRelative(popupId, 5, child)) {
        const f32 h = FrameMeasure(child, {size.clientWidth, 0}).y;
        FrameSetPosition(child, {0, y}, {size.clientWidth, h});
        y += h;
    }
}

FrameVec2 MenuMeasure(u32 popupId) {
    // 180 is the least content width; a wider row stretches it.
    FrameVec2 total{180, 0};
    for (u32 child = FrameGetRelative(popupId, 1, 0); child; child = FrameGetRelative(popupId, 5, child)) {
        // Separators take the width they are given: only the item rows set it.
        const bool row = FrameGetChildCode(child) < START_MENU_ITEMS;
        const FrameVec2 s = row ? FrameMeasureUnbounded(child) : FrameMeasure(child, {total.x, 0});
        if (row) total.x = std::max(total.x, s.x);
        total.y += s.y;
    }
    return total;
}

// ---- Row -------------------------------------------------------------------------------------------------

struct Row {
    u32 frameId;
    u32 item;
    // Press position in the row's coordinates, kept for the drag distance test.
    FrameVec2 press{};
    // True from the left press until release or until a drag begins. Starting a drag clears it, so
    // the release that ends a drag does not also choose the item.
    bool pressed = false;
    bool dragging = false;
};

enum : u32 { ROW_ICON = 0, ROW_SELECTION = 1, ROW_NAME = 2, ROW_KEY = 3 };

// Builds the row's children once. Name, key and colours are fixed here, which is enough because
// the popup is created anew on each opening; a change of availability while it is open does not
// recolour the row.
void RowCreate(const FrameMsgHdr &hdr, u32 item) {
    ASSERTMSG(item < START_MENU_ITEMS, "m_item < START_MENU_ITEMS");
    Row *row = new Row{hdr.frameId, item};
    *hdr.param = row;
    FrameSetGamepadFlags(hdr.frameId, FRAME_GAMEPAD_FOCUS_BUTTONS | FRAME_GAMEPAD_ENABLE_FOCUS, 0);
    const u32 icon = FrameCreate(hdr.frameId, 0x1800300, ROW_ICON, GmStartMenuIconProc, (void *)(unsigned_ptr)item,
                                 nullptr);
    // Inside a row the icon takes hover but not the left button, since the row does its own
    // choosing and dragging. Hover over the icon is passed back to the row through NOTIFY_HOVER.
    if (icon) FrameSetMouseFlags(icon, FRAME_MOUSE_HOVER, FRAME_MOUSE_LEFT);
    if (const u32 sel = FrameCreate(hdr.frameId, 0x80, ROW_SELECTION, GmCtlSelectionProc, nullptr, nullptr))
        FrameSetLayer(sel, -1);
    const u32 color = GmStartMenuItemIsAvailable(item) ? ROW_COLOR_AVAILABLE : ROW_COLOR_UNAVAILABLE;
    if (const u32 name = FrameCreate(hdr.frameId, 0x22300, ROW_NAME, CtlTextProc,
                                     (void *)GmStartMenuItemGetName(item), nullptr)) {
        FrameSetTextStyle(name, ROW_TEXT_STYLE);
        FrameSendMessage(name, CTLTEXT_MSG_SET_COLOR, (void *)&color, nullptr);
    }
    u32 action = 0, osKey = START_MENU_NO_OS_KEY;
    GmStartMenuItemGetKey(item, &action, &osKey);
    // An item without a bound key gets no key child at all, so later code must expect ROW_KEY to
    // be missing.
    if (osKey != START_MENU_NO_OS_KEY)
        if (const u32 key = FrameCreate(hdr.frameId, 0x24300, ROW_KEY, CtlTextProc,
                                        (void *)ConstKeyGetDisplayName(osKey), nullptr)) {
            FrameSetTextStyle(key, ROW_TEXT_STYLE);
            FrameSendMessage(key, CTLTEXT_MSG_SET_COLOR, (void *)&color, nullptr);
        }
}

// Returns 0 for a row without a key. RowLayout and RowMeasure both take the width from here.
f32 KeyWidth(u32 rowId) {
    const u32 key = FrameGetChild(rowId, ROW_KEY);
    return key ? FrameMeasureUnbounded(key).x : 0;
}

void RowLayout(u32 rowId, const FrameMsgSize &size) {
    const f32 w = size.clientWidth, h = size.clientHeight;
    if (const u32 icon = FrameGetChild(rowId, ROW_ICON)) FrameSetPosition(icon, {0, (h - 21) / 2}, {21, 21});
    if (const u32 sel = FrameGetChild(rowId, ROW_SELECTION)) FrameSetPosition(sel, {0, 0}, {w, h});
    const f32 k = KeyWidth(rowId);
    if (const u32 name = FrameGetChild(rowId, ROW_NAME)) FrameSetPosition(name, {28, (h - 24) / 2}, {w - 28, 24});
    // Narrow key names are centred 13 units from the right edge so that they line up in a column;
    // names wider than 26 are right-aligned with a margin of 4. At w = 180, a key 10 wide starts
    // at 162 and one 40 wide at 136.
    if (const u32 key = FrameGetChild(rowId, ROW_KEY))
        FrameSetPosition(key, {k > 26 ? w - k - 4 : w - 13 - k / 2, 0}, {k, h});
}

FrameVec2 RowMeasure(u32 rowId) {
    const u32 name = FrameGetChild(rowId, ROW_NAME);
    const f32 n = name ? FrameMeasureUnbounded(name).x : 0;
    const f32 k = KeyWidth(rowId);
    // The 28 units before the key part are where RowLayout starts the name. Up to a key width of
    // 26 a fixed 30 is reserved, beyond it the key plus 8: a name 80 wide needs 138 with a key of
    // 10 and 156 with a key of 40. The threshold must match RowLayout's.
    return {24 + n + 4 + (k > 26 ? k + 8 : 30), 24};
}

// Lights the selection and the icon together, whichever of the row's hover, the icon's hover or
// the popup's drag highlight asked for it. The icon's answer to this message only repaints, so it
// does not notify the row again.
void RowHighlight(u32 rowId, u32 flag) {
    const u32 sel = FrameGetChild(rowId, ROW_SELECTION);
    ASSERTMSG(sel, "selectionFrameId");
    FrameSendMessage(sel, GM_CTL_SELECTION_MSG_HIGHLIGHT, (void *)(unsigned_ptr)flag, nullptr);
    if (const u32 icon = FrameGetChild(rowId, ROW_ICON))
        FrameSendMessage(icon, GM_START_MENU_ICON_MSG_HOVER, (void *)(unsigned_ptr)flag, nullptr);
}

void BeginItemDrag(u32 sourceId, u32 iconId, u32 item, u32 kind) {
    // The hot spot is the middle of the 24 x 24 picture. Both drag end handlers subtract the same
    // 12 units to turn the drop point back into a corner, so these numbers have to change
    // together.
    const GmStartMenuDragModelParam param{{24, 24}, {12, 12}};
    HGrModel model = nullptr;
    if (iconId) FrameSendMessage(iconId, GM_START_MENU_ICON_MSG_DRAG_MODEL, (void *)&param, &model);
    if (const u32 drag = FrameCreateDragFrame(0, CtlDragModelProc, nullptr, {24, 24}, {12, 12}))
        FrameSendMessage(drag, CTL_DRAGMODEL_MSG_SET_MODEL, &model, nullptr);
    // The icon hands over a model that this function owns; it is closed here whether or not a drag
    // frame could be created to show it.
    if (model) HandleClose(model);
    FrameDragBegin(sourceId, 0, 0, kind, &item, sizeof(item));
}

// Zero means the target under the mouse refuses the drop; every other answer gives the drop
// cursor.
void DragCursor(u32 frameId, i32 accepted) {
    if (accepted == 0) {
        FrameSetCursorArt(frameId, UiArtFile(ART_CURSOR_ARROW), {0, 0});
        FrameSetCursorFile(frameId, UiArtFile(ART_CURSOR_REFUSE_FILE));
    } else {
        FrameSetCursorArt(frameId, UiArtFile(ART_CURSOR_DROP), {0, 0});
    }
}

// ---- Icon ------------------------------------------------------------------------------------------------

struct Icon {
    u32 frameId;
    u32 item;
    // Index of the first of the item's four images; painting adds 1 for lit and 2 for pressed.
    u32 imageBase;
    FrameVec2 press{};
    bool pressed = false;
    bool dragging = false;
    // Set by the row, so that the icon looks lit while the mouse is elsewhere in the row.
    bool hover = false;
};

// Returns null when the image is not available; otherwise the caller owns the model and must close
// it.
HGrModel GmStartMenuIconMakeDragModel(const Icon *icon, const GmStartMenuDragModelParam &param) {
    FrameVec2 texDims{}, texPos{};
    HGrMaterial material = FrameImageListGetImage(s_icons, icon->imageBase, &texDims, &texPos);
    if (!material) return nullptr;
    // 0.875 is 21/24: a 24 x 24 drag picture gets a quad 21 x 21, which with the hot spot at 12
    // spans -12 to 9 on both axes.
    const FrameVec2 size{param.size.x * 0.875f, param.size.y * 0.875f};
    const FrameRect quad{-param.hotSpot.x, -param.hotSpot.y, size.x - param.hotSpot.x, size.y - param.hotSpot.y};
    HGrModel model = GmCtlSkImageCreateQuadModel(quad, material, texPos, texDims);
    HandleClose(material);
    // Half strength in all four channels, which makes the dragged copy look translucent.
    if (model) GrModelSetColor(model, 0x80808080);
    return model;
}

// Chooses the tip's placement by the quarter of the parent the icon lies in. The two placement
// codes swap between the lower and the upper half.
void IconPlaceTip(u32 iconId, const FrameMsgMoved &moved) {
    const bool left = moved.x0 <= moved.parentWidth / 2;
    const bool lower = moved.y0 <= moved.parentHeight / 2;
    if (left && lower)
        FrameSetTipPlacement(iconId, 10, 3, {0, 0});
    else if (left)
        FrameSetTipPlacement(iconId, 3, 10, {0, 0});
    else if (lower)
        FrameSetTipPlacement(iconId, 12, 5, {0, 0});
    else
        FrameSetTipPlacement(iconId, 5, 12, {0, 0});
}

// The placement record of an icon from its item's window preference.
FramePlacement IconPlacement(u32 item) {
    PrefWindow window{};
    GmStartMenuItemGetWindowPref(item, &window);
    FramePlacement placement{};
    PrefWindowToPosition(window, &placement);
    return placement;
}

u32 MakeIcon(u32 item, u32 parent, u32 childCode) {
    // Removes an earlier icon with this child code first, so placing an item again moves its icon
    // instead of adding a second one.
    if (const u32 old = FrameGetChild(parent, childCode)) FrameDestroy(old);
    return FrameCreate(parent, 0, childCode, GmStartMenuIconProc,
                       (void *)(unsigned_ptr)item, nullptr);
}

} // namespace

// ---- Items -----------------------------------------------------------------------------------------------

const GmStartMenuItemRow &GmStartMenuItemGetRow(u32 item) {
    ASSERTMSG(item < START_MENU_ITEMS, "item < START_MENU_ITEMS");
    return s_items[item];
}

// Decides whether the item exists in the popup at all. Each flag is a condition that must hold, so
// an item with none of these bits is shown everywhere.
bool GmStartMenuItemIsShown(u32 item) {
    const u32 flags = GmStartMenuItemGetRow(item).flags;
    const MissionCliProcs &m = Mission();
    if ((flags & FLAG_DEVELOPER) && !m.missionCliIsDeveloper()) return false;
    if ((flags & FLAG_DEVELOPER_OR_GM) && !m.missionCliIsDeveloper() && !m.missionCliIsGameMaster()) return false;
    if ((flags & FLAG_GAME_MAP) && m.missionCliGetMap() != MISSION_MAP_GAME) return false;
    if ((flags & FLAG_OUTPOST) && m.missionCliGetMap() != MISSION_MAP_OUTPOST) return false;
    if ((flags & FLAG_OBSERVER) && !m.missionCliIsObserver()) return false;
    if ((flags & FLAG_NOT_OBSERVER) && m.missionCliIsObserver()) return false;
    return true;
}

// Decides whether a shown item can be chosen or is grey. It does not repeat the conditions of
// GmStartMenuItemIsShown; callers that need both use GmStartMenuItemIsEnabled.
bool GmStartMenuItemIsAvailable(u32 item) {
    const u32 flags = GmStartMenuItemGetRow(item).flags;
    const MissionCliProcs &m = Mission();
    const bool game = m.missionCliGetMap() == MISSION_MAP_GAME;
    if ((flags & FLAG_SCORED_GAME) && !ScoredGame()) return false;
    if ((flags & FLAG_OUTPOST_AVAILABLE) && m.missionCliGetMap() != MISSION_MAP_OUTPOST) return false;
    if ((flags & FLAG_NOT_OBSERVER_AVAILABLE) && m.missionCliIsObserver()) return false;
    // An unknown map has no row and does not block the item.
    if ((flags & FLAG_NOT_MAP_TYPE_4) && MapRow() && MapRow()->kind == 4) return false;
    if ((flags & FLAG_NOT_MAP_FLAG_80000) && (MapFlags() & 0x80000)) return false;
    // Either a scored game in progress or a stored history is enough.
    if ((flags & FLAG_SCORE_HISTORY) && !ScoredGame() && g_gameCharCliSeam.Get()->charCliScoreGetHistory() == 0)
        return false;
    // Deck mode blocks only on a game map, so items 0, 1 and 7, which carry this bit, stay
    // available elsewhere.
    if ((flags & FLAG_NOT_DECK_GAME) && game && m.missionCliIsMapDeckMode()) return false;
    return true;
}

bool GmStartMenuItemIsEnabled(u32 item) {
    if (!GmStartMenuItemIsShown(item) || !GmStartMenuItemIsAvailable(item)) return false;
    // The party search item additionally needs a party. The row colour and the bar's check use
    // only GmStartMenuItemIsAvailable and do not include this condition.
    return item != ITEM_PARTY_SEARCH || g_uiPartyCliSeam.Get()->partyCliGetMyPartyId() != 0;
}

void GmStartMenuItemGetWindowPref(u32 item, PrefWindow *window) {
    PrefGetWindow(GmStartMenuItemGetRow(item).windowPref, window);
}

bool GmStartMenuItemIsPinned(u32 item) {
    PrefWindow window{};
    GmStartMenuItemGetWindowPref(item, &window);
    // Pinned means that the default placement bit is clear. GmStartMenuCreateIconAt stores a
    // window without the bit and GmStartMenuItemReset sets it again. Items that share a window
    // preference are pinned and unpinned together.
    return !(window.flags & PREF_WINDOW_DEFAULT_PLACEMENT);
}

const wchar *GmStartMenuItemGetName(u32 item) {
    const GmStartMenuItemRow &row = GmStartMenuItemGetRow(item);
    if (item == ITEM_DECK_BUILDER && Mission().missionCliIsMapDeckMode()) return TextEncodeId(NAME_DECK_MODE);
    return TextEncodeId(row.nameText);
}

void GmStartMenuItemGetKey(u32 item, u32 *keyAction, u32 *osKey) {
    *keyAction = GmStartMenuItemGetRow(item).keyAction;
    // Only the first key bound to the action is reported; further bindings are ignored.
    u32 index = 0, key = 0;
    *osKey = FrameKeyEnumOsKeys(*keyAction, &index, &key) ? key : START_MENU_NO_OS_KEY;
}

// Finds the match with ordinal *position and moves *position on, so calling it repeatedly from 0
// walks through all items of a key. For action 194 the calls give 10, then 11, then
// START_MENU_NONE, with *position left at 2.
u32 GmStartMenuFindItemByKey(u32 keyAction, u32 *position) {
    u32 seen = 0;
    for (u32 item = 0; item < START_MENU_ITEMS; ++item) {
        if (s_items[item].keyAction != keyAction) continue;
        if (seen++ == *position) {
            ++*position;
            return item;
        }
    }
    return START_MENU_NONE;
}

// Returns one bit per item: action 194 gives bits 10 and 11, 0xC00. An action that no item uses
// gives 0.
u32 GmStartMenuFindItemsByKey(u32 keyAction) {
    u32 items = 0, position = 0;
    for (u32 item; (item = GmStartMenuFindItemByKey(keyAction, &position)) != START_MENU_NONE;)
        items |= 1u << item;
    return items;
}

// Places the icon from the stored preference and does not write it back, unlike
// GmStartMenuCreateIconAt.
void GmStartMenuCreateIcon(u32 item, u32 parent, u32 childCode) {
    const u32 icon = MakeIcon(item, parent, childCode);
    if (!icon) return;
    const FramePlacement placement = IconPlacement(item);
    FrameSetPlacement(icon, &placement);
}

// Creates the icon at a point in the parent's coordinates and stores that place, which pins the
// item. Nothing is stored if the frame could not be created.
void GmStartMenuCreateIconAt(u32 item, u32 parent, u32 childCode, FrameVec2 point) {
    const u32 icon = MakeIcon(item, parent, childCode);
    if (!icon) return;
    const FrameVec2 size = FrameMeasureUnbounded(icon);
    const FrameVec2 area = ClientSize(parent);
    // The nearer edge, or the centre, on each axis.
    const f32 left = point.x, right = area.x - point.x - size.x, midX = std::fabs(point.x + size.x / 2 - area.x / 2);
    const f32 bottom = point.y, top = area.y - point.y - size.y, midY = std::fabs(point.y + size.y / 2 - area.y / 2);
    // No flag on an axis means anchored to the centre. In a parent 800 wide with an icon 24 wide,
    // x = 100 gives left 100, right 676, middle 288, so left; x = 700 gives right 76, so right; x
    // = 400 gives middle 12, so the centre. Ties go to left and bottom.
    u32 flags = 0;
    if (left <= right && left <= midX)
        flags |= FRAME_PLACE_LEFT;
    else if (right <= midX)
        flags |= FRAME_PLACE_RIGHT;
    if (bottom <= top && bottom <= midY)
        flags |= FRAME_PLACE_BOTTOM;
    else if (top <= midY)
        flags |= FRAME_PLACE_TOP;
    FrameSetPositionFlags(icon, point, size, flags);
    FramePlacement placement{};
    // The placement is read back after the position was set, because the preference stores the
    // edges as the frame holds them under the chosen anchors, not the raw point.
    FrameGetPlacement(icon, &placement);
    PrefWindow window{PREF_WINDOW_SHOWN, placement.x0, placement.y1, placement.x1, placement.y0};
    // The preference has its own bit values for the anchors, so they are translated one by one.
    // Leaving one out would bring the icon back with a different anchor.
    if (flags & FRAME_PLACE_LEFT) window.flags |= 0x4;
    if (flags & FRAME_PLACE_BOTTOM) window.flags |= 0x20;
    if (flags & FRAME_PLACE_RIGHT) window.flags |= 0x10;
    if (flags & FRAME_PLACE_TOP) window.flags |= 0x8;
    PrefSetWindow(GmStartMenuItemGetRow(item).windowPref, window);
}

void GmStartMenuItemReset(u32 item, u32 parent, u32 childCode) {
    if (const u32 icon = FrameGetChild(parent, childCode)) FrameDestroy(icon);
    // Writing the default placement is what unpins the item; destroying the icon alone would let
    // GmStartMenuRestoreIcon bring it back.
    PrefSetWindow(GmStartMenuItemGetRow(item).windowPref, PrefWindow{PREF_WINDOW_SHOWN | PREF_WINDOW_DEFAULT_PLACEMENT, 0, 0, 0, 0});
}

void GmStartMenuRestoreIcon(u32 item, u32 parent, u32 childCode) {
    // The range test must come first, since the other two assert on a bad item. The shown test
    // also picks the right one of two items that share a window preference.
    if (item < START_MENU_ITEMS && GmStartMenuItemIsShown(item) && GmStartMenuItemIsPinned(item))
        GmStartMenuCreateIcon(item, parent, childCode);
}

// ---- Frame procedures --------------------------------------------------------------------------------------

i32 GmStartMenuBarProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const FrameBaseClassData &base = *(const FrameBaseClassData *)data;
        *base.baseProc = UiCtlBtnProc;
        if (base.styles) *base.styles |= 0x38000; // a check button pressed on the click, without a mark
        if (base.baseCreateParam) *base.baseCreateParam = (void *)TextEncodeId(TEXT_BAR_CAPTION);
        return 0;
    }
    // The bar images are loaded once for the class and freed on unregistering, so individual bars
    // neither create nor close them.
    case FRAME_MSG_CLASS_REGISTER:
        s_barImages = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ART_MODE, 0, {128, 27}, {128, 128},
                                                  UiArtFile(ART_BAR), 4);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_barImages);
        s_barImages = nullptr;
        return 0;
    case FRAME_MSG_CREATE:
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        *hdr.param = new Bar{hdr.frameId};
        // Lets the bar be a drop target, which unpinning by dropping an icon on it depends on.
        FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_DROP, 0);
        return 0;
    case FRAME_MSG_DESTROY:
        delete Instance<Bar>(hdr);
        *hdr.param = nullptr;
        break;
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = *(const FrameAddContentData *)data;
        // Only content kind 0 is drawn here in place of the base button's; other kinds go on to
        // the base procedure.
        if (add.kind != 0) break;
        BarPaintImage(hdr, add);
        return 1;
    }
    case CTL_BTN_MSG_DRAW_CAPTION: BarDrawCaption(hdr, *(const FrameTextMsgData *)data, out); return 1;
    case FRAME_MSG_GET_INSETS:
        ASSERTMSG(out, "out");
        *(FrameInsets *)out = {0, 0, 0, 0};
        return 0;
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {84, 21}; return 1;
    case FRAME_MSG_MOVED: {
        const FrameMsgMoved &moved = *(const FrameMsgMoved *)data;
        Bar *bar = Instance<Bar>(hdr);
        const bool left = moved.x0 < moved.parentWidth / 2;
        // Repaints only when the bar changes sides, because the half decides which edge the art
        // and the caption margin are fixed to.
        if (left != bar->leftHalf) {
            bar->leftHalf = left;
            FrameInvalidate(hdr.frameId);
        }
        break;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        if (mouse.button != 0) break;
        // The base button handles the press before the popup changes. Closing the popup clears the
        // checked state through a notification, and a base press handled after that could set it
        // again with no menu open.
        const i32 result = FrameCallBaseProc(hdr, data, out);
        Bar *bar = Instance<Bar>(hdr);
        if (Popup(hdr.frameId))
            ClosePopup(hdr.frameId);
        else
            GmStartMenuOpen(hdr.frameId);
        bar->press = {mouse.x, mouse.y};
        bar->dragged = false;
        return result;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        Bar *bar = Instance<Bar>(hdr);
        const u32 popup = Popup(hdr.frameId);
        // Supports press, drag and release in one movement. The bar receives the mouse here, so it
        // maps the point into the popup and has the popup light the row under it.
        if (popup && (mouse.buttonState & 1) && Distance2({mouse.x, mouse.y}, bar->press) >= DRAG_START_BAR) {
            const FrameVec2 p = FrameMapPoint(hdr.frameId, {mouse.x, mouse.y}, popup);
            FrameSendMessage(popup, GM_START_MENU_MSG_HIGHLIGHT, (void *)&p, nullptr);
            bar->dragged = true;
        }
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        Bar *bar = Instance<Bar>(hdr);
        const u32 popup = Popup(hdr.frameId);
        // A release counts as a choice only after such a drag; after a plain click the popup stays
        // open for a second click.
        if (mouse.button == 0 && bar->dragged && popup) {
            bar->dragged = false;
            const FrameVec2 p = FrameMapPoint(hdr.frameId, {mouse.x, mouse.y}, popup);
            FrameSendMessage(popup, GM_START_MENU_MSG_CHOOSE, (void *)&p, nullptr);
        }
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == 0) {
            BarOnNotify(hdr.frameId, n);
            return 0;
        }
        break;
    }
    case FRAME_MSG_DRAG_OVER: {
        const FrameDragTargetMsg &drag = *(const FrameDragTargetMsg *)data;
        // Answers 9 for a dragged icon, which the icon's drag end reads as "unpin". Items dragged
        // from rows have another kind and are not accepted here.
        if (drag.kind == START_MENU_DRAG_KIND_ICON && drag.accept) *drag.accept = 9;
        return 0;
    }
    case GM_START_MENU_BAR_MSG_TOGGLE:
        if (Popup(hdr.frameId))
            ClosePopup(hdr.frameId);
        else
            GmStartMenuOpen(hdr.frameId);
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 GmStartMenuProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const FrameBaseClassData &base = *(const FrameBaseClassData *)data;
        if (base.styles) *base.styles |= 0x28;
        return 0;
    }
    case FRAME_MSG_CREATE: MenuCreate(hdr); return 0;
    case FRAME_MSG_DESTROY:
        // The frame system tells the bar (FRAME_NOTIFY_DESTROYING).
        delete Instance<Menu>(hdr);
        *hdr.param = nullptr;
        break;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (!(paint.layers & 1)) break;
        bool mirrorX = false, mirrorY = false;
        MenuMirror(hdr.frameId, &mirrorX, &mirrorY);
        // Swapped edges make the art grid draw mirrored, so one picture serves all four corners.
        FrameRect r = paint.frame;
        if (mirrorX) std::swap(r.x0, r.x1);
        if (mirrorY) std::swap(r.y0, r.y1);
        FrameAddArtGrid(hdr.frameId, r, UiArtFile(ART_POPUP), {128, 128}, ART_MODE, 0, 0, nullptr);
        break;
    }
    case FRAME_MSG_GET_INSETS: {
        bool mirrorX = false, mirrorY = false;
        MenuMirror(hdr.frameId, &mirrorX, &mirrorY);
        // The margins belong to the art and are swapped along with it: 4 and 10 across become 10
        // and 4 when mirrored, and 24 and 10 change places vertically. The sums stay 14 and 34, so
        // mirroring does not alter the popup's size.
        FrameInsets insets{4, 24, 10, 10};
        if (mirrorX) std::swap(insets.x0, insets.x1);
        if (mirrorY) std::swap(insets.y0, insets.y1);
        *(FrameInsets *)out = insets;
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameVec2 content = MenuMeasure(hdr.frameId);
        const FrameInsets insets = FrameGetInsets(hdr.frameId);
        *((const FrameMsgMeasure *)data)->size = {content.x + insets.x0 + insets.x1, content.y + insets.y0 + insets.y1};
        return 1;
    }
    case FRAME_MSG_SIZE: MenuLayout(hdr.frameId, *(const FrameMsgSize *)data); break;
    case GM_START_MENU_MSG_CHOOSE: {
        const u32 item = MenuItemAt(hdr.frameId, *(const FrameVec2 *)data);
        // A point on a separator or outside the rows reports nothing, so the menu stays open.
        if (item < START_MENU_ITEMS) FrameNotifyParent(hdr.frameId, NOTIFY_CHOSEN, item, 0);
        return 0;
    }
    case GM_START_MENU_MSG_HIGHLIGHT:
        MenuHighlight(Instance<Menu>(hdr), MenuItemAt(hdr.frameId, *(const FrameVec2 *)data));
        return 0;
    case GM_START_MENU_MSG_QUERY: {
        GmStartMenuPopupState &state = *(GmStartMenuPopupState *)out;
        state.highlighted = Instance<Menu>(hdr)->highlighted;
        MenuMirror(hdr.frameId, &state.mirrorX, &state.mirrorY);
        const u32 bar = FrameGetParent(hdr.frameId);
        const FrameVec2 pos = FrameMapPoint(hdr.frameId, {0, 0}, bar);
        // The popup's origin lies above the bar's bottom edge only when it opened upwards: y is 6
        // there for a bar 21 high, and 15 minus the popup's height when it hangs down.
        state.above = pos.y > 0;
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.notifyId == NOTIFY_DRAGGED_OUT) {
            // The row gave the point in popup coordinates; the bar expects its own.
            FrameVec2 point = FrameMapPoint(hdr.frameId, *(const FrameVec2 *)n.value2, FrameGetParent(hdr.frameId));
            FrameNotifyParent(hdr.frameId, NOTIFY_DRAGGED_OUT, n.value1, (unsigned_ptr)&point);
            return 0;
        }
        if (n.notifyId == NOTIFY_CHOSEN || n.notifyId == NOTIFY_CANCEL) {
            FrameNotifyParent(hdr.frameId, n.notifyId, n.value1, 0);
            return 0;
        }
        break;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 GmStartMenuRowProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // The create data points at the creation parameter, and that pointer value is the item number
    // itself, not an address.
    case FRAME_MSG_CREATE: RowCreate(hdr, (u32)(unsigned_ptr) * (void **)data); return 0;
    case FRAME_MSG_DESTROY:
        delete Instance<Row>(hdr);
        *hdr.param = nullptr;
        break;
    case FRAME_MSG_SIZE: RowLayout(hdr.frameId, *(const FrameMsgSize *)data); break;
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = RowMeasure(hdr.frameId); return 1;
    case FRAME_MSG_MOUSE_HOVER: RowHighlight(hdr.frameId, (u32)(unsigned_ptr)data != 0); break;
    case GM_START_MENU_ROW_MSG_HIGHLIGHT: RowHighlight(hdr.frameId, (u32)(unsigned_ptr)data != 0); return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // The icon child takes hover for itself, so without this the row would not follow the
        // mouse while it is over the icon.
        if (n.childCode == ROW_ICON && n.notifyId == NOTIFY_HOVER) {
            RowHighlight(hdr.frameId, n.value1);
            return 0;
        }
        break;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        if (mouse.button != 0) break;
        Row *row = Instance<Row>(hdr);
        row->press = {mouse.x, mouse.y};
        row->pressed = true;
        row->dragging = false;
        return 0;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        Row *row = Instance<Row>(hdr);
        if (row->pressed && !row->dragging && (mouse.buttonState & 1) &&
            Distance2({mouse.x, mouse.y}, row->press) >= DRAG_START_BAR) {
            row->dragging = true;
            row->pressed = false;
            BeginItemDrag(hdr.frameId, FrameGetChild(hdr.frameId, ROW_ICON), row->item, START_MENU_DRAG_KIND_ITEM);
        }
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        Row *row = Instance<Row>(hdr);
        // Only a press that began in this row and did not become a drag chooses the item.
        if (mouse.button == 0 && row->pressed && !row->dragging)
            FrameNotifyParent(hdr.frameId, NOTIFY_CHOSEN, row->item, 0);
        row->pressed = false;
        return 0;
    }
    case FRAME_MSG_GAMEPAD_FOCUS_BUTTON: {
        const FrameGamepadFocusButtonMsg &button = *(const FrameGamepadFocusButtonMsg *)data;
        // Zero can mean "not handled" because none of the notification numbers is 0; other buttons
        // go on to the default procedure.
        const u32 notify = button.action == 1 ? NOTIFY_CHOSEN : button.action == 2 ? NOTIFY_CANCEL : 0;
        if (!notify) break;
        FrameNotifyParent(hdr.frameId, notify, Instance<Row>(hdr)->item, 0);
        if (out) *(i32 *)out = 1;
        return 0;
    }
    case FRAME_MSG_DRAG_MOVE: DragCursor(hdr.frameId, ((const FrameDragSourceMsg *)data)->accepted); return 0;
    case FRAME_MSG_DRAG_END: {
        const FrameDragSourceMsg &drag = *(const FrameDragSourceMsg *)data;
        Row *row = Instance<Row>(hdr);
        row->dragging = false;
        FrameDestroyDragFrame();
        if (FrameIsValid(hdr.frameId)) FrameClearCursor(hdr.frameId);
        // Any accepting target will do for a row, and the item is then pinned at the drop point;
        // the icon's handler tells the targets apart.
        if (drag.accepted) {
            const u32 popup = FrameGetParent(hdr.frameId);
            // Subtracting the hot spot turns the mouse position into the icon's lower left corner:
            // a drop at (100, 50) gives (88, 38).
            FrameVec2 point = FrameMapPoint(hdr.frameId, {drag.x - 12, drag.y - 12}, popup);
            FrameNotifyParent(hdr.frameId, NOTIFY_DRAGGED_OUT, row->item, (unsigned_ptr)&point);
        }
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 GmStartMenuIconProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const FrameBaseClassData &base = *(const FrameBaseClassData *)data;
        *base.baseProc = UiCtlBtnProc;
        if (base.styles) *base.styles |= 0x20000; // no mark
        if (base.baseCreateParam) *base.baseCreateParam = nullptr; // no caption: the create parameter is the item
        return 0;
    }
    case FRAME_MSG_CREATE: {
        const u32 item = (u32)(unsigned_ptr) * (void **)data;
        ASSERTMSG(item < START_MENU_ITEMS, "m_item < START_MENU_ITEMS");
        // Paired with ReleaseIcons in the destroy message; each icon frame holds one count for its
        // whole life.
        TakeIcons();
        *hdr.param = new Icon{hdr.frameId, item, s_items[item].iconRow * 4};
        FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_DROP, 0);
        if (!FrameTestStyles(hdr.frameId, START_MENU_ICON_STYLE_NO_TIP)) {
            const wchar *name = GmStartMenuItemGetName(item);
            // The size is in bytes and includes the terminating zero.
            FrameSetTip(hdr.frameId, 0, UiTipTextProc, name, (StrLen(name) + 1) * (u32)sizeof(TextCoded));
        }
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete Instance<Icon>(hdr);
        *hdr.param = nullptr;
        ReleaseIcons();
        break;
    // Keeps the base button from drawing its own content; the icon is drawn in the paint message
    // below.
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {0, 0, 0, 0}; return 0;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (!(paint.layers & 1)) return 0;
        const Icon *icon = Instance<Icon>(hdr);
        const bool pressed = ButtonQuery(hdr.frameId, CTL_BTN_MSG_IS_PUSHED);
        const bool lit = FrameIsMouseOver(hdr.frameId) || FrameHasKeyFocus(hdr.frameId) || icon->hover;
        const u32 image = icon->imageBase + (pressed ? 2u : 0u) + (lit ? 1u : 0u);
        // The picture is 24 units for a frame of 21 and sticks out to the right and below: a 21 x
        // 21 icon in a row draws it from (0, -3) to (24, 21), which is its full size.
        FrameAddImage(hdr.frameId, {0, -3, paint.width * 24 / 21, paint.height}, s_icons, image, 0, nullptr);
        return 0;
    }
    case FRAME_MSG_MOUSE_HOVER: {
        const bool entering = (u32)(unsigned_ptr)data != 0;
        if (FrameTestStyles(hdr.frameId, START_MENU_ICON_STYLE_POPUP)) {
            if (entering)
                FrameSetCursorArt(hdr.frameId, UiArtFile(ART_CURSOR_HAND), {7, 14});
            else
                FrameSetCursorArt(hdr.frameId, UiArtFile(ART_CURSOR_ARROW), {0, 0});
        }
        FrameNotifyParent(hdr.frameId, NOTIFY_HOVER, entering ? 1 : 0, 0);
        break;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        if (mouse.button == 0) {
            Icon *icon = Instance<Icon>(hdr);
            icon->press = {mouse.x, mouse.y};
            icon->pressed = true;
            icon->dragging = false;
        }
        // The base button must see the press too, since its pushed state selects the pressed
        // image.
        break;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        Icon *icon = Instance<Icon>(hdr);
        if (icon->pressed && !icon->dragging && (mouse.buttonState & 1) &&
            Distance2({mouse.x, mouse.y}, icon->press) >= DRAG_START_ICON) {
            icon->dragging = true;
            icon->pressed = false;
            // The icon is both the drag source and the maker of the picture. The ICON kind is the
            // one that the bar and other icons accept.
            BeginItemDrag(hdr.frameId, hdr.frameId, icon->item, START_MENU_DRAG_KIND_ICON);
            return 0;
        }
        break;
    }
    case FRAME_MSG_MOUSE_UP:
        if (((const FrameMouseMsg *)data)->button == 0) Instance<Icon>(hdr)->pressed = false;
        break;
    case FRAME_MSG_DRAG_OVER: {
        const FrameDragTargetMsg &drag = *(const FrameDragTargetMsg *)data;
        // Answers 10, which the dragged icon reads as a move, so dropping onto an icon still
        // counts as a new place.
        if (drag.kind == START_MENU_DRAG_KIND_ICON && drag.accept) *drag.accept = 10;
        return 0;
    }
    case FRAME_MSG_DRAG_MOVE: DragCursor(hdr.frameId, ((const FrameDragSourceMsg *)data)->accepted); return 0;
    case FRAME_MSG_DRAG_END: {
        const FrameDragSourceMsg &drag = *(const FrameDragSourceMsg *)data;
        Instance<Icon>(hdr)->dragging = false;
        FrameDestroyDragFrame();
        if (FrameIsValid(hdr.frameId)) FrameClearCursor(hdr.frameId);
        // 10 moves the icon to the drop point and 9 unpins it. Any other answer, including a
        // refused drop, notifies nothing and leaves the icon where it was.
        if (drag.accepted == 10) {
            FrameVec2 point = FrameMapPoint(hdr.frameId, {drag.x - 12, drag.y - 12}, FrameGetParent(hdr.frameId));
            FrameNotifyParent(hdr.frameId, GM_START_MENU_ICON_NOTIFY_MOVED, Instance<Icon>(hdr)->item,
                              (unsigned_ptr)&point);
        } else if (drag.accepted == 9) {
            FrameNotifyParent(hdr.frameId, GM_START_MENU_ICON_NOTIFY_UNPIN, Instance<Icon>(hdr)->item, 0);
        }
        return 0;
    }
    case FRAME_MSG_MOVED: IconPlaceTip(hdr.frameId, *(const FrameMsgMoved *)data); break;
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {24, 24}; return 1;
    case GM_START_MENU_ICON_MSG_DRAG_MODEL:
        *(HGrModel *)out = GmStartMenuIconMakeDragModel(Instance<Icon>(hdr), *(const GmStartMenuDragModelParam *)data);
        return 0;
    case GM_START_MENU_ICON_MSG_HOVER: {
        Icon *icon = Instance<Icon>(hdr);
        icon->hover = (u32)(unsigned_ptr)data != 0;
        // The flag affects only which image is drawn, so a repaint is all that is needed.
        FrameInvalidate(hdr.frameId);
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
