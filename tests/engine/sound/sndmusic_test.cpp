// Music tracks on the mixer device with its WAV output, the real decode thread (passes run by the test) and
// the build's MP3 vectors: which track plays when several are asked for quickly, tracks that may not be
// interrupted, the fade cap, closing a handle, sound that is off, and the fade-out a switch makes.
#include "engine/sound/mixdev/mixdev.h"
#include "engine/sound/sndmusic.h"
#include "tests/engine/sound/snddatatest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace sndmusic_test {

namespace {

class SndMusicTest : public SndDataTest {
protected:
    void SetUp() override {
        SndDataTest::SetUp();
        m_wav = m_dir.File("music.wav");
        setenv(MIX_OUTPUT_ENV, ("wav:" + m_wav).c_str(), 1);
        MixDevRegister();
        MusicRegister();
    }
    void TearDown() override {
        for (HFile file : m_held)
            if (file) HandleClose(file);
        m_held.clear();
        SndDataTest::TearDown();
        g_sndMusicSeam.Register(nullptr);
        unsetenv(MIX_OUTPUT_ENV);
    }
    void StartMixer() {
        Start(SND_DEVICE_FMOD);
        ASSERT_EQ(SndGetDevice(), MixGetKitDevice());
    }
    // Reads a track's file ahead and holds it: the runs' time is the test clock's, a read's is not.
    void Hold(const std::u16string &path) { m_held.push_back(Preload(path)); }
    static SndPlayInfo Info(u32 flags = 0) {
        SndPlayInfo info;
        info.flags = SND_TYPE_MUSIC | flags;
        return info;
    }
    // Runs frame steps (and decode passes) until the current track plays, at most ms.
    bool RunUntilPlaying(u32 ms) {
        for (u32 t = 0; t < ms; t += 50) {
            if (MusicGetCurrentState() == SND_MUSIC_PLAYING) return true;
            Run(50);
        }
        return MusicGetCurrentState() == SND_MUSIC_PLAYING;
    }
    // The WAV's RMS (both sides) in windows of ms from a frame on.
    std::vector<double> Windows(u64 fromFrame, u32 ms, u32 count) {
        std::ifstream in(m_wav, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<double> rms;
        const u64 frames = ms * 44100 / 1000;
        for (u32 w = 0; w < count; ++w) {
            double sum = 0;
            u64 n = 0;
            for (u64 f = fromFrame + w * frames; f < fromFrame + (w + 1) * frames; ++f) {
                const u64 at = 44 + f * 4;
                if (at + 4 > bytes.size()) break;
                i16 s[2];
                memcpy(s, bytes.data() + at, 4);
                sum += (double)s[0] * s[0] + (double)s[1] * s[1];
                n += 2;
            }
            rms.push_back(n ? std::sqrt(sum / n) : 0.0);
        }
        return rms;
    }
    TestTempDir m_dir;
    std::string m_wav;
    std::vector<HFile> m_held;
};

} // namespace

// Three tracks asked for at once: the first is stopped, the second dropped when the first is over, the
// third plays.
TEST_F(SndMusicTest, ThreeQuickTracks) {
    REQUIRE_VECTOR_PATH(a, "s44_128_j");
    const std::u16string b = VectorPath("s22_64_j"), c = VectorPath("l22_64_j");
    for (const std::u16string *path : {&a, &b, &c}) Hold(*path);
    StartMixer();
    HMusic first = SndMusicCreate(a.c_str(), Info());
    HMusic second = SndMusicCreate(b.c_str(), Info());
    HMusic third = SndMusicCreate(c.c_str(), Info());
    EXPECT_EQ(MusicGetTrackCount(), 3u);
    Run(50);
    EXPECT_EQ(MusicGetTrackCount(), 1u);
    EXPECT_FALSE(MusicIsActive(first));
    EXPECT_FALSE(MusicIsActive(second));
    EXPECT_TRUE(MusicIsActive(third));
    EXPECT_TRUE(RunUntilPlaying(2000));
    HandleClose(first);
    HandleClose(second);
    HandleClose(third);
}

// A track that may not be interrupted plays to its end; the track asked for meanwhile waits and then plays.
TEST_F(SndMusicTest, NoInterruptWaitsForTheEnd) {
    REQUIRE_VECTOR_PATH(a, "s44_128_j");
    const std::u16string b = VectorPath("l22_64_j");
    Hold(a);
    Hold(b);
    StartMixer();
    HMusic first = SndMusicCreate(a.c_str(), Info(SND_FLAG_NO_INTERRUPT));
    ASSERT_TRUE(RunUntilPlaying(2000));
    HMusic second = SndMusicCreate(b.c_str(), Info());
    Run(200);
    EXPECT_EQ(MusicGetTrackCount(), 2u);
    EXPECT_EQ(MusicGetCurrentState(), SND_MUSIC_PLAYING);
    EXPECT_TRUE(MusicIsActive(first));
    // 0.5 s of sound in a ring of 3.97 s, which stops at the end of the pass after the source ended.
    Run(8500);
    EXPECT_FALSE(MusicIsActive(first));
    EXPECT_TRUE(MusicIsActive(second));
    EXPECT_EQ(MusicGetTrackCount(), 1u);
    EXPECT_TRUE(RunUntilPlaying(2000));
    HandleClose(first);
    HandleClose(second);
}

// A fade of all music is capped at 3.5 s; closing the current track's handle fades it and it ends.
TEST_F(SndMusicTest, FadeCapAndHandleClose) {
    REQUIRE_VECTOR_PATH(a, "l44_128_j");
    Hold(a);
    StartMixer();
    HMusic track = SndMusicCreate(a.c_str(), Info());
    ASSERT_TRUE(RunUntilPlaying(2000));
    EXPECT_EQ(MusicGetCurrentFadeMs(), SND_MUSIC_FADE_MS);
    MusicFadeAll(10000);
    EXPECT_EQ(MusicGetCurrentFadeMs(), SND_MUSIC_FADE_MAX_MS);
    EXPECT_EQ(MusicGetCurrentState(), SND_MUSIC_STOPPING);
    Run(1000);
    EXPECT_EQ(MusicGetTrackCount(), 0u);
    HandleClose(track);

    track = SndMusicCreate(a.c_str(), Info());
    ASSERT_TRUE(RunUntilPlaying(2000));
    HandleClose(track);
    EXPECT_EQ(MusicGetCurrentState(), SND_MUSIC_STOPPING);
    Run(1000);
    EXPECT_EQ(MusicGetTrackCount(), 0u);
}

// While sound is off a track request gives a handle without a track.
TEST_F(SndMusicTest, SoundOffGivesNoTrack) {
    ASSERT_TRUE(SndIsOff());
    HMusic track = SndMusicCreate(u"whatever.mp3", Info());
    ASSERT_NE(track, nullptr);
    EXPECT_FALSE(MusicIsActive(track));
    EXPECT_EQ(MusicGetTrackCount(), 0u);
    HandleClose(track);
}

// A switch fades the playing track out over 1000 ms in the output (the new track's file is missing here, so
// only the fade sounds); a missing file logs once and ends its track.
TEST_F(SndMusicTest, SwitchFadesTheOldTrackOut) {
    REQUIRE_VECTOR_PATH(a, "l44_128_j");
    Hold(a);
    StartMixer();
    const u32 start = SndGetTimeMs();
    HMusic track = SndMusicCreate(a.c_str(), Info());
    ASSERT_TRUE(RunUntilPlaying(2000));
    Run(1000);
    const u64 switchFrame = (u64)(SndGetTimeMs() - start) * 44100 / 1000;
    HMusic missing = SndMusicCreate(u"no-such-music.mp3", Info());
    Run(1600);
    const std::vector<double> rms = Windows(switchFrame - 4410, 100, 16);
    ASSERT_EQ(rms.size(), 16u);
    EXPECT_GT(rms[0], 1000.0);
    // From the switch on the level falls for 1000 ms (its steps are the decode passes, 100 ms apart here)
    // and is silent after it.
    for (u32 w = 2; w <= 10; ++w) EXPECT_LT(rms[w], rms[w - 1]) << w;
    EXPECT_NEAR(rms[6], rms[1] / 2, rms[1] / 10);
    EXPECT_GT(rms[10], 100.0);
    for (u32 w = 11; w < 16; ++w) EXPECT_LT(rms[w], 5.0) << w;
    EXPECT_EQ(Logged(u"no-such-music.mp3' failed to open").size(), 1u);
    EXPECT_FALSE(MusicIsActive(missing));
    HandleClose(track);
    HandleClose(missing);
}

} // namespace sndmusic_test
