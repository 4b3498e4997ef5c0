// Item moves and equipment for every item panel: equip an item on the controlled character or a hero, move
// an item into a bag (a whole stack, part of one, a bag, or an equipped item taken off), take an equipped
// item off into a bag. They hide the difference between the player's own inventory and a hero's.
#pragma once

#include "base/core/types.h"
#include "game/item/cli/itcliapi.h"

// Equipment masks: bits 0 and 1 the weapon slots, 2 to 8 the armour slots.
constexpr u32 EQUIP_MASK_ALL = 0x1FF;
constexpr u32 EQUIP_MASK_WEAPONS = 0x3;
// ITEM_BAG_SLOTS (bag slot 21: none) and ITEM_EQUIP_SLOTS (slot 9: not equipped) are the item client's.

// Sounds (archive file ids).
constexpr u32 GM_ITEM_SOUND_EQUIP = 91608;
constexpr u32 GM_ITEM_SOUND_UNEQUIP = 91625;

bool GmItemMaskHasArmor(u32 equipMask);
bool GmItemMaskHasWeapon(u32 equipMask);
// The agent an inventory belongs to (the controlled one, or an activated hero), else 0.
u32 GmItemGetInventoryAgent(u32 inventoryId);
// The inventory of an agent (the controlled one's, or a hero's), else 0.
u32 GmItemGetAgentInventory(u32 agentId);
void GmItemEquip(u32 itemId, u32 targetAgentId);
void GmItemMoveToBag(u32 itemId, u32 quantity, u32 targetBag, u32 targetSlot);
void GmItemGiveToAgent(u32 sourceAgentId, u32 equipSlot, u32 targetBag, u32 targetSlot);
