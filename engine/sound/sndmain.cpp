/*
 * Holds the state of the sound system in one static object and drives it through a start, a step
 * per frame and a stop. SndInitialize picks an output device, starts it and the decode thread, and
 * SndUpdate then serves the cache, scripts, 3-D updates, fades and voice headroom. Play calls go
 * through the cache seam, which attaches an instance to the handle, and the per-handle functions
 * act on that instance. Whether sound is on is read from the device pointer: the none device means
 * off. Options that need a different device go through SndReinitialize, which keeps variables,
 * callbacks and categories, while SndShutdown drops them.
 */
#include "engine/sound/sndmain.h"

#include "base/core/assert.h"
#include "base/os/exe/exetime.h"
#include "base/os/osstr.h"
#include "base/os/ossysinfo.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/pool.h"
#include "base/rtl/profile.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndfader.h"
#include "engine/sound/sndhooks.h"
#include "engine/sound/sndreverb.h"
#include "engine/sound/sndsound.h"
#include "engine/sound/sndutility.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// Detail presets, levels 0 to 4.
constexpr SndDetailPreset s_presets[SND_NUM_DETAIL_LEVELS] = {
    {6, 80, 200, 100, 4, 1296.0f, 0.970296f}, {8, 60, 150, 50, 6, 900.0f, 0.974370f},
    {10, 40, 100, 0, 8, 576.0f, 0.978148f},   {12, 30, 50, 0, 10, 324.0f, 0.981627f},
    {14, 20, 25, 0, 12, 144.0f, 0.984808f},
};
// Voice limits indexed by detail level. Software mode takes the entry as it is, so level 2 allows
// 44 voices; full hardware mode uses it as a ceiling over the device's 3-D channels.
constexpr u32 s_voiceLimits[SND_NUM_DETAIL_LEVELS] = {28, 36, 44, 60, 92};
constexpr u32 DEFAULT_DETAIL_LEVEL = 2;
// Hardware voice mode: at least this many 2-D voices for the full mode; the few-voices mode's limit.
constexpr u32 HARDWARE_2D_VOICES = 28;
constexpr u32 FEW_2D_VOICE_LIMIT = 28;
// The device reports hardware 3-D as available above this many 3-D voices.
constexpr u32 HARDWARE_3D_MIN_VOICES = 15;

// A frame step advances by this much at most, whatever the stall.
constexpr u32 MAX_ELAPSED_MS = 200;
// The headroom follows its target only beyond this gap, at most this fast up and down (per second).
constexpr float HEADROOM_GAP = 0.1f;
// Rates in headroom units per second. The slow rise and fast fall mean a burst of voices lowers
// the headroom quickly, while its end restores it gently.
constexpr float HEADROOM_RISE = 0.03f, HEADROOM_FALL = 0.5f;

// The distance model the start and every re-start apply.
constexpr float DEFAULT_ROLLOFF = 1.0f, DEFAULT_MIN_FACTOR = 0.3f, DEFAULT_MAX_FACTOR = 100.0f,
                DEFAULT_DISTANCE = 1080.0f;
constexpr MathVec3 ORIGIN = {0, 0, 0};
constexpr MathVec3 DEFAULT_FACING = {0, 1, 0};

// The user volume every type starts with and returns to on a reset (0.8).
constexpr float DEFAULT_TYPE_SCALE = 0.8f;
// DEFAULT_TYPE_SCALE in millibels as SndLinearToMb gives it: 2000 * log10(0.8) is about -193.8,
// and the cast cuts it to -193. The two constants must change together, or setting the default
// scale on a fresh system would count as a change.
constexpr i32 DEFAULT_TYPE_MB = -193;

// The hardware report keeps this many characters of the device's name and vendor.
constexpr u32 REPORT_NAME_CHARS = 24, REPORT_VENDOR_CHARS = 16;

// The distance categories of the game master's tuning dialog.
constexpr const char *s_distanceNames[] = {"default", "fires",   "watfall", "shrine",  "skillb", "skills",
                                           "skillw",  "axehit",  "hamhit",  "swohit",  "arrhit", "maghit",
                                           "woosh",   "plyvoc",  "monvoc",  "ambloop", "ambone", "feet",
                                           "chamhit", "caxehit", "cmaghit", "carrhit", "speech"};
constexpr u32 DISTANCE_CATEGORIES = arrsize(s_distanceNames);

// A global variable. Its memory comes from keyValuePool, so it is given back with the pool's Free
// and not with delete.
struct KeyValue {
    u32 key;
    i32 value;
    THashLink link;
};

// A callback with the value handed to it. Unlike KeyValue it is allocated on its own and released
// with delete.
struct CallbackRecord {
    u32 key;
    SndCallbackProc fn;
    unsigned_ptr value;
    THashLink link;
};

// The hash tables are intrusive: they link records through a member, so the constructor must give
// them the link offsets before a record is added.
struct MainState {
    MainState() {
        variables.SetLinkOffset((i32)offsetof(KeyValue, link));
        callbacks.SetLinkOffset((i32)offsetof(CallbackRecord, link));
        for (u32 i = 0; i < DISTANCE_CATEGORIES; ++i) {
            distances[i] = {s_distanceNames[i], SndMakeCategoryId(s_distanceNames[i]), 0};
            loggedDistances[i] = 0;
        }
    }

