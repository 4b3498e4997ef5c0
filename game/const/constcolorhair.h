// Hair colour cells by sex, with their flags and the cells of each race and profession.
#pragma once

#include "base/core/types.h"
#include "game/const/programmer/constcolor.h"

constexpr u32 COLOR_HAIR_CELLS = 243;
// The race's first cell for the sex and profession, and the number of cells.
const ConstColorCell *ConstColorHairGet(u32 race, u32 sex, u32 profession, u32 *count);
u32 ConstColorHairGetFlags(u32 index);
