// The sound system: start, re-start and stop, the per-frame step, sounds played and controlled through
// HSound handles, the five sound types with their user volumes and fades, the listener and the distance
// model, the detail presets, the keyed global variables and callbacks that scripts and music read, and the
// option setters of the start-up and the options dialog. Everything runs on the thread of the event pump;
// only the decode thread runs beside it, and it touches the device and its own tasks alone.
//
// Levels are linear 0..1 at this interface and millibels inside (0 full, -10000 silence).
#pragma once

#include "base/core/types.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "base/rtl/profile.h"
#include "engine/sound/sndenvelope.h"

class SndDevice;

// The sound type in the low four bits of the flags.
constexpr u32 SND_TYPE_MASK = 0xF;
constexpr u32 SND_TYPE_BACKGROUND = 0, SND_TYPE_EFFECT = 1, SND_TYPE_UI = 2, SND_TYPE_MUSIC = 3,
              SND_TYPE_DIALOG = 4;
constexpr u32 SND_NUM_TYPES = 5;

constexpr u32 SND_FLAG_LOOPING = 0x10;      // plays until stopped
constexpr u32 SND_FLAG_UNIQUE = 0x20;       // not started while the same file plays
constexpr u32 SND_FLAG_NO_HANDLE = 0x40;    // fire and forget; never with looping
constexpr u32 SND_FLAG_VOLUME = 0x80;       // the request's volume offset is used
constexpr u32 SND_FLAG_PAN = 0x100;         // the request's pan is applied
constexpr u32 SND_FLAG_PITCH = 0x200;       // the request's pitch multiplier is applied
constexpr u32 SND_FLAG_3D = 0x400;          // positional
constexpr u32 SND_FLAG_MOVING = 0x800;      // the position may change while playing
constexpr u32 SND_FLAG_DISTANCE = 0x1000;   // the request's distance replaces the default reference distance
constexpr u32 SND_FLAG_PRIORITY = 0x2000;   // priority rank 2
constexpr u32 SND_FLAG_LOOP_TIMED = 0x4000; // loops until its loop time has passed
constexpr u32 SND_FLAG_NO_INTERRUPT = 0x8000; // a music track that a new track does not stop
constexpr u32 SND_FLAG_LIPSYNC = 0x10000;     // measured for a lip-sync level
constexpr u32 SND_FLAG_CATEGORY = 0x40000;    // the request names a category
constexpr u32 SND_FLAG_VOLUME_ENVELOPE = 0x80000;
constexpr u32 SND_FLAG_PITCH_ENVELOPE = 0x100000;
constexpr u32 SND_FLAG_PAN_ENVELOPE = 0x200000;
constexpr u32 SND_FLAG_ENVELOPES = SND_FLAG_VOLUME_ENVELOPE | SND_FLAG_PITCH_ENVELOPE | SND_FLAG_PAN_ENVELOPE;
constexpr u32 SND_FLAG_FILE_MUSIC = 0x10000000;        // music a script started from its file
constexpr u32 SND_FLAG_COUNTED = 0x20000000;           // counted in its category's playing sounds (internal)
constexpr u32 SND_FLAG_STREAMING = 0x40000000;         // played from a stream (set by the data cache)
constexpr u32 SND_FLAG_NO_HANDLE_REQUEST = 0x80000000; // the request has no handle (internal)

// Flags a caller may not pass to SndPlay and SndPlayAt.
constexpr u32 SND_PLAY_NOT_ALLOWED = 0xF0001F80;
constexpr u32 SND_PLAY_AT_NOT_ALLOWED = 0xF0000380;

constexpr float SND_MIN_VOLUME = 0.0f, SND_MAX_VOLUME = 1.0f;
constexpr i32 SND_MB_SILENCE = -10000;

// Device-choice codes (the stored device preference).
constexpr u32 SND_DEVICE_AUTO = 0, SND_DEVICE_FMOD = 1, SND_DEVICE_DSOUND = 2, SND_DEVICE_MUTE = 3,
              SND_DEVICE_NONE = 4;

