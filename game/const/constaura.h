// Auras.
#pragma once

#include "base/core/types.h"

// The build fails unless the generated table has exactly this many rows.
constexpr u32 AURAS = 44;

struct ConstAura {
    u32 index;
    u32 file;
    u32 packed;
};

const ConstAura *ConstAuraGet(u32 index);