    // Not null at any time: the none device stands in when sound is off, so callers use the
    // pointer without a check.
    SndDevice *device = SndGetNoneDevice();
    // The user's volume of each type in millibels. SndGetTypeVolumeMb adds the fader's level to
    // it.
    i32 volume[SND_NUM_TYPES] = {DEFAULT_TYPE_MB, DEFAULT_TYPE_MB, DEFAULT_TYPE_MB, DEFAULT_TYPE_MB,
                                 DEFAULT_TYPE_MB};
    SndTypeFader faders[SND_NUM_TYPES];
    u32 deviceCode = SND_DEVICE_AUTO;
    // The clock: this step's time, its elapsed time, the time the system started and of the last step.
    // The time is read on the decode thread too (a level filter starts from it).
    std::atomic<u32> time{0};
    u32 elapsed = 0, startTime = 0, lastStep = 0;
    // False until the first SndUpdate after a start. While false, lastStep is not a usable time
    // and the elapsed time is taken as 0.
    bool stepped = false;
    SndListener listener = {ORIGIN, DEFAULT_FACING};
    // dirty3d asks for a 3-D update; listenerSet records a SndSetListener call since the last one.
    // Devices other than FMOD need both before SndUpdate does the work.
    bool dirty3d = false, listenerSet = false;
    u32 last3dUpdate = 0, lastFadeStep = 0;
    // Squared so that distances can be compared without a root. The defaults give a range of 100 *
    // 1080 = 108000 units.
    float audibleRangeSq = (DEFAULT_MAX_FACTOR * DEFAULT_DISTANCE) * (DEFAULT_MAX_FACTOR * DEFAULT_DISTANCE);
    float defaultDistance = DEFAULT_DISTANCE;
    SndDetailPreset preset = s_presets[DEFAULT_DETAIL_LEVEL];
    u32 detailLevel = DEFAULT_DETAIL_LEVEL;
    u32 voiceMode = SND_VOICE_MODE_SOFTWARE;
    // A placeholder until RecomputeVoiceLimit first runs.
    u32 voiceLimit = 32;
    // The smoothed share of voices still free, from 0 (all in use) to 1 (none in use).
    float headroom = 1.0f;
    u32 eax = 0, hardware3d = 0, optimizeStereo = 0, globalFocus = 0, appActive = 1;
    void *window = nullptr;
    // Pairs the cache's initialize with its shutdown. It can be true while sound is off, as
    // SndInitialize starts the cache before it looks for a device.
    bool cacheStarted = false;
    THash<KeyValue, HashKeyU32> variables;
    CPool keyValuePool;
    THash<CallbackRecord, HashKeyU32> callbacks;
    SndDistanceCategory distances[DISTANCE_CATEGORIES];
    // The last logged distance of each row, compared with the editable row to find changes.
    i32 loggedDistances[DISTANCE_CATEGORIES];
};

// The object is built on the first call, so static initializers elsewhere may use the sound
// functions without depending on initialization order.
MainState &State() {
    static MainState s_state;
    return s_state;
}

bool IsFinite(const MathVec3 &v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsMusicVariable(u32 key) {
    return key == SND_VAR_MUSIC_STATE || key == SND_VAR_MUSIC_STATE2 || key == SND_VAR_MAP;
}

// Turns a missing device into the none device, which keeps the rule that state.device is not null.
SndDevice *OrNone(SndDevice *device) {
    return device ? device : SndGetNoneDevice();
}

// The device a start chooses by its code; an unknown code keeps the current one.
SndDevice *ChooseDevice(u32 code, SndDevice *current) {
    const SndDeviceProcs *devices = g_sndDeviceSeam.Get();
    switch (code) {
    case SND_DEVICE_AUTO:
        // The automatic choice follows the voice mode, which hardware3d has already set: a
        // hardware mode needs the DirectSound device, software mode uses FMOD.
        return OrNone(State().voiceMode != SND_VOICE_MODE_SOFTWARE ? devices->dsDevice()
                                                                   : devices->fmodDevice());
    case SND_DEVICE_FMOD: return OrNone(devices->fmodDevice());
    case SND_DEVICE_DSOUND: return OrNone(devices->dsDevice());
    case SND_DEVICE_MUTE: return SndGetMuteDevice();
    case SND_DEVICE_NONE: return SndGetNoneDevice();
    default: return current;
    }
}

// Derives the limit from voice mode, detail level and device, so it must run again when one of
// these changes. In full hardware mode, 64 3-D channels give 44 voices at level 2 but 64 at level
// 4, where the detail limit of 92 no longer binds.
void RecomputeVoiceLimit() {
    MainState &state = State();
    const u32 detailLimit = s_voiceLimits[state.detailLevel];
    switch (state.voiceMode) {
    case SND_VOICE_MODE_SOFTWARE: state.voiceLimit = detailLimit; break;
    case SND_VOICE_MODE_HARDWARE_FEW_2D: state.voiceLimit = FEW_2D_VOICE_LIMIT; break;
    default: state.voiceLimit = std::min(state.device->GetHardware3dChannels(), detailLimit); break;
    }
}

// Software mode cannot carry EAX, so turning hardware 3-D off also clears the eax option and
// resets the reverb. Turning it on again does not bring eax back.
void RecomputeVoiceMode() {
    MainState &state = State();
    if (!state.hardware3d) {
        state.voiceMode = SND_VOICE_MODE_SOFTWARE;
        state.eax = 0;
        SndReverbReset();
    } else {
        // Reads the channel count of the current device, so a start calls this after the device's
        // Init. Exactly 28 channels are enough for the full mode.
        state.voiceMode = state.device->GetHardware2dChannels() >= HARDWARE_2D_VOICES
                              ? SND_VOICE_MODE_HARDWARE
                              : SND_VOICE_MODE_HARDWARE_FEW_2D;
    }
    RecomputeVoiceLimit();
}

// An option the device is made with: a change re-starts it while sound is on.
void SetDeviceOption(u32 *option, u32 on) {
    const u32 old = *option;
    *option = on ? 1 : 0;
    // Must come before the re-start, because SndReinitialize chooses its device by the voice mode.
    RecomputeVoiceMode();
    if (old != *option && !SndIsOff()) SndReinitialize();
}

// The distance model and the listener every start applies, and a 3-D update.
void ApplyStartListener() {
    // Also hands the model to the device, so the device must already be initialized.
    SndSetRolloff(DEFAULT_ROLLOFF, DEFAULT_MIN_FACTOR, DEFAULT_MAX_FACTOR, DEFAULT_DISTANCE);
    SndSetListener(ORIGIN, DEFAULT_FACING);
    State().dirty3d = true;
}

// A path that stands for an archive file id is logged as that id in hexadecimal, since the path
// text itself would tell little.
void LogOpenFailure(const char16_t *what, const wchar *path) {
    const u32 fileId = ExtractArchiveFileId(path, nullptr);
    if (fileId) {
        wchar text[16];
        StrPrintf(text, arrsize(text), u"%#08x", fileId);
        LogPrintf(2, u"Sound: Failed to load %s %s", what, text);
    } else {
        LogPrintf(2, u"Sound: Failed to load %s %s", what, path);
    }
}

// Takes the head record until each table is empty. A record is unlinked before its memory goes, so
// the table does not point at freed memory.
void FreeVariablesAndCallbacks() {
    MainState &state = State();
    while (KeyValue *record = state.variables.Head()) {
        state.variables.Unlink(record);
        state.keyValuePool.Free(record);
    }
    while (CallbackRecord *record = state.callbacks.Head()) {
        state.callbacks.Unlink(record);
        delete record;
    }
}

// Pushes a changed volume of one type to both users of it: the cached sound instances and the
// music tracks.
void ApplyTypeVolume(u32 type) {
    g_sndCacheSeam.Get()->forEachSound(type);
    g_sndMusicSeam.Get()->applyTypeVolume(type);
}

// The game master's dialog edits the distance rows in place; what it set is logged once per change.
void LogDistanceChanges() {
    MainState &state = State();
    for (u32 i = 0; i < DISTANCE_CATEGORIES; ++i) {
        if (state.distances[i].distance == state.loggedDistances[i]) continue;
        state.loggedDistances[i] = state.distances[i].distance;
        LogPrintfA(1, "Sound: distance %d of category %s kept, not applied", state.distances[i].distance,
                   state.distances[i].name);
    }
}

// The integer and float values of one reverb preset section, keys in record order.
struct PresetKey {
    const char16_t *name;
    u32 index; // the value's index within the key
};
// The array index is also the field's index in SndReverbProperties, because SndReadReverbPresets
// copies the values over the record as raw words. Reordering the rows would put values into the
// wrong fields. A vector such as ReflectionsPan takes three rows with value indices 0, 1 and 2.
constexpr PresetKey s_presetKeys[SND_REVERB_FIELDS] = {{u"RoomEffect", 0},       {u"RoomEffectHF", 0},
                                                       {u"RoomEffectLF", 0},     {u"RoomRolloffFactor", 0},
                                                       {u"DecayTime", 0},        {u"DecayHFRatio", 0},
                                                       {u"DecayLFRatio", 0},     {u"Reflections", 0},
                                                       {u"ReflectionsDelay", 0}, {u"ReflectionsPan", 0},
                                                       {u"ReflectionsPan", 1},   {u"ReflectionsPan", 2},
                                                       {u"EchoTime", 0},         {u"EchoDepth", 0},
                                                       {u"ModulationTime", 0},   {u"ModulationDepth", 0},
                                                       {u"Reverb", 0},           {u"ReverbDelay", 0},
                                                       {u"ReverbPan", 0},        {u"ReverbPan", 1},
                                                       {u"ReverbPan", 2},        {u"EnvironmentDiffusion", 0},
                                                       {u"AirAbsorptionHF", 0}};

} // namespace

