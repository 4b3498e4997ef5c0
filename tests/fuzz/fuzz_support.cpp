// What every fuzzer needs of the rest of the program, for the fuzzer binaries that are built apart from
// the program's libraries: an assertion is a finding (abort), a refused call is survivable (ignored),
// logging goes nowhere, the heap is the C heap.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

void ErrReportAssertion(const char *expression, const char *sourceFile, s32 line) {
    fprintf(stderr, "assertion failed: %s (%s:%d)\n", expression, sourceFile ? sourceFile : "", line);
    abort();
}

void ErrReportCheck(const char *, const char *, s32) {}

void LogPrintfA(u32, const char *, ...) {}
void LogPrintf(u32, const wchar *, ...) {}

void *MemAlloc(u32 bytes, u32 flags, const char *, s32) {
    void *block = flags & MEM_ZERO ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
    if (!block) abort();
    return block;
}

void *MemAllocCopy(const void *source, u32 bytes, u32 flags, const char *sourceFile, s32 line) {
    void *block = MemAlloc(bytes, flags, sourceFile, line);
    if (bytes) memcpy(block, source, bytes);
    return block;
}

void *MemRealloc(void *block, u32 bytes, u32 flags, const char *, s32) {
    // Never in place: the arrays then move their elements into a fresh block.
    if (flags & MEM_REALLOC_IN_PLACE) return nullptr;
    void *moved = realloc(block, bytes ? bytes : 1);
    if (!moved) abort();
    return moved;
}

u32 MemSize(const void *block) {
    return block ? (u32)malloc_usable_size(const_cast<void *>(block)) : 0;
}

void MemFree(void *block) {
    free(block);
}

void MemSkipLeakReport() {}

// Objects made by NEW are freed by delete, which here is the run time's own: they come from its new.
void *operator new(std::size_t bytes, const MemSource &source) {
    void *block = ::operator new(bytes);
    if (source.flags & MEM_ZERO) memset(block, 0, bytes);
    return block;
}
void operator delete(void *block, const MemSource &) noexcept {
    ::operator delete(block);
}
