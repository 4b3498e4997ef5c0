// The item slot: the square that shows one item, the drag source of items and the drop target that judges
// every kind of drag. It is a class over the item image, which draws the item; the slot draws the empty
// slot's background from a list shared by every slot.
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlinstance.h"
#include "engine/gr/grdev.h"
#include "game/char/chardata.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/gmpanelmsg.h"
#include "game/ui/game/inventory/invint.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiart.h"
#include "game/ui/uimsg.h"

namespace {

// PRESSED lasts from the button going down to its release or the end of a drag. DRAGGING marks
// that a drag has begun, which keeps further mouse moves from starting a second one and keeps the
// release from counting as a click.
constexpr u32 MOUSE_PRESSED = 0x1, MOUSE_DRAGGING = 0x2;
constexpr u32 HOVER_TIMER = 0;
constexpr f32 HOVER_SECONDS = 0.5f;
constexpr u32 ART_MODE = 7;
constexpr u32 BACKGROUNDS = 20;
// The background sheet: a power-of-two texture whose 260 x 256 left part holds the images.
constexpr u32 SHEET_WIDTH = 512, SHEET_IMAGES = SHEET_WIDTH / 52 * 4;
// Compared with a squared length, so the pointer must travel 3 units: a move of (2, 2) gives 8 and
// is not yet a drag, a move of (3, 0) gives 9 and is.
constexpr f32 DRAG_DISTANCE_SQUARED = 9;
constexpr u32 PLAYER_DATA_APPEARANCE = 3; // the packed appearance's word in a player's data block

// Shared by the slots and counted by s_slots: the first slot created loads the list and the last
// one destroyed closes it. It may be null if loading failed, which Paint and OnDestroy both allow
// for.
HFrameImageList s_backgrounds;
u32 s_slots;

struct Slot {
    u32 background;
    FrameVec2 press;
    // The slot's own duplicate of a tool's cursor texture, held during a tool drag and closed by
    // DropOverlay.
    HGrTexture overlay;
    u32 equipMask;
    u32 frameId;
    u32 item;
    // The owner sets these through INV_SLOT_MSG_SET_FLAGS, except INV_SLOT_DRAGGING, which belongs
    // to the slot and survives that message.
    u32 flags;
    u32 mouse;
    bool highlight;
    bool offered;
    // The item that the last drag over this slot would move here, 0 if the decision named none.
    // OnTimer reads it to decide whether a hover counts.
    u32 candidate;
    // The bits last sent to the item image, kept so that INV_SLOT_MSG_GET_STATE can report them.
    u32 display;
};

Slot *SlotOf(const FrameMsgHdr &hdr) {
    return CtlInstanceFromMsg<Slot>(hdr);
}

InvSlotView View(const Slot *slot) {
    return {slot->item, slot->flags, slot->equipMask};
}

// Recomputes the display bits from the slot's state and hands them to the image. Call it after a
// change to the flags, background, item, highlight or offered state, or the picture stays stale.
// The equip mask plays no part in it.
void SendDisplay(Slot *slot) {
    slot->display =
        InvSlotDisplayFlags(slot->flags, slot->background, slot->item == 0, slot->highlight, slot->offered);
    // The image's own class below this one takes the flags.
    FrameSendMessage(slot->frameId, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, (void *)(unsigned_ptr)slot->display,
                     nullptr);
    FrameInvalidate(slot->frameId);
}

// OnDragOver calls this for each message it gets, so the early return spares a resend and a
// repaint while the answer stays the same.
void SetHighlight(Slot *slot, bool on) {
    if (slot->highlight == on) return;
    slot->highlight = on;
    SendDisplay(slot);
}

void UpdateCursor(const Slot *slot) {
    if (slot->item)
        FrameSetCursorArt(slot->frameId, UiArtFile(INV_ART_CURSOR_ACCEPT), {7, 14});
    else
        FrameSetCursor(slot->frameId, 0);
}

// The pointer must go back to null: BeginToolDrag refuses to start while an overlay is held, and a
// second call here must not close the handle twice.
void DropOverlay(Slot *slot) {
    if (slot->overlay) HandleClose(slot->overlay);
    slot->overlay = nullptr;
}

// Bag items travel under their own kind because a target judges them by INV_SLOT_ACCEPT_BAG and
// INV_SLOT_ACCEPT_LOOSE_BAG, not by INV_SLOT_ACCEPT_MOVE.
u32 DragKindOf(u32 item) {
    return InvItemType(item) == ITEM_TYPE_BAG ? INV_DRAG_BAG_ITEM : INV_DRAG_ITEM;
}

void BeginDrag(Slot *slot, u32 kind) {
    const GmCtlItemImageCreate create{0, 0, slot->item, 0};
    // The picture under the pointer is optional: if its frame can't be created, the drag still
    // begins without it. The offset of half a slot puts the pointer at the picture's centre.
    if (const u32 image =
            FrameCreateDragFrame(0, GmCtlItemImageProc, (void *)&create, {INV_SLOT_WIDTH, INV_SLOT_HEIGHT},
                                 {INV_SLOT_WIDTH / 2, INV_SLOT_HEIGHT / 2})) {
        const GmCtlItemImageItem item{0, slot->item, 0};
        FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (void *)&item, nullptr);
    }
    // The flag is set and displayed before the drag begins, so the source slot already looks
    // vacated. OnDragEnd clears it, or UI_MSG_ITEM_MOVED if the item leaves first.
    slot->flags |= INV_SLOT_DRAGGING;
    SendDisplay(slot);
    const u32 payload = slot->item;
    FrameDragBegin(slot->frameId, 0, 0, kind, &payload, sizeof(payload));
}

