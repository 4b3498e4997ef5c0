// Stand-ins for the sound system's tests, fuzzer and benchmark: a data cache whose entries hold PCM at once
// (a device buffer made when the entry is), and a device that records what it is asked.
#pragma once

#include "engine/sound/sndcache.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndhooks.h"
#include "engine/sound/sndsound.h"

#include <map>
#include <string>
#include <vector>

// The data cache. Every file is 16-bit PCM, by default one second of 44.1 kHz mono; SndFakeSetFile describes
// a file otherwise, and a file named as missing makes an entry without data.
void SndFakeCacheRegister();
void SndFakeCacheUnregister();
void SndFakeSetFile(const std::u16string &name, u32 channels, u32 bytes, u32 samplesPerSec = 44100);
// A mono 44.1 kHz file of the bytes holding a square wave of about 100 Hz at the level (what a mixer hears).
void SndFakeSetTone(const std::u16string &name, u32 bytes, i16 level);
void SndFakeSetMissing(const std::u16string &name);
// A file whose data never arrives: its instances wait in the voice queue.
void SndFakeSetPending(const std::u16string &name);
// A file that is a sound script: its instances start scripts (SndFakeScriptsRegister's).
void SndFakeSetScript(const std::u16string &name);
// Entries made, and the type-volume refreshes the cache was asked for per sound type.
u32 SndFakeEntryCount();
u32 SndFakeRefreshCount(u32 type);
void SndFakeResetCounts();

// Sound scripts: every context runs each second and picks the next reverb preset of a list (-1 once the
// list is used up), reporting the change once.
void SndFakeScriptsRegister(const std::vector<i32> &reverbs);
void SndFakeScriptsUnregister();
u32 SndFakeScriptRuns();

struct SndTestVoice {
    u32 refCount = 1;
    u32 flags = 0;
    u32 bytes = 0;
    bool playing = false;
    i32 volume = 0;
    float pan = 0;
    u32 frequency = 0;
    SndEffectProperties effects{};
    MathVec3 position{};
};

// A device that records its calls. Registered as the kit device (SND_DEVICE_FMOD) by SndTestDeviceRegister.
class SndTestDevice final : public SndDevice {
public:
    void AddRef(SndVoice *voice) override;
    SndVoice *CreateSound(u32 flags, const SndWaveFormat &format, u32 bytes, const void *data) override;
    void Shutdown() override { Count("Shutdown"); }
    SndVoice *DuplicateBuffer(SndVoice *voice) override;
    u32 HasFailed() override {
        Count("HasFailed");
        return m_failed;
    }
    const char *GetName() override { return "Test Device"; }
    u32 GetEaxLevel() override { return m_eaxLevel; }
    u32 GetHardware2dChannels() override { return m_hardware2d; }
    u32 GetHardware3dChannels() override { return m_hardware3d; }
    bool Init() override {
        Count("Init");
        return m_initResult;
    }
    void Play(const SndPlayInfo &info, const SndWaveFormat &format, SndVoice *voice) override;
    bool IsPlaying(SndVoice *voice) override;
    void Release(SndVoice *voice) override;
    void SetRolloff(float rolloff, float minFactor, float maxFactor, float defaultDistance) override;
    void ClearFailure() override { Count("ClearFailure"); }
    void Update() override { Count("Update"); }
    void SetFrequency(SndVoice *voice, u32 hz) override;
    void UpdateListener(const MathVec3 &position, const MathVec3 &front) override;
    void SetReverb(const SndReverbProperties &properties) override;
    void SetPan(SndVoice *voice, float pan) override;
    void SetPosition(SndVoice *voice, const MathVec3 &position) override;
    void SetBufferEffects(SndVoice *voice, const SndEffectProperties &properties) override;
    void SetVolume(SndVoice *voice, i32 millibels) override;

    static SndTestVoice *Voice(SndVoice *voice) { return (SndTestVoice *)voice; }
    u32 Calls(const std::string &name) const {
        auto found = m_calls.find(name);
        return found == m_calls.end() ? 0 : found->second;
    }
    void Reset();

    std::map<std::string, u32> m_calls;
    bool m_initResult = true;
    u32 m_failed = 0;
    u32 m_eaxLevel = 0, m_hardware2d = 0, m_hardware3d = 0;
    u32 m_liveVoices = 0;
    std::vector<SndPlayInfo> m_played;
    SndReverbProperties m_reverb{};
    MathVec3 m_listener{};
    float m_rolloff[4] = {};

private:
    void Count(const char *name) { ++m_calls[name]; }
};

// Registers the device as the kit device (null: none).
void SndTestDeviceRegister(SndTestDevice *device);
