// The fixture of the data cache's and the decode thread's tests: the real cache and decode thread (passes run
// by the test, on its thread), the recording device, and the build's MP3 vectors by path. A recording mute
// device stands in where voices must play (streams): it forwards to the mute device and keeps the sizes of
// the regions locked in its voices.
#pragma once

#include "base/rtl/file.h"
#include "engine/sound/sndcache.h"
#include "engine/sound/snddecode.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndhooks.h"
#include "tests/engine/sound/mp3/mp3vectors.h"
#include "tests/engine/sound/sndtestfixture.h"
#include "tests/testutil.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class SndRecordingMute final : public SndDevice {
public:
    void AddRef(SndVoice *voice) override { Mute()->AddRef(voice); }
    SndVoice *CreateSound(u32 flags, const SndWaveFormat &format, u32 bytes, const void *data) override {
        ++m_created;
        return Mute()->CreateSound(flags, format, bytes, data);
    }
    void Shutdown() override { Mute()->Shutdown(); }
    SndVoice *DuplicateBuffer(SndVoice *voice) override { return Mute()->DuplicateBuffer(voice); }
    bool GetPosition(SndVoice *voice, u32 *position) override { return Mute()->GetPosition(voice, position); }
    bool Init() override { return Mute()->Init(); }
    bool Lock(SndVoice *voice, u32 offset, u32 bytes, void **region1, u32 *length1, void **region2,
              u32 *length2) override {
        m_locks.push_back(bytes);
        return Mute()->Lock(voice, offset, bytes, region1, length1, region2, length2);
    }
    void Play(const SndPlayInfo &info, const SndWaveFormat &format, SndVoice *voice) override {
        Mute()->Play(info, format, voice);
    }
    bool IsPlaying(SndVoice *voice) override { return Mute()->IsPlaying(voice); }
    void Release(SndVoice *voice) override { Mute()->Release(voice); }
    void StopLooping(SndVoice *voice) override {
        ++m_stops;
        Mute()->StopLooping(voice);
    }
    void UpdateListener(const MathVec3 &position, const MathVec3 &front) override {
        Mute()->UpdateListener(position, front);
    }
    void Unlock(SndVoice *voice, void *region1, u32 length1, void *region2, u32 length2) override {
        Mute()->Unlock(voice, region1, length1, region2, length2);
    }

    std::vector<u32> m_locks;
    u32 m_created = 0, m_stops = 0;

private:
    static SndDevice *Mute() { return SndGetMuteDevice(); }
};

class SndDataTest : public SndTestFixture {
protected:
    void SetUp() override {
        SndTestFixture::SetUp();
        SndCacheRegister();
        DecodeRegister();
        DecodeThreadSetManual(true);
    }
    void TearDown() override {
        SndTestFixture::TearDown();
        g_sndDecodeSeam.Register(nullptr);
        g_sndDeviceSeam.Register(nullptr);
        DecodeThreadSetManual(false);
    }
    // Starts on the recording mute device (as the kit device, whose listener is updated every frame).
    void StartOnRecordingMute() {
        static SndRecordingMute *s_device;
        s_device = &m_mute;
        static const SndDeviceProcs s_procs = {[]() -> SndDevice * { return s_device; },
                                               []() -> SndDevice * { return nullptr; }};
        g_sndDeviceSeam.Register(&s_procs);
        Start(SND_DEVICE_FMOD);
    }
    // Frame steps of at most 100 ms, each followed by a pass of the decode thread.
    void Run(u32 ms) {
        while (ms) {
            const u32 step = ms < 100 ? ms : 100;
            Step(step);
            DecodeThreadPass();
            ms -= step;
        }
    }
    // Opens a file and waits for its read, so that a play of it finds it ready; close the handle after.
    static HFile Preload(const std::u16string &path) {
        HFile file = FileOpen(path.c_str(), FILE_OPEN_READ, nullptr);
        if (file) {
            u32 bytes = 0;
            FileUnlockData(file, FileLockData(file, &bytes));
        }
        return file;
    }
    // The path of a vector, or empty without it: a copy in this process's base folder. The file layer holds a
    // file it reads as a writer would (nobody else may open it meanwhile), so test processes running at once
    // must not share the build's copy.
    static std::u16string VectorPath(const std::string &name) {
        const std::string path = TestBaseFolder() + "vector-" + name + ".mp3";
        if (!std::filesystem::exists(path)) {
            const std::vector<u8> bytes = Mp3Vector(name);
            if (bytes.empty()) return std::u16string();
            std::ofstream(path, std::ios::binary).write((const char *)bytes.data(), (std::streamsize)bytes.size());
        }
        return std::u16string(path.begin(), path.end());
    }

    SndRecordingMute m_mute;
};

#define REQUIRE_VECTOR_PATH(path, name)                                                                      \
    const std::u16string path = VectorPath(name);                                                            \
    if (path.empty()) GTEST_SKIP() << "no vector " << (name) << " (sox and lame make them)"