// Voice modes: hardware, hardware with few 2-D voices, software.
constexpr u32 SND_VOICE_MODE_HARDWARE = 0, SND_VOICE_MODE_HARDWARE_FEW_2D = 1, SND_VOICE_MODE_SOFTWARE = 2;

constexpr u32 SND_NUM_DETAIL_LEVELS = 5;

// Keyed global variables the program itself sets.
constexpr u32 SND_VAR_STARTED = 0x30001F5E;
constexpr u32 SND_VAR_ASIO = 0x30027BEA;
constexpr u32 SND_VAR_WINMM = 0x30311CD0;
constexpr u32 SND_VAR_FAST_BUFFER = 0x636FFF0F;
constexpr u32 SND_VAR_MUSIC_STATE = 0x4DD95B92;
constexpr u32 SND_VAR_MUSIC_STATE2 = 0x9735747C;
constexpr u32 SND_VAR_MAP = 0x9F0460BA;

// Statistics of SndGetStatistic.
constexpr u32 SND_STAT_VOICES = 0, SND_STAT_STREAMS = 1, SND_STAT_SCRIPTS_WAITING = 2,
              SND_STAT_CACHE_BYTES = 3, SND_STAT_DECODES = 4;

HANDLE_DECLARE(HSound);
constexpr u32 SND_HANDLE_ACCESS_KEY = 0x61736E64; // 'asnd'

// A play request; also kept inside every sound instance. Built zeroed.
struct SndPlayInfo {
    u32 flags = 0;
    i32 volumeEnvelopeLevel = 0; // the volume offset (millibels): from the volume envelope, or the caller's
    i32 volume = 0;              // millibels, set by SndSetVolume
    i32 effectiveVolume = 0;     // millibels, what the device was last given
    float pan = 0;               // -1..1
    float pitch = 0;             // frequency multiplier
    float distance = 0;          // world units, with SND_FLAG_DISTANCE (0 drops the flag)
    u32 loopTime = 0;            // ms, with SND_FLAG_LOOP_TIMED
    MathVec3 position{};
    u32 category = 0; // category id, with SND_FLAG_CATEGORY
    TSndEnvelope<i32> volumeEnvelope;
    TSndEnvelope<float> pitchEnvelope;
    TSndEnvelope<float> panEnvelope;
};

// One row of the detail presets.
struct SndDetailPreset {
    u32 decodeLimit;          // full decodes in progress at most
    u32 fadeStepMs;           // type fades and envelopes step this often
    u32 software3dIntervalMs; // 3-D updates in software voice mode
    u32 hardware3dIntervalMs; // 3-D updates in the hardware modes
    u32 decodeSteps;          // decode steps per service of the decode thread
    float moveThresholdSq;    // the listener moves when it moves farther (squared units)
    float turnThreshold;      // the listener turns when |cos| of the turn falls below this
};

// The listener as the sound system holds it.
struct SndListener {
    MathVec3 position;
    MathVec3 facing;
};

// A distance category of the game master's tuning dialog: the category's name, its id and a distance value
// the dialog edits in place. The values are kept and logged when they change; nothing applies them.
struct SndDistanceCategory {
    const char *name;
    u32 nameHash; // the category id of the name
    i32 distance;
};

using SndCallbackProc = void (*)(unsigned_ptr value);

// Millibels of a linear scale 0..1 (below 0.01 silence, else 2000 log10, truncated toward zero) and back.
i32 SndLinearToMb(float volume);
float SndMbToLinear(i32 millibels);
// The priority rank of a flags word (0..6): looping 6; dialog 5, music 4, interface 3; SND_FLAG_PRIORITY 2;
// effect 1; background 0.
u32 SndGetPriorityRank(u32 flags);

