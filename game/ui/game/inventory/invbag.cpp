// The bag panel: the slots of one bag of the player's inventory as a grid of item slots, turning what
// happens on them into item requests; and the all-bags view, the four carried bags one under another.
#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlview.h"
#include "engine/gr/grtex.h"
#include "engine/text/text.h"
#include "game/const/programmer/constkey.h"
#include "game/const/tool/constitemcolor.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/trade/cli/trdcliapi.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/inventory/invint.h"
#include "game/ui/uiart.h"
#include "game/ui/uimsg.h"

#include <cmath>

namespace {

// Keeps one child frame per bag slot in step with a cached list of item ids, and turns what those
// frames report into item client calls or broadcasts. Creation fetches the list and builds the
// slots; later UI messages patch single entries, rebuild the slots or destroy the panel. List,
// frames and notifications meet in one index: slot i is the child with code
// INV_BAG_SLOT_CHILD_FIRST + i. Sizing and measuring both go through InvBagComputeGrid, so a panel
// asks for the room its layout uses. The all-bags view puts up to four such panels in a frame list
// and refills it when bags or the merged preference change.
constexpr f32 STEP_X = 41, STEP_Y = 50, FIRST_X = 4, TOP = 4, TOP_MERGED = 2, BORDER = 6;
constexpr u32 MIN_COLUMNS = 5;
constexpr u32 ITEM_FLAG_TARGETED_USE = 0x1000000;
constexpr u32 PREF_FLAG_RARITY = 88;
constexpr u32 PREF_FLAG_MERGED = 87;
constexpr u32 USE_AT_ONCE = 1;
constexpr u32 TEXT_AS_IT_STANDS = 8;

// State of one panel. items has one id per slot with 0 for an empty one, so its count is the
// number of slots and its order is the order of the child codes.
struct Bag {
    u32 bagSlot;
    u32 frameId;
    TArray<u32> items;
};

Bag *BagOf(const FrameMsgHdr &hdr) {
    return CtlInstanceFromMsg<Bag>(hdr);
}

// Refresh, DestroySlots and Layout take a result of 0 as a missing child and skip it.
u32 SlotFrame(const Bag *bag, u32 index) {
    return FrameGetChild(bag->frameId, INV_BAG_SLOT_CHILD_FIRST + index);
}

// Updates the cached list alone: the slot frames show their old items until Refresh runs or they
// are rebuilt. A caller that may have to destroy the old slots must take the old count first.
void Fetch(Bag *bag) {
    InvItems().itemCliBagSlotGetItems(bag->bagSlot, &bag->items);
}

// Sends a slot its item and then the flags that go with it. Both values travel in the pointer
// argument itself, so the receiver must not dereference them.
void Refresh(const Bag *bag, u32 index) {
    const u32 slot = SlotFrame(bag, index);
    // The range test guards the array read below; a slot frame may exist for an index the list no
    // longer has.
    if (!slot || index >= bag->items.Count()) return;
    const u32 item = bag->items[index];
    FrameSendMessage(slot, INV_SLOT_MSG_SET_ITEM, (void *)(unsigned_ptr)item, nullptr);
    // An item with a non-zero equipment set mask gets the _SET flags; an empty slot takes the
    // plain ones without asking the item client about item 0.
    const u32 flags =
        item && InvItems().itemCliGetEquipSetMask(item) ? INV_BAG_SLOT_FLAGS_SET : INV_BAG_SLOT_FLAGS;
    FrameSendMessage(slot, INV_SLOT_MSG_SET_FLAGS, (void *)(unsigned_ptr)flags, nullptr);
}

void RefreshAll(const Bag *bag) {
    for (u32 i = 0; i < bag->items.Count(); ++i) Refresh(bag, i);
}

void CreateSlots(Bag *bag) {
    for (u32 i = 0; i < bag->items.Count(); ++i) {
        InvSlotCreate(bag->frameId, 0x300, INV_BAG_SLOT_CHILD_FIRST + i, nullptr);
        Refresh(bag, i);
    }
}

// The count is a parameter because the list may already hold the new contents. If a bag went from
// 10 slots to 5, the caller passes 10 so that the last five frames go too.
void DestroySlots(const Bag *bag, u32 count) {
    for (u32 i = 0; i < count; ++i)
        if (const u32 slot = SlotFrame(bag, i)) FrameDestroy(slot);
}

// The title: the bag item's name, and as hotkey text the first key bound to the bag's key action.
void SetTitle(const Bag *bag) {
    // Past the last basic bag slot neither title nor hotkey text is touched.
    if (bag->bagSlot > ITEM_BAG_SLOT_BASIC_LAST) return;
    const u32 bagItem = InvItems().itemCliBagSlotGetItem(bag->bagSlot);
    const wchar *name = bagItem ? InvItems().itemCliGetName(bagItem, 2, 0) : nullptr;
    FrameSetTitle(bag->frameId, name ? name : u"");
    u32 index = 0, osKey = 0;
    // Key actions run parallel to bag slots: bag slot 2 asks for INV_KEY_ACTION_BAG_FIRST + 2. The
    // enumeration starts from index 0 and is called once, so further keys bound to the action are
    // not looked at.
    const TextCoded *key = FrameKeyEnumOsKeys(INV_KEY_ACTION_BAG_FIRST + bag->bagSlot, &index, &osKey)
                               ? ConstKeyGetDisplayName(osKey)
                               : nullptr;
    // Without a key the text is emptied (string 8 shows its parameter 7 as it stands), unless none was shown.
    if (key)
        FrameSetHotkey(bag->frameId, key);
    else if (*FrameGetHotkey(bag->frameId))
        FrameSetHotkey(bag->frameId, TextEncode(TEXT_AS_IT_STANDS, {TextParamText(7, u"")}));
}

// The slots whose items lie in the player's own trade offer show it.
void MarkOffered(const Bag *bag) {
    u32 gold = 0, count = 0;
    const TradeOfferEntry *entries = nullptr;
    // This only switches the mark on, so it suits freshly made slots. Later changes to the offer
    // arrive as the two trade messages in OnUiMessage.
    TradeCliGetPlayerOffer(&gold, &count, &entries);
    // Offer entries without an item are skipped in the inner test, since their 0 would match every
    // empty slot. A null entry array ends the loop at once, whatever the count says.
    for (u32 e = 0; entries && e < count; ++e)
        for (u32 i = 0; i < bag->items.Count(); ++i)
            if (entries[e].item && bag->items[i] == entries[e].item)
                FrameSendMessage(SlotFrame(bag, i), INV_SLOT_MSG_SET_OFFERED, (void *)(unsigned_ptr)1,
                                 nullptr);
}

// The slots before this bag in the merged grid: the sizes of the bag slots below it.
u32 SlotsBefore(u32 bagSlot) {
    // With sizes 20 and 5 in bag slots 0 and 1, bag slot 2 starts after 25 slots; bag slot 0 gets
    // 0.
    u32 before = 0;
    for (u32 b = 0; b < bagSlot; ++b) before += InvItems().itemCliBagSlotGetSize(b);
    return before;
}

// Places the slots row by row from the top. Heights count upward from the panel's bottom edge, so
// a lower row has a smaller y. The grid comes from the same function and the same inputs as in the
// measure case; changing one side alone would make the size and the layout disagree.
void Layout(const Bag *bag, u32 styles, const FrameMsgSize &size) {
    const InvBagGrid grid =
        InvBagComputeGrid(styles, size.clientWidth, bag->items.Count(), SlotsBefore(bag->bagSlot));
    const bool merged = (styles & INV_BAG_STYLE_MERGED) != 0;
    const f32 top = size.clientHeight - (merged ? TOP_MERGED : TOP);
    for (u32 i = 0; i < bag->items.Count(); ++i) {
        const u32 slot = SlotFrame(bag, i);
        if (!slot) continue;
        // In the merged grid a bag goes on in the row where the previous one stopped. With 5
        // columns and 22 slots before it, startColumn is 2: slot 0 has k = 2 and row 0 - 1 = -1,
        // which lies above this panel's top, in the previous bag's last row. Slot 3 has k = 5 and
        // opens row 0 of this panel.
        const u32 k = i + grid.startColumn;
        const f32 row = (f32)(k / grid.columns) - (grid.startColumn ? 1.0f : 0.0f);
        const f32 y = top - row * STEP_Y - INV_SLOT_HEIGHT;
        FrameSetPosition(slot, {FIRST_X + STEP_X * (f32)(k % grid.columns), y},
                         {INV_SLOT_WIDTH, INV_SLOT_HEIGHT});
    }
}

// Starting a targeted use of an item of this bag: the slot that holds it starts the drag.
HGrTexture ToolTexture(u32 art) {
    // Modification is enabled because StartUse may shift the colours of a dye's cursor. The caller
    // owns the handle and has to close it.
    return GrTextureLoad(UiArtFile(art).path, GR_TEXTURE_FULL_DETAIL | GR_TEXTURE_ENABLE_MODIFICATION);
}

// Finds the item's slot, works out the kind of use from item type and tool, and then either opens
// the item at once or has the slot begin a drag with a fitting cursor.
void StartUse(const Bag *bag, u32 item) {
    // Searches from the end with index one past the candidate, so 0 can mean not found. In {7, 0,
    // 9} item 9 stops at index 3, which is slot 2.
    u32 index = bag->items.Count();
    while (index && bag->items[index - 1] != item) --index;
    if (!index) return; // not in this bag
    const u32 slot = SlotFrame(bag, index - 1);
    const u32 type = InvItemType(item);
    // The tool is asked for only with tool items; other types carry INV_NO_TOOL, which
    // InvBagUseKind does not read for them.
    const u32 tool = type == ITEM_TYPE_TOOL ? InvItems().itemCliGetTool(item) : INV_NO_TOOL;
    if (type == ITEM_TYPE_TOOL && tool == INV_NO_TOOL) {
        LogPrintfA(2, "Inventory: kit %u names no tool", item);
        return;
    }
    const u32 kind = InvBagUseKind(type, tool);
    if (!kind) return;
    // Opening needs no target, so no drag, cursor or sound follows.
    if (kind == USE_AT_ONCE) {
        InvItems().itemCliOpen(item);
        return;
    }
    // Art 0 stands for no cursor picture. The drag is still sent, with a null texture, and the
    // tint and the close below are skipped.
    const u32 art = InvBagUseArt(kind, tool);
    InvToolDrag drag{kind, art ? ToolTexture(art) : nullptr};
    // A dye's cursor takes the dye's colour.
    ConstColorShift shift{};
    // The tint needs both a texture and the item's data. A dye whose colour is the identity makes
    // InvDyeTint return false and leaves the texture as loaded.
    const UiItemData *data = InvItems().itemCliGetData(item);
    if (kind == INV_DRAG_DYE && drag.texture && data &&
        InvDyeTint(data->color, data->flags, data->material, &shift))
        GrTextureAdjustColor(drag.texture, shift.v[0], shift.v[1], shift.v[2], shift.v[3], shift.v[4]);
    // The drag record lives on this stack and the texture handle is closed right after the call,
    // so the receiver must not keep a pointer to the record.
    FrameSendMessage(slot, INV_SLOT_MSG_BEGIN_TOOL_DRAG, &drag, nullptr);
    if (drag.texture) HandleClose(drag.texture);
    if (kind == INV_DRAG_DYE) InvPlaySound(INV_SOUND_DYE);
    if (type == ITEM_TYPE_TOOL) InvPlaySound(INV_SOUND_TOOL);
}

// The order of the tests decides: an item flagged for targeted use is never equipped from here,
// and a bag is put on only if itemCliCanEquip refused it.
void OnDoubleClick(const Bag *bag, u32 item) {
    if (!item) return;
    const UiItemCliProcs &items = InvItems();
    if (InvItemFlags(item) & ITEM_FLAG_TARGETED_USE) {
        StartUse(bag, item);
    } else if (items.itemCliCanEquip(item)) {
        u32 agent = InvChars().charCliAgentGetControlled();
        // The agent's address goes out with the broadcast, so a listener can name another agent
        // than the controlled one. If it is 0 afterwards, nothing is equipped.
        FrameBroadcastMessage(UI_MSG_INV_EQUIPMENT_19C, nullptr, &agent);
        if (!agent) return;
        u32 record[2] = {item, agent};
        FrameBroadcastMessage(UI_MSG_EQUIP_DROP, record, nullptr);
    } else if (InvItemType(item) == ITEM_TYPE_BAG) {
        items.itemCliEquipBag(item, -1);
    }
}

// Translates a slot's notification into a request, with the slot's index recovered from its child
// code.
void OnNotify(Bag *bag, const FrameNotifyData &notify) {
    // Lower codes belong to other children; without this test the unsigned subtraction below would
    // wrap to a huge index.
    if (notify.childCode < INV_BAG_SLOT_CHILD_FIRST) return;
    const u32 index = notify.childCode - INV_BAG_SLOT_CHILD_FIRST;
    switch (notify.notifyId) {
    case INV_SLOT_NOTIFY_BOOK_PAGE: {
        const u32 *page = (const u32 *)notify.value2;
        if (page) InvItems().itemCliBookRemovePage(page[0], page[1], (i32)bag->bagSlot, index);
        return;
    }
    case INV_SLOT_NOTIFY_DOUBLE_CLICK: OnDoubleClick(bag, notify.value1); return;
    case INV_SLOT_NOTIFY_MOVE: {
        // value2 points to two words: the item, and whether to split, which goes to InvSplit. The
        // target is this very slot, unlike INV_BAG_MSG_MOVE_IN, which leaves the slot open.
        const u32 *move = (const u32 *)notify.value2;
        if (move) InvBroadcastMove(move[0], bag->bagSlot, index, InvSplit(move[0], move[1] != 0));
        return;
    }
    case INV_SLOT_NOTIFY_DRAG_ENDED: FrameNotifyParent(bag->frameId, INV_BAG_NOTIFY_DRAG_ENDED, 0, 0); return;
    }
}

// A message without a record reads as 0 in every word. The length is not known here, so the index
// must lie within the record of the message at hand.
u32 Word(const void *data, u32 index) {
    return data ? ((const u32 *)data)[index] : 0;
}

// Returns true when the panel destroyed itself.
bool OnUiMessage(Bag *bag, u32 msg, const void *data) {
    // Most cases first compare the record's bag slot with this panel's, because the messages reach
    // the panels of other bags too. After a result of true the bag pointer is dead and must not be
    // used.
    switch (msg) {
    case UI_MSG_BAG_ELEMENT_CHANGED:
        if (Word(data, 1) != bag->bagSlot) return false;
        {
            // Taken before Fetch, which overwrites the list; DestroySlots needs the number of
            // frames that exist now.
            const u32 before = bag->items.Count();
            Fetch(bag);
            // A bag that changed size gets its slots again.
            if (bag->items.Count() != before) {
                DestroySlots(bag, before);
                CreateSlots(bag);
                // The new slot frames have no place yet; this asks for the layout pass that runs
                // Layout.
                FrameInvalidatePosition(bag->frameId);
            } else {
                RefreshAll(bag);
            }
        }
        return false;
    // Unlike the case above, this one makes the slots anew even if the count stayed the same, and
    // tells the parent.
    case UI_MSG_BAG_ELEMENT_UPDATED: {
        if (Word(data, 1) != bag->bagSlot) return false;
        const u32 before = bag->items.Count();
        Fetch(bag);
        DestroySlots(bag, before);
        CreateSlots(bag);
        FrameInvalidatePosition(bag->frameId);
        // This comes last on purpose: the all-bags view answers by clearing the list that holds
        // this panel, so the bag may be gone when the call returns.
        FrameNotifyParent(bag->frameId, INV_BAG_NOTIFY_REBUILT, 0, 0);
        return false;
    }
    case UI_MSG_BAGS_SWAPPED:
        // Words 1 and 2 are the two swapped bag slots. A panel for either one removes itself, and
        // the all-bags view, which hears the same message, makes its panels again.
        if (Word(data, 1) != bag->bagSlot && Word(data, 2) != bag->bagSlot) return false;
        FrameDestroy(bag->frameId);
        return true;
    case UI_MSG_INVENTORY_LIMITS_CHANGED:
        if (Word(data, 1) != bag->bagSlot) return false;
        FrameDestroy(bag->frameId);
        return true;
    case UI_MSG_BAG_CHANGED:
    case UI_MSG_ITEM_MOVED: {
        // Both messages carry the bag slot in word 2 and the index in word 3. UI_MSG_BAG_CHANGED
        // puts the item from word 1 there, while UI_MSG_ITEM_MOVED empties the slot.
        if (Word(data, 2) != bag->bagSlot) return false;
        const u32 index = Word(data, 3);
        // A slot the bag does not have writes nothing.
        if (index >= bag->items.Count()) {
            LogPrintfA(2, "Inventory: slot %u of bag slot %u is past its %u slots", index, bag->bagSlot,
                       bag->items.Count());
            return false;
        }
        bag->items[index] = msg == UI_MSG_BAG_CHANGED ? Word(data, 1) : 0;
        Refresh(bag, index);
        return false;
    }
    case UI_MSG_ITEM_CHANGED: {
        const u32 item = Word(data, 0);
        // The whole list is read again, but only slots now holding the named item are refreshed.
        Fetch(bag);
        for (u32 i = 0; i < bag->items.Count(); ++i)
            if (bag->items[i] == item) Refresh(bag, i);
        return false;
    }
    case UI_MSG_TRADE_ITEM_OFFERED:
    case UI_MSG_TRADE_ITEM_RETRACTED: {
        const u32 item = Word(data, 0);
        for (u32 i = 0; i < bag->items.Count(); ++i)
            if (item && bag->items[i] == item)
                FrameSendMessage(SlotFrame(bag, i), INV_SLOT_MSG_SET_OFFERED,
                                 (void *)(unsigned_ptr)(msg == UI_MSG_TRADE_ITEM_OFFERED), nullptr);
        return false;
    }
    case UI_MSG_PREF_FLAG_CHANGED:
        // A repaint is enough here, as the preference changes neither the items nor the flags sent
        // to the slots.
        if (data && ((const PrefFlagChanged *)data)->pref == PREF_FLAG_RARITY)
            for (u32 i = 0; i < bag->items.Count(); ++i) FrameInvalidate(SlotFrame(bag, i));
        return false;
    }
    return false;
}

// A message handled by the panel needs three places: this list, a case in InvBagProc that passes
// it on, and a case in OnUiMessage.
const u32 s_bagMessages[] = {
    UI_MSG_BAG_ELEMENT_CHANGED, UI_MSG_BAGS_SWAPPED,       UI_MSG_INVENTORY_LIMITS_CHANGED,
    UI_MSG_BAG_ELEMENT_UPDATED, UI_MSG_BAG_CHANGED,        UI_MSG_ITEM_MOVED,
    UI_MSG_ITEM_CHANGED,        UI_MSG_TRADE_ITEM_OFFERED, UI_MSG_TRADE_ITEM_RETRACTED,
    UI_MSG_PREF_FLAG_CHANGED};

// The order matters: the frame id and bag slot are set before Fetch and CreateSlots read them, and
// the slots exist before MarkOffered sends them messages.
void OnCreate(const FrameMsgHdr &hdr, u32 bagSlot) {
    Bag *bag = CtlInstance<Bag>::Create(hdr);
    bag->frameId = hdr.frameId;
    bag->bagSlot = bagSlot;
    FrameSetMouseFlags(hdr.frameId, 0, FRAME_MOUSE_DEFAULT);
    Fetch(bag);
    CreateSlots(bag);
    SetTitle(bag);
    MarkOffered(bag);
    if (!(hdr.styles & INV_BAG_STYLE_NO_TITLE)) FrameSubclass(hdr.frameId, UiCtlTitledPanelProc, 0);
    for (u32 msg : s_bagMessages) FrameRegisterMessage(hdr.frameId, msg);
    FrameRegisterMessage(hdr.frameId, FRAME_MSG_KEY_REMAP);
}

} // namespace

