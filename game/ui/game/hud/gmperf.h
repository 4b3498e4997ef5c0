// The performance display "Perf": a developer's line of rendering and network figures refreshed every second,
// and a performance graph of the sound system. The game view makes it only with the command-line flag "perf".
// Every live display shares one graph and one one-second timer, which the oldest display runs.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "engine/gr/grperf.h"

constexpr u32 GM_PERF_TEXT = 1115;
constexpr u32 GM_PERF_LAYER = 6;
constexpr f32 GM_PERF_SECONDS = 1;

i32 GmPerfProc(const FrameMsgHdr &hdr, void *data, void *out);
// The shared sound graph (null while no display lives), the live displays, and the one that runs the timer.
HGrPerfGraph GmPerfGetGraph();
u32 GmPerfGetCount();
u32 GmPerfGetTimerFrame();
