// The inventory window: the agent selector, the equipment pane over the border, the bags bar with the
// trash and one open bag below them. This file owns the choice of the open bag, the bags bar and the
// equipment pane; items move through the slots and the bag panel.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlinstance.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/hud/gmdoll.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/hud/gmposse.h"
#include "game/ui/game/inventory/invint.h"
#include "game/ui/uiart.h"
#include "game/ui/uiboxes.h"
#include "game/ui/uimsg.h"

#include <algorithm>

// Backgrounds by bar slot for a slot that is not the open one; RefreshBarSlot replaces the number
// with INV_SLOT_BACKGROUND_OPEN for the open bag. Slot 1, for example, shows 12 until its bag
// opens.
const u32 g_invBarBackgrounds[INV_BAR_SLOTS] = {10, 12, 11, 11, 12};
// Backgrounds for empty equipment slots, in the order of s_equipNames: the helm is index 4 and
// shows 0. A slot with an item uses INV_SLOT_BACKGROUND_FILLED instead, so both arrays must keep
// the same order.
const u32 g_invEquipBackgrounds[INV_EQUIP_SLOTS] = {6, 7, 1, 3, 0, 5, 2, 14, 9};

namespace {

// One fewer than the bar has slots: the fifth bar slot has no key action and gets no key label.
constexpr u32 KEY_ACTIONS = 4; // 178-181 open bags 0-3
constexpr u32 TEXT_TITLE = 849, TEXT_TITLE_AGENT = 51772;
// Vertical gaps used by LayoutWindow. GAP_BAG counts only while a bag is shown.
constexpr f32 GAP_SELECTOR = 2, GAP_BAR = 5, GAP_BAG = 8;
constexpr u32 CHILD_STYLES = 0x300;
// The sizes of the bags bar and the equipment pane (their forms' default sizes).
constexpr f32 BAR_WIDTH = 250, BAR_HEIGHT = 52, PANE_WIDTH = 250, PANE_HEIGHT = 300;

u32 Word(const void *data, u32 index) {
    // Message records are read as plain 32-bit words. Null data reads as 0, but there is no length
    // check, so index must lie within the record of the message at hand.
    return data ? ((const u32 *)data)[index] : 0;
}

// ---- The window.

struct Window {
    // A bag slot or INV_BAG_NONE. The slot is also the child code of the bag's frame, so this
    // value finds the frame. During a drag, frames of other bags may exist as well, hidden.
    u32 openBag;
    u32 frameId;
};

Window *WindowOf(const FrameMsgHdr &hdr) {
    return CtlInstanceFromMsg<Window>(hdr);
}

// The pin query: the parent writes its answer through the notification's pointer.
u32 PinQuery(const Window *w) {
    // The parent has to write the answer while the notification runs, because the pointer is to a
    // local variable. A parent that does not answer leaves 0, which reads as not pinned.
    u32 answer = 0;
    FrameNotifyParent(w->frameId, INV_NOTIFY_PIN_QUERY, 0, (unsigned_ptr)&answer);
    return answer;
}

void MarkBar(const Window *w) {
    if (const u32 bar = FrameGetChild(w->frameId, INV_CHILD_BAGS_BAR))
        FrameSendMessage(bar, INV_BAR_MSG_MARK_OPEN, (void *)(unsigned_ptr)w->openBag, nullptr);
}

// Toggles: asking for the bag that is already open closes it, and so does a slot out of range or
// without a bag. Callers that only want the bag open go through OpenUnlessOpen.
void OpenBag(Window *w, u32 bagSlot) {
    const u32 was = w->openBag;
    // The old bag's frame goes before the request is examined, so an invalid request still closes
    // what was open. The hover path in OnWindowNotify clears openBag first in order to skip this
    // step.
    if (was != INV_BAG_NONE)
        if (const u32 open = FrameGetChild(w->frameId, was)) FrameDestroy(open);
    if (bagSlot == was || bagSlot > ITEM_BAG_SLOT_BASIC_LAST || !InvItems().itemCliBagSlotGetItem(bagSlot)) {
        // Closing leaves the preference alone, so the last opened bag stays remembered.
        w->openBag = INV_BAG_NONE;
        MarkBar(w);
        FrameInvalidatePosition(w->frameId);
        return;
    }
    w->openBag = bagSlot;
    // The frame may still exist, hidden by a hover during a drag. Dragging from bag 1 over bag 2
    // hides 1 and creates 2; going back to 1 finds its old frame here and shows it, so there are
    // never two children with one code.
    if (const u32 existing = FrameGetChild(w->frameId, bagSlot))
        FrameShow(existing, 1);
    else
        FrameCreate(w->frameId, CHILD_STYLES, bagSlot, InvBagProc, (void *)(unsigned_ptr)bagSlot, nullptr);
    MarkBar(w);
    FrameInvalidatePosition(w->frameId);
    FrameNotifyParent(w->frameId, INV_NOTIFY_OPENED, bagSlot, 0);
    // Stored one higher so that 0 can mean nothing remembered: slot 2 is saved as 3 and read back
    // as 3 - 1.
    PrefSetValue(INV_PREF_OPEN_BAG, bagSlot + 1);
}

void OpenUnlessOpen(Window *w, u32 bagSlot) {
    // Calling OpenBag for the open bag would close it.
    if (w->openBag != bagSlot) OpenBag(w, bagSlot);
}

void ShowAgent(const Window *w, u32 agent) {
    // The pane is told even when agent is 0, so that it empties its slots; only the title depends
    // on having an agent.
    if (const u32 pane = FrameGetChild(w->frameId, INV_CHILD_EQUIPMENT))
        FrameSendMessage(pane, INV_EQUIP_MSG_SHOW_AGENT, (void *)(unsigned_ptr)agent, nullptr);
    if (!agent) {
        FrameSetTitle(w->frameId, TextEncodeId(TEXT_TITLE));
        return;
    }
    const wchar *name = InvChars().charCliAgentGetName(agent);
    FrameSetTitle(w->frameId, TextEncode(TEXT_TITLE_AGENT, {TextParamCoded(10, TextEncodeId(TEXT_TITLE)),
                                                            TextParamCoded(11, name ? name : u"")}));
}

void OnWindowCreate(const FrameMsgHdr &hdr) {
    Window *w = CtlInstance<Window>::Create(hdr);
    w->frameId = hdr.frameId;
    // This has to be set before any bag is opened below, since OpenBag takes the value as the bag
    // to close.
    w->openBag = INV_BAG_NONE;
    FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_DROP, 0);
    // The bar is created before a bag is opened, because MarkBar reaches it as a child and skips
    // it when it is absent.
    FrameCreate(hdr.frameId, CHILD_STYLES, INV_CHILD_BAGS_BAR, InvBagsProc, nullptr, u"Bags");
    FrameCreate(hdr.frameId, CHILD_STYLES, INV_CHILD_EQUIPMENT, InvEquipmentProc, nullptr, u"Equipment");
    FrameCreate(hdr.frameId, CHILD_STYLES, INV_CHILD_BORDER, UiCtlBorderProc, nullptr, nullptr);
    FrameCreate(hdr.frameId, CHILD_STYLES, INV_CHILD_ROSTER, GmPosseRosterProc, nullptr, nullptr);
    const u32 remembered = PrefGetValue(INV_PREF_OPEN_BAG);
    // The pin wins over the remembered bag: while the parent reports it, the window starts with
    // the equipment pack and ignores the preference.
    if (PinQuery(w)) {
        OpenUnlessOpen(w, INV_BAG_EQUIPMENT_PACK);
    } else if (remembered != 0 && remembered != INV_BAG_NONE + 1) {
        // A remembered value past the carried bags reads as none.
        if (remembered - 1 <= ITEM_BAG_SLOT_BASIC_LAST) OpenUnlessOpen(w, remembered - 1);
    }
    // The roster was created above and already has its selection. If it gives no answer, agent
    // stays 0 and the pane starts empty under the plain title.
    u32 agent = 0;
    if (const u32 roster = FrameGetChild(hdr.frameId, INV_CHILD_ROSTER))
        FrameSendMessage(roster, POSSE_MSG_GET_SELECTED, nullptr, &agent);
    ShowAgent(w, agent);
    for (u32 k = 0; k < KEY_ACTIONS; ++k) FrameRegisterKey(hdr.frameId, INV_KEY_ACTION_BAG_FIRST + k, 4);
    FrameRegisterMessage(hdr.frameId, UI_MSG_BAGS_SWAPPED);
    FrameRegisterMessage(hdr.frameId, UI_MSG_INVENTORY_LIMITS_CHANGED);
}

