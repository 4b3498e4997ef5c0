/*
 * Checks the per-frame graphics counters, the history and totals built from them, and the
 * performance graphs sent to a device. Counts gather in the current frame, and ending a frame
 * moves them into the record that the last-frame, average, history and total periods are read
 * from. The counter tests run on a test clock, so frame lengths are exact. The graph tests add a
 * device over a recording back end: they queue commands, flush or end the frame, then read the
 * recorder's log. Counter state outlives each test, so later tests flush it or compare against a
 * starting value.
 */
#include "engine/gr/grperf.h"

#include "base/os/exe/exetime.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grid.h"
#include "engine/gr/grtrans.h"
#include "tests/engine/gr/grrecord.h"
#include "tests/engine/gr/grtestutil.h"

#include <gtest/gtest.h>

namespace grperf_test {

// The counters and the history live for the process; the first test must run first in its process (it sees
// only the start-up record), the others measure from where they start.
namespace {

class GrPerfTest : public testing::Test {
protected:
    // The clock is pinned before anything is registered, so no test depends on real time; from
    // here it moves only when a test advances it.
    void SetUp() override {
        ExeTimeTestClockSet(50000);
        GrPerfRegister();
    }
    // Undoes both steps of SetUp. The counters and the history are not reset, so counts left in an
    // open frame carry over into the next test.
    void TearDown() override {
        ExeTimeTestClockClear();
        g_grPerfSeam.Register(nullptr);
    }
    // One frame of the given length that drew `drawCalls` times.
    static void Frame(u32 ms, u32 drawCalls) {
        IGrPerfAddCounter(GR_COUNTER_DRAW_CALLS, drawCalls);
        ExeTimeTestClockAdvance(ms);
        GrPerfEndFrame();
    }
};

TEST_F(GrPerfTest, BeforeTheFirstEndOfFrameOnlyTheStartUpRecordExists) {
    IGrPerfAddCounter(GR_COUNTER_DRAW_CALLS, 5);
    EXPECT_EQ(GrPerfGetHistoryCount(), 1u);
    for (u32 counter = 0; counter < GR_COUNTERS; ++counter) {
        EXPECT_EQ(GrPerfGetCounter(counter, GR_PERIOD_LAST_FRAME), 0u) << counter;
        // No frame to average over: 0 rather than a division by zero.
        EXPECT_EQ(GrPerfGetCounter(counter, GR_PERIOD_FRAME_AVERAGE), 0u) << counter;
        EXPECT_EQ(GrPerfGetCounter(counter, GR_PERIOD_HISTORY), 0u) << counter;
        EXPECT_EQ(GrPerfGetCounter(counter, GR_PERIOD_TOTAL), 0u) << counter;
    }
    // An open frame is visible through this period alone; the four periods checked above read 0
    // even though 5 calls are already counted.
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_CURRENT_FRAME), 5u);
    // Adds no calls of its own, so the last frame's 5 are exactly those counted at the top of the
    // test.
    Frame(10, 0);
    EXPECT_EQ(GrPerfGetHistoryCount(), 2u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_LAST_FRAME), 5u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL), 1u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_CURRENT_FRAME), 0u);
}

TEST_F(GrPerfTest, PeriodsOverASecondOfFramesAtAHundredPerSecond) {
    // Flushes what an earlier test of the process left in the current frame.
    Frame(10, 0);
    // Read after the flush, because the total covers ended frames only. Leftover calls in an open
    // frame would otherwise be added later and break the final comparison.
    u32 total = GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_TOTAL);
    std::vector<u32> perFrame;
    for (u32 frame = 0; frame < 250; ++frame) {
        // Gives uneven counts from 0 to 12 (0, 7, 1, 8, 2 and so on, repeating every 13 frames),
        // so a window that is off by a frame is likely to change the sum.
        const u32 calls = frame * 7 % 13;
        perFrame.push_back(calls);
        total += calls;
        Frame(10, calls);
    }
    // The history reaches back at least one second: 100 frames and the record before them.
    EXPECT_EQ(GrPerfGetHistoryCount(), 101u);
    u32 history = 0;
    // At 10 ms a frame, one second holds the last 100 of the 250 frames, indexes 150 to 249. Their
    // calls sum to 602.
    for (u32 i = 150; i < 250; ++i) history += perFrame[i];
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_HISTORY), history);
    // The average is rounded to the nearest whole number by adding half the frame count first:
    // (602 + 50) / 100 gives 6.
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_FRAME_AVERAGE), (history + 50) / 100);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_LAST_FRAME), perFrame.back());
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_TOTAL), total);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_HISTORY), 100u);
    // A slower rate keeps fewer records: the spares are reused.
    for (u32 frame = 0; frame < 20; ++frame) Frame(100, 1);
    // Twenty frames of 100 ms cover two seconds, so the 10 ms frames have all left the window.
    // What remains is 10 frames plus the record before them, and the average is exactly 1.
    EXPECT_EQ(GrPerfGetHistoryCount(), 11u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_FRAME_AVERAGE), 1u);
}