// Hundredths of a decibel: 1.0 gives 0, 0.5 gives -602 and 0.01 gives -4000. Smaller values become
// SND_MB_SILENCE, which also keeps log10 away from zero. The cast cuts toward zero, so a result is
// never quieter than the exact value.
i32 SndLinearToMb(float volume) {
    ASSERTMSG(volume >= 0.0f, "volume >= 0.0f");
    ASSERTMSG(volume <= 1.0f, "volume <= 1.0f");
    if (volume < 0.01f) return SND_MB_SILENCE;
    const i32 result = (i32)(2000.0 * std::log10((double)volume));
    ASSERTMSG(result <= 0, "result <= 0");
    return result;
}

// The inverse of SndLinearToMb up to its rounding: -602 comes back as just over 0.5.
float SndMbToLinear(i32 millibels) {
    return (float)std::pow(10.0, millibels / 2000.0);
}

// A higher rank is more important. Looping is tested first and outranks the type, and the priority
// flag counts just for types not ranked by the switch: an effect has rank 1 without it and 2 with
// it, while dialog stays at 5.
u32 SndGetPriorityRank(u32 flags) {
    if (flags & SND_FLAG_LOOPING) return 6;
    switch (flags & SND_TYPE_MASK) {
    case SND_TYPE_DIALOG: return 5;
    case SND_TYPE_MUSIC: return 4;
    case SND_TYPE_UI: return 3;
    default: break;
    }
    if (flags & SND_FLAG_PRIORITY) return 2;
    return (flags & SND_TYPE_MASK) == SND_TYPE_EFFECT ? 1 : 0;
}

void SndSetWindow(void *window) {
    State().window = window;
}

void *SndGetWindow() {
    return State().window;
}

// Stores the code without touching the running device; the next SndInitialize or SndReinitialize
// reads it.
void SndSetDevicePreference(u32 code) {
    State().deviceCode = code;
}

u32 SndGetDevicePreference() {
    return State().deviceCode;
}

// The no-file flag is cleared first and set again when the path is empty or the file does not
// open, so after the call it tells whether categories were read from a file.
void SndLoadCategories(const wchar *path) {
    SndSetNoCategoryFile(false);
    if (!path || !*path) {
        SndSetNoCategoryFile(true);
        return;
    }
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, path)) {
        LogOpenFailure(u"category init file", path);
        SndSetNoCategoryFile(true);
        HandleClose(profile);
        return;
    }
    SndReadCategories(profile);
    HandleClose(profile);
}