void OnWindowNotify(Window *w, const FrameNotifyData &n) {
    const u32 code = n.childCode;
    // The bag panels use their slot as child code, so low codes are bags and the codes in the
    // switch belong to the fixed children.
    if (code <= ITEM_BAG_SLOT_BASIC_LAST) {
        if (n.notifyId == INV_BAG_NOTIFY_DRAG_ENDED) {
            // Hovering during the drag may have left several hidden bag frames. With the drag over
            // they are no longer needed, and all but the open one are destroyed.
            for (u32 b = 0; b <= ITEM_BAG_SLOT_BASIC_LAST; ++b)
                if (b != w->openBag)
                    if (const u32 other = FrameGetChild(w->frameId, b)) FrameDestroy(other);
        } else if (n.notifyId == INV_BAG_NOTIFY_REBUILT) {
            FrameInvalidatePosition(w->frameId);
        }
        return;
    }
    switch (code) {
    case INV_CHILD_BAGS_BAR:
        // The numbers are those InvBagsProc sends: 6 for a click, 7 for a hover, with the bar slot
        // in value1. It is used directly as a bag slot, which holds because s_bagMap maps each
        // slot to itself.
        if (n.notifyId == 6) {
            if (n.value1 != INV_BAG_EQUIPMENT_PACK) FrameNotifyParent(w->frameId, INV_NOTIFY_PICKED, 0, 0);
            // A click on the open bag leaves it open; the bar does not toggle.
            OpenUnlessOpen(w, n.value1);
        } else if (n.notifyId == 7) {
            const u32 bag = n.value1;
            if (bag == w->openBag || !InvItems().itemCliBagSlotGetItem(bag)) return;
            // While pinned, hovering does not change the open bag, although a click still does.
            if (PinQuery(w)) return;
            // The hovered bag replaces the open one; the open one's frame stays hidden until its drag ends.
            if (w->openBag != INV_BAG_NONE)
                if (const u32 open = FrameGetChild(w->frameId, w->openBag)) FrameShow(open, 0);
            // Forgetting the open bag first keeps OpenBag from destroying its frame, which must
            // outlive the drag that started in it.
            w->openBag = INV_BAG_NONE;
            FrameInvalidatePosition(w->frameId);
            OpenBag(w, bag);
        }
        return;
    case INV_CHILD_EQUIPMENT:
        // Here 6 and 7 come from the equipment pane and mean its equipment sets button and its PvP
        // item button, unlike the bar's numbers above.
        if (n.notifyId == 6) FrameNotifyParent(w->frameId, INV_NOTIFY_EQUIP_SETS, 0, 0);
        if (n.notifyId == 7) FrameNotifyParent(w->frameId, INV_NOTIFY_PVP_ITEM, 0, 0);
        return;
    case INV_CHILD_ROSTER:
        if (n.notifyId == POSSE_NOTIFY_SELECTED) ShowAgent(w, n.value1);
        return;
    }
}

// The open bag's frame of the window (null when none is open or shown).
u32 OpenBagFrame(const Window *w) {
    if (w->openBag == INV_BAG_NONE) return 0;
    const u32 bag = FrameGetChild(w->frameId, w->openBag);
    // A hidden frame counts as no bag, so a bag hidden by a hover takes up no room in the layout.
    return bag && FrameIsShown(bag) ? bag : 0;
}

