#include "base/os/exe/errdump/edreport.h"

#include "base/os/osstr.h"
#include "base/rtl/log.h"
#include "platform/dbghelp/pdbghelp.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

namespace edreport_test {

namespace {

std::string ErrorLogsSection(LogQueue *keeper) {
    ErrReport *report = ErrReportAlloc();
    EXPECT_NE(report, nullptr);
    ErrWriteErrorLogs(report);
    std::string text(report->text, report->used);
    ErrReportFree(report);
    LogQueueDestroy(keeper);
    return text;
}

TEST(ErrWriteErrorLogs, PrintsEveryHeldMessageSkippingTextsAmongTheLastFourWritten) {
    LogQueue *keeper = LogQueueCreate(0);
    for (const char *text : {"", "a", "a", "b", "a", "c", "d", "e", "a", "b", "f"}) LogPrintfA(2, "%s", text);
    LogPrintfA(1, "line\nfeed");
    // The empty text matches the ring's initial empty texts. The second and third "a" are among the last four
    // written; after c, d and e the oldest remembered is b, so "a" prints again.
    EXPECT_EQ(ErrorLogsSection(keeper), "*--> Error Logs <--*\r\n"
                                        "(2) a\r\n"
                                        "(2) b\r\n"
                                        "(2) c\r\n"
                                        "(2) d\r\n"
                                        "(2) e\r\n"
                                        "(2) a\r\n"
                                        "(2) b\r\n"
                                        "(2) f\r\n"
                                        // Only \r\n breaks a line in a report.
                                        "(1) line feed\r\n"
                                        "\r\n");
}

TEST(ErrWriteErrorLogs, LinesMarkedSecretAreLeftOut) {
    LogQueue *keeper = LogQueueCreate(0);
    LogPrintfA(2, "before");
    LogPrintfA(2 | LOG_SECRET, "token %s", "tok-1234");
    LogPrintf(1 | LOG_SECRET, u"password %s", u"pw-5678");
    LogPrintfAtA(2 | LOG_SECRET, __FILE__, __LINE__, "key %s", "key-9");
    LogPrintfA(3, "after");
    EXPECT_EQ(ErrorLogsSection(keeper), "*--> Error Logs <--*\r\n(2) before\r\n(3) after\r\n\r\n");
}

TEST(ErrWriteErrorLogs, WideTextIsWrittenAsUtf8AndTheReadingQueueIsClosed) {
    LogQueue *keeper = LogQueueCreate(0);
    LogPrintf(3, u"caf\u00E9 \u20AC");
    EXPECT_EQ(ErrorLogsSection(keeper), "*--> Error Logs <--*\r\n(3) caf\xC3\xA9 \xE2\x82\xAC\r\n\r\n");
    // With the last queue gone nothing is held.
    EXPECT_EQ(LogHeldMessageCount(), 0u);
}

std::string ThreadSection(const ucontext_t &context, bool walk) {
    ErrReport *report = ErrReportAlloc();
    ErrStackWalker walker;
    ErrStackWalkerOpen(&walker);
    if (!walk) walker.stackWalk = ErrStackWalkFail;
    ErrWriteThreadSection(report, &walker, 0x1234, u"Main", &context);
    std::string text(report->text, report->used);
    ErrStackWalkerClose(&walker);
    ErrReportFree(report);
    return text;
}

__attribute__((noinline)) int SomeCode(int x) {
    return x * 3 + 1;
}

// Registers pointing at a known buffer (holding a "password"), at unreadable memory and at nothing; the
// instruction pointer inside this program's code.
struct SectionFixture {
    alignas(16) u32 m_words[64];
    ucontext_t m_context{};
    u64 m_code;
    SectionFixture() {
        for (u32 i = 0; i < 64; ++i) m_words[i] = 0xA0000000u + i;
        memcpy(&m_words[16], "hunter2-password", 16);
        m_code = (u64)(uintptr_t)&SomeCode + 32;
        greg_t *r = m_context.uc_mcontext.gregs;
        r[REG_RAX] = (greg_t)(uintptr_t)&m_words[16] + 3;
        r[REG_RSI] = (greg_t)(uintptr_t)&m_words[16];
        r[REG_RBX] = 0x10; // unreadable
        r[REG_RIP] = (greg_t)m_code;
        r[REG_RSP] = (greg_t)(uintptr_t)&m_words[8];
        r[REG_RBP] = 0;
        memcpy(&r[REG_R12], "secret!!", 8); // eight bytes of a secret held in a register
    }
};

TEST(ErrWriteThreadSection, CodeBytesButNeitherMemoryAroundRegistersNorStackWords) {
    SectionFixture f;
    std::string text = ThreadSection(f.m_context, true);
    EXPECT_EQ(text.rfind("*--> MainThread 0x1234 <--*\r\nRegisters: kept out of this text\r\n", 0), 0u)
        << text;
    // No register's value: neither the secret's bytes in hex nor any of the others.
    char value[32];
    const greg_t *r = f.m_context.uc_mcontext.gregs;
    for (int index : {REG_R12, REG_RAX, REG_RSI, REG_RSP}) {
        snprintf(value, sizeof(value), "%016llx", (unsigned long long)r[index]);
        EXPECT_EQ(text.find(value), std::string::npos) << index << "\n" << text;
    }
    // Code: from rip - 32, bytes in hex then as printable characters.
    u8 b[16];
    memcpy(b, (const void *)(uintptr_t)(f.m_code - 32), sizeof(b));
    char line[128];
    snprintf(line, sizeof(line), "*--> Code <--*\r\n%016llx  %02x%02x%02x%02x ",
             (unsigned long long)(f.m_code - 32), b[0], b[1], b[2], b[3]);
    EXPECT_NE(text.find(line), std::string::npos) << text;
    // What the registers point at and the stack are for the minidump only.
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    EXPECT_EQ(text.find("a0000010"), std::string::npos) << text;
    for (const char *name : {"rax", "rbx", "rsi"})
        EXPECT_EQ(text.find(std::string("\r\n") + name + "-32 "), std::string::npos);
    EXPECT_NE(text.find("*--> Stack <--*\r\n\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Arg:"), std::string::npos);
}

TEST(ErrWriteThreadSection, AnInstructionPointerInDataShowsNoCodeAndWithoutAWalkerTheTraceIsEmpty) {
    SectionFixture f;
    f.m_context.uc_mcontext.gregs[REG_RIP] = (greg_t)(uintptr_t)&f.m_words[18];
    std::string text = ThreadSection(f.m_context, false);
    EXPECT_NE(text.find("*--> Code <--*\r\n\r\n*--> Trace <--*\r\n\r\n*--> Stack <--*\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("password"), std::string::npos) << text;
    // Nor at unreadable memory.
    f.m_context.uc_mcontext.gregs[REG_RIP] = 0x40;
    text = ThreadSection(f.m_context, true);
    EXPECT_NE(text.find("*--> Code <--*\r\n\r\n*--> Trace <--*"), std::string::npos) << text;
}

TEST(ErrReportAppendToFile, AnExistingFileBecomesReadableByTheUserOnlyAndKeepsItsContent) {
    TestTempDir dir;
    std::string path = dir.File("Kestrova.log");
    {
        FILE *file = fopen(path.c_str(), "wb");
        fputs("older report\r\n", file);
        fclose(file);
    }
    chmod(path.c_str(), 0644);
    ErrReport *report = ErrReportAlloc();
    OsStrAnsiToWide(report->reportPath, path.c_str(), arrsize(report->reportPath));
    ErrReportPrintf(report, "newer report\r\n");
    ErrReportAppendToFile(report);
    ErrReportFree(report);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(TestReadFile(path), "older report\r\nnewer report\r\n");
}

// A link, a pipe or a folder at the report's path: nothing is written through it, the report goes to a new
// file beside it which names the path it could not use, and a later report of the process follows it there.
TEST(ErrReportAppendToFile, SomethingElseAtThePathSendsTheReportToANewFile) {
    TestTempDir dir;
    std::string target = dir.File("elsewhere.txt"), path = dir.File("Kestrova.log");
    {
        FILE *file = fopen(target.c_str(), "wb");
        fputs("not yours", file);
        fclose(file);
    }
    chmod(target.c_str(), 0644);
    const std::string fresh0 = dir.File("Kestrova." + std::to_string(getpid()) + ".0.log");
    const std::string fresh1 = dir.File("Kestrova." + std::to_string(getpid()) + ".1.log");
    struct Case {
        const char *what;
        std::function<void()> plant;
        std::string fresh;
    } cases[] = {
        {"a link", [&] { ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0); }, fresh0},
        // A pipe does not hold the report up.
        {"a pipe", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, fresh1},
    };
    for (const Case &c : cases) {
        unlink(path.c_str());
        c.plant();
        ErrReport *report = ErrReportAlloc();
        OsStrAnsiToWide(report->reportPath, path.c_str(), arrsize(report->reportPath));
        ErrReportPrintf(report, "report\r\n");
        ErrReportAppendToFile(report);
        ErrReportPrintf(report, "more\r\n");
        ErrReportAppendToFile(report);
        ErrReportFree(report);
        EXPECT_EQ(TestReadFile(target), "not yours") << c.what;
        EXPECT_EQ(TestReadFile(c.fresh), "*--> Report File <--*\r\nNot written to " + path +
                                             ": it is no file of this user's; this report is " + c.fresh +
                                             "\r\n\r\nreport\r\nreport\r\nmore\r\n")
            << c.what;
        struct stat st {};
        ASSERT_EQ(stat(c.fresh.c_str(), &st), 0) << c.what;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.what;
    }
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

} // namespace

} // namespace edreport_test
