#include <gtest/gtest.h>

#include "base/os/exe/errdump/ederror.h"
#include "tests/testutil.h"

int main(int argc, char **argv) {
    TestUseOwnBaseFolder();
    // A crash in a test shows its dialog (headless: mails by the settings) in a fresh test process.
    ErrRunCrashDialogProcess(argc, argv);
    int exitCode;
    if (TestChildRun(argc, argv, &exitCode)) return exitCode;
    // Death tests re-run the test binary: threads started by earlier tests must not be forked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