// Lifecycle and the frame step.
void SndSetWindow(void *window);
void *SndGetWindow();
void SndSetDevicePreference(u32 code);
u32 SndGetDevicePreference();
void SndLoadCategories(const wchar *path);
bool SndLoadReverbPresets(const wchar *path);
// The readers behind them, on a profile already open: every section a category, or a preset in order.
void SndReadCategories(HProfile profile);
void SndReadReverbPresets(HProfile profile);
void SndInitialize(u32 seed);
void SndReinitialize();
void SndShutdown();
void SndUpdate();

// Playing and controlling sounds.
HSound SndPlayFile(const wchar *fileName, const SndPlayInfo &info);
HSound SndPlay(const wchar *fileName, u32 flags);
HSound SndPlayAt(const wchar *fileName, u32 flags, const MathVec3 &position, float distance);
void SndStop(HSound handle, u32 fadeMs);
void SndStopAll(u32 fadeMs);
void SndDetach(HSound handle);
bool SndIsPlaying(HSound handle);
void SndSetVolume(HSound handle, float volume);
bool SndSetPosition(HSound handle, const MathVec3 &position);
float SndGetLevel(HSound handle);
void SndSetScriptVariable(HSound handle, u32 key, i32 value);

// Volumes and types.
void SndSetTypeVolume(u32 type, float scale);
float SndGetTypeVolume(u32 type);
void SndFadeTypeVolume(u32 type, float scale, u32 ms);
void SndSetMasterVolume(float scale);
i32 SndGetTypeVolumeMb(u32 type);

// Listener, distance model, detail.
void SndSetListener(const MathVec3 &position, const MathVec3 &facing);
const SndListener &SndGetListener();
void SndSetRolloff(float rolloff, float minFactor, float maxFactor, float defaultDistance);
float SndGetAudibleRangeSq();
// The default reference distance of 3-D sounds (world units) as SndSetRolloff gave it.
float SndGetDefaultDistance();
void SndSetDetailLevel(i32 level);
u32 SndGetDetailLevel();
const SndDetailPreset &SndGetDetailPreset();
// The distance categories of the game master's tuning dialog (23 rows, edited in place by the dialog).
SndDistanceCategory *SndGetDistanceCategories(u32 *count);

// Options.
void SndSetEaxEnabled(u32 on);
u32 SndGetEaxEnabled();
void SndSetHardware3d(u32 on);
u32 SndGetHardware3d();
void SndSetOptimizeStereo(u32 on);
u32 SndGetOptimizeStereo();
void SndSetGlobalFocus(u32 on);
u32 SndGetGlobalFocus();
void SndSetAppActive(u32 active);
u32 SndGetAppActive();
void SndResetOptions();

// Variables, callbacks and queries.
i32 SndSetGlobalVariable(u32 key, i32 value);
i32 SndGetGlobalVariable(u32 key);
void SndSetMusicState(i32 first, i32 second);
i32 SndGetMusicState();
void SndSetMapVariable(i32 value);
void SndAddCallback(SndCallbackProc fn, u32 key, unsigned_ptr value);
void SndRemoveCallback(u32 key);
void SndCallCallback(u32 key);
u32 SndGetStatistic(u32 index);
bool SndIsOff();
bool SndIsEaxAvailable();
bool SndIsHardware3dAvailable();
u32 SndGetSpeakerConfig();

// The current device and its choice code (SND_DEVICE_..., the code of the device object that is current).
SndDevice *SndGetDevice();
u32 SndGetDeviceCode();
u32 SndGetVoiceMode();
u32 SndGetVoiceLimit();
float SndGetHeadroom();
// The sound clock: the time of the current frame step (ms, the executive's clock) and the frame's elapsed
// time (ms, at most 200); in seconds since the sound system started, and the elapsed time in seconds.
u32 SndGetTimeMs();
u32 SndGetElapsedMs();
float SndGetTimeSeconds();
float SndGetElapsedSeconds();
// Marks the 3-D state dirty: the next frame step may commit the listener and run the voice manager.
void SndMarkDirty();
