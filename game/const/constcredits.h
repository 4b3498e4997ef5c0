// The credits, sorted by category.
#pragma once

#include "base/core/types.h"

constexpr u32 CREDITS = 209;

struct ConstCredit {
    u32 category;
    u32 texts[4];
};

// Cursor 0 starts at the category's first row; returns the row at the cursor while it belongs to the
// category and advances the cursor, else null.
const ConstCredit *ConstCreditsEnumCategory(u32 category, u32 *cursor);
