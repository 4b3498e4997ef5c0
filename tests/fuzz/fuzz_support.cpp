// What every fuzzer needs of the rest of the program, for the fuzzer binaries that are built apart from
// the program's libraries: an assertion is a finding (abort), a refused call is survivable (ignored),
// logging goes nowhere, the heap is the C heap.
//
// Large blocks are kept for reuse: under the address sanitizer each fresh one is a mapping of its own,
// and a writer that reserves 128 KiB per call (the profile's) had the fuzzers spend their time in mmap.
// A kept block is poisoned, so a use after its free is still found.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sanitizer/asan_interface.h>

namespace {

constexpr size_t LARGE_BLOCK_BYTES = 8 * 1024;
constexpr u32 KEPT_BLOCKS = 16;

struct KeptBlock {
    void *block;
    size_t bytes; // usable
};
KeptBlock s_kept[KEPT_BLOCKS];
u32 s_keptCount;

// A kept block of at least the size, and not more than twice it; null when there is none.
void *TakeKept(size_t bytes) {
    if (bytes < LARGE_BLOCK_BYTES) return nullptr;
    for (u32 i = 0; i < s_keptCount; ++i) {
        if (s_kept[i].bytes < bytes || s_kept[i].bytes / 2 > bytes) continue;
        void *block = s_kept[i].block;
        ASAN_UNPOISON_MEMORY_REGION(block, s_kept[i].bytes);
        s_kept[i] = s_kept[--s_keptCount];
        return block;
    }
    return nullptr;
}

bool Keep(void *block) {
    size_t bytes = malloc_usable_size(block);
    if (bytes < LARGE_BLOCK_BYTES) return false;
    if (s_keptCount == KEPT_BLOCKS) {
        // The oldest makes room.
        free(s_kept[0].block);
        memmove(s_kept, s_kept + 1, (KEPT_BLOCKS - 1) * sizeof(KeptBlock));
        --s_keptCount;
    }
    ASAN_POISON_MEMORY_REGION(block, bytes);
    s_kept[s_keptCount++] = {block, bytes};
    return true;
}

} // namespace

void ErrReportAssertion(const char *expression, const char *sourceFile, s32 line) {
    fprintf(stderr, "assertion failed: %s (%s:%d)\n", expression, sourceFile ? sourceFile : "", line);
    abort();
}

void ErrReportCheck(const char *, const char *, s32) {}

void LogPrintfA(u32, const char *, ...) {}
void LogPrintf(u32, const wchar *, ...) {}

void *MemAlloc(u32 bytes, u32 flags, const char *, s32) {
    if (void *kept = TakeKept(bytes)) {
        if (flags & MEM_ZERO) memset(kept, 0, bytes);
        return kept;
    }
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
    if (block && Keep(block)) return;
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

std::vector<std::string> FuzzTakeSeedInputs(int argc, char **argv, std::vector<char *> *kept) {
    static const char given[] = "-seed_inputs=";
    const size_t givenBytes = sizeof(given) - 1;
    std::vector<std::string> presets;
    kept->push_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], given, givenBytes)) {
            kept->push_back(argv[i]);
            continue;
        }
        const std::string list = argv[i] + givenBytes;
        for (size_t at = 0; at <= list.size();) {
            const size_t comma = std::min(list.find(',', at), list.size());
            if (comma > at) presets.push_back(list.substr(at, comma - at));
            at = comma + 1;
        }
    }
    return presets;
}

std::string FuzzReadFile(const std::string &path) {
    std::string bytes;
    FILE *file = fopen(path.c_str(), "rb");
    if (!file) return bytes;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.append(buffer, got);
    fclose(file);
    return bytes;
}
