/*
 * Returns a pointer into a fixed table of titles; an index of TITLES or more asserts.
 */
#include "game/const/consttitle.h"

#include "base/core/assert.h"

#include "game/const/constgen/consttitle.inc"

static_assert(arrsize(s_titleClientData) == TITLES);

const ConstTitleClientData *ConstTitleGet(u32 index) {
    ASSERT(index < arrsize(s_titleClientData));
    return &s_titleClientData[index];
}
