/*
 * Finds a script statement's parameter list in a generated table indexed by statement; callers
 * must allow for null.
 */
#include "game/const/constcine.h"

#include "base/core/assert.h"

#include "game/const/constgen/constcine.inc"

static_assert(arrsize(s_cineParams) == CINE_STATEMENTS);

const ConstCineParam *ConstCineGetParams(u32 statement) {
    ASSERT(statement < CINE_STATEMENTS);
    return s_cineParams[statement];
}
