/*
 * Reads three seams and checks that they hold the operating-system layer's own functions, then
 * checks that a seam emptied with a null registration stops the program with a message naming what
 * is absent. The first test registers nothing itself, so it passes only if registration took place
 * before its body ran. The second empties the seams inside the callbacks it hands to
 * TestExpectAssertion.
 */
#include "base/core/seam.h"
#include "base/os/exe/exeheap.h"
#include "base/os/exe/exeio.h"
#include "base/os/exe/exetime.h"
#include "base/os/osansi.h"
#include "base/os/ospath.h"
#include "base/os/osstr.h"
#include "base/rtl/arc/exefileops.h"
#include "base/rtl/rtlos.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

namespace osstartup_test {

// A program that links the operating-system layer has its services registered with the layers below
// before main runs.
TEST(OsStartup, FillsTheTablesOfTheLayersBelow) {
    // Get returns a pointer to the table and the reference makes no copy, so the comparisons read
    // the very table in use.
    const RtlOsProcs &os = *g_rtlOsSeam.Get();
    EXPECT_EQ(os.ansiToWide, &OsStrAnsiToWide);
    EXPECT_EQ(os.pathFromString, &PathFromString);
    EXPECT_EQ(os.pathSplit, &PathSplit);
    EXPECT_EQ(os.pathMake, &PathMake);
    EXPECT_EQ(os.pathGetExecutable, &PathGetExecutable);
    EXPECT_EQ(os.getCommandLine, &OsCmdGetCommandLine);
    EXPECT_EQ(os.timeGetMs, &ExeTimeGetMs);
    EXPECT_EQ(os.timeGetSystemTime, &ExeTimeGetSystemTime);

    const ExeFileOps &file = *g_exeFileOpsSeam.Get();
    EXPECT_EQ(file.open, &ExeFileOpen);
    EXPECT_EQ(file.close, &ExeFileClose);
    EXPECT_EQ(file.read, &ExeFileRead);
    EXPECT_EQ(file.write, &ExeFileWrite);
    EXPECT_EQ(file.flush, &ExeFileFlush);
    EXPECT_EQ(file.queueMarker, &ExeFileQueueMarker);
    EXPECT_EQ(file.deleteFile, &ExeFileDelete);
    EXPECT_EQ(file.mapLastError, &ExeMapLastError);
    EXPECT_EQ(file.waitRequests, &ExeWaitRequests);
    EXPECT_EQ(file.sleep, &ExeSleep);
    EXPECT_EQ(file.pendingRequests, &ExeFileGetPendingRequests);
    EXPECT_EQ(g_memReportSeam.Get()->outOfMemory, &MemReportOutOfMemory);
}

// Without the registrations the runtime library cannot reach the system: asking is a fatal error.
TEST(OsStartupDeathTest, UnregisteredServicesAreFatal) {
    TestExpectAssertion(
        [] {
            // Replaces the table registered at startup with null, so the following line has to end
            // in the expected message instead of returning a time.
            g_rtlOsSeam.Register(nullptr);
            g_rtlOsSeam.Get()->timeGetMs();
        },
        "the operating-system services are registered");
    TestExpectAssertion(
        [] {
            g_exeFileOpsSeam.Register(nullptr);
            g_exeFileOpsSeam.Get()->mapLastError();
        },
        "the executive's file operations are registered");
}

} // namespace osstartup_test
