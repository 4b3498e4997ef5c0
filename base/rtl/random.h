// Random generators. Each property context has a fast generator of its own (two multiply-with-carry
// halves); CRandom is a seedable generator for sequences that must be reproduced from stored seeds.
// Both sequences are exact: content depends on them.
#pragma once

#include "base/core/types.h"

constexpr u32 RAND_DEFAULT_SEED_W = 0x1F123BB5;
constexpr u32 RAND_DEFAULT_SEED_Z = 0x159A55E5;
constexpr u32 CRANDOM_DEFAULT_SEED = 123459876;

// The generator in a context's random slot.
struct RandState {
    u32 seedW;
    u32 seedZ;
    u32 w;
    u32 z;
};

// All of these use the calling thread's context (or the default context) and assert that it has a
// generator.
u32 RandNext();
// min + RandNext() mod (max - min): a value in [min, max); max must be above min.
i32 RandRange(i32 min, i32 max);
// A value in [0, 1).
float RandFloat();
// a + RandFloat() * (b - a), computed in double precision.
float RandFloatRange(float a, float b);
// A 0 seed stands for its default.
void RandSeed(u32 w, u32 z);

// The C standard's reference generator, one process-wide state like the C library's rand: seeded with 1,
// state = state * 1103515245 + 12345, value = state / 65536 mod 32768. Effects (particle clouds, lightning)
// draw from it so a replay reproduces their particles and bolts on every platform, whatever the C
// library's own rand does.
constexpr u32 RAND_CRT_MAX = 32767;
constexpr u32 RAND_CRT_DEFAULT_SEED = 1;
// The next value in [0, RAND_CRT_MAX].
u32 RandCrtNext();
void RandCrtSeed(u32 seed);

// Park and Miller's minimal standard with multiplier 48271, computed by Schrage's decomposition; its
// one deviation (a negative intermediate is raised by 2^31, not by 2^31 - 1) is part of the sequence.
class CRandom {
public:
    CRandom() { Seed(0); }
    explicit CRandom(u32 seed) { Seed(seed); }

    // A 0 seed stands for 123459876.
    void Seed(u32 seed);
    // The next value in [1, 2^31 - 1].
    u32 Next();
    // min + Next() mod (max - min + 1): a value in [min, max].
    i32 NextRange(i32 min, i32 max);
    // Next() * 2^-31 as float; states of 2^31 - 64 and above give exactly 1.0.
    float NextFloat();

    u32 GetSeed() const { return m_seed; }
    u32 GetState() const { return m_state; }

private:
    u32 m_seed;
    u32 m_state;
};
