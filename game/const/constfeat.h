// Feats.
#pragma once

#include "base/core/types.h"

// The build fails unless the generated table has exactly this many rows.
constexpr u32 FEATS = 13;

struct ConstFeat {
    u32 index;
    u32 value;
    u32 nameText;
    u32 value2;
};

const ConstFeat *ConstFeatGet(u32 index);
