/*
 * Backs the client item table with functions that report no data or items, so calls need no null
 * check on the table's entries.
 */
#include "game/clientseam.h"

namespace {

const ClientItemData *NoItemData(u32) {
    return nullptr;
}
u32 NoInventory() {
    return 0;
}
// Clears the optional flag too, so callers never read it unset.
u32 NoEquipped(u32, u32, bool *visible) {
    if (visible) *visible = false;
    return 0;
}

u32 NoQuantity(u32) {
    return 0;
}

} // namespace

constinit TSeam<ClientItemProcs> g_clientItemSeam{{
    NoItemData,  // itemCliGetData
    NoInventory, // itemCliGetPlayerInventoryId
    NoEquipped,  // itemCliInventoryGetEquipped
    NoQuantity,  // itemCliGetQuantity
}};
