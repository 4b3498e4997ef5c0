/*
 * Implements three test doubles: a data cache, a set of sound script procedures and a recording
 * device, each plugged into the engine through a seam. A test describes files by name first; Play
 * then finds or makes an entry, whose constructor creates a buffer on the current device, and
 * starts an instance on it. The cache and script state live in function-local statics that outlast
 * a single test, so the register and unregister calls also reset them. Entries release their
 * buffers through the current device, so they have to go while that device is still in place.
 */
#include "tests/engine/sound/sndfake.h"

#include "base/core/heap.h"
#include "base/rtl/list.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// What a test says about one file. The defaults are one second of mono: 44100 samples of 2 bytes
// are 88200 bytes. SndFakeSetFile and SndFakeSetTone fill the first four fields by position, so
// their order matters.
struct FileInfo {
    u32 channels = 1;
    u32 bytes = 88200;
    u32 samplesPerSec = 44100;
    bool missing = false;
    bool pending = false;
    bool script = false;
    i16 level = 0; // a square wave of this level (440-sample period); 0: no samples (silence)
};

class FakeEntry final : public CSndCache {
public:
    FakeEntry(const std::u16string &name, u32 flags, const FileInfo &file)
        : m_name(name), m_flags(flags), m_pending(file.pending), m_script(file.script) {
        // The list links live inside CSound at an offset the engine supplies, so it must be set
        // before AddSound links the first instance.
        m_sounds.SetLinkOffset(SndGetInstanceCacheLinkOffset());
        m_format = {SND_FORMAT_PCM,
                    (u16)file.channels,
                    file.samplesPerSec,
                    file.samplesPerSec * file.channels * 2,
                    (u16)(file.channels * 2),
                    16,
                    0};
        // Missing files and scripts keep a null m_buffer, which GetVoice passes on as a null
        // voice.
        if (!file.missing && !file.script) {
            std::vector<i16> samples;
            if (file.level) {
                samples.resize(file.bytes / 2);
                // Half a period in values: 44100 / 200 gives 220 for mono, so values 0 to 219 are
                // +level and 220 to 439 are -level, a tone of about 100 Hz.
                const u32 half = file.samplesPerSec / 200 * file.channels;
                for (size_t i = 0; i < samples.size(); ++i)
                    samples[i] = (i16)(((i / half) & 1) ? -file.level : file.level);
            }
            m_buffer = SndGetDevice()->CreateSound(flags, m_format, file.bytes,
                                                   samples.empty() ? nullptr : samples.data());
        }
    }
    ~FakeEntry() override {
        if (m_buffer) SndGetDevice()->Release(m_buffer);
    }
    void AddSound(CSound *sound) override { m_sounds.LinkTail(sound); }
    void RemoveSound(CSound *sound) override { m_sounds.Unlink(sound); }
    void ReleaseBufferBytes() override {}
    const SndWaveFormat &GetFormat() const override { return m_format; }
    const wchar *GetName() const override { return m_name.c_str(); }
    u32 GetFlags() const override { return m_flags; }
    // Hands out a duplicate with a reference of its own, so the entry's buffer stays until the
    // destructor releases it.
    SndVoice *GetVoice() override { return m_buffer ? SndGetDevice()->DuplicateBuffer(m_buffer) : nullptr; }
    HDecodeTask CreateDecodeTask() override { return nullptr; }
    // Reports completion and leaves *voice as it was, in line with CreateDecodeTask, which makes
    // no task.
    bool PollDecodeTask(HDecodeTask *task, SndVoice **voice) override { return true; }
    void Invalidate() override {}
    void AddBufferBytes() override {}
    void UpdateFilter(u32 ms) override {}
    float GetFilterLevel() const override { return 0; }
    bool HasScript() const override { return m_script; }

    std::u16string m_name;
    u32 m_flags;
    SndWaveFormat m_format;
    bool m_pending, m_script;
    SndVoice *m_buffer = nullptr;
    TList<CSound> m_sounds;
};

