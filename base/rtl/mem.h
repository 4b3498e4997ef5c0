// Block-memory routines and the fatal-exit mark.
#pragma once

#include "base/core/types.h"

// Copies between blocks that must not overlap (callers that cannot be sure use MemMove).
void MemCopy(void *dst, const void *src, u32 bytes);
// Copies between blocks that may overlap.
void MemMove(void *dst, const void *src, u32 bytes);
void MemSet(void *dst, u8 value, u32 bytes);
void MemZero(void *dst, u32 bytes);
// -1, 0 or 1 by the first differing byte, compared as unsigned.
int MemCmp(const void *a, const void *b, u32 bytes);

// Marks the process as ending after a fatal error: the heap then skips its exit-time leak report.
void RtlSetFatalExit();
