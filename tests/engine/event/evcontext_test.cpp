/*
 * Tests drive an event context by hand: a start handler stores the context, other handlers append
 * to file-level logs, and each pass advances a test clock and calls the event pump once, so a test
 * can compare exact sequences. Because the start event arrives in a pass and not at creation, a
 * pass must come before the stored context is used. Calls that need an active context run with its
 * property context set on the test thread. The same scheme covers dispatch order, quitting,
 * timers, recording and playback, mouse capture and the held graphics device, while one test runs
 * the real executive instead.
 */
#include "base/os/exe/exeio.h"
#include "base/os/exe/exetime.h"
#include "base/os/osfolder.h"
#include "base/os/osinput.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/event/eventtest.h"
#include "engine/event/evint.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "platform/window/pwtest.h"
#include "platform/xinput/pxtest.h"
#include "tests/engine/gr/grrecord.h"
#include "tests/testutil.h"

#include <csignal>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace evcontext_test {

namespace {

std::vector<std::string> s_log;
// Set by the start handlers and null until one has run. SetUp clears it, so a test cannot pick up
// the context of the test before it.
EventContext *s_context;

// Runs a function on the context's own thread state, as a handler would.
template <typename F> void InContext2(F f) {
    // Calls such as EventRegisterHandler find their context through this thread state. It goes
    // back to null afterwards because TearDown expects the test thread to hold no property
    // context.
    PropContextSet(s_context->property);
    f();
    PropContextSet(nullptr);
}
u32 s_startBytes;
std::string s_startData;

// The index counts 32-bit words, not bytes: index 3 reads offset 12. The copy makes the read
// independent of the alignment of the payload.
u32 U32(const void *data, u32 index = 0) {
    u32 value;
    memcpy(&value, (const u8 *)data + index * 4, 4);
    return value;
}

void Log(const std::string &text) {
    s_log.push_back(text);
}

// The start payload is a 16-byte head, whose word 3 is the size of the caller's data, followed by
// the data itself. For "hello" word 3 is 5 and info->bytes is 21, so 21 - 16 gives the 5
// characters.
void OnStart(const EventInfo *info, const void *data) {
    EXPECT_EQ(info->flags, EVENT_INFO_SOURCE);
    s_context = EventContextGetActive();
    s_startBytes = U32(data, 3);
    s_startData.assign((const char *)data + 16, info->bytes - 16);
    Log("start");
}

class EventContextTest : public testing::Test {
protected:
    void SetUp() override {
        // The test process's own base folder (tests/testutil.h), its report emptied.
        m_reportPath = TestBaseFolder() + "Kestrova.log";
        // Tests search the whole report for a text, so an entry left by an earlier test would let
        // them pass wrongly.
        remove(m_reportPath.c_str());
        PxTestReset();
        PxTestUseScript(true);
        // With the manual pump the tests decide when a pass happens; together with the fixed clock
        // below this makes tick lengths and pass counts exact.
        EventTestSetManualPump(true);
        EventTestReset();
        ExeTimeTestClockSet(0x10000);
        s_log.clear();
        s_context = nullptr;
    }
    // A test may leave its context running. It is then ended here with one more pass, which needs
    // the test clock and the manual pump, so both are given back only afterwards.
    void TearDown() override {
        if (EventTestContextCount()) {
            EventQuitAll();
            Pass(0);
        }
        EXPECT_EQ(EventTestContextCount(), 0u);
        EXPECT_EQ(PropContextGet(), nullptr);
        EventTestReset();
        EventTestSetManualPump(false);
        ExeTimeTestClockClear();
        PxTestReset();
    }
    // One call of the pump as worker 1, after the clock moved on.
    u32 Pass(u32 ms, u32 worker = 1) {
        // The clock moves before the pump reads it, so the argument is the time the next tick
        // reports: Pass(16) gives "tick 16".
        ExeTimeTestClockAdvance(ms);
        return EventIdleProc(ExeTimeGetMs(), worker);
    }
    // Creation only sets the context up. The pass of 0 ms delivers the start event, which fills
    // s_context, and binds the context to worker 1.
    void Create(const wchar *recordFile = nullptr) {
        EventContextCreate(OnStart, 5, "hello", recordFile);
        ASSERT_EQ(EventTestContextCount(), 1u);
        Pass(0);
        ASSERT_TRUE(s_context);
    }
    // Runs a function on the context's own thread state, as a handler would.
    template <typename F> void InContext(F f) {
        PropContextSet(s_context->property);
        f();
        PropContextSet(nullptr);
    }
    std::string Report() { return TestReadFile(m_reportPath); }

