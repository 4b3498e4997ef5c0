// The program's allocator: every allocation names the source file and line that asked for it, and
// running out of memory is always fatal.
#pragma once

#include "base/core/types.h"

constexpr u32 MAX_ALLOC = 0x7FFFFFFF;

// Allocation flags.
constexpr u32 MEM_REALLOC_IN_PLACE = 1 << 0; // MemRealloc may only resize the block where it lies
constexpr u32 MEM_ZERO = 1 << 1;             // zero-fill a newly allocated block

// Never returns null.
void *MemAlloc(u32 bytes, u32 flags, const char *sourceFile, s32 line);
void *MemAllocCopy(const void *source, u32 bytes, u32 flags, const char *sourceFile, s32 line);
void MemFree(void *block);
// Returns null only with MEM_REALLOC_IN_PLACE, when the block cannot be resized where it lies.
void *MemRealloc(void *block, u32 bytes, u32 flags, const char *sourceFile, s32 line);
u32 MemSize(const void *block);
// Writes the out-of-memory report (once, even when several threads run out together) and ends the
// process through the fatal-error handler.
[[noreturn]] void MemOutOfMemory(const char *sourceFile, s32 line);
void MemSkipLeakReport();
bool MemLeakReportSkipped();

// Walks the live blocks: proc(context, line, sourceFile, bytes, block). This heap keeps no block
// headers, so the walk visits nothing.
using MemBlockProc = void (*)(void *context, s32 line, const char *sourceFile, u32 bytes, const void *block);
void MemWalk(MemBlockProc proc, void *context);

// Runs before the out-of-memory assertion to write the live-block report. The operating-system layer
// registers it at start-up (it writes the report into the base folder); unregistered, nothing is written.
struct MemReportProcs {
    void (*outOfMemory)();
};
template <typename Procs> class TSeam;
extern TSeam<MemReportProcs> g_memReportSeam;

// The one spelling of an allocation, so that each names its own source file and line:
//   bytes:   ALLOC(bytes), ALLOCZERO(bytes), REALLOC(block, bytes), FREE(block);
//   objects: NEW(T)(arguments) or NEW(T){members}, freed by delete; NEWZERO zero-fills the block before
//            the constructor runs, so members the constructor leaves alone start at 0.
// The Mem functions are called directly only for what the macros do not cover (an in-place resize, a
// copy, a file and line handed on from a caller). An object with bytes of its own behind it is made with
// ALLOC and a placement new.
#define ALLOC(bytes) MemAlloc((bytes), 0, __FILE__, __LINE__)
#define ALLOCZERO(bytes) MemAlloc((bytes), MEM_ZERO, __FILE__, __LINE__)
#define REALLOC(block, bytes) MemRealloc((block), (bytes), 0, __FILE__, __LINE__)
#define FREE(block) MemFree(block)

struct MemSource {
    const char *sourceFile;
    s32 line;
    u32 flags;
};
void *operator new(std::size_t bytes, const MemSource &source);
void operator delete(void *block, const MemSource &source) noexcept; // a constructor that throws

#define NEW(...) new (MemSource{__FILE__, __LINE__, 0}) __VA_ARGS__
#define NEWZERO(...) new (MemSource{__FILE__, __LINE__, MEM_ZERO}) __VA_ARGS__
