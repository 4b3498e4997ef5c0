/*
 * Runs one side's offer in the trade window as a frame procedure for the cart and another for each
 * of its slots. The cart keeps only a fill count and a few flags; the items and stack counts live
 * in the slot frames and are read back by message whenever they are needed. Slots turn clicks,
 * drags and drops into messages to the cart, and the cart alone changes the contents, tells its
 * parent and rebuilds the summary text. The fill count must match the run of occupied slots at the
 * front, because adding, searching and the summary all rely on it.
 */
#include "game/ui/game/hud/gmtradecart.h"

#include "base/core/assert.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextml.h"
#include "engine/text/text.h"
#include "game/item/cli/itcliapi.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/hud/gmsplit.h"
#include "game/ui/uiart.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

#include <algorithm>

namespace {

constexpr u32 FLAG_USER_ADDED = 0x1;
constexpr u32 FLAG_FROZEN = 0x2;
constexpr u32 TEXT_SUMMARY_START = 1;
constexpr u32 TEXT_LITERAL = 8;
constexpr u32 TEXT_SINGLE = 75295;
constexpr u32 TEXT_SPLIT_OK = 1097;
constexpr u32 TEXT_SPLIT_PROMPT = 1098;
constexpr u32 SUMMARY_LAYER = 21;
constexpr u32 SHADE_LAYER = 8;
// Starting flag word of a slot image; the hover and dragged bits are added to it and removed again
// while the slot lives.
constexpr u32 SLOT_FLAGS = GM_ITEM_IMAGE_COUNT;
constexpr u32 SLOT_FLAG_HOVER = 0x800;
constexpr u32 SLOT_FLAG_DRAGGED = 0x1000;
constexpr f32 SLOT_WIDTH = 52, SLOT_HEIGHT = 64;
constexpr u32 DRAG_ACCEPTED = 3;
constexpr u32 DRAG_TAKEN_BACK = 5;
constexpr u32 ART_CURSOR_ACCEPT = 9075;
constexpr u32 ART_CURSOR_REFUSE = 89820;

const UiItemCliProcs &Items() {
    return *g_uiItemCliSeam.Get();
}

// Per-cart state, allocated in CartCreate and deleted on FRAME_MSG_DESTROY. The field filled is
// both the number of occupied slots and the index of the next free one.
struct Cart {
    u32 frameId;
    u32 flags = 0;
    bool disabled = false;
    u32 filled = 0;
};

Cart *CartOf(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "obj");
    return (Cart *)*hdr.param;
}

// Gives 0 when the slot list does not exist. SlotItem and SlotCount accept that and answer 0,
// while SlotSet asserts.
u32 Slot(const Cart *cart, u32 index) {
    const u32 list = FrameGetChild(cart->frameId, TRADE_CART_CHILD_SLOTS);
    return list ? CtlFrameListGetItemFrameId(list, index) : 0;
}
u32 SlotItem(u32 slot) {
    u32 item = 0;
    if (slot) FrameSendMessage(slot, GM_CTL_ITEM_IMAGE_MSG_GET_ITEM_ID, nullptr, &item);
    return item;
}
u32 SlotCount(u32 slot) {
    u32 count = 0;
    if (slot) FrameSendMessage(slot, GM_CTL_ITEM_IMAGE_MSG_GET_STACK_COUNT, nullptr, &count);
    return count;
}
// Item 0 with count 0 empties the slot. The count travels in the data pointer itself, not behind
// it.
void SlotSet(u32 slot, u32 item, u32 count) {
    ASSERTMSG(slot, "slot");
    const GmCtlItemImageItem image{0, item, 0};
    FrameSendMessage(slot, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (void *)&image, nullptr);
    FrameSendMessage(slot, GM_CTL_ITEM_IMAGE_MSG_SET_STACK_COUNT, (void *)(unsigned_ptr)count, nullptr);
}

// Joins the names of the first filled slots into one coded text. The count goes into the name
// lookup, and a count of exactly 1 is also wrapped in TEXT_SINGLE. With counts 1 and 5 the result
// is the wrapped first name, the separator, then the second name as the lookup returned it.
void RebuildSummary(Cart *cart) {
    const TextCoded *text = TextEncodeId(TEXT_SUMMARY_START);
    for (u32 i = 0; i < cart->filled; ++i) {
        const u32 slot = Slot(cart, i);
        const u32 count = SlotCount(slot);
        const wchar *name = Items().itemCliGetName(SlotItem(slot), 255, count);
        if (!name) continue;
        if (i) text = TextConcatEncode(text, TEXT_LITERAL, {TextParamText(7, u". ")});
        text = count == 1 ? TextConcatEncode(text, TEXT_SINGLE, {TextParamCoded(10, name)}) : TextConcat(text, name);
    }
    if (const u32 summary = FrameGetChild(cart->frameId, TRADE_CART_CHILD_SUMMARY))
        FrameSendMessage(summary, CTLTEXTML_MSG_SET_CODED_TEXT, (void *)text, nullptr);
}

