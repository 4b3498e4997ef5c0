// The mixer devices: levels, pan, resampling, 3-D distances, saturation, streams, shared samples, the output
// choice and the WAV and ALSA outputs. Voices are mixed by MixRender or by the frame step into a WAV file on
// the test clock; nothing needs a sound card.
#include "engine/sound/mixdev/mixdev.h"

#include "base/os/exe/exetime.h"
#include "base/os/osreg.h"
#include "platform/registry/pregistry.h"
#include "platform/soundout/psoundout.h"
#include "tests/engine/sound/sndtestfixture.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace mixdev_test {

namespace {

SndWaveFormat Format(u32 channels, u32 rate) {
    return {SND_FORMAT_PCM, (u16)channels, rate, rate * 2 * channels, (u16)(2 * channels), 16, 0};
}

std::vector<i16> Tone(u32 frames, u32 rate, float hz, float amplitude) {
    std::vector<i16> pcm(frames);
    for (u32 i = 0; i < frames; ++i)
        pcm[i] = (i16)std::lrint(amplitude * std::sin(2.0 * M_PI * hz * i / rate));
    return pcm;
}

double Rms(const std::vector<i16> &stereo, u32 channel, u32 from = 0) {
    double sum = 0;
    u32 n = 0;
    for (size_t i = 2 * from + channel; i < stereo.size(); i += 2, ++n) sum += (double)stereo[i] * stereo[i];
    return n ? std::sqrt(sum / n) : 0.0;
}

// The WAV file's sample frames after checking its 44-byte header.
std::vector<i16> ReadWav(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_GE(bytes.size(), 44u);
    if (bytes.size() < 44) return {};
    u32 riff, data;
    memcpy(&riff, bytes.data() + 4, 4);
    memcpy(&data, bytes.data() + 40, 4);
    EXPECT_EQ(memcmp(bytes.data(), "RIFF", 4), 0);
    EXPECT_EQ(memcmp(bytes.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(riff, bytes.size() - 8);
    EXPECT_EQ(data, bytes.size() - 44);
    std::vector<i16> pcm((bytes.size() - 44) / 2);
    if (!pcm.empty()) memcpy(pcm.data(), bytes.data() + 44, pcm.size() * 2);
    return pcm;
}

class MixTest : public testing::Test {
protected:
    void SetUp() override {
        PrSetHiveFile(PR_ROOT_MACHINE, m_dir.File("machine.hive").c_str());
        PrSetHiveFile(PR_ROOT_USER, m_dir.File("user.hive").c_str());
        m_wav = m_dir.File("out.wav");
        setenv(MIX_OUTPUT_ENV, ("wav:" + m_wav).c_str(), 1);
        ExeTimeTestClockSet(5000);
        m_device = MixGetKitDevice();
        ASSERT_TRUE(m_device->Init());
        m_device->SetRolloff(1.0f, 0.15f, 15.0f, 600.0f);
        m_device->UpdateListener({0, 0, 0}, {1, 0, 0});
    }
    void TearDown() override {
        for (SndVoice *voice : m_voices) m_device->Release(voice);
        m_device->Shutdown();
        unsetenv(MIX_OUTPUT_ENV);
        ExeTimeTestClockClear();
        PrSetHiveFile(PR_ROOT_MACHINE, nullptr);
        PrSetHiveFile(PR_ROOT_USER, nullptr);
    }
    SndVoice *Voice(const std::vector<i16> &pcm, u32 channels, u32 rate, u32 flags = 0) {
        SndVoice *voice =
            m_device->CreateSound(flags, Format(channels, rate), (u32)(pcm.size() * 2), pcm.data());
        EXPECT_NE(voice, nullptr);
        if (voice) m_voices.push_back(voice);
        return voice;
    }
    void Play(SndVoice *voice, SndPlayInfo info, u32 rate = MIX_RATE, u32 channels = 1) {
        m_device->Play(info, Format(channels, rate), voice);
    }
    std::vector<i16> Render(u32 frames) {
        std::vector<i16> out(2 * frames);
        MixRender(m_device, out.data(), frames);
        return out;
    }
    TestTempDir m_dir;
    std::string m_wav;
    SndDevice *m_device = nullptr;
    std::vector<SndVoice *> m_voices;
};

} // namespace

// A 1 kHz tone at -600 mB comes out 6 dB down within 0.1 dB on both sides; pan at either end silences the
// other side and keeps its own whole.
TEST_F(MixTest, VolumeAndPan) {
    const std::vector<i16> tone = Tone(MIX_RATE, MIX_RATE, 1000.0f, 16000.0f);
    const double toneRms = 16000.0 / std::sqrt(2.0);
    struct Case {
        i32 millibels;
        u32 flags;
        float pan;
        double leftDb, rightDb; // -99: silent
    } cases[] = {{-600, 0, 0.0f, -6.0, -6.0},
                 {0, SND_FLAG_PAN, -1.0f, 0.0, -99},
                 {0, SND_FLAG_PAN, 1.0f, -99, 0.0},
                 {-2000, SND_FLAG_PAN, 0.0f, -20.0, -20.0}};
    for (const Case &c : cases) {
        SndVoice *voice = Voice(tone, 1, MIX_RATE);
        SndPlayInfo info;
        info.flags = c.flags;
        info.effectiveVolume = c.millibels;
        info.pan = c.pan;
        Play(voice, info);
        const std::vector<i16> out = Render(4410);
        for (u32 side = 0; side < 2; ++side) {
            const double rms = Rms(out, side);
            const double expected = side ? c.rightDb : c.leftDb;
            if (expected < -90)
                EXPECT_EQ(rms, 0.0) << c.millibels << " " << c.pan << " side " << side;
            else
                EXPECT_NEAR(20.0 * std::log10(rms / toneRms), expected, 0.1)
                    << c.millibels << " side " << side;
        }
        m_device->Release(voice);
        m_voices.pop_back();
    }
}

// A 22.05 kHz voice at pitch 2 plays its samples one a frame, as the same samples at 44.1 kHz do; at pitch 1
// it takes every sample twice (the half-way frames interpolated), so its zero crossings are half as many.
TEST_F(MixTest, PitchResamples) {
    const std::vector<i16> tone = Tone(8820, 22050, 1000.0f, 12000.0f);
    auto crossings = [](const std::vector<i16> &out) {
        u32 n = 0;
        for (size_t i = 2; i < out.size(); i += 2) n += (out[i - 2] < 0) != (out[i] < 0);
        return n;
    };
    SndPlayInfo pitched;
    pitched.flags = SND_FLAG_PITCH;
    pitched.pitch = 2.0f;
    SndVoice *voice = Voice(tone, 1, 22050, SND_FLAG_PITCH);
    Play(voice, pitched, 22050);
    const std::vector<i16> fast = Render(4410);
    m_device->Release(voice);
    m_voices.pop_back();

    Play(Voice(tone, 1, MIX_RATE), SndPlayInfo{});
    const std::vector<i16> same = Render(4410);
    EXPECT_EQ(fast, same);
    m_device->Release(m_voices.back());
    m_voices.pop_back();

    Play(Voice(tone, 1, 22050), SndPlayInfo{}, 22050);
    const std::vector<i16> slow = Render(4410);
    EXPECT_NEAR((double)crossings(fast), 2.0 * crossings(slow), 2.0);
    EXPECT_NEAR((double)crossings(fast), 400.0, 2.0);
    for (u32 i = 0; i < 100; ++i) {
        EXPECT_EQ(slow[4 * i], tone[i]);
        EXPECT_NEAR(slow[4 * i + 2], (tone[i] + tone[i + 1]) / 2, 1);
    }
}

// The distances a 3-D voice plays with, and its level at D x min, midway and D x max (and beyond), in front
// of the listener; to the listener's right (front x up, up = -z) the left side is silent.
TEST_F(MixTest, ThreeDimensionalDistances) {
    const std::vector<i16> dc(44100, 10000);
    m_device->SetRolloff(1.0f, 0.3f, 100.0f, 1080.0f);
    float minDistance, maxDistance;
    SndVoice *voice = Voice(dc, 1, MIX_RATE, SND_FLAG_3D);
    SndPlayInfo info;
    info.flags = SND_FLAG_3D | SND_FLAG_DISTANCE;
    info.distance = 200.0f;
    Play(voice, info);
    ASSERT_TRUE(MixGetVoiceDistances(m_device, voice, &minDistance, &maxDistance));
    EXPECT_FLOAT_EQ(minDistance, 60.0f);
    EXPECT_FLOAT_EQ(maxDistance, 20000.0f);
    info.flags = SND_FLAG_3D;
    Play(voice, info);
    ASSERT_TRUE(MixGetVoiceDistances(m_device, voice, &minDistance, &maxDistance));
    EXPECT_FLOAT_EQ(minDistance, 324.0f);
    EXPECT_FLOAT_EQ(maxDistance, 108000.0f);

    m_device->SetRolloff(1.0f, 1.0f, 10.0f, 100.0f); // min 100, max 1000
    struct Case {
        MathVec3 position;
        double left, right;
    } cases[] = {
        {{50, 0, 0}, 10000, 10000}, {{100, 0, 0}, 10000, 10000}, {{550, 0, 0}, 10000 / 5.5, 10000 / 5.5},
        {{1000, 0, 0}, 1000, 1000}, {{5000, 0, 0}, 1000, 1000},  {{0, 100, 0}, 0, 10000},
        {{0, -100, 0}, 10000, 0},   {{0, 0, -100}, 10000, 10000}};
    for (const Case &c : cases) {
        info.position = c.position;
        Play(voice, info);
        const std::vector<i16> out = Render(64);
        EXPECT_NEAR(out[126], c.left, 1.0) << c.position.x << "," << c.position.y << "," << c.position.z;
        EXPECT_NEAR(out[127], c.right, 1.0) << c.position.x << "," << c.position.y << "," << c.position.z;
    }
    // A turned listener: facing +y, the voice at +x is on the left.
    m_device->UpdateListener({0, 0, 0}, {0, 1, 0});
    info.position = {100, 0, 0};
    Play(voice, info);
    const std::vector<i16> out = Render(8);
    EXPECT_EQ(out[14], 10000);
    EXPECT_EQ(out[15], 0);
}

// 128 voices mixed at most; their sum saturates at the 16-bit limits and never wraps.
TEST_F(MixTest, VoicesSaturate) {
    struct Case {
        i16 level;
        u32 voices;
        i16 expected;
    } cases[] = {{100, 129, 12800}, {30000, 128, 32767}, {-30000, 128, -32768}, {300, 110, 32767}};
    for (const Case &c : cases) {
        const std::vector<i16> dc(4096, c.level);
        for (u32 i = 0; i < c.voices; ++i) Play(Voice(dc, 1, MIX_RATE), SndPlayInfo{});
        const std::vector<i16> out = Render(16);
        for (i16 sample : out) EXPECT_EQ(sample, c.expected) << c.level << " x " << c.voices;
        for (SndVoice *voice : m_voices) m_device->Release(voice);
        m_voices.clear();
    }
}

// A streamed ring refilled behind the play cursor (Lock, write, Unlock, as the decode thread does) plays its
// samples without a gap or a repeat across many wraps; a one-shot voice stops at its end.
TEST_F(MixTest, StreamRefillIsGapless) {
    constexpr u32 ring = 2048;
    const std::vector<i16> silence(ring, 0);
    SndVoice *voice = m_device->CreateSound(SND_FLAG_STREAMING, Format(1, MIX_RATE), ring * 2, nullptr);
    ASSERT_NE(voice, nullptr);
    m_voices.push_back(voice);
    u32 next = 0;    // the next sample value written
    u32 writeAt = 0; // byte offset of the next write
    auto refill = [&](u32 bytes) {
        void *r1, *r2;
        u32 l1, l2;
        ASSERT_TRUE(m_device->Lock(voice, writeAt, bytes, &r1, &l1, &r2, &l2));
        for (u32 i = 0; i < l1 / 2; ++i) ((i16 *)r1)[i] = (i16)(next++ % 30000);
        for (u32 i = 0; i < l2 / 2; ++i) ((i16 *)r2)[i] = (i16)(next++ % 30000);
        m_device->Unlock(voice, r1, l1, r2, l2);
        writeAt = (writeAt + bytes) % (ring * 2);
    };
    refill(ring * 2);
    SndPlayInfo info;
    info.flags = SND_FLAG_STREAMING;
    Play(voice, info);
    u32 played = 0, lastCursor = 0;
    for (u32 pass = 0; pass < 40; ++pass) {
        const std::vector<i16> out = Render(700);
        for (u32 i = 0; i < 700; ++i) ASSERT_EQ(out[2 * i], (i16)((played + i) % 30000)) << played + i;
        played += 700;
        u32 cursor;
        ASSERT_TRUE(m_device->GetPosition(voice, &cursor));
        EXPECT_EQ(cursor, played % ring * 2);
        refill((cursor + ring * 2 - lastCursor) % (ring * 2));
        lastCursor = cursor;
    }
    EXPECT_TRUE(m_device->IsPlaying(voice));
    m_device->StopLooping(voice);
    Render(ring);
    EXPECT_FALSE(m_device->IsPlaying(voice));
}

// Silent voices hold at most 8 s of 44.1 kHz stereo; duplicates share the sample, which the last release
// frees (the address sanitizer sees the rest).
TEST_F(MixTest, SilentLimitAndSharedSamples) {
    SndVoice *silent = m_device->CreateSound(0, Format(2, MIX_RATE), MIX_SILENT_BYTES, nullptr);
    ASSERT_NE(silent, nullptr);
    m_device->Release(silent);
    TestExpectAssertion([&] { m_device->CreateSound(0, Format(2, MIX_RATE), MIX_SILENT_BYTES + 1, nullptr); },
                        "arrsize(buffer) >= bytes");

    const std::vector<i16> dc(4096, 1234);
    SndVoice *first = m_device->CreateSound(0, Format(1, MIX_RATE), 8192, dc.data());
    SndVoice *copy = m_device->DuplicateBuffer(first);
    ASSERT_NE(copy, nullptr);
    m_device->Release(first);
    Play(copy, SndPlayInfo{});
    const std::vector<i16> out = Render(32);
    EXPECT_EQ(out[0], 1234);
    EXPECT_EQ(out[63], 1234);
    m_device->Release(copy);
}

// The frame step writes exactly the frames of the elapsed time into the WAV file, the header always right.
TEST_F(MixTest, WavOutputFollowsTheClock) {
    EXPECT_STREQ(m_device->GetName(), m_wav.c_str());
    const std::vector<i16> dc(MIX_RATE, -700);
    Play(Voice(dc, 1, MIX_RATE), SndPlayInfo{});
    const u32 steps[] = {0, 1, 16, 250, 3};
    u32 total = 0;
    for (u32 ms : steps) {
        ExeTimeTestClockAdvance(ms);
        total += ms;
        m_device->Update();
        const std::vector<i16> pcm = ReadWav(m_wav);
        EXPECT_EQ(pcm.size(), 2u * ((u64)total * MIX_RATE / 1000)) << total;
    }
    const std::vector<i16> pcm = ReadWav(m_wav);
    for (i16 sample : pcm) ASSERT_EQ(sample, -700);
    EXPECT_FALSE(m_device->HasFailed());
}

// The output is chosen by the environment, else the user's registry value; an output that cannot open fails
// Init. The periods follow the sound variables and the detail level.
TEST_F(MixTest, OutputChoiceAndPeriods) {
    m_device->Shutdown();
    unsetenv(MIX_OUTPUT_ENV);
    const std::string other = m_dir.File("other.wav");
    std::u16string wide = u"wav:";
    for (char c : other) wide += (char16_t)c;
    OsRegKey key = OsRegCreateKey(OS_REG_USER, OS_REG_PROGRAM_KEY, OS_REG_ALL_ACCESS);
    OsRegSetString(key, u"SoundOutput", wide.c_str());
    OsRegCloseKey(key);
    ASSERT_TRUE(m_device->Init());
    EXPECT_STREQ(m_device->GetName(), other.c_str());
    m_device->Shutdown();

    const char *bad[] = {"wav:/nonexistent-folder/x.wav", "speaker", "wav:"};
    for (const char *spec : bad) {
        setenv(MIX_OUTPUT_ENV, spec, 1);
        EXPECT_FALSE(m_device->Init()) << spec;
    }

    setenv(MIX_OUTPUT_ENV, ("wav:" + m_wav).c_str(), 1);
    const u32 detail = SndGetDetailLevel();
    struct Case {
        u32 detail, winmm, fast, periods;
    } cases[] = {{0, 0, 0, 8}, {1, 0, 0, 8}, {2, 0, 0, 6}, {3, 0, 0, 4},
                 {4, 0, 0, 4}, {0, 0, 1, 4}, {4, 1, 1, 10}};
    for (const Case &c : cases) {
        SndSetDetailLevel((i32)c.detail);
        SndSetGlobalVariable(SND_VAR_WINMM, (i32)c.winmm);
        SndSetGlobalVariable(SND_VAR_FAST_BUFFER, (i32)c.fast);
        ASSERT_TRUE(m_device->Init());
        EXPECT_EQ(MixGetPeriods(m_device), c.periods) << c.detail << c.winmm << c.fast;
        m_device->Shutdown();
    }
    SndSetDetailLevel((i32)detail);
    SndSetGlobalVariable(SND_VAR_WINMM, 0);
    SndSetGlobalVariable(SND_VAR_FAST_BUFFER, 0);
    ASSERT_TRUE(m_device->Init());
}

// ALSA's null PCM takes the frames the mixer thread writes; skipped in a build without libasound.
TEST_F(MixTest, AlsaNullOutput) {
    if (!PsoHasAlsa()) GTEST_SKIP() << "no ALSA in this build";
    char error[256];
    PsoOutput *output = PsoOpen("null", MIX_RATE, MIX_PERIOD_FRAMES, 4, error, sizeof(error));
    ASSERT_NE(output, nullptr) << error;
    EXPECT_EQ(PsoGetKind(output), PSO_KIND_ALSA);
    const std::vector<i16> frames(2 * MIX_PERIOD_FRAMES, 0);
    EXPECT_TRUE(PsoWrite(output, frames.data(), MIX_PERIOD_FRAMES));
    EXPECT_EQ(PsoGetFramesWritten(output), MIX_PERIOD_FRAMES);
    PsoClose(output);

    m_device->Shutdown();
    setenv(MIX_OUTPUT_ENV, "null", 1);
    ASSERT_TRUE(m_device->Init());
    const std::vector<i16> dc(4096, 100);
    Play(Voice(dc, 1, MIX_RATE, SND_FLAG_LOOPING), SndPlayInfo{});
    m_device->Update();
    EXPECT_FALSE(m_device->HasFailed());
    m_device->Shutdown();
    setenv(MIX_OUTPUT_ENV, ("wav:" + m_wav).c_str(), 1);
    ASSERT_TRUE(m_device->Init());
}

// An output that dies (a PCM error recovery cannot clear) makes the device report a failure, and the sound
// system turns sound off once, saying so once.
class MixFailureTest : public SndTestFixture {};

TEST_F(MixFailureTest, DeadOutputTurnsSoundOffOnce) {
    TestTempDir dir;
    setenv(MIX_OUTPUT_ENV, ("wav:" + dir.File("out.wav")).c_str(), 1);
    MixDevRegister();
    Start(SND_DEVICE_FMOD);
    ASSERT_EQ(SndGetDevice(), MixGetKitDevice());
    Step(100);
    EXPECT_FALSE(SndIsOff());
    PsoTestFailWrites(true);
    Step(100);
    PsoTestFailWrites(false);
    EXPECT_TRUE(SndIsOff());
    Step(400);
    EXPECT_EQ(Logged(u"turning off sound").size(), 1u);
    unsetenv(MIX_OUTPUT_ENV);
}

} // namespace mixdev_test
