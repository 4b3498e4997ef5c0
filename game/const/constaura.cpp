/*
 * Looks up one generated aura row by its index, asserted below AURAS.
 */
#include "game/const/constaura.h"

#include "base/core/assert.h"

#include "game/const/constgen/constaura.inc"

static_assert(arrsize(s_aura) == AURAS);

const ConstAura *ConstAuraGet(u32 index) {
    ASSERT(index < arrsize(s_aura));
    return &s_aura[index];
}
