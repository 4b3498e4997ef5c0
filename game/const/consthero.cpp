/*
 * Looks up one generated hero row by its index, which is also the hero's id.
 */
#include "game/const/consthero.h"

#include "base/core/assert.h"

#include "game/const/constgen/consthero.inc"

static_assert(arrsize(s_heroClientData) == HEROES);

const ConstHeroClientData *ConstHeroGet(u32 index) {
    ASSERT(index < arrsize(s_heroClientData));
    return &s_heroClientData[index];
}
