// The material storage: a bag whose slots are indexed by crafting element, one compact element slot per
// material shown with its count and icon; any item dropped on it goes to its element's slot.
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltext.h"
#include "game/const/constitem.h"
#include "game/gamemsg.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/inventory/invint.h"
#include "game/ui/uiart.h"

#include <cmath>

namespace {

// Tested against the element row's value in Shown; a row with this bit set gets no slot.
constexpr u32 ELEMENT_HIDDEN_FLAG = 2;
// The numbers fit together: three columns 70 apart from x 4 put the last 60 wide slot at 144 to
// 204, leaving 4 of the 208 on the right. FRAME_MSG_SIZE divides by a literal 3, so a change to
// COLUMNS has to be made there too.
constexpr f32 COLUMNS = 3, STEP_X = 70, STEP_Y = 20, FIRST_X = 4, TOP = 4, WIDTH = 208;
constexpr u32 SLOT_MSG_BACKGROUND = 70, SLOT_MSG_HIGHLIGHT = 71, SLOT_MSG_ITEM = 72;
constexpr u32 SLOT_NOTIFY_CLICK = 6, SLOT_NOTIFY_DRAG_ENDED = 9;
constexpr u32 COUNT_TEXT = 4;
constexpr u32 COLOR_HIGHLIGHT = 0xFFFFFFFF, COLOR_HOLDING = 0xFFFFEAB8, COLOR_EMPTY = 0xFFA0A0A0;

// Whether an element shows in the material storage: the element table gives it a place there and does not
// keep it out with flag 2.
bool Shown(u32 element) {
    if (element >= INV_ELEMENTS) return false;
    const ConstItemElement *row = ConstItemGetElement(element);
    return !(row->value & ELEMENT_HIDDEN_FLAG) && row->position < INV_ELEMENTS;
}

// The child code of a shown element's slot: its place in the material storage, plus one.
u32 SlotCode(u32 element) {
    return ConstItemGetElement(element)->position + 1;
}

// State of the bag panel. Items is a copy of the item client's list, indexed by element with 0 for
// an empty place; slots counts the child frames made at creation and drives the measured height.
// Game messages update the copy, and Send then passes the entry on to the child slot. A drop
// leaves the copy alone: it just broadcasts a move request.
struct ElementBag {
    u32 frameId;
    u32 bagSlot;
    TArray<u32> items;
    u32 slots;
    // The element whose slot is lit, or INV_ELEMENT_NONE.
    u32 highlighted;
};

ElementBag *BagOf(const FrameMsgHdr &hdr) {
    return CtlInstanceFromMsg<ElementBag>(hdr);
}

// Returns 0 for a hidden element and for INV_ELEMENT_NONE, so Highlight can pass either without a
// test of its own.
u32 SlotOfElement(const ElementBag *bag, u32 element) {
    return Shown(element) ? FrameGetChild(bag->frameId, SlotCode(element)) : 0;
}

// The item id travels in the message's data pointer itself, not behind it; 0 tells the slot it is
// empty. An element past the end of the list also counts as empty.
void Send(const ElementBag *bag, u32 element) {
    const u32 item = element < bag->items.Count() ? bag->items[element] : 0;
    if (const u32 slot = SlotOfElement(bag, element))
        FrameSendMessage(slot, SLOT_MSG_ITEM, (void *)(unsigned_ptr)item, nullptr);
}

// Reads the list anew before sending, for changes whose record is not used to find a single entry.
// The double bound covers a bag with fewer or more places than the element table.
void SendAll(ElementBag *bag) {
    InvItems().itemCliBagSlotGetItems(bag->bagSlot, &bag->items);
    for (u32 e = 0; e < bag->items.Count() && e < INV_ELEMENTS; ++e) Send(bag, e);
}

// Keeps at most one slot lit. Drag-over calls this repeatedly, and the early return spares the
// slots a redraw while the element stays the same.
void Highlight(ElementBag *bag, u32 element) {
    if (element == bag->highlighted) return;
    if (const u32 old = SlotOfElement(bag, bag->highlighted))
        FrameSendMessage(old, SLOT_MSG_HIGHLIGHT, nullptr, nullptr);
    // Overwritten only after the old slot has been looked up and switched off, since that lookup
    // needs the previous value.
    bag->highlighted = element;
    if (const u32 now = SlotOfElement(bag, element))
        FrameSendMessage(now, SLOT_MSG_HIGHLIGHT, (void *)1, nullptr);
}

// The target place in the bag is the element number, not its position on the screen. Items without
// a shown element are dropped silently.
void MoveIn(ElementBag *bag, u32 item, bool split) {
    const u32 element = InvItems().itemCliGetElement(item);
    if (element == INV_ELEMENT_NONE || !Shown(element)) return;
    Highlight(bag, INV_ELEMENT_NONE);
    InvBroadcastMove(item, bag->bagSlot, element, InvSplit(item, split));
}

void OnCreate(const FrameMsgHdr &hdr) {
    ElementBag *bag = CtlInstance<ElementBag>::Create(hdr);
    bag->frameId = hdr.frameId;
    // Zero is a real element, so starting from it would make the first Highlight of element 0
    // return early.
    bag->highlighted = INV_ELEMENT_NONE;
    FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_DROP, 0);
}

} // namespace

