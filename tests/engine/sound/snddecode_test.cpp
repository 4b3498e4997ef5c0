#include "engine/sound/snddecode.h"

#include "base/os/exe/exetime.h"
#include "engine/sound/mp3/mp3.h"
#include "engine/sound/sndmain.h"
#include "tests/engine/sound/snddatatest.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

namespace snddecode_test {

namespace {

std::vector<u8> AmpHeader(u32 trimStart, u32 trimEnd) {
    std::vector<u8> header = {'A', 'M', 'P'};
    for (u32 value : {trimStart, trimEnd})
        for (u32 i = 0; i < 4; ++i) header.push_back((u8)(value >> (8 * i)));
    return header;
}

// Whether a thread of this process has the name.
bool HasThread(const std::string &name) {
    bool found = false;
    if (DIR *tasks = opendir("/proc/self/task")) {
        while (dirent *entry = readdir(tasks)) {
            if (entry->d_name[0] == '.') continue;
            std::string comm;
            std::getline(std::ifstream(std::string("/proc/self/task/") + entry->d_name + "/comm"), comm);
            found |= comm == name;
        }
        closedir(tasks);
    }
    return found;
}

} // namespace

// Up to 256 KiB is decoded whole, more is streamed; a looping sound whose "AMP" header trims it is decoded
// whole however long, so that its loop is exact.
TEST(DecodeShouldStream, SizeTrimsAndLoops) {
    const struct {
        u32 bytes;
        bool amp;
        u32 trimStart, trimEnd, flags;
        bool stream;
    } cases[] = {
        {262144, false, 0, 0, 0, false},
        {262145, false, 0, 0, 0, true},
        {262145, false, 0, 0, SND_FLAG_LOOPING, true},
        {262145, true, 1105, 0, SND_FLAG_LOOPING, false},
        {262145, true, 0, 7, SND_FLAG_LOOP_TIMED, false},
        {262145, true, 0, 0, SND_FLAG_LOOPING, true},
        {262145, true, 1105, 2210, 0, true},
    };
    for (const auto &c : cases) {
        std::vector<u8> data(c.bytes, 0);
        if (c.amp) {
            const std::vector<u8> header = AmpHeader(c.trimStart, c.trimEnd);
            memcpy(data.data(), header.data(), header.size());
        }
        EXPECT_EQ(DecodeShouldStream(data.data(), c.bytes, c.flags), c.stream)
            << c.bytes << " " << c.amp << " " << c.flags;
    }
}

class SndDecodeTest : public SndDataTest {
protected:
    void SetUp() override {
        SndDataTest::SetUp();
        Start(SND_DEVICE_FMOD);
    }
    // Runs passes until the task finishes; its voice (null: none), bytes and format.
    SndVoice *Finish(HDecodeTask *task, u32 *bytes, SndWaveFormat *format, u32 *passes) {
        SndVoice *voice = nullptr;
        for (*passes = 0; *passes < 1000; ++*passes) {
            if (DecodeTaskPoll(task, &voice, bytes, format)) return voice;
            DecodeThreadPass();
        }
        ADD_FAILURE() << "the decode did not finish";
        return nullptr;
    }
};

// A full decode of a few frames per service into one buffer of the whole PCM, its "AMP" trims applied: 1105
// and 2210 samples of 2 bytes; trims beyond the PCM leave nothing, and so no buffer.
TEST_F(SndDecodeTest, FullDecodeAppliesTheTrims) {
    const std::vector<u8> plain = Mp3Vector("s44_128_j");
    if (plain.empty()) GTEST_SKIP() << "no vectors";
    std::vector<u8> huge = AmpHeader(0xFFFFFFFF, 0xFFFFFFFF);
    huge.insert(huge.end(), plain.begin(), plain.end());
    const struct {
        std::vector<u8> data;
        u32 bytes;
    } cases[] = {{plain, 21 * 4608}, {Mp3Vector("amp44_128_j"), 21 * 4608 - 2 * (1105 + 2210)}, {huge, 0}};
    for (const auto &c : cases) {
        HDecodeTask task = DecodeTaskCreate(nullptr, c.data.data(), (u32)c.data.size(), 0, nullptr);
        EXPECT_EQ(DecodeGetFullDecodes(), 1u);
        u32 bytes = 0, passes = 0;
        SndWaveFormat format{};
        SndVoice *voice = Finish(&task, &bytes, &format, &passes);
        EXPECT_EQ(task, nullptr) << "a finished full decode closes its handle";
        EXPECT_EQ(bytes, c.bytes);
        // Eight frames a service at the default detail level.
        EXPECT_EQ(passes, 3u);
        if (c.bytes) {
            ASSERT_NE(voice, nullptr);
            EXPECT_EQ(SndTestDevice::Voice(voice)->bytes, c.bytes);
            EXPECT_EQ((u32)format.samplesPerSec, 44100u);
            EXPECT_EQ((u32)format.channels, 2u);
            m_device.Release(voice);
        } else {
            EXPECT_EQ(voice, nullptr);
        }
        ExeTimeTestClockAdvance(SND_DECODE_CLEANUP_MS);
        DecodeTaskCleanup();
        EXPECT_EQ(DecodeGetFullDecodes(), 0u);
    }
}

// A fade lowers the voice's volume from the start volume on the millibel scale and ends at silence; a fade
// of 0 ms ends at its first service. The thread sleeps without a time-out when no task is active.
TEST_F(SndDecodeTest, FadesAndPeriods) {
    const SndWaveFormat format = {SND_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    SndVoice *voice = m_device.CreateSound(0, format, 4410, nullptr);
    EXPECT_EQ(DecodeThreadPass(), EXE_WAIT_INFINITE);
    SndFadeOutVoice(voice, 0, -300);
    EXPECT_EQ(DecodeThreadPass(), EXE_WAIT_INFINITE);
    EXPECT_EQ(SndTestDevice::Voice(voice)->volume, SND_MB_SILENCE - 300);
    SndFadeOutVoice(voice, 1000, -300);
    EXPECT_EQ(DecodeThreadPass(), SND_DECODE_FADE_PERIOD_MS);
    EXPECT_EQ(SndTestDevice::Voice(voice)->volume, -300);
    ExeTimeTestClockAdvance(500);
    EXPECT_EQ(DecodeThreadPass(), SND_DECODE_FADE_PERIOD_MS);
    EXPECT_EQ(SndTestDevice::Voice(voice)->volume, SndLinearToMb(0.5f) - 300);
    ExeTimeTestClockAdvance(600);
    EXPECT_EQ(DecodeThreadPass(), EXE_WAIT_INFINITE);
    EXPECT_EQ(SndTestDevice::Voice(voice)->volume, SND_MB_SILENCE - 300);
    // Each fade held the voice; the clean-up lets go of it.
    EXPECT_EQ(SndTestDevice::Voice(voice)->refCount, 3u);
    DecodeTaskCleanup();
    EXPECT_EQ(SndTestDevice::Voice(voice)->refCount, 1u);
    m_device.Release(voice);
}

class SndStreamTest : public SndDataTest {
protected:
    void SetUp() override {
        SndDataTest::SetUp();
        StartOnRecordingMute();
    }
};

// A stream hands its voice out and keeps its handle; it ends at the service after its owner closes the
// handle, or after the owner sets a done callback, which runs when the task is destroyed (and at once on a
// handle whose task is gone).
TEST_F(SndStreamTest, OwnersEndStreams) {
    const std::vector<u8> data = Mp3Vector("l44_320_j");
    if (data.empty()) GTEST_SKIP() << "no vectors";
    static u32 s_calls;
    s_calls = 0;
    for (bool close : {true, false}) {
        HDecodeTask task =
            DecodeTaskCreate(nullptr, data.data(), (u32)data.size(), SND_FLAG_STREAMING, nullptr);
        SndVoice *voice = nullptr;
        u32 bytes = 0;
        SndWaveFormat format{};
        EXPECT_FALSE(DecodeTaskPoll(&task, &voice, &bytes, &format));
        EXPECT_EQ(DecodeThreadPass(), SND_DECODE_STREAM_PERIOD_MS);
        ASSERT_TRUE(DecodeTaskPoll(&task, &voice, &bytes, &format));
        ASSERT_NE(task, nullptr);
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(bytes, SND_STREAM_RING_UNITS * 4608);
        ASSERT_FALSE(m_mute.m_locks.empty());
        EXPECT_EQ(m_mute.m_locks.back(), bytes) << "the ring is filled whole first";
        if (close) {
            HandleClose(task);
        } else {
            DecodeTaskSetDoneCallback(
                task, [](unsigned_ptr param) { s_calls += (u32)param; }, 1);
        }
        EXPECT_EQ(DecodeThreadPass(), EXE_WAIT_INFINITE) << "the stream ended";
        ExeTimeTestClockAdvance(SND_DECODE_CLEANUP_MS);
        DecodeTaskCleanup();
        m_mute.Release(voice);
        if (!close) {
            EXPECT_EQ(s_calls, 1u);
            DecodeTaskSetDoneCallback(
                task, [](unsigned_ptr param) { s_calls += (u32)param; }, 10);
            EXPECT_EQ(s_calls, 11u);
            EXPECT_TRUE(DecodeTaskPoll(&task, &voice, &bytes, &format));
            EXPECT_EQ(task, nullptr);
            EXPECT_EQ(voice, nullptr);
        }
    }
}

// A 10-second MP3 (more than 256 KiB) played through the sound system streams into the mute device: its ring
// is refilled in whole frames as the play cursor moves, and the sound ends after its last byte has played.
TEST_F(SndStreamTest, LongFileStreamsToItsEnd) {
    REQUIRE_VECTOR_PATH(path, "l44_320_j");
    HFile file = Preload(path);
    HSound handle = SndPlay(path.c_str(), SND_TYPE_MUSIC);
    // The first pass starts the stream, the next frame step plays it.
    Run(200);
    ASSERT_TRUE(SndIsPlaying(handle));
    EXPECT_EQ(SndGetStatistic(SND_STAT_STREAMS), 1u);
    Run(10000);
    EXPECT_TRUE(SndIsPlaying(handle)) << "10.03 s of audio";
    // At most a ring (3.97 s) of silence after the last byte.
    Run(4200);
    EXPECT_FALSE(SndIsPlaying(handle));
    ASSERT_GE(m_mute.m_locks.size(), 20u);
    EXPECT_EQ(m_mute.m_locks[0], SND_STREAM_RING_UNITS * 4608);
    for (size_t i = 1; i < m_mute.m_locks.size(); ++i) EXPECT_EQ(m_mute.m_locks[i] % 4608, 0u) << i;
    EXPECT_EQ(m_mute.m_stops, 1u);
    HandleClose(handle);
    HandleClose(file);
}

namespace {

// A device with one ring voice whose play cursor the test sets; locks hand out the ring's bytes (two regions
// across its end) and looping stops are counted.
class SndRingDevice final : public SndDevice {
public:
    bool Init() override { return true; }
    SndVoice *CreateSound(u32 flags, const SndWaveFormat &format, u32 bytes, const void *data) override {
        m_ring.assign(bytes, 0);
        ++m_refs;
        return (SndVoice *)this;
    }
    void AddRef(SndVoice *) override { ++m_refs; }
    void Release(SndVoice *) override { --m_refs; }
    bool GetPosition(SndVoice *, u32 *position) override {
        *position = m_play;
        return true;
    }
    bool Lock(SndVoice *, u32 offset, u32 bytes, void **region1, u32 *length1, void **region2,
              u32 *length2) override {
        const u32 first = bytes < (u32)m_ring.size() - offset ? bytes : (u32)m_ring.size() - offset;
        *region1 = m_ring.data() + offset;
        *length1 = first;
        *region2 = first < bytes ? m_ring.data() : nullptr;
        *length2 = bytes - first;
        return true;
    }
    void StopLooping(SndVoice *) override { ++m_stops; }

    std::vector<u8> m_ring;
    u32 m_play = 0, m_refs = 0, m_stops = 0;
};

} // namespace

// A stream whose source ends in the part of a refill that wrapped to the ring's start keeps playing: the
// stop waits for the refill after the play cursor has wrapped to that tail, so the voice then plays it to
// the ring's end (stopping at once would end the voice before the tail).
TEST_F(SndDataTest, StreamTailInTheWrappedPartPlays) {
    const std::vector<u8> data = Mp3Vector("l44_128_j"); // 384 frames
    if (data.empty()) GTEST_SKIP() << "no vectors";
    static SndRingDevice *s_ring;
    SndRingDevice ring;
    s_ring = &ring;
    static const SndDeviceProcs s_procs = {[]() -> SndDevice * { return s_ring; },
                                           []() -> SndDevice * { return nullptr; }};
    g_sndDeviceSeam.Register(&s_procs);
    Start(SND_DEVICE_FMOD);
    constexpr u32 unit = 4608;
    HDecodeTask task = DecodeTaskCreate(nullptr, data.data(), (u32)data.size(), SND_FLAG_STREAMING, nullptr);
    DecodeThreadPass(); // frames 1..152 fill the ring
    const struct {
        u32 play; // units
        u32 stops;
    } refills[] = {
        {100, 0}, // frames 153..251 into units 0..98
        {90, 0},  // 252..304 into 99..151, then the last 80 (and zeros) into 0..88: the tail wrapped
        {140, 0}, // silence into 89..138
        {10, 1},  // the cursor has wrapped: the region wraps too, and the voice may now stop at the end
    };
    for (const auto &refill : refills) {
        ring.m_play = refill.play * unit;
        DecodeThreadPass();
        EXPECT_EQ(ring.m_stops, refill.stops) << refill.play;
    }
    // The tail is still in the ring's start where the cursor has not played it.
    SndVoice *voice = nullptr;
    u32 bytes = 0;
    SndWaveFormat format{};
    ASSERT_TRUE(DecodeTaskPoll(&task, &voice, &bytes, &format));
    HandleClose(task);
    ring.Release(voice);
    const auto silent = [&](u32 from, u32 to) {
        for (u32 i = from; i < to; ++i)
            if (ring.m_ring[i]) return false;
        return true;
    };
    EXPECT_FALSE(silent(79 * unit, 80 * unit)) << "the last frame's PCM";
    EXPECT_TRUE(silent(80 * unit, 89 * unit)) << "zeros behind it";
    // The task lets go of the voice while the device is there.
    SndShutdown();
    EXPECT_EQ(ring.m_refs, 0u);
}

// On its own thread ("DsDecodeThread") the decode thread wakes for a queued task and sleeps without one.
TEST_F(SndDataTest, TheThreadDecodes) {
    const std::vector<u8> data = Mp3Vector("s22_64_m");
    if (data.empty()) GTEST_SKIP() << "no vectors";
    DecodeThreadSetManual(false);
    Start(SND_DEVICE_MUTE);
    u32 passes = DecodeThreadPassCount();
    HDecodeTask task = DecodeTaskCreate(nullptr, data.data(), (u32)data.size(), 0, nullptr);
    SndVoice *voice = nullptr;
    u32 bytes = 0;
    SndWaveFormat format{};
    while (!DecodeTaskPoll(&task, &voice, &bytes, &format)) passes = DecodeThreadWaitPasses(passes);
    // It has named itself before its first pass.
    EXPECT_TRUE(HasThread("DsDecodeThread"));
    EXPECT_EQ(bytes, 22u * 1152);
    ASSERT_NE(voice, nullptr);
    SndGetMuteDevice()->Release(voice);
}

} // namespace snddecode_test
