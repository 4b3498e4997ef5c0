/*
 * Looks up a world's row in a generated table that must have WORLDS rows.
 */
#include "game/const/constworld.h"

#include "base/core/assert.h"

#include "game/const/constgen/constworld.inc"

static_assert(arrsize(s_worldData) == WORLDS);

const ConstWorldData *ConstWorldGet(u32 world) {
    u32 index = world;
    ASSERT(index < arrsize(s_worldData));
    return &s_worldData[index];
}