void OnMouseDown(Slot *slot, const FrameMouseMsg &mouse) {
    if (mouse.button != 0) return;
    // A double click on an item returns before MOUSE_PRESSED is set, so the release that follows
    // sends no click and a move starts no drag. On an empty slot it counts as an ordinary press.
    if (mouse.doubleClick && slot->item) {
        // The parent gets the point in its own coordinates, through a pointer that is valid during
        // the notification but not after it.
        const FrameVec2 point =
            FrameMapPoint(slot->frameId, {mouse.x, mouse.y}, FrameGetParent(slot->frameId));
        FrameNotifyParent(slot->frameId, INV_SLOT_NOTIFY_DOUBLE_CLICK, slot->item, (unsigned_ptr)&point);
        return;
    }
    slot->press = {mouse.x, mouse.y};
    slot->mouse |= MOUSE_PRESSED;
}

void OnMouseMove(Slot *slot, const FrameMouseMsg &mouse) {
    // Passes just when the button is held and no drag is running; a tool drag sets MOUSE_DRAGGING
    // too, so it also stops here.
    if ((slot->mouse & (MOUSE_PRESSED | MOUSE_DRAGGING)) != MOUSE_PRESSED) return;
    if (!InvSlotMovedEnough(slot->press, {mouse.x, mouse.y})) return;
    // INV_SLOT_NO_EQUIP has two effects: it bars the item from being dragged out here, and
    // InvSlotCanEquip refuses to equip into the slot.
    if (!slot->item || (slot->flags & INV_SLOT_NO_EQUIP)) return;
    slot->mouse |= MOUSE_DRAGGING;
    BeginDrag(slot, DragKindOf(slot->item));
}

void OnMouseUp(Slot *slot, const FrameMouseMsg &mouse) {
    if (mouse.button != 0) return;
    // A click needs a press that began here, did not become a drag and is released over the slot.
    // The notification carries 0 in place of the item, unlike the double click.
    if ((slot->mouse & MOUSE_PRESSED) && !(slot->mouse & MOUSE_DRAGGING) && mouse.over) {
        const FrameVec2 point =
            FrameMapPoint(slot->frameId, {mouse.x, mouse.y}, FrameGetParent(slot->frameId));
        FrameNotifyParent(slot->frameId, INV_SLOT_NOTIFY_CLICK, 0, (unsigned_ptr)&point);
    }
    slot->mouse &= ~(MOUSE_PRESSED | MOUSE_DRAGGING);
}

// The slot puts its own state back in order first and tells the parent last, so a parent that
// changes the slot in reply finds it no longer dragging. The cursor must be reset because
// OnDragMove replaced it.
void OnDragEnd(Slot *slot) {
    slot->flags &= ~INV_SLOT_DRAGGING;
    slot->mouse &= ~(MOUSE_PRESSED | MOUSE_DRAGGING);
    DropOverlay(slot);
    FrameDestroyDragFrame();
    UpdateCursor(slot);
    SendDisplay(slot);
    FrameNotifyParent(slot->frameId, INV_SLOT_NOTIFY_DRAG_ENDED, 0, 0);
}