FrameVec2 Measure(u32 frame, f32 width) {
    // The height is passed as 0 and only the width limits the child. A missing child measures as 0
    // by 0 and so takes no space of its own.
    return frame ? FrameMeasure(frame, {width, 0}) : FrameVec2{0, 0};
}

// From the top: selector, 2 px, border around the equipment pane, 5 px, bags bar, 8 px and the open bag.
void LayoutWindow(const Window *w, f32 width, f32 height, FrameVec2 *measured) {
    // One routine serves both passes so that measuring and placing cannot drift apart: with
    // measured set, frames stay where they are and only the total is worked out. Measuring starts
    // at height 0 and top runs negative. With a selector of 30, the pane's 300, the bar's 52 and a
    // bag of 100, top ends at -497, and height - top gives 497.
    const u32 roster = FrameGetChild(w->frameId, INV_CHILD_ROSTER);
    const u32 border = FrameGetChild(w->frameId, INV_CHILD_BORDER);
    const u32 pane = FrameGetChild(w->frameId, INV_CHILD_EQUIPMENT);
    const u32 bar = FrameGetChild(w->frameId, INV_CHILD_BAGS_BAR);
    const u32 bag = OpenBagFrame(w);
    const FrameVec2 r = Measure(roster, width), p = Measure(pane, width), b = Measure(bar, width);
    // The widest of the three fixed parts, capped at the width on offer. The bag is left out
    // because it is measured at this width later: with 400 on offer, a selector of 200 and pane
    // and bar of 250, everything becomes 250 wide.
    const f32 content = std::min(width, std::max({r.x, p.x, b.x}));
    f32 top = height;
    auto place = [&](u32 frame, f32 h) {
        // y runs upwards from the bottom edge, so the height comes off first and top is then the
        // lower edge of the frame.
        top -= h;
        if (frame && !measured) FrameSetPosition(frame, {0, top}, {content, h});
    };
    place(roster, r.y);
    top -= GAP_SELECTOR;
    // The border covers the same rectangle as the pane. It is placed before place() lowers top, so
    // it subtracts the pane's height itself.
    if (!measured && border) FrameSetPosition(border, {0, top - p.y}, {content, p.y});
    place(pane, p.y);
    top -= GAP_BAR;
    place(bar, b.y);
    if (bag) {
        top -= GAP_BAG;
        const FrameVec2 g = Measure(bag, content);
        if (measured)
            top -= g.y;
        else
            FrameSetPosition(bag, {0, 0}, {content, std::max(top, g.y)});
    }
    if (measured) *measured = {content, height - top};
}

i32 KeyAction(const void *data) {
    // Without data the result is -1, which lies below the first bag action in the signed
    // comparison and so falls outside the window's keys.
    return data ? (i32)((const FrameKeyMsg *)data)->key : -1;
}

} // namespace

