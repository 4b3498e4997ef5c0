#include "base/os/exe/exeheap.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/errdump/edreport.h"
#include "base/rtl/log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <new>
#include <pthread.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace {

std::atomic<u32> s_outOfMemory{0};
std::atomic<u32> s_skipLeakReport{0};

struct MemReport {
    int file = -1;
    bool showBox = false;
    const char *fileName = nullptr;
};

void BlockReporter(void *context, s32 line, const char *sourceFile, u32 bytes, const void *block) {
    auto *report = (MemReport *)context;
    if (report->file < 0) {
        char path[4096];
        ErrBaseFolderPath(report->fileName, path, sizeof(path));
        report->file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (report->file < 0)
            LogPrintfA(2, "Unable to create file '%s' (%u)", report->fileName, (unsigned)errno);
    }
    char text[512];
    int n = snprintf(text, sizeof(text), "offset %p size %u %s:%d\r\n", block, bytes,
                     sourceFile ? sourceFile : "", line);
    if (n < 0) return;
    if (n >= (int)sizeof(text)) n = sizeof(text) - 1;
    if (report->file >= 0 && write(report->file, text, (size_t)n) < 0) {
        // A report that cannot be written is dropped; the program is ending anyway.
    }
}

} // namespace

void *MemAlloc(u32 bytes, u32 flags, const char *sourceFile, s32 line) {
    ASSERT(bytes < MAX_ALLOC);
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
    return moved;
}

u32 MemSize(const void *block) {
    return block ? (u32)malloc_usable_size((void *)block) : 0;
}

void MemGetStatus(MemStatus *status) {
    memset(status, 0, sizeof(*status));
    struct sysinfo info;
    if (sysinfo(&info) != 0) return;
    u64 unit = info.mem_unit ? info.mem_unit : 1;
    u64 total = info.totalram * unit, avail = (info.freeram + info.bufferram) * unit;
    status->totalPhysMb = (u32)(total >> 20);
    status->availPhysMb = (u32)(avail >> 20);
    status->totalPageFileMb = (u32)((info.totalswap * unit) >> 20);
    status->availPageFileMb = (u32)((info.freeswap * unit) >> 20);
    // The address space of a 64-bit process: the user half of 48-bit virtual addresses.
    status->totalVirtualMb = 0xFFFFFFFF;
    status->availVirtualMb = 0xFFFFFFFF;
    status->memoryLoad = total ? (u32)((total - avail) * 100 / total) : 0;
}

void MemWalk(MemBlockProc proc, void *context) {}

void MemReportBlocks(const char *reportFileName, bool showBox) {
    MemReport report;
    report.fileName = reportFileName;
    report.showBox = showBox;
    MemWalk(BlockReporter, &report);
    if (report.file >= 0) close(report.file);
}

void MemOutOfMemory(const char *sourceFile, s32 line) {
    if (s_outOfMemory.exchange(1)) {
        // Another thread is already reporting: this one ends here so that only one report is made.
        pthread_exit((void *)(intptr_t)1);
    }
    MemReportBlocks("MemErr.log", false);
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
void operator delete(void *block) noexcept { MemFree(block); }
void operator delete[](void *block) noexcept { MemFree(block); }
void operator delete(void *block, std::size_t) noexcept { MemFree(block); }
void operator delete[](void *block, std::size_t) noexcept { MemFree(block); }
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
