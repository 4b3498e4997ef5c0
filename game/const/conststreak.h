// Particle streak classes.
#pragma once

#include "base/core/types.h"

// Sizes the streak table; ConstStreakGet takes indexes from 0 to 11.
constexpr u32 STREAK_CLASSES = 12;

struct ConstStreakClass {
    u32 flags;
    f32 value;
    u32 values[2];
};

const ConstStreakClass *ConstStreakGet(u32 index);
