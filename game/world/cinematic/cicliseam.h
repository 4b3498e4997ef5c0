// The cinematic client's calls out of the clients layer. The agent view (game/agentview) and the
// post-processing (engine/services/postproc) sit above the clients or beside them and are reached through
// their own seams, registered whole by those modules; each default does nothing (there is nothing to show).
// The map, the sound system, the game connection and the download are called directly by default; their
// seams stay so that tests record what a script asks of them. Tests put the defaults back with
// Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"

// The agent view's characters during a cut scene. Defaults: no agent is valid (height 0, position nowhere)
// and nothing is shown.
struct CinematicAvProcs {
    bool (*avValidate)(u32 agent);
    float (*avGetAgentHeight)(u32 agent);
    bool (*avGetAgentPosition)(u32 agent, float position[3]);
    void (*avCharSetLipSyncSound)(u32 agent, unsigned_ptr sound);
    void (*avCharClearLipSyncSound)(u32 agent);
    void (*avCharFadeTo)(u32 agent, float opacity, u32 ms);
    void (*avCharHideHeldItems)(u32 agent, u32 hide);
    void (*avCharPlayCineAnimation)(u32 agent, u32 animation, u32 loop, u32 offset);
    void (*avCharStopCineAnimation)(u32 agent);
    void (*avCharPlaySequence)(u32 agent, u32 sequence, u32 flag);
    void (*avCharStopSequence)(u32 agent, u32 sequence);
    void (*avCharSetSequenceValue)(u32 agent, u32 sequence, float value);
    void (*avEnterCinematic)();
    void (*avLeaveCinematic)();
};
extern TSeam<CinematicAvProcs> g_cinematicAvSeam;

// Post-processing. Defaults: nothing.
struct CinematicPostProcProcs {
    void (*fadeIn)(float seconds);
    void (*fadeOut)(float seconds);
    void (*setBloom)(float amount);
    void (*setMotionBlur)(float a, float b);
    void (*setColorTint)(float amount, float red, float green, float blue, float b);
};
extern TSeam<CinematicPostProcProcs> g_cinematicPostProcSeam;

// The map. Defaults: the map itself (MapSuspendUpdates only with a current map).
struct CinematicMapProcs {
    void (*suspendUpdates)();
    void (*resumeUpdates)();
    void (*enableTerrainUpdates)(u32 flag);
    float (*getTerrainAltitude)(float x, float y);
    u32 (*getMapId)();
    void (*fadeEnvironment)(u32 environment, u32 value, float seconds);
};
extern TSeam<CinematicMapProcs> g_cinematicMapSeam;

// The sound system. Defaults: the sound system itself. Handles are the sound system's HSound values.
struct CinematicSoundProcs {
    float (*getTypeVolume)(u32 type);
    void (*setTypeVolume)(u32 type, float scale);
    void (*fadeTypeVolume)(u32 type, float scale, u32 ms);
    unsigned_ptr (*play)(u32 fileId, u32 flags, const float *position); // null position: not positioned
    void (*setVolume)(unsigned_ptr sound, float volume);
    void (*stopAndRelease)(unsigned_ptr sound, u32 fadeMs);
    void (*setGlobalVariable)(u32 key, i32 value);
    void (*addCallback)(void (*proc)(), u32 key);
    void (*removeCallback)(u32 key);
};
extern TSeam<CinematicSoundProcs> g_cinematicSoundSeam;

// The game connection and the download. Defaults: MsgConnSend on the game connection (nothing without one)
// and DownloadSetPaused.
struct CinematicGcProcs {
    void (*send)(u32 bytes, const void *record);
    void (*setDownloadPaused)(u32 paused);
};
extern TSeam<CinematicGcProcs> g_cinematicGcSeam;
