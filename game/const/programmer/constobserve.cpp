/*
 * Maps observer categories and game types to text ids through generated tables. A category must be
 * in range, while a game type may be any number.
 */
#include "game/const/programmer/constobserve.h"

#include "base/core/assert.h"
#include "game/const/constdefs.h"

#include "game/const/constgen/constobserve.inc"

static_assert(arrsize(s_categoryName) == OBSERVE_CATEGORIES);

namespace {

constexpr u32 GAME_TYPE_HIGH_FIRST = 100; // types 100 and up have names of their own

} // namespace

u32 ConstObserveGetCategoryName(u32 category) {
    ASSERT(category < arrsize(s_categoryName));
    return s_categoryName[category];
}

u32 ConstObserveGetGameTypeName(u32 type) {
    // Low types count from 1, so type 1 reads row 0 and type 0 falls through to no name.
    if (type >= 1 && type - 1 < arrsize(s_gameTypeName)) return s_gameTypeName[type - 1];
    if (type >= GAME_TYPE_HIGH_FIRST && type - GAME_TYPE_HIGH_FIRST < arrsize(s_gameTypeNameHigh))
        return s_gameTypeNameHigh[type - GAME_TYPE_HIGH_FIRST];
    return CONST_TEXT_NONE;
}
