/*
 * Looks up the licence references of a territory, whose number is also its row index.
 */
#include "game/const/consteula.h"

#include "base/core/assert.h"

#include "game/const/constgen/consteula.inc"

static_assert(arrsize(s_eula) == EULA_TERRITORIES);

const ConstEula *ConstEulaGet(u32 territory) {
    u32 index = territory;
    ASSERT(index < arrsize(s_eula));
    // Catches generated rows that are out of order.
    ASSERT(s_eula[index].territory == index);
    return &s_eula[index];
}