    TestTempDir m_dir;
    std::string m_reportPath;
};

void OnTick(const EventInfo *info, const void *data) {
    Log("tick " + std::to_string(U32(data)));
}
// The parameter of an update points to two result words that the handler may fill. They must be
// zero on entry in each pass, even though the pass before left a 7 there.
void OnUpdate(const EventInfo *info, const void *data) {
    auto *pair = (u32 *)info->param;
    EXPECT_EQ(pair[0], 0u);
    pair[0] = 7;
    Log("update " + std::to_string(U32(data)));
}
// Word 0 of a posted event is its code, word 2 the byte count of the attached data, and the data
// begins at offset 12. The count is needed because the data has no terminator: "xy" is posted with
// 2 bytes.
void OnApp(const EventInfo *info, const void *data) {
    Log("app " + std::to_string(U32(data)) + " " + std::string((const char *)data + 12, U32(data, 2)));
}

TEST_F(EventContextTest, APassTicksDispatchesTheQueueAndUpdates) {
    Create();
    EXPECT_EQ(s_log, (std::vector<std::string>{"start"}));
    EXPECT_EQ(s_startBytes, 5u);
    EXPECT_EQ(s_startData, "hello");
    EXPECT_TRUE(EventContextGetFlags(s_context) & EVENT_CONTEXT_STARTED);
    InContext([] {
        EventRegisterHandler(EVENT_TICK, OnTick, 0);
        EventRegisterHandler(EVENT_UPDATE, OnUpdate, 0);
        EventRegisterHandler(EVENT_APP, OnApp, 0);
    });
    // Posted before the pass, yet logged between tick and update: the queue is emptied after the
    // tick and before the update.
    EXPECT_EQ(EventPost(s_context, 3, 42, "xy", 2), 1);
    u32 before = s_context->contextTime;
    EXPECT_EQ(Pass(16), 0u);
    EXPECT_EQ(s_log, (std::vector<std::string>{"start", "tick 16", "app 42 xy", "update 16"}));
    EXPECT_EQ(s_context->contextTime, before + 16);
    EXPECT_EQ(s_context->updateResult[0], 7u);
    // A stall is reported as at most 600000 ms; a second pass in the same millisecond as 0.
    s_log.clear();
    // The tick and the update both get the capped value, so handlers see the same step in one
    // pass.
    Pass(700000);
    Pass(0);
    EXPECT_EQ(s_log, (std::vector<std::string>{"tick 600000", "update 600000", "tick 0", "update 0"}));
}

std::vector<std::string> s_order;
// The number of the handler that marks the event as handled; -1 matches none, so the dispatch runs
// to its end.
int s_stopAt = -1;
void H(int n, const EventInfo *info) {
    s_order.push_back(std::to_string(n));
    if (n == s_stopAt) *info->handled = 1;
}
void H1(const EventInfo *info, const void *) {
    H(1, info);
}
void H2(const EventInfo *info, const void *) {
    H(2, info);
}
void H3(const EventInfo *info, const void *) {
    H(3, info);
}
void H4(const EventInfo *info, const void *) {
    H(4, info);
}
// Changes the handler list while the dispatch is walking it. The walk has to survive the removal
// of the handler it is calling and still reach H3 behind it.
void HSelf(const EventInfo *info, const void *) {
    s_order.push_back("self");
    EventUnregisterHandler(info->id, HSelf);
    EventRegisterHandler(info->id, H4, -5); // behind the running walk: called in this dispatch
}

void OnTickCrash(const EventInfo *, const void *) {
    // Address 0x10 lies in the unmapped first page, so the write raises SIGSEGV; volatile keeps
    // the compiler from dropping it.
    volatile int *nowhere = (int *)(unsigned_ptr)0x10;
    *nowhere = 1;
}

TEST_F(EventContextTest, ACrashDuringAPassCarriesTheGameContextIntoTheReport) {
    Create();
    InContext([] { EventRegisterHandler(EVENT_TICK, OnTickCrash, 0); });
    // The fast style forks the child from this very process, so the child has the context and the
    // crashing handler already and writes its report into the folder that the parent reads. The
    // previous style is put back for later tests.
    std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(Pass(16), testing::KilledBySignal(SIGSEGV), "");
    GTEST_FLAG_SET(death_test_style, style);
    std::string report = Report();
    // The crash must be reported as code c0000005, and the game context must come after it in the
    // same report.
    size_t exception = report.find("Exception: c0000005");
    size_t context = report.find("*--> Game Context <--*\r\nMapId: ");
    EXPECT_NE(exception, std::string::npos) << report;
    EXPECT_NE(context, std::string::npos) << report;
    EXPECT_LT(exception, context);
}

TEST_F(EventContextTest, HandlersRunByPriorityAndTheHandledFlagStopsTheRest) {
    Create();
    // Registered out of order on purpose, so that the result can only come from the priorities: 5,
    // 5, 1, 0, higher first.
    InContext([] {
        EventRegisterHandler(EVENT_FOCUS_GAINED, H3, 0);
        EventRegisterHandler(EVENT_FOCUS_GAINED, H1, 5);
        EventRegisterHandler(EVENT_FOCUS_GAINED, H2, 5); // equal priority: registration order
        EventRegisterHandler(EVENT_FOCUS_GAINED, HSelf, 1);
    });
    s_order.clear();
    s_stopAt = -1;
    InContext([] { EventDispatch(s_context, 0, EVENT_FOCUS_GAINED, 0, nullptr, nullptr); });
    EXPECT_EQ(s_order, (std::vector<std::string>{"1", "2", "self", "3", "4"}));
    s_order.clear();
    // H2 now marks the event as handled. H3 and the H4 that the first dispatch added stand behind
    // it and are not called.
    s_stopAt = 2;
    InContext([] { EventDispatch(s_context, 0, EVENT_FOCUS_GAINED, 0, nullptr, nullptr); });
    EXPECT_EQ(s_order, (std::vector<std::string>{"1", "2"}));
    s_stopAt = -1;
}

// Dispatches its own event once more, but only from the outermost call. The counter goes 0, 1, 2
// and back to 0, so the inner call does not nest again and a later dispatch would start afresh.
void Nested(const EventInfo *info, const void *) {
    s_order.push_back("outer");
    static int depth = 0;
    if (depth++ == 0) {
        EventContext *context = EventContextGetActive();
        EventDispatch(context, 0, info->id, 0, nullptr, nullptr);
    }
    --depth;
}

TEST_F(EventContextTest, ANestedDispatchStopsAtTheOuterDispatchsPosition) {
    Create();
    InContext([] {
        EventRegisterHandler(EVENT_MOUSE_LEAVE, H1, 9);
        EventRegisterHandler(EVENT_MOUSE_LEAVE, Nested, 5);
        EventRegisterHandler(EVENT_MOUSE_LEAVE, H2, 0);
    });
    s_order.clear();
    InContext([] { EventDispatch(s_context, 0, EVENT_MOUSE_LEAVE, 0, nullptr, nullptr); });
    // The inner dispatch calls H1 and Nested and then stops, leaving H2 to the outer one. Had it
    // run on to the end of the list, "2" would appear twice.
    EXPECT_EQ(s_order, (std::vector<std::string>{"1", "outer", "1", "outer", "2"}));
}

// Each event posts its successor until code 3, so a single post gives a chain of three. If posts
// were taken in the same pass, the whole chain would show up at once.
void Repost(const EventInfo *info, const void *data) {
    u32 code = U32(data);
    Log("app " + std::to_string(code));
    if (code < 3) EventPost(EventContextGetActive(), 1, code + 1, nullptr, 0);
}

TEST_F(EventContextTest, APostMadeWhileDispatchingLandsInTheNextPass) {
    Create();
    InContext([] { EventRegisterHandler(EVENT_APP, Repost, 0); });
    s_log.clear();
    EventPost(s_context, 1, 1, nullptr, 0);
    Pass(1);
    EXPECT_EQ(s_log, (std::vector<std::string>{"app 1"}));
    // Another thread posts while nothing runs: the next pass takes it together with the handler's post.
    std::thread other([] { EXPECT_EQ(EventPost(s_context, 2, 10, nullptr, 0), 1); });
    // Joined before the pass, so the other thread's post is certainly in the queue, behind the
    // handler's post of 2.
    other.join();
    Pass(1);
    EXPECT_EQ(s_log, (std::vector<std::string>{"app 1", "app 2", "app 10"}));
    Pass(1);
    EXPECT_EQ(s_log.back(), "app 3");
}

void OnQuit(const EventInfo *info, const void *) {
    Log("quit");
}
// Stays registered after asking to quit, so an update in the closing pass would show as a second
// "update".
void QuitOnUpdate(const EventInfo *info, const void *) {
    Log("update");
    EventContextQuit();
}

TEST_F(EventContextTest, QuitEndsTheContextClosesItsQueueAndRequestsShutdown) {
    Create();
    InContext([] {
        EventRegisterHandler(EVENT_QUIT, OnQuit, 0);
        EventRegisterHandler(EVENT_UPDATE, QuitOnUpdate, 0);
    });
    // The shutdown counter is compared with its value from before, so the test does not depend on
    // where it starts.
    u32 requests = EventTestShutdownRequests();
    s_log.clear();
    Pass(1);
    // Asking to quit does not deliver the quit event at once: this pass finishes its update, and
    // the context exists until the next pass. In between, posts are refused and the clock is still
    // the context's.
    EXPECT_EQ(s_log, (std::vector<std::string>{"update"}));
    EXPECT_EQ(EventPost(s_context, 1, 1, nullptr, 0), 0); // closed after the quit
    EXPECT_EQ(TimeGetClockMode(), TIME_MODE_CONTEXT);
    Pass(1);
    EXPECT_EQ(s_log, (std::vector<std::string>{"update", "quit"})); // no update after the quit
    EXPECT_EQ(EventTestContextCount(), 0u);
    EXPECT_EQ(EventTestShutdownRequests(), requests + 1);
    EXPECT_EQ(TimeGetClockMode(), TIME_MODE_SYSTEM);
    EXPECT_EQ(Pass(1), EXE_IDLE_NO_WISH);
}

TEST_F(EventContextTest, QuitAllWithoutAContextShutsTheExecutiveDown) {
    u32 requests = EventTestShutdownRequests();
    EventQuitAll();
    // With no context to wait for, the request is made inside the call itself, before any pass.
    EXPECT_EQ(EventTestShutdownRequests(), requests + 1);
    EXPECT_EQ(Pass(1), EXE_IDLE_NO_WISH);
}

TEST_F(EventContextTest, QuitAllEndsARunningContextWithItsOwnQuit) {
    Create();
    InContext([] { EventRegisterHandler(EVENT_QUIT, OnQuit, 0); });
    s_log.clear();
    EventQuitAll();
    Pass(1);
    EXPECT_EQ(s_log, (std::vector<std::string>{"quit"}));
    EXPECT_EQ(EventTestContextCount(), 0u);
}

TEST_F(EventContextTest, TheSecondWorkerGetsOneWhileTheFirstOwnsTheContext) {
    Create(); // bound to worker 1 by its first pass
    ExeTimeTestClockAdvance(1);
    // Worker 2 is turned away with 1 and leaves the binding as it is, although the clock has moved
    // and a pass is due. Worker 1 then runs it and gets 0.
    EXPECT_EQ(EventIdleProc(ExeTimeGetMs(), 2), 1u);
    EXPECT_EQ(s_context->boundWorker, 1u);
    EXPECT_EQ(EventIdleProc(ExeTimeGetMs(), 1), 0u);
}

// Word 0 is the number given to EventTimerAdd, and the float at offset 8 is a time in
// milliseconds.
void OnTimer(const EventInfo *info, const void *data) {
    float ms;
    memcpy(&ms, (const u8 *)data + 8, 4);
    Log("timer " + std::to_string(U32(data)) + " " + std::to_string((int)ms));
}
void UpdateMark(const EventInfo *, const void *) {
    Log("update");
}

TEST_F(EventContextTest, TimersFireOnTheContextClockBeforeTheUpdate) {
    Create();
    InContext([] {
        EventRegisterHandler(EVENT_UPDATE, UpdateMark, 0);
        // Delays are in seconds: 50, 20 and 30 ms. The passes below bring the clock to 10, 30 and
        // 60 ms after this point, so timer 2 fires at 30 and timer 1 at 60, each reporting that
        // time and not its delay. Timer 2 does not return in the last pass, so a timer fires once.
        EventTimerAdd(0.05f, OnTimer, 1);
        EventTimerAdd(0.02f, OnTimer, 2);
        EventTimerAdd(0.03f, OnTimer, 3);
        // A timer is removed by its handler and number together; the other two share the handler
        // and must stay. Left in place, this one would fire in the pass that reaches 30 ms.
        EventTimerRemove(OnTimer, 3);
    });
    s_log.clear();
    Pass(10);
    EXPECT_EQ(s_log, (std::vector<std::string>{"update"}));
    Pass(20);
    EXPECT_EQ(s_log, (std::vector<std::string>{"update", "timer 2 30", "update"}));
    Pass(30);
    EXPECT_EQ(s_log, (std::vector<std::string>{"update", "timer 2 30", "update", "timer 1 60", "update"}));
}

TEST_F(EventContextTest, MisuseIsReportedAndSkipped) {
    EventRegisterHandler(EVENT_TICK, OnTick, 0); // no context on this thread
    EXPECT_EQ(EventPost(nullptr, 0, 0, nullptr, 0), 0);
    std::string report = Report();
    EXPECT_NE(report.find("Assertion: context\r\n"), std::string::npos);
    Create();
    // Timer events go through EventTimerAdd, so a plain registration for their id is reported and
    // refused.
    InContext([] { EventRegisterHandler(EVENT_TIMER, OnTick, 0); });
    EXPECT_NE(Report().find("Assertion: id != EVENT_TIMER\r\n"), std::string::npos);
}

TEST_F(EventContextTest, ARecordingIsSavedWhenTheContextEnds) {
    std::string path = m_dir.File("run.evt");
    // Widens character by character, which is right for plain ASCII paths.
    std::u16string wide(path.begin(), path.end());
    Create(wide.c_str());
    EventPost(s_context, 1, 5, nullptr, 0);
    Pass(16);
    InContext([] { EventContextQuit(); });
    // The file is written when this pass ends the context, so it can be read only afterwards.
    Pass(16);
    std::string file = TestReadFile(path);
    ASSERT_GE(file.size(), 8u);
    // The file starts with two words, the magic and the build number that a playback compares with
    // its own; the records follow at offset 8.
    EXPECT_EQ(U32(file.data()), EVENT_RECORD_MAGIC);
    EXPECT_EQ(U32(file.data(), 1), 37392u);
    const u8 *cursor = (const u8 *)file.data() + 8, *term = (const u8 *)file.data() + file.size();
    std::vector<u32> ids;
    u32 id, bytes;
    int source;
    while (EventRecordNext(&cursor, term, &id, &bytes, &source)) {
        EXPECT_EQ(source, 1);
        ids.push_back(id);
    }
    // The walk must end exactly at the end of the file, with no partial record left over.
    EXPECT_EQ(cursor, term);
    // The three passes in order: the first gives the start, the second gives tick, post, update
    // and its result, and the last gives a tick and the quit without an update.
    EXPECT_EQ(ids, (std::vector<u32>{EVENT_START, EVENT_TICK, EVENT_APP, EVENT_UPDATE, EVENT_UPDATE_RESULT,
                                     EVENT_TICK, EVENT_QUIT}));
}

// A playback source that hands one prepared stream to the context on its first feed.
struct TestSource : EventSource {
    std::vector<u8> m_stream;
    EventContext *m_context = nullptr;
    u32 m_at = 0;
    // Points to a flag of the test, because the object itself is gone once it has been destroyed.
    bool *m_destroyed;
    explicit TestSource(bool *flag) : m_destroyed(flag) {}
    // The source deletes itself, so it must come from new and must not be touched by the test
    // after this call.
    void Destroy() override {
        *m_destroyed = true;
        delete this;
    }
    void Attach(EventContext *c) override { m_context = c; }
    // The size passed to EventStreamFeed is what is on offer and comes back as what was taken.
    // Only that part is skipped, so a rest is offered again on the next feed. 0 means that nothing
    // is left or nothing was taken.
    int Feed(u32) override {
        u32 bytes = (u32)m_stream.size() - m_at;
        if (!bytes) return 0;
        EventStreamFeed(m_context, m_stream.data() + m_at, &bytes);
        m_at += bytes;
        return bytes ? 1 : 0;
    }
};

void LogTick(const EventInfo *info, const void *data) {
    Log("tick " + std::to_string(U32(data)) + " f" + std::to_string(info->flags));
}
void LogUpdate(const EventInfo *info, const void *data) {
    Log("update");
}
// Words 0 and 2 set the recorded result against the replayed one: "mismatch 3 0" is a recorded 3
// against the 0 of a replay whose update handler fills in nothing.
void LogMismatch(const EventInfo *info, const void *data) {
    Log("mismatch " + std::to_string(U32(data)) + " " + std::to_string(U32(data, 2)));
}
// The handlers have to be registered here: the replay goes on to the first tick and update in the
// same pass, so registering after that pass would miss them.
void OnPlaybackStart(const EventInfo *info, const void *) {
    EXPECT_EQ(info->flags, EVENT_INFO_FROM_STREAM | EVENT_INFO_SOURCE);
    EXPECT_EQ(TimeGetMs(), 5000u); // the recorded clock
    s_context = EventContextGetActive();
    EventRegisterHandler(EVENT_TICK, LogTick, 0);
    EventRegisterHandler(EVENT_UPDATE, LogUpdate, 0);
    EventRegisterHandler(EVENT_UPDATE_MISMATCH, LogMismatch, 0);
    Log("start");
}

TEST_F(EventContextTest, APlaybackReplaysOneUpdatePerPassAndWaitsAtSignals) {
    EventRecordBuffer buffer;
    // A start record without data of its own: the system time at offset 0, the clock in
    // milliseconds at 8, and a zero size in word 3.
    u8 start[16] = {};
    u64 systemTime = 0x01D0000000000000ull;
    u32 ms = 5000;
    memcpy(start, &systemTime, 8);
    memcpy(start + 8, &ms, 4);
    // The recorded result of 3 is chosen to differ from the replay's 0, so that the mismatch event
    // is raised.
    u32 tick = 20, signal = 77, result[2] = {3, 0};
    EventRecordWrite(&buffer, EVENT_START, sizeof(start), start, 1);
    EventRecordWrite(&buffer, EVENT_TICK, 4, &tick, 1);
    EventRecordWrite(&buffer, EVENT_UPDATE, 4, &tick, 1);
    EventRecordWrite(&buffer, EVENT_UPDATE_RESULT, 8, result, 1);
    EventRecordWrite(&buffer, EVENT_SIGNAL, 4, &signal, 1);
    EventRecordWrite(&buffer, EVENT_TICK, 4, &tick, 1);
    EventRecordWrite(&buffer, EVENT_UPDATE, 4, &tick, 1);
    EventRecordWrite(&buffer, EVENT_QUIT, 0, nullptr, 1); // skipped: the replay makes its own
    bool destroyed = false;
    auto *source = new TestSource(&destroyed);
    // Copies the head block alone, so the records must fit in one block. The copy comes before the
    // reset, which gives up the buffer's contents.
    source->m_stream.assign(buffer.blocks.Head()->Data(), buffer.blocks.Head()->Data() + buffer.used);
    EventRecordBufferReset(&buffer);

    EventContextCreateWithSource(OnPlaybackStart, source);
    Pass(0); // the first feed loads every record into the stream queue
    EXPECT_TRUE(s_log.empty());
    Pass(1); // start, tick and the first update; the source is used up
    EXPECT_EQ(s_log, (std::vector<std::string>{"start", "tick 20 f3", "update"}));
    EXPECT_TRUE(destroyed);
    ASSERT_TRUE(s_context);
    EXPECT_TRUE(EventContextGetFlags(s_context) & EVENT_CONTEXT_PLAYBACK);
    // The post still reports success, so game code behaves the same in a replay; the queue checked
    // next stays empty.
    EXPECT_EQ(EventPost(s_context, 0, 1, nullptr, 0), 1); // in the recording already: dropped
    EXPECT_TRUE(s_context->queue.IsEmpty());
    s_log.clear();
    Pass(1); // the recorded result differs; then the replay waits at the signal
    EXPECT_EQ(s_log, (std::vector<std::string>{"mismatch 3 0"}));
    // Passing again without the signal must replay nothing.
    Pass(1);
    EXPECT_EQ(s_log.size(), 1u);
    EventSignal(s_context, 77);
    Pass(1);
    EXPECT_EQ(s_log, (std::vector<std::string>{"mismatch 3 0", "tick 20 f3", "update"}));
    Pass(1); // the recorded quit is skipped
    EXPECT_EQ(EventTestContextCount(), 1u);
    Pass(1); // the stream is used up: the context ends with its own quit
    EXPECT_EQ(EventTestContextCount(), 0u);
}

// A record file on disk replays through the file layer.
TEST_F(EventContextTest, ARecordFileIsReplayedFromDisk) {
    EventRecordBuffer buffer;
    u8 start[16] = {};
    u64 systemTime = 0x01D0000000000000ull;
    u32 ms = 5000, tick = 20;
    memcpy(start, &systemTime, 8);
    memcpy(start + 8, &ms, 4);
    EventRecordWrite(&buffer, EVENT_START, sizeof(start), start, 1);
    EventRecordWrite(&buffer, EVENT_TICK, 4, &tick, 1);
    EventRecordWrite(&buffer, EVENT_UPDATE, 4, &tick, 1);
    std::string path = m_dir.File("replay.evt");
    std::u16string wide(path.begin(), path.end());
    // The buffer holds bare records; the save puts the header in front that the playback checks.
    EventRecordSave(&buffer, wide.c_str());
    EventRecordBufferReset(&buffer);

    EventContextCreatePlayback(OnPlaybackStart, wide.c_str());
    // Opening the file replays nothing yet. The start event comes with the passes, as it does with
    // any other source.
    ASSERT_TRUE(s_context == nullptr);
    Pass(0);
    Pass(1);
    EXPECT_EQ(s_log, (std::vector<std::string>{"start", "tick 20 f3", "update"}));
    ASSERT_TRUE(s_context);
    EXPECT_TRUE(EventContextGetFlags(s_context) & EVENT_CONTEXT_UNPACED);
}

// A file that cannot be replayed ends the program with a report naming it. The report names the file's
// folder, which the death-test child must share: GoogleTest runs death-test suites first, while the
// process has one thread, so the child is forked with the fixture's folder (a child started anew would
// make a folder of its own).
using EventContextDeathTest = EventContextTest;

TEST_F(EventContextDeathTest, AnUnusableRecordFileIsFatal) {
    struct Case {
        const char *name;
        std::string content; // empty: no file
        const char *report;
        // Closes the quoted path in the message; the case with the wrong build replaces it with a
        // longer ending.
        std::string tail = "'";
    };
    std::string otherBuild(8, '\0');
    // One more than the running build, so the header is well formed and differs in the build
    // alone.
    u32 magic = EVENT_RECORD_MAGIC, build = ProgramGetBuild() + 1;
    memcpy(&otherBuild[0], &magic, 4);
    memcpy(&otherBuild[4], &build, 4);
    // The cases fail at successive checks: no file to open, 4 bytes where the header needs 8, and
    // a full header of another build.
    const Case cases[] = {
        {"missing.evt", "", "Failed to open playback file '"},
        {"short.evt", "evtr", "Invalid playback file '"},
        {"other.evt", otherBuild, "Incorrect build id for playback file '",
         "': found " + std::to_string(build) + ", expected " + std::to_string(ProgramGetBuild())},
    };
    for (const Case &c : cases) {
        std::string path = m_dir.File(c.name);
        if (!c.content.empty()) std::ofstream(path, std::ios::binary) << c.content;
        std::u16string wide(path.begin(), path.end());
        TestExpectAssertion([&] { EventContextCreatePlayback(OnPlaybackStart, wide.c_str()); },
                            c.report + path + c.tail);
    }
}

TEST_F(EventContextTest, ASignalRaisedEarlyLetsTheReplayPassAtOnce) {
    EventRecordBuffer buffer;
    u8 start[16] = {};
    u64 systemTime = 0x01D0000000000000ull;
    u32 ms = 5000, tick = 10, signal = 5;
    memcpy(start, &systemTime, 8);
    memcpy(start + 8, &ms, 4);
    EventRecordWrite(&buffer, EVENT_START, sizeof(start), start, 1);
    EventRecordWrite(&buffer, EVENT_SIGNAL, 4, &signal, 1);
    EventRecordWrite(&buffer, EVENT_TICK, 4, &tick, 1);
    EventRecordWrite(&buffer, EVENT_UPDATE, 4, &tick, 1);
    bool destroyed = false;
    auto *source = new TestSource(&destroyed);
    source->m_stream.assign(buffer.blocks.Head()->Data(), buffer.blocks.Head()->Data() + buffer.used);
    EventRecordBufferReset(&buffer);
    EventContextCreateWithSource(OnPlaybackStart, source);
    // Raised before the first feed, so the replay has not yet reached the signal record and the
    // signal must be remembered. The context is taken from the source because s_context is null
    // until the start event.
    EventSignal(source->m_context, 5);
    Pass(0);
    Pass(1);
    EXPECT_EQ(s_log, (std::vector<std::string>{"start", "tick 10 f3", "update"}));
}

// The real executive: the workers run the pump once ExeRun wakes them; the last context's end returns.
std::atomic<int> s_updates;
// Runs on a worker thread while the test thread reads the counter after ExeRun, hence the atomic.
// The fifth update asks to quit, and no sixth may follow.
void CountAndQuit(const EventInfo *, const void *) {
    if (++s_updates == 5) EventContextQuit();
}
void StartReal(const EventInfo *, const void *) {
    EventRegisterHandler(EVENT_UPDATE, CountAndQuit, 0);
}

TEST(EventPump, RunsOnAWorkerOfTheExecutiveUntilTheLastContextEnds) {
    EventTestReset();
    // This test does not use the fixture, since it needs the workers to pump and the real clock to
    // run.
    EventTestSetManualPump(false);
    s_updates = 0;
    EventContextCreate(StartReal, 0, nullptr, nullptr);
    // Blocks until the last context has ended, so the count read below is final.
    ExeRun();
    EXPECT_EQ(s_updates.load(), 5);
    EXPECT_EQ(EventTestContextCount(), 0u);
    EventTestReset();
}

} // namespace