// Destroys a dialog that is still open first, since both would use the same child code. The choice
// comes back later as SPLIT_NOTIFY_DONE in GmTradeCartProc.
void OpenSplit(Cart *cart, u32 item) {
    if (const u32 old = FrameGetChild(cart->frameId, TRADE_CART_CHILD_SPLIT)) FrameDestroy(old);
    const GmItemSplitCreate split{item, TEXT_SPLIT_OK, TEXT_SPLIT_PROMPT};
    if (const u32 dialog = FrameCreate(cart->frameId, 0, TRADE_CART_CHILD_SPLIT, GmItemSplitProc, (void *)&split, nullptr))
        FrameSubclass(dialog, UiCtlDlgProc, 0);
}

// Puts an item into the first free slot. A full cart or item 0 is ignored without a notification.
// Only a user's addition sets the pending flag and tells the parent; additions through
// GM_TRADE_CART_MSG_ADD stay silent, so the parent does not hear its own request back.
void Add(Cart *cart, u32 item, u32 quantity, bool user) {
    ASSERTMSG(!user || !cart->disabled, "!playerAdded || !m_isDisabled");
    if (cart->filled >= TRADE_CART_SLOTS || !item) return;
    // Quantity 0 means it is still undecided. A stack of 5 opens the dialog and adds nothing yet;
    // the dialog's answer calls Add again with the chosen count. A single item goes straight in
    // with quantity 1.
    if (!quantity) {
        quantity = Items().itemCliGetQuantity(item);
        if (quantity > 1) {
            OpenSplit(cart, item);
            return;
        }
    }
    if (user) cart->flags |= FLAG_USER_ADDED;
    SlotSet(Slot(cart, cart->filled), item, quantity);
    ++cart->filled;
    if (user) FrameNotifyParent(cart->frameId, TRADE_CART_NOTIFY_ADDED, item, quantity);
    RebuildSummary(cart);
}

// Empties one slot; nothing when the cart is frozen or the slot holds nothing.
bool Empty(Cart *cart, u32 index, bool notify) {
    const u32 slot = Slot(cart, index);
    const u32 item = SlotItem(slot);
    if ((cart->flags & FLAG_FROZEN) || !item) return false;
    // The count has to be read before the slot is cleared, because the notification and its
    // receiver still need it.
    const u32 count = SlotCount(slot);
    SlotSet(slot, 0, 0);
    // Lowered before the notification, so a parent that queries the cart while handling it gets
    // the new count. Emptying a slot other than the last leaves a gap, which CloseUp fills.
    --cart->filled;
    if (notify) FrameNotifyParent(cart->frameId, TRADE_CART_NOTIFY_REMOVED, item, count);
    RebuildSummary(cart);
    return true;
}

// Empties a slot and moves the later ones forward to keep the filled run unbroken. With A B C D,
// removing index 1 gives A _ C D, then C moves to 1 and D to 2, leaving A C D. When Empty refuses,
// as in a frozen cart, nothing moves.
void CloseUp(Cart *cart, u32 index) {
    if (!Empty(cart, index, true)) return;
    for (u32 i = index + 1; i < TRADE_CART_SLOTS; ++i) {
        const u32 from = Slot(cart, i);
        const u32 item = SlotItem(from);
        // Occupied slots are contiguous, so the first empty one ends the run.
        if (!item) break;
        const u32 count = SlotCount(from);
        ASSERTMSG(count, "stackCount");
        SlotSet(Slot(cart, i - 1), item, count);
        SlotSet(from, 0, 0);
    }
    // Empty already rebuilt the text, but at that point the gap was still there and the last item
    // lay beyond the lowered fill count.
    RebuildSummary(cart);
}

// Searches the filled slots only; -1 means the item is not in the cart.
i32 IndexOf(const Cart *cart, u32 item) {
    for (u32 i = 0; i < cart->filled; ++i)
        if (SlotItem(Slot(cart, i)) == item) return (i32)i;
    return -1;
}

