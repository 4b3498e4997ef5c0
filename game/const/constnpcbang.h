// The marks shown over non-player characters.
#pragma once

#include "base/core/types.h"

constexpr u32 NPC_BANGS = 8;

struct ConstNpcBang {
    u32 index;
    u32 fileOrText;
    u32 files[2];
};

const ConstNpcBang *ConstNpcBangGet(u32 index);