// Each section is one category, and missing keys take the defaults given here. A section with too
// long a name is skipped whole, while a sound type or 3-D mode out of range is replaced by 0 and
// the section kept.
void SndReadCategories(HProfile profile) {
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const wchar *section = ProfileSectionEnumNext(sections)) {
        if (StrLen(section) > SND_CATEGORY_NAME_CHARS) {
            LogPrintf(2, u"Sound: Category name '%s' is longer than seven characters", section);
            continue;
        }
        const i32 volume = ProfileGetInt(profile, section, u"Volume", 0, 0);
        const i32 effects = ProfileGetInt(profile, section, u"Effects", SND_MB_SILENCE, 0);
        const i32 minSounds = ProfileGetInt(profile, section, u"MinSounds", 4, 0);
        const i32 maxSounds = ProfileGetInt(profile, section, u"MaxSounds", 8, 0);
        i32 soundType = ProfileGetInt(profile, section, u"SoundType", 0, 0);
        i32 mode3d = ProfileGetInt(profile, section, u"3DMode", 0, 0);
        const i32 solo = ProfileGetInt(profile, section, u"Solo", 0, 0);
        const i32 mute = ProfileGetInt(profile, section, u"Mute", 0, 0);
        // Values the sounds cannot take are read as 0.
        if (soundType < 0 || soundType >= (i32)SND_NUM_TYPES) {
            LogPrintf(2, u"Sound: Category '%s' has sound type %d; 0 is used", section, soundType);
            soundType = 0;
        }
        if (mode3d < 0 || mode3d > 2) {
            LogPrintf(2, u"Sound: Category '%s' has 3-D mode %d; 0 is used", section, mode3d);
            mode3d = 0;
        }
        // Room for seven characters and the terminator. The zero fill matters because all eight
        // bytes are copied into the category below.
        char name[8] = {};
        OsStrWideToAnsi(name, section, sizeof(name));
        CSndCategory *category = SndGetCategory(SndMakeCategoryId(name));
        category->m_volume = volume;
        category->m_effects = effects;
        category->m_minSounds = minSounds;
        category->m_maxSounds = maxSounds;
        // The working limit starts at its maximum, and SndUpdateCategoryLimit then adjusts it.
        category->m_limit = maxSounds;
        category->m_soundType = (u32)soundType;
        category->m_3dMode = (u32)mode3d;
        category->m_solo = solo != 0;
        // Solo on one category concerns the others too, so a system-wide mark is set besides the
        // category's own.
        if (solo) SndSetAnySolo();
        category->m_mute = mute != 0;
        memcpy(category->m_name, name, sizeof(category->m_name));
        category->m_name[7] = 0;
        SndUpdateCategoryLimit(category);
    }
    HandleClose(sections);
}

bool SndLoadReverbPresets(const wchar *path) {
    // Runs before the path is checked, so occlusion is set back to 1 at once even when no presets
    // are loaded.
    SndOcclusionFade(1.0f, 0);
    if (!path) return false;
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, path)) {
        LogOpenFailure(u"eax init file", path);
        HandleClose(profile);
        return false;
    }
    SndReadReverbPresets(profile);
    HandleClose(profile);
    // Tests the total number of presets, so a file that opens but holds no sections gives false if
    // none were there before.
    return SndReverbGetPresetCount() != 0;
}

void SndReadReverbPresets(HProfile profile) {
    // The default record seen as 32-bit words, one per field. This relies on SndReverbProperties
    // being SND_REVERB_FIELDS fields of four bytes without padding.
    u32 defaults[SND_REVERB_FIELDS];
    memcpy(defaults, &SndReverbDefault(), sizeof(defaults));
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const wchar *section = ProfileSectionEnumNext(sections)) {
        u32 fields[SND_REVERB_FIELDS];
        for (u32 f = 0; f < SND_REVERB_FIELDS; ++f) {
            const PresetKey &key = s_presetKeys[f];
            if (SndReverbIsIntegerField(f)) {
                fields[f] = (u32)ProfileGetInt(profile, section, key.name, (i32)defaults[f], key.index);
            } else {
                // Float fields move as bits through memcpy. A plain conversion would store 1.0 as
                // the integer 1 instead of its float pattern 0x3F800000, and the preset would then
                // read a tiny number.
                float def;
                memcpy(&def, &defaults[f], sizeof(def));
                const float value = ProfileGetFloat(profile, section, key.name, def, key.index);
                memcpy(&fields[f], &value, sizeof(value));
            }
        }
        SndReverbProperties preset;
        memcpy(&preset, fields, sizeof(preset));
        SndReverbAddPreset(preset);
    }
    HandleClose(sections);
}

// Needs sound to be off. The steps depend on one another: the cache and faders come before the
// device, the device before the decode thread, and the voice mode after Init, when the channel
// counts can be read. A failure after the device is chosen undoes the start through SndShutdown.
void SndInitialize(u32 seed) {
    MainState &state = State();
    ASSERTMSG(SndIsOff(), "s_device == &s_noneDevice");
    state.time = state.startTime = state.lastFadeStep = state.last3dUpdate = ExeTimeGetMs();
    state.elapsed = 0;
    state.stepped = false;
    state.headroom = 1.0f;
    SndSetGlobalVariable(SND_VAR_STARTED, 0);
    // Zero asks for a random seed; another value makes the script random sequence repeatable.
    if (!seed) seed = RandNext();
    g_sndScriptSeam.Get()->seedRandom(seed);
    g_sndCacheSeam.Get()->initialize();
    state.cacheStarted = true;
    // Puts every type at full level with no fade, so fades left from an earlier run do not carry
    // over.
    for (SndTypeFader &fader : state.faders) fader.Start(1.0f, 0, state.time.load());
    SndDevice *device = ChooseDevice(state.deviceCode, state.device);
    if (device == SndGetNoneDevice()) {
        if (state.deviceCode != SND_DEVICE_NONE)
            LogPrintfA(1, "Sound: no output device of kind %u; sound is off", state.deviceCode);
        // Sound stays off but the cache stays started, so SndUpdate goes on serving it and
        // SndShutdown is still needed to stop it.
        return;
    }
    // Set before Init so that SndShutdown, on a failure below, shuts this device down and puts the
    // none device back.
    state.device = device;
    device->SetForceStereo(state.optimizeStereo);
    if (!device->Init()) {
        LogPrintfA(2, "Sound failed to init");
        SndShutdown();
        return;
    }
    if (!g_sndDecodeSeam.Get()->threadStart()) {
        LogPrintfA(2, "Sound decode thread failed to init");
        SndShutdown();
        return;
    }
    RecomputeVoiceMode();
    ApplyStartListener();
    char name[REPORT_NAME_CHARS + 1] = {}, vendor[REPORT_VENDOR_CHARS + 1] = {};
    StrCopyA(name, device->GetName(), arrsize(name));
    StrCopyA(vendor, device->GetVendor(), arrsize(vendor));
    OsSetSoundInfo(name, vendor, device->GetHardware2dChannels(), device->GetHardware3dChannels(),
                   device->GetEaxLevel());
    // These writes also notify the music module, so they wait until device and decode thread are
    // running.
    SndSetGlobalVariable(SND_VAR_MUSIC_STATE, 0);
    SndSetGlobalVariable(SND_VAR_MUSIC_STATE2, 0);
    SndSetGlobalVariable(SND_VAR_MAP, 0);
}

