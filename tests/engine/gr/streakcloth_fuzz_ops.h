// Fuzz entries of particle streaks and cloth, for libFuzzer targets: each consumes bytes as the creation,
// parameter and update sequence of one effect and runs it through its output, checking that every index
// it writes names a vertex it wrote. Values from model files come raw (refusals are fine); elapsed times,
// positions and transforms, which the program computes, come as raw floats too, so nothing may assert.
#pragma once

#include "base/core/types.h"

#include <cstddef>

// One streak effect: emitters added, coloured and updated, bounds and output in any order.
void StreakFuzzRun(const u8 *data, size_t size);
// One cloth: creation from fuzzed geometry, then constraints, levels, soft lock, shapes, level changes,
// updates on fuzzed model transforms, the global switch and output in any order.
void ClothFuzzRun(const u8 *data, size_t size);
