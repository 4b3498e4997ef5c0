#include "base/core/heap.h"
#include "base/core/heapcount.h"

#include "base/core/assert.h"
#include "base/core/seam.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <pthread.h>

namespace {

std::atomic<u32> s_outOfMemory{0};
std::atomic<u32> s_skipLeakReport{0};
std::atomic<u64> s_allocCount{0};

void NoReport() {}

} // namespace

// Unregistered, nothing is written before the assertion.
constinit TSeam<MemReportProcs> g_memReportSeam({NoReport});

// The C heap lies under the program's allocator: these functions and the operators below are the only
// callers of malloc, realloc and free, so that every other allocation names its source.
void *MemAlloc(u32 bytes, u32 flags, const char *sourceFile, s32 line) {
    ASSERT(bytes < MAX_ALLOC);
    s_allocCount.fetch_add(1, std::memory_order_relaxed);
    void *block = malloc(bytes ? bytes : 1);
    if (!block) MemOutOfMemory(sourceFile, line);
    if (flags & MEM_ZERO) memset(block, 0, bytes);
    return block;
}

void *MemAllocCopy(const void *source, u32 bytes, u32 flags, const char *sourceFile, s32 line) {
    void *block = MemAlloc(bytes, flags, sourceFile, line);
    if (bytes) memcpy(block, source, bytes);
    return block;
}

void MemFree(void *block) {
    free(block);
}

void *MemRealloc(void *block, u32 bytes, u32 flags, const char *sourceFile, s32 line) {
    ASSERT(bytes < MAX_ALLOC);
    if (!block) return MemAlloc(bytes, flags & MEM_ZERO, sourceFile, line);
    if (flags & MEM_REALLOC_IN_PLACE) {
        // The C heap cannot grow a block where it lies beyond its usable size; within it (and for any
        // shrink) the block stays as it is.
        return malloc_usable_size(block) >= bytes ? block : nullptr;
    }
    void *moved = realloc(block, bytes ? bytes : 1);
    if (!moved) MemOutOfMemory(sourceFile, line);
    s_allocCount.fetch_add(1, std::memory_order_relaxed);
    return moved;
}

u32 MemSize(const void *block) {
    return block ? (u32)malloc_usable_size((void *)block) : 0;
}

void MemWalk(MemBlockProc proc, void *context) {}

u64 MemAllocCount() {
    return s_allocCount.load(std::memory_order_relaxed);
}

void MemOutOfMemory(const char *sourceFile, s32 line) {
    if (s_outOfMemory.exchange(1)) {
        // Another thread is already reporting: this one ends here so that only one report is made.
        pthread_exit((void *)(intptr_t)1);
    }
    g_memReportSeam.Get()->outOfMemory();
    ErrReportAssertion("Out of memory", sourceFile, line);
}

void MemSkipLeakReport() {
    s_skipLeakReport = 1;
}
bool MemLeakReportSkipped() {
    return s_skipLeakReport != 0;
}

// The program's own new and delete go through the same heap.
void *operator new(std::size_t bytes) {
    ASSERT(bytes < MAX_ALLOC);
    return MemAlloc((u32)bytes, 0, __FILE__, __LINE__);
}
void *operator new[](std::size_t bytes) {
    ASSERT(bytes < MAX_ALLOC);
    return MemAlloc((u32)bytes, 0, __FILE__, __LINE__);
}
void *operator new(std::size_t bytes, const MemSource &source) {
    ASSERT(bytes < MAX_ALLOC);
    return MemAlloc((u32)bytes, source.flags, source.sourceFile, source.line);
}
void operator delete(void *block, const MemSource &) noexcept {
    MemFree(block);
}
void operator delete(void *block) noexcept {
    MemFree(block);
}
void operator delete[](void *block) noexcept {
    MemFree(block);
}
void operator delete(void *block, std::size_t) noexcept {
    MemFree(block);
}
void operator delete[](void *block, std::size_t) noexcept {
    MemFree(block);
}
// The nothrow forms (the standard library's temporary buffers use them) take the same heap, so that
// their blocks may be freed by the plain delete; running out of memory stays fatal.
void *operator new(std::size_t bytes, const std::nothrow_t &) noexcept {
    ASSERT(bytes < MAX_ALLOC);
    return MemAlloc((u32)bytes, 0, __FILE__, __LINE__);
}
void *operator new[](std::size_t bytes, const std::nothrow_t &) noexcept {
    ASSERT(bytes < MAX_ALLOC);
    return MemAlloc((u32)bytes, 0, __FILE__, __LINE__);
}
void operator delete(void *block, const std::nothrow_t &) noexcept {
    MemFree(block);
}
void operator delete[](void *block, const std::nothrow_t &) noexcept {
    MemFree(block);
}
