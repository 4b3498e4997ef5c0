#include "base/os/exe/errdump/edreport.h"

#include "base/rtl/log.h"

#include <gtest/gtest.h>

#include <string>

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

} // namespace
