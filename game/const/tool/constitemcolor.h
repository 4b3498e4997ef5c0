// Dye colours per material and the decoding of an item's packed colour value into a colour shift.
#pragma once

#include "base/core/types.h"
#include "game/const/programmer/constcolor.h"

constexpr u32 ITEM_COLORS = 14; // 0 is none
constexpr u32 ITEM_MATERIALS = 50;
constexpr u32 ITEM_COLOR_IDENTITY = 0;           // the undyed value of the dyed form
constexpr u32 ITEM_COLOR_PLAIN_IDENTITY = 57400; // the identity of the plain form
constexpr u32 ITEM_FLAG_DYED = 0x20000000;       // item flag: the packed colour is the dyed form
constexpr u32 ITEM_COLOR_DYES = 4;               // dyes one packed value mixes

const ConstColorCell *ConstItemGetColorCell(u32 color, u32 material);
u32 ConstItemGetColorName(u32 color);
// The colour at the position of character creation's list; 0 past its end.
u32 ConstItemColorGetCreationColor(u32 position);
bool ConstItemColorIsIdentity(u32 packed, u32 flags);
void ConstItemColorGetShift(u32 packed, u32 flags, u32 material, ConstColorShift *shift);
// packed != ITEM_COLOR_IDENTITY (asserted). Packed values come with item data from the server: nibbles
// past the fourth dye are logged and left out.
void ConstItemColorGetDyeShift(u32 packed, u32 material, ConstColorShift *shift);
// The plain form's shift.
void ConstItemColorGetPlainShift(u32 packed, ConstColorShift *shift);
