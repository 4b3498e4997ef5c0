/*
 * Looks up one generated glow row by its index, asserted below GLOWS.
 */
#include "game/const/constglow.h"

#include "base/core/assert.h"

#include "game/const/constgen/constglow.inc"

static_assert(arrsize(s_glow) == GLOWS);

const ConstGlow *ConstGlowGet(u32 index) {
    ASSERT(index < arrsize(s_glow));
    return &s_glow[index];
}