// Goes through the service table that the back end calls. The exact value 3 needs each listed
// counter to be 0 in the open frame at the start, and the test leaves those counts unflushed.
TEST_F(GrPerfTest, TheBackEndMayAddOnlyItsOwnCounters) {
    const u32 allowed[] = {GR_COUNTER_DRAW_CALLS,
                           GR_COUNTER_MATERIALS,
                           GR_COUNTER_MATERIAL_PASSES,
                           GR_COUNTER_VERTICES_HARDWARE_TRANSFORM,
                           GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM,
                           GR_COUNTER_VIDMEM_RESOURCES,
                           GR_COUNTER_VIDMEM_TOTAL};
    for (u32 counter : allowed) {
        ((GrDdiSvcPerfAddCounter)GrDdiGetServices()->slot[GR_DDI_SVC_PERF_ADD_COUNTER])(counter, 3);
        EXPECT_EQ(GrPerfGetCounter(counter, GR_PERIOD_CURRENT_FRAME), 3u) << counter;
    }
    // The expected text is the asserted condition itself, so a change to the set of permitted
    // counters affects both this string and the array above.
    TestExpectAssertion(
        [] { IGrPerfAddCounter(GR_COUNTER_RENDER_CALLS, 1); },
        "(counter == GR_COUNTER_DRAW_CALLS) || (counter == GR_COUNTER_MATERIALS) || (counter == "
        "GR_COUNTER_MATERIAL_PASSES) || (counter == GR_COUNTER_VERTICES_HARDWARE_TRANSFORM) || "
        "(counter == GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM) || (counter == "
        "GR_COUNTER_VIDMEM_RESOURCES) || (counter == GR_COUNTER_VIDMEM_TOTAL)");
    // GR_COUNTERS and GR_PERIODS are the first values out of range. Each call keeps its other
    // argument valid, so only the intended check can fire.
    TestExpectAssertion([] { GrPerfGetCounter(GR_COUNTERS, 0); }, "counter < GR_COUNTERS");
    TestExpectAssertion([] { GrPerfGetCounter(0, GR_PERIODS); }, "period < GR_PERIODS");
}

// Adds a device whose commands end up in a log. The recorder is a member, so it is installed
// before SetUp creates the device and removed only after TearDown has closed it.
class GrPerfGraphTest : public GrPerfTest {
protected:
    void SetUp() override {
        GrPerfTest::SetUp();
        GrTransformInit();
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        // Drops whatever creating the device recorded, so tests can expect exact command counts.
        m_backEnd.Clear();
    }
    void TearDown() override {
        HandleClose(m_device);
        GrTransformInit();
        GrPerfTest::TearDown();
    }
    // The pointers lead into m_log, so they are good only until the next command is recorded or
    // the log is cleared. Copy out what is needed later, as the graph test does with the id.
    std::vector<const RecordedCommand *> Of(u32 type) const {
        std::vector<const RecordedCommand *> found;
        for (const RecordedCommand &c : m_backEnd.m_log)
            if (c.m_type == type) found.push_back(&c);
        return found;
    }

    RecordingBackEnd m_backEnd;
    HGrDevice m_device = nullptr;
};

