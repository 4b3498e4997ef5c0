// Skin colour cells by sex, with their flags and the cells of each race and profession.
#pragma once

#include "base/core/types.h"
#include "game/const/constcolorhair.h"

constexpr u32 COLOR_SKIN_CELLS = 161;

const ConstColorCell *ConstColorSkinGet(u32 race, u32 sex, u32 profession, u32 *count);
u32 ConstColorSkinGetFlags(u32 index);
