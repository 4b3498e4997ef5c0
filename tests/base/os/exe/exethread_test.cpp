/*
 * Checks how executive threads are named, counted, shielded from signals, waited for and reported
 * when they outlive shutdown. Most tests start RecordingThread, which notes what it sees in a
 * ThreadSeen on the test's stack and may then block on an event. The test must therefore join the
 * thread before that record goes out of scope.
 */
#include "base/os/exe/exethread.h"

#include "base/os/exe/exeevent.h"
#include "base/os/exe/exeio.h"
#include "base/os/osfolder.h"
#include "base/os/osstr.h"
#include "base/rtl/log.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <pthread.h>
#include <sched.h>
#include <sstream>
#include <string>

namespace exethread_test {

namespace {

// Needs no lock: the thread fills it, and the test reads it after the join. systemName has room
// for 15 bytes and the terminator.
struct ThreadSeen {
    void *param = nullptr;
    std::u16string recordName;
    char systemName[16] = {};
    u32 running = 0;
    CExeEvent *entered = nullptr;
    CExeEvent *release = nullptr;
};

u32 RecordingThread(ThreadRecord *record) {
    auto *seen = (ThreadSeen *)ThreadRecordGetParam(record);
    seen->param = seen;
    seen->recordName = ThreadRecordGetName(record);
    pthread_getname_np(pthread_self(), seen->systemName, sizeof(seen->systemName));
    seen->running = ExeIoPerfGet(EXE_IOPERF_THREADS_RUNNING);
    // Signalled after the fields are written, so a test that waits for it finds the thread counted
    // and its record filled.
    if (seen->entered) seen->entered->Set();
    if (seen->release) seen->release->Wait(EXE_WAIT_INFINITE);
    return 0;
}

TEST(ExeThread, NamesAreCutTo15CharactersAndTheThreadIsCounted) {
    struct Case {
        const wchar *name;
        std::u16string recordName;
        const char *systemName;
    } cases[] = {
        {u"W9xWorker", u"W9xWorker", "W9xWorker"},
        {u"ABCDEFGHIJKLMNOPQRS", u"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO"},
        // The system keeps 15 bytes: a name cut there does not end inside a character.
        {u"Thr\u00E9ad\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9",
         u"Thr\u00E9ad\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9",
         "Thr\xC3\xA9"
         "ad\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
    };
    for (const Case &c : cases) {
        ThreadSeen seen;
        u32 started = ExeIoPerfGet(EXE_IOPERF_THREADS_STARTED);
        u32 running = ExeIoPerfGet(EXE_IOPERF_THREADS_RUNNING);
        ThreadWaitAndClose(ThreadCreate(RecordingThread, &seen, c.name));
        EXPECT_EQ(seen.param, &seen);
        EXPECT_EQ(seen.recordName, c.recordName);
        // In UTF-8 each accented letter takes two bytes: "Thr", one accent and "ad" make 7, and
        // four more accents make 15. The record name counts characters instead; its 12 fit uncut.
        EXPECT_STREQ(seen.systemName, c.systemName);
        // The thread counts itself, and the number is back to its old value once the wait has
        // returned.
        EXPECT_EQ(seen.running, running + 1);
        EXPECT_EQ(ExeIoPerfGet(EXE_IOPERF_THREADS_STARTED), started + 1);
        EXPECT_EQ(ExeIoPerfGet(EXE_IOPERF_THREADS_RUNNING), running);
    }
}

// A thread of the executive blocks the quit signals even when the thread that made it takes them, and the
// maker's mask is as it was.
TEST(ExeThread, ThreadsNeverTakeTheQuitSignals) {
    sigset_t before;
    // With a null set the call changes nothing and only reads the current mask.
    pthread_sigmask(SIG_BLOCK, nullptr, &before);
    ASSERT_FALSE(sigismember(&before, SIGTERM));
    // Static because the lambda is passed as a plain function pointer and so cannot capture a
    // local.
    static sigset_t s_seen;
    ThreadWaitAndClose(ThreadCreate(
        [](ThreadRecord *) -> u32 {
            pthread_sigmask(SIG_BLOCK, nullptr, &s_seen);
            return 0;
        },
        nullptr, u"Masked"));
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) EXPECT_TRUE(sigismember(&s_seen, signal)) << signal;
    sigset_t after;
    pthread_sigmask(SIG_BLOCK, nullptr, &after);
    EXPECT_FALSE(sigismember(&after, SIGTERM));
}

TEST(ExeThread, WaitTimesOutWhileTheThreadRuns) {
    CExeEvent release(true);
    ThreadSeen seen;
    seen.release = &release;
    ThreadHandle *thread = ThreadCreate(RecordingThread, &seen, u"Held");
    // A limit of 0 only polls. The thread cannot have ended, as it blocks until release is set.
    EXPECT_FALSE(ThreadWait(thread, 0));
    release.Set();
    EXPECT_TRUE(ThreadWait(thread, EXE_WAIT_INFINITE));
    // Waiting again on an ended thread still succeeds, until ThreadClose gives up the handle.
    EXPECT_TRUE(ThreadWait(thread, 0));
    ThreadClose(thread);
}

// The shutdown's limit is 1000 looks at the running threads with a 10-ms sleep between them; the test
// swaps the executive's sleep operation for one that only yields, so the limit is reached without waiting
// 10 s (the stuck thread stays stuck: it waits for the release event).
void YieldInsteadOfSleeping(u32) {
    sched_yield();
}

TEST(ExeThread, AThreadStillRunningAtShutdownIsReportedAsADeadlock) {
    TestTempDir folder;
    OsSetBaseFolder(folder.WidePath().c_str());
    wchar base[260];
    OsGetBaseFolder(arrsize(base), base);
    char narrowBase[1024];
    OsStrWideToAnsi(narrowBase, base, sizeof(narrowBase));
    std::string reportPath = std::string(narrowBase) + "Kestrova.log";
    // Removes an old report, so the text found below comes from this run.
    std::remove(reportPath.c_str());

    CExeEvent entered(true), release(true);
    ThreadSeen seen;
    seen.entered = &entered;
    seen.release = &release;
    ThreadHandle *thread = ThreadCreate(RecordingThread, &seen, u"StuckThread");
    // Without this wait the shutdown could look before the thread is running.
    entered.Wait(EXE_WAIT_INFINITE);
    // Created before the shutdown so that it receives the message logged there.
    LogQueue *queue = LogQueueCreate(0);
    void (*sleep)(u32) = ExeApiGet().sleep;
    ExeApiGet().sleep = YieldInsteadOfSleeping;
    ThreadListShutdown(0);
    // Put back at once, because the operation table is shared by the whole process.
    ExeApiGet().sleep = sleep;
    u32 severity;
    const wchar *text = LogQueueRead(queue, &severity);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"Deadlock on shutdown");
    EXPECT_EQ(severity, 2u);
    LogQueueDestroy(queue);
    // The thread must end here, before the events and seen it uses are destroyed.
    release.Set();
    ThreadWaitAndClose(thread);

    std::ifstream file(reportPath, std::ios::binary);
    std::stringstream report;
    report << file.rdbuf();
    EXPECT_NE(report.str().find("*--> Crash <--*\r\nCheck Deadlock\r\n"), std::string::npos);
    EXPECT_NE(report.str().find("StuckThread"), std::string::npos);
}

} // namespace

} // namespace exethread_test
