// The process-wide random pool from which the network client draws salts, connection secrets and
// encryption seeds: 20 bytes stirred with the caller's buffer, clocks and I/O counters and hashed with
// SHA-1 at every draw. It is seeded once from the system's random source before its first draw.
#pragma once

#include "base/core/types.h"

constexpr u32 RANDOM_POOL_BYTES = 20;

// Fills bytes (at least 1) of buffer with pool output; the buffer's previous contents are mixed in.
// Any thread.
void RandomPoolGet(u32 bytes, void *buffer);
// The same draw with a 4-byte buffer; returns the last word of the draw's digest.
u32 RandomPoolSeed(void *buffer);

// What a draw stirs into the pool besides the caller's buffer.
struct RandomPoolClocks {
    u32 timeMs;        // ExeTimeGetMs
    u32 systemTimeLow; // the low word of ExeTimeGetSystemTime
    u32 ioCounter5;    // ExeIoPerfGet(5)
    u32 ioCounter4;    // ExeIoPerfGet(4)
};
// One draw on a given pool with given clocks (what RandomPoolGet runs on the process pool); returns the
// last word of the digest.
u32 RandomPoolStep(u32 pool[5], const RandomPoolClocks &clocks, u32 bytes, void *buffer);
// Test control: the process pool becomes zero and counts as seeded.
void RandomPoolTestReset();