// Cases that return keep the message from the base procedure; those that break pass it on after
// doing their own part.
i32 InvFrameProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: OnWindowCreate(hdr); return 0;
    case FRAME_MSG_DESTROY: CtlInstance<Window>::Destroy(hdr); return 0;
    case FRAME_MSG_NOTIFY: OnWindowNotify(WindowOf(hdr), *(const FrameNotifyData *)data); return 0;
    case FRAME_MSG_KEY_DOWN: {
        const i32 key = KeyAction(data);
        if (key < (i32)INV_KEY_ACTION_BAG_FIRST || key >= (i32)(INV_KEY_ACTION_BAG_FIRST + KEY_ACTIONS))
            break;
        Window *w = WindowOf(hdr);
        const u32 bag = (u32)key - INV_KEY_ACTION_BAG_FIRST;
        // The key of an empty bag slot is still consumed, and the open bag stays as it is.
        if (!InvItems().itemCliBagSlotGetItem(bag)) return 1;
        FrameNotifyParent(hdr.frameId, INV_NOTIFY_PICKED, 0, 0);
        OpenUnlessOpen(w, bag);
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // A null last argument selects the placing pass; the measuring case below passes a size to
        // fill in.
        LayoutWindow(WindowOf(hdr), size.clientWidth, size.clientHeight, nullptr);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        FrameVec2 size{};
        LayoutWindow(WindowOf(hdr), m.availWidth, 0, &size);
        if (m.size) *m.size = size;
        return 0;
    }
    case FRAME_MSG_DRAG_OVER: {
        const FrameDragTargetMsg &drag = *(const FrameDragTargetMsg *)data;
        // Only gold dragged from storage is accepted by the window itself; for other kinds the
        // answer is left as it came.
        if (drag.accept && drag.kind == INV_DRAG_GOLD_STORAGE) *drag.accept = INV_ACCEPT_GOLD;
        return 0;
    }
    case INV_MSG_OPEN_EQUIPMENT_PACK: {
        Window *w = WindowOf(hdr);
        if (w->openBag != INV_BAG_EQUIPMENT_PACK) OpenBag(w, INV_BAG_EQUIPMENT_PACK);
        return 0;
    }
    case INV_MSG_OPEN_REMEMBERED: {
        Window *w = WindowOf(hdr);
        const u32 remembered = PrefGetValue(INV_PREF_OPEN_BAG);
        // Zero means nothing remembered. The pin is not asked here, unlike at creation and in the
        // open and toggle messages.
        if (remembered && remembered - 1 <= ITEM_BAG_SLOT_BASIC_LAST) OpenUnlessOpen(w, remembered - 1);
        return 0;
    }
    case INV_MSG_OPEN:
    case INV_MSG_TOGGLE: {
        Window *w = WindowOf(hdr);
        // The pointer value itself is the bag slot, so it must not be dereferenced.
        const u32 bag = (u32)(unsigned_ptr)data;
        if (PinQuery(w)) return 0;
        if (hdr.msgId == INV_MSG_TOGGLE)
            OpenBag(w, bag);
        else
            OpenUnlessOpen(w, bag);
        return 0;
    }
    case INV_MSG_GET_OPEN:
        if (out) *(u32 *)out = WindowOf(hdr)->openBag;
        return 0;
    case UI_MSG_BAGS_SWAPPED:
    case UI_MSG_INVENTORY_LIMITS_CHANGED: {
        // The bag panel of a changed slot destroys itself; the window forgets it.
        Window *w = WindowOf(hdr);
        // A swap names two slots, in words 1 and 2. A limits change names one, in word 1, and
        // copying it to b lets a single test serve both.
        const u32 a = Word(data, 1), b = hdr.msgId == UI_MSG_BAGS_SWAPPED ? Word(data, 2) : a;
        if (w->openBag == a || w->openBag == b) {
            // If the slot stayed in openBag, the next request for the same bag would look like a
            // toggle and close it instead of opening it.
            w->openBag = INV_BAG_NONE;
            MarkBar(w);
            FrameInvalidatePosition(hdr.frameId);
        }
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- The bags bar.

namespace {

// The bag slot each bar slot shows.
constexpr u32 s_bagMap[INV_BAR_SLOTS] = {0, 1, 2, 3, 4};

struct Bar {
    // The item of the bag in each bar slot, 0 for an empty one. This is a cached copy that
    // InvBagsProc keeps up to date from the inventory messages.
    u32 items[INV_BAR_SLOTS];
    u32 frameId;
    // The bag slot to highlight, set by the window through INV_BAR_MSG_MARK_OPEN.
    u32 open;
};

Bar *BarOf(const FrameMsgHdr &hdr) {
    return CtlInstanceFromMsg<Bar>(hdr);
}

void RefreshBarSlot(const Bar *bar, u32 i) {
    const u32 slot = FrameGetChild(bar->frameId, i);
    if (!slot) return;
    FrameSendMessage(slot, INV_SLOT_MSG_SET_ITEM, (void *)(unsigned_ptr)bar->items[i], nullptr);
    FrameSendMessage(
        slot, INV_SLOT_MSG_SET_FLAGS,
        (void *)(unsigned_ptr)(INV_SLOT_ACCEPT_LOOSE_BAG | INV_SLOT_ACCEPT_BAG | INV_SLOT_ACCEPT_MOVE),
        nullptr);
    const u32 background = i == bar->open ? INV_SLOT_BACKGROUND_OPEN : g_invBarBackgrounds[i];
    FrameSendMessage(slot, INV_SLOT_MSG_SET_BACKGROUND, (void *)(unsigned_ptr)background, nullptr);
}

// The remap table goes from key to action, so finding the label for a slot means searching it
// backwards. The lowest key number wins: if keys 20 and 50 both trigger the second bag action,
// slot 1 shows 20. An action without a key sends 0.
void RefreshKeys(const Bar *bar) {
    u32 table[FRAME_KEY_COUNT] = {};
    FrameKeyGetRemapTable(FRAME_KEY_COUNT, table);
    for (u32 i = 0; i < KEY_ACTIONS; ++i) {
        u32 key = 0;
        for (u32 k = 0; k < FRAME_KEY_COUNT; ++k)
            if (table[k] == INV_KEY_ACTION_BAG_FIRST + i) {
                key = k;
                break;
            }
        if (const u32 slot = FrameGetChild(bar->frameId, i))
            FrameSendMessage(slot, INV_SLOT_MSG_SET_KEY, (void *)(unsigned_ptr)key, nullptr);
    }
}

// Decides what dropping an item on bar slot i means. A bag that already has a bag slot is swapped
// or put away, a loose bag is equipped if the slot is empty, an equipped item is taken off into
// bag i, and the rest moves into bag i.
void BarMove(const Bar *bar, u32 i, u32 item, bool shift) {
    const UiItemCliProcs &items = InvItems();
    if (InvItemType(item) == ITEM_TYPE_BAG) {
        bool providesBag = false;
        const u32 fills = InvBagItemSlot(item, &providesBag);
        if (fills != INV_BAG_NONE) {
            // The bags trade places when the dragged one provides its bag or the target is empty.
            // Otherwise the dragged bag goes as an item into the bag in slot i.
            if (providesBag || !bar->items[i])
                items.itemCliSwapBags((i32)fills, (i32)i);
            else
                items.itemCliMoveBag(item, (i32)i, INV_ANY_SLOT);
            return;
        }
        // A loose bag dropped on an occupied slot matches neither branch and continues below like
        // any ordinary item, ending up inside that bag.
        if (!bar->items[i]) {
            items.itemCliEquipBag(item, (i32)i);
            return;
        }
    }
    const u32 equipSlot = items.itemCliGetEquipSlot(item);
    // ITEM_EQUIP_SLOTS stands for not equipped. For an equipped item the wearer is found through
    // its inventory; without an inventory or an agent nothing is moved.
    if (equipSlot != ITEM_EQUIP_SLOTS) {
        const u32 inventory = items.itemCliGetInventoryId(item);
        if (const u32 owner = inventory ? GmItemGetInventoryAgent(inventory) : 0)
            GmItemGiveToAgent(owner, equipSlot, i, INV_ANY_SLOT);
        return;
    }
    InvBroadcastMove(item, i, INV_ANY_SLOT, InvSplit(item, shift));
}

void OnBarCreate(const FrameMsgHdr &hdr) {
    Bar *bar = CtlInstance<Bar>::Create(hdr);
    bar->frameId = hdr.frameId;
    bar->open = INV_BAG_NONE;
    static const wchar *const names[INV_BAR_SLOTS] = {u"Slot1", u"Slot2", u"Slot3", u"Slot4", u"Slot5"};
    for (u32 i = 0; i < INV_BAR_SLOTS; ++i) {
        bar->items[i] = InvItems().itemCliBagSlotGetItem(s_bagMap[i]);
        InvSlotCreate(hdr.frameId, CHILD_STYLES, i, names[i]);
        // The slot frame has to exist first, since the refresh sends its messages to the child.
        RefreshBarSlot(bar, i);
    }
    FrameCreate(hdr.frameId, CHILD_STYLES, INV_BAR_CHILD_TRASH, InvTrashProc, nullptr, u"Trash");
    RefreshKeys(bar);
    FrameApplyForm(hdr.frameId, u"Inventory-Bags");
    for (u32 msg : {UI_MSG_INVENTORY_FIRST_USE, UI_MSG_BAGS_SWAPPED, UI_MSG_INVENTORY_LIMITS_CHANGED})
        FrameRegisterMessage(hdr.frameId, msg);
}

} // namespace

i32 InvBagsProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: OnBarCreate(hdr); return 0;
    case FRAME_MSG_DESTROY: CtlInstance<Bar>::Destroy(hdr); return 0;
    case FRAME_MSG_KEY_REMAP: RefreshKeys(BarOf(hdr)); break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        // The size is fixed, whatever width is offered; LayoutWindow relies on this height for the
        // bar.
        if (m.size) *m.size = {BAR_WIDTH, BAR_HEIGHT};
        return 0;
    }
    case INV_BAR_MSG_MARK_OPEN: {
        Bar *bar = BarOf(hdr);
        bar->open = (u32)(unsigned_ptr)data;
        // All slots are refreshed because the highlight both leaves the old slot and reaches the
        // new one.
        for (u32 i = 0; i < INV_BAR_SLOTS; ++i) RefreshBarSlot(bar, i);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        Bar *bar = BarOf(hdr);
        // Only the bag slots are handled here; the trash is also a child, and its code lies
        // outside their range.
        if (n.childCode >= INV_BAR_SLOTS) return 0;
        if (n.notifyId == INV_SLOT_NOTIFY_CLICK) FrameNotifyParent(hdr.frameId, 6, n.childCode, 0);
        if (n.notifyId == INV_SLOT_NOTIFY_HOVER) FrameNotifyParent(hdr.frameId, 7, n.childCode, 0);
        // value2 carries a pointer to two words, the item and whether shift was held. It is read
        // at once, while the sender's record is still valid.
        if (n.notifyId == INV_SLOT_NOTIFY_MOVE && n.value2) {
            const u32 *move = (const u32 *)n.value2;
            BarMove(bar, n.childCode, move[0], move[1] != 0);
        }
        return 0;
    }
    case UI_MSG_INVENTORY_FIRST_USE: {
        Bar *bar = BarOf(hdr);
        const u32 slot = Word(data, 1);
        if (slot >= INV_BAR_SLOTS) return 0;
        // Word 1 names the slot and word 2 its new item, which goes into the cache before the slot
        // is redrawn from it.
        bar->items[slot] = Word(data, 2);
        RefreshBarSlot(bar, slot);
        return 0;
    }
    case UI_MSG_BAGS_SWAPPED: {
        Bar *bar = BarOf(hdr);
        const u32 a = Word(data, 1), b = Word(data, 2);
        if (a >= INV_BAR_SLOTS || b >= INV_BAR_SLOTS) return 0;
        // The cached items are exchanged without asking the item client again. Both slots must be
        // bar slots; if either is not, the bar stays unchanged.
        std::swap(bar->items[a], bar->items[b]);
        RefreshBarSlot(bar, a);
        RefreshBarSlot(bar, b);
        return 0;
    }
    case UI_MSG_INVENTORY_LIMITS_CHANGED: {
        Bar *bar = BarOf(hdr);
        const u32 slot = Word(data, 1);
        if (slot >= INV_BAR_SLOTS) return 0;
        // The limits change is taken as the bag having left its slot, so the slot is shown empty
        // until a later message fills it.
        bar->items[slot] = 0;
        RefreshBarSlot(bar, slot);
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- The trash.

namespace {

constexpr u32 TRASH_BOX = 0;
constexpr u32 TEXT_TRASH_PROMPT = 793, TEXT_TRASH_YES = 23, TEXT_TRASH_NO = 24;

// Items are accepted in general, bags with conditions: a bag item is refused when it provides its
// bag or when its slot comes back as 0. A missing item and other drag kinds are refused too.
bool TrashAccepts(u32 kind, u32 item) {
    if (!item) return false;
    if (kind == INV_DRAG_ITEM) return true;
    if (kind != INV_DRAG_BAG_ITEM) return false;
    bool providesBag = false;
    const u32 fills = InvBagItemSlot(item, &providesBag);
    return !providesBag && fills != 0;
}

} // namespace

i32 InvTrashProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_DROP, 0); return 0;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        // The picture belongs to the layer of bit 0 and is drawn only when that layer is being
        // painted.
        if (paint.layers & 1)
            FrameAddArt(hdr.frameId, paint.client, UiArtFile(INV_ART_TRASH), {32, 32}, {0, 0}, {32, 32}, 7, 0,
                        0, nullptr);
        break;
    }
    case FRAME_MSG_DRAG_OVER: {
        const FrameDragTargetMsg &drag = *(const FrameDragTargetMsg *)data;
        const u32 item = drag.payload ? *(const u32 *)drag.payload : 0;
        if (drag.accept) *drag.accept = TrashAccepts(drag.kind, item) ? 4 : 0;
        return 0;
    }
    case FRAME_MSG_DROP: {
        const FrameDragTargetMsg &drag = *(const FrameDragTargetMsg *)data;
        const u32 item = drag.payload ? *(const u32 *)drag.payload : 0;
        // The drop is tested by the same rule as the hover, so it does not depend on an earlier
        // answer.
        if (!TrashAccepts(drag.kind, item)) return 0;
        // One question at a time: a second drop replaces the box that is still waiting, and the
        // first item is left alone.
        if (const u32 old = FrameGetChild(hdr.frameId, TRASH_BOX)) FrameDestroy(old);
        const wchar *name = InvItems().itemCliGetName(item, 255, 0);
        const wchar *text = TextEncode(TEXT_TRASH_PROMPT, {TextParamCoded(10, name ? name : u"")});
        if (const u32 box = UiBoxCreate(hdr.frameId, TRASH_BOX, 0x289010, text)) {
            FrameSendMessage(box, DLG_MSG_SET_BTN_5_TEXT, (void *)TextEncodeId(TEXT_TRASH_YES), nullptr);
            FrameSendMessage(box, DLG_MSG_SET_BTN_2_TEXT, (void *)TextEncodeId(TEXT_TRASH_NO), nullptr);
            // The item travels with the box, so the confirmation applies to the item named in its
            // text. The notification below reads it back from the child's frame.
            FrameSetUserData(box, item);
        }
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode != TRASH_BOX) return 0;
        const u32 item = FrameGetUserData(n.childId);
        // The box closes itself after any answer; only its confirmation destroys the item.
        if (n.notifyId == DLG_MSG_NOTIFY_BTN_5 && item) InvItems().itemCliDestroy(item);
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- The equipment pane.

