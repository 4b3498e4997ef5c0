// The minidump read back by a reader written here from the public layout: header, stream directory,
// thread list, module list, memory list and exception stream.
#include "base/core/assert.h"
#include "base/os/exe/exeevent.h"
#include "base/os/exe/exethread.h"
#include "base/os/osfolder.h"
#include "platform/dbghelp/pdbghelp.h"
#include "tests/testutil.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace eddump_test {

namespace {

// Reads little pieces of the file by offset. A read that does not fit yields 0, so a truncated
// dump makes expectations fail instead of making the reader touch memory outside its buffer.
class DumpReader {
public:
    explicit DumpReader(std::string bytes) : m_bytes(std::move(bytes)) {}
    // The sum is formed in 64 bits, so 32-bit fields from a damaged dump cannot wrap it: offset
    // 0xFFFFFFFF with size 16 gives 0x10000000F and is refused.
    bool Has(u64 offset, u64 size) const { return offset + size <= m_bytes.size(); }
    u16 U16(u64 at) const { return Get<u16>(at); }
    u32 U32(u64 at) const { return Get<u32>(at); }
    u64 U64(u64 at) const { return Get<u64>(at); }
    size_t Size() const { return m_bytes.size(); }
    // A string record: byte length, then UTF-16 units (ASCII kept, others as '?').
    std::string String(u32 rva) const {
        u32 bytes = U32(rva);
        std::string out;
        // A byte length of 8 gives four units, read at rva + 4, 6, 8 and 10.
        for (u32 i = 0; i < bytes / 2; ++i) {
            u16 unit = U16(rva + 4 + 2 * i);
            out += unit < 0x80 ? (char)unit : '?';
        }
        return out;
    }
    // Stream type -> {size, rva}, after checking the header and that every stream lies inside the file.
    std::map<u32, std::pair<u32, u32>> Streams() const {
        std::map<u32, std::pair<u32, u32>> streams;
        // These are EXPECT checks because gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns a map.
        EXPECT_TRUE(Has(0, 32));
        EXPECT_EQ(U32(0), 0x504D444Du); // "MDMP"
        // Only the low half of the version field is fixed by the format; the high half is left to
        // the writer.
        EXPECT_EQ(U32(4) & 0xFFFF, 0xA793u);
        u32 count = U32(8), directory = U32(12);
        EXPECT_TRUE(Has(directory, (u64)count * 12));
        // Each directory entry takes 12 bytes: type, size and file offset.
        for (u32 i = 0; i < count; ++i) {
            u32 type = U32(directory + 12 * i), size = U32(directory + 12 * i + 4),
                rva = U32(directory + 12 * i + 8);
            EXPECT_TRUE(Has(rva, size)) << "stream " << type;
            // Checked before the assignment, which would silently replace an earlier stream of the
            // same type.
            EXPECT_EQ(streams.count(type), 0u) << "stream " << type << " twice";
            streams[type] = {size, rva};
        }
        return streams;
    }

private:
    template <typename T> T Get(u64 at) const {
        T value{};
        // Copied with memcpy because a field may lie at an offset that is not aligned for its
        // type.
        if (Has(at, sizeof(T))) memcpy(&value, m_bytes.data() + at, sizeof(T));
        return value;
    }
    std::string m_bytes;
};

// The context is taken one call deeper than the test, so its stack pointer does not lie above the
// test's own frame and the marker there falls into the dumped range. The function's address also
// serves as a known code address in other checks.
__attribute__((noinline)) void TakeContext(ucontext_t *context) {
    getcontext(context);
}

TEST(DbgMiniDumpWriteDump, WritesTheThreadItsStackTheModulesAndTheException) {
    TestTempDir dir;
    std::string path = dir.File("Crash.dmp");
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Volatile keeps the value in memory, where the dump must pick it up from the stack.
    volatile u64 marker = 0x1122334455667788ull;
    ucontext_t context;
    TakeContext(&context);
    u32 tid = (u32)syscall(SYS_gettid);
    DbgDumpThread thread{tid, &context};
    // Describes a made-up fault: parameter 0 is 1 for a write, parameter 1 is the address. The
    // code address is taken from the captured context, so the two agree.
    DbgDumpException exception{};
    exception.threadId = tid;
    exception.code = 0xC0000005;
    exception.address = (u64)context.uc_mcontext.gregs[REG_RIP];
    exception.parameterCount = 2;
    exception.parameters[0] = 1;
    exception.parameters[1] = 0x20;
    ASSERT_TRUE(DbgMiniDumpWriteDump(fd, DBG_MD_WITH_INDIRECT_MEMORY, &thread, 1, &exception));
    close(fd);

    DumpReader dump(TestReadFile(path));
    auto streams = dump.Streams();
    EXPECT_EQ(dump.U32(8), 5u);
    EXPECT_EQ(dump.U64(24), (u64)DBG_MD_WITH_INDIRECT_MEMORY);
    // This has to stop the test, since streams[type] below would create an empty entry for a
    // missing type and send the reads to offset 0.
    for (u32 type : {3u, 4u, 5u, 6u, 7u}) ASSERT_EQ(streams.count(type), 1u) << type;

    // System information: AMD64 on Linux.
    u32 system = streams[7].second;
    EXPECT_EQ(streams[7].first, 56u);
    EXPECT_EQ(dump.U16(system), 9u);
    EXPECT_EQ(dump.U32(system + 20), 0x8201u);

    // Thread list: one thread with its context and stack.
    u32 threads = streams[3].second;
    ASSERT_EQ(dump.U32(threads), 1u);
    // The 4-byte count is followed by one record of 48 bytes.
    EXPECT_EQ(streams[3].first, 4u + 48u);
    u32 t = threads + 4;
    EXPECT_EQ(dump.U32(t), tid);
    u64 stackStart = dump.U64(t + 24);
    u32 stackBytes = dump.U32(t + 32), stackRva = dump.U32(t + 36);
    u32 contextBytes = dump.U32(t + 40), contextRva = dump.U32(t + 44);
    EXPECT_EQ(contextBytes, 1232u);
    ASSERT_TRUE(dump.Has(contextRva, contextBytes));
    // The mask leaves the other flag bits open, so the writer may mark further register groups as
    // present.
    EXPECT_EQ(dump.U32(contextRva + 0x30) & 0x100007, 0x100007u);
    EXPECT_EQ(dump.U64(contextRva + 0xF8), (u64)context.uc_mcontext.gregs[REG_RIP]);
    u64 rsp = dump.U64(contextRva + 0x98);
    EXPECT_EQ(rsp, (u64)context.uc_mcontext.gregs[REG_RSP]);
    // The stack grows downwards, so the dumped range must start at or below the stack pointer and
    // reach beyond it.
    EXPECT_LE(stackStart, rsp);
    EXPECT_GT(stackStart + stackBytes, rsp);
    ASSERT_TRUE(dump.Has(stackRva, stackBytes));
    // The stack bytes are this thread's memory: the marker in this function's frame.
    auto markerAt = (u64)(uintptr_t)&marker;
    // The subtraction is unsigned, so a marker below the start wraps to a huge number; one
    // comparison covers both ends of the range.
    ASSERT_LT(markerAt - stackStart, stackBytes);
    EXPECT_EQ(dump.U64(stackRva + (markerAt - stackStart)), marker);

    // Module list: this test program, holding this function's code.
    u32 modules = streams[4].second;
    u32 moduleCount = dump.U32(modules);
    EXPECT_EQ(streams[4].first, 4 + moduleCount * 108);
    bool foundSelf = false;
    auto code = (u64)(uintptr_t)&TakeContext;
    for (u32 i = 0; i < moduleCount; ++i) {
        u32 m = modules + 4 + i * 108;
        std::string name = dump.String(dump.U32(m + 20));
        u64 base = dump.U64(m);
        u32 size = dump.U32(m + 8);
        const std::string self = "/tn_base_tests";
        // Module names carry a path, so only the end is compared. The length is tested first
        // because the subtraction would wrap for a shorter name.
        if (name.size() >= self.size() && name.substr(name.size() - self.size()) == self) {
            foundSelf = base <= code && code < base + size;
        }
    }
    EXPECT_TRUE(foundSelf);

    // Memory list: the stack range is among the ranges, each inside the file.
    u32 memory = streams[5].second;
    u32 ranges = dump.U32(memory);
    bool stackListed = false;
    for (u32 i = 0; i < ranges; ++i) {
        // After the count come records of 16 bytes: the address, then the size at 8 and the file
        // offset at 12.
        u32 d = memory + 4 + 16 * i;
        EXPECT_TRUE(dump.Has(dump.U32(d + 12), dump.U32(d + 8)));
        stackListed = stackListed || (dump.U64(d) == stackStart && dump.U32(d + 8) == stackBytes);
    }
    EXPECT_TRUE(stackListed);

    // Exception stream.
    u32 e = streams[6].second;
    EXPECT_EQ(streams[6].first, 168u);
    EXPECT_EQ(dump.U32(e), tid);
    EXPECT_EQ(dump.U32(e + 8), 0xC0000005u);
    EXPECT_EQ(dump.U64(e + 24), (u64)context.uc_mcontext.gregs[REG_RIP]);
    EXPECT_EQ(dump.U32(e + 32), 2u);
    EXPECT_EQ(dump.U64(e + 40), 1u);
    EXPECT_EQ(dump.U64(e + 48), 0x20u);
    // The exception refers to the context already stored for its thread and not to a second copy.
    EXPECT_EQ(dump.U32(e + 164), contextRva);
}

TEST(DbgMiniDumpWriteDump, SegmentationFaultLeavesADumpWithTheException) {
    TestTempDir dir;
    std::string style = GTEST_FLAG_GET(death_test_style);
    // The child must be a plain fork of this process, because only then does it see the same
    // temporary folder as the parent.
    GTEST_FLAG_SET(death_test_style, "fast");
    unsetenv("DISPLAY");
    EXPECT_EXIT(
        {
            OsBaseFolderTestReset(); // a forked child: the parent may have chosen its base folder
            OsSetBaseFolder(dir.WidePath().c_str());
            volatile unsigned_ptr address = 0x30;
            volatile int *nowhere = (int *)address;
            *nowhere = 2;
        },
        testing::KilledBySignal(SIGSEGV), "");
    GTEST_FLAG_SET(death_test_style, style);
    DumpReader dump(TestReadFile(dir.File("Crash.dmp")));
    // Something must follow the 32-byte header before the streams are worth reading.
    ASSERT_GT(dump.Size(), 32u);
    auto streams = dump.Streams();
    ASSERT_EQ(streams.count(6), 1u);
    u32 e = streams[6].second;
    EXPECT_EQ(dump.U32(e + 8), 0xC0000005u);
    EXPECT_EQ(dump.U64(e + 40), 1u); // written
    EXPECT_EQ(dump.U64(e + 48), 0x30u);
    ASSERT_EQ(streams.count(3), 1u);
    EXPECT_EQ(dump.U32(streams[3].second), 1u);
}

u32 WaitForever(ThreadRecord *record) {
    auto *started = (CExeEvent *)ThreadRecordGetParam(record);
    started->Set();
    // The event is local and known to no other thread, so nothing sets it and the thread is still
    // waiting when the process fails.
    CExeEvent never(true);
    never.Wait(0xFFFFFFFF);
    return 0;
}

[[noreturn]] void FailBesideAWaitingThread() {
    CExeEvent started(true);
    ThreadCreate(WaitForever, &started, u"Sleeper");
    // Without this wait the failure could come before the second thread runs, and the dump could
    // miss it. The event stays valid for that thread because this function does not return.
    started.Wait(0xFFFFFFFF);
    FATAL("two threads");
}

TEST(DbgMiniDumpWriteDump, AssertionDumpListsEveryThreadWithItsRegistersAndStack) {
    TestTempDir dir;
    std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");
    unsetenv("DISPLAY");
    EXPECT_EXIT(
        {
            OsBaseFolderTestReset(); // a forked child: the parent may have chosen its base folder
            OsSetBaseFolder(dir.WidePath().c_str());
            FailBesideAWaitingThread();
        },
        testing::ExitedWithCode(1), "");
    GTEST_FLAG_SET(death_test_style, style);
    DumpReader dump(TestReadFile(dir.File("Crash.dmp")));
    ASSERT_GT(dump.Size(), 32u);
    auto streams = dump.Streams();
    // An assertion has no exception stream.
    EXPECT_EQ(streams.count(6), 0u);
    ASSERT_EQ(streams.count(3), 1u);
    u32 threads = streams[3].second;
    ASSERT_EQ(dump.U32(threads), 2u);
    for (u32 i = 0; i < 2; ++i) {
        u32 t = threads + 4 + 48 * i;
        u32 contextRva = dump.U32(t + 44);
        ASSERT_EQ(dump.U32(t + 40), 1232u);
        // One of the two threads is blocked and did not cause the failure. Its stack pointer lying
        // inside its own stack range shows that registers and stack were recorded as a matching
        // pair.
        u64 rsp = dump.U64(contextRva + 0x98);
        u64 stackStart = dump.U64(t + 24);
        EXPECT_LE(stackStart, rsp) << i;
        EXPECT_GT(stackStart + dump.U32(t + 32), rsp) << i;
    }
}

TEST(DbgStackWalk, FollowsTheFramePointersOfOurOwnCode) {
    // Starts the walk at this function's own frame. One step must find the return address saved
    // there, the same value the compiler's builtin reports.
    DbgStackFrame frame{};
    frame.pc = (u64)(uintptr_t)__builtin_return_address(0);
    frame.frame = (u64)(uintptr_t)__builtin_frame_address(0);
    frame.stack = frame.frame;
    ASSERT_TRUE(DbgStackWalk(&frame));
    EXPECT_EQ(frame.returnAddress, (u64)(uintptr_t)__builtin_return_address(0));
    // Unreadable and unaligned frames end the walk instead of faulting.
    DbgStackFrame bad{};
    bad.frame = 0x10;
    bad.stack = 0x10;
    EXPECT_FALSE(DbgStackWalk(&bad));
    u8 byte;
    EXPECT_FALSE(DbgReadMemory(0x10, &byte, 1));
    EXPECT_TRUE(DbgReadMemory((u64)(uintptr_t)&frame, &byte, 1));
}

TEST(DbgIsCodeAddress, OnlyExecutableMappingsAreCode) {
    EXPECT_TRUE(DbgIsCodeAddress((u64)(uintptr_t)&TakeContext));
    // A C library function, so code outside the test's own functions is covered as well.
    EXPECT_TRUE(DbgIsCodeAddress((u64)(uintptr_t)&memcpy));
    u8 onStack = 0;
    static u8 inData = 0;
    std::string onHeap(100, 'x');
    // Stack, static data and heap are readable but not executable, so being mapped is not enough
    // to count as code.
    for (const void *data : {(const void *)&onStack, (const void *)&inData, (const void *)onHeap.data()})
        EXPECT_FALSE(DbgIsCodeAddress((u64)(uintptr_t)data)) << data;
    // The lowest and the highest address, neither of which belongs to a mapping of code.
    EXPECT_FALSE(DbgIsCodeAddress(0));
    EXPECT_FALSE(DbgIsCodeAddress(~0ull));
}

} // namespace

} // namespace eddump_test