struct FakeCache {
    std::map<std::u16string, FileInfo> files;
    // Held by pointer so that an entry keeps its address when the vector grows; instances are
    // created with that address.
    std::vector<std::unique_ptr<FakeEntry>> entries;
    u32 refreshes[SND_NUM_TYPES] = {};
};

FakeCache &Cache() {
    static FakeCache s_cache;
    return s_cache;
}

// Entries differ by file and by the buffer capabilities the flags ask for.
constexpr u32 CAPABILITY_FLAGS = SND_FLAG_PAN | SND_FLAG_PITCH | SND_FLAG_3D;

void Play(const wchar *name, CSoundHandle *handle, u32 flags, const SndPlayInfo &info) {
    FakeCache &cache = Cache();
    FakeEntry *entry = nullptr;
    for (auto &candidate : cache.entries) {
        if (candidate->m_name == name &&
            (candidate->m_flags & CAPABILITY_FLAGS) == (flags & CAPABILITY_FLAGS))
            entry = candidate.get();
    }
    // A unique sound that already has an instance is dropped here, before a new instance is made
    // for the handle.
    if (entry && (flags & SND_FLAG_UNIQUE) && entry->m_sounds.Head()) return;
    if (!entry) {
        // An unknown name gets the default file. The entry takes what it needs from the record
        // now, so later SndFakeSet calls do not change an entry already made.
        auto found = cache.files.find(name);
        cache.entries.push_back(std::make_unique<FakeEntry>(
            name, flags, found == cache.files.end() ? FileInfo{} : found->second));
        entry = cache.entries.back().get();
    }
    CSound *sound = SndCreateInstance(entry, handle, info, flags);
    // The instance stays linked but unplayed, which is how a file whose data has not arrived looks
    // to the engine.
    if (entry->m_pending) return;
    if (entry->m_script) {
        sound->StartScript(nullptr);
    } else if (!sound->Play()) {
        delete sound;
    }
}

void ForEachSound(u32 type) {
    FakeCache &cache = Cache();
    // A type outside the range still walks the sounds below; it just has no counter.
    if (type < SND_NUM_TYPES) ++cache.refreshes[type];
    for (auto &entry : cache.entries) {
        for (CSound *sound = entry->m_sounds.Head(); sound;) {
            // Taken before the update, so the walk can go on even if the call unlinks the sound.
            CSound *next = entry->m_sounds.Next(sound);
            sound->UpdateTypeVolume(type);
            sound = next;
        }
    }
}

void Shutdown() {
    // An entry must not be freed while instances are still linked to it, so a leftover one stops
    // the run at once.
    for (auto &entry : Cache().entries)
        if (entry->m_sounds.Head()) abort();
    Cache().entries.clear();
}

// The device's buffers go; script entries stay with their instances.
void FlushAudio() {
    auto &entries = Cache().entries;
    // Runs from the back, because erasing shifts only the entries behind i, which have been
    // visited: with three entries the order is 2, 1, 0.
    for (size_t i = entries.size(); i-- > 0;) {
        if (entries[i]->m_script) continue;
        if (entries[i]->m_sounds.Head()) abort();
        entries.erase(entries.begin() + (long)i);
    }
}

void Nothing() {}

u32 NoBytes() {
    return 0;
}

const SndCacheProcs s_procs = {Nothing, Shutdown, Play, Nothing, Nothing, FlushAudio, ForEachSound, NoBytes};

} // namespace

void SndFakeCacheRegister() {
    g_sndCacheSeam.Register(&s_procs);
}

void SndFakeCacheUnregister() {
    Cache().entries.clear();
    Cache().files.clear();
    SndFakeResetCounts();
    g_sndCacheSeam.Register(nullptr);
}

void SndFakeSetFile(const std::u16string &name, u32 channels, u32 bytes, u32 samplesPerSec) {
    // Replaces the whole record, so an earlier pending, script or tone setting for the name is
    // lost.
    Cache().files[name] = {channels, bytes, samplesPerSec, false};
}