// The cursor while a drag from this slot moves over a target that answered accept.
void OnDragMove(Slot *slot, const FrameDragSourceMsg &drag) {
    // This is more than a yes or no: it holds the INV_ACCEPT_ code, which the salvage case below
    // needs to tell its cursors apart.
    const u32 accept = (u32)drag.accepted;
    u32 art = INV_ART_CURSOR_REFUSE;
    switch (drag.kind) {
    case INV_DRAG_ITEM:
    case INV_DRAG_BAG_ITEM: art = accept ? INV_ART_CURSOR_ACCEPT : INV_ART_CURSOR_REFUSE; break;
    case INV_DRAG_UPGRADE:
    case INV_DRAG_DYE:
    case INV_DRAG_TOOL:
    case INV_DRAG_USE:
        // A tool that brought its own texture shows it over an accepting target; over a refusing
        // one the common refuse cursor is used.
        if (slot->overlay && accept) {
            FrameSetCursorTexture(slot->frameId, slot->overlay);
            return;
        }
        art = accept ? INV_ART_CURSOR_TOOL : INV_ART_CURSOR_REFUSE;
        break;
    case INV_DRAG_SALVAGE:
        // The full salvage cursor is kept for INV_ACCEPT_SALVAGE. A bag that would merely open
        // shares the other cursor with INV_ACCEPT_SALVAGE_OTHER.
        art = accept == INV_ACCEPT_SALVAGE ? INV_ART_CURSOR_SALVAGE
              : accept == INV_ACCEPT_OPEN_BAG || accept == INV_ACCEPT_SALVAGE_OTHER
                  ? INV_ART_CURSOR_SALVAGE_OTHER
                  : INV_ART_CURSOR_REFUSE;
        break;
    default: return;
    }
    FrameSetCursorArt(slot->frameId, UiArtFile(art), {7, 14});
}

// Reads the first word of the payload as an item id. A missing payload becomes 0, which the item
// rules in InvSlotDragAccept treat as no item.
u32 Payload(const FrameDragTargetMsg &drag) {
    return drag.payload ? *(const u32 *)drag.payload : 0;
}

void OnDragOver(Slot *slot, const FrameDragTargetMsg &drag) {
    // OnDrop asks the same function, so the highlight and the drop follow one set of rules.
    // Nothing is carried over between the two but the candidate, which serves the hover timer.
    const InvDragDecision decision = InvSlotDragAccept(View(slot), drag.kind, Payload(drag));
    slot->candidate = decision.candidate;
    if (drag.accept) *drag.accept = (i32)decision.accept;
    SetHighlight(slot, decision.accept != 0);
}

void SelectUpgrade(u32 base, u32 component) {
    const u32 flags = InvItemFlags(component);
    // The first sound goes with components whose target type is 0 or that carry flag 0x10000, the
    // same flag that InvUpgradeKind tests first.
    InvPlaySound(InvItems().itemCliGetComponentTargetType(component) == 0 || (flags & 0x10000)
                     ? INV_SOUND_UPGRADE_A
                     : INV_SOUND_UPGRADE_B);
    // Receivers read this by position: 0, the upgrade kind, the item to be upgraded, then the
    // component.
    const u32 record[4] = {0, InvUpgradeKind(flags), base, component};
    FrameBroadcastMessage(UI_MSG_ITEM_UPGRADE_SELECT, (void *)record, nullptr);
}

