// Bags and inventories: the bag table, the inventories the server creates, their weapon sets, held item
// and gold, the announcements to the interface and the queries of the panels.
#include "base/core/heap.h"
#include "game/gamemsg.h"
#include "game/item/cli/itcliint.h"

#include <new>

using namespace ItemClient;

namespace {

// Id 0 stands for no inventory, so a message about a bag that is attached to nothing can still be
// sent.
u32 InvId(const CInventory *inv) {
    return inv ? inv->m_id : 0;
}

// Weapon sets are kept for the player's own inventory only. A foreign or null inventory fails this
// test, and the set functions then return without logging.
bool IsPlayerSets(const CInventory *inv) {
    return inv && !inv->m_foreign;
}

// Fetches the player's inventory for queries that expect one to exist, and logs the caller's label
// when there is none. Callers still have to handle null. Code for which a missing inventory is
// normal, such as the gold queries, reads the context directly instead.
CInventory *Player(const char *what) {
    CInventory *inv = ItemCliGetContext()->playerInventory;
    if (!inv) ItemCliLogFault("%s: no player inventory", what);
    return inv;
}

// The player's bag in a bag slot (0-20), logged when the slot is out of range.
CBag *PlayerBag(u32 bagSlot, const char *what) {
    if (bagSlot >= ITEM_BAG_SLOTS) {
        ItemCliLogFault("%s: bag slot %u", what, bagSlot);
        return nullptr;
    }
    CInventory *inv = Player(what);
    return inv ? inv->m_bag[bagSlot] : nullptr;
}

// Writes one slot and keeps m_usedCount equal to the number of filled slots. The count moves only
// when a slot changes between empty and filled, so replacing one item by another leaves it alone.
// The slot must be in range, and the item's own back pointers are the caller's job.
void SetSlot(CBag *bag, u32 slot, CItem *item) {
    CItem *&place = bag->m_slots[slot];
    if (!place && item) ++bag->m_usedCount;
    if (place && !item) --bag->m_usedCount;
    place = item;
}

// Clears the item's side of the link: the inventory flag, the containing bag and the slot. The
// bag's slot array is not touched, so the caller empties that too. The slot number is lost here,
// so a caller that needs it for a message must copy it first.
void LoseSlot(CItem *item) {
    item->m_state &= ~ITEM_FLAG_INTERNAL_INVENTORY;
    item->m_containerBag = nullptr;
    item->m_slot = 0;
}

// Announces an equipment slot (0 or 1) of an inventory.
void AnnounceEquip(CInventory *inv, u32 slot) {
    CBag *equip = inv->m_bagEquip;
    if (equip && slot < equip->m_slots.Count())
        if (CItem *item = equip->m_slots[slot])
            ItemCliBroadcast(UI_MSG_EQUIPMENT_CHANGED, {inv->m_id, item->m_id, slot, ItemEquippedVisible(item)});
    // A held item is announced as a visible item in slot 0, in addition to the weapon that may
    // really be there. The weapon's own message above carries visible = false in that case.
    if (slot == 0 && inv->m_heldItem && inv->m_heldItem->m_data.type == ITEM_TYPE_HELD)
        ItemCliBroadcast(UI_MSG_EQUIPMENT_CHANGED, {inv->m_id, inv->m_heldItem->m_id, 0, 1});
}

// Returns null for a missing inventory, a missing equipment bag, a slot past the bag's size and an
// empty slot alike, so callers need only one test.
CItem *EquipAt(const CInventory *inv, u32 slot) {
    const CBag *equip = inv ? inv->m_bagEquip : nullptr;
    return equip && slot < equip->m_slots.Count() ? equip->m_slots[slot] : nullptr;
}

// The active set follows the weapon slots of the equipment bag.
void RefreshActiveSet(CInventory *inv) {
    // An equipment bag can be filled or emptied while it is attached to no inventory. There is no
    // set to update then.
    if (!inv) return;
    ItemInventorySetEquipSet(inv, inv->m_equipSetCurr, EquipAt(inv, 0), EquipAt(inv, 1));
}

// Puts an item into one place of a weapon set (0 weapon, 1 off-hand) and keeps the set bits of
// both items in step. For set 2 the bit is 1 << 2 = 4, so an item whose mask was 1 ends with 5.
// Nothing is sent when the place already holds the item.
void SetPlace(CInventory *inv, u32 set, u32 place, CItem *item) {
    CItem *&old = inv->m_equipSet[set][place];
    if (old == item) return;
    if (old) {
        old->m_equipSetMask &= (u8) ~(1u << set);
        ItemCliBroadcast(UI_MSG_EQUIP_SET_UPDATED, {inv->m_id, old->m_id, old->m_equipSetMask});
    }
    if (item) {
        item->m_equipSetMask |= (u8)(1u << set);
        ItemCliBroadcast(UI_MSG_EQUIP_SET_UPDATED, {inv->m_id, item->m_id, item->m_equipSetMask});
    }
    // old is a reference into the set table, so this line stores the new item. It comes last
    // because the code above still needs the previous pointer.
    old = item;
}

// Clears every pointer an inventory keeps to an item that goes away.
void ForgetItem(CInventory *inv, const CItem *item) {
    // No message is sent and the item's set bits stay as they are, since the item itself is about
    // to disappear. Only the inventory's pointers must not outlive it.
    if (inv->m_heldItem == item) inv->m_heldItem = nullptr;
    for (auto &set : inv->m_equipSet)
        for (CItem *&place : set)
            if (place == item) place = nullptr;
}

} // namespace

