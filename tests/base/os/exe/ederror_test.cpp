/*
 * Makes a forked child fail an assertion, fault or ask for a thread report, then lets the parent
 * read back the text report and, in several tests, the dump file. The child calls ReportInto
 * first, so its files land in the temporary folder the parent looks in; the parent reads them only
 * after EXPECT_EXIT has seen the child end with the expected exit code or signal. Section order is
 * checked through FirstOutOfOrder, single lines by searching the text. The fixture sets up the
 * process-wide state the child inherits at the fork, the death test style and the environment, so
 * it has to run before each child starts.
 */
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/core/seam.h"
#include "base/os/exe/errdump/edreport.h"
#include "base/os/exe/exeevent.h"
#include "base/os/exe/exethread.h"
#include "base/os/osfolder.h"
#include "tests/testutil.h"

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace ederror_test {

namespace {

// Runs in the death-test child: the report goes to the test's own folder.
void ReportInto(const TestTempDir &dir) {
    // The forked child has its parent's base folder when an earlier test of the process chose it.
    OsBaseFolderTestReset();
    OsSetBaseFolder(dir.WidePath().c_str());
}

// Each header must follow the one before it; returns the first one out of order, or "".
std::string FirstOutOfOrder(const std::string &report, const std::vector<std::string> &headers) {
    // The search resumes behind the end of the previous match, so a header that stands only
    // earlier in the text counts as out of order. For the text "BA" and the headers "A", "B", A is
    // found at 1, the search for B starts at 2, and "B" is returned. Other text between two
    // headers is allowed.
    size_t at = 0;
    for (const std::string &header : headers) {
        size_t found = report.find(header, at);
        if (found == std::string::npos) return header;
        at = found + header.size();
    }
    return "";
}

// Entries that span a line end tie two lines together: "*--> Trace <--*\r\nPc:" demands that the
// first trace entry follows its heading at once. The last entry exists only if the child added a
// "Game Context" section, so a test that uses this list must call ErrLogAddSection with that name.
const std::vector<std::string> FATAL_SECTIONS = {"*--> Crash <--*\r\n",
                                                 "App: ",
                                                 "*--> System <--*\r\nName: ",
                                                 "Processors: ",
                                                 "*--> Thread 0x",
                                                 "Registers: kept out of this text\r\n",
                                                 "*--> Code <--*\r\n",
                                                 "*--> Trace <--*\r\nPc:",
                                                 "*--> Stack <--*\r\n",
                                                 "*--> Error Logs <--*\r\n",
                                                 "*--> Game Context <--*\r\n"};

// Returns only the nine permission bits, and 0 for a file that cannot be examined, so a missing
// file fails a comparison with 0600. stat follows links, which is why the link tests use lstat
// when they ask about the directory entry itself.
u32 FileMode(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (u32)(st.st_mode & 0777) : 0;
}

// Kept out of line, like FailDeep, so that the failure has callers with frames of their own for
// the trace to walk through.
__attribute__((noinline)) void FailDeeper() {
    FATAL("ordered");
}

__attribute__((noinline)) void FailDeep() {
    FailDeeper();
    // Leaves work to do after the call, so the compiler cannot turn the call into a jump and drop
    // this frame from the trace.
    __asm__ volatile("");
}

// Runs off the end of the stack; the array keeps each frame from being folded away. The limit is never
// reached: it only tells the compiler the recursion can end.
volatile int s_depthLimit = 1 << 30;
int RunOutOfStack(int depth) {
    volatile char frame[512];
    frame[0] = (char)depth;
    // With at least 512 bytes in each frame, a stack of 8 MiB is used up after at most 16384
    // calls, far below the limit of 1 << 30.
    if (depth >= s_depthLimit) return frame[0];
    // The frame is read after the inner call returns, so this is no tail call that could become a
    // loop running in constant stack.
    return RunOutOfStack(depth + 1) + frame[0];
}

// The child must see the parent's temporary folder, so it forks without re-running the test. No display:
// the crash dialog follows its headless setting, which by default sends nothing.
class ErrReportTest : public testing::Test {
protected:
    void SetUp() override {
        // The style is a flag of the whole test program, so the old value is kept here and
        // TearDown puts it back for other tests.
        m_style = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "fast");
        unsetenv("DISPLAY");
        unsetenv("TN_CRASH_SEND");
    }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, m_style); }
    std::string m_style;
};

