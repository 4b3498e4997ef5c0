/*
 * Looks up PvP items and unlocks in two separate generated tables, each with its own index range.
 */
#include "game/const/constitempvp.h"

#include "base/core/assert.h"

#include "game/const/constgen/constitempvp.inc"

static_assert(arrsize(s_pvpItem) == ITEM_PVP_ITEM_COUNT);
static_assert(arrsize(s_pvpUnlock) == ITEM_PVP_UNLOCK_COUNT);

const ConstItemPvpItem *ConstItemPvpGetItem(u32 index) {
    ASSERT(index < ITEM_PVP_ITEM_COUNT);
    return &s_pvpItem[index];
}

// The argument is the row's position; the row's unlock field is not consulted.
const ConstItemPvpUnlock *ConstItemPvpGetUnlock(u32 unlockIndex) {
    ASSERT(unlockIndex < ITEM_PVP_UNLOCK_COUNT);
    return &s_pvpUnlock[unlockIndex];
}
