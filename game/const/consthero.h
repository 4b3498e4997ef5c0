// Heroes: unlock costs, files and texts.
#pragma once

#include "base/core/types.h"

constexpr u32 HEROES = 38;
constexpr u32 HERO_MERCENARY_FIRST = 28;
constexpr u32 HERO_MERCENARY_SLOTS = 8;

struct ConstHeroClientData {
    u32 id; // equal to the row index
    u32 unlockCost;
    u32 file;
    u32 nameText;
    u32 texts[2];
};

const ConstHeroClientData *ConstHeroGet(u32 index);
