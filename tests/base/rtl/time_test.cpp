/*
 * Checks conversions between file time and 32-bit seconds, the choice of a unit for durations, and
 * the switch between system and context clock. In context mode, time comes from a clock stored in
 * the current property context and moves only through `TimeAdvance`. A settable test clock stands
 * behind the system readings, so they are exact. The clock tests share a fixture, because the mode
 * outlives a single call and has to be put back.
 */
#include "base/rtl/time.h"

#include "base/os/exe/exetime.h"
#include "base/os/osfolder.h"
#include "base/rtl/prop.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace time_test {

namespace {

// Runs on a fresh context with a clock; restores the system clock mode afterwards.
class TimeContext : public testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
    }
    void TearDown() override {
        TimeUseSystemClock();
        // The context is deselected before it is destroyed, so the current one never refers to a
        // destroyed object.
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        ExeTimeTestClockClear();
    }
    PropContext *m_context = nullptr;
};

TEST(Time, EpochIsTwoThousandOneInFileTime) {
    // File time counts 100 ns steps from 1601. The 400 years to 2001 have 146097 days, and times
    // 86400 that is 12622780800 seconds.
    EXPECT_EQ(TIME_EPOCH_OFFSET, 12622780800ull * 10000000ull);
    EXPECT_EQ(TimeFileTimeToSeconds(TIME_EPOCH_OFFSET), 0u);
    // Conversion rounds down: one step short of a full second still gives 0.
    EXPECT_EQ(TimeFileTimeToSeconds(TIME_EPOCH_OFFSET + 9999999), 0u);
    EXPECT_EQ(TimeFileTimeToSeconds(TIME_EPOCH_OFFSET + 10000000), 1u);
    EXPECT_EQ(TimeSecondsToFileTime(86400), TIME_EPOCH_OFFSET + 86400ull * 10000000ull);
    EXPECT_EQ(TimeFileTimeToSeconds(TimeSecondsToFileTime(0xFFFFFFFF)), 0xFFFFFFFFu);
}

TEST(Time, DurationUnitIsTheLargestNotAboveTheDuration) {
    struct Case {
        u32 seconds, unit, count;
    } cases[] = {
        {0, TIME_UNIT_SECOND, 0},      {59, TIME_UNIT_SECOND, 59},        {60, TIME_UNIT_MINUTE, 1},
        {3599, TIME_UNIT_MINUTE, 59},  {3600, TIME_UNIT_HOUR, 1},         {86399, TIME_UNIT_HOUR, 23},
        {86400, TIME_UNIT_DAY, 1},     {604799, TIME_UNIT_DAY, 6},        {604800, TIME_UNIT_WEEK, 1},
        {2629743, TIME_UNIT_WEEK, 4},  {2629744, TIME_UNIT_MONTH, 1},     {31556925, TIME_UNIT_MONTH, 11},
        {31556926, TIME_UNIT_YEAR, 1}, {0xFFFFFFFF, TIME_UNIT_YEAR, 136},
    };
    for (const Case &c : cases) {
        // Neither 99 is a possible result here, so a value left unwritten would show, also for a
        // duration of 0.
        u32 unit = 99, count = 99;
        TimeGetDurationUnit(c.seconds, &unit, &count);
        EXPECT_EQ(unit, c.unit) << c.seconds;
        EXPECT_EQ(count, c.count) << c.seconds;
    }
}

TEST_F(TimeContext, MinutesTurnAtTheFullMinute) {
    TimeUseContextClock();
    TimeSetContextClock(TimeSecondsToFileTime(59), 0);
    EXPECT_EQ(TimeGetSeconds(), 59u);
    EXPECT_EQ(TimeGetMinutes(), 0u);
    // Milliseconds add up across calls: 59.999 seconds is still minute 0, and one more millisecond
    // completes it.
    TimeAdvance(999);
    EXPECT_EQ(TimeGetMinutes(), 0u);
    TimeAdvance(1);
    EXPECT_EQ(TimeGetSeconds(), 60u);
    EXPECT_EQ(TimeGetMinutes(), 1u);
}

TEST_F(TimeContext, ContextClockIsReadOnlyInContextModeAndItsMillisecondsWrap) {
    ExeTimeTestClockSet(5000);
    TimeSetContextClock(TimeSecondsToFileTime(100), 0xFFFFFFF0);
    // Mode 0 (start) reads the system.
    EXPECT_EQ(TimeGetMs(), 5000u);
    TimeUseContextClock();
    EXPECT_EQ(TimeGetMs(), 0xFFFFFFF0u);
    EXPECT_EQ(TimeGetFileTime(), TimeSecondsToFileTime(100));
    // The 32-bit counter wraps, 0xFFFFFFF0 + 0x20 = 0x10, but the file time goes on by 32 ms of
    // 10000 steps each.
    EXPECT_EQ(TimeAdvance(0x20), 0x10u);
    EXPECT_EQ(TimeGetMs(), 0x10u);
    EXPECT_EQ(TimeGetFileTime(), TimeSecondsToFileTime(100) + 0x20 * 10000);
    EXPECT_EQ(TimeGetRealMs(), 5000u);

    // A thread without a clock of its own (the default context has none) reads the system.
    u32 otherMs = 0;
    std::thread other([&] { otherMs = TimeGetMs(); });
    // Joining first makes it safe to read `otherMs`, which the thread writes.
    other.join();
    EXPECT_EQ(otherMs, 5000u);

    TimeUseSystemClock();
    EXPECT_EQ(TimeGetMs(), 5000u);
}

TEST_F(TimeContext, ReadingAnUnsetContextClockInContextModeAsserts) {
    TestExpectAssertion(
        [&] {
            TimeUseContextClock();
            TimeGetMs();
        },
        "context->realTime");
    // In system mode the same context reads the system.
    ExeTimeTestClockSet(42);
    TimeUseSystemClock();
    EXPECT_EQ(TimeGetMs(), 42u);
}

TEST_F(TimeContext, SettingTheContextClockTwiceAsserts) {
    TimeSetContextClock(TimeSecondsToFileTime(1), 0);
    // A context takes its clock once; moving it later is done with `TimeAdvance`.
    TestExpectAssertion([&] { TimeSetContextClock(TimeSecondsToFileTime(2), 0); }, "!context->realTime");
}

} // namespace

} // namespace time_test