void SndFakeSetTone(const std::u16string &name, u32 bytes, i16 level) {
    Cache().files[name] = {1, bytes, 44100, false};
    Cache().files[name].level = level;
}

void SndFakeSetMissing(const std::u16string &name) {
    // Creates a default record if the name is new and otherwise changes just this flag; the
    // pending and script setters work the same way.
    Cache().files[name].missing = true;
}

void SndFakeSetPending(const std::u16string &name) {
    Cache().files[name].pending = true;
}

void SndFakeSetScript(const std::u16string &name) {
    Cache().files[name].script = true;
}

namespace {

class FakeContext final : public CRefObject {
public:
    i32 reverb = -1;
    // Starts true, so the first TakeReverbChanged on a context returns 1 and later ones return 0.
    bool changed = true;
};
constexpr u32 FAKE_CONTEXT_KEY = 0x73637478; // 'sctx'
constexpr u32 FAKE_SCRIPT_PERIOD_MS = 1000;

struct FakeScripts {
    std::vector<i32> reverbs;
    u32 next = 0;
    u32 runs = 0;
};

FakeScripts &Scripts() {
    static FakeScripts s_scripts;
    return s_scripts;
}

FakeContext *ContextOf(HSndScriptContext context) {
    return (FakeContext *)HandleGetObject(context, FAKE_CONTEXT_KEY);
}

HSndScriptContext ContextCreate(HSndScriptCode, const MathVec3 &, float, u32) {
    FakeScripts &scripts = Scripts();
    auto *context = NEW(FakeContext);
    // The preset is picked when the context is made, not on each run. With the list {3, 5} the
    // first context gets 3, the second 5 and a third -1.
    context->reverb = scripts.next < scripts.reverbs.size() ? scripts.reverbs[scripts.next++] : -1;
    return (HSndScriptContext)HandleCreate(context, "HSndScriptContext", FAKE_CONTEXT_KEY, nullptr, nullptr);
}

u32 Run(HSndScriptContext) {
    ++Scripts().runs;
    return FAKE_SCRIPT_PERIOD_MS;
}

i32 GetReverb(HSndScriptContext context) {
    FakeContext *object = ContextOf(context);
    return object ? object->reverb : -1;
}

u32 TakeReverbChanged(HSndScriptContext context) {
    FakeContext *object = ContextOf(context);
    if (!object || !object->changed) return 0;
    object->changed = false;
    return 1;
}

} // namespace

void SndFakeScriptsRegister(const std::vector<i32> &reverbs) {
    // Static because the seam is given its address and uses it after this function returns.
    static SndScriptProcs s_scriptProcs;
    // Starting from the defaults keeps the procedures that are not replaced below valid.
    s_scriptProcs = g_sndScriptSeam.Defaults();
    s_scriptProcs.contextCreate = ContextCreate;
    s_scriptProcs.run = Run;
    s_scriptProcs.getReverb = GetReverb;
    s_scriptProcs.takeReverbChanged = TakeReverbChanged;
    Scripts() = {reverbs, 0, 0};
    g_sndScriptSeam.Register(&s_scriptProcs);
}

void SndFakeScriptsUnregister() {
    g_sndScriptSeam.Register(nullptr);
}

u32 SndFakeScriptRuns() {
    return Scripts().runs;
}

// Counts the entries held at the moment, so it drops again after Shutdown or FlushAudio.
u32 SndFakeEntryCount() {
    return (u32)Cache().entries.size();
}

u32 SndFakeRefreshCount(u32 type) {
    // The type indexes the array directly and must be below SND_NUM_TYPES.
    return Cache().refreshes[type];
}

void SndFakeResetCounts() {
    for (u32 &count : Cache().refreshes) count = 0;
}

void SndTestDevice::AddRef(SndVoice *voice) {
    ++Voice(voice)->refCount;
}

