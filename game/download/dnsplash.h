// The start-up download: connect to a file server, learn the current program version, replace the
// executable when it is outdated, then fetch the start-up manifest, all while a window shows what happens.
// The window stays open after success until the game's interface is up (DownloadCloseStartWindow).
#pragma once

#include "base/core/types.h"

// 1 when the game may go on; 0 when the start ends (failure shown, or a new program image was started).
u32 DownloadRunStartup(u32 installMode, u32 imageFlag, u32 updateOrRepair, u32 restart);
// Writes the program image of the file id (stored in the default archive) after checking it against the
// size and CRC stored beside it: in install mode into the install folder through the installation, else
// over the running executable, starting the new image. 1 when it was handled.
u32 DownloadWriteProgram(u32 programFileId, u32 restart);
// The install-location chooser: 0 run (or patch) the registered copy, 1 reinstall there, 2 uninstall,
// 3 the window was closed.
u32 DownloadRunSplash(const wchar *installPath, u32 uninstall, u32 patch);
// The install window's connecting bar (0..4096) elapsed ms after it showed: fast at first, slower as it
// fills.
u32 IDownloadConnectingValue(u32 elapsedMs);
// Destroys the start-up window (nothing when there is none).
void IDownloadDestroyStartWindow();
