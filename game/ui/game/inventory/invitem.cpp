// What the inventory windows ask of items, and the move request they broadcast.
#include "base/rtl/str.h"
#include "game/ui/game/inventory/invint.h"
#include "game/ui/uiapi.h"
#include "game/ui/uitip.h"

u32 InvItemFlags(u32 item) {
    const UiItemData *data = item ? InvItems().itemCliGetData(item) : nullptr;
    return data ? data->flags : 0;
}

u32 InvItemType(u32 item) {
    const UiItemData *data = item ? InvItems().itemCliGetData(item) : nullptr;
    return data ? data->itemType : 0;
}

// The count stays 0 when there is no item, so a missing item reports INV_BAG_NONE and no bag.
// providesBag may be null for a caller that wants just the slot.
u32 InvBagItemSlot(u32 item, bool *providesBag) {
    u32 count = 0;
    const u32 slot = item ? InvItems().itemCliGetBagItemSlot(item, &count) : INV_BAG_NONE;
    if (providesBag) *providesBag = count != 0;
    return slot;
}

// The result is a yes or no, not an amount: Shift with a stack of 5 gives 1, Shift with a single
// item gives 0.
u32 InvSplit(u32 item, bool shift) {
    return shift && InvItems().itemCliGetQuantity(item) >= 2 ? 1 : 0;
}

void InvBroadcastMove(u32 item, u32 bagSlot, u32 slot, u32 split) {
    // The request lives on the stack, so a receiver must not keep the pointer after the broadcast.
    InvMoveRequest request{item, bagSlot, slot, split};
    FrameBroadcastMessage(UI_MSG_ITEM_MOVE_REQUEST, &request, nullptr);
}

void InvPlaySound(u32 fileId) {
    UiSoundCreate(fileId, nullptr);
}

void InvSetTextTip(u32 frameId, const TextCoded *text) {
    if (!text) return;
    // The size counts the terminator: a text of 5 codes is passed as 6 * sizeof(TextCoded) bytes.
    FrameSetTip(frameId, 0, UiTipTextProc, text, (StrLen(text) + 1) * sizeof(TextCoded));
}
