// Visual effects.
#pragma once

#include "base/core/types.h"
#include "game/const/constdefs.h"

constexpr u32 EFFECT_PACKED_USUAL = 0x64000000;

struct ConstEffect {
    u32 index;
    u32 modelFile;    // 0 = none
    u32 altModelFile; // 0 = none
    u32 packed;
};

const ConstEffect *ConstEffectGet(u32 index);
// The model file to load: the alternative where the client's region takes the alternative content and the
// row has one.
u32 ConstEffectGetModelFile(u32 index);
