#include "base/os/exe/errdump/edreport.h"

#include "base/rtl/log.h"
#include "platform/dbghelp/pdbghelp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <ucontext.h>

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

TEST(ErrWriteErrorLogs, WideTextIsWrittenAsUtf8AndTheReadingQueueIsClosed) {
    LogQueue *keeper = LogQueueCreate(0);
    LogPrintf(3, u"caf\u00E9 \u20AC");
    EXPECT_EQ(ErrorLogsSection(keeper), "*--> Error Logs <--*\r\n(3) caf\xC3\xA9 \xE2\x82\xAC\r\n\r\n");
    // With the last queue gone nothing is held.
    EXPECT_EQ(LogHeldMessageCount(), 0u);
}

std::string ThreadSection(const ucontext_t &context, bool walk, bool memoryDumps) {
    ErrReport *report = ErrReportAlloc();
    ErrStackWalker walker;
    ErrStackWalkerOpen(&walker);
    if (!walk) walker.stackWalk = ErrStackWalkFail;
    ErrWriteThreadSection(report, &walker, 0x1234, u"Main", &context, memoryDumps);
    std::string text(report->text, report->used);
    ErrStackWalkerClose(&walker);
    ErrReportFree(report);
    return text;
}

// Registers pointing at a known buffer, at unreadable memory and at nothing.
struct SectionFixture {
    alignas(16) u32 words[64];
    alignas(16) u8 code[128];
    ucontext_t context{};
    SectionFixture() {
        for (u32 i = 0; i < 64; ++i) words[i] = 0xA0000000u + i;
        for (u32 i = 0; i < 128; ++i) code[i] = (u8)(i + 0x20);
        greg_t *r = context.uc_mcontext.gregs;
        r[REG_RAX] = (greg_t)(uintptr_t)&words[16] + 3; // rounded down to words[16]
        r[REG_RBX] = 0x10;                              // unreadable: no lines
        r[REG_RIP] = (greg_t)(uintptr_t)&code[32];
        r[REG_RSP] = (greg_t)(uintptr_t)&words[56]; // 32 readable bytes, then whatever follows
        r[REG_RBP] = 0;
    }
};

TEST(ErrWriteThreadSection, MemoryAroundRegistersCodeBytesAndStackWhereReadable) {
    SectionFixture f;
    std::string text = ThreadSection(f.context, true, true);
    EXPECT_EQ(text.rfind("*--> MainThread 0x1234 <--*\r\nrax=", 0), 0u) << text;
    char line[128];
    snprintf(line, sizeof(line), "\r\nrax-32 %016llx  a0000008 a0000009 a000000a a000000b \r\n",
             (unsigned long long)(uintptr_t)&f.words[8]);
    EXPECT_NE(text.find(line), std::string::npos) << text;
    snprintf(line, sizeof(line), "\r\nrax +0 %016llx  a0000010 a0000011 a0000012 a0000013 \r\n",
             (unsigned long long)(uintptr_t)&f.words[16]);
    EXPECT_NE(text.find(line), std::string::npos);
    EXPECT_EQ(text.find("\r\nrbx"), std::string::npos);
    // Code: from rip - 32, bytes in hex then as printable characters.
    snprintf(line, sizeof(line),
             "*--> Code <--*\r\n%016llx  20212223 24252627 28292a2b 2c2d2e2f  !\"#$%%&'()*+,-./\r\n",
             (unsigned long long)(uintptr_t)&f.code[0]);
    EXPECT_NE(text.find(line), std::string::npos) << text;
    snprintf(line, sizeof(line), "*--> Stack <--*\r\n%016llx  a0000038 a0000039 a000003a a000003b ",
             (unsigned long long)(uintptr_t)&f.words[56]);
    EXPECT_NE(text.find(line), std::string::npos);
}

TEST(ErrWriteThreadSection, WithoutAWalkerTheTraceIsEmptyAndWithoutDumpsNoMemoryLines) {
    SectionFixture f;
    std::string text = ThreadSection(f.context, false, false);
    EXPECT_NE(text.find("*--> Trace <--*\r\n\r\n*--> Stack <--*\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\r\nrax-32"), std::string::npos);
    // An instruction pointer at unreadable memory leaves the code section empty.
    f.context.uc_mcontext.gregs[REG_RIP] = 0x40;
    text = ThreadSection(f.context, true, true);
    EXPECT_NE(text.find("*--> Code <--*\r\n\r\n*--> Trace <--*"), std::string::npos) << text;
}

} // namespace
