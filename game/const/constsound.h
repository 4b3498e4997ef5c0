// Sound environments.
#pragma once

#include "base/core/types.h"

// Valid indexes run from 0 to 22, one below this count.
constexpr u32 SOUND_ENVIRONMENTS = 23;

void ConstSoundGetEnvironment(u32 index, u32 *kind, u32 *value);