namespace {

std::vector<std::string> s_mouse;
void CaptureOnDown(const EventInfo *info, const void *data) {
    s_mouse.push_back("down");
    EventCaptureMouse(U32(data));
}
// An entry is the event's number, with the first word added for a capture event and the horizontal
// movement for a delta; other events log the bare number.
void MouseLog(const EventInfo *info, const void *data) {
    std::string text = std::to_string(info->id);
    if (info->id == EVENT_MOUSE_CAPTURE) text += ":" + std::to_string(U32(data));
    if (info->id == EVENT_MOUSE_DELTA) {
        float dx;
        memcpy(&dx, (const u8 *)data + 8, 4);
        text += ":" + std::to_string(dx);
    }
    s_mouse.push_back(text);
}

class EventCaptureTest : public EventContextTest {
protected:
    void SetUp() override {
        EventContextTest::SetUp();
        // Removed before the back end is reset, so the window made below does not depend on a
        // running X server.
        unsetenv("DISPLAY");
        PwTestResetBackend();
        PwTestReset();
        PwClass windowClass{"TnTestPump", OsInputGameWindowProc, PW_CLASS_DBLCLKS, 0};
        PwRegisterClass(&windowClass);
        m_window = PwCreateWindow("TnTestPump", "game", PW_STYLE_VISIBLE, 0, 0, 200, 100, nullptr);
        ASSERT_TRUE(m_window);
    }
    void TearDown() override {
        // The window goes before the context is ended, and only if it still exists.
        if (PwIsWindow(m_window)) PwDestroyWindow(m_window);
        EventContextTest::TearDown();
        PwTestReset();
    }
    // Puts a record straight into the raw input queue, where the next pass finds it, without going
    // through the window's messages.
    void Raw(u32 message, u32 wParam, u32 lParam) {
        OsInputRawRecord record{m_window, message, wParam, lParam, nullptr};
        OsInputQueueRecord(&record);
    }
    PwWindow m_window = nullptr;
};

TEST_F(EventCaptureTest, WhileCapturedMovesAreDeltasWheelIsIgnoredAndReleaseEndsTheCapture) {
    Create();
    InContext([] {
        EventRegisterHandler(EVENT_MOUSE_DOWN, CaptureOnDown, 0);
        for (u32 id :
             {EVENT_MOUSE_CAPTURE, EVENT_MOUSE_DELTA, EVENT_MOUSE_MOVE, EVENT_MOUSE_UP, EVENT_MOUSE_WHEEL})
            EventRegisterHandler(id, MouseLog, 0);
    });
    s_mouse.clear();
    // The low half is the width and the high half the height, 200 x 100 as the window was made;
    // mouse positions are packed the same way.
    Raw(PW_MSG_SIZE, 0, 200 | (100 << 16));
    Raw(PW_MSG_LBUTTONDOWN, 0, 20 | (20 << 16));
    Pass(1);
    EXPECT_EQ(s_mouse, (std::vector<std::string>{"down"}));
    EXPECT_EQ(EventIsButtonDown(0), 1);
    // The capture event is not in the log after the pass with the click, so it gets a pass of its
    // own before the mouse moves.
    Pass(1);
    Raw(PW_MSG_MOUSEMOVE, 0, 30 | (20 << 16));
    Raw(PW_MSG_MOUSEWHEEL, 120u << 16, 30 | (20 << 16));
    Raw(PW_MSG_LBUTTONUP, 0, 30 | (20 << 16));
    Pass(1);
    // Hiding the cursor may warp it, which the window layer reports as a move of zero.
    std::vector<std::string> seen;
    for (auto &text : s_mouse) {
        if (text != "28:0.000000") seen.push_back(text);
    }
    // The delta is measured from the middle of the window, not from the click: x 30 is 70 left of
    // 100, and -70 / 200 is -0.35. The wheel leaves no entry, and the capture ends ("5:1") before
    // the release itself is reported.
    EXPECT_EQ(seen, (std::vector<std::string>{"down", "5:0", "28:-0.350000", "5:1", "32"}));
    EXPECT_EQ(EventIsButtonDown(0), 0);
}

TEST_F(EventContextTest, TheGraphicsDeviceIsHeldAndValidatedUntilTheContextEnds) {
    RecordingBackEnd backEnd;
    GrTransformInit();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    ASSERT_TRUE(device);
    Create();
    // Static, so that lambdas without captures can reach it.
    static HGrDevice s_device;
    s_device = device;
    InContext([] { EventSetGrDevice(s_device); });
    EXPECT_EQ(GrDeviceGetPendingMask(device), 0u); // validated
    // The test gives up its own handle, so the count of 1 below can come only from the one the
    // event layer holds.
    HandleClose(device);
    EXPECT_EQ(IGrDeviceGetCount(), 1u); // the event layer's duplicate keeps it
    // A second device is refused while one is held. The free InContext2 serves here because the
    // lambda has no fixture to call.
    TestExpectAssertion([] { InContext2([] { EventSetGrDevice(s_device); }); }, "!s_grDevice");
    InContext([] { EventContextQuit(); });
    Pass(1);
    EXPECT_EQ(EventTestContextCount(), 0u);
    EXPECT_EQ(IGrDeviceGetCount(), 0u);
    GrTransformInit();
}

TEST_F(EventContextTest, AFailedValidationIsFatal) {
    RecordingBackEnd backEnd;
    GrTransformInit();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    ASSERT_TRUE(device);
    // Makes the back end refuse to apply the device's state, which turns the validation inside
    // EventSetGrDevice into a failure.
    backEnd.m_results[DDI_CMD_APPLY_CHANGES] = DDI_FAIL;
    Create();
    static HGrDevice s_device;
    s_device = device;
    TestExpectAssertion([] { InContext2([] { EventSetGrDevice(s_device); }); },
                        "Failed to validate Gr device");
    HandleClose(device);
    GrTransformInit();
}

} // namespace

} // namespace evcontext_test
