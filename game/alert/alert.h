// The alert window: tells the user of a failure the game's own interface cannot show (mostly graphics
// problems found while the interface starts), with a web link to a help page and OK or Yes/No. A plain
// window drawn by the dialog kit (alertctl.h), so that it works with or without a graphics device. It lives
// inside one call; the caller waits meanwhile, other plain windows keep their pump.
#pragma once

#include "base/core/types.h"

// Shows the OK alert; returns when it is closed.
void AlertRun(const char *message, u32 urlId);
// Shows the Yes/No alert: 1 for Yes, 0 for No or a closed window.
u32 AlertAsk(const char *message, const char *question, u32 urlId);

class AlertWindow;
// The alert's window with its controls (question null: the OK form), for AlertRun and AlertAsk and tests;
// deleted by the caller.
AlertWindow *IAlertCreate(const char *message, const char *question, u32 urlId);
// Test control: called with the alert's window once it shows and before its loop runs (null: none).
void AlertTestSetShownProc(void (*proc)(AlertWindow *window, void *param), void *param);
