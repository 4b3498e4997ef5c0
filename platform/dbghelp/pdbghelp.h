// Stands in for the system's debugging-help library: a safe read of the process's own memory, the stack
// walk over frame pointers (all code is built with -fno-omit-frame-pointer) and the minidump writer, in
// the public minidump layout that standard crash tools read. Uses no heap, so a crashing process with a
// broken heap can still call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ucontext.h>

// Copies bytes of this process's memory; false (nothing trusted in out) when any of it is not readable.
// Never faults.
bool DbgReadMemory(uint64_t address, void *out, size_t bytes);

// Whether the address lies in a mapping of this process that may be executed (read from /proc/self/maps
// without the heap). An instruction pointer that ran into data is not code, and its bytes are not shown.
bool DbgIsCodeAddress(uint64_t address);

// One step of the stack walk. Set pc, frame (rbp) and stack (rsp) and clear `started`; each successful
// DbgStackWalk call describes one frame: pc, frame, the return address and the four words above it.
struct DbgStackFrame {
    uint64_t pc;
    uint64_t frame;
    uint64_t stack;
    uint64_t returnAddress;
    uint64_t args[4];
    bool started;
};
// When the first frame pointer does not point into the stack above the stack pointer (the thread stopped in
// code built without frame pointers), the walk begins at the first frame record found in the stack's first 4
// KB. False when the walk cannot go on: the frame pointer is not readable, not aligned, or does not move up
// the stack, or the return address is 0.
bool DbgStackWalk(DbgStackFrame *frame);

// Minidump stream types and the dump type the crash report asks for.
constexpr uint32_t DBG_MD_SIGNATURE = 0x504D444D; // "MDMP"
constexpr uint32_t DBG_MD_VERSION = 0xA793;
constexpr uint32_t DBG_MD_THREAD_LIST = 3, DBG_MD_MODULE_LIST = 4, DBG_MD_MEMORY_LIST = 5,
                   DBG_MD_EXCEPTION = 6, DBG_MD_SYSTEM_INFO = 7;
constexpr uint32_t DBG_MD_WITH_INDIRECT_MEMORY = 0x40;
// Sizes of the public records.
constexpr uint32_t DBG_MD_HEADER_BYTES = 32, DBG_MD_DIRECTORY_BYTES = 12, DBG_MD_THREAD_BYTES = 48,
                   DBG_MD_MODULE_BYTES = 108, DBG_MD_MEMORY_BYTES = 16, DBG_MD_EXCEPTION_BYTES = 168,
                   DBG_MD_SYSTEM_INFO_BYTES = 56, DBG_MD_CONTEXT_AMD64_BYTES = 1232;

struct DbgDumpThread {
    uint32_t threadId;
    const ucontext_t *context; // null: the thread is listed without registers or stack
};
struct DbgDumpException {
    uint32_t threadId; // one of the listed threads
    uint32_t code;
    uint64_t address;
    uint32_t parameterCount; // at most 15
    uint64_t parameters[15];
};
// Writes the dump to an open file from offset 0: header, stream directory, system information, thread
// list with contexts and stack memory, module list from /proc/self/maps, memory list (the stacks and,
// with DBG_MD_WITH_INDIRECT_MEMORY, 256 bytes around every register that points at readable memory) and
// the exception stream when one is given. False when a write failed.
bool DbgMiniDumpWriteDump(int fd, uint32_t dumpType, const DbgDumpThread *threads, uint32_t threadCount,
                          const DbgDumpException *exception);
