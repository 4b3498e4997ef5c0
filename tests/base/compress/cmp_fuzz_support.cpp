// What the codec needs of the rest of the program, for the fuzzer binary that is built apart from the
// program's libraries: an assertion is a finding (abort), logging goes nowhere, the heap is the C heap.
#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exeheap.h"
#include "base/rtl/log.h"

#include <cstdio>
#include <cstdlib>

void ErrReportAssertion(const char *expression, const char *sourceFile, s32 line) {
    fprintf(stderr, "assertion failed: %s (%s:%d)\n", expression, sourceFile ? sourceFile : "", line);
    abort();
}

void LogPrintfA(u32, const char *, ...) {}

void *MemAlloc(u32 bytes, u32 flags, const char *, s32) {
    void *block = flags & MEM_ZERO ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
    if (!block) abort();
    return block;
}

void MemFree(void *block) {
    free(block);
}