TEST_F(ErrReportTest, ErrReportAssertionWritesTheReportAndExitsWithOne) {
    TestTempDir dir;
    // The expected number is that of the ASSERT five lines down. A line added or removed between
    // here and there shifts it, and the 5 must change with it.
    const int line = __LINE__ + 5;
    EXPECT_EXIT(
        {
            ReportInto(dir);
            ErrLogAddSection("Game Context", "MapId: 7\r\n");
            ASSERT(1 + 1 == 3);
        },
        testing::ExitedWithCode(1), "");
    std::string report = TestReadFile(dir.File("Kestrova.log"));
    // rfind with position 0 tries only the start of the text, so this asks whether the report
    // begins with these lines.
    EXPECT_EQ(report.rfind("*--> Crash <--*\r\nAssertion: 1 + 1 == 3\r\n", 0), 0u) << report;
    EXPECT_NE(report.find("tests/base/os/exe/ederror_test.cpp(" + std::to_string(line) + ")\r\n"),
              std::string::npos);
    EXPECT_NE(report.find("ProgramId: 1\r\nBuild: 37392\r\n"), std::string::npos);
    EXPECT_NE(report.find("*--> System <--*\r\n"), std::string::npos);
    EXPECT_NE(report.find("*--> Error Logs <--*\r\n"), std::string::npos);
    // The context sections close the report.
    const std::string tail = "*--> Game Context <--*\r\nMapId: 7\r\n\r\n";
    // The size is checked first because the subtraction below is unsigned and would wrap for a
    // report shorter than the tail.
    ASSERT_GE(report.size(), tail.size());
    EXPECT_EQ(report.substr(report.size() - tail.size()), tail);
}

TEST_F(ErrReportTest, ErrReportAssertionNullSourceFileNamesTheErrorModuleAndLoneLineFeedsBecomeSpaces) {
    TestTempDir dir;
    EXPECT_EXIT(
        {
            ReportInto(dir);
            ErrReportAssertion("first\nsecond", nullptr, 42);
        },
        testing::ExitedWithCode(1), "");
    std::string report = TestReadFile(dir.File("Kestrova.log"));
    // Only the lone line feed inside the message turns into a space; the report's own lines still
    // end in "\r\n". The line number 42 is kept although the file name was null.
    EXPECT_NE(report.find("Assertion: first second\r\nbase/os/exe/errdump/ederror.cpp(42)\r\n"),
              std::string::npos)
        << report;
}

TEST_F(ErrReportTest, MemOutOfMemoryIsFatalOnceEvenFromTwoThreads) {
    TestTempDir dir;
    EXPECT_EXIT(
        {
            ReportInto(dir);
            // The first caller's live-block report starts a second caller and waits for it, so the order
            // is fixed: the second ends its own thread, then the first writes the one report.
            static MemReportProcs s_procs = {[] {
                // The join returns only once the second thread has ended. If that caller waited
                // for the first one instead of ending its thread, the two would block each other
                // here.
                std::thread second([] { MemOutOfMemory("other.cpp", 2); });
                second.join();
            }};
            g_memReportSeam.Register(&s_procs);
            MemOutOfMemory("main.cpp", 1);
        },
        testing::ExitedWithCode(1), "");
    std::string report = TestReadFile(dir.File("Kestrova.log"));
    // One assertion line and one crash heading show that the second caller ended without adding to
    // the report.
    EXPECT_EQ(TestCountOccurrences(report, "Assertion: Out of memory\r\n"), 1u) << report;
    EXPECT_EQ(TestCountOccurrences(report, "*--> Crash <--*"), 1u);
}

