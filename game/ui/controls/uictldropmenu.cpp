// The drop-down menu and its default entry.
#include "game/ui/controls/uictldropmenu.h"

#include "base/core/assert.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/uiart.h"

#include <algorithm>
#include <cstddef>

// The entry frame's create parameter starts at the record's second field.
static_assert(offsetof(UiCtlDropMenuEntry, param) == sizeof(void *));

namespace {

// Runs a button with a list that exists only while the menu is open. Pressing the button creates
// the list and asks the parent to fill it, which the parent does by sending add messages back. A
// clicked entry notifies the list, whose report makes the menu read the entry's value, destroy the
// list and tell the parent. A mark in the button's user data links closing and opening: it is set
// when the list goes and cleared on the next update. The default entry lays out an optional icon
// and text and colours them by state.
constexpr u32 LIST_STYLES = 0x4028;
constexpr u32 BUTTON_STYLES = 0x80;

constexpr u32 ENTRY_CHILD_ICON = 0, ENTRY_CHILD_TEXT = 1;
constexpr u32 ENTRY_ICON_STYLES = 0x1300, ENTRY_TEXT_STYLES = 0xa0200;
constexpr u32 ENTRY_TEXT_FONT = 64;
constexpr u32 COLOR_DISABLED = 0xFFA0A0A0, COLOR_HOVER = 0xFFFFEAB8, COLOR_NORMAL = 0xFFF0F0F0;
constexpr u32 PLACE_ICON = 134, PLACE_TEXT = 96;

u32 Button(u32 menuId) {
    return FrameGetChild(menuId, UI_DROP_MENU_CHILD_BUTTON);
}
// Returns 0 while the menu is closed; the other functions use this as the test for an open list.
u32 List(u32 menuId) {
    return FrameGetChild(menuId, CTL_LIST_ENTRIES);
}

// The list hangs under the button at its own measured size.
void PlaceList(u32 menuId) {
    const u32 list = List(menuId);
    if (!list) return;
    FrameVec2 size{0, 0};
    FrameGetLayout(menuId, nullptr, &size, nullptr, nullptr);
    // The menu's width is offered to the list. y grows upwards from the menu's lower edge, so a
    // list measuring 80 high is placed at -80 and its top touches the menu. This must run again
    // whenever entries or the menu's size change.
    const FrameVec2 measured = FrameMeasure(list, {size.x, 0});
    FrameSetPosition(list, {0, -measured.y}, measured);
}

void OpenList(u32 menuId) {
    ASSERTMSG(!FrameGetChild(menuId, CTL_LIST_ENTRIES), "!FrameGetChild(thisFrame, CTL_LIST_ENTRIES)");
    const u32 list = FrameCreate(menuId, LIST_STYLES, CTL_LIST_ENTRIES, CtlFrameListProc, nullptr, nullptr);
    if (!list) return;
    FrameSubclass(list, UiCtlTipProc, 0);
    PlaceList(menuId);
    // Comes last because the parent answers with add messages, which assert that the list exists.
    FrameNotifyParent(menuId, UI_DROP_MENU_NOTIFY_FILL, 0, 0);
}

void AddEntry(u32 menuId, const UiCtlDropMenuEntry *entry, bool enabled) {
    ASSERTMSG(entry, "entry");
    const u32 list = List(menuId);
    ASSERTMSG(list, "listFrame");
    // A record without a procedure of its own gets the default entry.
    const FrameProc proc = entry->param.entryProc ? entry->param.entryProc : UiCtlDropMenuEntryProc;
    const u32 item = CtlFrameListAddItem(list, enabled ? 0 : FRAME_STYLE_DISABLED, 0, proc, (void *)&entry->param);
    // The value is kept on the item's frame, where OnListNotify finds it on a choice. It is set
    // after creation, so the entry cannot read it while handling its create message.
    if (item) FrameSetUserData(item, entry->value);
    PlaceList(menuId);
}

void OnListNotify(u32 menuId, const FrameNotifyData &note) {
    if (note.notifyId == FRAME_NOTIFY_DESTROYING) {
        // A press on the button that closed the list must not open it again in the same frame.
        const u32 button = Button(menuId);
        // 1 marks the list as just closed, and OnButtonNotify then refuses to open. The update
        // message registered next removes the mark again.
        FrameSetUserData(button, 1);
        FrameRegisterMessage(menuId, FRAME_MSG_UPDATE);
        FrameSendMessage(button, UI_TOGGLE_MSG_ON, nullptr, nullptr);
        return;
    }
    if (note.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !note.value2) return;
    const CtlFrameListItemNote &item = *(const CtlFrameListItemNote *)note.value2;
    // 6 is the code UiCtlDropMenuEntryProc sends on a click; other item notifications are ignored.
    if (item.code != 6) return;
    // Must be read before the list is destroyed, because the item goes with it. Destroying can
    // also bring down the menu, hence the check before the parent is told.
    const u32 value = FrameGetUserData(item.itemId);
    FrameDestroy(note.childId);
    if (FrameIsValid(menuId)) FrameNotifyParent(menuId, UI_DROP_MENU_NOTIFY_CHOSEN, value, 0);
}

void OnButtonNotify(u32 menuId, const FrameNotifyData &note) {
    const u32 button = note.childId;
    // 7 asks to open and 6 to close. While the just-closed mark is set the button is only reset
    // and no list is made.
    if (note.notifyId == 7) {
        if (FrameGetUserData(button) == 0)
            OpenList(menuId);
        else
            FrameSendMessage(button, UI_TOGGLE_MSG_ON, nullptr, nullptr);
    } else if (note.notifyId == 6) {
        if (const u32 list = List(menuId)) FrameDestroy(list);
    }
}

// ---- Entry

void EntryApplyState(u32 frameId) {
    // Disabled wins over hover: a disabled entry under the pointer stays grey and its icon is not
    // highlighted.
    const bool enabled = FrameIsEnabled(frameId), hovered = FrameIsMouseOver(frameId);
    if (const u32 text = FrameGetChild(frameId, ENTRY_CHILD_TEXT)) {
        const u32 color = !enabled ? COLOR_DISABLED : hovered ? COLOR_HOVER : COLOR_NORMAL;
        CtlTextSetColor(text, &color);
    }
    if (const u32 icon = FrameGetChild(frameId, ENTRY_CHILD_ICON))
        FrameSendMessage(icon, UI_TOGGLE_MSG_HIGHLIGHT, (void *)(unsigned_ptr)(enabled && hovered ? 1 : 0),
                         nullptr);
    if (FrameIsValid(frameId)) FrameInvalidate(frameId);
}

// The entry's layout: 2 units in from the left and right, the icon at the left (centred) and 4 units after
// it the text filling the rest.
void EntryArrange(u32 frameId, FrameRect margins) {
    // margins is a local copy that shrinks with each step, so the icon must be placed before the
    // text. Without an icon the text starts at the left inset.
    FrameMarginsInset(2, 0x4 | 0x8, &margins);
    if (const u32 icon = FrameGetChild(frameId, ENTRY_CHILD_ICON)) {
        FrameMarginsPlace(icon, PLACE_ICON, &margins, nullptr);
        FrameMarginsInset(4, 0x4, &margins);
    }
    if (const u32 text = FrameGetChild(frameId, ENTRY_CHILD_TEXT)) FrameMarginsPlace(text, PLACE_TEXT, &margins, nullptr);
}

// The same steps measured: the children side by side at their own sizes.
FrameVec2 EntryMeasure(u32 frameId) {
    // The 4 is the left and right inset of 2 each. An icon of 20 by 16 and a text of 50 by 14 give
    // 4 + 20 + 4 + 50 = 78 wide and 16 high. Must stay in step with EntryArrange.
    FrameVec2 size{4, 0};
    if (const u32 icon = FrameGetChild(frameId, ENTRY_CHILD_ICON)) {
        const FrameVec2 s = FrameMeasureUnbounded(icon);
        size = {size.x + s.x + 4, std::max(size.y, s.y)};
    }
    if (const u32 text = FrameGetChild(frameId, ENTRY_CHILD_TEXT)) {
        const FrameVec2 s = FrameMeasureUnbounded(text);
        size = {size.x + s.x, std::max(size.y, s.y)};
    }
    return size;
}

} // namespace

