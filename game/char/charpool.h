// Character pools: a value that changes by itself at a constant rate, bounded by a maximum, kept as the
// last value the server reported with its time and extrapolated on the agents' clock (ms); and the
// scheduling of a timer at the earliest of several times.
#pragma once

#include "base/core/types.h"

class AgentTimer;

struct CharPool {
    float current; // value at time
    float maximum; // the value never rises above it
    float rate;    // change per second (negative drains)
    u32 time;      // ms at which current was valid
};

// {1, 1, 0, 0}.
void CharPoolInit(CharPool *pool);
// The value at now: clamped to the maximum; a draining pool stops at 0, a negative value is not driven lower.
float CharPoolGetValue(const CharPool *pool, u32 now);
// The same value, stored with now as its time.
float CharPoolAdvance(CharPool *pool, u32 now);
// current := base + change (clamped to the maximum; with floorFlag, floored as an automatic change is).
float CharPoolApplyChange(CharPool *pool, u32 now, float base, float change, bool floorFlag);
// current := fraction × maximum. A fraction above 1 (server input) is taken as 1.
void CharPoolSetFraction(CharPool *pool, u32 now, float fraction);
// current := the lower of value and the maximum.
void CharPoolSetValue(CharPool *pool, u32 now, float value);
// A new maximum; with follow the value moves by the change of the maximum. False when the maximum is
// unchanged. A range of 0 (server input) is taken as 1.
bool CharPoolSetMaximum(CharPool *pool, u32 now, u32 range, bool follow);
// A new rate from now on; false (and nothing advanced) when it is the same rate.
bool CharPoolSetRate(CharPool *pool, u32 now, float rate);

// The earliest of times[i] whose bit i (taken cyclically over 32) is set in mask, by the sign of the 32-bit
// difference so that the clock may wrap; the timer is set to it. A mask of 0 takes the timer out of its
// queue.
void CharTimerScheduleEarliest(AgentTimer *timer, u32 mask, u32 count, const u32 *times);
// The time CharTimerScheduleEarliest picks; false when no bit selects a time.
bool CharTimerFindEarliest(u32 mask, u32 count, const u32 *times, u32 *earliest);
