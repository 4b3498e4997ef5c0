/*
 * Turns a button into a popup menu of character actions and reports the chosen one to the parent.
 * A press opens the menu, or closes it when it is open; with the mouse held, a drag highlights the
 * item under the pointer and the release chooses it, while a release on an item itself arrives as
 * a notification from the list. Both ways notify the parent first and then close the menu. The
 * menu is a child of the button, and whether that child exists is the open state; nothing else
 * records it.
 */
#include "game/ui/game/hud/gmcharaction.h"

#include "base/core/assert.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/uiart.h"

namespace {

constexpr u32 s_actionTexts[CHAR_ACTIONS] = {443, 439, 440, 441, 442, 445};
constexpr u32 MENU_STYLES = 0x4028;
constexpr u32 TEXT_STYLES = 0x20280;
constexpr u32 COLOR_NORMAL = 0xFFF0F0F0;
constexpr u32 COLOR_HIGHLIGHT = 0xFFFFEAB8;
constexpr u32 LAYER_SELECTION = 5;
constexpr u32 NOTIFY_CLOSING = FRAME_NOTIFY_DESTROYING; // sent by the frame system
constexpr u32 NOTIFY_ITEM = 6;
constexpr f32 DRAG_START = 16; // squared pixels

struct Button {
    u32 frameId;
    u32 highlighted = CHAR_ACTION_NONE;
    // Bit n offers action n; 0x05 offers actions 0 and 2.
    u32 mask = 0;
    // Where the last left press fell, in the button's coordinates; the drag distance is measured
    // from here.
    FrameVec2 press{};
    bool dragging = false;
    // A copy, because the menu items are built from it on later presses, when the creator's string
    // need not exist any more.
    wchar name[CHAR_ACTION_NAME_CHARS + 1] = {};
};

struct Item {
    u32 frameId;
    u32 flags = 0; // bit 0: highlighted
};

template <class T> T *Instance(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "obj");
    return (T *)*hdr.param;
}

u32 Menu(u32 buttonId) {
    return FrameGetChild(buttonId, CHAR_ACTION_CHILD_MENU);
}

void PlaceMenu(u32 buttonId) {
    // Does nothing while the menu is closed, so the size message can call it without a test of its
    // own.
    const u32 menu = Menu(buttonId);
    if (!menu) return;
    const FrameVec2 size = FrameMeasureUnbounded(menu);
    // The menu lies over everything (a popup): its place is on the screen, below the button.
    FrameSetPosition(menu, FrameMapPoint(buttonId, {0, -size.y}, FrameGetRootId()), size);
}

void OpenMenu(Button *b) {
    // The mask is cut to 0x3F, the bits of the six actions, so a mask with just a higher bit such
    // as 0x40 counts as empty and opens nothing.
    if (!(b->mask & ((1u << CHAR_ACTIONS) - 1))) return;
    const u32 menu = FrameCreate(b->frameId, MENU_STYLES, CHAR_ACTION_CHILD_MENU, CtlFrameListProc, nullptr, nullptr);
    if (!menu) return;
    FrameSubclass(menu, UiCtlTipProc, 0);
    for (u32 action = 0; action < CHAR_ACTIONS; ++action) {
        if (!(b->mask & (1u << action))) continue;
        // The record is a local of this loop pass, so the code relies on the item's create message
        // reading it during the call. The action number doubles as the item's code in the list,
        // which lets hit tests and notifications give the action without a table.
        const GmCharActionItemCreate item{action, b->name};
        CtlFrameListAddItem(menu, 0, action, GmCharActionItemProc, (void *)&item);
    }
    // No item of a new menu is lit. An action left over from the last opening would make Highlight
    // take that item as already lit and skip it.
    b->highlighted = CHAR_ACTION_NONE;
    PlaceMenu(b->frameId);
}

// The action of the menu item under a point of the button (CHAR_ACTION_NONE: none).
u32 GmCharActionItemAtPoint(u32 buttonId, FrameVec2 point) {
    // The point is in the button's coordinates and is mapped into each item's own space in turn.
    // Actions left out of the mask have no item frame and are passed over.
    const u32 menu = Menu(buttonId);
    if (!menu) return CHAR_ACTION_NONE;
    for (u32 action = 0; action < CHAR_ACTIONS; ++action) {
        const u32 item = CtlFrameListGetItemFrameId(menu, action);
        if (!item) continue;
        const FrameVec2 p = FrameMapPoint(buttonId, point, item);
        const FrameRect r = FrameGetClientRect(item);
        // The far edges are excluded: an item 100 wide takes x from 0 up to but not including 100,
        // so a point on the border of two items cannot hit both.
        if (p.x >= 0 && p.x < r.x1 - r.x0 && p.y >= 0 && p.y < r.y1 - r.y0) return action;
    }
    return CHAR_ACTION_NONE;
}