TEST_F(ErrReportTest, ErrDumpExceptionAccessViolationIsReportedAndTheSignalEndsTheProcess) {
    TestTempDir dir;
    // The address passes through a volatile variable, so the compiler cannot reason about a
    // constant bad pointer and has to emit the store. KilledBySignal demands that the process dies
    // of SIGSEGV itself: a handler that wrote the report and then called exit would fail the test.
    EXPECT_EXIT(
        {
            ReportInto(dir);
            volatile unsigned_ptr address = 0x10;
            volatile int *nowhere = (int *)address;
            *nowhere = 1;
        },
        testing::KilledBySignal(SIGSEGV), "");
    std::string report = TestReadFile(dir.File("Kestrova.log"));
    EXPECT_NE(report.find("*--> Crash <--*\r\nException: c0000005 \r\n"), std::string::npos) << report;
    // The fault address 0x10 is printed with eight digits, and "written" comes from the access
    // being a store.
    EXPECT_NE(report.find("Memory at address 00000010 could not be written\r\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find("Registers: kept out of this text\r\n"), std::string::npos);
}

TEST_F(ErrReportTest, ErrDumpExceptionBreakpointContinuesWithoutReport) {
    TestTempDir dir;
    // The int3 instruction raises SIGTRAP, with the instruction pointer already behind it. Exit
    // code 7 is therefore reached only if the handler returns and lets the program go on.
    EXPECT_EXIT(
        {
            ReportInto(dir);
            __asm__ volatile("int3");
            _exit(7);
        },
        testing::ExitedWithCode(7), "");
    EXPECT_EQ(TestReadFile(dir.File("Kestrova.log")), "");
}

// The memory dumps around the registers that lines like "rax-32 ..." showed are the minidump's only.
void ExpectNoMemoryAroundRegisters(const std::string &report) {
    for (const char *reg : {"rax", "rbx", "rcx", "rdx", "rsi", "rdi"}) {
        // The text searched for begins with a line feed, as in "\nrax-32 ", so a register name in
        // the middle of a line does not count.
        for (const char *offset : {"-32 ", "-16 ", " +0 ", "+16 ", "+32 ", "+48 "})
            EXPECT_EQ(report.find(std::string("\n") + reg + offset), std::string::npos) << reg << offset;
    }
}

TEST_F(ErrReportTest, AssertionReportHasItsSectionsInOrderAndKeepsMemoryForTheDump) {
    TestTempDir dir;
    EXPECT_EXIT(
        {
            ReportInto(dir);
            ErrLogAddSection("Game Context", "MapId: 7\r\n");
            FailDeep();
        },
        testing::ExitedWithCode(1), "");
    std::string report = TestReadFile(dir.File("Kestrova.log"));
    EXPECT_EQ(FirstOutOfOrder(report, FATAL_SECTIONS), "") << report;
    ExpectNoMemoryAroundRegisters(report);
    // The empty line directly after the heading shows that the section is kept while its stack
    // bytes are left out.
    EXPECT_NE(report.find("*--> Stack <--*\r\n\r\n"), std::string::npos);
    // The trace walks past the failing function into its callers.
    EXPECT_GE(TestCountOccurrences(report, "\r\nPc:"), 2u) << report;
    // What the start-up gathered: the load address, and the local time in its documented form.
    EXPECT_EQ(report.find("BaseAddr: (nil)"), std::string::npos);
    EXPECT_TRUE(std::regex_search(
        report, std::regex("\r\nWhen: [0-9]{1,2}/[0-9]{1,2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\r\n")))
        << report.substr(0, 300);
    // Both files may hold private data of the user, so neither group nor others get any access.
    EXPECT_EQ(FileMode(dir.File("Kestrova.log")), 0600u);
    EXPECT_EQ(FileMode(dir.File("Crash.dmp")), 0600u);
}

TEST_F(ErrReportTest, SegmentationFaultReportHasItsSectionsInOrderAndEndsBySignal) {
    TestTempDir dir;
    // The increment loads before it stores, so the fault happens on the load and the report has to
    // say "read", unlike the plain store to 0x10.
    EXPECT_EXIT(
        {
            ReportInto(dir);
            ErrLogAddSection("Game Context", "MapId: 9\r\n");
            volatile unsigned_ptr address = 0x20;
            volatile int *nowhere = (int *)address;
            *nowhere = *nowhere + 1;
        },
        testing::KilledBySignal(SIGSEGV), "");
    std::string report = TestReadFile(dir.File("Kestrova.log"));
    EXPECT_EQ(FirstOutOfOrder(report, FATAL_SECTIONS), "") << report;
    EXPECT_NE(report.find("Exception: c0000005 \r\nMemory at address 00000020 could not be read\r\n"),
              std::string::npos)
        << report;
    // The code line at the instruction pointer is readable.
    EXPECT_NE(report.find("*--> Code <--*\r\n0000"), std::string::npos) << report;
    EXPECT_FALSE(TestReadFile(dir.File("Crash.dmp")).empty());
}

TEST_F(ErrReportTest, StackOverflowIsReportedWithoutMemoryAroundTheRegisters) {
    TestTempDir dir;
    EXPECT_EXIT(
        {
            ReportInto(dir);
            ErrLogAddSection("Game Context", "deep\r\n");
            RunOutOfStack(0);
        },
        testing::KilledBySignal(SIGSEGV), "");
    std::string report = TestReadFile(dir.File("Kestrova.log"));
    // Linux raises the same SIGSEGV for a used-up stack as for a bad pointer, so this code shows
    // that the report tells the two apart. The handler can run here only on a stack separate from
    // the exhausted one.
    EXPECT_NE(report.find("Exception: c00000fd \r\n"), std::string::npos) << report.substr(0, 400);
    EXPECT_EQ(FirstOutOfOrder(report, FATAL_SECTIONS), "") << report.substr(0, 4000);
    ExpectNoMemoryAroundRegisters(report);
}

void WriteFile(const std::string &path, const std::string &text, u32 mode) {
    FILE *file = fopen(path.c_str(), "wb");
    fputs(text.c_str(), file);
    fclose(file);
    // The mode given to a file by fopen depends on the process's umask; chmod sets exactly the
    // bits the test later compares.
    chmod(path.c_str(), mode);
}

TEST_F(ErrReportTest, AnExistingReportIsKeptAndBecomesTheUsersOnlyAndALinkAtTheDumpIsReplaced) {
    TestTempDir dir;
    WriteFile(dir.File("Kestrova.log"), "older report\r\n", 0644);
    WriteFile(dir.File("victim"), "not a dump", 0644);
    ASSERT_EQ(symlink(dir.File("victim").c_str(), dir.File("Crash.dmp").c_str()), 0);
    EXPECT_EXIT(
        {
            ReportInto(dir);
            FATAL("over links");
        },
        testing::ExitedWithCode(1), "");
    std::string report = TestReadFile(dir.File("Kestrova.log"));
    // The old text stays in front and the new report starts right behind it, so the file is
    // appended to and not truncated.
    EXPECT_EQ(report.rfind("older report\r\n*--> Crash <--*\r\nAssertion: over links\r\n", 0), 0u) << report;
    // The file already existed with 0644, so its mode has to be tightened when it is opened, not
    // just chosen on creation.
    EXPECT_EQ(FileMode(dir.File("Kestrova.log")), 0600u);
    // A dump written through the link would have replaced this content, and a chmod through it
    // would have changed the mode checked next.
    EXPECT_EQ(TestReadFile(dir.File("victim")), "not a dump");
    EXPECT_EQ(FileMode(dir.File("victim")), 0644u);
    struct stat st {};
    // lstat examines the entry itself. With stat, a link still in place would pass as a regular
    // file because its target is one.
    ASSERT_EQ(lstat(dir.File("Crash.dmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(TestReadFile(dir.File("Crash.dmp")).substr(0, 4), "MDMP");
    // Nothing is left of the dump's temporary file.
    std::string listing;
    for (const char *name : {"Crash.dmp", "Kestrova.log", "victim"}) listing += std::string(name) + " ";
    DIR *folder = opendir(dir.Path().c_str());
    // Names with a leading dot are skipped, which leaves out "." and "..".
    u32 entries = 0;
    while (dirent *entry = readdir(folder)) entries += entry->d_name[0] != '.';
    closedir(folder);
    EXPECT_EQ(entries, 3u) << "expected only " << listing;
}

TEST_F(ErrReportTest, ALinkPlantedAtTheReportPathIsNotFollowed) {
    TestTempDir dir;
    WriteFile(dir.File("victim"), "not a report", 0644);
    ASSERT_EQ(symlink(dir.File("victim").c_str(), dir.File("Kestrova.log").c_str()), 0);
    EXPECT_EXIT(
        {
            ReportInto(dir);
            FATAL("over a link");
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EQ(TestReadFile(dir.File("victim")), "not a report");
    EXPECT_EQ(FileMode(dir.File("victim")), 0644u);
    struct stat st {};
    ASSERT_EQ(lstat(dir.File("Kestrova.log").c_str(), &st), 0);
    // The link stays in place, unlike the one at the dump's path, and the child still exits with 1
    // although its report was not written to the target.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

u32 WaitingThread(ThreadRecord *record) {
    auto **events = (CExeEvent **)ThreadRecordGetParam(record);
    // Announces that the thread runs, then blocks on the second event, so the thread is certain to
    // be alive while the report is made.
    events[0]->Set();
    events[1]->Wait(0xFFFFFFFF);
    return 5;
}

// The order matters: the report is asked for after the thread has signalled its start and before
// it is released. The events live in this frame and the thread holds pointers to them, so the
// thread is waited for before the process leaves.
[[noreturn]] void ReportAWaitingThreadAndGoOn() {
    CExeEvent started(true);
    CExeEvent release(true);
    CExeEvent *events[2] = {&started, &release};
    ThreadHandle *thread = ThreadCreate(WaitingThread, events, u"Waiter");
    started.Wait(0xFFFFFFFF);
    ThreadListDumpAll();
    // Still running: the listed thread goes on and ends normally.
    release.Set();
    bool ended = ThreadWait(thread, 0xFFFFFFFF);
    ThreadClose(thread);
    // The codes 3 and 4 differ from the 1 of a fatal report, so the parent can tell a normal end,
    // a failed wait and a fatal error apart.
    _exit(ended ? 3 : 4);
}

TEST_F(ErrReportTest, ThreadReportOnDemandShowsEachListedThreadAndTheProcessGoesOn) {
    TestTempDir dir;
    EXPECT_EXIT(
        {
            ReportInto(dir);
            ReportAWaitingThreadAndGoOn();
        },
        testing::ExitedWithCode(3), "");
    std::string report = TestReadFile(dir.File("Kestrova.log"));
    // "Check Deadlock" stands where a fatal report has its Assertion or Exception line. The
    // thread's name runs straight into the heading, which gives "WaiterThread 0x".
    EXPECT_EQ(FirstOutOfOrder(report, {"*--> Crash <--*\r\nCheck Deadlock\r\n", "App: ", "*--> System <--*",
                                       "*--> WaiterThread 0x", "\r\nRegisters: kept out of this text\r\n",
                                       "*--> Trace <--*\r\nPc:", "*--> Stack <--*\r\n"}),
              "")
        << report;
    // A thread report has no error logs and writes no dump.
    EXPECT_EQ(report.find("Error Logs"), std::string::npos);
    EXPECT_EQ(TestReadFile(dir.File("Crash.dmp")), "");
}

TEST_F(ErrReportTest, ReportLargerThanTheTextAreaIsCutAndTerminated) {
    TestTempDir dir;
    EXPECT_EXIT(
        {
            ReportInto(dir);
            std::string big(ERR_REPORT_TEXT_BYTES, 'x');
            ErrLogAddSection("Big", big.c_str());
            ErrLogAddSection("After", "never");
            FATAL("too much");
        },
        testing::ExitedWithCode(1), "");
    std::string report = TestReadFile(dir.File("Kestrova.log"));
    // The "Big" section alone is as long as the whole text area, so the report must be cut inside
    // it. One byte goes to the terminating zero, which is not written to the file.
    EXPECT_EQ(report.size(), ERR_REPORT_TEXT_BYTES - 1);
    EXPECT_EQ(report.find('\0'), std::string::npos);
    // The last character is from the big section, so nothing was appended behind the cut.
    EXPECT_EQ(report.back(), 'x');
    EXPECT_EQ(report.find("*--> After <--*"), std::string::npos);
}

} // namespace

} // namespace ederror_test
