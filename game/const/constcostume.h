// Costume sets: body sets of four items and hat sets of one, per profession.
#pragma once

#include "base/core/types.h"
#include "game/const/constdefs.h"

constexpr u32 COSTUME_BODY_COUNT = 23; // sets 1 to 23
constexpr u32 COSTUME_HAT_COUNT = 59;  // sets 1 to 59
constexpr u32 COSTUME_BODY_SLOTS = 4;

struct ConstCostumeBody {
    u32 entry;
    u32 items[CHAR_PROFESSIONS][COSTUME_BODY_SLOTS];
};

struct ConstCostumeHat {
    u32 entry;
    u32 items[CHAR_PROFESSIONS];
};

const ConstCostumeBody *ConstCostumeGetBody(u32 set);
u32 ConstCostumeGetBodyPart(u32 set, u32 slot, u32 profession);
// The first set whose item for the profession (a body set's first slot) is the item; 0 when none.
u32 ConstCostumeFindBody(u32 item, u32 profession);
const ConstCostumeHat *ConstCostumeGetHat(u32 set);
u32 ConstCostumeGetHatItem(u32 set, u32 profession);
u32 ConstCostumeFindHat(u32 item, u32 profession);
