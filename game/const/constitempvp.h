// PvP equipment items and upgrade unlocks.
#pragma once

#include "base/core/types.h"

constexpr u32 ITEM_PVP_ITEM_COUNT = 340;
constexpr u32 ITEM_PVP_UNLOCK_COUNT = 390;

struct ConstItemPvpItem {
    u32 key;
    u32 nameText;
    u32 value1;
    u32 value2;
    u32 profession; // CHAR_PROFESSION_ANY = any
    u32 value3;     // 0, 2 or 3
    u32 properties;
    u32 count;
    const u32 *modifiers; // 2 x count packed words
};

struct ConstItemPvpUnlock {
    u32 imageFile;
    u32 nameText;
    u32 value1;
    u32 value2; // 0, 2 or 3
    u32 properties;
    u32 value3;           // 0, 1 or 2
    u32 profession;       // CHAR_PROFESSION_ANY = any
    u32 unlock;           // unique
    u32 value4;           // 3 or 5
    const u32 *modifiers; // pairs of packed words ended by a pair of 0
};

const ConstItemPvpItem *ConstItemPvpGetItem(u32 index);
const ConstItemPvpUnlock *ConstItemPvpGetUnlock(u32 unlockIndex);
