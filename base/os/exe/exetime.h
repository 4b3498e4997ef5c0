// Clocks of the executive.
#pragma once

#include "base/core/types.h"

// Milliseconds since system start plus an odd offset that puts the first reading within 65536 ms below
// a wrap of the 32-bit range: compare such times only by signed difference.
u32 ExeTimeGetMs();
// The current UTC time in 100-ns units since 1601-01-01.
u64 ExeTimeGetSystemTime();

// A high-resolution millisecond clock owned by one thread; it never runs backwards.
struct ExeHrClock {
    u64 frequency; // counts per second
    u64 baseCounter;
    u32 baseMs;
    u32 lastMs;
};

void ExeHrClockInit(ExeHrClock *clock);
u32 ExeHrClockGetMs(ExeHrClock *clock);
// One reading from a given counter value and coarse clock value (the step ExeHrClockGetMs takes).
u32 ExeHrClockStep(ExeHrClock *clock, u64 counter, u32 nowMs);
// The clock offset for a given first reading of the coarse clock.
u32 ExeTimeCalcOffset(u32 rawMs);

// Test control: while set, ExeTimeGetMs returns this clock's value, which moves only when advanced
// (wrapping like the real one). Tests drive timers and time-dependent code through it.
void ExeTimeTestClockSet(u32 ms);
void ExeTimeTestClockAdvance(u32 ms);
void ExeTimeTestClockClear();
