/*
 * Produces pseudo-random numbers from three independent kinds of state. The Rand functions advance
 * the generator found in the current context's random slot, which a start-up object fills for the
 * default context and a registered create procedure fills for new ones. CRandom carries its state
 * in the object, and the RandCrt functions share one atomic word between threads.
 */
#include "base/rtl/random.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/prop.h"

#include <atomic>
#include <cstring>

namespace {

// The default context's generator: not from the heap, so its destroy procedure leaves it alone.
RandState s_defaultRandom = {RAND_DEFAULT_SEED_W, RAND_DEFAULT_SEED_Z, RAND_DEFAULT_SEED_W,
                             RAND_DEFAULT_SEED_Z};

// The bit pattern of the largest float below 2^-32: scales a 32-bit value into [0, 1).
constexpr u32 RAND_FLOAT_SCALE_BITS = 0x2F7FFFFF;

RandState *ContextRandom() {
    auto *context = (RandState *)GetContextSafe()->slots[PROP_SLOT_RANDOM];
    ASSERT(context);
    return context;
}

void *RandContextCreate() {
    return NEW(RandState){RAND_DEFAULT_SEED_W, RAND_DEFAULT_SEED_Z, RAND_DEFAULT_SEED_W, RAND_DEFAULT_SEED_Z};
}

void RandContextDestroy(void *value) {
    if (value != &s_defaultRandom) delete (RandState *)value;
}

struct RandStartup {
    RandStartup() {
        PropRegisterCreate(PROP_SLOT_RANDOM, RandContextCreate);
        PropRegisterDestroy(PROP_SLOT_RANDOM, RandContextDestroy);
        PropDefaultContext()->slots[PROP_SLOT_RANDOM] = &s_defaultRandom;
    }
} s_randStartup;

} // namespace

u32 RandNext() {
    RandState *context = ContextRandom();
    context->z = 36969 * (context->z & 0xFFFF) + (context->z >> 16);
    // A zero half would stay zero for good, since 36969 * 0 + 0 is 0 again.
    if (!context->z) context->z = RAND_DEFAULT_SEED_Z;
    context->w = 18000 * (context->w & 0xFFFF) + (context->w >> 16);
    if (!context->w) context->w = RAND_DEFAULT_SEED_W;
    return (context->z << 16) + context->w;
}

i32 RandRange(i32 min, i32 max) {
    ASSERT(max > min);
    // Unsigned arithmetic keeps wide ranges from overflowing. For min -5 and max 5 the span is 10,
    // so a draw of 23 gives -5 + 3 = -2.
    return (i32)((u32)min + RandNext() % ((u32)max - (u32)min));
}

float RandFloat() {
    float scale;
    memcpy(&scale, &RAND_FLOAT_SCALE_BITS, sizeof(scale));
    // The conversion can round up to 2^32, but the scale lies just below 2^-32, so the product
    // stays below 1.
    return (float)RandNext() * scale;
}

float RandFloatRange(float a, float b) {
    return (float)((double)a + (double)RandFloat() * ((double)b - (double)a));
}

void RandSeed(u32 w, u32 z) {
    RandState *context = ContextRandom();
    context->seedW = context->w = w ? w : RAND_DEFAULT_SEED_W;
    context->seedZ = context->z = z ? z : RAND_DEFAULT_SEED_Z;
}

void CRandom::Seed(u32 seed) {
    m_seed = m_state = seed ? seed : CRANDOM_DEFAULT_SEED;
}

u32 CRandom::Next() {
    // 2^31 - 1 = 48271 * 44488 + 3399.
    i64 t = (i32)(48271 * (m_state % 44488) - 3399 * (m_state / 44488));
    // State 44488 gives 0 - 3399 = -3399, which becomes 2147480249.
    if (t < 0) t += 0x80000000ll;
    // State 2^31 - 1 has remainder 3399 and quotient 48271, so both products cancel to 0; without
    // the replacement the sequence would stay at 0.
    if (!t) t = CRANDOM_DEFAULT_SEED;
    m_state = (u32)t;
    return m_state;
}

i32 CRandom::NextRange(i32 min, i32 max) {
    ASSERT(max >= min);
    return (i32)((u32)min + Next() % ((u32)max - (u32)min + 1));
}

float CRandom::NextFloat() {
    return (float)Next() * (1.0f / 2147483648.0f);
}

namespace {
std::atomic<u32> s_crtState{RAND_CRT_DEFAULT_SEED};
} // namespace

u32 RandCrtNext() {
    u32 state = s_crtState.load(std::memory_order_relaxed);
    u32 next;
    // A failed exchange reloads state, so next is recomputed from the value another thread stored.
    // From state 1, next is 1103527590 and the result 16838.
    do {
        next = state * 1103515245u + 12345u;
    } while (!s_crtState.compare_exchange_weak(state, next, std::memory_order_relaxed));
    return (next >> 16) & RAND_CRT_MAX;
}

void RandCrtSeed(u32 seed) {
    s_crtState.store(seed, std::memory_order_relaxed);
}