// Swaps the device while sound is on. What uses its buffers is stopped first: instances, music,
// the decode thread and cached audio, in that order, then the device itself.
void SndReinitialize() {
    MainState &state = State();
    if (SndIsOff()) return;
    SndStopAllInstances();
    g_sndMusicSeam.Get()->shutdownAll();
    state.device->ClearFailure();
    g_sndDecodeSeam.Get()->threadStop();
    // Script entries stay in the cache with their bytes: only the device's buffers must be gone.
    g_sndCacheSeam.Get()->flushAudio();
    state.device->Shutdown();
    const SndDeviceProcs *devices = g_sndDeviceSeam.Get();
    // DirectSound is taken if it is preferred or the voice mode is a hardware one; otherwise FMOD
    // is used. The mode counts here even with FMOD preferred.
    SndDevice *device =
        OrNone(state.deviceCode == SND_DEVICE_DSOUND || state.voiceMode != SND_VOICE_MODE_SOFTWARE
                   ? devices->dsDevice()
                   : devices->fmodDevice());
    state.device = device;
    device->SetForceStereo(state.optimizeStereo);
    if (!device->Init()) {
        LogPrintfA(2, "Sound failed to re-initialize");
        SndShutdown();
        return;
    }
    if (!g_sndDecodeSeam.Get()->threadStart()) {
        LogPrintfA(2, "Sound decode thread failed to re-initialize");
        SndShutdown();
        return;
    }
    // The new device can have another number of 3-D channels, and in full hardware mode the limit
    // depends on it.
    RecomputeVoiceLimit();
    ApplyStartListener();
}

// Stops users before what they use: instances and music, then the decode thread, then the cache,
// and the device last, since cache entries can hold its buffers. It also runs after a failed
// start, which is why the cache is guarded by its flag. Options and user volumes are kept for the
// next start.
void SndShutdown() {
    MainState &state = State();
    FreeVariablesAndCallbacks();
    SndDestroyAllInstances();
    g_sndMusicSeam.Get()->shutdownAll();
    state.device->ClearFailure();
    g_sndDecodeSeam.Get()->threadStop();
    if (state.cacheStarted) {
        g_sndCacheSeam.Get()->shutdown();
        state.cacheStarted = false;
    }
    ASSERTMSG(!g_sndCacheSeam.Get()->getBytes(), "!s_cacheBytes");
    ASSERTMSG(!SndHasOneShots(), "!s_checkSnd.Head()");
    state.device->Shutdown();
    SndReverbClear();
    SndDeleteCategories();
    state.device = SndGetNoneDevice();
    // The variables were unlinked at the top, so no table entry points into the pool when its
    // blocks go.
    state.keyValuePool.FreeAll("KeyValue");
    // A stopped system starts afresh: no voices are in use.
    state.headroom = 1.0f;
}

// One step per frame. Finished decodes and one-shots are cleared before pending sounds start, and
// scripts run before the 3-D update so that voices they start are placed in the same frame. The
// clock is read once, so the whole step uses a single time.
void SndUpdate() {
    MainState &state = State();
    const u32 now = ExeTimeGetMs();
    // The unsigned difference stays right when the millisecond clock wraps. A stall of 5000 ms
    // counts as 200, which keeps the headroom from jumping.
    state.elapsed = state.stepped ? std::min(now - state.lastStep, MAX_ELAPSED_MS) : 0;
    state.time = now;
    const SndCacheProcs *cache = g_sndCacheSeam.Get();

    g_sndDecodeSeam.Get()->taskCleanup();
    SndCheckOneShots();
    // Before the first start and after the stop there is no cache to serve.
    if (state.cacheStarted) cache->updatePending();
    SndRunScripts();

    const SndDetailPreset &preset = state.preset;
    if (state.voiceMode == SND_VOICE_MODE_SOFTWARE) {
        // Once the interval has passed, an update is asked for by itself. Before that, levels 0
        // and 1 drop earlier requests to save work, while higher levels let a SndMarkDirty through
        // at once.
        if (now - state.last3dUpdate >= preset.software3dIntervalMs)
            state.dirty3d = true;
        else if (state.detailLevel < 2)
            state.dirty3d = false;
    } else if (now - state.last3dUpdate >= preset.hardware3dIntervalMs) {
        state.dirty3d = true;
    }
    SndDevice *fmod = g_sndDeviceSeam.Get()->fmodDevice();
    // The FMOD device is updated each frame. Another device waits for a request and a fresh
    // listener, and a request without a listener stays pending.
    if ((fmod && state.device == fmod) || (state.dirty3d && state.listenerSet)) {
        state.device->UpdateListener(state.listener.position, state.listener.facing);
        SndReverbUpdate();
        SndUpdateVoices();
        state.dirty3d = state.listenerSet = false;
        state.last3dUpdate = now;
    }

    SndUpdateEnvelopes();
    SndUpdateOcclusion();
    g_sndMusicSeam.Get()->update();

    // Fades move in coarse steps of the preset's interval, because each step goes through every
    // sound of the type. Faders that are not active cost nothing here.
    if (now - state.lastFadeStep >= preset.fadeStepMs) {
        state.lastFadeStep = now;
        for (u32 type = 0; type < SND_NUM_TYPES; ++type) {
            if (!state.faders[type].active) continue;
            state.faders[type].Advance(now);
            ApplyTypeVolume(type);
        }
    }

    if (state.cacheStarted) cache->trim();

    const u32 queued = SndGetQueuedCount(), streaming = SndGetStreamingCount();
    // Streams are left out of the count. The comparison guards the unsigned subtraction, which
    // would wrap to a huge number if streaming were larger.
    const float used = (float)(queued > streaming ? queued - streaming : 0);
    // With 11 of 44 voices in use the target is 0.75. A limit of 0 counts as fully used, which
    // also avoids a division by zero.
    const float target =
        1.0f - (state.voiceLimit ? std::clamp(used / (float)state.voiceLimit, 0.0f, 1.0f) : 1.0f);
    const float seconds = (float)state.elapsed / 1000.0f;
    // Inside the gap nothing moves, so small changes in voice count do not make the headroom
    // flutter. From 1.0 with target 0.75, the fall is 0.25 per second, or 0.004 in a 16 ms frame;
    // a rise from 0.5 toward 1.0 goes at 0.03 per second and stops near 0.9.
    if (target > state.headroom + HEADROOM_GAP)
        state.headroom += seconds * std::min(target - state.headroom, HEADROOM_RISE);
    else if (target < state.headroom - HEADROOM_GAP)
        state.headroom -= seconds * std::min(state.headroom - target, HEADROOM_FALL);
    state.headroom = std::clamp(state.headroom, 0.0f, 1.0f);

    SndUpdateCategoryLimits();
    state.device->Update();
    // A device failure turns sound off within the step. The lines after it touch just the module's
    // own state, so they still work with the none device.
    if (state.device->HasFailed()) {
        LogPrintfA(2, "A serious sound error occurred, turning off sound.");
        SndShutdown();
    }
    LogDistanceChanges();
    // Uses the time read at the top, so time spent inside this step counts toward the next one.
    state.lastStep = now;
    state.stepped = true;
}

