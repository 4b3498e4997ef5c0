// The font fuzzer's stand-in for the file layer: every path opens the one range file it was given.
#pragma once

#include "base/core/types.h"

#include <cstddef>

void GrFontFuzzSetRange(const u8 *bytes, size_t size);
