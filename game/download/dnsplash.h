// The start-up download: connect to a file server, learn the current program version, replace the
// executable when it is outdated, then fetch the start-up manifest, all while a window shows what happens.
// The window stays open after success until the game's interface is up (DownloadCloseStartWindow).
#pragma once

#include "base/core/types.h"

// 1 when the game may go on; 0 when the start ends (failure shown, or a new program image was started).
u32 DownloadRunStartup(u32 installMode, u32 imageFlag, u32 updateOrRepair, u32 restart);
// Destroys the start-up window (nothing when there is none).
void IDownloadDestroyStartWindow();
