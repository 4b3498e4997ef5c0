/*
 * Converts between costume set numbers and the items each profession wears for them. Set numbers
 * start at 1 and rows at 0, so each access subtracts one, and the searches can use 0 for "not
 * found".
 */
#include "game/const/constcostume.h"

#include "base/core/assert.h"

#include "game/const/constgen/constcostume.inc"

static_assert(arrsize(s_costumeBody) == COSTUME_BODY_COUNT);
static_assert(arrsize(s_costumeHat) == COSTUME_HAT_COUNT);

const ConstCostumeBody *ConstCostumeGetBody(u32 set) {
    // Set 0 wraps to 0xFFFFFFFF, so one comparison rejects both 0 and 24 upwards.
    ASSERT(set - 1 < COSTUME_BODY_COUNT);
    return &s_costumeBody[set - 1];
}

u32 ConstCostumeGetBodyPart(u32 set, u32 slot, u32 profession) {
    const ConstCostumeBody &body = *ConstCostumeGetBody(set);
    ASSERT(slot < COSTUME_BODY_SLOTS);
    ASSERT(profession < CHAR_PROFESSIONS);
    return body.items[profession][slot];
}

u32 ConstCostumeFindBody(u32 item, u32 profession) {
    ASSERT(profession < CHAR_PROFESSIONS);
    // An item found only in slots 1 to 3 gives 0, since slot 0 alone is compared.
    for (u32 set = 1; set <= COSTUME_BODY_COUNT; ++set)
        if (s_costumeBody[set - 1].items[profession][0] == item) return set;
    return 0;
}

const ConstCostumeHat *ConstCostumeGetHat(u32 set) {
    // Set 59 reads row 58; sets 0 and 60 both fail.
    ASSERT(set - 1 < COSTUME_HAT_COUNT);
    return &s_costumeHat[set - 1];
}

u32 ConstCostumeGetHatItem(u32 set, u32 profession) {
    const ConstCostumeHat &hat = *ConstCostumeGetHat(set);
    ASSERT(profession < CHAR_PROFESSIONS);
    return hat.items[profession];
}

u32 ConstCostumeFindHat(u32 item, u32 profession) {
    ASSERT(profession < CHAR_PROFESSIONS);
    for (u32 set = 1; set <= COSTUME_HAT_COUNT; ++set)
        if (s_costumeHat[set - 1].items[profession] == item) return set;
    return 0;
}
