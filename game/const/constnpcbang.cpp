/*
 * Looks up a row of a fixed table by index; an index of NPC_BANGS or more asserts.
 */
#include "game/const/constnpcbang.h"

#include "base/core/assert.h"

#include "game/const/constgen/constnpcbang.inc"

static_assert(arrsize(s_npcBang) == NPC_BANGS);

const ConstNpcBang *ConstNpcBangGet(u32 index) {
    ASSERT(index < arrsize(s_npcBang));
    return &s_npcBang[index];
}