// Decides by slot number whether an equipped item is drawn. A held item hides slots 0 and 1, a
// two-handed weapon in slot 0 also hides slot 1, and the other slots show. The kind of bag is not
// checked, so the answer has meaning only for items in an equipment bag.
bool ItemEquippedVisible(const CItem *item) {
    if (!item->IsInInventory() || !item->m_containerBag) return false;
    const CInventory *inv = item->m_containerBag->m_inventory;
    // The bag may belong to no inventory. Nothing counts as held then, and EquipAt finds no
    // weapon.
    const bool held = inv && inv->m_heldItem;
    switch (item->m_slot) {
    case 0: return !held;
    case 1: {
        const CItem *weapon = EquipAt(inv, 0);
        return !held && (!weapon || !(weapon->m_data.flags & ITEM_FLAG_TWO_HANDED));
    }
    default: return true;
    }
}

// ---- bag table

CBag *ItemBagFindById(u32 bagId) {
    // A linear search over the table. Released bags leave null entries behind, which are skipped.
    ItemCliContext *ctx = ItemCliGetContext();
    for (u32 i = 0; i < ctx->bagTable.Count(); ++i)
        if (CBag *bag = ctx->bagTable[i]; bag && bag->m_bagId == bagId) return bag;
    return nullptr;
}

// Takes a table index and an empty bag object. The most recently freed index is reused first, and
// the table grows only when none is free. The bag has no kind, id or slots of use until
// ItemBagInit has run.
CBag *ItemBagCreate() {
    ItemCliContext *ctx = ItemCliGetContext();
    u32 index;
    if (ctx->bagFree.Count()) {
        index = ctx->bagFree.Top();
        ctx->bagFree.SetCount(ctx->bagFree.Count() - 1);
    } else {
        index = ctx->bagTable.Add(nullptr);
    }
    CBag *bag = new (ALLOC(sizeof(CBag))) CBag();
    bag->m_index = index;
    ctx->bagTable[index] = bag;
    return bag;
}

// Gives a bag its identity and empties its slots. It does not attach the bag;
// ItemInventoryAttachBag does that afterwards and relies on the kind and bag slot set here.
void ItemBagInit(CBag *bag, u32 kind, u32 bagSlot, u32 bagId, u32 size, CItem *bagItem) {
    bag->m_kind = kind;
    bag->m_bagSlot = bagSlot;
    bag->m_bagId = bagId;
    bag->m_bagItem = bagItem;
    bag->m_slots.SetCount(size);
    for (u32 i = 0; i < size; ++i) bag->m_slots[i] = nullptr;
    bag->m_usedCount = 0;
    // The link runs both ways: through it an item that is itself a bag finds its contents and its
    // bag slot. ItemBagRelease cuts it again.
    if (bagItem) bagItem->m_bag = bag;
}

// Empties the bag without any message and without touching weapon sets. Callers that want either
// must do it while the slots are still filled.
void ItemBagDetachItems(CBag *bag) {
    for (u32 i = 0; i < bag->m_slots.Count(); ++i)
        if (CItem *item = bag->m_slots[i]) {
            LoseSlot(item);
            bag->m_slots[i] = nullptr;
        }
    bag->m_usedCount = 0;
}

void ItemBagRelease(CBag *bag) {
    ItemCliContext *ctx = ItemCliGetContext();
    // Items left in it and the inventory that holds it forget it first.
    ItemBagDetachItems(bag);
    // The item is unlinked only if it still points to this bag. It may have been given a newer bag
    // by ItemBagInit, and that link must survive.
    if (bag->m_bagItem && bag->m_bagItem->m_bag == bag) bag->m_bagItem->m_bag = nullptr;
    if (CInventory *inv = bag->m_inventory) {
        if (inv->m_bagEquip == bag) inv->m_bagEquip = nullptr;
        // The slot is cleared only if it really holds this bag, so releasing a bag that was never
        // attached there cannot drop another one or lower the storage count.
        if (bag->m_bagSlot < ITEM_BAG_SLOTS && inv->m_bag[bag->m_bagSlot] == bag) {
            inv->m_bag[bag->m_bagSlot] = nullptr;
            if (bag->m_kind == ITEM_BAG_KIND_STORAGE && inv->m_storageBagCount) --inv->m_storageBagCount;
        }
    }
    // The entry is emptied and its index freed before the memory goes, because the index is stored
    // in the bag itself.
    ctx->bagTable[bag->m_index] = nullptr;
    ctx->bagFree.Add(bag->m_index);
    bag->~CBag();
    FREE(bag);
}