void OnDrop(Slot *slot, const FrameDragTargetMsg &drag) {
    const u32 payload = Payload(drag), item = slot->item;
    // The decision is made afresh and not remembered from the last drag over, since the slot's
    // contents or the item's state may have changed since.
    const InvDragDecision decision = InvSlotDragAccept(View(slot), drag.kind, payload);
    SetHighlight(slot, false);
    // INV_ACCEPT_OPEN_BAG lights the slot up during a drag, but a drop on it does nothing. Resting
    // over the slot is what reports to the parent, through OnTimer.
    if (!decision.accept || decision.accept == INV_ACCEPT_OPEN_BAG) return;
    // The Shift state as 0 or 1; the size of the stack is not looked at here.
    const u32 split = (drag.modifiers & FRAME_MODIFIER_SHIFT) ? 1 : 0;
    switch (drag.kind) {
    case INV_DRAG_BOOK_PAGE:
        FrameNotifyParent(slot->frameId, INV_SLOT_NOTIFY_BOOK_PAGE, 0, (unsigned_ptr)drag.payload);
        return;
    case INV_DRAG_ITEM:
    case INV_DRAG_BAG_ITEM: {
        // Equipping comes before moving, in the same order as in InvSlotDragAccept. A bag item
        // skips this test and goes on to the move.
        if (drag.kind == INV_DRAG_ITEM && InvSlotCanEquip(View(slot), payload)) {
            FrameNotifyParent(slot->frameId, INV_SLOT_NOTIFY_EQUIP, payload, 0);
            return;
        }
        // The parent gets the item twice, as the value and as the first word of this array, with
        // the split flag second. The array is gone once the notification returns.
        const u32 move[2] = {payload, split};
        FrameNotifyParent(slot->frameId, INV_SLOT_NOTIFY_MOVE, payload, (unsigned_ptr)move);
        return;
    }
    case INV_DRAG_UPGRADE: SelectUpgrade(item, payload); return;
    case INV_DRAG_DYE:
        // ITEM_EQUIP_SLOTS is the answer for a type without an equipment slot. Such an item is
        // mixed with the one dye at once; an item that can be worn opens the dye window instead.
        if (InvItems().itemCliTypeGetEquipSlot(InvItemType(item)) == ITEM_EQUIP_SLOTS) {
            InvItems().itemCliDyeMix(item, 1, &payload);
            InvPlaySound(INV_SOUND_DYE);
        } else {
            // The dye comes first and the target second, the reverse of the salvage record below.
            const u32 record[2] = {payload, item};
            FrameBroadcastMessage(UI_MSG_OPEN_DYE, (void *)record, nullptr);
        }
        return;
    case INV_DRAG_TOOL:
        InvItems().itemCliUseOnItem(payload, item);
        InvPlaySound(INV_SOUND_USE);
        return;
    case INV_DRAG_SALVAGE: {
        // The target comes first and the tool second. The record is broadcast before the use
        // request goes out, so its receivers know the pair by then.
        const u32 record[2] = {item, payload};
        FrameBroadcastMessage(UI_MSG_SALVAGE_ITEM_SET, (void *)record, nullptr);
        InvItems().itemCliUseOnInventoryItem(InvItems().itemCliGetInventoryId(item), payload, item);
        InvPlaySound(INV_SOUND_USE);
        return;
    }
    }
}

void OnTimer(Slot *slot) {
    bool providesBag = false;
    // A slot showing an equipment pack reports the hover just when the dragged item could be
    // equipped, because the pack accepts nothing else. Other slots report it whatever is dragged.
    const bool equipmentPack =
        slot->item && InvBagItemSlot(slot->item, &providesBag) == INV_BAG_EQUIPMENT_PACK;
    if (equipmentPack && !InvItems().itemCliCanEquip(slot->candidate)) return;
    FrameNotifyParent(slot->frameId, INV_SLOT_NOTIFY_HOVER, slot->item, 0);
}

void BeginToolDrag(Slot *slot, const InvToolDrag &tool) {
    // A tool drag starts only from a slot not already carrying an overlay.
    if (!CHECKMSG_REPORT(!slot->overlay, "!m_dragOverlayTexture")) return;
    // The slot takes its own duplicate, so the sender's texture handle stays the sender's to
    // close.
    if (tool.texture) slot->overlay = (HGrTexture)HandleDuplicate(tool.texture);
    // Set without MOUSE_PRESSED, because this drag starts from a message and not from a press. It
    // keeps OnMouseMove from starting an item drag on top of it.
    slot->mouse |= MOUSE_DRAGGING;
    slot->flags |= INV_SLOT_DRAGGING;
    SendDisplay(slot);
    // The payload is the item in this slot, that is the tool itself; the slot it is dropped on
    // supplies the item to work on.
    const u32 payload = slot->item;
    FrameDragBegin(slot->frameId, 0, 0, tool.kind, &payload, sizeof(payload));
}