// Keeps the flags and the size; the format and the samples are not recorded. The new voice starts
// with one reference.
SndVoice *SndTestDevice::CreateSound(u32 flags, const SndWaveFormat &format, u32 bytes, const void *data) {
    Count("CreateSound");
    auto *voice = NEW(SndTestVoice);
    voice->flags = flags;
    voice->bytes = bytes;
    ++m_liveVoices;
    return (SndVoice *)voice;
}

SndVoice *SndTestDevice::DuplicateBuffer(SndVoice *voice) {
    Count("DuplicateBuffer");
    // A separate voice that inherits volume, pan and the other settings but has its own reference
    // and is stopped, unlike the mute device, which returns the same voice.
    auto *copy = NEW(SndTestVoice)(*Voice(voice));
    copy->refCount = 1;
    copy->playing = false;
    ++m_liveVoices;
    return (SndVoice *)copy;
}

void SndTestDevice::Play(const SndPlayInfo &info, const SndWaveFormat &format, SndVoice *voice) {
    Count("Play");
    // No method of this device sets a played voice back to stopped, so it counts as playing until
    // a test clears the flag.
    Voice(voice)->playing = true;
    Voice(voice)->volume = info.effectiveVolume;
    m_played.push_back(info);
}

bool SndTestDevice::IsPlaying(SndVoice *voice) {
    return Voice(voice)->playing;
}

void SndTestDevice::Release(SndVoice *voice) {
    Count("Release");
    // With two references the first release leaves one and returns; the second frees the voice and
    // lowers m_liveVoices, which therefore shows leaked voices.
    if (--Voice(voice)->refCount) return;
    delete Voice(voice);
    --m_liveVoices;
}

void SndTestDevice::SetRolloff(float rolloff, float minFactor, float maxFactor, float defaultDistance) {
    Count("SetRolloff");
    m_rolloff[0] = rolloff;
    m_rolloff[1] = minFactor;
    m_rolloff[2] = maxFactor;
    m_rolloff[3] = defaultDistance;
}

void SndTestDevice::SetFrequency(SndVoice *voice, u32 hz) {
    Count("SetFrequency");
    Voice(voice)->frequency = hz;
}

void SndTestDevice::UpdateListener(const MathVec3 &position, const MathVec3 &front) {
    Count("UpdateListener");
    m_listener = position;
}

void SndTestDevice::SetReverb(const SndReverbProperties &properties) {
    Count("SetReverb");
    m_reverb = properties;
}

void SndTestDevice::SetPan(SndVoice *voice, float pan) {
    Count("SetPan");
    Voice(voice)->pan = pan;
}

void SndTestDevice::SetPosition(SndVoice *voice, const MathVec3 &position) {
    Count("SetPosition");
    Voice(voice)->position = position;
}

void SndTestDevice::SetBufferEffects(SndVoice *voice, const SndEffectProperties &properties) {
    Count("SetBufferEffects");
    Voice(voice)->effects = properties;
}

void SndTestDevice::SetVolume(SndVoice *voice, i32 millibels) {
    Count("SetVolume");
    Voice(voice)->volume = millibels;
}

// Forgets the recorded calls and plays only. Live voices, the answers a test configured and the
// last rolloff, reverb and listener values stay.
void SndTestDevice::Reset() {
    m_calls.clear();
    m_played.clear();
}

namespace {

SndTestDevice *s_testDevice;

SndDevice *TestDevice() {
    return s_testDevice;
}

SndDevice *NoDevice() {
    return nullptr;
}

// The slots go by position: the kit device first, then the other output device, which is reported
// as absent.
const SndDeviceProcs s_deviceProcs = {TestDevice, NoDevice};

} // namespace

void SndTestDeviceRegister(SndTestDevice *device) {
    // The device is borrowed, not owned, and must outlive its registration. Passing null clears
    // the pointer and the seam together.
    s_testDevice = device;
    g_sndDeviceSeam.Register(device ? &s_deviceProcs : nullptr);
}
