/*
 * Reads the process's own memory through a system call that reports bad addresses instead of
 * faulting, and builds a stack walk and a minidump writer on it. The dump is laid out front to
 * back: room for the header and directory is set aside, each stream is written behind it and noted
 * in the directory, and both are filled in last, when the offsets are known. The table of memory
 * ranges filled from the stacks and registers serves the thread list and the memory list, so it
 * must be complete before either. The stack walk keeps its state in the caller's frame structure.
 */
#include "platform/dbghelp/pdbghelp.h"

#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <initializer_list>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr uint32_t MAX_THREADS = 64;
constexpr uint32_t MAX_MODULES = 256;
// For each thread one stack and the 16 registers looked at for indirect memory: 64 * 17 = 1088
// ranges.
constexpr uint32_t MAX_MEMORY = MAX_THREADS * 17;
constexpr uint64_t STACK_DUMP_MAX = 0x10000; // bytes of each stack from its stack pointer up
constexpr uint64_t RED_ZONE = 128;           // below the stack pointer, still the thread's own
constexpr uint64_t AROUND_REGISTER = 256;
// Room for the maps text with its terminator; mappings beyond it are not seen.
constexpr size_t MAPS_BYTES = 1 << 20;

// The Put functions copy bytes, so the target need not be aligned, and keep the processor's
// little-endian order, which the dump uses.
void Put16(uint8_t *p, uint16_t v) {
    memcpy(p, &v, 2);
}
void Put32(uint8_t *p, uint32_t v) {
    memcpy(p, &v, 4);
}
void Put64(uint8_t *p, uint64_t v) {
    memcpy(p, &v, 8);
}

// Writes at consecutive 8-aligned offsets of the file.
struct DumpWriter {
    int m_fd;
    // The next free offset. It moves on even when a write fails, so later offsets stay consistent.
    uint32_t m_next;
    // Once false it stays false, so callers can ignore single results and look at it once at the
    // end.
    bool m_ok;
    // Takes an explicit offset and leaves m_next alone, so reserved room can be filled in any
    // order. The loop carries on after a short write.
    bool WriteAt(uint32_t rva, const void *data, size_t bytes) {
        auto *p = (const uint8_t *)data;
        while (bytes) {
            ssize_t n = pwrite(m_fd, p, bytes, rva);
            if (n <= 0) return m_ok = false;
            p += n;
            rva += (uint32_t)n;
            bytes -= (size_t)n;
        }
        return true;
    }
    uint32_t Append(const void *data, size_t bytes) {
        uint32_t rva = m_next;
        WriteAt(rva, data, bytes);
        // Rounds up to the next multiple of 8: 13 bytes at offset 32 end at 45, and the next
        // record starts at 48.
        m_next = (uint32_t)((m_next + bytes + 7) & ~(size_t)7);
        return rva;
    }
    // Hands out room without writing, for records whose parts follow through WriteAt.
    uint32_t Reserve(size_t bytes) {
        uint32_t rva = m_next;
        m_next = (uint32_t)((m_next + bytes + 7) & ~(size_t)7);
        return rva;
    }
};

// The same bytes seen twice: start is their address in the process, rva their offset in the file.
struct MemoryRange {
    uint64_t start;
    uint32_t bytes;
    uint32_t rva;
};

struct Module {
    uint64_t base, end;
    const char *path; // inside the maps text, terminated
    uint32_t nameRva;
};

// Copies readable memory into the file, page by page, stopping at the first unreadable page. Returns the
// bytes copied.
uint32_t AppendMemory(DumpWriter *writer, uint64_t start, uint64_t bytes, uint32_t *rva) {
    uint8_t chunk[4096];
    *rva = writer->m_next;
    uint64_t done = 0;
    while (done < bytes) {
        uint64_t at = start + done;
        // The first piece only reaches the page boundary: from 0x1F80 it is 0x80 bytes, then whole
        // pages follow. A read therefore never spans two pages, and an unreadable page does not
        // cost the readable one before it.
        uint64_t n = 4096 - (at & 4095);
        if (n > bytes - done) n = bytes - done;
        if (!DbgReadMemory(at, chunk, n)) break;
        writer->WriteAt(*rva + (uint32_t)done, chunk, n);
        done += n;
    }
    // Moved only now, because the length is not known until the copy stops; with nothing copied
    // the offset stays where it was.
    writer->m_next = (uint32_t)((*rva + done + 7) & ~(uint64_t)7);
    return (uint32_t)done;
}