void ItemBagReleaseAll(ItemCliContext *ctx) {
    for (u32 i = 0; i < ctx->bagTable.Count(); ++i)
        if (CBag *bag = ctx->bagTable[i]) ItemBagRelease(bag);
    // Each release above pushed its index on the free list. Table and list are cleared together,
    // because a leftover index would point past the end of the emptied table.
    ctx->bagTable.Clear();
    ctx->bagFree.Clear();
}

// ---- inventories

CInventory *ItemInventoryFind(u32 inventoryId) {
    ItemCliContext *ctx = ItemCliGetContext();
    // Uses find and not the index operator, which would insert a null inventory for an unknown id.
    auto it = ctx->inventoryTable.find(inventoryId);
    return it == ctx->inventoryTable.end() ? nullptr : it->second;
}

CInventory *ItemInventoryCreate(u32 inventoryId, bool foreign) {
    ItemCliContext *ctx = ItemCliGetContext();
    CInventory *inv = new (ALLOC(sizeof(CInventory))) CInventory();
    inv->m_id = inventoryId;
    inv->m_foreign = foreign ? 1 : 0;
    ctx->inventoryTable[inventoryId] = inv;
    // Queries without an inventory id work on this one.
    if (!foreign) ctx->playerInventory = inv;
    return inv;
}

// Takes apart an inventory with its bags. The items survive: releasing a bag only strips their
// place and inventory flag.
void ItemInventoryDestroy(CInventory *inv) {
    ItemCliContext *ctx = ItemCliGetContext();
    for (CBag *&bag : inv->m_bag)
        if (CBag *b = bag) {
            bag = nullptr;
            // With its inventory pointer cleared first, ItemBagRelease skips the part that edits
            // the inventory. The slot is already emptied by this loop.
            b->m_inventory = nullptr;
            ItemBagRelease(b);
        }
    if (CBag *b = inv->m_bagEquip) {
        inv->m_bagEquip = nullptr;
        b->m_inventory = nullptr;
        ItemBagRelease(b);
    }
    // Bags still naming it (detached ones) forget it.
    for (u32 i = 0; i < ctx->bagTable.Count(); ++i)
        if (CBag *b = ctx->bagTable[i]; b && b->m_inventory == inv) b->m_inventory = nullptr;
    // The items of its sets keep no set bits of an inventory that is gone.
    if (!inv->m_foreign)
        for (auto &set : inv->m_equipSet)
            for (CItem *item : set)
                if (item) item->m_equipSetMask = 0;
    FREE(inv->m_equipSpec);
    if (ctx->playerInventory == inv) ctx->playerInventory = nullptr;
    ctx->inventoryTable.erase(inv->m_id);
    inv->~CInventory();
    FREE(inv);
}

void ItemInventoryForgetItem(CItem *item) {
    ItemCliContext *ctx = ItemCliGetContext();
    // Foreign inventories are visited too, because a held item can be recorded in any of them.
    for (auto &[id, inv] : ctx->inventoryTable) ForgetItem(inv, item);
}

// Links a bag into its inventory: the equipment bag has a pointer of its own, the others go by bag
// slot. If another bag is already there, the fault is logged and the new bag stays unattached.
void ItemInventoryAttachBag(CInventory *inv, CBag *bag) {
    if (bag->m_kind == ITEM_BAG_KIND_EQUIP) {
        if (inv->m_bagEquip && inv->m_bagEquip != bag) {
            ItemCliLogFault("inventory %u has an equipment bag already", inv->m_id);
            return;
        }
        inv->m_bagEquip = bag;
    } else if (bag->m_bagSlot < ITEM_BAG_SLOTS) {
        if (inv->m_bag[bag->m_bagSlot] && inv->m_bag[bag->m_bagSlot] != bag) {
            ItemCliLogFault("inventory %u has a bag in slot %u already", inv->m_id, bag->m_bagSlot);
            return;
        }
        inv->m_bag[bag->m_bagSlot] = bag;
    }
    if (bag->m_kind == ITEM_BAG_KIND_STORAGE) ++inv->m_storageBagCount;
    for (u32 i = 0; i < bag->m_slots.Count(); ++i)
        if (CItem *item = bag->m_slots[i]) item->m_state |= ITEM_FLAG_INTERNAL_INVENTORY;
    // Set before the messages below, so a receiver that asks for the inventory of an item in this
    // bag gets the right answer.
    bag->m_inventory = inv;
    // Only carried bags are announced, first the bag and then each item in it. An equipment or
    // storage bag is attached silently.
    if (bag->m_kind != ITEM_BAG_KIND_CARRIED) return;
    ItemCliBroadcast(UI_MSG_INVENTORY_FIRST_USE,
                     {inv->m_id, bag->m_bagSlot, bag->m_bagItem ? bag->m_bagItem->m_id : 0});
    for (u32 i = 0; i < bag->m_slots.Count(); ++i)
        if (CItem *item = bag->m_slots[i])
            ItemCliBroadcast(UI_MSG_BAG_CHANGED, {inv->m_id, item->m_id, bag->m_bagSlot, i});
}

