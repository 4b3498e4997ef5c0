/*
 * Routes item actions to one of two sets of character client calls, depending on whether the agent
 * is the controlled one or a hero. No state is kept here: ids are looked up afresh through the
 * character and item seams. GmItemMoveToBag moves unequipped items through the item client, and
 * hands equipped ones to GmItemGiveToAgent with the owner found from their inventory.
 */
#include "game/ui/game/gmitem.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "game/seam/charseam.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiseam.h"

namespace {

const GameCharCliProcs &Char() {
    return *g_gameCharCliSeam.Get();
}
const UiItemCliProcs &Items() {
    return *g_uiItemCliSeam.Get();
}

// Agent 0 is answered without a lookup.
bool IsHero(u32 agentId) {
    return agentId && Char().charCliHeroGetByAgent(agentId) != 0;
}

void PlaySound(u32 fileId) {
    UiSoundCreate(fileId, nullptr);
}

} // namespace

bool GmItemMaskHasArmor(u32 equipMask) {
    ASSERTMSG(equipMask == (equipMask & EQUIP_MASK_ALL), "equipMask == (equipMask & EQUIP_MASK_ALL)");
    // The armour bits are 0x1FF without 0x3, so 0x1FC: a mask of 0x5 has both armour and a weapon,
    // 0x3 only weapons.
    return (equipMask & (EQUIP_MASK_ALL & ~EQUIP_MASK_WEAPONS)) != 0;
}

bool GmItemMaskHasWeapon(u32 equipMask) {
    ASSERTMSG(equipMask == (equipMask & EQUIP_MASK_ALL), "equipMask == (equipMask & EQUIP_MASK_ALL)");
    return (equipMask & EQUIP_MASK_WEAPONS) != 0;
}

u32 GmItemGetInventoryAgent(u32 inventoryId) {
    ASSERTMSG(inventoryId, "inventoryId");
    if (inventoryId == Items().itemCliGetPlayerInventoryId()) return Char().charCliAgentGetControlled();
    TArray<u32> heroes;
    Char().charCliHeroEnum(&heroes);
    // Heroes have no direct lookup by inventory here, so each enumerated one is asked for its own.
    for (u32 i = 0; i < heroes.Count(); ++i)
        if (Char().charCliHeroGetInventoryId(heroes[i]) == inventoryId) return heroes[i];
    return 0;
}

u32 GmItemGetAgentInventory(u32 agentId) {
    ASSERTMSG(agentId, "agentId");
    if (agentId == Char().charCliAgentGetControlled()) return Items().itemCliGetPlayerInventoryId();
    return IsHero(agentId) ? Char().charCliHeroGetInventoryId(agentId) : 0;
}

void GmItemEquip(u32 itemId, u32 targetAgentId) {
    ASSERTMSG(itemId, "sourceItemId");
    ASSERTMSG(targetAgentId, "targetAgentId");
    // Plays before the request is made, so it does not confirm that the item was equipped.
    PlaySound(GM_ITEM_SOUND_EQUIP);
    if (targetAgentId == Char().charCliAgentGetControlled()) {
        Char().charCliEquipItem(itemId);
        return;
    }
    ASSERTMSG(IsHero(targetAgentId), "hero");
    Char().charCliHeroEquipItem(targetAgentId, itemId);
}

void GmItemGiveToAgent(u32 sourceAgentId, u32 equipSlot, u32 targetBag, u32 targetSlot) {
    ASSERTMSG(sourceAgentId, "sourceAgentId");
    PlaySound(GM_ITEM_SOUND_UNEQUIP);
    const i32 bag = Items().itemCliGetBagIdBySlot(targetBag);
    // The unequip calls take a bag id, not a bag slot; a negative lookup result is passed on as 0.
    const u32 bagId = bag < 0 ? 0 : (u32)bag;
    if (sourceAgentId == Char().charCliAgentGetControlled()) {
        Char().charCliUnequipItem(equipSlot, bagId, targetSlot);
        return;
    }
    ASSERTMSG(IsHero(sourceAgentId), "hero");
    Char().charCliHeroUnequipItem(sourceAgentId, equipSlot, bagId, targetSlot);
}

void GmItemMoveToBag(u32 itemId, u32 quantity, u32 targetBag, u32 targetSlot) {
    ASSERTMSG(itemId, "sourceItemId");
    ASSERTMSG(Items().itemCliValidate(itemId), "ItemCliValidate(sourceItemId)");
    ASSERTMSG(quantity, "quantity");
    ASSERTMSG(targetBag < ITEM_BAG_SLOTS, "targetBag < ITEM_BAG_SLOTS");
    // A bag in a bag slot moves only while the bag it provides allows it.
    u32 bagCount = 0;
    const bool isBag = Items().itemCliGetBagItemSlot(itemId, &bagCount) != ITEM_BAG_SLOTS;
    if (isBag && bagCount) return;
    const u32 equipSlot = Items().itemCliGetEquipSlot(itemId);
    const u32 total = Items().itemCliGetQuantity(itemId);
    // ITEM_EQUIP_SLOTS means not worn. For a stack of 20, quantity 20 moves it whole and 5 goes
    // through the partial move.
    if (equipSlot == ITEM_EQUIP_SLOTS) {
        if (isBag)
            Items().itemCliMoveBag(itemId, (i32)targetBag, targetSlot);
        else if (quantity == total)
            Items().itemCliMove(itemId, (i32)targetBag, targetSlot);
        else
            Items().itemCliMoveQuantity(itemId, quantity, (i32)targetBag, targetSlot);
        return;
    }
    // The unequip path carries no quantity, so a worn item can only come off whole.
    ASSERTMSG(quantity == total, "quantity == sourceQuantityTotal");
    const u32 owner = GmItemGetInventoryAgent(Items().itemCliGetInventoryId(itemId));
    ASSERTMSG(owner, "sourceAgentId");
    GmItemGiveToAgent(owner, equipSlot, targetBag, targetSlot);
}