// Leaves the pointer on the first character that is not a lower-case hex digit; with no digit at
// all the result is 0.
uint64_t ParseHex(const char **p) {
    uint64_t v = 0;
    for (;; ++*p) {
        char c = **p;
        if (c >= '0' && c <= '9')
            v = v * 16 + (uint64_t)(c - '0');
        else if (c >= 'a' && c <= 'f')
            v = v * 16 + (uint64_t)(c - 'a' + 10);
        else
            return v;
    }
}

// Reads /proc/self/maps into memory of its own (no heap).
char *ReadMaps(size_t *length) {
    void *memory = mmap(nullptr, MAPS_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    char *text = (char *)memory;
    size_t used = 0;
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ssize_t n;
        // The kernel may hand the text out in pieces, so reading goes on until it returns nothing.
        // One byte is kept back for the terminator.
        while (used + 1 < MAPS_BYTES && (n = read(fd, text + used, MAPS_BYTES - 1 - used)) > 0)
            used += (size_t)n;
        close(fd);
    }
    // When the file cannot be opened the result is an empty text, not null; null means only that
    // the mapping failed. The caller unmaps MAPS_BYTES, not the length.
    text[used] = 0;
    *length = used;
    return text;
}

// Walks the maps text line by line, terminating each line (the text is changed).
// With restore the line ends are put back afterwards; without, paths handed to fn stay terminated.
template <typename Fn> void ForEachMapping(char *text, bool restore, Fn fn) {
    char *line = text;
    while (*line) {
        char *end = strchr(line, '\n');
        if (end) *end = 0;
        // The line "7000-9000 r-xp 00001000 08:01 42 /lib/a.so" gives start 0x7000, stop 0x9000,
        // offset 0x1000 and the path; a mapping without a name gives an empty path.
        const char *p = line;
        uint64_t start = ParseHex(&p);
        if (*p == '-') ++p;
        uint64_t stop = ParseHex(&p);
        while (*p == ' ') ++p;
        // Not terminated after the four letters: the string runs on to the end of the line.
        const char *perms = p;
        while (*p && *p != ' ') ++p;
        while (*p == ' ') ++p;
        uint64_t offset = ParseHex(&p);
        // device and inode
        for (int field = 0; field < 2; ++field) {
            while (*p == ' ') ++p;
            while (*p && *p != ' ') ++p;
        }
        while (*p == ' ') ++p;
        fn(start, stop, perms, offset, p);
        if (!end) break;
        // Without this a second walk would end after the first line, so a walk that does not
        // restore has to be the last one.
        if (restore) *end = '\n';
        line = end + 1;
    }
}

// UTF-8 path -> minidump string (u32 byte length, UTF-16 units, terminator).
uint32_t AppendString(DumpWriter *writer, const char *utf8) {
    uint16_t units[1024];
    uint32_t count = 0;
    const auto *s = (const uint8_t *)utf8;
    // A step may add two units, so it starts with at most 1021 and ends with at most 1023, leaving
    // the last slot for the terminator. Longer paths are cut.
    while (*s && count + 2 < 1024) {
        uint32_t c = *s++;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // Keeps the payload bits of the lead byte. For C3 A9, extra is 1: 0xC3 & 0x1F = 3, and the
        // next line makes (3 << 6) | 0x29 = 0xE9.
        if (extra) c &= 0x3F >> extra;
        // Stops at a byte that is no continuation byte, the terminator included, so a cut-off
        // sequence does not run past the end of the string.
        for (; extra && (*s & 0xC0) == 0x80; --extra) c = (c << 6) | (*s++ & 0x3F);
        if (c >= 0x10000) {
            // Splits into a surrogate pair: 0x1F600 becomes 0xF600, then 0xD83D and 0xDE00.
            c -= 0x10000;
            units[count++] = (uint16_t)(0xD800 + (c >> 10));
            units[count++] = (uint16_t)(0xDC00 + (c & 0x3FF));
        } else {
            units[count++] = (uint16_t)c;
        }
    }
    uint8_t head[4];
    // The length leaves out the terminator: "ab" stores 4 but takes 4 + 3 * 2 = 10 bytes.
    Put32(head, count * 2);
    uint32_t rva = writer->Reserve(4 + (count + 1) * 2);
    writer->WriteAt(rva, head, 4);
    units[count] = 0;
    writer->WriteAt(rva + 4, units, (count + 1) * 2);
    return rva;
}

