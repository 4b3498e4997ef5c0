// What the text engine needs of the rest of the program, for the fuzzer binary that is built apart from
// the program's libraries: an assertion is a finding (abort), logging goes nowhere, the heap is the C
// heap, and the table of string-file access is the fuzzer's own.
#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exeheap.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/text/txfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

void ErrReportAssertion(const char *expression, const char *sourceFile, s32 line) {
    fprintf(stderr, "assertion failed: %s (%s:%d)\n", expression, sourceFile ? sourceFile : "", line);
    abort();
}

void LogPrintfA(u32, const char *, ...) {}
void LogPrintf(u32, const wchar *, ...) {}

void *MemAlloc(u32 bytes, u32 flags, const char *, s32) {
    void *block = flags & MEM_ZERO ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
    if (!block) abort();
    return block;
}

void *MemAllocCopy(const void *source, u32 bytes, u32 flags, const char *file, s32 line) {
    void *block = MemAlloc(bytes, flags, file, line);
    if (bytes) memcpy(block, source, bytes);
    return block;
}

void *MemRealloc(void *block, u32 bytes, u32 flags, const char *, s32) {
    if (flags & MEM_REALLOC_IN_PLACE) return nullptr;
    void *grown = realloc(block, bytes ? bytes : 1);
    if (!grown) abort();
    return grown;
}

u32 MemSize(const void *block) {
    return block ? (u32)malloc_usable_size(const_cast<void *>(block)) : 0;
}

void MemFree(void *block) {
    free(block);
}

void MemCopy(void *dst, const void *src, u32 bytes) {
    if (bytes) memcpy(dst, src, bytes);
}

namespace {
const TextFileAccess *s_access;
}

const TextFileAccess *TextFileAccessGet() {
    return s_access;
}
void TextFileAccessSet(const TextFileAccess *access) {
    s_access = access;
}
