// The dump of a model file: its type, then every chunk with every field of its records.
#pragma once

#include "base/core/types.h"

#include <cstdio>

// Prints the file; false when the file or one of its chunks does not parse (what parsed is printed).
bool MdlDump(const u8 *data, u32 bytes, FILE *out);