// The AMD64 context record of the public layout.
void BuildContext(const ucontext_t *uc, uint8_t *out) {
    // Fields not set below, such as the debug registers, stay 0.
    memset(out, 0, DBG_MD_CONTEXT_AMD64_BYTES);
    const greg_t *r = uc->uc_mcontext.gregs;
    // Control, integer, segments and, when present, the floating-point save area.
    uint32_t flags = 0x100007 | (uc->uc_mcontext.fpregs ? 0x8 : 0);
    Put32(out + 0x30, flags);
    // The kernel packs four 16-bit selectors into this one register slot, cs lowest.
    uint64_t csgsfs = (uint64_t)r[REG_CSGSFS];
    Put16(out + 0x38, (uint16_t)csgsfs);         // cs
    Put16(out + 0x40, (uint16_t)(csgsfs >> 16)); // gs
    Put16(out + 0x3E, (uint16_t)(csgsfs >> 32)); // fs
    Put16(out + 0x42, (uint16_t)(csgsfs >> 48)); // ss where the kernel saved it
    Put32(out + 0x44, (uint32_t)r[REG_EFL]);
    // The record's register order, which is not the order of the kernel's array: rax lands at 0x78
    // and rip, the 17th, at 0xF8.
    const int order[] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI, REG_R8,
                         REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP};
    for (int i = 0; i < 17; ++i) Put64(out + 0x78 + 8 * i, (uint64_t)r[order[i]]);
    if (uc->uc_mcontext.fpregs) {
        // The kernel's save area is the processor's 512-byte FXSAVE image, as the record keeps it.
        memcpy(out + 0x100, uc->uc_mcontext.fpregs, 512);
        // The record holds mxcsr twice, here and inside the copied save area.
        Put32(out + 0x34, uc->uc_mcontext.fpregs->mxcsr);
    }
}

} // namespace

bool DbgReadMemory(uint64_t address, void *out, size_t bytes) {
    if (!bytes) return true;
    // A range that wraps past the end of the address space is refused.
    if (address + bytes < address) return false;
    iovec local{out, bytes};
    iovec remote{(void *)(uintptr_t)address, bytes};
    // The kernel answers a bad address with an error or a short count, not a signal. A short count
    // is a failure too, though out may then be partly written.
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == (ssize_t)bytes;
}

namespace {

// One line of /proc/self/maps ("start-stop perms ..."): whether it holds the address, and then whether
// its mapping may be executed.
bool MappingHolds(const char *line, uint64_t address, bool *executable) {
    const char *p = line;
    uint64_t start = ParseHex(&p);
    if (*p++ != '-') return false;
    uint64_t stop = ParseHex(&p);
    if (address < start || address >= stop || *p++ != ' ') return false;
    *executable = p[0] && p[1] && p[2] == 'x';
    return true;
}

} // namespace

