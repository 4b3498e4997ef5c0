// Test control of the event layer.
#pragma once

#include "base/core/types.h"

// While on, the pump is not registered with the executive: the test calls EventIdleProc itself with a
// worker number, so that no worker runs a pass behind its back.
void EventTestSetManualPump(bool on);
// Clears quit-all and the frame-rate limit; no context may exist.
void EventTestReset();
u32 EventTestContextCount();
// The frame-rate limit in passes a second (0: none).
u32 EventTestGetFrameRateLimit();
// How many times the last context asked the executive to shut down.
u32 EventTestShutdownRequests();
// Whether every context was told to quit (EventQuitAll) since the last reset.
bool EventTestQuitAllRequested();
