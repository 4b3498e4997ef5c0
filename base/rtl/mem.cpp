/*
 * Wraps the C library's block routines so that a zero count never reaches them, which makes null
 * pointers acceptable for empty blocks.
 */
#include "base/rtl/mem.h"

#include "base/core/heap.h"

#include <cstring>

void MemCopy(void *dst, const void *src, u32 bytes) {
    if (bytes) memcpy(dst, src, bytes);
}

void MemMove(void *dst, const void *src, u32 bytes) {
    if (bytes) memmove(dst, src, bytes);
}

void MemSet(void *dst, u8 value, u32 bytes) {
    if (bytes) memset(dst, value, bytes);
}

void MemZero(void *dst, u32 bytes) {
    if (bytes) memset(dst, 0, bytes);
}

int MemCmp(const void *a, const void *b, u32 bytes) {
    if (!bytes) return 0;
    int order = memcmp(a, b, bytes);
    // memcmp promises only the sign, so it is reduced here.
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

void RtlSetFatalExit() {
    MemSkipLeakReport();
}