// Worked example: 20 slots, merged, 5 columns, 22 slots before. startColumn is 2, so 3 slots fill
// up the previous bag's row, 17 are left and need 4 rows; the size is 5 * 41 + 6 = 211 by 4 * 50 =
// 200. Unmerged, the same bag is 206 high.
InvBagGrid InvBagComputeGrid(u32 styles, f32 width, u32 slotCount, u32 before) {
    InvBagGrid grid{};
    grid.columns = MIN_COLUMNS;
    if (styles & INV_BAG_STYLE_WIDE) {
        // A width of 665 gives 16 columns; below 205 the minimum of 5 stays. Zero and negative
        // widths are caught first, because converting a negative float to unsigned is undefined.
        const u32 fit = width > 0 ? (u32)(width / STEP_X) : 0;
        if (fit >= MIN_COLUMNS) grid.columns = fit;
    }
    grid.startColumn = (styles & INV_BAG_STYLE_MERGED) ? before % grid.columns : 0;
    // Signed, since a small bag may fit wholly into the previous bag's row: 2 slots from column 2
    // of 5 give 2 - 3 = -1, which counts as no rows of its own.
    const i64 left = (i64)slotCount - (grid.startColumn ? (i64)(grid.columns - grid.startColumn) : 0);
    grid.rows = left < 1 ? 0 : (u32)((left + grid.columns - 1) / grid.columns);
    grid.width = STEP_X * (f32)grid.columns + BORDER;
    grid.height = grid.rows ? STEP_Y * (f32)grid.rows + ((styles & INV_BAG_STYLE_MERGED) ? 0 : BORDER) : 1;
    return grid;
}

