#include "base/os/exe/exetime.h"

#include <gtest/gtest.h>

#include <ctime>

namespace exetime_test {

namespace {

TEST(ExeTime, OffsetIsOddAndTheFirstReadingLiesJustBelowAWrap) {
    for (u32 raw : {0u, 0x7Fu, 0x80u, 0x12345u, 0x123C5u, 0xFFFEu, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFF80u,
                    0xFFFFFFFFu}) {
        u32 offset = ExeTimeCalcOffset(raw);
        EXPECT_EQ(offset & 1, 1u) << raw;
        u32 first = raw + offset;
        // Bit 7 of the raw reading picks the wrap: of the signed range when set, of the unsigned when clear.
        u32 wrap = (raw & 0x80) ? 0x80000000u : 0u;
        EXPECT_LE(wrap - first, 65536u) << raw;
        u32 start = (wrap - 0x10000) | (raw & 0xFFFF);
        EXPECT_TRUE(first == start || first == start + 1) << raw;
        // 70 s later the clock has wrapped, and the signed difference still orders the two readings.
        u32 later = first + 70000;
        EXPECT_LE((i32)(first - wrap), 0) << raw;
        EXPECT_GT((i32)(later - wrap), 0) << raw;
        EXPECT_EQ((i32)(later - first), 70000) << raw;
    }
}

TEST(ExeTime, TestClockReplacesTheSystemClockUntilCleared) {
    ExeTimeTestClockSet(0xFFFFFFF0);
    EXPECT_EQ(ExeTimeGetMs(), 0xFFFFFFF0u);
    ExeTimeTestClockAdvance(0x20);
    EXPECT_EQ(ExeTimeGetMs(), 0x10u);
    ExeTimeTestClockClear();
    u32 a = ExeTimeGetMs(), b = ExeTimeGetMs();
    EXPECT_GE((i32)(b - a), 0);
}

TEST(ExeTime, SystemTimeIsAFileTimeOfTheCurrentUtcTime) {
    u64 fileTime = ExeTimeGetSystemTime();
    u64 unixSeconds = (u64)time(nullptr);
    // 11644473600 s from 1601-01-01 to 1970-01-01.
    u64 fileSeconds = fileTime / 10000000 - 11644473600ull;
    EXPECT_LE(fileSeconds > unixSeconds ? fileSeconds - unixSeconds : unixSeconds - fileSeconds, 2u);
}

// A clock whose counter counts microseconds, starting far from 0 so that it can jump back.
constexpr u64 COUNTER_START = 10000000000ull;

struct HrClock {
    ExeHrClock m_clock{1000000, COUNTER_START, 1000, 1000};
    u64 m_counterUs = COUNTER_START;
    u32 m_coarseMs = 1000;
    // Both clocks move by ms; the counter additionally jumps by jumpMs and the coarse clock by coarseJumpMs.
    u32 Step(u32 ms, i32 jumpMs = 0, i32 coarseJumpMs = 0) {
        m_counterUs += (u64)((i64)ms + jumpMs) * 1000;
        m_coarseMs += (u32)((i32)ms + coarseJumpMs);
        return ExeHrClockStep(&m_clock, m_counterUs, m_coarseMs);
    }
};

TEST(ExeHrClock, FollowsTheCounterWhileTheClocksAgreeAndMovesItsBaseBySeconds) {
    HrClock hr;
    EXPECT_EQ(hr.Step(0), 1000u);
    // The counter's finer time wins while the coarse clock is within 100 ms of it.
    hr.m_counterUs += 400;
    EXPECT_EQ(ExeHrClockStep(&hr.m_clock, hr.m_counterUs, hr.m_coarseMs), 1000u);
    EXPECT_EQ(hr.Step(600, 0, -100), 1600u);
    EXPECT_EQ(hr.m_clock.baseMs, 1000u);
    // Above one second on both clocks the base moves by exactly one second.
    EXPECT_EQ(hr.Step(500, 0, 100), 2100u);
    EXPECT_EQ(hr.m_clock.baseMs, 2000u);
    EXPECT_EQ(hr.m_clock.baseCounter, COUNTER_START + 1000000u);
    EXPECT_EQ(hr.m_clock.lastMs, 2100u);
}

TEST(ExeHrClock, ACounterJumpingFiveSecondsEitherWayResynchronisesToTheCoarseClock) {
    for (i32 jump : {5000, -5000}) {
        HrClock hr;
        EXPECT_EQ(hr.Step(500), 1500u) << jump;
        EXPECT_EQ(hr.Step(50, jump), 1550u) << jump;
        EXPECT_EQ(hr.m_clock.baseMs, 1550u) << jump;
        EXPECT_EQ(hr.m_clock.baseCounter, hr.m_counterUs) << jump;
        EXPECT_EQ(hr.Step(20), 1570u) << jump;
    }
}

TEST(ExeHrClock, ACoarseClockJumpingBackIsWaitedForWithoutRunningBackwards) {
    HrClock hr;
    EXPECT_EQ(hr.Step(500), 1500u);
    // The coarse clock falls 5 s behind: the reading holds its last value...
    EXPECT_EQ(hr.Step(10, 0, -5000), 1500u);
    u32 previous = 1500;
    u32 held = 0;
    for (int i = 0; i < 600; ++i) {
        u32 reading = hr.Step(10);
        EXPECT_GE((i32)(reading - previous), 0) << i;
        if (reading == 1500) ++held;
        previous = reading;
    }
    // ...until the coarse clock is back within 100 ms of it (about 4.9 s), then follows the counter again.
    EXPECT_EQ(held, 489u);
    EXPECT_GT(previous, 1500u);
    EXPECT_LE(previous - hr.m_coarseMs, 100u);
    EXPECT_EQ(hr.Step(10), previous + 10);
}

TEST(ExeHrClock, TheCoarseClockWrappingIsNoJump) {
    HrClock hr;
    hr.m_clock = {1000000, COUNTER_START, 0xFFFFFF00, 0xFFFFFF00};
    hr.m_coarseMs = 0xFFFFFF00;
    EXPECT_EQ(hr.Step(0x80), 0xFFFFFF80u);
    EXPECT_EQ(hr.Step(0x100), 0x80u);
    EXPECT_EQ(hr.m_clock.baseMs, 0xFFFFFF00u);
}

TEST(ExeHrClock, RealReadingsNeverRunBackwards) {
    ExeHrClock clock;
    ExeHrClockInit(&clock);
    u32 previous = ExeHrClockGetMs(&clock);
    for (int i = 0; i < 10000; ++i) {
        u32 reading = ExeHrClockGetMs(&clock);
        EXPECT_GE((i32)(reading - previous), 0);
        previous = reading;
    }
}

} // namespace

} // namespace exetime_test
