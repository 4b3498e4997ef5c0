/*
 * Answers time queries from one of two sources: the OS seam, or a clock stored in the calling
 * context's property slot. The process-wide mode selects the source on each query, and seconds and
 * minutes are derived from the file time so they follow the same choice. A context clock must be
 * set once before it is advanced or, in context mode, read.
 */
#include "base/rtl/time.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/core/seam.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtlos.h"

#include <atomic>

namespace {

// Written by the event system at start and read everywhere; relaxed is enough.
std::atomic<u32> s_clockMode{TIME_MODE_SYSTEM_AT_START};

// The calling context's clock when the clock mode says to use it, else null.
TimeContextClock *ModeClock() {
    if (s_clockMode.load(std::memory_order_relaxed) != TIME_MODE_CONTEXT) return nullptr;
    // An empty slot also yields null, so a context without a clock falls back to the system even
    // in context mode.
    return (TimeContextClock *)GetContextSafe()->slots[PROP_SLOT_TIME];
}

// Ignores the mode, so a context's clock can be set and advanced before queries are switched over
// to it.
TimeContextClock *ContextClock() {
    auto *context = (TimeContextClock *)GetContextSafe()->slots[PROP_SLOT_TIME];
    ASSERT(context);
    return context;
}

// Zeroed memory leaves realTime at 0, the "not set" state that TimeSetContextClock requires.
void *TimeContextCreate() {
    return NEWZERO(TimeContextClock);
}
void TimeContextDestroy(void *value) {
    delete (TimeContextClock *)value;
}

// Registers the slot's callbacks during static initialization.
struct TimeStartup {
    TimeStartup() {
        PropRegisterCreate(PROP_SLOT_TIME, TimeContextCreate);
        PropRegisterDestroy(PROP_SLOT_TIME, TimeContextDestroy);
    }
} s_timeStartup;

} // namespace

u32 TimeGetMs() {
    if (TimeContextClock *context = ModeClock()) {
        ASSERT(context->realTime);
        return context->ms;
    }
    return g_rtlOsSeam.Get()->timeGetMs();
}

u32 TimeGetRealMs() {
    return g_rtlOsSeam.Get()->timeGetMs();
}

u64 TimeGetFileTime() {
    if (TimeContextClock *context = ModeClock()) {
        ASSERT(context->realTime);
        return context->realTime;
    }
    return g_rtlOsSeam.Get()->timeGetSystemTime();
}

u32 TimeGetSeconds() {
    return TimeFileTimeToSeconds(TimeGetFileTime());
}

u32 TimeGetMinutes() {
    return (u32)(TimeGetFileTime() / TIME_FILE_TIME_PER_MINUTE) - TIME_EPOCH_MINUTES;
}

u32 TimeFileTimeToSeconds(u64 fileTime) {
    // Truncates to whole seconds; a file time before 2001 wraps around because the subtraction is
    // unsigned.
    return (u32)((fileTime - TIME_EPOCH_OFFSET) / TIME_FILE_TIME_PER_SECOND);
}

u64 TimeSecondsToFileTime(u32 seconds) {
    return (u64)seconds * TIME_FILE_TIME_PER_SECOND + TIME_EPOCH_OFFSET;
}

void TimeSetContextClock(u64 realTime, u32 ms) {
    TimeContextClock *context = ContextClock();
    ASSERT(realTime);
    ASSERT(!context->realTime);
    context->realTime = realTime;
    context->ms = ms;
}

u32 TimeAdvance(u32 ms) {
    TimeContextClock *context = ContextClock();
    ASSERT(context->realTime);
    // One millisecond is 10000 units of 100 ns; both counters move together.
    context->realTime += (u64)ms * 10000;
    context->ms += ms;
    return context->ms;
}

void TimeUseContextClock() {
    s_clockMode = TIME_MODE_CONTEXT;
}
void TimeUseSystemClock() {
    s_clockMode = TIME_MODE_SYSTEM;
}
u32 TimeGetClockMode() {
    return s_clockMode;
}

void TimeGetDurationUnit(u32 seconds, u32 *unit, u32 *count) {
    // Seconds per unit, from the second up; a year is 365.2422 days, a month a twelfth of that.
    static const u32 UNIT_SECONDS[] = {1, 60, 3600, 86400, 604800, 2629744, 31556926};
    u32 found = TIME_UNIT_SECOND;
    // Tries units from the year down to the minute, leaving seconds as the fallback, so 0 gives 0
    // seconds. For 90000, the first unit that fits is the day (86400), with a count of 1.
    for (u32 i = arrsize(UNIT_SECONDS); i-- > 1;) {
        if (seconds >= UNIT_SECONDS[i]) {
            found = i;
            break;
        }
    }
    *unit = found;
    *count = seconds / UNIT_SECONDS[found];
}
