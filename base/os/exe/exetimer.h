// Idle procedures of the executive, and the executive's timers: timer procedures run at due times on
// the "ExeTimer" thread, one at a time, each with its own property context current.
#pragma once

#include "base/os/exe/exeio.h"

// Runs every registered idle procedure on a snapshot of the list; returns the unsigned minimum of their
// results, EXE_IDLE_NO_WISH when none is registered.
u32 ExeIdleProcsRun(u32 timeMs, u32 worker);
u32 ExeIdleProcsCount();

struct PropContext;
struct ExeTimerRecord;

// A timer procedure returns the delay in ms until it runs again, or EXE_TIMER_STOP. Any other negative
// delay is logged once per timer and taken as EXE_TIMER_NEGATIVE_DELAY_MS.
using ExeTimerProc = s32 (*)(void *param);
constexpr s32 EXE_TIMER_STOP = -1;
constexpr s32 EXE_TIMER_NEGATIVE_DELAY_MS = 120000;

// ExeTimerSet flags: only move the due time earlier (and with EXE_TIMER_STOP do nothing).
constexpr u32 EXE_TIMER_SET_EARLIER_ONLY = 1 << 0;
// ExeTimerDestroy flags: also wait until no call of the timer's procedure is running.
constexpr u32 EXE_TIMER_DESTROY_WAIT = 1 << 0;

// Creates a timer due firstDelayMs from now (ExeTimeGetMs); EXE_TIMER_STOP creates it unarmed. The
// record is stored in *timer before the timer can run.
void ExeTimerCreate(ExeTimerRecord **timer, ExeTimerProc proc, s32 firstDelayMs, void *param,
                    PropContext *context);
// Re-arms the timer delayMs from now, or with EXE_TIMER_STOP disarms it.
void ExeTimerSet(ExeTimerRecord *timer, s32 delayMs, u32 flags);
// The timer does not run again once this returns, except for a call already running; with
// EXE_TIMER_DESTROY_WAIT that call has ended too (any running timer with the same procedure counts).
// Waiting is not allowed on a worker running work items, nor from the timer's own procedure.
void ExeTimerDestroy(ExeTimerRecord *timer, u32 flags);
// At exit: ends the timer thread and frees destroyed timers. Every timer must have been destroyed and
// every idle procedure removed by then.
void ExeTimerShutdown(u32 waitMs);

// Test control: wakes the timer thread and returns once it has run every timer due at the current
// ExeTimeGetMs and waits again. Does nothing while no timer thread runs.
void ExeTimerTestSync();