// Turns a bag item into a carried bag in a bag slot. The item gives up its own place, a bag with
// the same id is released, and an occupant of the slot is detached before the new empty bag is
// created and attached.
void ItemInventoryEquipBagItem(CInventory *inv, u32 bagSlot, u32 bagId, u32 size, CItem *item) {
    if (bagSlot >= ITEM_BAG_SLOTS) {
        ItemCliLogFault("bag item %u to bag slot %u", item->m_id, bagSlot);
        return;
    }
    if (item->m_containerBag) ItemInventoryRemoveItem(item);
    if (item->m_equipSetMask) ItemInventoryDropFromSets(item);
    if (CBag *old = ItemBagFindById(bagId)) ItemBagRelease(old);
    if (CBag *occupant = inv->m_bag[bagSlot]) {
        ItemCliLogFault("inventory %u has a bag in slot %u already", inv->m_id, bagSlot);
        ItemInventoryDetachBag(inv, occupant);
    }
    CBag *bag = ItemBagCreate();
    ItemBagInit(bag, ITEM_BAG_KIND_CARRIED, bagSlot, bagId, size, item);
    item->m_state |= ITEM_FLAG_INTERNAL_INVENTORY;
    // An equipped bag item lies in no bag, yet it counts as being in the inventory. Its position
    // is found through m_bag, which ItemBagInit has just set.
    item->m_containerBag = nullptr;
    item->m_slot = 0;
    ItemInventoryAttachBag(inv, bag);
}

// Takes a bag out of its inventory without freeing it: the bag object stays in the table, empty
// and unattached.
void ItemInventoryDetachBag(CInventory *inv, CBag *bag) {
    for (u32 i = 0; i < bag->m_slots.Count(); ++i)
        if (CItem *item = bag->m_slots[i]) {
            item->m_state &= ~ITEM_FLAG_INTERNAL_INVENTORY;
            if (item->m_equipSetMask) ItemInventoryDropFromSets(item);
        }
    if (inv->m_bagEquip == bag) {
        inv->m_bagEquip = nullptr;
    } else if (bag->m_bagSlot < ITEM_BAG_SLOTS && inv->m_bag[bag->m_bagSlot] == bag) {
        inv->m_bag[bag->m_bagSlot] = nullptr;
    } else {
        ItemCliLogFault("bag %u is not attached to inventory %u", bag->m_bagId, inv->m_id);
        return;
    }
    if (bag->m_kind == ITEM_BAG_KIND_STORAGE && inv->m_storageBagCount) --inv->m_storageBagCount;
    if (bag->m_kind == ITEM_BAG_KIND_CARRIED) {
        // The items are announced while they are still in their slots. ItemBagDetachItems below
        // wipes the slots this loop reads.
        for (u32 i = 0; i < bag->m_slots.Count(); ++i)
            if (CItem *item = bag->m_slots[i])
                ItemCliBroadcast(UI_MSG_ITEM_MOVED, {inv->m_id, item->m_id, bag->m_bagSlot, i});
        ItemCliBroadcast(UI_MSG_INVENTORY_LIMITS_CHANGED, {inv->m_id, bag->m_bagSlot});
    }
    // The items of a detached bag belong to no bag any more.
    ItemBagDetachItems(bag);
    bag->m_inventory = nullptr;
}

// Places an item into an empty slot. A slot that is out of range or taken is refused before
// anything changes, so the item then stays where it was.
void ItemInventoryAddItem(CBag *bag, u32 slot, CItem *item) {
    if (slot >= bag->m_slots.Count() || bag->m_slots[slot]) {
        ItemCliLogFault("item %u to slot %u of bag %u: no room", item->m_id, slot, bag->m_bagId);
        return;
    }
    if (item->m_containerBag) ItemInventoryRemoveItem(item);
    SetSlot(bag, slot, item);
    item->m_state |= ITEM_FLAG_INTERNAL_INVENTORY;
    item->m_containerBag = bag;
    item->m_slot = (u8)slot;
    CInventory *inv = bag->m_inventory;
    if (bag->m_kind == ITEM_BAG_KIND_EQUIP) {
        ItemCliBroadcast(UI_MSG_EQUIPMENT_CHANGED, {InvId(inv), item->m_id, slot, ItemEquippedVisible(item)});
        // The other weapon slot is announced again because its visibility may have changed: a
        // two-handed weapon put into slot 0 hides the off-hand item in slot 1.
        if (slot <= 1 && inv) AnnounceEquip(inv, 1 - slot);
        // Runs after the slot is filled, because the active set is copied from the equipment bag.
        if (slot <= 1) RefreshActiveSet(inv);
    } else if (bag->m_kind >= ITEM_BAG_KIND_CARRIED && bag->m_kind <= ITEM_BAG_KIND_SINGLE) {
        ItemCliBroadcast(UI_MSG_BAG_CHANGED, {InvId(inv), item->m_id, bag->m_bagSlot, slot});
    }
}

