// The game start's calls into the modules that come up with it: the content download, the preferences,
// the authentication and file clients, the interface, the diagnostics, models, agents, composites and
// sound. Each member is named after the operation that fills it and says what its default does while
// that module is missing: nothing, or the answer that lets the start go on. A module fills its members
// from its own registration (copying Defaults() first); tests register recording tables and put the
// defaults back with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"

struct GameStartRecord;

struct MainHookProcs {
    // Content download and the install-location chooser (game/download).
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

    // Preferences (game/pref); ids of game/pref/prapi.h.
    void (*prefInit)(); // PrefInit. Default: nothing.
    // PrefGetEnum, PrefGetFlag, PrefGetString, PrefGetValue. Default: the preference's default value; a
    // recommended graphics setting answers what the rules recommend for an adapter that reports nothing.
    u32 (*prefGetEnum)(u32 pref);
    u32 (*prefGetFlag)(u32 pref);
    const wchar *(*prefGetString)(u32 pref);
    u32 (*prefGetValue)(u32 pref);
    void (*prefFlushLocalNow)(); // PrefFlushLocalNow. Default: nothing.

    // Authentication client (game/net/cli) and file client (net/filecli).
    void (*gcSetAuthServer)(const wchar *address); // GcSetAuthServer. Default: nothing.
    u32 (*gcInit)(u32 filePort);                   // GcInit. Default: 1 (go on).
    void (*gcShutdown)();                          // GcShutdown. Default: nothing.
    u32 (*fileCliGetPort)();                       // FileCliGetPort. Default: 6112.

    // Interface (game/ui).
    u32 (*uiStartup)(const GameStartRecord *record); // UiStartup. Default: 1 (go on).
    void (*uiCreateRoot)();                          // UiCreateRoot. Default: nothing.
    void (*uiShutdown)();                            // UiShutdown. Default: nothing.
    void (*uiSetFrameRateCap)(u32 fps);              // UiSetFrameRateCap (0: highest). Default: nothing.

    // Network diagnostics (net/diaglib).
    const wchar *(*diagGetLogFileName)();        // DiagGetLogFileName. Default: "NetworkDiag.log".
    void (*diagRunDialog)(const wchar *logPath); // DiagRunDialog. Default: nothing.

    // Models (engine/model).
    void (*modelSetFileCaching)(u32 on);   // ModelSetFileCaching. Default: nothing.
    void (*modelDisableImpostors)(u32 on); // ModelDisableImpostors. Default: nothing.
    void (*modelForceFullDetail)(u32 on);  // ModelForceFullDetail. Default: nothing.
    void (*modelSystemFlush)();            // ModelSystemFlush. Default: nothing.
    // Agents (engine/agent).
    void (*agentRemoveAll)(bool all); // AgentRemoveAll. Default: nothing.
    // Composite models (game/composite).
    void (*compositeInitialize)(); // CompositeInitialize. Default: nothing.
    void (*compositeShutdown)();   // CompositeShutdown. Default: nothing.

    // Sound (engine/sound).
    void (*sndSetDevicePreference)(u32 device);            // SndSetDevicePreference. Default: nothing.
    void (*sndSetGlobalVariable)(u32 variable, u32 value); // SndSetGlobalVariable. Default: nothing.
    void (*sndLoadCategories)(const wchar *path);          // SndLoadCategories. Default: nothing.
    void (*sndLoadReverbPresets)(const wchar *path);       // SndLoadReverbPresets. Default: nothing.
    void (*sndInitialize)(u32 flags);                      // SndInitialize. Default: nothing.
    void (*sndSetAppActive)(u32 active);                   // SndSetAppActive. Default: nothing.
    void (*sndShutdown)();                                 // SndShutdown. Default: nothing.
};
extern TSeam<MainHookProcs> g_mainHookSeam;
