// The allocator's running count of the blocks it allocated or resized through the C heap (every MemAlloc,
// every MemRealloc but an in-place check), for benchmarks that check a loop allocates nothing. Relaxed
// atomics: a count, not an order.
#pragma once
#include "base/core/types.h"

u64 MemAllocCount();