// Returns null for a request without a handle. Otherwise a handle is made even while sound is off;
// it then has no instance, and the functions that take it treat it as a sound that is not playing.
HSound SndPlayFile(const wchar *fileName, const SndPlayInfo &info) {
    ASSERTMSG(fileName, "filename");
    u32 flags = info.flags;
    CSoundHandle *object = nullptr;
    HSound handle = nullptr;
    if (flags & SND_FLAG_NO_HANDLE) {
        // A looping sound without a handle could not be stopped by its caller.
        ASSERTMSG((info.flags & SND_FLAG_LOOPING) == 0, "(info.flags & SND_FLAG_LOOPING) == 0");
        flags |= SND_FLAG_NO_HANDLE_REQUEST;
    } else {
        object = new CSoundHandle;
        handle = (HSound)HandleCreate(object, "HSound", SND_HANDLE_ACCESS_KEY, nullptr, nullptr);
    }
    if (!SndIsOff()) {
        // A distance of 0 means none was given, so the flag goes. This matters for SndPlayAt,
        // which sets the flag whatever the distance is.
        if (info.distance == 0) flags &= ~SND_FLAG_DISTANCE;
        // Panning and 3-D placement exclude each other; an explicit pan wins.
        if ((flags & SND_FLAG_PAN) && (flags & SND_FLAG_3D)) flags &= ~SND_FLAG_3D;
        g_sndCacheSeam.Get()->play(fileName, object, flags, info);
    }
    return handle;
}

HSound SndPlay(const wchar *fileName, u32 flags) {
    ASSERTMSG(!(flags & SND_PLAY_NOT_ALLOWED), "! (flags & NOT_ALLOWED)");
    SndPlayInfo info;
    info.flags = flags;
    return SndPlayFile(fileName, info);
}

HSound SndPlayAt(const wchar *fileName, u32 flags, const MathVec3 &position, float distance) {
    ASSERTMSG(!(flags & SND_PLAY_AT_NOT_ALLOWED), "! (flags & NOT_ALLOWED)");
    SndPlayInfo info;
    info.flags = flags | SND_FLAG_3D | SND_FLAG_DISTANCE;
    info.position = position;
    info.distance = distance;
    return SndPlayFile(fileName, info);
}

namespace {

// A null result is normal: the handle is valid but no sound is attached. An invalid handle is a
// caller's error and asserts.
CSound *Instance(HSound handle) {
    auto *object = (CSoundHandle *)HandleGetObject(handle, SND_HANDLE_ACCESS_KEY);
    ASSERTMSG(object, "handle");
    return object->m_instance;
}

} // namespace

// With a fade, the voice must be handed to the decode thread before the instance is deleted: the
// fade takes its own reference, which keeps the voice alive after the instance lets go. Without a
// fade or a buffer, the deletion ends the sound at once.
void SndStop(HSound handle, u32 fadeMs) {
    CSound *instance = Instance(handle);
    if (!instance) return;
    instance->StopScript(fadeMs);
    if (fadeMs && instance->GetBuffer())
        g_sndDecodeSeam.Get()->fadeOutVoice(instance->GetBuffer(), fadeMs, instance->GetVolume());
    delete instance;
}

// Fades are set up while the instances and their voices still exist; destroying the instances
// first would leave nothing to fade.
void SndStopAll(u32 fadeMs) {
    SndFadeAllVoices(fadeMs);
    g_sndMusicSeam.Get()->stopAll();
    g_sndMusicSeam.Get()->shutdownAll();
    SndDestroyAllInstances();
}

void SndDetach(HSound handle) {
    if (CSound *instance = Instance(handle)) instance->DetachHandle();
}

// True for as long as an instance is attached, even one that has no buffer yet, so it does not
// promise that something can be heard.
bool SndIsPlaying(HSound handle) {
    return Instance(handle) != nullptr;
}

void SndSetVolume(HSound handle, float volume) {
    ASSERTMSG(volume >= SND_MIN_VOLUME, "volume >= SND_MIN_VOLUME");
    ASSERTMSG(volume <= SND_MAX_VOLUME, "volume <= SND_MAX_VOLUME");
    if (CSound *instance = Instance(handle)) instance->SetVolume(volume);
}

bool SndSetPosition(HSound handle, const MathVec3 &position) {
    CSound *instance = Instance(handle);
    if (!instance) return false;
    instance->SetPosition(position);
    return true;
}

float SndGetLevel(HSound handle) {
    CSound *instance = Instance(handle);
    return instance ? instance->GetLevel() : 0.0f;
}

