// The game start's calls into the modules it brings up, one seam per module: the content download, the
// preferences, the authentication client, the interface and the network diagnostics. (Models, agents,
// composites and sound, not built yet, have seams of their own in game/seam.) The interface sits above
// the game start, so it must register its table; the others sit beside it or below it, and their seams stay
// so that the start's tests record each step without running the download, the store, the connection or
// the diagnostics dialog. Each module registers its table whole from its own registration call; each member
// says what its default does while that module is missing: nothing, or the answer that lets the start go
// on. Tests register recording tables and put the defaults back with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"

struct GameStartRecord;

// The content download and the install-location chooser (game/download; DownloadRegister).
struct MainDownloadProcs {
    void (*downloadSetEnabled)(u32 enabled); // DownloadSetEnabled. Default: nothing.
    // DownloadStartup: the archive and the single-instance check. Default: 1 (go on).
    u32 (*downloadStartup)();
    // DownloadStartContent(not at a valid location, image, update or repair, 0, fqdn). Default: 1.
    u32 (*downloadStartContent)(u32 invalidLocation, u32 image, u32 updateOrRepair, u32 reserved, u32 fqdn);
    void (*downloadCloseStartWindow)(); // DownloadCloseStartWindow. Default: nothing.
    void (*downloadShutdown)();         // DownloadShutdown. Default: nothing.
    // DownloadRunSplash, the install-location chooser: 0 run the registered copy, 1 reinstall there,
    // 2 uninstall, 3 closed. Default: 1 (go on from here; the location counts as not valid).
    u32 (*downloadRunSplash)(const wchar *registeredPath, u32 uninstall, u32 patch);
};
extern TSeam<MainDownloadProcs> g_mainDownloadSeam;

// The preferences (game/pref; PrefRegister); ids of game/pref/prapi.h.
struct MainPrefProcs {
    void (*prefInit)(); // PrefInit. Default: nothing.
    // PrefGetEnum, PrefGetFlag, PrefGetString, PrefGetValue. Default: the preference's default value; a
    // recommended graphics setting answers what the rules recommend for an adapter that reports nothing.
    u32 (*prefGetEnum)(u32 pref);
    u32 (*prefGetFlag)(u32 pref);
    const wchar *(*prefGetString)(u32 pref);
    u32 (*prefGetValue)(u32 pref);
    void (*prefFlushLocalNow)(); // PrefFlushLocalNow. Default: nothing.
};
extern TSeam<MainPrefProcs> g_mainPrefSeam;

// The authentication client (game/net/cli; GcRegister).
struct MainGcProcs {
    void (*gcSetAuthServer)(const wchar *address); // GcSetAuthServer. Default: nothing.
    // GcInit(the file client's port, whose saved switch the authentication connection follows). Default:
    // 1 (go on).
    u32 (*gcInit)(u32 filePort);
    void (*gcShutdown)(); // GcShutdown. Default: nothing.
};
extern TSeam<MainGcProcs> g_mainGcSeam;

// The interface (game/ui; UiRegister).
struct MainUiProcs {
    u32 (*uiStartup)(const GameStartRecord *record); // UiStartup. Default: 1 (go on).
    void (*uiCreateRoot)();                          // UiCreateRoot. Default: nothing.
    void (*uiShutdown)();                            // UiShutdown. Default: nothing.
    void (*uiSetFrameRateCap)(u32 fps);              // UiSetFrameRateCap (0: highest). Default: nothing.
};
extern TSeam<MainUiProcs> g_mainUiSeam;

// The network diagnostics (net/diaglib, below the game: MainDiagRegister, game/main/maindiag.h, registers
// its functions).
struct MainDiagProcs {
    const wchar *(*diagGetLogFileName)();        // DiagGetLogFileName. Default: "NetworkDiag.log".
    void (*diagRunDialog)(const wchar *logPath); // DiagRunDialog. Default: nothing.
};
extern TSeam<MainDiagProcs> g_mainDiagSeam;