void Paint(const Slot *slot, const FramePaintData &paint) {
    if (!(paint.layers & 1) || !s_backgrounds) return;
    // The background is left out while the item is away or offered, and for an inactive slot.
    if ((slot->flags & (INV_SLOT_DRAGGING | INV_SLOT_INACTIVE)) || slot->offered) return;
    if (slot->background == INV_SLOT_BACKGROUND_NONE || slot->background >= BACKGROUNDS) return;
    // An item normally covers its background. The open and filled backgrounds are drawn behind it
    // as well.
    if (slot->item && slot->background != INV_SLOT_BACKGROUND_OPEN &&
        slot->background != INV_SLOT_BACKGROUND_FILLED)
        return;
    // The sheet holds the 20 images five a row in its left part; the list counts its images across its width.
    const u32 image = slot->background / 5 * (SHEET_WIDTH / 52) + slot->background % 5;
    // Background 7 is row 1, column 2 of the art. The 512 wide sheet counts 9 whole images a row,
    // so the index is 1 * 9 + 2 = 11.
    FrameAddImage(slot->frameId, paint.client, s_backgrounds, image, 0, nullptr);
}

void OnCreate(const FrameMsgHdr &hdr) {
    Slot *slot = CtlInstance<Slot>::Create(hdr);
    slot->frameId = hdr.frameId;
    slot->background = INV_SLOT_BACKGROUND_NONE;
    // The test sees the count before the increment, so just the first slot loads the sheet. The
    // art chosen then stays in use until the last slot is gone, even if the player's appearance
    // data arrives later.
    if (!s_slots++) {
        const u32 art = InvSlotSheetArt();
        s_backgrounds = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ART_MODE, 0, {52, 64},
                                                    {SHEET_WIDTH, 256}, UiArtFile(art), SHEET_IMAGES);
    }
    FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_DROP, 0);
    FrameRegisterMessage(hdr.frameId, UI_MSG_ICON_UPDATED);
    FrameRegisterMessage(hdr.frameId, UI_MSG_ITEM_MOVED);
}

void OnDestroy(const FrameMsgHdr &hdr) {
    Slot *slot = SlotOf(hdr);
    // The overlay must be closed while the Slot still exists, as the next call destroys it.
    DropOverlay(slot);
    CtlInstance<Slot>::Destroy(hdr);
    ASSERT(s_slots);
    if (!--s_slots && s_backgrounds) {
        HandleClose(s_backgrounds);
        s_backgrounds = nullptr;
    }
}

} // namespace

// With no player id or no player data the sex counts as 0 and INV_ART_SLOTS is used.
u32 InvSlotSheetArt() {
    const u32 playerId = g_missionCliSeam.Get()->missionCliGetPlayerId();
    const u32 *data = playerId ? InvChars().charCliPlayerGetData(playerId) : nullptr;
    const u32 sex = data ? CharDataAppearanceDecode(CHAR_APPEARANCE_SEX, data[PLAYER_DATA_APPEARANCE]) : 0;
    return sex ? INV_ART_SLOTS_OTHER : INV_ART_SLOTS;
}

// The masks need to share just one bit: an item mask of 0x6 fits a slot mask of 0x4. A slot whose
// mask is 0 takes no equipment.
bool InvSlotCanEquip(const InvSlotView &slot, u32 item) {
    const UiItemCliProcs &items = InvItems();
    return item && items.itemCliCanEquip(item) && (items.itemCliGetEquipSlotMask(item) & slot.equipMask) &&
           !(slot.flags & INV_SLOT_NO_EQUIP);
}

