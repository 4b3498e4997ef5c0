// Helpers of the graphics tests.
#pragma once

#include "base/os/osfolder.h"
#include "tests/testutil.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

// Runs body in a death-test child and checks that it ended through the fatal-error handler with the given
// assertion text. The child forks without re-running the test so that it sees the parent's temporary folder.
inline void ExpectAssertion(const std::function<void()> &body, const std::string &expression) {
    TestTempDir dir;
    std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            OsSetBaseFolder(dir.WidePath().c_str());
            body();
        },
        testing::ExitedWithCode(1), "");
    GTEST_FLAG_SET(death_test_style, style);
    std::string report = TestReadFile(dir.File("Kestrova.log"));
    EXPECT_NE(report.find("Assertion: " + expression + "\r\n"), std::string::npos)
        << "expected \"" << expression << "\" in:\n"
        << report.substr(0, 300);
}
