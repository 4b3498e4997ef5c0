// The game's calls into the sound system (engine/sound): the game start's device choice, start and stop; the
// interface's volumes, options, music and effects; the pregame's listener. Nothing joins the game to the
// sound system yet, so each member answers its default: nothing, or the answer of a silent device. The sound
// system sits below the game: its callers are to call it directly, and this seam goes. Tests register
// recording tables and put the defaults back with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "engine/gr/grmatrix.h"

// One row of the sound system's distance categories (the game-master sound-distance dialog).
struct SndDistanceCategory {
    const char *name;
    u32 nameHash;
    i32 distance;
};

struct GameSoundProcs {
    // The game start.
    void (*sndSetDevicePreference)(u32 device);            // SndSetDevicePreference. Default: nothing.
    void (*sndSetGlobalVariable)(u32 variable, u32 value); // SndSetGlobalVariable. Default: nothing.
    void (*sndLoadCategories)(const wchar *path);          // SndLoadCategories. Default: nothing.
    void (*sndLoadReverbPresets)(const wchar *path);       // SndLoadReverbPresets. Default: nothing.
    void (*sndInitialize)(u32 flags);                      // SndInitialize. Default: nothing.
    void (*sndSetAppActive)(u32 active);                   // SndSetAppActive. Default: nothing.
    void (*sndShutdown)();                                 // SndShutdown. Default: nothing.
    // The interface's start, stop and pass, the options' settings, the screens' effects and music.
    void (*sndSetWindow)(void *window);               // Default: nothing.
    void (*sndSetMasterVolume)(float volume);         // 0..1. Default: nothing.
    void (*sndSetTypeVolume)(u32 type, float volume); // 0..1. Default: nothing.
    void (*sndSetDetailLevel)(u32 level);             // Default: nothing.
    void (*sndSetStereoOptimized)(u32 on);            // Default: nothing.
    void (*sndSetHardware3dEnabled)(u32 on);          // Default: nothing.
    void (*sndSetEaxEnabled)(u32 on);                 // Default: nothing.
    void (*sndSetGlobalFocus)(u32 on);                // Default: nothing.
    void (*sndUpdate)();                              // Default: nothing.
    unsigned_ptr (*sndPlay)(u32 fileId, u32 flags);   // Default: no sound (0).
    void (*sndStopAll)(u32 fadeMs);                   // Default: nothing.
    void (*sndSetMusicState)(u32 state, u32 value);   // Default: nothing.
    void (*sndSetMapId)(u32 mapId);                   // Default: nothing.
    // The game-master sound-distance dialog: the distance model, and the table of distance categories the
    // dialog edits in place.
    void (*sndSetDistanceModel)(float fallOff, float minDist, float maxDist,
                                float defDist);                   // Default: nothing.
    SndDistanceCategory *(*sndGetDistanceCategories)(u32 *count); // Default: no table (null, count 0).
    // The sound options page reads the system's state. Defaults: a silent device's answers.
    float (*sndGetTypeVolume)(u32 type);  // 0..1. Default: 0 (nothing is heard).
    u32 (*sndGetDetailLevel)();           // Default: 0.
    u32 (*sndGetStereoOptimized)();       // Default: 0 (off).
    u32 (*sndGetHardware3dEnabled)();     // Default: 0 (off).
    u32 (*sndGetEaxEnabled)();            // Default: 0 (off).
    u32 (*sndGetGlobalFocus)();           // Default: 0 (off).
    u32 (*sndDeviceSupportsHardware3d)(); // Default: 0 (no hardware voices).
    u32 (*sndDeviceSupportsEax)();        // Default: 0 (no EAX).
    u32 (*sndGetOutputKind)();            // Default: 0 (none of the four kinds).
    u32 (*sndGetMusicLibraryStatus)();    // Default: 0 (no outside music library).
    void (*sndResetOptions)();            // Default: nothing.
    // The pregame's listener at the camera.
    void (*sndSetListener)(const GrVec3 &position, const GrVec3 &forward); // Default: nothing.
};
extern TSeam<GameSoundProcs> g_gameSoundSeam;
