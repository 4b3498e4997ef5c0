// Rate counters of the message connections: bytes per second received (counter 0) and sent (counter 1),
// each over the last few seconds. Any thread may count; the clock is TimeGetMs.
#pragma once

#include "base/core/types.h"

constexpr u32 MSG_PERF_RECV = 0;
constexpr u32 MSG_PERF_SEND = 1;

// Bytes per second of the counter over at most the last 4096 ms; 0 without traffic in that time.
u32 MsgPerfGetRate(u32 counter);
void MsgPerfAdd(u32 counter, u32 bytes);