namespace {

constexpr u32 TEXT_EQUIP_SETS = 1160, TEXT_PVP_ITEM = 50515, TEXT_CAPE_TIP = 804, TEXT_NO_CAPE_TIP = 805;
// CAPE_STATUS is a lower bound: a guild status of 19 shows the empty cape slot, 20 or more shows
// the cape.
constexpr u32 CAPE_STATUS = 20, CAPE_BACKGROUND = 18, NO_CAPE_BACKGROUND = 17;
// Indexed by equipment slot. The same index gives the slot's child code, its background and its
// bit in the equip mask, so the order cannot change on its own.
const wchar *const s_equipNames[INV_EQUIP_SLOTS] = {u"PrimaryHand", u"SecondaryHand", u"ChestArmor",
                                                    u"LegArmor",    u"Helm",          u"Boots",
                                                    u"Gloves",      u"Costume1",      u"Costume2"};
const wchar *const s_visNames[INV_VIS_SELECTORS] = {u"VisCape", u"VisHelm", u"VisCostume1", u"VisCostume2"};
// Children shown only for the controlled character.
const u32 s_playerOnly[] = {
    INV_EQUIP_CHILD_SETS,          INV_EQUIP_CHILD_SLOT_FIRST + 7, INV_EQUIP_CHILD_SLOT_FIRST + 8,
    INV_EQUIP_CHILD_GOLD,          INV_EQUIP_CHILD_CAPE,           INV_EQUIP_CHILD_VIS_FIRST,
    INV_EQUIP_CHILD_VIS_FIRST + 1, INV_EQUIP_CHILD_VIS_FIRST + 2,  INV_EQUIP_CHILD_VIS_FIRST + 3};

// The background's class messages: 70 {flag} shows the hero's texture; 71 out: u32 whether it does.
constexpr u32 BACKGROUND_MSG_HERO = 70, BACKGROUND_MSG_IS_HERO = 71;
// The template storage menu's class messages: 70 {agent}, 71 {template type}; type 1 is equipment.
constexpr u32 SAVE_LOAD_MSG_AGENT = 70, SAVE_LOAD_MSG_TYPE = 71, SAVE_LOAD_TYPE_EQUIPMENT = 1;
constexpr u32 TEXT_SAVE_LOAD_TIP = 54245;

struct Pane {
    u32 frameId;
    u32 agent;
    // Looked up from agent in ShowPaneAgent; 0 when there is no agent or no inventory was found,
    // in which case the slots show as empty.
    u32 inventory;
    // The items as last shown. They let InvEquipmentProc recognize the slot an item has just left.
    u32 items[INV_EQUIP_SLOTS];
};

Pane *PaneOf(const FrameMsgHdr &hdr) {
    return CtlInstanceFromMsg<Pane>(hdr);
}

bool ShowsHero(const Pane *p) {
    // An agent of 0 counts as the player's own view, so an empty pane keeps the player's controls.
    return p->agent && p->agent != InvChars().charCliAgentGetControlled();
}

void RefreshEquip(Pane *p, u32 s) {
    bool active = false;
    const u32 item = p->inventory ? InvItems().itemCliInventoryGetEquipped(p->inventory, s, &active) : 0;
    // The cache is updated even when the slot frame is missing, since later item messages are
    // compared with it.
    p->items[s] = item;
    const u32 slot = FrameGetChild(p->frameId, INV_EQUIP_CHILD_SLOT_FIRST + s);
    if (!slot) return;
    FrameSendMessage(slot, INV_SLOT_MSG_SET_ITEM, (void *)(unsigned_ptr)item, nullptr);
    // The flags are built afresh and replace the old ones. Slots 0 and 1 are the hands and count
    // as weapons; armor slots are barred from equipping while another agent than the controlled
    // one is shown.
    u32 flags = item && !active ? INV_SLOT_INACTIVE : 0;
    if (s <= 1) flags |= INV_SLOT_WEAPON;
    if (GmItemMaskHasArmor(1u << s) && ShowsHero(p)) flags |= INV_SLOT_NO_EQUIP;
    FrameSendMessage(slot, INV_SLOT_MSG_SET_FLAGS, (void *)(unsigned_ptr)flags, nullptr);
    const u32 background = item ? INV_SLOT_BACKGROUND_FILLED : g_invEquipBackgrounds[s];
    FrameSendMessage(slot, INV_SLOT_MSG_SET_BACKGROUND, (void *)(unsigned_ptr)background, nullptr);
}

void RefreshCape(const Pane *p) {
    const UiGuildCliProcs &guild = *g_uiGuildCliSeam.Get();
    const u32 own = guild.guildCliGetMyGuildId();
    // Without a guild the id is 0 and the status is not asked for.
    const bool cape = own && guild.guildCliGetStatus(own) >= CAPE_STATUS;
    if (const u32 slot = FrameGetChild(p->frameId, INV_EQUIP_CHILD_CAPE)) {
        FrameSendMessage(slot, INV_SLOT_MSG_SET_BACKGROUND,
                         (void *)(unsigned_ptr)(cape ? CAPE_BACKGROUND : NO_CAPE_BACKGROUND), nullptr);
        InvSetTextTip(slot, TextEncodeId(cape ? TEXT_CAPE_TIP : TEXT_NO_CAPE_TIP));
    }
    // The first visibility selector is the cape's. It needs both a cape to show or hide and the
    // player's own view.
    if (const u32 vis = FrameGetChild(p->frameId, INV_EQUIP_CHILD_VIS_FIRST))
        FrameShow(vis, cape && !ShowsHero(p));
}

void ShowPaneAgent(Pane *p, u32 agent) {
    // The same agent is skipped only if its inventory was found. If it was not, a repeated message
    // tries the lookup again.
    if (agent == p->agent && p->inventory) return;
    p->agent = agent;
    p->inventory = agent ? GmItemGetAgentInventory(agent) : 0;
    const bool player = !ShowsHero(p);
    if (const u32 background = FrameGetChild(p->frameId, INV_EQUIP_CHILD_BACKGROUND))
        FrameSendMessage(background, BACKGROUND_MSG_HERO, (void *)(unsigned_ptr)!player, nullptr);
    if (const u32 menu = FrameGetChild(p->frameId, INV_EQUIP_CHILD_SAVE_LOAD))
        FrameSendMessage(menu, SAVE_LOAD_MSG_AGENT, (void *)(unsigned_ptr)agent, nullptr);
    for (u32 code : s_playerOnly)
        if (const u32 child = FrameGetChild(p->frameId, code)) FrameShow(child, player);
    for (u32 s = 0; s < INV_EQUIP_SLOTS; ++s) RefreshEquip(p, s);
    if (const u32 doll = FrameGetChild(p->frameId, INV_EQUIP_CHILD_DOLL))
        FrameSendMessage(doll, GM_AGENT_DOLL_MSG_SET_AGENT, (void *)(unsigned_ptr)agent, nullptr);
    // This must follow the loop over s_playerOnly, which shows the cape's selector for the player
    // regardless of the guild. RefreshCape then hides it again if there is no cape.
    if (player) RefreshCape(p);
}

// The pane's background picture: one texture for the controlled player, another for a hero, drawn whole.
struct Background {
    bool hero;
};

i32 EquipBackgroundProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: CtlInstance<Background>::Create(hdr); return 0;
    case FRAME_MSG_DESTROY: CtlInstance<Background>::Destroy(hdr); return 0;
    case BACKGROUND_MSG_HERO: {
        Background *b = CtlInstanceFromMsg<Background>(hdr);
        // The pointer carries a flag, not an address: any non-null value means hero.
        const bool hero = data != nullptr;
        // An unchanged flag causes no repaint.
        if (hero == b->hero) return 0;
        b->hero = hero;
        FrameInvalidate(hdr.frameId);
        return 0;
    }
    case BACKGROUND_MSG_IS_HERO:
        if (out) *(u32 *)out = CtlInstanceFromMsg<Background>(hdr)->hero;
        return 0;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (paint.layers & 1) {
            const u32 art =
                CtlInstanceFromMsg<Background>(hdr)->hero ? INV_ART_EQUIP_HERO : INV_ART_EQUIP_PLAYER;
            FrameAddArt(hdr.frameId, paint.client, UiArtFile(art), {256, 256}, {0, 0}, {256, 256}, 7, 0, 0,
                        nullptr);
        }
        break;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// A child of the pane on its drawing layer.
u32 PaneChild(u32 pane, u32 styles, u32 code, FrameProc proc, const void *param, const wchar *name,
              i32 layer) {
    const u32 child = FrameCreate(pane, styles, code, proc, (void *)param, name);
    if (child) FrameSetLayer(child, layer);
    return child;
}

void OnPaneCreate(const FrameMsgHdr &hdr) {
    Pane *p = CtlInstance<Pane>::Create(hdr);
    p->frameId = hdr.frameId;
    const u32 id = hdr.frameId;
    PaneChild(id, 0, INV_EQUIP_CHILD_BACKGROUND, EquipBackgroundProc, nullptr, u"Background", 0);
    PaneChild(id, 0x20000, INV_EQUIP_CHILD_SETS, UiCtlBtnProc, TextEncodeId(TEXT_EQUIP_SETS),
              u"ConfigEquipSets", 4);
    PaneChild(id, 0, INV_EQUIP_CHILD_DOLL, GmAgentDollProc, nullptr, u"Doll", 1);
    // The slots are made without items. The window fills them by sending INV_EQUIP_MSG_SHOW_AGENT
    // at the end of its own creation.
    for (u32 s = 0; s < INV_EQUIP_SLOTS; ++s) {
        const u32 slot = InvSlotCreate(id, 0, INV_EQUIP_CHILD_SLOT_FIRST + s, s_equipNames[s]);
        // Each slot takes exactly one kind of equipment, as a single bit: the helm, slot 4, gets
        // mask 16.
        FrameSendMessage(slot, INV_SLOT_MSG_SET_EQUIP_MASK, (void *)(unsigned_ptr)(1u << s), nullptr);
        FrameSetLayer(slot, 2);
    }
    if (const u32 gold = PaneChild(id, 0x9000, INV_EQUIP_CHILD_GOLD, GmGoldProc, nullptr, u"Gold", 5))
        FrameSubclass(gold, UiCtlHighlightProc, 0);
    const bool pvpOnly = InvChars().charCliIsPvpCharacter();
    // Whether the button exists is settled once, when the pane is created; it takes both a PvP
    // character and an outpost.
    if (pvpOnly && g_missionCliSeam.Get()->missionCliGetMap() == MISSION_MAP_OUTPOST)
        PaneChild(id, 0, INV_EQUIP_CHILD_PVP, UiCtlBtnProc, TextEncodeId(TEXT_PVP_ITEM), u"PvpItem", 3);
    if (const u32 cape = InvSlotCreate(id, 0, INV_EQUIP_CHILD_CAPE, u"Cape")) {
        FrameSetLayer(cape, 2);
        FrameSetTipPlacement(cape, 10, 5, {0, 0});
    }
    // The template storage menu for the equipment of the agent shown.
    if (const u32 menu =
            PaneChild(id, pvpOnly ? 0 : 1, INV_EQUIP_CHILD_SAVE_LOAD,
                      g_gmViewPanelSeam.Get()->templatesStorageMenuProc, nullptr, u"SaveLoad", 3)) {
        // Only the template type is set here; the agent follows from ShowPaneAgent each time the
        // pane changes over.
        FrameSendMessage(menu, SAVE_LOAD_MSG_TYPE, (void *)(unsigned_ptr)SAVE_LOAD_TYPE_EQUIPMENT, nullptr);
        InvSetTextTip(menu, TextEncodeId(TEXT_SAVE_LOAD_TIP));
        FrameSetTipPlacement(menu, 10, 5, {0, 0});
    }
    for (u32 v = 0; v < INV_VIS_SELECTORS; ++v)
        PaneChild(id, 0, INV_EQUIP_CHILD_VIS_FIRST + v, InvVisibilityStatusProc, (void *)(unsigned_ptr)v,
                  s_visNames[v], 3);
    FrameApplyForm(id, u"Inventory-Equipment");
    RefreshCape(p);
    for (u32 msg :
         {UI_MSG_INV_EQUIPMENT_19C, UI_MSG_GUILD_CHANGED, UI_MSG_GUILD_DATA_CHANGED,
          UI_MSG_GUILD_STATUS_CHANGED, UI_MSG_ITEM_CHANGED, UI_MSG_EQUIPMENT_CHANGED, UI_MSG_ITEM_UNEQUIPPED})
        FrameRegisterMessage(id, msg);
}

void OnPaneNotify(Pane *p, const FrameNotifyData &n) {
    if (n.childCode == INV_EQUIP_CHILD_SETS && n.notifyId == FRAME_NOTIFY_EX) {
        FrameNotifyParent(p->frameId, 6, 0, 0);
    } else if (n.childCode == INV_EQUIP_CHILD_PVP && n.notifyId == FRAME_NOTIFY_EX) {
        FrameNotifyParent(p->frameId, 7, 0, 0);
    } else if (n.childCode >= INV_EQUIP_CHILD_SLOT_FIRST &&
               n.childCode < INV_EQUIP_CHILD_SLOT_FIRST + INV_EQUIP_SLOTS &&
               n.notifyId == INV_SLOT_NOTIFY_EQUIP) {
        // Items enter the equipment only by equipping; plain moves onto these slots are ignored.
        const u32 s = n.childCode - INV_EQUIP_CHILD_SLOT_FIRST;
        // Dropping an item on the slot it already occupies does nothing, nor does a drop while no
        // agent is shown.
        if (!n.value1 || n.value1 == p->items[s] || !p->agent) return;
        u32 record[2] = {n.value1, p->agent};
        // The pane only announces the wish. Its slots change later, when the item and equipment
        // messages report the result.
        FrameBroadcastMessage(UI_MSG_EQUIP_DROP, record, nullptr);
    }
}

} // namespace