// Takes an item out of its slot, tells the interface and refreshes the active set when a weapon
// slot was emptied. Bits of other weapon sets stay, so a set can keep naming an item that lies in
// a carried bag.
void ItemInventoryRemoveItem(CItem *item) {
    CBag *bag = item->m_containerBag;
    // Bag and item must agree on the slot. If they do not, only the item's side is reset, so that
    // another item's slot is not emptied by mistake.
    if (!bag || item->m_slot >= bag->m_slots.Count() || bag->m_slots[item->m_slot] != item) {
        ItemCliLogFault("item %u is not in its bag slot", item->m_id);
        LoseSlot(item);
        return;
    }
    // Copied because LoseSlot sets the item's slot to 0, while the messages and the weapon slot
    // tests need the old number.
    const u32 slot = item->m_slot;
    SetSlot(bag, slot, nullptr);
    LoseSlot(item);
    CInventory *inv = bag->m_inventory;
    if (bag->m_kind == ITEM_BAG_KIND_EQUIP) {
        ItemCliBroadcast(UI_MSG_ITEM_UNEQUIPPED, {InvId(inv), item->m_id, slot});
        if (slot <= 1 && inv) AnnounceEquip(inv, 1 - slot);
    }
    if (bag->m_kind >= ITEM_BAG_KIND_CARRIED && bag->m_kind <= ITEM_BAG_KIND_SINGLE)
        ItemCliBroadcast(UI_MSG_ITEM_MOVED, {InvId(inv), item->m_id, bag->m_bagSlot, slot});
    if (bag->m_kind == ITEM_BAG_KIND_EQUIP && slot <= 1) RefreshActiveSet(inv);
}

void ItemInventoryMoveItem(CItem *item, CBag *bag, u32 slot) {
    // Removing first also frees the item's own slot, so a move to the slot it already holds passes
    // the occupancy test in ItemInventoryAddItem.
    if (item->m_containerBag) ItemInventoryRemoveItem(item);
    ItemInventoryAddItem(bag, slot, item);
    // Weapon sets do not refer to items in storage, so an item moved there leaves every set.
    if (bag->m_kind == ITEM_BAG_KIND_STORAGE && item->m_equipSetMask) ItemInventoryDropFromSets(item);
}

void ItemInventoryRemoveFromInventory(CItem *item) {
    if (!item->IsInInventory() || !item->m_containerBag) {
        ItemCliLogFault("item %u is in no inventory", item->m_id);
        return;
    }
    // Removal comes first and already clears the active set's bit for an equipped weapon. The next
    // line handles whatever bits remain.
    ItemInventoryRemoveItem(item);
    if (item->m_equipSetMask) ItemInventoryDropFromSets(item);
}

void ItemInventorySwapItems(CItem *a, CItem *b) {
    CBag *bagA = a->m_containerBag, *bagB = b->m_containerBag;
    if (a == b || !a->IsInInventory() || !b->IsInInventory() || !bagA || !bagB) {
        ItemCliLogFault("swap of items %u and %u outside an inventory", a->m_id, b->m_id);
        return;
    }
    // Both positions are saved now, because removal clears them.
    const u32 slotA = a->m_slot, slotB = b->m_slot;
    if (bagB->m_kind == ITEM_BAG_KIND_STORAGE && a->m_equipSetMask) ItemInventoryDropFromSets(a);
    if (bagA->m_kind == ITEM_BAG_KIND_STORAGE && b->m_equipSetMask) ItemInventoryDropFromSets(b);
    // Both items leave before either is placed, since ItemInventoryAddItem refuses an occupied
    // slot. With a in slot 3 and b in slot 7, both slots are empty before a goes to 7 and b to 3.
    ItemInventoryRemoveItem(a);
    ItemInventoryRemoveItem(b);
    ItemInventoryAddItem(bagB, slotB, a);
    ItemInventoryAddItem(bagA, slotA, b);
}