u32 InvBagUseArt(u32 kind, u32 toolKind) {
    switch (kind) {
    case INV_DRAG_UPGRADE: return INV_ART_CURSOR_UPGRADE;
    case INV_DRAG_DYE: return INV_ART_CURSOR_DYE;
    case INV_DRAG_USE: return INV_ART_CURSOR_USE;
    case INV_DRAG_TOOL: return toolKind == 1 ? INV_ART_CURSOR_IDENTIFY : INV_ART_CURSOR_UPGRADE;
    }
    return 0; // salvage kits drag without a texture
}

// On false the shift is left unwritten, so callers must test the result before using it.
bool InvDyeTint(u32 color, u32 flags, u32 material, ConstColorShift *shift) {
    if (ConstItemColorIsIdentity(color, flags)) return false;
    ConstItemColorGetShift(color, flags, material, shift);
    return true;
}

// Returns 0 for no use, USE_AT_ONCE for opening, or else an INV_DRAG_ kind. They share one range
// of numbers and StartUse tests USE_AT_ONCE first, so a drag kind with the value 1 would never
// start a drag.
u32 InvBagUseKind(u32 itemType, u32 toolKind) {
    switch (itemType) {
    case 8: return INV_DRAG_UPGRADE;
    case 9:
    case 31:
    case 33:
    case 34:
    case 43: return USE_AT_ONCE;
    case 10: return INV_DRAG_DYE;
    case 21: return INV_DRAG_USE;
    case ITEM_TYPE_TOOL:
        switch (toolKind) {
        case 1: return INV_DRAG_TOOL;
        case 2:
        case 3:
        case 6: return INV_DRAG_SALVAGE;
        case 7: return USE_AT_ONCE;
        case INV_NO_TOOL: return 0;
        default: return INV_DRAG_TOOL;
        }
    }
    return 0;
}

