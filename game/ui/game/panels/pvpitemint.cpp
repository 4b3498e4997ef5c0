// The PvP equipment window's tables: pages, slot types, upgrade fits, the table rows and locked unlocks.
#include "base/core/assert.h"
#include "game/const/constitempvp.h"
#include "game/item/cli/itcliapi.h"
#include "game/mission/account/acctcliapi.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/panels/pvpitem.h"

namespace {

// Holds the fixed rules behind the PvP equipment pages: which slot and item types belong to a
// page, which upgrades fit an item type, and whether creating an item needs a confirmation first.
// PAGES drives the page functions, while the row functions turn raw constant records into small
// structs that come back empty for an index past the table. Apart from the account's unlock bits
// and the agent's inventory lookup, results depend on arguments and constants alone.
struct PageDef {
    u32 tabText, equipSlot;
    u32 types[5];
    u32 typeCount;
};
// Places left over in types are zero, so typeCount has to match the values listed; one too many
// would make the page accept type 0.
constexpr PageDef PAGES[PVP_PAGES] = {
    {54107, 0, {5, 15, 26, 32, 35}, 5}, {54108, 0, {2, 22, 27, 28, 36}, 5}, {50509, 1, {12, 24, 39}, 3},
    {54109, 4, {16}, 1},                {54110, 2, {7}, 1},                 {54111, 6, {13}, 1},
    {54112, 3, {19}, 1},                {54113, 5, {4}, 1},
};

bool Among(u32 v, std::initializer_list<u32> set) {
    for (u32 s : set)
        if (s == v) return true;
    return false;
}

} // namespace

const u32 PVP_DYE_PALETTE[PVP_DYE_COLORS] = {9, 2, 3, 4, 5, 6, 7, 8};

PvpItemRow PvpItemGetRow(u32 index) {
    if (index >= ITEM_PVP_ITEM_COUNT) return {};
    const ConstItemPvpItem *row = ConstItemPvpGetItem(index);
    // The row's first word names its file (0: unused), its second value the item type.
    return {row->key != 0, row->value2, row->profession, row->properties};
}

PvpUnlockRow PvpUnlockGetRow(u32 unlockIndex) {
    if (unlockIndex >= ITEM_PVP_UNLOCK_COUNT) return {};
    const ConstItemPvpUnlock *row = ConstItemPvpGetUnlock(unlockIndex);
    // The first value is the target item type, bit 0 of the third one hides the row, the unlock word
    // orders the rows.
    return {row->imageFile != 0, (row->value3 & 1) != 0, row->value1, row->profession, row->properties,
            unlockIndex ? row->unlock : 0};
}

u32 PvpPageGetSlot(u32 page) {
    if (page >= PVP_PAGES) {
        ASSERTMSG(false, "0");
        return PVP_SLOT_NONE;
    }
    return PAGES[page].equipSlot;
}

u32 PvpPageGetTabText(u32 page) {
    return page < PVP_PAGES ? PAGES[page].tabText : 0;
}

bool PvpPageAcceptsType(u32 page, u32 itemType) {
    if (page >= PVP_PAGES) return false;
    for (u32 i = 0; i < PAGES[page].typeCount; ++i)
        if (PAGES[page].types[i] == itemType) return true;
    return false;
}

// Slots 2 to 6 repeat the single types in PAGES, so the two must change together. Slots 0 and 1
// take several types and get the "any" value.
u32 PvpSlotGetItemType(u32 equipSlot) {
    switch (equipSlot) {
    case 2: return 7;
    case 3: return 19;
    case 4: return 16;
    case 5: return 4;
    case 6: return 13;
    }
    return PVP_ITEM_TYPE_ANY;
}

// Slot 0 wins over slot 1: types 0 and 24 give page 2, and a type found on none of pages 0 to 2
// gives page 3.
u32 PvpFirstPage(u32 slot0Type, u32 slot1Type) {
    const u32 type = slot0Type ? slot0Type : slot1Type;
    if (type)
        for (u32 page = 0; page < 3; ++page)
            if (PvpPageAcceptsType(page, type)) return page;
    return 3;
}

// An equal type fits before the groups are tried. List type 15 thus takes targets 15, 37, 38 and
// 40, while 28, which is in no group, takes only 28.
bool PvpUpgradeFits(u32 listType, u32 targetType) {
    if (listType == PVP_ITEM_TYPE_ANY || targetType == listType) return true;
    if (Among(listType, {2, 5, 15, 27, 32, 35, 36})) return Among(targetType, {37, 38, 40});
    if (Among(listType, {4, 7, 13, 16, 19})) return targetType == 0;
    if (Among(listType, {12, 24, 39})) return Among(targetType, {39, 40});
    if (Among(listType, {22, 26})) return Among(targetType, {37, 40, 41});
    return false;
}

// One bit per unlock, 32 to a word: index 70 is bit 6 of word 2. Words past the end of the array
// count as locked.
bool PvpUnlockIsLocked(u32 unlockIndex) {
    ASSERTMSG(unlockIndex < ITEM_PVP_UNLOCK_COUNT, "unlockIndex < ITEM_PVP_UNLOCK_COUNT");
    const TArray<u32> &bits = AccountCliGetUnlockedPvpItems();
    const u32 word = unlockIndex / 32;
    if (word >= bits.Count()) return true;
    return !((bits[word] >> (unlockIndex % 32)) & 1);
}

PvpCreateDecision PvpCreateDecide(const PvpCreateInput &in) {
    // Made but not worn: no slot, nothing to confirm.
    if (in.toggleShown && !in.toggleChecked) return {PvpCreateStep::Send, PVP_SLOT_NONE, PVP_LAST_KEEP};
    // A confirmed request skips both questions, so sending it again with confirmed set cannot ask
    // twice.
    if (!in.confirmed && in.wornItem) {
        if (!(in.wornFlags & ITEM_FLAG_PVP)) return {PvpCreateStep::AskReplace, in.pageSlot, PVP_LAST_EQUIP};
        if ((in.wornDataFlags & PVP_ITEM_DATA_FLAG_BOUND) && in.pvpItemIndex)
            return {PvpCreateStep::AskBound, in.pageSlot, PVP_LAST_EQUIP};
    }
    return {PvpCreateStep::Send, in.pageSlot, PVP_LAST_EQUIP};
}

u32 PvpAgentInventory(u32 agent) {
    return agent ? GmItemGetAgentInventory(agent) : 0;
}