// Sets both places of a weapon set; null empties a place. Item messages go out only for places
// that change, but the message for the set itself is sent on each valid call.
void ItemInventorySetEquipSet(CInventory *inv, u32 set, CItem *weapon, CItem *offHand) {
    if (!IsPlayerSets(inv)) return;
    if (set >= ITEM_PLAYER_EQUIP_SETS) {
        ItemCliLogFault("weapon set %u", set);
        return;
    }
    SetPlace(inv, set, 0, weapon);
    SetPlace(inv, set, 1, offHand);
    ItemCliBroadcast(UI_MSG_EQUIP_SET_CHANGED, {inv->m_id, set});
}

// Removes the item from each player weapon set its mask names, keeping the other item of the set.
// The bit itself is cleared in SetPlace.
void ItemInventoryDropFromSets(CItem *item) {
    CInventory *inv = ItemCliGetContext()->playerInventory;
    if (!inv) return;
    const u32 slot = ItemCliTypeGetEquipSlot(item->m_data.type);
    // Only items for equip slots 0 and 1, weapon and off-hand, can be in a set.
    if (slot > 1) return;
    for (u32 set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
        if (!(item->m_equipSetMask & (1u << set))) continue;
        CItem *weapon = inv->m_equipSet[set][0], *offHand = inv->m_equipSet[set][1];
        if (offHand == item)
            ItemInventorySetEquipSet(inv, set, weapon, nullptr);
        else if (weapon == item)
            ItemInventorySetEquipSet(inv, set, nullptr, offHand);
        else
            item->m_equipSetMask &= (u8) ~(1u << set); // a bit without a place
    }
}

// Passing null ends the holding. Both weapon slots are announced again, because a held item hides
// them and its end shows them.
void ItemInventorySetHeldItem(CInventory *inv, CItem *item) {
    inv->m_heldItem = item;
    AnnounceEquip(inv, 0);
    AnnounceEquip(inv, 1);
}

// Changes only which set counts as active. The sets and the equipment bag are not altered here,
// and choosing the current set again sends nothing.
void ItemInventorySelectSet(CInventory *inv, u32 set) {
    if (!IsPlayerSets(inv)) return;
    if (set >= ITEM_PLAYER_EQUIP_SETS) {
        ItemCliLogFault("weapon set %u", set);
        return;
    }
    if (inv->m_equipSetCurr == set) return;
    inv->m_equipSetCurr = set;
    ItemCliBroadcast(UI_MSG_EQUIP_SET_SELECTED, {inv->m_id, set});
}

void ItemInventoryChangeGold(CInventory *inv, bool storage, bool decrease, u32 amount) {
    u32 &gold = storage ? inv->m_goldStorage : inv->m_gold;
    // Gold is unsigned, so taking too much would wrap to a huge amount. Taking 100 from 60 is
    // logged and leaves 0. The message carries the resulting total, not the change.
    if (decrease && amount > gold) {
        ItemCliLogFault("inventory %u: %u gold taken from %u", inv->m_id, amount, gold);
        gold = 0;
    } else {
        gold = decrease ? gold - amount : gold + amount;
    }
    ItemCliBroadcast(storage ? UI_MSG_GOLD_STORAGE_CHANGED : UI_MSG_GOLD_CHARACTER_CHANGED, {inv->m_id, gold});
}

void ItemInventorySwapBasicBags(CInventory *inv, u32 first, u32 second) {
    // The first slot must hold a bag, while the second may be empty, which makes the swap a plain
    // move.
    if (first > ITEM_BAG_SLOT_BASIC_LAST || second > ITEM_BAG_SLOT_BASIC_LAST || !inv->m_bag[first]) {
        ItemCliLogFault("bag swap %u and %u of inventory %u", first, second, inv->m_id);
        return;
    }
    CBag *a = inv->m_bag[first], *b = inv->m_bag[second];
    inv->m_bag[second] = a;
    // Each bag stores its own slot number, which must match its place in the inventory's array.
    // ItemBagRelease and ItemInventoryDetachBag compare the two before they clear a slot.
    a->m_bagSlot = second;
    inv->m_bag[first] = b;
    if (b) b->m_bagSlot = first;
    ItemCliBroadcast(UI_MSG_BAGS_SWAPPED, {inv->m_id, first, second});
}

// Moves the items to the front and keeps their order: items in slots 0, 2 and 5 end in 0, 1 and 2.
// The number of used slots does not change, so the count is left alone.
void ItemInventoryCompactBag(CBag *bag) {
    u32 to = 0;
    for (u32 from = 0; from < bag->m_slots.Count(); ++from)
        if (CItem *item = bag->m_slots[from]) {
            // Cleared before the write below. When from and to are the same slot, the other order
            // would erase the item just stored.
            bag->m_slots[from] = nullptr;
            bag->m_slots[to] = item;
            item->m_slot = (u8)to++;
        }
    if (bag->m_kind == ITEM_BAG_KIND_CARRIED)
        ItemCliBroadcast(UI_MSG_BAG_ELEMENT_CHANGED, {InvId(bag->m_inventory), bag->m_bagSlot});
}

