// The game window of a back-end device context: created with the context, restyled, placed and moved for
// the three modes, its monitor, and its message handling, which keeps the core's window metrics current,
// turns Alt+Enter and maximizing into mode switches and keeps the cursor inside a full-screen window.
#pragma once

#include "base/core/types.h"
#include "base/os/exe/errdump/edreport.h"
#include "platform/window/pwindow.h"

struct DxDeviceContext;

// The game window's class, which the crash dialog looks for.
constexpr const char *DX_WINDOW_CLASS_NAME = ERR_GAME_WINDOW_CLASS;
// The monitor answered when the multi-monitor functions are missing.
constexpr PwMonitor DX_PSEUDO_MONITOR = 0x12340042;

bool DxWindowCreate(DxDeviceContext *context);
// Style and stacking for the mode: full screen a topmost pop-up, windowed a framed (or frameless, with
// metric 16) window, hidden unchanged.
void DxWindowRestyle(DxDeviceContext *context);
// The client rectangle for the mode, stored and reported as metrics 6, 7, 10 and 11.
void DxWindowPlace(DxDeviceContext *context, u32 mask);
// Moves the window to the stored rectangle (full screen: tells it its maximized size).
void DxWindowMove(DxDeviceContext *context);
// Destroys the window; its destruction clears the context's window.
void DxWindowDestroy(DxDeviceContext *context);

// The monitor of the window, through the multi-monitor functions or, without them, the pseudo-monitor.
PwMonitor DxWindowMonitorFromWindow(PwWindow window, u32 flags);
bool DxWindowMonitorInfo(PwMonitor monitor, PwMonitorInfo *info);
