// Test control of the window stand-in: scripted input into the queues (the same road X11 input takes) and
// what windows show. Input for a window is queued for the thread that created it.
#pragma once

#include "platform/window/pwindow.h"

// Back to the start state: key state cleared, US layout current, screen 1024 x 768, cursor at (0, 0) and
// shown, real clock, no quit pending on the calling thread. Windows that still exist are kept.
void PwTestReset();
// Closes the X11 connection when no window exists, so that the next window reads $DISPLAY again; true
// when the back end could be reset.
bool PwTestResetBackend();
bool PwTestIsX11();
// Presents that reached the display through shared memory (MIT-SHM) since the program started, and whether
// the build can present so at all (libXext found).
u32 PwTestSharedPresents();
bool PwTestCanSharePresents();
// Off: presents go over the connection even where shared memory would do (on by default).
void PwTestAllowSharedPresents(bool allowed);
// Waits until the display has shown the window (at once without X11); false after timeoutMs.
bool PwTestWaitShown(PwWindow window, i32 timeoutMs);
// Replaces the clock (null: the real one).
void PwTestSetClock(u32 (*clock)());
void PwTestSetScreenSize(i32 width, i32 height);
bool PwTestSetKeyboardLayout(const char *id);

// A key transition by PC scan code, to the window with the focus.
void PwTestKey(u32 scan, bool extended, bool down);
// Mouse input in the window's client coordinates (the cursor moves there). Buttons 0 left, 1 middle,
// 2 right, 3 and 4 the extra buttons.
void PwTestMouseMove(PwWindow window, i32 x, i32 y);
void PwTestMouseButton(PwWindow window, u32 button, bool down, i32 x, i32 y);
void PwTestWheel(PwWindow window, i32 delta, i32 x, i32 y);
void PwTestMouseLeave(PwWindow window);
// The keyboard focus moves to the window (null: to another program).
void PwTestFocus(PwWindow window);
void PwTestResize(PwWindow window, i32 width, i32 height);
void PwTestMove(PwWindow window, i32 x, i32 y);
void PwTestClose(PwWindow window);
void PwTestDeviceChange(bool arrival);

// Monitors as left-to-right rectangles with their work areas (count 0: one monitor of the screen size
// whose work area is the whole screen, as after the reset); the first is the primary.
void PwTestSetMonitors(const PwRect *monitors, const PwRect *workAreas, u32 count);
// Withdraws the multi-monitor functions (false) or gives them back.
void PwTestSetMonitorFunctions(bool present);
// The display changes to width x height at bits per pixel: every window is sent PW_MSG_DISPLAYCHANGE.
void PwTestDisplayChange(i32 width, i32 height, u32 bitsPerPixel);
// A system command through the window's menu (maximize, Alt+Enter as PW_SC_KEYMENU with '\r').
void PwTestSysCommand(PwWindow window, u32 command, intptr_t lParam);
// The image of a cursor as 0xAARRGGBB words (alpha 0 where transparent, 0xFF elsewhere) with its size
// and hot spot; false for null or a destroyed cursor. pixels holds width x height words (at most 64 x 64).
bool PwTestReadCursor(PwCursor cursor, i32 *width, i32 *height, i32 *hotX, i32 *hotY, u32 *pixels);
// The cursor a window's class shows.
PwCursor PwTestGetClassCursor(PwWindow window);

// What the window shows at a client pixel.
bool PwTestReadPixel(PwWindow window, i32 x, i32 y, PwColor *color);
i32 PwTestGetCursorCounter();