i32 InvEquipmentProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: OnPaneCreate(hdr); return 0;
    case FRAME_MSG_DESTROY: CtlInstance<Pane>::Destroy(hdr); return 0;
    case FRAME_MSG_NOTIFY: OnPaneNotify(PaneOf(hdr), *(const FrameNotifyData *)data); return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        if (m.size) *m.size = {PANE_WIDTH, PANE_HEIGHT};
        return 0;
    }
    case INV_EQUIP_MSG_SHOW_AGENT: ShowPaneAgent(PaneOf(hdr), (u32)(unsigned_ptr)data); return 0;
    case UI_MSG_INV_EQUIPMENT_19C: {
        const Pane *p = PaneOf(hdr);
        // Without an agent the answer is left untouched, so the sender keeps the value it put
        // there.
        if (out && p->agent) *(u32 *)out = p->agent;
        return 0;
    }
    case UI_MSG_GUILD_STATUS_CHANGED:
        // Only the own guild's status decides the cape.
        if (Word(data, 0) != g_uiGuildCliSeam.Get()->guildCliGetMyGuildId()) return 0;
        RefreshCape(PaneOf(hdr));
        return 0;
    case UI_MSG_GUILD_CHANGED:
    case UI_MSG_GUILD_DATA_CHANGED: RefreshCape(PaneOf(hdr)); return 0;
    case UI_MSG_ITEM_CHANGED:
    case UI_MSG_EQUIPMENT_CHANGED:
    case UI_MSG_ITEM_UNEQUIPPED: {
        Pane *p = PaneOf(hdr);
        // The item is in word 0 of an item change but in word 1 of the two equipment messages.
        const u32 item = hdr.msgId == UI_MSG_ITEM_CHANGED ? Word(data, 0) : Word(data, 1);
        for (u32 s = 0; s < INV_EQUIP_SLOTS; ++s) {
            bool active = false;
            const u32 now =
                p->inventory ? InvItems().itemCliInventoryGetEquipped(p->inventory, s, &active) : 0;
            // Comparing with both the cached and the current item catches both ends of a move: if
            // item 70 goes from slot 0 to slot 1, slot 0 matches by its cache and slot 1 by its
            // present content. Item 0 is excluded, as it would match every empty slot.
            if (item && (p->items[s] == item || now == item)) RefreshEquip(p, s);
        }
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
