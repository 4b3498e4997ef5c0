// The world's clients' calls into the item client (game/item), which is built beside them: an item's data
// block, the player's inventory and what its equipment bag holds. Each member says what its default answers
// while there is no item client: no item. The item client registers this one table from its registration
// call; tests register recording tables and put the defaults back with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"

// Item types are below this; it also stands for "no item" where a type is kept (an empty hand).
constexpr u32 CLIENT_ITEM_TYPES = 46;
// The type of a carried bundle.
constexpr u32 CLIENT_ITEM_TYPE_BUNDLE = 6;

// An item's data block: its model file, type, dye byte, packed dye colours, gold value, flags and definition.
struct ClientItemData {
    u32 fileId;
    u8 type; // below CLIENT_ITEM_TYPES
    u8 material;
    u16 color;
    u32 value;
    u32 flags;
    u32 def;
};
static_assert(sizeof(ClientItemData) == 20);

struct ClientItemProcs {
    // ItemCliGetData: the data block of an item, valid until the item changes. Default: no item (null).
    const ClientItemData *(*itemCliGetData)(u32 itemId);
    // ItemCliGetPlayerInventoryId. Default: no inventory (0).
    u32 (*itemCliGetPlayerInventoryId)();
    // ItemCliInventoryGetEquipped: the item in an equip slot (< 9) of an inventory and whether it shows.
    // Default: none (0, not visible).
    u32 (*itemCliInventoryGetEquipped)(u32 inventoryId, u32 equipSlot, bool *visible);
    // ItemCliGetQuantity: an item's stack count. Default: unknown (0).
    u32 (*itemCliGetQuantity)(u32 itemId);
};
extern TSeam<ClientItemProcs> g_clientItemSeam;
