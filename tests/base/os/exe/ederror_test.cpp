#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exeheap.h"
#include "base/os/osfolder.h"
#include "tests/testutil.h"

#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Runs in the death-test child: the report goes to the test's own folder.
void ReportInto(const TestTempDir &dir) {
    OsSetBaseFolder(dir.WidePath().c_str());
}

// The child must see the parent's temporary folder, so it forks without re-running the test.
class ErrReportTest : public testing::Test {
protected:
    void SetUp() override {
        m_style = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "fast");
    }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, m_style); }
    std::string m_style;
};

TEST_F(ErrReportTest, ErrReportAssertionWritesTheReportAndExitsWithOne) {
    TestTempDir dir;
    const int line = __LINE__ + 5;
    EXPECT_EXIT(
        {
            ReportInto(dir);
            ErrLogAddSection("Game Context", "MapId: 7\r\n");
            ASSERT(1 + 1 == 3);
        },
        testing::ExitedWithCode(1), "");
    std::string report = TestReadFile(dir.File("Kestrova.log"));
    EXPECT_EQ(report.rfind("*--> Crash <--*\r\nAssertion: 1 + 1 == 3\r\n", 0), 0u) << report;
    EXPECT_NE(report.find("tests/base/os/exe/ederror_test.cpp(" + std::to_string(line) + ")\r\n"),
              std::string::npos);
    EXPECT_NE(report.find("ProgramId: 1\r\nBuild: 37392\r\n"), std::string::npos);
    EXPECT_NE(report.find("*--> System <--*\r\n"), std::string::npos);
    EXPECT_NE(report.find("*--> Error Logs <--*\r\n"), std::string::npos);
    // The context sections close the report.
    const std::string tail = "*--> Game Context <--*\r\nMapId: 7\r\n\r\n";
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
    EXPECT_NE(report.find("Assertion: first second\r\nbase/os/exe/errdump/ederror.cpp(42)\r\n"),
              std::string::npos)
        << report;
}

TEST_F(ErrReportTest, MemOutOfMemoryIsFatalOnceEvenFromTwoThreads) {
    TestTempDir dir;
    EXPECT_EXIT(
        {
            ReportInto(dir);
            // Whichever thread comes second ends itself; the first writes the one report.
            std::thread other([] { MemOutOfMemory("other.cpp", 2); });
            MemOutOfMemory("main.cpp", 1);
        },
        testing::ExitedWithCode(1), "");
    std::string report = TestReadFile(dir.File("Kestrova.log"));
    EXPECT_EQ(TestCountOccurrences(report, "Assertion: Out of memory\r\n"), 1u) << report;
    EXPECT_EQ(TestCountOccurrences(report, "*--> Crash <--*"), 1u);
}

TEST_F(ErrReportTest, ErrDumpExceptionAccessViolationIsReportedAndTheSignalEndsTheProcess) {
    TestTempDir dir;
    EXPECT_EXIT(
        {
            ReportInto(dir);
            volatile int *nowhere = (int *)(unsigned_ptr)0x10;
            *nowhere = 1;
        },
        testing::KilledBySignal(SIGSEGV), "");
    std::string report = TestReadFile(dir.File("Kestrova.log"));
    EXPECT_NE(report.find("*--> Crash <--*\r\nException: c0000005 \r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Memory at address 00000010 could not be written\r\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find("rip="), std::string::npos);
}

TEST_F(ErrReportTest, ErrDumpExceptionBreakpointContinuesWithoutReport) {
    TestTempDir dir;
    EXPECT_EXIT(
        {
            ReportInto(dir);
            __asm__ volatile("int3");
            _exit(7);
        },
        testing::ExitedWithCode(7), "");
    EXPECT_EQ(TestReadFile(dir.File("Kestrova.log")), "");
}

} // namespace