// Cases that end in break go on to the base procedure after their own work; those that return keep
// the message from it.
i32 InvBagProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // The creation parameter is the bag slot number itself, stored in a pointer, as Rebuild passes
    // it.
    case FRAME_MSG_CREATE: OnCreate(hdr, (u32)(unsigned_ptr) * (void **)data); return 0;
    case FRAME_MSG_DESTROY: {
        CtlInstance<Bag>::Destroy(hdr);
        return 0;
    }
    case FRAME_MSG_SIZE: Layout(BagOf(hdr), hdr.styles, *(const FrameMsgSize *)data); break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const Bag *bag = BagOf(hdr);
        const InvBagGrid grid =
            InvBagComputeGrid(hdr.styles, measure.availWidth, bag->items.Count(), SlotsBefore(bag->bagSlot));
        if (measure.size) *measure.size = {grid.width, grid.height};
        return 0;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if ((paint.layers & 1) && !(hdr.styles & INV_BAG_STYLE_MERGED))
            FrameAddArtGrid(hdr.frameId, paint.client, UiArtFile(INV_ART_BAG_GRID), {64, 64}, 7, 0, 0,
                            nullptr);
        break;
    }
    case FRAME_MSG_NOTIFY: OnNotify(BagOf(hdr), *(const FrameNotifyData *)data); return 0;
    case FRAME_MSG_KEY_REMAP: SetTitle(BagOf(hdr)); break;
    case INV_BAG_MSG_MOVE_IN: {
        const u32 *move = (const u32 *)data;
        if (move)
            InvBroadcastMove(move[0], BagOf(hdr)->bagSlot, INV_ANY_SLOT, InvSplit(move[0], move[1] != 0));
        return 0;
    }
    case UI_MSG_BAG_ELEMENT_CHANGED:
    case UI_MSG_BAGS_SWAPPED:
    case UI_MSG_INVENTORY_LIMITS_CHANGED:
    case UI_MSG_BAG_ELEMENT_UPDATED:
    case UI_MSG_BAG_CHANGED:
    case UI_MSG_ITEM_MOVED:
    case UI_MSG_ITEM_CHANGED:
    case UI_MSG_TRADE_ITEM_OFFERED:
    case UI_MSG_TRADE_ITEM_RETRACTED:
    // The result can be dropped because nothing touches the instance after this call.
    case UI_MSG_PREF_FLAG_CHANGED: OnUiMessage(BagOf(hdr), hdr.msgId, data); return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- The all-bags view.