bool DbgIsCodeAddress(uint64_t address) {
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Line by line through a buffer on the stack; of a line longer than the buffer only its start counts.
    char buffer[4096];
    // Bytes of an unfinished line kept at the front of the buffer; the next read adds behind them.
    size_t used = 0;
    bool skipping = false, found = false, executable = false;
    ssize_t n;
    while (!found && (n = read(fd, buffer + used, sizeof(buffer) - 1 - used)) > 0) {
        used += (size_t)n;
        buffer[used] = 0;
        size_t start = 0;
        while (!found) {
            char *end = (char *)memchr(buffer + start, '\n', used - start);
            if (!end) break;
            *end = 0;
            // While skipping, this piece is the tail of a long line whose start was tested
            // already, and must not be parsed as a range.
            if (!skipping) found = MappingHolds(buffer + start, address, &executable);
            skipping = false;
            start = (size_t)(end - buffer) + 1;
        }
        // A full buffer without a line end: the range and permissions stand at its start, so it
        // can be tested now. It has to be emptied, as a full buffer would make read ask for 0
        // bytes and end the loop.
        if (start == 0 && used == sizeof(buffer) - 1) {
            if (!skipping) found = MappingHolds(buffer, address, &executable);
            skipping = true;
            used = 0;
            continue;
        }
        memmove(buffer, buffer + start, used - start);
        used -= start;
    }
    close(fd);
    return found && executable;
}

namespace {

// Whether a frame record at this address leads to at least two more records further up the stack.
bool IsFrameChain(uint64_t address) {
    uint64_t words[2];
    for (int depth = 0; depth < 2; ++depth) {
        if ((address & 7) || !DbgReadMemory(address, words, sizeof(words))) return false;
        if (words[0] <= address || words[0] - address > 0x100000 || !words[1]) return false;
        address = words[0];
    }
    return true;
}

} // namespace

// The first call describes the frame given; each later call first moves to the caller. After false
// the fields may be partly moved on, so they no longer describe one frame.
bool DbgStackWalk(DbgStackFrame *frame) {
    // A frame pointer lies on the stack, above the stack pointer.
    uint64_t word[2];
    // The pointer must lie less than 1 MB above the stack pointer, be 8-aligned and have a
    // readable record.
    bool onStack = frame->frame >= frame->stack && frame->frame - frame->stack < 0x100000 &&
                   !(frame->frame & 7) && DbgReadMemory(frame->frame, word, sizeof(word));
    if (!frame->started && !onStack) {
        // Stopped inside code without frame pointers (the C library): the walk begins at the first frame
        // record of our own code found on the stack.
        for (uint64_t at = frame->stack & ~(uint64_t)7, end = at + 0x1000; at < end; at += 8) {
            // Tried from the lowest address up, so the innermost chain wins. If none is found the
            // frame pointer stays as given, and the checks below decide.
            if (IsFrameChain(at)) {
                frame->frame = at;
                break;
            }
        }
    }
    if (frame->started) {
        uint64_t next = 0;
        if (!DbgReadMemory(frame->frame, &next, 8)) return false;
        // Each step must go strictly upward, so a damaged chain cannot loop; a saved pointer of 0,
        // the usual end of a chain, stops here too.
        if (next <= frame->frame || (next & 7)) return false;
        if (!frame->returnAddress) return false;
        frame->pc = frame->returnAddress;
        // Past the saved frame pointer and the return address, 8 bytes each: the caller's stack
        // pointer after the return.
        frame->stack = frame->frame + 16;
        frame->frame = next;
    }
    if (!frame->frame || (frame->frame & 7)) return false;
    // The saved frame pointer, the return address and the four words for args. All 48 bytes must
    // be readable.
    uint64_t words[6];
    if (!DbgReadMemory(frame->frame, words, sizeof(words))) return false;
    frame->returnAddress = words[1];
    memcpy(frame->args, words + 2, sizeof(frame->args));
    if (frame->started && !frame->pc) return false;
    frame->started = true;
    return true;
}