// Reacts to a change of an item the cart may hold. When its data has flag 0x4 the item leaves the
// cart with a notification; otherwise, also when there is no data, its slot is only repainted.
void Refresh(Cart *cart, u32 item) {
    const i32 index = IndexOf(cart, item);
    if (index < 0) return;
    const UiItemData *data = Items().itemCliGetData(item);
    if (data && (data->flags & 0x4))
        CloseUp(cart, (u32)index);
    else
        FrameInvalidate(Slot(cart, (u32)index));
}

// Falls back to 16 so that the margins built from it never collapse to zero.
f32 LineHeight(u32 frameId) {
    const f32 h = FrameGetTextHeight(frameId);
    return h > 0 ? h : 16;
}

// Places the slots in one row from the left: slot 2 starts at x = 104. MeasureSlots must use the
// same slot size, so that seven slots ask for 364 by 64.
void LayoutSlots(const TArray<u32> &items, const FrameMsgSize &) {
    for (u32 i = 0; i < items.Count(); ++i) FrameSetPosition(items[i], {(f32)i * SLOT_WIDTH, 0}, {SLOT_WIDTH, SLOT_HEIGHT});
}
void MeasureSlots(const TArray<u32> &items, const FrameMsgMeasure &measure) {
    *measure.size = {(f32)items.Count() * SLOT_WIDTH, SLOT_HEIGHT};
}

// The style only gives the starting value of disabled; GM_TRADE_CART_MSG_DISABLE changes it later.
void CartCreate(const FrameMsgHdr &hdr) {
    ASSERTMSG(!*hdr.param, "!obj");
    Cart *cart = new Cart{hdr.frameId};
    *hdr.param = cart;
    cart->disabled = FrameTestStyles(hdr.frameId, TRADE_CART_STYLE_DISABLED) != 0;
    if (const u32 summary = FrameCreate(hdr.frameId, 0x300, TRADE_CART_CHILD_SUMMARY, CtlTextMlProc, nullptr, nullptr))
        FrameSetLayer(summary, SUMMARY_LAYER);
    const u32 list = FrameCreate(hdr.frameId, 0x300, TRADE_CART_CHILD_SLOTS, CtlFrameListProc, nullptr, nullptr);
    if (list) {
        FrameSendMessage(list, CTL_FRAMELIST_MSG_SET_LAYOUT_HANDLER, (void *)&LayoutSlots, nullptr);
        CtlFrameListSetMeasureHandler(list, MeasureSlots);
        // All slots are created empty up front and stay for the life of the cart; adding and
        // removing only changes what they show.
        for (u32 i = 0; i < TRADE_CART_SLOTS; ++i) {
            const GmCtlItemImageCreate image{SLOT_FLAGS, 0, 0, 0};
            CtlFrameListAddItem(list, 0, i, GmTradeCartSlotProc, (void *)&image);
        }
    }
    FrameRegisterMessage(hdr.frameId, UI_MSG_ITEM_MOVED);
    FrameRegisterMessage(hdr.frameId, UI_MSG_ITEM_CHANGED);
    FrameRegisterMessage(hdr.frameId, UI_MSG_ICON_UPDATED);
    RebuildSummary(cart);
}

// ---- Slots -------------------------------------------------------------------------------------------------

struct SlotState {
    // Where the button went down; the drag threshold is measured from here.
    FrameVec2 press{};
    // True between a press and either its release or the start of a drag.
    bool armed = false;
    // The slot's own copy of the image flags, needed because the image control is sent the whole
    // word each time.
    u32 flags = SLOT_FLAGS;
};

// Two steps up: the slot's parent is the frame list, and the list's parent is the cart.
u32 CartOfSlot(u32 slot) {
    return FrameGetParent(FrameGetParent(slot));
}
bool CartDisabled(u32 slot) {
    // Starts as disabled, so a slot whose cart gives no answer refuses input.
    u32 disabled = 1;
    FrameSendMessage(CartOfSlot(slot), GM_TRADE_CART_MSG_IS_DISABLED, nullptr, &disabled);
    return disabled != 0;
}
// Item 0 asks the cart to empty this slot; any other item asks it to add that one. The slot never
// changes its own contents.
void SlotDrop(u32 slot, u32 item) {
    const u32 drop[2] = {FrameGetChildCode(slot), item};
    FrameSendMessage(CartOfSlot(slot), GM_TRADE_CART_MSG_SLOT_DROP, (void *)drop, nullptr);
}
void SlotFlags(u32 slot, SlotState *state, u32 set, u32 clear) {
    state->flags = (state->flags | set) & ~clear;
    FrameSendMessage(slot, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, (void *)(unsigned_ptr)state->flags, nullptr);
}
// Takes inventory drags only, kinds 5 and 6. An item dragged out of a cart has kind 7 and is
// refused, so slots cannot be reordered by dragging. An item already in the cart is refused too.
bool DropAccepted(u32 slot, const FrameDragTargetMsg &drag) {
    if ((drag.kind != 5 && drag.kind != 6) || !drag.payload) return false;
    const u32 item = *(const u32 *)drag.payload;
    if (!GmTradeCartItemAllowed(item, drag.kind)) return false;
    u32 may = 0;
    FrameSendMessage(CartOfSlot(slot), GM_TRADE_CART_MSG_MAY_ADD, (void *)(unsigned_ptr)item, &may);
    return may != 0;
}

} // namespace

