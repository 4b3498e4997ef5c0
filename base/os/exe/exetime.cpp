/*
 * Provides a 32-bit millisecond clock, the UTC system time and a finer per-thread clock. The
 * millisecond clock is the monotonic system clock plus an offset fixed once per process, unless
 * the test clock replaces it. ExeHrClockStep follows the nanosecond counter and checks it against
 * the millisecond clock.
 */
#include "base/os/exe/exetime.h"

#include "base/core/assert.h"

#include <atomic>
#include <ctime>

namespace {

constexpr u64 EXE_HR_FREQUENCY = 1000000000ull; // the counter counts nanoseconds

// 0 means not yet computed; ExeTimeCalcOffset returns odd values, so never 0.
std::atomic<u32> s_clockOffset{0};

// The test clock: while enabled, ExeTimeGetMs returns its value and reads nothing else.
std::atomic<bool> s_testClockEnabled{false};
std::atomic<u32> s_testClockMs{0};

// Milliseconds since system start.
u32 RawTimeGetMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (u32)((u64)ts.tv_sec * 1000 + (u64)ts.tv_nsec / 1000000);
}

u64 ReadCounter() {
    timespec ts;
    bool result = clock_gettime(CLOCK_MONOTONIC, &ts) == 0;
    ASSERT(result);
    return (u64)ts.tv_sec * EXE_HR_FREQUENCY + (u64)ts.tv_nsec;
}

u32 ClockOffset() {
    u32 offset = s_clockOffset.load(std::memory_order_relaxed);
    if (!offset) {
        u32 computed = ExeTimeCalcOffset(RawTimeGetMs());
        // If threads race here the first stored offset wins, and the reload gives all of them that
        // one.
        s_clockOffset.compare_exchange_strong(offset, computed);
        offset = s_clockOffset.load();
    }
    return offset;
}

} // namespace

// The low 16 bits cancel and the final OR makes the result odd. For rawMs 0x12345 bit 0x80 is
// clear, start is 0xFFFF2345 and the offset 0xFFFE0001, so the clock first reads 0xFFFF2346. With
// the bit set it starts below 0x80000000 instead.
u32 ExeTimeCalcOffset(u32 rawMs) {
    u32 start = ((rawMs & 0x80) ? 0x7FFF0000u : 0xFFFF0000u) | (rawMs & 0xFFFF);
    return (start - rawMs) | 1;
}

u32 ExeTimeGetMs() {
    if (s_testClockEnabled.load(std::memory_order_acquire)) return s_testClockMs.load();
    return RawTimeGetMs() + ClockOffset();
}

void ExeTimeTestClockSet(u32 ms) {
    // Stored before the release below, so a reader that sees the clock enabled also sees this
    // value.
    s_testClockMs = ms;
    s_testClockEnabled.store(true, std::memory_order_release);
}

void ExeTimeTestClockAdvance(u32 ms) {
    s_testClockMs.fetch_add(ms);
}

void ExeTimeTestClockClear() {
    s_testClockEnabled = false;
}

u64 ExeTimeGetSystemTime() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // 100-ns units between 1601-01-01 and 1970-01-01.
    constexpr u64 UNIX_EPOCH_AS_FILE_TIME = 116444736000000000ull;
    return UNIX_EPOCH_AS_FILE_TIME + (u64)ts.tv_sec * 10000000ull + (u64)ts.tv_nsec / 100;
}

void ExeHrClockInit(ExeHrClock *clock) {
    clock->frequency = EXE_HR_FREQUENCY;
    clock->baseCounter = ReadCounter();
    clock->baseMs = clock->lastMs = ExeTimeGetMs();
}

u32 ExeHrClockStep(ExeHrClock *clock, u64 counter, u32 nowMs) {
    u32 elapsed = (u32)((counter - clock->baseCounter) * 1000 / clock->frequency);
    u32 coarse = nowMs - clock->baseMs;
    u32 estimate = clock->baseMs + elapsed;
    // Unsigned differences taken both ways: one wraps to a huge value, so this tests for a gap of
    // at most 100 ms.
    if (elapsed - coarse <= 100 || coarse - elapsed <= 100) {
        clock->lastMs = estimate;
        if (elapsed > 1000 && coarse > 1000) {
            // Both bases move by one second, which leaves the estimate unchanged: base 5000 with
            // 1500 elapsed becomes 6000 with 500.
            clock->baseCounter += clock->frequency;
            clock->baseMs += 1000;
        }
        return estimate;
    }
    // The two clocks drifted apart: follow the coarse clock, but never run backwards.
    u32 result = (clock->lastMs - nowMs < 0x7FFFFFFF) ? clock->lastMs : nowMs;
    // Restart from this reading. With lastMs 7000, a nowMs of 6800 keeps 7000, while 7300 is
    // taken.
    clock->baseCounter = counter;
    clock->baseMs = clock->lastMs = result;
    return result;
}

u32 ExeHrClockGetMs(ExeHrClock *clock) {
    u64 counter = ReadCounter();
    return ExeHrClockStep(clock, counter, ExeTimeGetMs());
}

static struct ExeTimeStartup {
    ExeTimeStartup() { ClockOffset(); }
} s_exeTimeStartup;