// Judges a drag without changing anything. For the item kinds, a slot that shows a bag starts from
// INV_ACCEPT_OPEN_BAG, and a more specific answer replaces it. The candidate is filled in just for
// moves, so equipping, upgrades, dyes and tools leave it 0.
InvDragDecision InvSlotDragAccept(const InvSlotView &slot, u32 kind, u32 payload) {
    const UiItemCliProcs &items = InvItems();
    const u32 s = slot.item, p = payload;
    bool providesBag = false;
    const u32 shownBag = s ? InvBagItemSlot(s, &providesBag) : INV_BAG_NONE;
    const bool openBag = shownBag != INV_BAG_NONE;
    const bool equipmentPack = shownBag == INV_BAG_EQUIPMENT_PACK;
    InvDragDecision d{INV_ACCEPT_NONE, 0};
    switch (kind) {
    case INV_DRAG_BOOK_PAGE:
        // A page goes into an empty slot; the payload is not looked at for this kind.
        if (!s) d.accept = INV_ACCEPT_MOVE;
        break;
    case INV_DRAG_ITEM:
        if (openBag) d.accept = INV_ACCEPT_OPEN_BAG;
        if (InvSlotCanEquip(slot, p)) {
            d.accept = INV_ACCEPT_EQUIP;
        } else if (slot.flags & INV_SLOT_ACCEPT_MOVE) {
            // With INV_SLOT_KEEP_EQUIPPED a filled slot refuses an item that has an equipment slot
            // of its own. The same slot takes that item when empty.
            const bool keep = s && (slot.flags & INV_SLOT_KEEP_EQUIPPED) &&
                              items.itemCliGetEquipSlot(p) != ITEM_EQUIP_SLOTS;
            if (p && p != s && !keep) {
                d = {INV_ACCEPT_MOVE, p};
                // The answer falls back to none but the candidate stays set. OnTimer then finds
                // that this item can't be equipped and reports no hover, so the pack doesn't open
                // for it.
                if (equipmentPack && !items.itemCliCanEquip(p)) d.accept = INV_ACCEPT_NONE;
            }
        }
        break;
    case INV_DRAG_BAG_ITEM:
        if (openBag) d.accept = INV_ACCEPT_OPEN_BAG;
        if (p && p != s) {
            bool bag = false;
            InvBagItemSlot(p, &bag);
            // A bag item that provides a bag needs INV_SLOT_ACCEPT_BAG, one that provides none
            // needs INV_SLOT_ACCEPT_LOOSE_BAG. A slot may carry both flags.
            if (((slot.flags & INV_SLOT_ACCEPT_LOOSE_BAG) && !bag) ||
                ((slot.flags & INV_SLOT_ACCEPT_BAG) && bag)) {
                d = {INV_ACCEPT_MOVE, p};
                if (equipmentPack && !items.itemCliCanEquip(p)) d.accept = INV_ACCEPT_NONE;
            }
        }
        break;
    case INV_DRAG_UPGRADE:
        if (openBag) d.accept = INV_ACCEPT_OPEN_BAG;
        if (s && p && p != s && items.itemCliCanApplyComponent(s, p)) {
            // A component with flag 0x4000000 also needs an item with flag 0x8000000; other
            // components pass on the client's answer alone.
            if (!(InvItemFlags(p) & 0x4000000) || (InvItemFlags(s) & 0x8000000))
                d.accept = INV_ACCEPT_UPGRADE;
        }
        break;
    case INV_DRAG_DYE:
        if (openBag) d.accept = INV_ACCEPT_OPEN_BAG;
        if (s) {
            const u32 inventory = items.itemCliGetInventoryId(s);
            // The target's inventory must belong to an agent, so an item without an inventory
            // can't be dyed. The dye itself is not checked here.
            if (inventory && GmItemGetInventoryAgent(inventory)) d.accept = INV_ACCEPT_DYE;
        }
        break;
    case INV_DRAG_TOOL:
        if (openBag) d.accept = INV_ACCEPT_OPEN_BAG;
        if (s && p && p != s) d.accept = INV_ACCEPT_TOOL;
        break;
    case INV_DRAG_SALVAGE: {
        if (openBag) d.accept = INV_ACCEPT_OPEN_BAG;
        if (!s || !p || p == s) break;
        const u32 f = InvItemFlags(s), type = InvItemType(s), tool = items.itemCliGetTool(p);
        if (f & 0x10000000) break;
        if (type == 3 || type == 9 || type == 18 || type == 29 || type == 31) break;
        if (items.itemCliGetComponentTargetType(s) != INV_NO_UPGRADE_TYPE) break;
        // True if the item can yield materials: it has a formula, the tool is not type 6, and
        // neither flag 0x100 nor 0x1000 is set.
        const bool materials =
            items.itemCliGetFormula(s) != INV_NO_FORMULA && tool != 6 && !(f & 0x100) && !(f & 0x1000);
        // Without materials the item needs one of the bits in 0x4110000 and must lack 0x800000.
        // Those bits are 0x10000, 0x100000 and 0x4000000, the three that InvUpgradeKind tells
        // apart.
        if (!materials && ((f & 0x800000) || !(f & 0x4110000))) break;
        // The condition groups as (tool is 3, or plain materials), then picks the answer. With
        // tool 1, an item with a formula and flags 0 gives INV_ACCEPT_SALVAGE_OTHER; flags 0x10000
        // give INV_ACCEPT_SALVAGE.
        d.accept = tool == 3 || (materials && !(f & 0x4110000) && !(f & 0x420000)) ? INV_ACCEPT_SALVAGE_OTHER
                                                                                   : INV_ACCEPT_SALVAGE;
        break;
    }
    default: break;
    }
    return d;
}