void ItemInventoryResizeBag(CBag *bag, u32 size) {
    // Items in dropped slots leave the bag.
    for (u32 i = size; i < bag->m_slots.Count(); ++i)
        if (CItem *item = bag->m_slots[i]) {
            SetSlot(bag, i, nullptr);
            LoseSlot(item);
            if (item->m_equipSetMask) ItemInventoryDropFromSets(item);
        }
    const u32 old = bag->m_slots.Count();
    bag->m_slots.SetCount(size);
    // Runs only when the bag grows, so that new slots start empty.
    for (u32 i = old; i < size; ++i) bag->m_slots[i] = nullptr;
    ItemCliBroadcast(UI_MSG_BAG_ELEMENT_UPDATED, {InvId(bag->m_inventory), bag->m_bagSlot, size});
}

// ---- queries

u32 ItemCliGetPlayerInventoryId() {
    CInventory *inv = Player("player inventory");
    return InvId(inv);
}

u32 ItemCliGetInventoryId(u32 itemId) {
    const CItem *item = ItemFind(itemId);
    if (!item) return 0;
    if (item->m_containerBag && item->m_containerBag->m_inventory) return item->m_containerBag->m_inventory->m_id;
    // An equipped bag item has no containing bag, so its inventory is found through the bag it
    // represents.
    if (item->m_bag && item->m_bag->m_inventory) return item->m_bag->m_inventory->m_id;
    return 0;
}

u32 ItemCliGetBagSlot(u32 itemId) {
    const CItem *item = ItemGet(itemId, "bag slot");
    // ITEM_BAG_SLOTS (21) means none, here and in ItemCliGetBagItemSlot.
    return item && item->m_containerBag ? item->m_containerBag->m_bagSlot : ITEM_BAG_SLOTS;
}

void ItemCliGetBagItemSlot(u32 itemId, u32 *slot, u32 *count) {
    // For an item that is itself a bag: the bag slot it occupies and how many items it holds.
    // Other items give 21 and 0.
    const CItem *item = ItemGet(itemId, "bag item slot");
    const CBag *bag = item ? item->m_bag : nullptr;
    *slot = bag ? bag->m_bagSlot : ITEM_BAG_SLOTS;
    *count = bag ? bag->m_usedCount : 0;
}

u32 ItemCliGetEquipSlot(u32 itemId) {
    const CItem *item = ItemGet(itemId, "equip slot");
    return item && item->m_containerBag && item->m_containerBag->m_kind == ITEM_BAG_KIND_EQUIP ? item->m_slot
                                                                                               : ITEM_EQUIP_SLOTS;
}

bool ItemCliIsBagSlotBasic(u32 bagSlot) {
    return bagSlot <= ITEM_BAG_SLOT_BASIC_LAST;
}

u32 ItemCliBagSlotGetBagId(i32 bagSlot) {
    // -1 is accepted as no slot and gives 0 without a log entry. Other negative values become
    // large unsigned numbers and are logged as out of range.
    if (bagSlot == -1) return 0;
    const CBag *bag = PlayerBag((u32)bagSlot, "bag id");
    return bag ? bag->m_bagId : 0;
}

u32 ItemCliBagSlotGetItem(u32 bagSlot) {
    const CBag *bag = PlayerBag(bagSlot, "bag item");
    return bag && bag->m_bagItem ? bag->m_bagItem->m_id : 0;
}

void ItemCliBagSlotGetItems(u32 bagSlot, TArray<u32> *ids) {
    const CBag *bag = PlayerBag(bagSlot, "bag items");
    if (!bag) return;
    // The index in the result is the slot number and 0 marks an empty slot. Without a bag the
    // caller's array is left as it was.
    ids->SetCount(bag->m_slots.Count());
    for (u32 i = 0; i < bag->m_slots.Count(); ++i) (*ids)[i] = bag->m_slots[i] ? bag->m_slots[i]->m_id : 0;
}

u32 ItemCliBagSlotGetSize(u32 bagSlot) {
    const CBag *bag = PlayerBag(bagSlot, "bag size");
    return bag ? bag->m_slots.Count() : 0;
}

u32 ItemCliBagSlotGetItemCount(u32 bagSlot) {
    const CBag *bag = PlayerBag(bagSlot, "bag count");
    return bag ? bag->m_usedCount : 0;
}

u32 ItemCliGetStoragePaneCount() {
    const CInventory *inv = Player("storage panes");
    return inv ? inv->m_storageBagCount : 0;
}

u32 ItemCliGetGold() {
    const CInventory *inv = ItemCliGetContext()->playerInventory;
    return inv ? inv->m_gold : 0;
}

u32 ItemCliGetGoldStorage() {
    const CInventory *inv = ItemCliGetContext()->playerInventory;
    return inv ? inv->m_goldStorage : 0;
}