// The checks run from the bag the item lies in, through its data flags, to the bag test, which
// applies to drag kind 6 alone. An item without data passes the flag check.
bool GmTradeCartItemAllowed(u32 itemId, u32 dragKind) {
    const UiItemCliProcs &items = Items();
    if (!ItemCliIsBagSlotBasic(items.itemCliGetItemBagSlot(itemId))) return false;
    const UiItemData *data = items.itemCliGetData(itemId);
    if (data && (data->flags & 0x100)) return false;
    u32 count = 0;
    if (dragKind == 6 && items.itemCliGetBagItemSlot(itemId, &count) < 21) return false; // a bag in use
    return true;
}

// Messages that end in break go on to FrameDefProc after the work here; those that return are
// finished.
i32 GmTradeCartProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: CartCreate(hdr); return 0;
    case FRAME_MSG_DESTROY:
        delete CartOf(hdr);
        *hdr.param = nullptr;
        break;
    case GM_TRADE_CART_MSG_ADD: {
        const u32 *add = (const u32 *)data;
        if (add) Add(CartOf(hdr), add[0], add[1], false);
        return 0;
    }
    case GM_TRADE_CART_MSG_CONFIRM: {
        Cart *cart = CartOf(hdr);
        // An empty cart keeps the pending flag as it is.
        if (cart->filled) cart->flags &= ~FLAG_USER_ADDED;
        return 0;
    }
    case GM_TRADE_CART_MSG_CLEAR: {
        Cart *cart = CartOf(hdr);
        // Runs from the last slot down, so no gap appears and the shrinking fill count cannot cut
        // the loop short. In a frozen cart each Empty refuses and the contents stay.
        for (u32 i = cart->filled; i-- > 0;) Empty(cart, i, true);
        return 0;
    }
    case GM_TRADE_CART_MSG_TAKE_BACK: {
        Cart *cart = CartOf(hdr);
        // Additions go to the end of the run, so the last filled slot holds the newest item.
        // Freezing blocks this as well.
        if (cart->filled) Empty(cart, cart->filled - 1, false);
        return 0;
    }
    case GM_TRADE_CART_MSG_DISABLE:
        CartOf(hdr)->disabled = data != nullptr;
        FrameInvalidate(hdr.frameId);
        return 0;
    case GM_TRADE_CART_MSG_FREEZE: {
        Cart *cart = CartOf(hdr);
        // Freezing is checked in Empty, and so covers every way of removing an item; Add does not
        // look at it.
        cart->flags = data ? cart->flags | FLAG_FROZEN : cart->flags & ~FLAG_FROZEN;
        return 0;
    }
    case GM_TRADE_CART_MSG_QUERY: {
        const Cart *cart = CartOf(hdr);
        GmTradeCartState &state = *(GmTradeCartState *)out;
        state = {};
        state.filled = cart->filled;
        // Reads all seven slots, so the entries past filled come out as 0.
        for (u32 i = 0; i < TRADE_CART_SLOTS; ++i) {
            state.items[i] = SlotItem(Slot(cart, i));
            state.counts[i] = SlotCount(Slot(cart, i));
        }
        state.userPending = cart->flags & FLAG_USER_ADDED;
        state.frozen = cart->flags & FLAG_FROZEN;
        state.disabled = cart->disabled;
        return 0;
    }
    case GM_TRADE_CART_MSG_IS_DISABLED: *(u32 *)out = CartOf(hdr)->disabled ? 1 : 0; return 0;
    case GM_TRADE_CART_MSG_MAY_ADD: *(u32 *)out = IndexOf(CartOf(hdr), (u32)(unsigned_ptr)data) < 0; return 0;
    case GM_TRADE_CART_MSG_SLOT_DROP: {
        Cart *cart = CartOf(hdr);
        const u32 *drop = (const u32 *)data;
        // An added item goes to the first free slot whatever slot it was dropped on; the slot
        // index counts only when emptying.
        if (drop[1])
            Add(cart, drop[1], 0, true);
        else if (drop[0] < TRADE_CART_SLOTS)
            CloseUp(cart, drop[0]);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == TRADE_CART_CHILD_SPLIT && n.notifyId == SPLIT_NOTIFY_DONE && n.value2) {
            const GmItemSplitResult &chosen = *(const GmItemSplitResult *)n.value2;
            Add(CartOf(hdr), chosen.itemId, chosen.count, true);
            return 0;
        }
        break;
    }
    case UI_MSG_ITEM_MOVED: {
        Cart *cart = CartOf(hdr);
        // The item id is the second word of the message data.
        const i32 index = data ? IndexOf(cart, ((const u32 *)data)[1]) : -1;
        if (index >= 0) CloseUp(cart, (u32)index);
        return 0;
    }
    case UI_MSG_ITEM_CHANGED:
        if (data) Refresh(CartOf(hdr), *(const u32 *)data);
        return 0;
    case UI_MSG_ICON_UPDATED:
        if (data) Refresh(CartOf(hdr), (u32)(unsigned_ptr)data);
        return 0;
    // Stacks summary and slots with half a line of margin around and between them. With a line of
    // 16, a client width of 380 leaves 364 for both, just what seven slots need. The list gets the
    // remaining height, never less than 0.
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const f32 half = LineHeight(hdr.frameId) / 2;
        const f32 w = size.clientWidth - 2 * half;
        const u32 summary = FrameGetChild(hdr.frameId, TRADE_CART_CHILD_SUMMARY);
        const f32 textHeight = summary ? FrameMeasure(summary, {w, 0}).y : 0;
        if (summary) FrameSetPosition(summary, {half, half}, {w, textHeight});
        if (const u32 list = FrameGetChild(hdr.frameId, TRADE_CART_CHILD_SLOTS)) {
            const f32 bottom = half + textHeight + half;
            FrameSetPosition(list, {half, bottom}, {w, std::max(0.0f, size.clientHeight - half - bottom)});
        }
        break;
    }
    // The counterpart of FRAME_MSG_SIZE: one line of width for the two side margins, and one and a
    // half lines of height for the top, middle and bottom ones. The summary is measured at the
    // width of the slots, so their size has to be known first.
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const f32 line = LineHeight(hdr.frameId);
        const u32 list = FrameGetChild(hdr.frameId, TRADE_CART_CHILD_SLOTS);
        const FrameVec2 slots = list ? FrameMeasureUnbounded(list) : FrameVec2{0, 0};
        const u32 summary = FrameGetChild(hdr.frameId, TRADE_CART_CHILD_SUMMARY);
        const f32 text = summary ? FrameMeasure(summary, {slots.x, 0}).y : 0;
        *measure.size = {slots.x + line, text + slots.y + 1.5f * line};
        return 1;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        const Cart *cart = CartOf(hdr);
        // Shades the slots and leaves the summary clear, and only in the pass that includes the
        // shade layer.
        if (cart->disabled && (paint.layers & (1u << SHADE_LAYER)))
            if (const u32 list = FrameGetChild(hdr.frameId, TRADE_CART_CHILD_SLOTS)) {
                FrameColorRectData shade{};
                shade.frameId = hdr.frameId;
                const FrameRect r = FrameGetFrameRect(list), own = FrameGetClientRect(hdr.frameId);
                // Moves the list's rectangle into the cart's client space: a list at x 108 in a
                // client area starting at 100 is shaded from 8.
                shade.rect = {r.x0 - own.x0, r.y0 - own.y0, r.x1 - own.x0, r.y1 - own.y0};
                shade.color = 0x80FFFFFF;
                shade.layer = SHADE_LAYER;
                FrameAddColorRect(shade);
            }
        break;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// Derives from the item image control, so whatever is not handled here, or ends in break, reaches
