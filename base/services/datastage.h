// Staged data conversion: brings a stored blob of an older version up to date, one stage procedure per
// version step.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

// One stage: reads (bytes, data), writes its result into output (emptied before the call); non-zero on
// success.
using DataStageProc = u32 (*)(u32 bytes, const void *data, void *userData, TArray<u8> *output);

// Runs table[first] .. table[last - 1], each on the previous stage's output, stopping at a null entry
// or a failing stage. The output array receives the last successful output (the input itself when no
// stage ran). Returns the index of the first stage that did not run (last when all ran).
u32 DataRunStages(u32 bytes, const void *data, u32 first, u32 last, const DataStageProc *table,
                  void *userData, TArray<u8> *output);