// A sound without a script context ignores the call; the value is not kept for later.
void SndSetScriptVariable(HSound handle, u32 key, i32 value) {
    CSound *instance = Instance(handle);
    if (instance && instance->GetContext())
        g_sndScriptSeam.Get()->setVariable(instance->GetContext(), key, value);
}

// Applies the new volume at once instead of at the next fade step. Scales are compared after
// conversion, so a change of less than one millibel may be dropped without work.
void SndSetTypeVolume(u32 type, float scale) {
    MainState &state = State();
    ASSERTMSG(type < arrsize(state.volume), "(unsigned)type < arrsize(s_volume)");
    // A scale that is no number counts as silence.
    const i32 volume = SndLinearToMb(std::isnan(scale) ? 0.0f : std::clamp(scale, 0.0f, 1.0f));
    if (volume == state.volume[type]) return;
    state.volume[type] = volume;
    ApplyTypeVolume(type);
}

// Converted back from whole millibels, so a scale of 0.8 reads as about 0.801.
float SndGetTypeVolume(u32 type) {
    MainState &state = State();
    ASSERTMSG(type < arrsize(state.volume), "(unsigned)type < arrsize(s_volume)");
    return std::clamp(SndMbToLinear(state.volume[type]), 0.0f, 1.0f);
}

void SndFadeTypeVolume(u32 type, float scale, u32 ms) {
    ASSERTMSG(type < SND_NUM_TYPES, "type < SND_NUM_TYPES");
    ASSERTMSG(scale >= 0.0f && scale <= 1.0f, "scale >= 0.0f && scale <= 1.0f");
    // Takes the current time and not the time of the last step, so a fade begun between two frames
    // keeps its full length.
    State().faders[type].Start(scale, ms, ExeTimeGetMs());
}

// Marking the faders active makes the next fade step of SndUpdate apply the change, since inactive
// ones are skipped there. The volumes of the types themselves stay as they are.
void SndSetMasterVolume(float scale) {
    const float master = std::isnan(scale) ? 0.0f : std::clamp(scale, 0.0f, 1.0f);
    for (SndTypeFader &fader : State().faders) {
        fader.master = master;
        fader.active = true;
    }
}

// Millibels add where linear volumes multiply: a fader level of -602 and a user volume of -193
// give -795, about 0.4.
i32 SndGetTypeVolumeMb(u32 type) {
    MainState &state = State();
    ASSERTMSG(type < SND_NUM_TYPES, "type < SND_NUM_TYPES");
    return state.faders[type].level + state.volume[type];
}

void SndSetListener(const MathVec3 &position, const MathVec3 &facing) {
    MainState &state = State();
    // Set even if the listener below is kept, because SndUpdate needs to know that a call came,
    // not that it moved something.
    state.listenerSet = true;
    // A position or facing that is no point at all keeps the last listener.
    if (!IsFinite(position) || !IsFinite(facing)) return;
    // Movement is measured from the stored listener and not from the last call, so a slow drift
    // adds up until it passes the threshold.
    const SndListener &stored = state.listener;
    const float dx = position.x - stored.position.x, dy = position.y - stored.position.y,
                dz = position.z - stored.position.z;
    const float dot = facing.x * stored.facing.x + facing.y * stored.facing.y + facing.z * stored.facing.z;
    if (dx * dx + dy * dy + dz * dz > state.preset.moveThresholdSq ||
        std::fabs(dot) < state.preset.turnThreshold)
        state.listener = {position, facing};
}

const SndListener &SndGetListener() {
    return State().listener;
}

// The range and default distance are kept here for SndGetAudibleRangeSq and SndGetDefaultDistance,
// and the device gets the full model. Distances of running sounds change with it, hence the
// request for a 3-D update.
void SndSetRolloff(float rolloff, float minFactor, float maxFactor, float defaultDistance) {
    ASSERTMSG(rolloff >= 0, "rolloff >= 0");
    ASSERTMSG(rolloff <= 10, "rolloff <= 10");
    MainState &state = State();
    const float range = maxFactor * defaultDistance;
    state.audibleRangeSq = range * range;
    state.defaultDistance = defaultDistance;
    state.dirty3d = true;
    state.device->SetRolloff(rolloff, minFactor, maxFactor, defaultDistance);
}

float SndGetAudibleRangeSq() {
    return State().audibleRangeSq;
}

float SndGetDefaultDistance() {
    return State().defaultDistance;
}

void SndSetDetailLevel(i32 level) {
    MainState &state = State();
    if (level == (i32)state.detailLevel) return;
    // Levels out of range go to the nearest valid one, so 9 becomes 4 and -1 becomes 0; without
    // this the preset and voice limit tables would be read past their ends.
    state.detailLevel = (u32)std::clamp<i32>(level, 0, SND_NUM_DETAIL_LEVELS - 1);
    state.preset = s_presets[state.detailLevel];
    RecomputeVoiceLimit();
}

u32 SndGetDetailLevel() {
    return State().detailLevel;
}

const SndDetailPreset &SndGetDetailPreset() {
    return State().preset;
}

// Gives out the live array, not a copy. Edits are noticed by LogDistanceChanges at the end of the
// next SndUpdate.
SndDistanceCategory *SndGetDistanceCategories(u32 *count) {
    *count = DISTANCE_CATEGORIES;
    return State().distances;
}

// Call SndSetHardware3d first when both are wanted: with hardware 3-D off, recomputing the voice
// mode clears this option again.
void SndSetEaxEnabled(u32 on) {
    State().eax = on ? 1 : 0;
    if (!on) SndReverbReset();
}

u32 SndGetEaxEnabled() {
    return State().eax;
}

// A real change re-starts the device while sound is on, which stops the playing sounds.
void SndSetHardware3d(u32 on) {
    SetDeviceOption(&State().hardware3d, on);
}

u32 SndGetHardware3d() {
    return State().hardware3d;
}

void SndSetOptimizeStereo(u32 on) {
    SetDeviceOption(&State().optimizeStereo, on);
}

u32 SndGetOptimizeStereo() {
    return State().optimizeStereo;
}