TEST_F(GrPerfGraphTest, AGraphCopiesItsDescriptionAndQueuesItsValues) {
    std::u16string title = u"Network", a = u"In", b = u"Out", t = u"Detail";
    const wchar *names[2] = {a.c_str(), b.c_str()};
    const wchar *toggles[1] = {t.c_str()};
    const u32 colors[2] = {0xFFCDCD00, 0xFF00CDCD}, range[2] = {0, 2000};
    HGrPerfGraph graph = GrPerfGraphCreate(title.c_str(), 2, names, colors, range, 1, toggles);
    ASSERT_NE(graph, nullptr);
    // Writes into the same buffers that were passed in. A graph that had kept the pointers would
    // later report "Xetwork" instead of "Network".
    title[0] = a[0] = t[0] = u'X'; // the graph holds copies
    const f32 values[2] = {1.5f, 2.5f};
    GrPerfGraphSetData(graph, values);
    // The values wait in the device's queue; the log is read only after the flush has dispatched
    // them.
    GrDeviceFlush(m_device);
    auto sent = Of(DDI_CMD_PERF_GRAPH);
    ASSERT_EQ(sent.size(), 1u);
    const u32 id = sent[0]->As<DdiCmdPerfGraph>().graphId;
    const f32 *shown = sent[0]->As<DdiCmdPerfGraph>().values;
    EXPECT_EQ(shown[0], 1.5f);
    EXPECT_EQ(shown[1], 2.5f);

    const wchar *gotTitle = nullptr;
    // The starting 9s match none of the expected results, so an output left unwritten fails the
    // test.
    u32 seriesCount = 9, toggleCount = 9, toggleWord = 9;
    const wchar *const *gotNames = nullptr, *const *gotToggles = nullptr;
    const u32 *gotColors = nullptr, *gotRange = nullptr;
    const auto getInfo = (GrDdiSvcPerfGraphGetInfo)GrDdiGetServices()->slot[GR_DDI_SVC_PERF_GRAPH_GET_INFO];
    getInfo(id, &gotTitle, &seriesCount, &gotNames, &gotColors, &gotRange, &toggleCount, &gotToggles,
            &toggleWord);
    EXPECT_EQ(std::u16string(gotTitle), u"Network");
    ASSERT_EQ(seriesCount, 2u);
    EXPECT_EQ(std::u16string(gotNames[0]), u"In");
    EXPECT_EQ(gotColors[1], 0xFF00CDCDu);
    EXPECT_EQ(gotRange[1], 2000u);
    ASSERT_EQ(toggleCount, 1u);
    EXPECT_EQ(std::u16string(gotToggles[0]), u"Detail");
    EXPECT_EQ(toggleWord, 0u);
    ((GrDdiSvcPerfGraphSetToggles)GrDdiGetServices()->slot[GR_DDI_SVC_PERF_GRAPH_SET_TOGGLES])(id, 0x5);
    // 0x5 sets bits 0 and 2 although the graph has a single toggle: the word is kept whole, not
    // masked to the toggle count.
    EXPECT_EQ(GrPerfGraphGetToggles(graph), 0x5u);

    // The back end drew it: closing the last handle releases the id on that device alone.
    IGrDeviceAddId(GrDeviceGetDefaultId(), DDI_ID_PERF_GRAPH, id);
    m_backEnd.Clear();
    HandleClose(graph);
    GrDeviceFlush(m_device);
    auto released = Of(DDI_CMD_RELEASE_ID);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0]->As<DdiCmdReleaseId>().id, id);
    getInfo(id, &gotTitle, &seriesCount, &gotNames, &gotColors, &gotRange, &toggleCount, &gotToggles,
            &toggleWord);
    // The counts still held 2 and 1 from the first query, so the zeros show that a query for a
    // closed graph's id does write its outputs.
    EXPECT_EQ(seriesCount, 0u);
    EXPECT_EQ(toggleCount, 0u);
}

TEST_F(GrPerfGraphTest, TheDeviceFeedsItsFrameTimeGraphAtEveryEndOfFrame) {
    GrDeviceClear(m_device, 1, 0);
    ExeTimeTestClockAdvance(20);
    // The total counts every frame the process ended, those of earlier tests too.
    const u32 framesBefore = GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL);
    // Ends the counters' frame too, so the test must not call GrPerfEndFrame as well; the total
    // would then rise by 2.
    GrDeviceEndFrame(m_device);
    auto sent = Of(DDI_CMD_PERF_GRAPH);
    ASSERT_EQ(sent.size(), 1u);
    const wchar *title = nullptr;
    u32 seriesCount = 0, toggleCount = 9, toggleWord = 0;
    const wchar *const *names = nullptr, *const *toggles = nullptr;
    const u32 *colors = nullptr, *range = nullptr;
    IGrPerfGraphGetInfo(sent[0]->As<DdiCmdPerfGraph>().graphId, &title, &seriesCount, &names, &colors, &range,
                        &toggleCount, &toggles, &toggleWord);
    EXPECT_EQ(std::u16string(title), u"Frame Time (ms)");
    ASSERT_EQ(seriesCount, 2u);
    EXPECT_EQ(std::u16string(names[0]), u"Time");
    EXPECT_EQ(std::u16string(names[1]), u"Smooth time");
    EXPECT_EQ(colors[0], 0xFF4040FFu);
    EXPECT_EQ(colors[1], 0xFFFFFF00u);
    EXPECT_EQ(range[0], 0u);
    EXPECT_EQ(range[1], 100u);
    EXPECT_EQ(toggleCount, 0u);
    // The end of frame also closed the counters' frame.
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL), framesBefore + 1);
}

// Needs no device, as the count is rejected on creation. 33 is one more than the bits in the u32
// toggle word. The arrays are static because a lambda without captures can still use them.
TEST(GrPerfGraph, ThirtyThreeTogglesAssert) {
    static const wchar *const s_names[1] = {u"a"};
    static const u32 s_colors[1] = {0}, s_range[2] = {0, 1};
    static const wchar *s_toggles[33];
    for (auto &t : s_toggles) t = u"t";
    TestExpectAssertion([] { GrPerfGraphCreate(u"G", 1, s_names, s_colors, s_range, 33, s_toggles); },
                        "toggleCount <= 32");
}

} // namespace

} // namespace grperf_test
