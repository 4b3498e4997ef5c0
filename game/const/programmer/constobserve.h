// Texts of observer-mode categories and observed game types.
#pragma once

#include "base/core/types.h"

constexpr u32 OBSERVE_CATEGORIES = 10;

u32 ConstObserveGetCategoryName(u32 category);
// CONST_TEXT_NONE for a type without a name.
u32 ConstObserveGetGameTypeName(u32 type);
