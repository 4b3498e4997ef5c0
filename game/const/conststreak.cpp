/*
 * Returns a pointer into a fixed table of streak classes, asserting the index first.
 */
#include "game/const/conststreak.h"

#include "base/core/assert.h"

#include "game/const/constgen/conststreak.inc"

static_assert(arrsize(s_streakClass) == STREAK_CLASSES);

const ConstStreakClass *ConstStreakGet(u32 index) {
    ASSERT(index < arrsize(s_streakClass));
    return &s_streakClass[index];
}
