/*
 * Evaluates pools on demand instead of ticking them: CharPoolGetValue extrapolates from the stored
 * value, time and rate, and writes nothing. A change of rate or maximum first goes through
 * CharPoolAdvance, so that time already passed is settled under the old terms. The other setters
 * replace value and time together. The timer functions pick the earliest selected time and either
 * set the agent timer to it or take the timer out of its queue.
 */
#include "game/char/charpool.h"

#include "base/core/assert.h"
#include "engine/agent/agapi.h"

namespace {

// The floor of an automatic change that started from start.
float Floored(float value, float start) {
    // From 5 a drain to -2 gives 0; from -3 a drain to -4 gives -3, while a rise to -2 stands.
    float floor = start < 0.0f ? start : 0.0f;
    if (value < floor) return start > 0.0f ? 0.0f : start;
    return value;
}

} // namespace

void CharPoolInit(CharPool *pool) {
    *pool = CharPool{1.0f, 1.0f, 0.0f, 0};
}

float CharPoolGetValue(const CharPool *pool, u32 now) {
    // Unsigned subtraction survives a clock wrap: from 0xFFFFFF00 to 0x100 is 512 ms.
    u32 elapsed = now - pool->time;
    float value = pool->current + pool->rate * (float)elapsed * 0.001f;
    if (value > pool->maximum) value = pool->maximum;
    return Floored(value, pool->current);
}

float CharPoolAdvance(CharPool *pool, u32 now) {
    pool->current = CharPoolGetValue(pool, now);
    pool->time = now;
    return pool->current;
}

float CharPoolApplyChange(CharPool *pool, u32 now, float base, float change, bool floorFlag) {
    pool->time = now;
    float value = base + change;
    if (value > pool->maximum) value = pool->maximum;
    if (floorFlag) value = Floored(value, base);
    pool->current = value;
    return value;
}

void CharPoolSetFraction(CharPool *pool, u32 now, float fraction) {
    if (!(fraction <= 1.0f)) fraction = 1.0f; // the server's value; NaN too
    pool->current = fraction * pool->maximum;
    pool->time = now;
}

void CharPoolSetValue(CharPool *pool, u32 now, float value) {
    pool->current = value < pool->maximum ? value : pool->maximum;
    pool->time = now;
}

bool CharPoolSetMaximum(CharPool *pool, u32 now, u32 range, bool follow) {
    if (!range) range = 1; // the server's value: a pool without room would divide by nothing in its users
    float newMax = (float)range;
    if (newMax == pool->maximum) return false;
    // Must precede the store of the new maximum, which would otherwise clamp the time already
    // passed.
    float c = CharPoolAdvance(pool, now);
    float d = newMax - pool->maximum;
    pool->maximum = newMax;
    if (follow) {
        if (d > 0.0f) {
            float room = newMax - c;
            pool->current = c + (d < room ? d : room);
        } else {
            pool->current = c + d;
        }
    }
    return true;
}

bool CharPoolSetRate(CharPool *pool, u32 now, float rate) {
    if (rate == pool->rate) return false;
    CharPoolAdvance(pool, now);
    pool->rate = rate;
    return true;
}

bool CharTimerFindEarliest(u32 mask, u32 count, const u32 *times, u32 *earliest) {
    bool found = false;
    u32 best = 0;
    for (u32 i = 0; i < count; ++i) {
        if (!(mask & (1u << (i & 31)))) continue;
        // The signed difference orders times across the wrap: 0xFFFFFFF0 comes before 0x10. It
        // holds only for times less than 2^31 ms apart.
        if (!found || (i32)(times[i] - best) < 0) best = times[i];
        found = true;
    }
    if (found) *earliest = best;
    return found;
}

void CharTimerScheduleEarliest(AgentTimer *timer, u32 mask, u32 count, const u32 *times) {
    u32 earliest;
    if (!mask || !CharTimerFindEarliest(mask, count, times, &earliest)) {
        if (timer->m_queue) AgentPriqRemoveAt(timer->m_queue, timer->m_heapIndex);
        return;
    }
    AgentTimerSet(timer, earliest);
}
