#include "base/core/assert.h"
#include "base/core/seam.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace assert_test {

namespace {

const char *s_expression;
const char *s_sourceFile;
s32 s_line;

void RecordAssertion(const char *expression, const char *sourceFile, s32 line, void *callerPc, void *) {
    fprintf(stderr, "recorded %s %s %d\n", expression, sourceFile, (int)line);
    _exit(callerPc ? 3 : 6);
}
void RecordCheck(const char *expression, const char *sourceFile, s32 line) {
    s_expression = expression, s_sourceFile = sourceFile, s_line = line;
}
void RecordSection(const char *title, const char *) {
    s_expression = title;
}
const ErrReportProcs s_recorder = {RecordAssertion, RecordCheck, RecordSection};

} // namespace

// Before the fatal-error handler registers (and in a program without it) a failed assertion still names
// its expression, file and line, on standard error, and ends the process with exit code 1.
TEST(CoreAssertDeathTest, UnregisteredAssertionPrintsAndExitsWithOne) {
    EXPECT_EXIT(
        {
            g_errReportSeam.Register(nullptr);
            ASSERT(1 + 1 == 3);
        },
        testing::ExitedWithCode(1), "Assertion: 1 \\+ 1 == 3\ntests/base/core/assert_test.cpp\\([0-9]+\\)");
}

TEST(CoreAssertDeathTest, UnregisteredCheckPrintsAndReturns) {
    EXPECT_EXIT(
        {
            g_errReportSeam.Register(nullptr);
            if (!CHECK_REPORT(2 < 1)) fprintf(stderr, "skipped\n");
            ErrLogAddSection("Dropped", "text");
            _exit(0);
        },
        testing::ExitedWithCode(0), "Assertion: 2 < 1\n.*skipped");
}

// A registered handler gets what failed and where (with the failing code's position for the report's
// stack); an assertion never returns to the failing code.
TEST(CoreAssertDeathTest, RegisteredHandlerGetsTheFailure) {
    EXPECT_EXIT(
        {
            g_errReportSeam.Register(&s_recorder);
            FATAL("stop here");
        },
        testing::ExitedWithCode(3), "recorded stop here tests/base/core/assert_test.cpp [0-9]+");
}

TEST(CoreAssertDeathTest, RegisteredHandlerGetsChecksAndSections) {
    EXPECT_EXIT(
        {
            g_errReportSeam.Register(&s_recorder);
            bool passed = CHECKMSG_REPORT(false, "misuse");
            if (passed || strcmp(s_expression, "misuse") || !s_line) _exit(4);
            ErrLogAddSection("Open files", "File 0x1:0x0\r\n");
            _exit(strcmp(s_expression, "Open files") ? 5 : 0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace assert_test