namespace {

constexpr u32 AGGREGATE_VIEW = 0;
constexpr u32 AGGREGATE_VIEW_STYLES = 0x20300; // scrolls vertically, its bar on the right
constexpr u32 AGGREGATE_BAG_STYLES_MERGED = 0x7000;
constexpr f32 AGGREGATE_GAP = 4;

// Gives 0 while the view or its page is missing; Rebuild then does nothing.
u32 AggregateList(u32 frameId) {
    const u32 view = FrameGetChild(frameId, AGGREGATE_VIEW);
    return view ? CtlViewGetPage(view) : 0;
}

// A merged grid needs a gap of 0: a bag's first slots reach up into the row of the bag above, and
// any gap would push them out of line with it.
f32 AggregateGap() {
    return PrefGetFlag(PREF_FLAG_MERGED) ? 0 : AGGREGATE_GAP;
}

// The bags stacked top to bottom over the list's width, each as high as it measures.
void AggregateLayout(const TArray<u32> &items, const FrameMsgSize &size) {
    const f32 gap = AggregateGap();
    f32 top = size.clientHeight;
    for (u32 i = 0; i < items.Count(); ++i) {
        // AggregateMeasure has to measure with the same width and gap, or the list's height would
        // not match the stack placed here.
        const FrameVec2 measured = FrameMeasure(items[i], {size.clientWidth, 0});
        top -= measured.y;
        FrameSetPosition(items[i], {0, top}, {size.clientWidth, measured.y});
        top -= gap;
    }
}

void AggregateMeasure(const TArray<u32> &items, const FrameMsgMeasure &measure) {
    const f32 gap = AggregateGap();
    // The gap counts between bags, not before the first: heights 206, 56 and 106 with a gap of 4
    // give 376.
    f32 height = 0;
    for (u32 i = 0; i < items.Count(); ++i)
        height += FrameMeasure(items[i], {measure.availWidth, 0}).y + (i ? gap : 0);
    if (measure.size) *measure.size = {measure.availWidth, height};
}

// Throws all panels away and makes them anew in bag slot order, which both the stacking and the
// running start column of the merged grid depend on.
void Rebuild(u32 frameId) {
    const u32 list = AggregateList(frameId);
    if (!list) return;
    FrameSendMessage(list, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
    const bool merged = PrefGetFlag(PREF_FLAG_MERGED) != 0;
    for (u32 b = 0; b <= 3; ++b) {
        // A bag slot without a bag gets no panel.
        if (InvItems().itemCliGetBagIdBySlot(b) <= 0) continue;
        CtlFrameListAddData add{merged ? AGGREGATE_BAG_STYLES_MERGED : INV_BAG_STYLE_WIDE, b, InvBagProc,
                                (void *)(unsigned_ptr)b};
        u32 item = 0;
        FrameSendMessage(list, CTL_FRAMELIST_MSG_ADD_ITEM, &add, &item);
    }
    FrameInvalidatePosition(list);
}

} // namespace

u32 InvAggregateGetList(u32 frameId) {
    return AggregateList(frameId);
}

i32 InvAggregateProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        FrameSetDefSize(hdr.frameId, 240, 200);
        FrameSetMinSize(hdr.frameId, 665, 765);
        FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_DROP, 0);
        FrameSetGamepadFlags(hdr.frameId, FRAME_GAMEPAD_ENABLE_FOCUS, 0);
        const u32 view =
            FrameCreate(hdr.frameId, AGGREGATE_VIEW_STYLES, AGGREGATE_VIEW, UiCtlViewProc, nullptr, u"Bags");
        if (view) {
            CtlViewCreatePage(view, 0, CtlFrameListProc, nullptr);
            if (const u32 list = CtlViewGetPage(view)) {
                // The handlers go in as untyped pointers, so the compiler does not check that
                // their signatures fit what the list calls. They are set before Rebuild adds the
                // first bags.
                FrameSendMessage(list, CTL_FRAMELIST_MSG_SET_LAYOUT_HANDLER, (void *)&AggregateLayout,
                                 nullptr);
                FrameSendMessage(list, CTL_FRAMELIST_MSG_SET_MEASURE_HANDLER, (void *)&AggregateMeasure,
                                 nullptr);
            }
        }
        for (u32 msg : {UI_MSG_INVENTORY_FIRST_USE, UI_MSG_BAGS_SWAPPED, UI_MSG_INVENTORY_LIMITS_CHANGED,
                        UI_MSG_INVENTORY_E6, UI_MSG_PREF_FLAG_CHANGED})
            FrameRegisterMessage(hdr.frameId, msg);
        Rebuild(hdr.frameId);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        if (const u32 view = FrameGetChild(hdr.frameId, AGGREGATE_VIEW))
            FrameSetPosition(view, {0, 0}, {size.clientWidth, size.clientHeight});
        break;
    }
    case FRAME_MSG_NOTIFY: {
        // A bag that got its slots again (its notification 7, passed up by the list as an item's note)
        // changes the stack: the list is made again.
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        const CtlFrameListItemNote *note = (const CtlFrameListItemNote *)n.value2;
        if (n.childCode == AGGREGATE_VIEW && n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && note &&
            note->code == INV_BAG_NOTIFY_REBUILT)
            Rebuild(hdr.frameId);
        return 0;
    }
    case UI_MSG_INVENTORY_FIRST_USE:
    case UI_MSG_BAGS_SWAPPED:
    case UI_MSG_INVENTORY_LIMITS_CHANGED:
    case UI_MSG_INVENTORY_E6: Rebuild(hdr.frameId); return 0;
    case UI_MSG_PREF_FLAG_CHANGED:
        // The merged preference changes styles, columns and gap, so the panels are made again; the
        // rarity preference is left to the panels themselves.
        if (data && ((const PrefFlagChanged *)data)->pref == PREF_FLAG_MERGED) Rebuild(hdr.frameId);
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}
