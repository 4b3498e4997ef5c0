// The download layer's error window and its failure screens.
#pragma once

#include "base/core/types.h"

class DownloadWindow;

// The error window (no close box): returns when OK is pressed or the window is gone. The text is logged;
// without a display there is no window and it returns at once.
void DownloadShowError(const char *text);
// The error window with a fallback text; its first "%S" is replaced by path and its second by second
// (either may be null).
void DownloadShowErrorText(u32 text, const wchar *path, const wchar *second = nullptr);

// The failure screen of the start-up windows: a reddish panel with the fallback text and an OK button of
// the id (white text up to textRight), and the emblem when asked.
void DownloadAddFailureScreen(DownloadWindow *window, u32 text, u32 okId, i32 textRight, bool emblem);