// An empty slot with an ordinary background and no flags gives 0x1, and 0x801 once highlighted.
// The open and filled backgrounds give 3 whether or not an item is present.
u32 InvSlotDisplayFlags(u32 flags, u32 background, bool empty, bool highlight, bool offered) {
    u32 d = 0;
    if (flags & INV_SLOT_MARK_A) d |= 0x40;
    if (flags & INV_SLOT_MARK_B) d |= 0x80;
    if (flags & INV_SLOT_COUNT) d |= 0x20;
    if (highlight || (flags & INV_SLOT_HIGHLIGHT)) d |= 0x800;
    if ((flags & INV_SLOT_DRAGGING) || offered) d |= 0x1000;
    if (flags & INV_SLOT_WEAPON) d |= 0x100;
    // A slot being dragged from gets none of the low bits, just 0x1000 and its marks. Otherwise
    // inactive wins over the background.
    if (!(flags & INV_SLOT_DRAGGING)) {
        if (flags & INV_SLOT_INACTIVE)
            d |= 6;
        else if (background == INV_SLOT_BACKGROUND_OPEN || background == INV_SLOT_BACKGROUND_FILLED)
            d |= 3;
        else if (empty && background != INV_SLOT_BACKGROUND_NONE)
            d |= 1;
    }
    return d;
}

// The first match wins, so flags 0x110000 give 0 and not 1. The result is the second word of the
// record SelectUpgrade sends.
u32 InvUpgradeKind(u32 componentFlags) {
    if (componentFlags & 0x10000) return 0;
    if (componentFlags & 0x100000) return 1;
    if (componentFlags & 0x4000000) return 2;
    return 3;
}

bool InvSlotMovedEnough(FrameVec2 press, FrameVec2 now) {
    const f32 dx = now.x - press.x, dy = now.y - press.y;
    return dx * dx + dy * dy >= DRAG_DISTANCE_SQUARED;
}

u32 InvSlotCreate(u32 parent, u32 styles, u32 childCode, const wchar *name) {
    const GmCtlItemImageCreate create{0, 0, 0, 0};
    const u32 id = FrameCreate(parent, styles, childCode, GmCtlItemImageProc, (void *)&create, name);
    // The slot's procedure goes on top of the item image's, so it sees messages first and passes
    // the rest down with FrameCallBaseProc. If the frame can't be created, the caller gets 0.
    if (id) FrameSubclass(id, InvSlotProc, 0);
    return id;
}