void Highlight(Button *b, u32 action) {
    const u32 menu = Menu(b->frameId);
    // A move within the same item ends here and repaints nothing. CHAR_ACTION_NONE passes on, puts
    // out the old item and lights no new one.
    if (!menu || action == b->highlighted) return;
    if (b->highlighted < CHAR_ACTIONS)
        if (const u32 old = CtlFrameListGetItemFrameId(menu, b->highlighted))
            FrameSendMessage(old, GM_CHAR_ACTION_ITEM_MSG_HIGHLIGHT, nullptr, nullptr);
    if (action < CHAR_ACTIONS)
        if (const u32 item = CtlFrameListGetItemFrameId(menu, action))
            FrameSendMessage(item, GM_CHAR_ACTION_ITEM_MSG_HIGHLIGHT, (void *)1, nullptr);
    b->highlighted = action;
}

void CloseMenu(u32 buttonId) {
    if (const u32 menu = Menu(buttonId)) FrameDestroy(menu);
}

void ButtonCreate(const FrameMsgHdr &hdr, const GmCharActionCreate *param) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    Button *b = new Button{hdr.frameId};
    *hdr.param = b;
    // Without a create parameter the mask stays 0, and OpenMenu then refuses to open a menu.
    b->mask = param ? param->actionMask : 0;
    if (param && param->name) StrCopy(b->name, param->name, CHAR_ACTION_NAME_CHARS + 1);
}

void ItemSetHighlight(const FrameMsgHdr &hdr, bool on) {
    Item *item = Instance<Item>(hdr);
    // The flag drives the selection art in the paint message and the colour is sent to the text
    // child, so both have to change together.
    item->flags = on ? 1 : 0;
    if (const u32 text = FrameGetChild(hdr.frameId, 0)) {
        const u32 color = on ? COLOR_HIGHLIGHT : COLOR_NORMAL;
        FrameSendMessage(text, CTLTEXT_MSG_SET_COLOR, (void *)&color, nullptr);
    }
    FrameInvalidateLayers(hdr.frameId, 1u << LAYER_SELECTION);
}

} // namespace

u32 GmCharActionText(u32 action) {
    ASSERTMSG(action < CHAR_ACTIONS, "createParam.action < CHAR_ACTIONS");
    return s_actionTexts[action];
}