i32 UiCtlDropMenuProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return UiCtlDropMenuInstanceProc(hdr, data, out);
}

i32 UiCtlDropMenuInstanceProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 menuId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const auto *param = *(const UiCtlDropMenuParam *const *)data;
        ASSERTMSG(param, "msg.createParam");
        // The button stays for the menu's whole life; only the list comes and goes.
        FrameCreate(menuId, BUTTON_STYLES, UI_DROP_MENU_CHILD_BUTTON, param->buttonProc, param->buttonParam, nullptr);
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        if (note.childCode == UI_DROP_MENU_CHILD_BUTTON)
            OnButtonNotify(menuId, note);
        else if (note.childCode == CTL_LIST_ENTRIES)
            OnListNotify(menuId, note);
        return 0;
    }
    // Runs once after a list has closed: it clears the mark so the button can open again, then
    // stops listening.
    case FRAME_MSG_UPDATE:
        FrameSetUserData(Button(menuId), 0);
        FrameUnregisterMessage(menuId, FRAME_MSG_UPDATE);
        return 0;
    // Null data means disabled. An open list is destroyed first, and since that may end the menu
    // too, the button is touched only if the menu is still valid.
    case FRAME_MSG_ENABLE:
        if (!data)
            if (const u32 list = List(menuId)) FrameDestroy(list);
        if (FrameIsValid(menuId)) FrameEnable(Button(menuId), data != nullptr);
        break;
    // Only the button counts; the list hangs outside the menu's measured size.
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = FrameMeasure(Button(menuId), {measure.availWidth, measure.availHeight});
        return 0;
    }
    // An open list was measured against the old width, so it is placed again.
    case FRAME_MSG_SIZE: {
        const i32 result = FrameCallBaseProc(hdr, data, out);
        PlaceList(menuId);
        return result;
    }
    case UI_DROP_MENU_MSG_ADD: AddEntry(menuId, (const UiCtlDropMenuEntry *)data, true); return 0;
    case UI_DROP_MENU_MSG_ADD_DISABLED: AddEntry(menuId, (const UiCtlDropMenuEntry *)data, false); return 0;
    case UI_DROP_MENU_MSG_ADD_DIVIDER: {
        const u32 list = List(menuId);
        ASSERTMSG(list, "listFrame");
        // data is itself the procedure here, not a pointer to a record.
        const FrameProc proc = data ? (FrameProc)data : UiCtlBorderProc;
        CtlFrameListAddItem(list, 0, UI_DROP_MENU_DIVIDER_CODE, proc, nullptr);
        PlaceList(menuId);
        return 0;
    }
    case UI_DROP_MENU_MSG_GET_BUTTON: {
        ASSERTMSG(out, "buttonFrameId");
        *(u32 *)out = Button(menuId);
        return 0;
    }
    // Keeps the list open and asks the parent for its entries again; each entry added places the
    // list anew. A closed menu needs nothing, as opening fills it.
    case UI_DROP_MENU_MSG_CLEAR: {
        const u32 list = List(menuId);
        if (!list) return 0;
        CtlSendMsg70(list);
        FrameNotifyParent(menuId, UI_DROP_MENU_NOTIFY_FILL, 0, 0);
        return 0;
    }
    case UI_DROP_MENU_MSG_SET_BUTTON_ART:
        return FrameSendMessage(Button(menuId), UI_TOGGLE_MSG_ART, data, out);
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCtlDropMenuEntryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const auto *param = *(const UiCtlDropMenuEntryParam *const *)data;
        ASSERTMSG(param, "msg.createParam");
        if (param->iconProc)
            FrameCreate(frameId, ENTRY_ICON_STYLES, ENTRY_CHILD_ICON, param->iconProc, param->iconParam, nullptr);
        if (param->text) {
            const u32 text =
                FrameCreate(frameId, ENTRY_TEXT_STYLES, ENTRY_CHILD_TEXT, CtlTextProc, (void *)param->text, nullptr);
            FrameSendMessage(text, CTLTEXT_MSG_SET_TEXT_FLAGS, (void *)(unsigned_ptr)ENTRY_TEXT_FONT,
                             nullptr);
        }
        // Needs the children created above, so that they start in the right colours.
        EntryApplyState(frameId);
        break;
    }
    // The base class runs first and may end the frame, so validity is checked before the children
    // are updated. Hovering works the same way.
    case FRAME_MSG_ENABLE: {
        const i32 result = FrameCallBaseProc(hdr, data, out);
        if (FrameIsValid(frameId)) EntryApplyState(frameId);
        return result;
    }
    case FRAME_MSG_MOUSE_HOVER: {
        const i32 result = FrameCallBaseProc(hdr, data, out);
        if (FrameIsValid(frameId)) EntryApplyState(frameId);
        return result;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        // The hover bar belongs to layer 0 and depends on the repaint that EntryApplyState
        // requests when hovering changes.
        if ((paint.layers & 1) && FrameIsMouseOver(frameId))
            UiArtDrawSelection(frameId, paint.client, 0, false, true, nullptr);
        break;
    }
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {0, 2, 0, 2}; return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        EntryArrange(frameId, {0, 0, size.clientWidth, size.clientHeight});
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        *((const FrameMsgMeasure *)data)->size = EntryMeasure(frameId);
        return 0;
    }
    case FRAME_MSG_MOUSE_UP: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        // A choice needs the left button released over the entry; releasing elsewhere chooses
        // nothing. The notification leads the menu to destroy the list with this entry in it, so
        // the frame must not be used afterwards.
        if (mouse.button == 0 && mouse.over) {
            FrameNotifyParent(frameId, 6, 0, 0);
            return 0;
        }
        break;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