i32 InvSlotProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: OnCreate(hdr); return 0;
    case FRAME_MSG_DESTROY: OnDestroy(hdr); return 0;
    // Painting breaks out of the switch where most cases return: the background is added first,
    // then the base procedure draws the item over it. The mouse messages go on to the base as
    // well.
    case FRAME_MSG_PAINT: Paint(SlotOf(hdr), *(const FramePaintData *)data); break;
    case FRAME_MSG_MOUSE_DOWN: OnMouseDown(SlotOf(hdr), *(const FrameMouseMsg *)data); break;
    case FRAME_MSG_MOUSE_MOVE: OnMouseMove(SlotOf(hdr), *(const FrameMouseMsg *)data); break;
    case FRAME_MSG_MOUSE_UP: OnMouseUp(SlotOf(hdr), *(const FrameMouseMsg *)data); break;
    case FRAME_MSG_DRAG_END: OnDragEnd(SlotOf(hdr)); return 0;
    case FRAME_MSG_DRAG_MOVE: OnDragMove(SlotOf(hdr), *(const FrameDragSourceMsg *)data); return 0;
    case FRAME_MSG_DRAG_OVER: OnDragOver(SlotOf(hdr), *(const FrameDragTargetMsg *)data); return 0;
    case FRAME_MSG_DROP: OnDrop(SlotOf(hdr), *(const FrameDragTargetMsg *)data); return 0;
    case FRAME_MSG_DRAG_ENTER: {
        // Data: non-zero on entering, zero on leaving.
        Slot *slot = SlotOf(hdr);
        if (data) {
            FrameTimerSet(hdr.frameId, HOVER_TIMER, HOVER_SECONDS);
        } else {
            FrameTimerKill(hdr.frameId, HOVER_TIMER);
            SetHighlight(slot, false);
        }
        return 0;
    }
    case FRAME_MSG_TIMER:
        if (((const FrameMsgTimer *)data)->code == HOVER_TIMER) OnTimer(SlotOf(hdr));
        return 0;
    case UI_MSG_ICON_UPDATED: {
        const Slot *slot = SlotOf(hdr);
        if (data && slot->item && ((const u32 *)data)[0] == slot->item) FrameInvalidate(hdr.frameId);
        break;
    }
    case UI_MSG_ITEM_MOVED: {
        // The item dragged from here left its place: the drag ends without a drop.
        Slot *slot = SlotOf(hdr);
        // Here the item is the second word of the record, while UI_MSG_ICON_UPDATED has it in the
        // first. A slot that isn't dragging ignores the message.
        if (data && slot->item && ((const u32 *)data)[1] == slot->item && (slot->flags & INV_SLOT_DRAGGING)) {
            slot->flags &= ~INV_SLOT_DRAGGING;
            DropOverlay(slot);
            SendDisplay(slot);
            FrameDragCancel();
        }
        return 0;
    }
    case INV_SLOT_MSG_BEGIN_TOOL_DRAG:
        if (data) BeginToolDrag(SlotOf(hdr), *(const InvToolDrag *)data);
        return 0;
    case INV_SLOT_MSG_SET_BACKGROUND: {
        Slot *slot = SlotOf(hdr);
        slot->background = (u32)(unsigned_ptr)data;
        SendDisplay(slot);
        return 0;
    }
    case INV_SLOT_MSG_SET_EQUIP_MASK: SlotOf(hdr)->equipMask = (u32)(unsigned_ptr)data; return 0;
    case INV_SLOT_MSG_SET_FLAGS: {
        Slot *slot = SlotOf(hdr);
        // The sender can neither set nor clear INV_SLOT_DRAGGING: a value of 0 sent during a drag
        // clears the rest and leaves that bit.
        slot->flags = ((u32)(unsigned_ptr)data & ~INV_SLOT_DRAGGING) | (slot->flags & INV_SLOT_DRAGGING);
        SendDisplay(slot);
        return 0;
    }
    case INV_SLOT_MSG_SET_KEY:
        // The key goes straight to the image; the slot keeps no copy of it.
        FrameSendMessage(hdr.frameId, GM_CTL_ITEM_IMAGE_MSG_SET_HOTKEY, data, nullptr);
        FrameInvalidate(hdr.frameId);
        return 0;
    case INV_SLOT_MSG_SET_ITEM: {
        Slot *slot = SlotOf(hdr);
        slot->item = (u32)(unsigned_ptr)data;
        const GmCtlItemImageItem item{0, slot->item, 0};
        FrameSendMessage(hdr.frameId, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (void *)&item, nullptr);
        // The cursor depends on whether the slot holds an item, so it must follow the assignment
        // above.
        UpdateCursor(slot);
        SendDisplay(slot);
        return 0;
    }
    case INV_SLOT_MSG_SET_OFFERED: {
        Slot *slot = SlotOf(hdr);
        slot->offered = data != nullptr;
        SendDisplay(slot);
        return 0;
    }
    case INV_SLOT_MSG_GET_STATE: {
        const Slot *slot = SlotOf(hdr);
        if (out)
            *(InvSlotState *)out = {slot->item,    slot->flags,     slot->background, slot->equipMask,
                                    slot->display, slot->highlight, slot->offered,    slot->candidate};
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