i32 GmCharActionProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const FrameBaseClassData &base = *(const FrameBaseClassData *)data;
        *base.baseProc = UiCtlBtnProc;
        const GmCharActionCreate *param = (const GmCharActionCreate *)base.createParam;
        if (base.styles) *base.styles |= 0x38000 | (param && param->actionMask ? 0 : 2);
        // The parameter is a GmCharActionCreate, which the base class is not given.
        if (base.baseCreateParam) *base.baseCreateParam = nullptr;
        return 0;
    }
    case FRAME_MSG_CREATE: ButtonCreate(hdr, *(const GmCharActionCreate **)data); return 0;
    case FRAME_MSG_DESTROY:
        delete Instance<Button>(hdr);
        *hdr.param = nullptr;
        break;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        if (mouse.button != 0) break;
        // The base class handles the press first. Closing the menu leads to a notice that unchecks
        // the button, and a base press handled after that could change the checked state again.
        const i32 result = FrameCallBaseProc(hdr, data, out);
        Button *b = Instance<Button>(hdr);
        if (Menu(hdr.frameId))
            CloseMenu(hdr.frameId);
        else
            OpenMenu(b);
        b->press = {mouse.x, mouse.y};
        b->dragging = false;
        return result;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        Button *b = Instance<Button>(hdr);
        if (!(mouse.buttonState & 1) || !Menu(hdr.frameId)) break;
        const f32 dx = mouse.x - b->press.x, dy = mouse.y - b->press.y;
        // The squared distance is compared: a move by 4 and 0 gives 16 and starts a drag, 3 and 2
        // give 13 and do not. Once dragging is set the test is skipped, even back near the press
        // point.
        if (!b->dragging && dx * dx + dy * dy < DRAG_START) break;
        Highlight(b, GmCharActionItemAtPoint(hdr.frameId, {mouse.x, mouse.y}));
        b->dragging = true;
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        Button *b = Instance<Button>(hdr);
        // A release without a drag leaves the menu open, so a plain click opens a menu that stays.
        // A drag released beside the items also leaves it open.
        if (mouse.button == 0 && b->dragging && Menu(hdr.frameId)) {
            b->dragging = false;
            const u32 action = GmCharActionItemAtPoint(hdr.frameId, {mouse.x, mouse.y});
            if (action < CHAR_ACTIONS) {
                FrameNotifyParent(hdr.frameId, CHAR_ACTION_NOTIFY_CHOSEN, action, 0);
                CloseMenu(hdr.frameId);
            }
        }
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode != CHAR_ACTION_CHILD_MENU) break;
        // Sent whichever way the menu goes, so the uncheck is done here and not in CloseMenu.
        if (n.notifyId == NOTIFY_CLOSING) {
            FrameSendMessage(hdr.frameId, CTL_BTN_MSG_SET_CHECKED, nullptr, nullptr);
            return 0;
        }
        if (n.notifyId == NOTIFY_ITEM && n.value2) {
            const CtlFrameListItemNote &note = *(const CtlFrameListItemNote *)n.value2;
            if (note.itemCode < CHAR_ACTIONS) {
                FrameNotifyParent(hdr.frameId, CHAR_ACTION_NOTIFY_CHOSEN, note.itemCode, 0);
                CloseMenu(hdr.frameId);
            }
            return 0;
        }
        break;
    }
    case FRAME_MSG_SIZE: PlaceMenu(hdr.frameId); break;
    case GM_CHAR_ACTION_MSG_QUERY: *(u32 *)out = Instance<Button>(hdr)->highlighted; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 GmCharActionItemProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const GmCharActionItemCreate *param = *(const GmCharActionItemCreate **)data;
        ASSERTMSG(param && param->action < CHAR_ACTIONS, "createParam.action < CHAR_ACTIONS");
        *hdr.param = new Item{hdr.frameId};
        // The text is encoded now with the name as its parameter; a null name is replaced by an
        // empty text.
        const TextCoded *desc =
            TextEncode(GmCharActionText(param->action), {TextParamText(7, param->name ? param->name : u"")});
        ASSERTMSG(desc, "actionDesc");
        if (const u32 text = FrameCreate(hdr.frameId, TEXT_STYLES, 0, CtlTextProc, (void *)desc, nullptr)) {
            const u32 color = COLOR_NORMAL;
            FrameSendMessage(text, CTLTEXT_MSG_SET_COLOR, (void *)&color, nullptr);
        }
        FrameInvalidateLayers(hdr.frameId, 1u << LAYER_SELECTION);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete Instance<Item>(hdr);
        *hdr.param = nullptr;
        break;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if ((paint.layers & (1u << LAYER_SELECTION)) && (Instance<Item>(hdr)->flags & 1))
            UiArtDrawSelection(hdr.frameId, paint.client, LAYER_SELECTION, false, true, nullptr);
        break;
    }
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {1, 0, 1, 2}; return 0;
    case FRAME_MSG_MOUSE_HOVER: ItemSetHighlight(hdr, (u32)(unsigned_ptr)data != 0); break;
    case GM_CHAR_ACTION_ITEM_MSG_HIGHLIGHT: ItemSetHighlight(hdr, data != nullptr); return 0;
    case FRAME_MSG_MOUSE_UP:
        // Goes to the item's parent, the list; the button receives it from the menu child with a
        // CtlFrameListItemNote that carries the item code.
        if (((const FrameMouseMsg *)data)->button == 0) FrameNotifyParent(hdr.frameId, NOTIFY_ITEM, 0, 0);
        return 0;
    // An item asks for just the unbounded size of its text, so the text child must exist by now.
    case FRAME_MSG_MEASURE: {
        const u32 text = FrameGetChild(hdr.frameId, 0);
        ASSERTMSG(text, "descText");
        *((const FrameMsgMeasure *)data)->size = FrameMeasureUnbounded(text);
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}
