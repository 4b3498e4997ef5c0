// Glows.
#pragma once

#include "base/core/types.h"

// The build fails unless the generated table has exactly this many rows.
constexpr u32 GLOWS = 11;

struct ConstGlow {
    u32 index;
    u32 color;
};

const ConstGlow *ConstGlowGet(u32 index);
