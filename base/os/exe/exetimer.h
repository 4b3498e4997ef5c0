// Idle procedures of the executive (and, with them, the executive's timers).
#pragma once

#include "base/os/exe/exeio.h"

// Runs every registered idle procedure on a snapshot of the list; returns the unsigned minimum of their
// results, EXE_IDLE_NO_WISH when none is registered.
u32 ExeIdleProcsRun(u32 timeMs, u32 worker);
u32 ExeIdleProcsCount();