// A started row counts in full: 36 slots make 12 rows and a height of 244, 37 make 13 rows and
// 264. The cast to f32 keeps the division from rounding down before ceil.
FrameVec2 InvElementBagMeasure(u32 slots) {
    return {WIDTH, STEP_Y * std::ceil((f32)slots / COLUMNS) + TOP};
}

// Cases that return 0 end the message here; size and paint break out instead, so the base
// procedure still runs after them.
i32 InvElementBagProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        OnCreate(hdr);
        ElementBag *bag = BagOf(hdr);
        // The create parameter is the bag slot (the storage window gives 5).
        bag->bagSlot = (u32)(unsigned_ptr) * (void **)data;
        // A zero parameter means "not given", so this panel cannot be asked to show bag slot 0.
        if (!bag->bagSlot) bag->bagSlot = INV_BAG_MATERIALS;
        InvItems().itemCliBagSlotGetItems(bag->bagSlot, &bag->items);
        for (u32 e = 0; e < bag->items.Count() && e < INV_ELEMENTS; ++e) {
            if (!Shown(e)) continue;
            // The child code comes from the element's position, while the create parameter is the
            // element itself: one decides where the slot sits, the other which icon and name it
            // shows.
            FrameCreate(hdr.frameId, 0, SlotCode(e), InvElementSlotProc, (void *)(unsigned_ptr)e, nullptr);
            // Has to follow FrameCreate, because Send finds the slot by its child code.
            Send(bag, e);
            ++bag->slots;
        }
        // 0x1000 is the value of INV_BAG_STYLE_NO_TITLE; without that style the titled panel is
        // layered over this frame.
        if (!(hdr.styles & 0x1000)) FrameSubclass(hdr.frameId, UiCtlTitledPanelProc, 0);
        for (u32 msg :
             {UI_MSG_BAG_ELEMENT_CHANGED, UI_MSG_BAG_CHANGED, UI_MSG_ITEM_MOVED, UI_MSG_ITEM_CHANGED})
            FrameRegisterMessage(hdr.frameId, msg);
        return 0;
    }
    case FRAME_MSG_DESTROY: CtlInstance<ElementBag>::Destroy(hdr); return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        if (m.size) *m.size = InvElementBagMeasure(BagOf(hdr)->slots);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // The slots in the order of their places, row by row (a bag shorter than the table leaves gaps
        // among the places, not on the screen).
        u32 i = 0;
        // Children were created in element order, so walking the codes is what puts them in order
        // of position.
        for (u32 code = 1; code <= INV_ELEMENTS; ++code) {
            const u32 slot = FrameGetChild(hdr.frameId, code);
            if (!slot) continue;
            // With a client height of 244, the fifth slot found (i = 4) gets column 1, row 1 and
            // lands at x 74, y 204; the first row lies at y 224 and the twelfth at y 4.
            const f32 column = (f32)(i % 3), row = (f32)(i / 3);
            ++i;
            FrameSetPosition(
                slot,
                {FIRST_X + STEP_X * column, size.clientHeight - TOP - STEP_Y * row - INV_ELEMENT_SLOT_HEIGHT},
                {INV_ELEMENT_SLOT_WIDTH, INV_ELEMENT_SLOT_HEIGHT});
        }
        break;
    }
    // The lit slot follows the dragged item's element, not the pointer, so hovering anywhere over
    // the panel shows where the item would go. Other drag kinds, INV_DRAG_BAG_ITEM among them, are
    // refused and clear the highlight.
    case FRAME_MSG_DRAG_OVER: {
        const FrameDragTargetMsg &drag = *(const FrameDragTargetMsg *)data;
        ElementBag *bag = BagOf(hdr);
        const u32 item = drag.payload ? *(const u32 *)drag.payload : 0;
        const u32 element =
            drag.kind == INV_DRAG_ITEM && item ? InvItems().itemCliGetElement(item) : INV_ELEMENT_NONE;
        const bool shown = element != INV_ELEMENT_NONE && Shown(element);
        if (drag.accept) *drag.accept = shown ? INV_ACCEPT_MOVE : INV_ACCEPT_NONE;
        Highlight(bag, shown ? element : INV_ELEMENT_NONE);
        return 0;
    }
    case FRAME_MSG_DRAG_ENTER:
        // Without a record there is no drag to show a target for, so the highlight goes out.
        if (!data) Highlight(BagOf(hdr), INV_ELEMENT_NONE);
        return 0;
    case FRAME_MSG_DROP: {
        const FrameDragTargetMsg &drag = *(const FrameDragTargetMsg *)data;
        const u32 item = drag.payload ? *(const u32 *)drag.payload : 0;
        if (drag.kind == INV_DRAG_ITEM && item)
            MoveIn(BagOf(hdr), item, (drag.modifiers & FRAME_MODIFIER_SHIFT) != 0);
        return 0;
    }
    // The same move without a drag: the record is {item, split}, and MoveIn applies the same
    // element checks as for a drop.
    case INV_BAG_MSG_MOVE_IN: {
        const u32 *move = (const u32 *)data;
        if (move) MoveIn(BagOf(hdr), move[0], move[1] != 0);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // Translated rather than passed through: a slot's click is 6, the same number as
        // INV_BAG_NOTIFY_DRAG_ENDED, so forwarding raw ids would report clicks as ended drags.
        // Clicks stop here.
        if (n.notifyId == SLOT_NOTIFY_DRAG_ENDED)
            FrameNotifyParent(hdr.frameId, INV_BAG_NOTIFY_DRAG_ENDED, 0, 0);
        return 0;
    }
    case UI_MSG_BAG_ELEMENT_CHANGED:
        if (data && ((const u32 *)data)[1] == BagOf(hdr)->bagSlot) SendAll(BagOf(hdr));
        return 0;
    // Both records hold the bag slot in word 2 and the element in word 3. UI_MSG_BAG_CHANGED puts
    // the item from word 1 there, while UI_MSG_ITEM_MOVED empties the place.
    case UI_MSG_BAG_CHANGED:
    case UI_MSG_ITEM_MOVED: {
        ElementBag *bag = BagOf(hdr);
        const u32 *record = (const u32 *)data;
        if (!record || record[2] != bag->bagSlot) return 0;
        const u32 element = record[3];
        // An element the bag does not have writes nothing.
        if (element >= bag->items.Count() || element >= INV_ELEMENTS) {
            LogPrintfA(2, "Inventory: element %u is past the material storage's %u", element,
                       bag->items.Count());
            return 0;
        }
        bag->items[element] = hdr.msgId == UI_MSG_BAG_CHANGED ? record[1] : 0;
        Send(bag, element);
        return 0;
    }
    // The record names an item but no place, so the list is read again and searched. The test for
    // a non-zero item matters because 0 would match the empty places.
    case UI_MSG_ITEM_CHANGED: {
        ElementBag *bag = BagOf(hdr);
        const u32 item = data ? ((const u32 *)data)[0] : 0;
        InvItems().itemCliBagSlotGetItems(bag->bagSlot, &bag->items);
        for (u32 e = 0; e < bag->items.Count() && e < INV_ELEMENTS; ++e)
            if (item && bag->items[e] == item) Send(bag, e);
        return 0;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (paint.layers & 1)
            FrameAddArtGrid(hdr.frameId, paint.client, UiArtFile(INV_ART_BAG_GRID), {64, 64}, 7, 0, 0,
                            nullptr);
        break;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- The element slot: the count and the element's icon.

namespace {

// State of one element slot. The bag sets item and highlight by message; both handlers go through
// ShowCount for text, colour and tip, then invalidate the frame so that paint picks the icon
// again. The mouse handlers turn a press into either a click or a drag, told apart by the bits in
// mouse.
struct ElementSlot {
    u32 background;
    FrameVec2 press;
    // Bit 1: button 0 went down here; bit 4: that press has become a drag. It goes 0, 1, 5 and
    // back to 0.
    u32 mouse;
    u32 frameId;
    u32 element;
    u32 item;
    bool dragging;
    bool highlight;
};

// Brings the text child and the tooltip in line with item and highlight. The text is created on
// the first call and found by its child code 1 afterwards.
void ShowCount(ElementSlot *s) {
    u32 text = FrameGetChild(s->frameId, 1);
    if (!text) text = FrameCreate(s->frameId, 0x28000, 1, CtlTextProc, nullptr, nullptr);
    if (!text) return;
    const u32 quantity = s->item ? InvItems().itemCliGetQuantity(s->item) : 0;
    CtlTextSetCodedText(text, TextEncode(COUNT_TEXT, {TextParamNumber(1, quantity)}));
    // Highlight outranks the rest, so an empty slot under a drag turns to the highlight colour
    // too.
    u32 color = s->highlight ? COLOR_HIGHLIGHT : s->item ? COLOR_HOLDING : COLOR_EMPTY;
    FrameSendMessage(text, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
    const UiGameViewProcs &view = *g_uiGameViewSeam.Get();
    if (s->item && view.gmTipItemProc) {
        const u32 record[2] = {s->item, 255};
        FrameSetTip(s->frameId, 0, view.gmTipItemProc, record, sizeof(record));
    } else if (!s->item) {
        // An empty slot has no item to describe, so its tip names the element instead.
        InvSetTextTip(s->frameId, TextEncodeId(ConstItemGetElement(s->element)->nameText));
    }
}

} // namespace

i32 InvElementSlotProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        ElementSlot *s = CtlInstance<ElementSlot>::Create(hdr);
        s->frameId = hdr.frameId;
        s->background = INV_SLOT_BACKGROUND_NONE;
        // Set before ShowCount, which looks up the element's name for an empty slot's tip.
        s->element = (u32)(unsigned_ptr) * (void **)data;
        FrameSetTipPlacement(hdr.frameId, 12, 3, {0, 0});
        ShowCount(s);
        return 0;
    }
    case FRAME_MSG_DESTROY: CtlInstance<ElementSlot>::Destroy(hdr); return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // In a slot 60 by 16 the count gets 37 of the width and the icon starts at 44, which
        // leaves a gap of 7.
        if (const u32 text = FrameGetChild(hdr.frameId, 1))
            FrameSetPosition(text, {0, 0}, {size.clientWidth - 23, size.clientHeight});
        break;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        const ElementSlot *s = CtlInstanceFromMsg<ElementSlot>(hdr);
        if (!(paint.layers & 1)) break;
        // The icon in a square of the slot's height at its right end: bright, holding or dim.
        const f32 side = paint.height;
        const FrameRect square{paint.width - side, 0, paint.width, side};
        // Variants 0 and 1 draw from the same sheet, so for a slot holding an item the highlight
        // shows in the count's colour alone; an empty slot also changes from the dim icon to the
        // bright one.
        const u32 variant = s->highlight ? 0 : s->item ? 1 : 2;
        // The sheet has eight 16 pixel icons to a row: element 19 is at column 3, row 2, which
        // gives {48, 32}. The last element, 40, is at {0, 80}, within the 128 by 128 sheet.
        const FrameImageDims pos{(s->element % 8) * 16, (s->element / 8) * 16};
        FrameAddArt(hdr.frameId, square, UiArtFile(variant == 2 ? INV_ART_ELEMENTS_DIM : INV_ART_ELEMENTS),
                    {128, 128}, pos, {16, 16}, 7, 0, 0, nullptr);
        break;
    }
    case SLOT_MSG_BACKGROUND:
        CtlInstanceFromMsg<ElementSlot>(hdr)->background = (u32)(unsigned_ptr)data;
        return 0;
    case SLOT_MSG_HIGHLIGHT: {
        ElementSlot *s = CtlInstanceFromMsg<ElementSlot>(hdr);
        s->highlight = data != nullptr;
        ShowCount(s);
        FrameInvalidate(hdr.frameId);
        return 0;
    }
    case SLOT_MSG_ITEM: {
        ElementSlot *s = CtlInstanceFromMsg<ElementSlot>(hdr);
        s->item = (u32)(unsigned_ptr)data;
        ShowCount(s);
        // A filled slot carries the accept cursor even when idle; an empty one drops back to
        // cursor 0.
        if (s->item)
            FrameSetCursorArt(hdr.frameId, UiArtFile(INV_ART_CURSOR_ACCEPT), {7, 14});
        else
            FrameSetCursor(hdr.frameId, 0);
        FrameInvalidate(hdr.frameId);
        return 0;
    }
    case INV_ELEMENT_SLOT_MSG_GET_ITEM:
        if (out) *(u32 *)out = CtlInstanceFromMsg<ElementSlot>(hdr)->item;
        return 0;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &m = *(const FrameMouseMsg *)data;
        ElementSlot *s = CtlInstanceFromMsg<ElementSlot>(hdr);
        // Other buttons fall through to the base procedure and leave the press state alone.
        if (m.button != 0) break;
        s->press = {m.x, m.y};
        s->mouse |= 1;
        return 0;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMouseMsg &m = *(const FrameMouseMsg *)data;
        ElementSlot *s = CtlInstanceFromMsg<ElementSlot>(hdr);
        // Passes only for a press that is not yet a drag: mouse 1 gives 1, while 0 and 5 fail. An
        // empty slot has nothing to drag, and movement below the threshold leaves the press able
        // to end as a click.
        if ((s->mouse & 5) != 1 || !s->item || !InvSlotMovedEnough(s->press, {m.x, m.y})) return 0;
        // Set before the drag begins, so that further moves do not start a second one and the
        // release does not count as a click.
        s->mouse |= 4;
        s->dragging = true;
        const GmCtlItemImageCreate create{0, 0, s->item, 0};
        // The picture under the pointer has the size of a normal item slot, held at its middle.
        // The drag starts even if this frame cannot be made.
        if (const u32 image = FrameCreateDragFrame(0, GmCtlItemImageProc, (void *)&create,
                                                   {INV_SLOT_WIDTH, INV_SLOT_HEIGHT},
                                                   {INV_SLOT_WIDTH / 2, INV_SLOT_HEIGHT / 2})) {
            const GmCtlItemImageItem item{0, s->item, 0};
            FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (void *)&item, nullptr);
        }
        const u32 payload = s->item;
        // Bags get a drag kind of their own, which the material storage does not accept. The
        // payload is a single u32, as the bag's drag handlers read it.
        FrameDragBegin(hdr.frameId, 0, 0,
                       InvItemType(s->item) == ITEM_TYPE_BAG ? INV_DRAG_BAG_ITEM : INV_DRAG_ITEM, &payload,
                       sizeof(payload));
        return 0;
    }
    case FRAME_MSG_MOUSE_UP: {
        const FrameMouseMsg &m = *(const FrameMouseMsg *)data;
        ElementSlot *s = CtlInstanceFromMsg<ElementSlot>(hdr);
        // A click needs the press to have begun on this slot, no drag since, and the release over
        // it.
        if ((s->mouse & 1) && !(s->mouse & 4) && m.over)
            FrameNotifyParent(hdr.frameId, SLOT_NOTIFY_CLICK, 0, 0);
        s->mouse = 0;
        return 0;
    }
    case FRAME_MSG_DRAG_MOVE: {
        const FrameDragSourceMsg &drag = *(const FrameDragSourceMsg *)data;
        FrameSetCursorArt(hdr.frameId,
                          UiArtFile(drag.accepted ? INV_ART_CURSOR_ACCEPT : INV_ART_CURSOR_REFUSE), {7, 14});
        return 0;
    }
    case FRAME_MSG_DRAG_END: {
        ElementSlot *s = CtlInstanceFromMsg<ElementSlot>(hdr);
        s->dragging = false;
        // Clears the press as well, so the next one starts from 0 whether or not a mouse-up
        // reaches the slot after the drag.
        s->mouse = 0;
        FrameDestroyDragFrame();
        // Undoes the accept or refuse cursor left by FRAME_MSG_DRAG_MOVE, going by what the slot
        // holds now, which may have changed during the drag.
        if (s->item)
            FrameSetCursorArt(hdr.frameId, UiArtFile(INV_ART_CURSOR_ACCEPT), {7, 14});
        else
            FrameSetCursor(hdr.frameId, 0);
        FrameNotifyParent(hdr.frameId, SLOT_NOTIFY_DRAG_ENDED, 0, 0);
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