// GmCtlItemImageProc through FrameCallBaseProc.
i32 GmTradeCartSlotProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = GmCtlItemImageProc; return 0;
    case FRAME_MSG_CREATE: *hdr.param = new SlotState; return 0;
    case FRAME_MSG_DESTROY:
        delete (SlotState *)*hdr.param;
        *hdr.param = nullptr;
        break;
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {SLOT_WIDTH, SLOT_HEIGHT}; return 1;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        if (mouse.button != 0 || CartDisabled(hdr.frameId)) break;
        SlotState *state = (SlotState *)*hdr.param;
        // A shift-click takes the item out at once and never arms a drag.
        if (mouse.modifiers & FRAME_MODIFIER_SHIFT) {
            SlotDrop(hdr.frameId, 0);
            return 0;
        }
        state->press = {mouse.x, mouse.y};
        state->armed = true;
        return 0;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        SlotState *state = (SlotState *)*hdr.param;
        if (!state->armed || CartDisabled(hdr.frameId)) break;
        const f32 dx = mouse.x - state->press.x, dy = mouse.y - state->press.y;
        const u32 item = SlotItem(hdr.frameId);
        // A drag starts at a distance of 3: an offset of (2, 2) gives 8 and is still a click, (3,
        // 0) gives 9 and drags. The slot stays armed until then.
        if (dx * dx + dy * dy < 9 || !item) break;
        state->armed = false;
        // The dragged picture is three quarters of the slot size, 39 by 48 for 52 by 64, and its
        // offset is half of that.
        const GmCtlItemImageCreate image{SLOT_FLAGS, 0, item, 0};
        if (const u32 drag = FrameCreateDragFrame(0, GmCtlItemImageProc, (void *)&image, {39, 48}, {19.5f, 24}))
            FrameSendMessage(drag, GM_CTL_ITEM_IMAGE_MSG_SET_STACK_COUNT, (void *)(unsigned_ptr)SlotCount(hdr.frameId), nullptr);
        SlotFlags(hdr.frameId, state, SLOT_FLAG_DRAGGED, 0);
        FrameDragBegin(hdr.frameId, 0, 0, TRADE_CART_DRAG_KIND, &item, sizeof(item));
        return 0;
    }
    case FRAME_MSG_MOUSE_UP: ((SlotState *)*hdr.param)->armed = false; break;
    case FRAME_MSG_DRAG_MOVE: {
        const FrameDragSourceMsg &drag = *(const FrameDragSourceMsg *)data;
        FrameSetCursorArt(hdr.frameId, UiArtFile(drag.accepted ? ART_CURSOR_ACCEPT : ART_CURSOR_REFUSE), {0, 0});
        return 0;
    }
    case FRAME_MSG_DRAG_END: {
        const FrameDragSourceMsg &drag = *(const FrameDragSourceMsg *)data;
        FrameDestroyDragFrame();
        // The slot may have been destroyed during the drag; its cursor and state must not be
        // touched then.
        if (!FrameIsValid(hdr.frameId)) return 0;
        FrameClearCursor(hdr.frameId);
        SlotFlags(hdr.frameId, (SlotState *)*hdr.param, 0, SLOT_FLAG_DRAGGED);
        // The item leaves the cart only when the drop target answered with this code. After any
        // other result it stays, and only the dragged look is undone.
        if (drag.accepted == (i32)DRAG_TAKEN_BACK) SlotDrop(hdr.frameId, 0);
        return 0;
    }
    case FRAME_MSG_DRAG_ENTER:
        // Null data, or a disabled cart, takes the highlight off.
        if (data && !CartDisabled(hdr.frameId))
            SlotFlags(hdr.frameId, (SlotState *)*hdr.param, SLOT_FLAG_HOVER, 0);
        else
            SlotFlags(hdr.frameId, (SlotState *)*hdr.param, 0, SLOT_FLAG_HOVER);
        return 0;
    case FRAME_MSG_DRAG_OVER: {
        const FrameDragTargetMsg &drag = *(const FrameDragTargetMsg *)data;
        // The accept value is left untouched when the item is refused.
        if (drag.accept && !CartDisabled(hdr.frameId) && DropAccepted(hdr.frameId, drag)) *drag.accept = DRAG_ACCEPTED;
        return 0;
    }
    case FRAME_MSG_DROP: {
        const FrameDragTargetMsg &drag = *(const FrameDragTargetMsg *)data;
        SlotFlags(hdr.frameId, (SlotState *)*hdr.param, 0, SLOT_FLAG_HOVER);
        // Checked again because the cart may have been disabled, or have received the item, since
        // the last move.
        if (CartDisabled(hdr.frameId) || !DropAccepted(hdr.frameId, drag)) return 0;
        const u32 item = *(const u32 *)drag.payload;
        if (item != SlotItem(hdr.frameId)) SlotDrop(hdr.frameId, item);
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