u32 ItemCliInventoryGetEquipped(u32 inventoryId, u32 equipSlot, bool *visible) {
    // Set first, so the caller has a defined value on each early return.
    if (visible) *visible = false;
    if (equipSlot >= ITEM_EQUIP_SLOTS) {
        ItemCliLogFault("equip slot %u", equipSlot);
        return 0;
    }
    const CInventory *inv = ItemInventoryFind(inventoryId);
    if (!inv) {
        ItemCliLogFault("no inventory %u", inventoryId);
        return 0;
    }
    const CItem *item = EquipAt(inv, equipSlot);
    if (!item) return 0;
    if (visible) *visible = ItemEquippedVisible(item);
    return item->m_id;
}

u32 ItemCliGetEquipSet() {
    const CInventory *inv = Player("equip set");
    return inv ? inv->m_equipSetCurr : 0;
}

void ItemCliGetEquipSetItems(u32 set, ItemCliEquipSet *items) {
    *items = {};
    const CInventory *inv = Player("equip set items");
    if (!inv) return;
    if (set >= ITEM_PLAYER_EQUIP_SETS) {
        ItemCliLogFault("weapon set %u", set);
        return;
    }
    const CItem *weapon = inv->m_equipSet[set][0], *offHand = inv->m_equipSet[set][1];
    items->weapon = weapon ? weapon->m_id : 0;
    // With a two-handed weapon the off-hand item is reported as 0, though the set still stores it
    // and shows it again once the weapon is replaced by a one-handed one.
    if (offHand && !(weapon && (weapon->m_data.flags & ITEM_FLAG_TWO_HANDED))) items->offHand = offHand->m_id;
}

// Walks the player's carried bags in order of bag slot and item slot. Start with 0 and pass back
// each result until 0 is returned. The previous item must still lie in a carried bag of the
// player, or the search ends.
u32 ItemCliInventoryFindNext(u32 def, u32 previousItemId) {
    const CInventory *inv = ItemCliGetContext()->playerInventory;
    if (!inv) return 0;
    u32 bagSlot = 0, slot = 0;
    if (previousItemId) {
        const CItem *prev = ItemFind(previousItemId);
        const CBag *bag = prev ? prev->m_containerBag : nullptr;
        if (!bag || bag->m_inventory != inv || bag->m_kind != ITEM_BAG_KIND_CARRIED) return 0;
        bagSlot = bag->m_bagSlot;
        // The search resumes one slot further: after bag 1, slot 4 it tries bag 1 from slot 5,
        // then bag 2 from slot 0, since the loop step resets the slot.
        slot = prev->m_slot + 1u;
    }
    for (; bagSlot < ITEM_BAG_SLOTS; ++bagSlot, slot = 0) {
        const CBag *bag = inv->m_bag[bagSlot];
        if (!bag) continue;
        // The search stops at the first bag of a later kind, which relies on carried bags coming
        // first in the slot order.
        if (bag->m_kind > ITEM_BAG_KIND_CARRIED) break;
        for (; slot < bag->m_slots.Count(); ++slot)
            if (const CItem *item = bag->m_slots[slot]; item && item->m_data.def == def) return item->m_id;
    }
    return 0;
}

// Lists item ids from the carried bags first and the equipment bag last, so a small limit cuts off
// equipment first. ids needs room for limit entries, and storage is not included.
void ItemCliInventoryGetItems(u32 inventoryId, u32 limit, u32 *ids, u32 *count) {
    *count = 0;
    const CInventory *inv = ItemInventoryFind(inventoryId);
    if (!inv) {
        ItemCliLogFault("no inventory %u", inventoryId);
        return;
    }
    auto visit = [&](const CBag *bag) {
        for (u32 i = 0; i < bag->m_slots.Count() && *count < limit; ++i)
            if (const CItem *item = bag->m_slots[i]) ids[(*count)++] = item->m_id;
    };
    for (const CBag *bag : inv->m_bag)
        if (bag && bag->m_kind == ITEM_BAG_KIND_CARRIED) visit(bag);
    if (inv->m_bagEquip) visit(inv->m_bagEquip);
}

bool ItemCliInventoryGetPvpEquip(u32 inventoryId, AccountTemplateEquipData *data) {
    const CInventory *inv = ItemInventoryFind(inventoryId);
    if (!inv) ItemCliLogFault("no inventory %u", inventoryId);
    // A record counts only once it is marked valid. Otherwise the caller gets zeroed data together
    // with false.
    if (!inv || !inv->m_equipSpec || !inv->m_equipSpec->valid) {
        *data = {};
        return false;
    }
    *data = inv->m_equipSpec->data;
    return true;
}

// Unlike ItemCliInventoryGetPvpEquip, an unknown inventory is a plain false here and is not
// logged.
bool ItemCliInventoryHasPvpEquip(u32 inventoryId) {
    const CInventory *inv = ItemInventoryFind(inventoryId);
    return inv && inv->m_equipSpec && inv->m_equipSpec->valid;
}
