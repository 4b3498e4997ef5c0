// The program's clocks: a millisecond counter and calendar time. Calendar time counts seconds (or
// minutes) since 2001-01-01 00:00 UTC, and file time 100-ns units since 1601-01-01 UTC. A property
// context may carry its own clock, which the event system sets and advances explicitly so that recorded
// runs play back with the time they were recorded with; in context-clock mode every time query on a
// thread running on such a context reads it.
#pragma once

#include "base/core/types.h"

// 100-ns units from 1601-01-01 to 2001-01-01 (12622780800 seconds).
constexpr u64 TIME_EPOCH_OFFSET = 0x01C07385C89DC000ull;
constexpr u64 TIME_FILE_TIME_PER_SECOND = 10000000ull;
constexpr u64 TIME_FILE_TIME_PER_MINUTE = 600000000ull;
constexpr u32 TIME_EPOCH_MINUTES = 210379680; // minutes from 1601-01-01 to 2001-01-01

// Clock modes (process-wide).
constexpr u32 TIME_MODE_SYSTEM_AT_START = 0;
constexpr u32 TIME_MODE_CONTEXT = 1; // the context's clock when the calling context has one
constexpr u32 TIME_MODE_SYSTEM = 2;

// Units of TimeGetDurationUnit.
constexpr u32 TIME_UNIT_SECOND = 0;
constexpr u32 TIME_UNIT_MINUTE = 1;
constexpr u32 TIME_UNIT_HOUR = 2;
constexpr u32 TIME_UNIT_DAY = 3;
constexpr u32 TIME_UNIT_WEEK = 4;
constexpr u32 TIME_UNIT_MONTH = 5;
constexpr u32 TIME_UNIT_YEAR = 6;

// The clock of a property context (its time slot).
struct TimeContextClock {
    u64 realTime; // 100-ns units since 1601; 0 = not set
    u32 ms;       // millisecond time, wraps
};

// In context mode on a context with a clock: the context's milliseconds; otherwise the executive's.
u32 TimeGetMs();
// The executive's millisecond counter, whatever the mode.
u32 TimeGetRealMs();
// In context mode on a context with a clock: its real time; otherwise the system's UTC file time.
u64 TimeGetFileTime();
u32 TimeGetSeconds();
u32 TimeGetMinutes();
u32 TimeFileTimeToSeconds(u64 fileTime);
u64 TimeSecondsToFileTime(u32 seconds);

// Sets the calling context's clock once (realTime must not be 0).
void TimeSetContextClock(u64 realTime, u32 ms);
// Advances the calling context's clock; returns its new millisecond time.
u32 TimeAdvance(u32 ms);
void TimeUseContextClock();
void TimeUseSystemClock();
u32 TimeGetClockMode();

// The largest unit (TIME_UNIT_...) not above the duration, and the duration in that unit (truncated).
void TimeGetDurationUnit(u32 seconds, u32 *unit, u32 *count);
