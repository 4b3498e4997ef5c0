/*
 * Gives the hair colour cells for a race, sex and profession, and the flags of a single cell. The
 * choice of cells is left to the shared ConstColorGetRaceCells, which gets the hair tables.
 */
#include "game/const/constcolorhair.h"

#include "base/core/assert.h"
#include "game/const/constdefs.h"

#include "game/const/constgen/constcolorhair.inc"

// Equal lengths here and below make a cell index good for both sexes and for the flags.
static_assert(arrsize(s_hairColor0) == COLOR_HAIR_CELLS && arrsize(s_hairColor1) == COLOR_HAIR_CELLS);
static_assert(arrsize(s_hairColorFlags) == COLOR_HAIR_CELLS);
static_assert(arrsize(s_hairColorInfo) == COLOR_RACES * CHAR_PROFESSIONS);

namespace {

constexpr const ConstColorCell *s_hairCells[2] = {s_hairColor0, s_hairColor1};

} // namespace

const ConstColorCell *ConstColorHairGet(u32 race, u32 sex, u32 profession, u32 *count) {
    return ConstColorGetRaceCells(s_hairColorInfo, s_hairCells, race, sex, profession, count);
}

u32 ConstColorHairGetFlags(u32 index) {
    ASSERT(index < arrsize(s_hairColorFlags));
    return s_hairColorFlags[index];
}
