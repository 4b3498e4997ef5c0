/*
 * Gives the skin colour cells for a race, sex and profession, and the flags of a single cell. It
 * passes the skin tables to the same ConstColorGetRaceCells that serves hair.
 */
#include "game/const/constcolorskin.h"

#include "base/core/assert.h"
#include "game/const/constdefs.h"

#include "game/const/constgen/constcolorskin.inc"

// With the flags checked below, one cell index fits both sexes' arrays and the flags array.
static_assert(arrsize(s_skinColor0) == COLOR_SKIN_CELLS && arrsize(s_skinColor1) == COLOR_SKIN_CELLS);
static_assert(arrsize(s_skinColorFlags) == COLOR_SKIN_CELLS);
static_assert(arrsize(s_skinColorInfo) == COLOR_RACES * CHAR_PROFESSIONS);

namespace {

constexpr const ConstColorCell *s_skinCells[2] = {s_skinColor0, s_skinColor1};

} // namespace

const ConstColorCell *ConstColorSkinGet(u32 race, u32 sex, u32 profession, u32 *count) {
    return ConstColorGetRaceCells(s_skinColorInfo, s_skinCells, race, sex, profession, count);
}

u32 ConstColorSkinGetFlags(u32 index) {
    ASSERT(index < arrsize(s_skinColorFlags));
    return s_skinColorFlags[index];
}