bool DbgMiniDumpWriteDump(int fd, uint32_t dumpType, const DbgDumpThread *threads, uint32_t threadCount,
                          const DbgDumpException *exception) {
    // Threads past the first 64 are left out of every stream.
    if (threadCount > MAX_THREADS) threadCount = MAX_THREADS;
    // Without this the tail of a longer earlier file would remain behind the dump.
    if (ftruncate(fd, 0) != 0) return false;
    // Must match the number of addStream calls below, since the streams begin right behind the
    // directory room reserved here.
    uint32_t streamCount = exception ? 5 : 4;
    DumpWriter writer{fd, DBG_MD_HEADER_BYTES + streamCount * DBG_MD_DIRECTORY_BYTES, true};
    // With 4 streams 32 + 48 = 80 is aligned already; with 5, 92 becomes 96.
    writer.m_next = (writer.m_next + 7) & ~7u;
    uint8_t directory[5 * DBG_MD_DIRECTORY_BYTES] = {};
    uint32_t stream = 0;
    // Fills the next directory entry in memory only; the directory reaches the file at the very
    // end.
    auto addStream = [&](uint32_t type, uint32_t bytes, uint32_t rva) {
        uint8_t *d = directory + stream++ * DBG_MD_DIRECTORY_BYTES;
        Put32(d, type);
        Put32(d + 4, bytes);
        Put32(d + 8, rva);
    };

    // System information.
    {
        uint8_t info[DBG_MD_SYSTEM_INFO_BYTES] = {};
        Put16(info, 9); // AMD64
        long processors = sysconf(_SC_NPROCESSORS_ONLN);
        info[6] = (uint8_t)(processors > 0 ? processors : 1);
        info[7] = 1;              // workstation
        Put32(info + 20, 0x8201); // platform: Linux
        // The string goes out before the record, which needs its offset.
        uint32_t csd = AppendString(&writer, "");
        Put32(info + 24, csd);
        uint32_t rva = writer.Append(info, sizeof(info));
        addStream(DBG_MD_SYSTEM_INFO, sizeof(info), rva);
    }

    size_t mapsLength = 0;
    char *maps = ReadMaps(&mapsLength);

    // Contexts and stacks of the threads.
    static MemoryRange memory[MAX_MEMORY];
    uint32_t memoryCount = 0;
    uint32_t contextRva[MAX_THREADS] = {};
    uint32_t stackIndex[MAX_THREADS];
    for (uint32_t i = 0; i < threadCount; ++i) {
        // Marks a thread without a kept stack; its stack fields in the thread list then stay 0.
        stackIndex[i] = ~0u;
        const ucontext_t *uc = threads[i].context;
        if (!uc) continue;
        uint8_t context[DBG_MD_CONTEXT_AMD64_BYTES];
        BuildContext(uc, context);
        contextRva[i] = writer.Append(context, sizeof(context));
        uint64_t sp = (uint64_t)uc->uc_mcontext.gregs[REG_RSP];
        // Starts 128 bytes lower to keep the red zone, without wrapping below 0 for a broken stack
        // pointer.
        uint64_t start = sp > RED_ZONE ? sp - RED_ZONE : 0;
        uint8_t probe;
        // After a stack overflow the red zone lies in the guard page.
        if (!DbgReadMemory(start, &probe, 1)) start = sp;
        uint64_t end = start + STACK_DUMP_MAX;
        // The line ends are restored, as the text is walked again for each thread and for the
        // modules. Without the text, the copy still stops at the first unreadable page.
        if (maps) {
            // The stack ends where its mapping ends.
            ForEachMapping(maps, true,
                           [&](uint64_t first, uint64_t stop, const char *, uint64_t, const char *) {
                               // With sp 0x5080 the copy starts at 0x5000 and could run to
                               // 0x15000; a mapping that stops at 0x9000 cuts it to 0x4000 bytes.
                               if (first <= sp && sp < stop && stop < end) end = stop;
                           });
        }
        MemoryRange &range = memory[memoryCount];
        range.start = start;
        range.bytes = AppendMemory(&writer, start, end - start, &range.rva);
        // The slot counts only when something was copied; otherwise the next range reuses it.
        if (range.bytes) stackIndex[i] = memoryCount++;
    }
    // Indirectly referenced memory: around each register that points at readable memory outside the
    // stacks already kept.
    if (dumpType & DBG_MD_WITH_INDIRECT_MEMORY) {
        for (uint32_t i = 0; i < threadCount; ++i) {
            const ucontext_t *uc = threads[i].context;
            if (!uc) continue;
            // The stack pointer is missing here because its surroundings were handled above.
            for (int reg : {REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RSI, REG_RDI, REG_R8, REG_R9, REG_R10,
                            REG_R11, REG_R12, REG_R13, REG_R14, REG_R15, REG_RBP, REG_RIP}) {
                if (memoryCount >= MAX_MEMORY) break;
                uint64_t value = (uint64_t)uc->uc_mcontext.gregs[reg];
                // Half before and half after the value rounded down to 16: 0x1234 gives 0x11B0 up
                // to 0x12B0.
                uint64_t start = (value & ~(uint64_t)15) - AROUND_REGISTER / 2;
                // Small numbers are no useful pointers, and below 128 the start would have wrapped
                // around.
                if (value < AROUND_REGISTER) continue;
                bool covered = false;
                for (uint32_t m = 0; m < memoryCount && !covered; ++m) {
                    // Two ranges overlap when each starts before the other ends. Ranges added for
                    // earlier registers count too, so registers that point close together do not
                    // store the same bytes twice.
                    covered = start < memory[m].start + memory[m].bytes &&
                              memory[m].start < start + AROUND_REGISTER;
                }
                uint8_t probe[AROUND_REGISTER];
                // All 256 bytes must be readable; a window that reaches into an unreadable page is
                // dropped whole.
                if (covered || !DbgReadMemory(start, probe, sizeof(probe))) continue;
                MemoryRange &range = memory[memoryCount++];
                range.start = start;
                range.bytes = AROUND_REGISTER;
                range.rva = writer.Append(probe, sizeof(probe));
            }
        }
    }

    // Thread list.
    {
        uint8_t head[4];
        Put32(head, threadCount);
        // A 4-byte count with the records directly behind it, so record i sits at 4 + i * 48. The
        // other lists have the same form.
        uint32_t rva = writer.Reserve(4 + threadCount * DBG_MD_THREAD_BYTES);
        writer.WriteAt(rva, head, 4);
        for (uint32_t i = 0; i < threadCount; ++i) {
            uint8_t t[DBG_MD_THREAD_BYTES] = {};
            Put32(t, threads[i].threadId);
            if (stackIndex[i] != ~0u) {
                // Points at the bytes already in the file; the memory list names the same offset,
                // so a stack is stored once.
                const MemoryRange &range = memory[stackIndex[i]];
                Put64(t + 24, range.start);
                Put32(t + 32, range.bytes);
                Put32(t + 36, range.rva);
            }
            if (threads[i].context) {
                Put32(t + 40, DBG_MD_CONTEXT_AMD64_BYTES);
                Put32(t + 44, contextRva[i]);
            }
            writer.WriteAt(rva + 4 + i * DBG_MD_THREAD_BYTES, t, sizeof(t));
        }
        addStream(DBG_MD_THREAD_LIST, 4 + threadCount * DBG_MD_THREAD_BYTES, rva);
    }

    // Module list: every file mapped from offset 0, up to the end of its last mapping that follows with no
    // other file between (the loader may leave an unmapped page between a file's segments).
    {
        // Static to keep the table off the stack, so dumps must not be written by two threads at
        // once.
        static Module modules[MAX_MODULES];
        uint32_t moduleCount = 0;
        if (maps) {
            ForEachMapping(
                maps, false,
                [&](uint64_t start, uint64_t stop, const char *perms, uint64_t offset, const char *path) {
                    // Skips nameless memory and entries such as [stack], which have no file path.
                    if (path[0] != '/') return;
                    // Compares with the last module only. The stored path is still a terminated
                    // string because this walk does not restore the line ends.
                    if (moduleCount && !strcmp(modules[moduleCount - 1].path, path) &&
                        modules[moduleCount - 1].end <= start) {
                        modules[moduleCount - 1].end = stop;
                        return;
                    }
                    if (offset != 0 || moduleCount >= MAX_MODULES) return;
                    modules[moduleCount++] = Module{start, stop, path, 0};
                });
        }
        // Names go out before the list, whose records hold their offsets.
        for (uint32_t i = 0; i < moduleCount; ++i)
            modules[i].nameRva = AppendString(&writer, modules[i].path);
        uint8_t head[4];
        Put32(head, moduleCount);
        uint32_t bytes = 4 + moduleCount * DBG_MD_MODULE_BYTES;
        uint32_t rva = writer.Reserve(bytes);
        writer.WriteAt(rva, head, 4);
        for (uint32_t i = 0; i < moduleCount; ++i) {
            uint8_t m[DBG_MD_MODULE_BYTES] = {};
            Put64(m, modules[i].base);
            Put32(m + 8, (uint32_t)(modules[i].end - modules[i].base));
            Put32(m + 20, modules[i].nameRva);
            Put32(m + 24, 0xFEEF04BD); // fixed-file-info signature
            Put32(m + 28, 0x00010000);
            writer.WriteAt(rva + 4 + i * DBG_MD_MODULE_BYTES, m, sizeof(m));
        }
        addStream(DBG_MD_MODULE_LIST, bytes, rva);
    }
    // Only now, because the module paths pointed into this text until their names were written.
    if (maps) munmap(maps, MAPS_BYTES);

    // Memory list.
    {
        uint8_t head[4];
        Put32(head, memoryCount);
        uint32_t bytes = 4 + memoryCount * DBG_MD_MEMORY_BYTES;
        uint32_t rva = writer.Reserve(bytes);
        writer.WriteAt(rva, head, 4);
        for (uint32_t i = 0; i < memoryCount; ++i) {
            // Needs no clearing: the three fields fill all 16 bytes.
            uint8_t d[DBG_MD_MEMORY_BYTES];
            Put64(d, memory[i].start);
            Put32(d + 8, memory[i].bytes);
            Put32(d + 12, memory[i].rva);
            writer.WriteAt(rva + 4 + i * DBG_MD_MEMORY_BYTES, d, sizeof(d));
        }
        addStream(DBG_MD_MEMORY_LIST, bytes, rva);
    }

    if (exception) {
        uint8_t e[DBG_MD_EXCEPTION_BYTES] = {};
        Put32(e, exception->threadId);
        Put32(e + 8, exception->code);
        Put64(e + 24, exception->address);
        // The record has room for 15 parameters; a larger count is cut.
        uint32_t count = exception->parameterCount < 15 ? exception->parameterCount : 15;
        Put32(e + 32, count);
        for (uint32_t i = 0; i < count; ++i) Put64(e + 40 + 8 * i, exception->parameters[i]);
        for (uint32_t i = 0; i < threadCount; ++i) {
            // Refers to the context already written for this thread. With no match, or a thread
            // without a context, both fields stay 0.
            if (threads[i].threadId == exception->threadId && threads[i].context) {
                Put32(e + 160, DBG_MD_CONTEXT_AMD64_BYTES);
                Put32(e + 164, contextRva[i]);
                break;
            }
        }
        uint32_t rva = writer.Append(e, sizeof(e));
        addStream(DBG_MD_EXCEPTION, sizeof(e), rva);
    }

    uint8_t header[DBG_MD_HEADER_BYTES] = {};
    Put32(header, DBG_MD_SIGNATURE);
    Put32(header + 4, DBG_MD_VERSION);
    // The number of streams really added.
    Put32(header + 8, stream);
    Put32(header + 12, DBG_MD_HEADER_BYTES);
    Put32(header + 20, (uint32_t)time(nullptr));
    Put64(header + 24, dumpType);
    writer.WriteAt(0, header, sizeof(header));
    // Starts right behind the header, at the offset stored in it above.
    writer.WriteAt(DBG_MD_HEADER_BYTES, directory, stream * DBG_MD_DIRECTORY_BYTES);
    // Covers every write since the file was emptied, as a single failure clears the flag for good.
    return writer.m_ok;
}