void SndSetGlobalFocus(u32 on) {
    State().globalFocus = on ? 1 : 0;
}

u32 SndGetGlobalFocus() {
    return State().globalFocus;
}

// Focus changes what is audible without changing a volume, so sounds and music must work out their
// volumes again.
void SndSetAppActive(u32 active) {
    State().appActive = active ? 1 : 0;
    SndReapplyVolumes();
    g_sndMusicSeam.Get()->applyTypeVolume(SND_TYPE_MUSIC);
}

u32 SndGetAppActive() {
    return State().appActive;
}

// With sound on, this can re-start the device twice, once for hardware 3-D and once for stereo, if
// both were on.
void SndResetOptions() {
    SndSetGlobalFocus(0);
    SndSetHardware3d(0);
    SndSetEaxEnabled(0);
    SndSetDetailLevel(DEFAULT_DETAIL_LEVEL);
    SndSetOptimizeStereo(0);
    for (u32 type = 0; type < SND_NUM_TYPES; ++type) SndSetTypeVolume(type, DEFAULT_TYPE_SCALE);
}

// Creates the variable on first use. Music variables notify the music module on each call, even
// when the value is the same as before.
i32 SndSetGlobalVariable(u32 key, i32 value) {
    MainState &state = State();
    KeyValue *record = state.variables.Find(key);
    if (!record) {
        record = (KeyValue *)state.keyValuePool.Alloc(sizeof(KeyValue), "KeyValue");
        // The pool gives raw memory, so the record is built in place to set up its hash link
        // before it is added.
        new (record) KeyValue{key, 0, {}};
        state.variables.Add(record, HashKeyU32::Hash(key));
    }
    record->value = value;
    if (IsMusicVariable(key)) g_sndMusicSeam.Get()->onVariable(key, value);
    return value;
}

// An unset variable cannot be told from one set to 0.
i32 SndGetGlobalVariable(u32 key) {
    const KeyValue *record = State().variables.Find(key);
    return record ? record->value : 0;
}

// Two separate notifications: during the first, the second state still has its old value.
void SndSetMusicState(i32 first, i32 second) {
    SndSetGlobalVariable(SND_VAR_MUSIC_STATE, first);
    SndSetGlobalVariable(SND_VAR_MUSIC_STATE2, second);
}

i32 SndGetMusicState() {
    return SndGetGlobalVariable(SND_VAR_MUSIC_STATE);
}

void SndSetMapVariable(i32 value) {
    SndSetGlobalVariable(SND_VAR_MAP, value);
}

// Does not look for an earlier record with the key. Adding a key twice makes two records, and
// SndRemoveCallback takes out one per call.
void SndAddCallback(SndCallbackProc fn, u32 key, unsigned_ptr value) {
    ASSERTMSG(fn, "fn");
    CallbackRecord *record = NEW(CallbackRecord){key, fn, value, {}};
    State().callbacks.Add(record, HashKeyU32::Hash(key));
}

void SndRemoveCallback(u32 key) {
    MainState &state = State();
    if (CallbackRecord *record = state.callbacks.Find(key)) {
        state.callbacks.Unlink(record);
        delete record;
    }
}

// An unknown key does nothing. The record is not read after the call, so a callback may remove its
// own key.
void SndCallCallback(u32 key) {
    if (const CallbackRecord *record = State().callbacks.Find(key)) record->fn(record->value);
}

u32 SndGetStatistic(u32 index) {
    switch (index) {
    case SND_STAT_VOICES: {
        const u32 queued = SndGetQueuedCount(), streaming = SndGetStreamingCount();
        // The same count as the headroom in SndUpdate: queued voices without the streams, held at
        // 0 instead of wrapping.
        return queued > streaming ? queued - streaming : 0;
    }
    case SND_STAT_STREAMS: return SndGetStreamingCount();
    case SND_STAT_SCRIPTS_WAITING: return SndGetScriptWaitingCount();
    case SND_STAT_CACHE_BYTES: return g_sndCacheSeam.Get()->getBytes();
    case SND_STAT_DECODES: return g_sndDecodeSeam.Get()->getFullDecodes();
    default: return 0;
    }
}

// The mute device counts as on: it is a device of its own, so starts and plays run as usual.
bool SndIsOff() {
    return State().device == SndGetNoneDevice();
}

bool SndIsEaxAvailable() {
    return State().device->GetEaxLevel() != 0;
}

bool SndIsHardware3dAvailable() {
    return State().device->GetHardware3dChannels() > HARDWARE_3D_MIN_VOICES;
}

u32 SndGetSpeakerConfig() {
    return State().device->GetSpeakerConfig();
}

SndDevice *SndGetDevice() {
    return State().device;
}

// Compares pointers, so it reports the device in use and not the preference. A missing device is
// null in the seam and cannot match, as state.device is not null.
u32 SndGetDeviceCode() {
    SndDevice *device = State().device;
    if (device == SndGetMuteDevice()) return SND_DEVICE_MUTE;
    const SndDeviceProcs *devices = g_sndDeviceSeam.Get();
    if (device == devices->fmodDevice()) return SND_DEVICE_FMOD;
    if (device == devices->dsDevice()) return SND_DEVICE_DSOUND;
    return SND_DEVICE_NONE;
}

u32 SndGetVoiceMode() {
    return State().voiceMode;
}

u32 SndGetVoiceLimit() {
    return State().voiceLimit;
}

float SndGetHeadroom() {
    return State().headroom;
}

// The time of the current or last step, not the clock itself, so it stands still between frames.
u32 SndGetTimeMs() {
    return State().time;
}

u32 SndGetElapsedMs() {
    return State().elapsed;
}

float SndGetTimeSeconds() {
    // The subtraction is unsigned, so it stays right if the millisecond clock wraps after the
    // start.
    const MainState &state = State();
    return (float)(state.time - state.startTime) / 1000.0f;
}

float SndGetElapsedSeconds() {
    return (float)State().elapsed / 1000.0f;
}

// A request, not an update: SndUpdate acts on it, and on devices other than FMOD it waits for a
// SndSetListener call too.
void SndMarkDirty() {
    State().dirty3d = true;
}
