// The sound system's calls into modules that other work provides: the map's sight tests, the platform's
// output devices, the sound data cache, the decode thread, the sound scripts and the music tracks. One seam
// per providing module; each member says what its default does while that module is missing.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "base/rtl/riff.h"
#include "engine/sound/sndcache.h"

class CSoundHandle;
class SndDevice;
struct SndPlayInfo;
struct SndVoice;

HANDLE_DECLARE(HSndScriptCode);
HANDLE_DECLARE(HSndScriptContext);

// The map (engine/map): whether a map exists, and its sight test from one point to another (flags as the
// map takes them; *nearestHit starts at 1 and becomes the fraction of the segment at the nearest hit).
// Defaults: no map (0), no hit (0).
struct SndMapProcs {
    u32 (*mapIsCreated)();
    u32 (*mapIntersectSolid)(const MathVec3 &from, const MathVec3 &to, u32 flags, float *nearestHit,
                             float radius);
};
extern TSeam<SndMapProcs> g_sndMapSeam;

// The output devices of the platform, chosen by the codes SND_DEVICE_FMOD and SND_DEVICE_DSOUND (and
// SND_DEVICE_AUTO). Defaults: none (null), so the none device stands in and sound stays off.
struct SndDeviceProcs {
    SndDevice *(*fmodDevice)();
    SndDevice *(*dsDevice)();
};
extern TSeam<SndDeviceProcs> g_sndDeviceSeam;

// The sound data cache. Defaults: nothing (a play request makes no instance; its handle stays without
// one), no bytes held.
struct SndCacheProcs {
    void (*initialize)(); // SndCacheInitialize
    void (*shutdown)();   // SndCacheShutdown: every entry deleted
    // SndCachePlay: finds or makes the file's entry and attaches a new instance (SndCreateInstance) to it.
    void (*play)(const wchar *name, CSoundHandle *handle, u32 flags, const SndPlayInfo &info);
    void (*updatePending)();        // SndCacheUpdatePending, each frame
    void (*trim)();                 // SndCacheTrim, each frame
    void (*flushAudio)();           // SndCacheFlushAudio: entries of device buffers deleted
    void (*forEachSound)(u32 type); // SndCacheForEachSound: CSound::UpdateTypeVolume of every instance
    u32 (*getBytes)();              // the cache's byte total
};
extern TSeam<SndCacheProcs> g_sndCacheSeam;

// The decode thread and its tasks. Defaults: no thread to start (1, go on), nothing to stop or clean up; a
// voice handed over for a fade-out is not faded (its owner's release stops it at once); no decodes.
struct SndDecodeProcs {
    u32 (*threadStart)();  // DecodeThreadStart: 0 on failure
    void (*threadStop)();  // DecodeThreadStop
    void (*taskCleanup)(); // DecodeTaskCleanup, each frame
    // SndFadeOutVoice: takes its own reference on the voice and fades it from startMb to silence.
    void (*fadeOutVoice)(SndVoice *voice, u32 fadeMs, i32 startMb);
    u32 (*getFullDecodes)(); // full decodes in progress
};
extern TSeam<SndDecodeProcs> g_sndDecodeSeam;

// Sound scripts. Defaults: no code (0: the data cache then holds the file as invalid); no context (0); a run
// ends the script at once (0); nothing; level 0; no reverb preset (-1) and no reverb change.
struct SndScriptProcs {
    // SndScriptCodeCreate: the code of a script file (its path, its chunk file opened in place).
    HSndScriptCode (*codeCreate)(const wchar *path, HRiff riff);
    void (*seedRandom)(u32 seed); // the script random generator, seeded once at start
    HSndScriptContext (*contextCreate)(HSndScriptCode code, const MathVec3 &position, float distance,
                                       u32 flags);       // SndScriptContextCreate
    u32 (*run)(HSndScriptContext context);               // SndScriptRun: ms to the next run
    void (*stop)(HSndScriptContext context, u32 fadeMs); // SndScriptStop
    void (*setPosition)(HSndScriptContext context, const MathVec3 &position); // SndScriptSetPosition
    void (*setVolume)(HSndScriptContext context, float volume);               // SndScriptSetVolume
    float (*getFilterLevel)(HSndScriptContext context);                       // SndScriptGetFilterLevel
    i32 (*getReverb)(HSndScriptContext context);                              // SndScriptGetReverb
    u32 (*takeReverbChanged)(HSndScriptContext context);                      // SndScriptTakeReverbChanged
    void (*setVariable)(HSndScriptContext context, u32 key, i32 value);       // SndScriptSetVariable
};
extern TSeam<SndScriptProcs> g_sndScriptSeam;

// Music tracks. Defaults: nothing.
struct SndMusicProcs {
    void (*stopAll)();                      // MusicStopAll
    void (*shutdownAll)();                  // MusicShutdownAll
    void (*update)();                       // MusicUpdate, each frame
    void (*applyTypeVolume)(u32 type);      // MusicApplyTypeVolume
    void (*onVariable)(u32 key, i32 value); // a music variable changed (state, second state, map)
};
extern TSeam<SndMusicProcs> g_sndMusicSeam;
